// MakeNoisyStack: writes a small grey stack of neurites and a copy with
// Gaussian noise, as sample input for Dorvane.
//   MakeNoisyStack clean.tif noisy.tif [nx ny nz [sigma]]
#include <tiffio.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "commandlinetools/sample/GreyStack.h"

int main(int argc, char** argv)
{
  if (argc != 3 && argc != 6 && argc != 7) {
    std::cerr << "Usage: MakeNoisyStack clean.tif noisy.tif [nx ny nz [sigma]]" << std::endl;
    return 2;
  }
  int size[3] = {96, 96, 48};
  for (int i = 0; i < 3 && argc >= 6; ++i)
    size[i] = std::atoi(argv[3 + i]);
  const double sigma = argc == 7 ? std::atof(argv[6]) : 30.0;
  if (size[0] < 1 || size[1] < 1 || size[2] < 1 || size[0] > 4096 || size[1] > 4096 ||
      size[2] > 4096 || !(sigma >= 0)) {
    std::cerr << "MakeNoisyStack: sizes must lie in 1..4096 and sigma must not be negative"
              << std::endl;
    return 2;
  }
  const GreyStack clean = NeuriteStack(size[0], size[1], size[2]);
  const GreyStack noisy = WithGaussianNoise(clean, sigma, 1);
  if (!WriteGreyStack(argv[1], clean, COMPRESSION_NONE) ||
      !WriteGreyStack(argv[2], noisy, COMPRESSION_NONE)) {
    std::cerr << "MakeNoisyStack: cannot write " << argv[1] << " or " << argv[2] << std::endl;
    return 1;
  }
  std::cout << "PSNR of the noisy stack against the clean one: "
            << PsnrAfterBestAffineMap(noisy, clean) << " dB" << std::endl;
  return 0;
}
