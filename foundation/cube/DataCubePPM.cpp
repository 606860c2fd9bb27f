// PPM images of a cube: binary P6 with three equal bytes (grey) per pixel,
// rows over the higher axis of the plane, columns over the lower one.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "foundation/cube/CubeAxes.h"
#include "foundation/cube/DataCube.h"
#include "foundation/cube/GreyByte.h"
#include "foundation/cube/NumberedFileName.h"
#include "foundation/outputs/DiagnosticTextFile.h"

namespace {

// Writes the grey image; 1007 (reported on standard error) when the file
// cannot be created or written completely.
int WriteGreyImage(const char* fileName, const char* writer, int width, int height,
                   const std::vector<unsigned char>& grey)
{
  DiagnosticTextFile out(fileName);
  if (!out.IsOpen()) {
    std::cerr << "DataCube::" << writer << ": Cannot open " << fileName << std::endl;
    return 1007;
  }
  out.Write("P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n");
  std::vector<unsigned char> pixels(grey.size() * 3);
  for (std::size_t i = 0; i < grey.size(); ++i)
    pixels[3 * i] = pixels[3 * i + 1] = pixels[3 * i + 2] = grey[i];
  out.Write(pixels.data(), pixels.size());
  if (!out.Finish()) {
    std::cerr << "DataCube::" << writer << ": Cannot write "
              << (fileName == nullptr ? "standard output" : fileName) << std::endl;
    return 1007;
  }
  return 0;
}

// Number of planes along a direction (1 x, 2 y, 3 z); 0 for another one.
int PlaneCount(const CubeAxes& axes, int direction)
{
  return direction >= 1 && direction <= 3 ? axes.size[direction - 1] : 0;
}

int OutOfRange()
{
  std::cerr << "datacube:: writeSlicePPM, out of range" << std::endl;
  return 1;
}

}  // namespace

int DataCube::writePPM2D(const char* fileName) const
{
  if (!HasValues())
    return 1007;
  const CubeAxes axes(*this);
  const int width = axes.size[0];
  const int height = axes.size[1];
  std::vector<unsigned char> grey(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < grey.size(); ++i)
    grey[i] = ClampedGreyByte(data[i] * 255.0);
  return WriteGreyImage(fileName, "writePPM2D", width, height, grey);
}

// A 2-D cube is written whole, whatever the plane and direction. In a 3-D
// cube the bytes spread the whole cube's range over 0..255.
int DataCube::writeSlicePPM(const char* fileName, int plane, int direction) const
{
  if (dim == 2)
    return writePPM2D(fileName);
  if (direction < 1 || direction > 3)
    return 0;
  if (!HasValues())
    return 1007;
  const CubeAxes axes(*this);
  if (plane < 0 || plane >= PlaneCount(axes, direction))
    return OutOfRange();

  const float low = minValue();
  const float high = maxValue();
  const float range = high - low;
  // Columns run over the lower free axis, rows over the higher one.
  const int columnAxis = direction == 1 ? 1 : 0;
  const int rowAxis = direction == 3 ? 1 : 2;
  const int width = axes.size[columnAxis];
  const int height = axes.size[rowAxis];
  std::vector<unsigned char> grey(static_cast<std::size_t>(width) * height);
  int position[3];
  position[direction - 1] = plane;
  std::size_t pixel = 0;
  for (int row = 0; row < height; ++row) {
    position[rowAxis] = row;
    for (int column = 0; column < width; ++column) {
      position[columnAxis] = column;
      const float v = data[axes.Index(position[0], position[1], position[2])];
      grey[pixel++] = range == 0.0f ? 0 : ClampedGreyByte((v - low) * 255.0 / range);
    }
  }
  return WriteGreyImage(fileName, "writeSlicePPM", width, height, grey);
}

int DataCube::writeSlicePPM(const char* pattern, int from, int to, int direction) const
{
  if (direction < 1 || direction > 3)
    return 0;
  if (!HasValues())
    return 1007;
  const int planes = PlaneCount(CubeAxes(*this), direction);
  if (from < 0 || to > planes)
    return OutOfRange();
  for (int n = from; n < to; ++n) {
    const std::string name = pattern == nullptr ? std::string() : NumberedFileName(pattern, n);
    const int status = writeSlicePPM(pattern == nullptr ? nullptr : name.c_str(), n, direction);
    if (status != 0)
      return status;
  }
  return 0;
}

int DataCube::writeSlicesPPM(const char* pattern, int direction) const
{
  if (direction < 1 || direction > 3)
    return 0;
  return writeSlicePPM(pattern, 0, PlaneCount(CubeAxes(*this), direction), direction);
}
