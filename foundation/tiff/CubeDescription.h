#ifndef FOUNDATION_CUBEDESCRIPTION_H
#define FOUNDATION_CUBEDESCRIPTION_H

#include <string>

// One axis of a cube as the TIFF stack's ImageDescription tells it.
struct qlmCubeDescription
{
  double gridSpacing;
  int size;
  std::string label;

  qlmCubeDescription() : gridSpacing(0.0), size(0) {}
};

// The 32-line XML text of a stack written by this system, axes x, y, z in
// this order; every line ends with a line feed. Spacings use the stream's
// default formatting (6 significant digits).
std::string CubeDescriptionText(const qlmCubeDescription (&axes)[3]);

#endif
