/*
 * Makes, stores and scores 8-bit grey test stacks. NeuriteStack draws blurred tubes along
 * polylines, and WithGaussianNoise adds seeded noise. WriteGreyStack and ReadGreyStack move stacks
 * through libtiff, one page per z plane. The PSNR and SSIM scores first map the test stack
 * affinely onto the reference, and they index both byte arrays with one index, so the two stacks
 * must have the same size.
 */
#include "commandlinetools/sample/GreyStack.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace
{
// Strip height for writing; the last strip of a page holds the rest, e.g. ny 40 gives strips of
// 16, 16 and 8 rows.
constexpr std::uint32_t kRowsPerStrip = 16;

// Lets unique_ptr close the TIFF on every return path, including the early false returns while
// writing or reading.
struct TiffCloser
{
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPointer = std::unique_ptr<TIFF, TiffCloser>;

struct Point
{
  double x, y, z;
};

// Squared distance from p to the segment a-b.
double SquaredDistanceToSegment(const Point& p, const Point& a, const Point& b)
{
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double length2 = ux * ux + uy * uy + uz * uz;
  // t is p's projection onto the line through a and b, clamped so that a projection past either
  // end picks that end point; a zero-length segment uses t 0, the distance to a. E.g. a (0,0,0), b
  // (2,0,0), p (3,1,0): t 1.5 clamps to 1, squared distance 1 + 1 = 2.
  double t = length2 > 0 ? ((p.x - a.x) * ux + (p.y - a.y) * uy + (p.z - a.z) * uz) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double dx = p.x - a.x - t * ux, dy = p.y - a.y - t * uy, dz = p.z - a.z - t * uz;
  return dx * dx + dy * dy + dz * dz;
}
} // namespace

bool WriteGreyStack(const std::string& path, const GreyStack& stack, std::uint16_t compression)
{
  TiffPointer tif(TIFFOpen(path.c_str(), "w"));
  if (!tif)
    return false;
  // Page z starts z * pageBytes into the stack's bytes.
  const std::size_t pageBytes = std::size_t(stack.nx) * stack.ny;
  for (int z = 0; z < stack.nz; ++z) {
    TIFF* t = tif.get();
    // The tags are set anew for each page, as each page is its own directory.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(stack.nx));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(stack.ny));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
    const std::uint8_t* page = stack.bytes.data() + z * pageBytes;
    for (std::uint32_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
      const std::uint32_t first = s * kRowsPerStrip;
      const std::uint32_t rows = std::min<std::uint32_t>(kRowsPerStrip, stack.ny - first);
      if (TIFFWriteEncodedStrip(t, s, const_cast<std::uint8_t*>(page) + first * stack.nx,
                                tmsize_t(rows) * stack.nx) < 0)
        return false;
    }
    // Ends this page's directory so the next pass writes the next page.
    if (TIFFWriteDirectory(t) != 1)
      return false;
  }
  return true;
}

bool ReadGreyStack(const std::string& path, GreyStack& stack)
{
  TiffPointer tif(TIFFOpen(path.c_str(), "r"));
  if (!tif)
    return false;
  TIFF* t = tif.get();
  std::uint32_t width = 0, length = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &length);
  const int pages = TIFFNumberOfDirectories(t);
  // Sized from the first page and the directory count; every later page must match that width and
  // length or the read fails.
  stack = GreyStack(int(width), int(length), pages);
  for (int z = 0; z < pages; ++z) {
    std::uint16_t bits = 0, samples = 0;
    std::uint32_t w = 0, l = 0;
    if (!TIFFSetDirectory(t, tdir_t(z)) || !TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) ||
        !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &l) || w != width || l != length)
      return false;
    // Absent tags read as libtiff's default values, which are then judged like stored ones.
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (bits != 8 || samples != 1 || TIFFIsTiled(t))
      return false;
    std::vector<std::uint8_t> row(TIFFScanlineSize(t));
    for (std::uint32_t y = 0; y < length; ++y) {
      if (TIFFReadScanline(t, row.data(), y, 0) < 0)
        return false;
      // Only the first width bytes of each scanline are copied, into row y of plane z, which is
      // contiguous since x runs fastest.
      std::copy(row.begin(), row.begin() + width, &stack.at(0, int(y), z));
    }
  }
  return true;
}

