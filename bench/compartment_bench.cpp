// Times the tracer's first steps on a generated neuron: the finest list over
// an ITK image (with its 26-neighbour wiring), the boundary marking, one
// chamfer transform and the termination search. Prints wall times and heap
// bytes per compartment.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <vector>

#include "reconstructionlib/levels/MultiCompartmentList.h"
#include "bench/ProcessStatus.h"

namespace
{
// The stack is 512 x 512 x 256 one-byte voxels, 64 MiB, the region main allocates.
const int NX = 512, NY = 512, NZ = 256;
using ByteImage = itk::Image<unsigned char, 3>;

struct Point
{
  double x, y, z;
};

// Sets every voxel within `radius` of the segment a-b.
void Capsule(ByteImage& image, Point a, Point b, double radius)
{
  unsigned char* buffer = image.GetBufferPointer();
  // Only the box around the segment, widened by the radius and clamped to the image, is scanned,
  // so capsules near an edge are cut off rather than written out of bounds.
  const int x0 = std::max(0, int(std::floor(std::min(a.x, b.x) - radius)));
  const int x1 = std::min(NX - 1, int(std::ceil(std::max(a.x, b.x) + radius)));
  const int y0 = std::max(0, int(std::floor(std::min(a.y, b.y) - radius)));
  const int y1 = std::min(NY - 1, int(std::ceil(std::max(a.y, b.y) + radius)));
  const int z0 = std::max(0, int(std::floor(std::min(a.z, b.z) - radius)));
  const int z1 = std::min(NZ - 1, int(std::ceil(std::max(a.z, b.z) + radius)));
  const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  const double len2 = dx * dx + dy * dy + dz * dz;
  for (int z = z0; z <= z1; ++z)
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
      {
        // t projects the voxel onto the line through a and b; clamped to [0, 1] it picks the
        // nearest point of the segment, so the shape gets round caps. A zero-length segment gives
        // t = 0 and a ball around a.
        double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy + (z - a.z) * dz) / len2 : 0;
        t = std::max(0.0, std::min(1.0, t));
        const double px = a.x + t * dx - x, py = a.y + t * dy - y, pz = a.z + t * dz - z;
        // Voxels are only ever set to 255, never cleared, so overlapping capsules merge.
        if (px * px + py * py + pz * pz <= radius * radius)
          buffer[x + NX * (y + NY * static_cast<long>(z))] = 255;
      }
}

// A dendrite: a tube that forks twice per level, thinner at every fork.
void Branch(ByteImage& image, Point from, double theta, double phi, double length,
            double radius, int depth)
{
  // The z step is half as long as in x and y, so branches spread flatter along z.
  const Point to{from.x + length * std::sin(theta) * std::cos(phi),
                 from.y + length * std::sin(theta) * std::sin(phi),
                 from.z + 0.5 * length * std::cos(theta)};
  Capsule(image, from, to, radius);
  // depth counts the forks left: from main's call, depth 3 draws 1 + 2 + 4 + 8 = 15 capsules with
  // lengths 112, 84, 63, 47.25 and radii 15, 12, 9.6, 7.68.
  if (depth == 0)
    return;
  Branch(image, to, theta + 0.35, phi + 0.5, length * 0.75, radius * 0.8, depth - 1);
  Branch(image, to, theta - 0.3, phi - 0.45, length * 0.75, radius * 0.8, depth - 1);
}

double Seconds(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
} // namespace

