#include <cstdio>
#include <cstring>

#include "hocloader/CellLoader.h"

// Loads a HOC morphology file and reports the cell it describes.
// Usage: hocinfo [-v] file.hoc
// Exit status 0 when the file loaded, 1 otherwise.
int main(int argc, char** argv)
{
  bool verbose = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-v") == 0)
      verbose = true;
    else if (path == nullptr)
      path = argv[i];
    else
      path = "";  // more than one file: usage
  }
  if (path == nullptr || path[0] == '\0') {
    std::puts("Usage: hocinfo [-v] file.hoc");
    return 1;
  }

  CellLoader loader;
  loader.verbose = verbose;
  if (loader.LoadHocFile(path) != 0)
    return 1;

  bla::Vector<double> position = loader.GetCellbodyPosition();
  std::printf("Cellbody position: %f %f %f\n", position[1], position[2], position[3]);
  std::printf("Maximum distance from cellbody: %f\n", loader.MaximumDistanceFromCellbody());
  std::printf("Structures: %zu\n", loader.structures.size());
  std::printf("Links: %zu\n", loader.links.size());
  return 0;
}