GreyStack NeuriteStack(int nx, int ny, int nz)
{
  // Polylines in fractions of the stack's extent: a long arc, a branch off
  // it, and a short oblique piece.
  const std::vector<std::vector<Point>> tubes = {
      {{0.05, 0.2, 0.3}, {0.35, 0.35, 0.5}, {0.65, 0.4, 0.55}, {0.95, 0.7, 0.6}},
      {{0.35, 0.35, 0.5}, {0.4, 0.65, 0.4}, {0.3, 0.95, 0.35}},
      {{0.6, 0.1, 0.8}, {0.85, 0.3, 0.25}},
  };
  const double radius = 1.5;
  GreyStack stack(nx, ny, nz);
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        double nearest2 = 1e30;
        for (const std::vector<Point>& tube : tubes)
          for (std::size_t i = 0; i + 1 < tube.size(); ++i) {
            // Polyline fractions are scaled per axis by the stack's extent, so the tubes stretch
            // with nx, ny and nz while the radius stays in voxels.
            const Point a{tube[i].x * nx, tube[i].y * ny, tube[i].z * nz};
            const Point b{tube[i + 1].x * nx, tube[i + 1].y * ny, tube[i + 1].z * nz};
            nearest2 = std::min(nearest2, SquaredDistanceToSegment({x + 0.5, y + 0.5, z + 0.5}, a, b));
          }
        // Value 30 + 170 exp(-d²/(2 * 1.5²)) with d the distance from the voxel centre to the
        // nearest segment: 200 on an axis, about 53 at 3 voxels, near 30 far away.
        stack.at(x, y, z) =
            static_cast<std::uint8_t>(std::lround(30.0 + 170.0 * std::exp(-nearest2 / (2 * radius * radius))));
      }
  return stack;
}

GreyStack WithGaussianNoise(const GreyStack& clean, double sigma, unsigned seed)
{
  // The same seed and sigma give the same stack with the same standard library;
  // normal_distribution's algorithm differs between libraries.
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, sigma);
  GreyStack noisy = clean;
  for (std::uint8_t& b : noisy.bytes)
    b = static_cast<std::uint8_t>(std::clamp(std::lround(b + noise(random)), 0L, 255L));
  return noisy;
}

namespace
{
// a * test + b with a, b fitted to the reference by least squares.
std::vector<double> AffineMapped(const GreyStack& test, const GreyStack& reference)
{
  const std::size_t n = test.bytes.size();
  double st = 0, sr = 0, stt = 0, str = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = test.bytes[i], r = reference.bytes[i];
    st += t;
    sr += r;
    stt += t * t;
    str += t * r;
  }
  const double variance = stt - st * st / n;
  // variance is n times the test variance; a constant test stack gives a 0, so every mapped value
  // is the reference mean. E.g. test {0, 2}, reference {1, 5}: variance 2, a (10 - 6) / 2 = 2, b
  // (6 - 4) / 2 = 1, mapped {1, 5}.
  const double a = variance > 0 ? (str - st * sr / n) / variance : 0.0;
  const double b = (sr - a * st) / n;
  std::vector<double> mapped(n);
  for (std::size_t i = 0; i < n; ++i)
    mapped[i] = a * test.bytes[i] + b;
  return mapped;
}

