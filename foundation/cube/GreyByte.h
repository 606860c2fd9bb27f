#ifndef FOUNDATION_GREYBYTE_H
#define FOUNDATION_GREYBYTE_H

// A scaled grey value as a byte: truncated toward zero and kept within
// 0..255; NaN gives 0. Every byte image and byte volume of a cube uses it.
inline unsigned char ClampedGreyByte(double scaled)
{
  if (!(scaled > 0.0))
    return 0;
  if (scaled >= 255.0)
    return 255;
  return static_cast<unsigned char>(static_cast<int>(scaled));
}

// The factor that maps a cube's largest value to 255. A largest value below
// `threshold` (or NaN) counts as 1.0, so a dark cube is not blown up.
inline float GreyScaleFor(float largest, float threshold)
{
  if (!(largest >= threshold))
    largest = 1.0f;
  return 255.0f / largest;
}

#endif
