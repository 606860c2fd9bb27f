#ifndef COMMANDLINETOOLS_SAMPLE_GREYSTACK_H
#define COMMANDLINETOOLS_SAMPLE_GREYSTACK_H

#include <cstdint>
#include <string>
#include <vector>

// An 8-bit grey stack in memory, x fastest, then y, then z (one page per z).
struct GreyStack
{
  int nx = 0, ny = 0, nz = 0;
  std::vector<std::uint8_t> bytes;

  GreyStack() = default;
  GreyStack(int x, int y, int z)
      : nx(x), ny(y), nz(z), bytes(static_cast<std::size_t>(x) * y * z, 0)
  {
  }
  std::uint8_t& at(int x, int y, int z)
  {
    return bytes[static_cast<std::size_t>(x) + static_cast<std::size_t>(nx) * (y + std::size_t(ny) * z)];
  }
};

// Writes the stack with libtiff as a plain grey TIFF of other programs: one
// page per plane, MinIsBlack, no description, 16 rows a strip, with the
// given compression. False when libtiff fails.
bool WriteGreyStack(const std::string& path, const GreyStack& stack, std::uint16_t compression);

// Reads every page of an 8-bit one-sample stack through libtiff, the bytes
// as stored (palette indices stay indices). False on any failure.
bool ReadGreyStack(const std::string& path, GreyStack& stack);

// A clean stack of neurites: three curved tubes of bright Gaussian cross
// section (radius about 1.5 voxels) over a dark background, as a confocal
// image of dendrites looks after deconvolution.
GreyStack NeuriteStack(int nx, int ny, int nz);

// The stack with Gaussian noise of the given standard deviation added to
// every voxel, rounded and clamped to 0..255; reproducible by seed.
GreyStack WithGaussianNoise(const GreyStack& clean, double sigma, unsigned seed);

// Fits a * test + b to the reference by least squares (the filter's writer
// stretches its output to 0..255, so only an affine grey map is fair) and
// returns the PSNR in dB of the mapped test stack, peak 255.
double PsnrAfterBestAffineMap(const GreyStack& test, const GreyStack& reference);
// Mean structural similarity of the mapped test stack over all 7 x 7 x 7
// windows inside the stack (1 for identical stacks).
double SsimAfterBestAffineMap(const GreyStack& test, const GreyStack& reference);

#endif
