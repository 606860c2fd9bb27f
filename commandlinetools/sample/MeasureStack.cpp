// MeasureStack: the PSNR of a grey stack against the clean stack it was made
// from, after the best affine grey map (Dorvane stretches its output).
//   MeasureStack clean.tif test.tif
#include <iostream>

#include "commandlinetools/sample/GreyStack.h"

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::cerr << "Usage: MeasureStack clean.tif test.tif" << std::endl;
    return 2;
  }
  GreyStack clean, test;
  if (!ReadGreyStack(argv[1], clean) || !ReadGreyStack(argv[2], test)) {
    std::cerr << "MeasureStack: cannot read " << argv[1] << " or " << argv[2]
              << " as an 8-bit grey stack" << std::endl;
    return 1;
  }
  if (clean.nx != test.nx || clean.ny != test.ny || clean.nz != test.nz) {
    std::cerr << "MeasureStack: the stacks differ in size" << std::endl;
    return 1;
  }
  std::cout << "PSNR of " << argv[2] << " against the clean stack: "
            << PsnrAfterBestAffineMap(test, clean) << " dB" << std::endl;
  return 0;
}