// Sums over the boxes of w voxels a side that fit into the stack, along one
// axis at a time; the result has extent n - w + 1 on every axis.
std::vector<double> BoxSums(std::vector<double> v, int nx, int ny, int nz, int w)
{
  int n[3] = {nx, ny, nz};
  // Each pass sums w consecutive values along one axis and shrinks it to n - w + 1, so after three
  // passes each value is one w³ box sum; extents 10, 10, 10 with w 7 become 4, 10, 10, then 4, 4,
  // 10, then 4, 4, 4.
  for (int axis = 0; axis < 3; ++axis) {
    const int m[3] = {axis == 0 ? n[0] - w + 1 : n[0], axis == 1 ? n[1] - w + 1 : n[1],
                      axis == 2 ? n[2] - w + 1 : n[2]};
    std::vector<double> out(std::size_t(m[0]) * m[1] * m[2]);
    // Strides follow the input layout of this pass, whose extents are n; the output is packed with
    // the shrunk extents m.
    const std::size_t stride[3] = {1, std::size_t(n[0]), std::size_t(n[0]) * n[1]};
    for (int z = 0; z < m[2]; ++z)
      for (int y = 0; y < m[1]; ++y)
        for (int x = 0; x < m[0]; ++x) {
          const std::size_t from = x + stride[1] * y + stride[2] * z;
          double sum = 0;
          for (int k = 0; k < w; ++k)
            sum += v[from + k * stride[axis]];
          out[x + std::size_t(m[0]) * (y + std::size_t(m[1]) * z)] = sum;
        }
    v.swap(out);
    // Updated after the swap so the next pass reads v with its shrunk extent.
    n[axis] = m[axis];
  }
  return v;
}
} // namespace

double PsnrAfterBestAffineMap(const GreyStack& test, const GreyStack& reference)
{
  const std::vector<double> mapped = AffineMapped(test, reference);
  double squared = 0;
  for (std::size_t i = 0; i < mapped.size(); ++i) {
    const double e = mapped[i] - reference.bytes[i];
    squared += e * e;
  }
  const double mse = squared / mapped.size();
  // An exact map (mse 0) returns 1e9 in place of an infinite PSNR; mse 100 gives 10 log10(650.25),
  // about 28.1 dB.
  return mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 1e9;
}

double SsimAfterBestAffineMap(const GreyStack& test, const GreyStack& reference)
{
  constexpr int w = 7;
  // A stack thinner than 7 voxels on any axis has no window and scores 0.
  if (test.nx < w || test.ny < w || test.nz < w)
    return 0.0;
  const std::vector<double> t = AffineMapped(test, reference);
  const std::size_t n = t.size();
  std::vector<double> r(n), tt(n), rr(n), tr(n);
  for (std::size_t i = 0; i < n; ++i) {
    r[i] = reference.bytes[i];
    tt[i] = t[i] * t[i];
    rr[i] = r[i] * r[i];
    tr[i] = t[i] * r[i];
  }
  const auto sum = [&](const std::vector<double>& v) {
    return BoxSums(v, test.nx, test.ny, test.nz, w);
  };
  // Box sums of t, r, t², r² and t·r give each window's means, variances and covariance.
  const std::vector<double> st = sum(t), sr = sum(r), stt = sum(tt), srr = sum(rr), str = sum(tr);
  const double count = w * w * w;
  // (0.01 * 255)² ≈ 6.5 and (0.03 * 255)² ≈ 58.5 keep the ratio finite for dark or flat windows.
  const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
  double total = 0;
  for (std::size_t i = 0; i < st.size(); ++i) {
    const double mt = st[i] / count, mr = sr[i] / count;
    // Population variances and covariance over the window's 343 voxels.
    const double vt = stt[i] / count - mt * mt, vr = srr[i] / count - mr * mr;
    const double cov = str[i] / count - mt * mr;
    total += (2 * mt * mr + c1) * (2 * cov + c2) / ((mt * mt + mr * mr + c1) * (vt + vr + c2));
  }
  // Averaged over all (nx - 6)(ny - 6)(nz - 6) windows.
  return total / st.size();
}
