/*
 * Runs the compartment operations on the image path, where a Compartment is built from an
 * InputImagePointer rather than a DataCube. MakeImage fills an unsigned image with 100z + 10y + x,
 * so every value read tells which voxel it came from. Tests cover geometry taken from the image
 * spacing, box-relative and absolute reads with their range messages, OldDCNorm arithmetic, the
 * surface-threshold flags and the dump format. They also check that records are removed on
 * destruction and that the process exits with a message when the handle table cannot grow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <sstream>

#include "tests/foundation/TestSupport.h"
#include "tests/reconstructionlib/CompartmentFixtures.h"

using namespace fixtures;

namespace
{
// An image of nx x ny x nz voxels whose voxel (x, y, z) holds 100 z + 10 y + x.
InputImagePointer MakeImage(unsigned nx, unsigned ny, unsigned nz, double dx = 0.36,
                            double dy = 0.36, double dz = 0.36)
{
  using WideImage = itk::Image<unsigned int, 3>;
  // The pixels are built as unsigned int and only then wrapped as an InputImage; the region index
  // defaults to 0.
  auto image = WideImage::New();
  WideImage::RegionType region;
  WideImage::SizeType size{{nx, ny, nz}};
  region.SetSize(size);
  image->SetRegions(region);
  image->Allocate();
  InputImage::SpacingType spacing;
  spacing[0] = dx;
  spacing[1] = dy;
  spacing[2] = dz;
  image->SetSpacing(spacing);
  for (unsigned z = 0; z < nz; ++z)
    for (unsigned y = 0; y < ny; ++y)
      for (unsigned x = 0; x < nx; ++x)
      {
        WideImage::IndexType i{{x, y, z}};
        image->SetPixel(i, 100 * z + 10 * y + x);
      }
  return InputImage::Wrap(image.GetPointer());
}

unsigned Pixel(const InputImagePointer& image, long x, long y, long z)
{
  // Reads by absolute image coordinates; the tests use it as the reference for box-relative reads.
  return image->At(x, y, z);
}
} // namespace

TEST(ImageCompartment, GeometryIsThreeDimensionalWithTheImageSpacing)
{
  auto image = MakeImage(5, 4, 3, 0.36, 0.5, 2.0);
  const int first = Compartment::IDCounter;
  // The id comes from the global counter, which moves on by one.
  Compartment c(image, 2, Ints(1, 2, 0), Ints(3, 2, 3), nullptr, -1);
  EXPECT_EQ(c.id, first);
  EXPECT_EQ(Compartment::IDCounter, first + 1);
  EXPECT_EQ(c.dim, 3);
  EXPECT_EQ(c.geometryType, CUBE);
  EXPECT_EQ(c.image, image);
  EXPECT_EQ(c.level, 2);
  EXPECT_EQ(c.distance, Compartment::Unreached);
  EXPECT_DOUBLE_EQ(c.spacing[1], 0.36);
  EXPECT_DOUBLE_EQ(c.spacing[2], 0.5);
  EXPECT_DOUBLE_EQ(c.spacing[3], 2.0);
  EXPECT_EQ(c.start[2], 2);
  EXPECT_EQ(c.size[1], 3);
  // The compartment keeps the image alive.
  EXPECT_GE(image->GetReferenceCount(), 2);
}

TEST(ImageCompartment, BoxRelativeReadsFollowTheImageStrides)
{
  auto image = MakeImage(5, 4, 3);
  Compartment c(image, 1, Ints(1, 2, 0), Ints(3, 2, 3), nullptr, -1);
  for (int z = 0; z < 3; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        ASSERT_EQ(c(x, y, z), Pixel(image, 1 + x, 2 + y, z)) << x << y << z;
  // Box-relative (2, 1, 2) plus start (1, 2, 0) is image voxel (3, 3, 2), which holds 200 + 30 + 3
  // = 233.
  EXPECT_EQ(c[Ints(2, 1, 2)], 233u);
}

TEST(ImageCompartment, AnOutOfRangeReadIsReportedWithTheImagePathText)
{
  auto image = MakeImage(6, 6, 6);
  Compartment c(image, 1, Ints(1, 2, 3), Ints(4, 4, 2), nullptr, -1);
  ::testing::internal::CaptureStderr();
  // z 5 is outside the box depth of 2; the message is printed, but the read returns the voxel at
  // the box start (1, 2, 3), which holds 321.
  EXPECT_EQ(c(0, 0, 5), 321u);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Compartment::operator ()(Access without a valid range!\n"
            "x,y,z=0,0,5\nSize\n3\n4 4 2 \n\n");
}

TEST(ImageCompartment, OldDataCubeAccessChecksTheImageNotTheBox)
{
  auto image = MakeImage(5, 4, 3);
  Compartment c(image, 1, Ints(1, 1, 1), Ints(1, 1, 1), nullptr, -1);
  // OldDataCubeAccess takes absolute image coordinates and checks the image bounds, not the box:
  // (4, 3, 2) holds 234.
  EXPECT_EQ(c.OldDataCubeAccess(4, 3, 2), 234u);
  EXPECT_EQ(c.OldDataCubeAccess(0, 0, 0), 0u);
  EXPECT_DOUBLE_EQ(c.VoxelValue(3, 1, 2), 213.0);
  ::testing::internal::CaptureStderr();
  // x 5 is past the 5-wide image, so the read reports the error and returns 0.
  EXPECT_EQ(c.OldDataCubeAccess(5, 0, 0), 0u);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Compartment::OldDataCubeAccess::Access without a valid range!\n"
            "Image Size:5,4,3\n"
            "x,y,z=5,0,0\n"
            "Compartment Size\n3\n1 1 1 \n\n");
  ::testing::internal::CaptureStderr();
  EXPECT_DOUBLE_EQ(c.VoxelValue(-1, 0, 3), 0.0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The coordinate -1 is printed as 4294967295, that is, as an unsigned 32-bit value.
  EXPECT_NE(err.find("x,y,z=4294967295,0,3\n"), std::string::npos) << err;
}

TEST(ImageCompartment, OldDCNormSquaresInSingleAndSumsInDouble)
{
  auto image = MakeImage(2, 2, 2, 0.36, 0.36, 0.36);
  Compartment c(image, 1, Ints(0, 0, 0), Ints(1, 1, 1), nullptr, -1);
  const float diagonal = c.OldDCNorm(1, 1, 1);
  // The diagonal of one voxel with spacing 0.36 is sqrt(3 * 0.1296) = sqrt(0.3888), about
  // 0.623538.
  EXPECT_NEAR(diagonal, 0.623538, 1e-6);
  EXPECT_EQ(diagonal, std::sqrt(static_cast<float>(3.0 * 0.36 * 0.36)));
  EXPECT_EQ(c.OldDCNorm(1, 0, 0), 0.36f);
  // OffsetLength gives the same value as OldDCNorm, widened to double.
  EXPECT_EQ(c.OffsetLength(1, 1, 1), static_cast<double>(diagonal));
  // A square too big for exact single precision: 3001^2 rounds in float.
  const float a = 3001.0f;
  const float a2 = a * a;
  // The expected value squares the component in float, multiplies by the squared spacing in
  // double, and takes the square root in float.
  const double sum = a2 * 0.36 * 0.36 + 0.0 + 0.0;
  EXPECT_EQ(c.OldDCNorm(a, 0, 0), std::sqrt(static_cast<float>(sum)));
}

TEST(ImageCompartment, SurfaceTestComparesImageValuesWithTheThreshold)
{
  auto image = MakeImage(4, 4, 4);
  Compartment corner(image, 1, Ints(0, 0, 0), Ints(1, 1, 1), nullptr, -1); // value 0
  Compartment block(image, 1, Ints(1, 1, 1), Ints(2, 2, 2), nullptr, -1); // 111..222
  corner.IsThereStructureOnMySurface(0.5);
  EXPECT_EQ(corner.flags & (STRUCTUREONMYSURFACE | LOCKED), 0);
  // At threshold 111, STRUCTUREONMYSURFACE is set without LOCKED; at 110.5, below every value of
  // the block (111..222), LOCKED is added as well.
  block.IsThereStructureOnMySurface(111.0);
  EXPECT_EQ(block.flags & (STRUCTUREONMYSURFACE | LOCKED), STRUCTUREONMYSURFACE);
  block.IsThereStructureOnMySurface(110.5);
  EXPECT_EQ(block.flags & (STRUCTUREONMYSURFACE | LOCKED), STRUCTUREONMYSURFACE | LOCKED);
}

TEST(ImageCompartment, DumpPrintsVectorsInTheTracerForm)
{
  auto image = MakeImage(12, 12, 12);
  Compartment c(image, 1, Ints(5, 7, 9), Ints(1, 1, 1), nullptr, -1);
  Compartment top(image, 1, Ints(5, 7, 10), Ints(1, 1, 1), nullptr, -1);
  c.SetNeigbour(&top, 17);
  c.flags = ENDPOINT;
  std::ostringstream os;
  os << c;
  const std::string t = std::to_string(top.id);
  // On the image path, vectors print as a count line followed by the values on one line; d:30000
  // is the printed start distance, since distance is never set here.
  EXPECT_EQ(os.str(), "----Compartment----\n"
                      "id:" + std::to_string(c.id) + "\n"
                      "Dimension:3\n"
                      "Start:\n3\n5 7 9 \n\n"
                      "Size:\n3\n1 1 1 \n\n"
                      "d:\n3\n0.36 0.36 0.36 \n\n"
                      "Flags:32\n"
                      "Flags:ENDPOINT \n"
                      "d:30000\n"
                      "Connections:(k:17=NTop id:" + t +
                      ")There are1Elements in the connection list\n\n"
                      "Reverseconnections:There are0Elements in the reverse connection list\n\n"
                      "-------------------\n");
}

TEST(ImageCompartment, ShellIndicesAreNotKeptOnTheImagePath)
{
  auto image = MakeImage(2, 2, 2);
  Compartment c(image, 1, Ints(0, 0, 0), Ints(1, 1, 1), nullptr, -1);
  // The call still returns 0, although the shell stays without a label.
  EXPECT_EQ(c.SetShellIndex({1, 2, 3}), 0);
  EXPECT_FALSE(c.shell.HasLabel());
}

TEST(ImageCompartment, ConnectionsArePairedAndRemovedOnDestruction)
{
  auto image = MakeImage(3, 3, 3);
  Compartment father(image, 0, Ints(0, 0, 0), Ints(3, 3, 3), nullptr, -1);
  Compartment a(image, 1, Ints(0, 0, 0), Ints(1, 1, 1), &father, 0);
  // b is owned by a unique_ptr so the test can destroy it in the middle; father and a stay on the
  // stack.
  auto b = std::make_unique<Compartment>(image, 1, Ints(1, 0, 0), Ints(1, 1, 1), &father, 1);
  father.SetSon(&a, 0);
  father.SetSon(b.get(), 1);
  a.SetNeigbour(b.get(), 18);
  b->SetNeigbour(&a, 21);
  std::vector<Compartment*> all{&father, &a, b.get()};
  EXPECT_EQ(ForwardRecords(all), ReverseRecords(all));
  const Compartment* gone = b.get();
  // Destroying b must remove its son record at father, the 18/21 pair with a, and its kind 35
  // record at father, while a keeps its own link to father.
  b.reset();
  EXPECT_EQ(RecordsNaming(a, gone), 0);
  EXPECT_EQ(RecordsNaming(father, gone), 0);
  all.pop_back();
  EXPECT_EQ(ForwardRecords(all), ReverseRecords(all));
  EXPECT_EQ(a.GetConnection(35), &father);
}

TEST(CompartmentRegistry, HandleTableThatCannotGrowEndsTheProcessWithAMessageInsteadOfThrowing)
{
  SKIP_UNDER_ADDRESS_SANITIZER("a capped address space fails the sanitizer's own allocations");
  // On the image path a compartment allocates nothing of its own: built in
  // place in a block reserved beforehand, only the handle table grows, until
  // the capped address space stops it.
  auto image = MakeImage(2, 2, 2);
  // std::exit(2) is reached only if all 65536 handles fit, which would not match the expected code
  // 1; the placement-built compartments are never destroyed, because the child process ends.
  EXPECT_EXIT(
      {
        constexpr int n = 1 << 16;
        void* block = std::malloc(n * sizeof(Compartment));
        const Vector<int> start = Ints(0, 0, 0);
        const Vector<int> size = Ints(1, 1, 1);
        LimitAddressSpaceToCurrentPlus(256L << 10);
        for (int i = 0; i < n; ++i)
          new (static_cast<Compartment*>(block) + i) Compartment(image, 1, start, size, nullptr, -1);
        std::exit(2);
      },
      ::testing::ExitedWithCode(1), "^Compartment: no memory left for the handles of [0-9]+ compartments, quit!\n$");
}