int main()
{
  auto image = ByteImage::New();
  ByteImage::RegionType region;
  region.SetSize({{NX, NY, NZ}});
  image->SetRegions(region);
  image->Allocate();
  image->FillBuffer(0);
  InputImage::SpacingType spacing;
  spacing.Fill(0.36);
  image->SetSpacing(spacing);

  const Point centre{256, 256, 128};
  // Equal ends make Capsule draw a ball of radius 46 voxels.
  Capsule(*image, centre, centre, 46); // the cell body
  const int primaries = 7;
  for (int i = 0; i < primaries; ++i)
  {
    // The seven primaries lie 2 pi / 7 apart in phi; theta = 1.2 + 0.7 sin(3i) stays between 0.5
    // and 1.9, so i = 0 starts at 1.2.
    const double phi = 2 * M_PI * i / primaries;
    const double theta = 1.2 + 0.7 * std::sin(3.0 * i);
    Branch(*image, centre, theta, phi, 112, 15, 3);
  }
  long foreground = 0;
  const unsigned char* buffer = image->GetBufferPointer();
  for (long i = 0; i < long(NX) * NY * NZ; ++i)
    foreground += buffer[i] != 0;
  // Read before the list exists, so the peak minus this figure is what the tracer's steps add.
  const long baselineKb = StatusKilobytes("VmRSS:"); // program and image
  std::cout << "Stack " << NX << " x " << NY << " x " << NZ << ", foreground voxels: " << foreground
            << std::endl;

  MultiCompartmentList m(InputImage::Wrap(image.GetPointer()));
  std::ostringstream sink; // the library's dumps
  // cout points at the sink until it is restored after the termination search, keeping the
  // library's dumps off the console and out of the printed report.
  std::streambuf* out = std::cout.rdbuf(sink.rdbuf());

  const auto t0 = std::chrono::steady_clock::now();
  m.createFinestCompartmentListFromScratch();
  const double finest = Seconds(t0);

  Vector<int> body(3);
  body[1] = 256;
  body[2] = 256;
  body[3] = 128;
  // The body sits at the ball's centre, components 1-based; a return of 0 is reported as placed.
  const int placed = m.SetBodyDirectFromFinestList(body);

  const auto t1 = std::chrono::steady_clock::now();
  m.MarkBoundaryCompartments();
  const double boundary = Seconds(t1);

  const auto t2 = std::chrono::steady_clock::now();
  m.CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
  const double chamfer = Seconds(t2);

  const auto t3 = std::chrono::steady_clock::now();
  m.SearchLokalMaximaOfDistance27AndCreateButtonCompList();
  const double terminations = Seconds(t3);
  std::cout.rdbuf(out);

  // Distances of 30000 or more count as not reached by the chamfer transform; largest is taken
  // over the reached ones only.
  const long compartments = m.levels.back()->nrOfCompartments;
  long reached = 0, largest = 0;
  for (const Compartment* c : m.levels.back()->compartments)
    if (c->distance < 30000)
    {
      ++reached;
      largest = std::max<long>(largest, c->distance);
    }
  const long peakKb = StatusKilobytes("VmHWM:");
  std::printf("compartments:                 %ld (body placed: %s, reached: %ld, largest distance %ld)\n",
              compartments, placed == 0 ? "yes" : "no", reached, largest);
  std::printf("finest list + 26-wiring:      %.3f s\n", finest);
  std::printf("boundary marking:             %.3f s\n", boundary);
  std::printf("chamfer transform:            %.3f s\n", chamfer);
  std::printf("termination search:           %.3f s (%zu found)\n", terminations,
              m.levels.back()->ButtonCompList.size());
  std::printf("total:                        %.3f s\n", finest + boundary + chamfer + terminations);
  std::printf("peak resident size:           %ld MB (image and program before: %ld MB)\n",
              peakKb / 1024, baselineKb / 1024);
  // Growth from baseline to peak in bytes per compartment: 102,400 KB over 1,000,000 compartments
  // gives about 105 bytes; with no compartments it prints 0.
  std::printf("heap bytes per compartment:   %.0f\n",
              compartments > 0 ? (peakKb - baselineKb) * 1024.0 / compartments : 0.0);
  // std::_Exit runs no destructors and flushes no stdio buffers, so the report is flushed here
  // first.
  std::fflush(stdout);
  // The levels live until the process ends, as in the tracer.
  std::_Exit(0);
}
