/*
 * Tests that building the finest compartment level from an ITK image gives one compartment per
 * foreground voxel. MakeImage builds a zero-filled image with 0.36 spacing and marks chosen
 * voxels. FinestOver runs the finest-level build on it with stdout captured. The tests check what
 * the build prints, compare the level with a plain two-pass reference, and check the root box.
 * They also cover the border checks of the table lookups, the single-precision norm, body
 * placement with its error messages, and a TIFF stack written and read back through ITK.
 */
#include <gtest/gtest.h>

#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkTIFFImageIOFactory.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "ScratchFolder.h"
#include "tests/reconstructionlib/ListFixtures.h"

using namespace listfixtures;

namespace
{
// Builds an nx by ny by nz image with 0.36 spacing on every axis and sets each listed voxel to
// value; a voxel listed twice is simply written twice.
InputImagePointer MakeImage(unsigned nx, unsigned ny, unsigned nz, const std::vector<Voxel>& voxels,
                            unsigned value = 255)
{
  auto image = itk::Image<unsigned int, 3>::New();
  itk::Image<unsigned int, 3>::SizeType size = {{nx, ny, nz}};
  itk::Image<unsigned int, 3>::RegionType region;
  region.SetSize(size);
  image->SetRegions(region);
  image->Allocate();
  image->FillBuffer(0);
  InputImage::SpacingType spacing;
  spacing.Fill(0.36);
  image->SetSpacing(spacing);
  for (const Voxel& v : voxels)
    image->SetPixel({{v.x, v.y, v.z}}, value);
  return InputImage::Wrap(image.GetPointer());
}

// Runs the build with stdout captured so its dump stays out of the test log, checks that it
// returned 0, and hands the text back only when printed is given.
std::unique_ptr<MultiCompartmentList> FinestOver(InputImagePointer image, std::string* printed = nullptr)
{
  auto m = std::make_unique<MultiCompartmentList>(image);
  testing::internal::CaptureStdout();
  const int result = m->createFinestCompartmentListFromScratch();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 0);
  if (printed != nullptr)
    *printed = out;
  return m;
}
} // namespace

TEST(ImageFinestList, PrintsOnlyTheStartLineAndTheDump)
{
  std::string printed;
  // (0,0,0) and (1,1,3) are two foreground voxels, so two compartments are expected; the dump ends
  // with a newline, which makes the last split line empty.
  auto m = FinestOver(MakeImage(3, 3, 4, {{0, 0, 0}, {1, 1, 3}}), &printed);
  const auto lines = Lines(printed);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Create compartments");
  EXPECT_EQ(lines[1], "*****CompartmentList*****");
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(lines[lines.size() - 2], "*************************");
  EXPECT_EQ(m->levels.back()->nrOfCompartments, 2);
  EXPECT_EQ(m->levels.back()->neigbourhoodType, 26);
}

TEST(ImageFinestList, SliceWindowGivesTheLevelOfThePlainTwoPassMethod)
{
  const unsigned nx = 9, ny = 7, nz = 6;
  std::vector<Voxel> voxels;
  for (int z = 0; z < int(nz); ++z)
    for (int y = 0; y < int(ny); ++y)
      for (int x = 0; x < int(nx); ++x)
        if (Speckle(x, y, z, 60))
          voxels.push_back({x, y, z});
  InputImagePointer image = MakeImage(nx, ny, nz, voxels, 1); // value 1 is foreground
  auto fg = [&](int x, int y, int z) { return image->At(x, y, z) != 0; };
  // The reference builds the level with the plain two-pass method from the same predicate; the
  // second check shows there is exactly one compartment per foreground voxel.
  std::unique_ptr<CompartmentList> plain(PlainFinestList(image, nx, ny, nz, fg, 2));
  auto m = FinestOver(image);
  EXPECT_EQ(View(m->levels.back()->compartments), View(plain->compartments));
  EXPECT_EQ(m->levels.back()->compartments.size(), voxels.size());
}

TEST(ImageFinestList, RootBoxCoversTheRequestedRegion)
{
  // Even an empty image gets a root level whose single compartment spans the whole image from the
  // origin; start and size are read at indices 1 to 3.
  MultiCompartmentList m(MakeImage(7, 5, 3, {}));
  const Compartment* root = m.levels.front()->compartments.front();
  EXPECT_EQ(std::make_tuple(root->start[1], root->start[2], root->start[3]), std::make_tuple(0, 0, 0));
  EXPECT_EQ(std::make_tuple(root->size[1], root->size[2], root->size[3]), std::make_tuple(7, 5, 3));
  EXPECT_EQ(root->level, 0);
  EXPECT_EQ(m.maxlevel, 1);
}

TEST(ImageFinestList, TableLookupsReturnNullAtBothImageBorders)
{
  MultiCompartmentList m(MakeImage(3, 2, 2, {{2, 1, 1}}));
  // There are 12 entries, one per voxel of the 3x2x2 image, and all point at the root, so a null
  // result can only come from the border test and never from the table.
  std::vector<Compartment*> table(12, nullptr);
  Compartment* marker = m.levels.front()->compartments.front();
  for (auto& entry : table)
    entry = marker;
  EXPECT_EQ(m.DirectNeigbourAccess(table.data(), 0, 0, 0, 21), nullptr);
  EXPECT_EQ(m.DirectNeigbourAccess(table.data(), 2, 1, 1, 18), nullptr);
  EXPECT_EQ(m.DirectNeigbourAccess(table.data(), 1, 0, 0, 20), nullptr);
  EXPECT_EQ(m.DirectNeigbourAccess(table.data(), 1, 1, 1, 17), nullptr);
  EXPECT_EQ(m.DirectNeigbourAccess(table.data(), 1, 0, 0, 8), nullptr);
  EXPECT_EQ(m.DirectNeigbourAccess(table.data(), 1, 0, 0, 35), nullptr);
  // In an x-fastest layout, index 11 is (2,1,1): 2 + 1*3 + 1*6. After clearing it, the step
  // (1,1,1) from (1,0,0) reads null, while the step (1,1,0), which lands on entry 5, still reads
  // the marker.
  table[11] = nullptr;
  EXPECT_EQ(m.DirektAcessCompartment(table.data(), 1, 0, 0, 1, 1, 1), nullptr);
  EXPECT_EQ(m.DirektAcessCompartment(table.data(), 1, 0, 0, 1, 1, 0), marker);
  // These read the raw voxel values: 255 where the image was marked, 0 elsewhere.
  EXPECT_EQ(m.OldDataCubeAccess(2, 1, 1), 255u);
  EXPECT_EQ(m.OldDataCubeAccess(1, 1, 1), 0u);
}

TEST(ImageFinestList, NormUsesTheImageSpacingInSinglePrecision)
{
  CompartmentList l(MakeImage(1, 1, 1, {}), 1);
  const float s = 0.36f;
  // The sum is formed in float, so exact equality holds only if OldDCNorm also works in single
  // precision; sqrt(3 * 0.1296) is about 0.623538.
  const float sum = s * s + s * s + s * s;
  EXPECT_EQ(l.OldDCNorm(1, 1, 1), std::sqrt(sum));
  EXPECT_NEAR(l.OldDCNorm(1, 1, 1), 0.623538, 1e-6);
  EXPECT_EQ(l.OldDCNorm(1, 0, 0), 0.36f);
}

TEST(ImageBodyPlacement, SuccessPrintsOnlyTheDumpAndFailuresKeepTheirMessages)
{
  auto m = FinestOver(MakeImage(4, 4, 4, {{1, 2, 3}, {2, 2, 3}}));
  testing::internal::CaptureStdout();
  // (2,2,3) is foreground, so placement returns 0 and prints only the compartment dump; the finest
  // level must then point at the same flagged body.
  EXPECT_EQ(m->SetBodyDirectFromFinestList(Position(2, 2, 3)), 0);
  const auto lines = Lines(testing::internal::GetCapturedStdout());
  EXPECT_EQ(lines.front(), "----Compartment----");
  EXPECT_EQ(lines.back(), "");
  EXPECT_TRUE(m->bodyCompartment->flags & BODY);
  EXPECT_EQ(m->levels.back()->bodyCompartment, m->bodyCompartment);

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // (0,0,0) is background with no compartment, so placement fails with 11002 and writes one
  // message to each stream.
  EXPECT_EQ(m->SetBodyDirectFromFinestList(Position(0, 0, 0)), 11002);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cant find Origin!!!\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Did not find any compartments surrounding this position\n");
}

TEST(ImageFinestList, StackWrittenAndReadBackByItkGivesOneCompartmentPerForegroundVoxel)
{
  std::vector<Voxel> voxels = {{0, 0, 0}, {1, 1, 1}, {2, 1, 1}, {4, 3, 2}};
  // Registering the TIFF factory lets the writer and the reader find an image IO for the .tif
  // name.
  itk::TIFFImageIOFactory::RegisterOneFactory();
  ScratchFolder folder;
  const std::string path = folder / "stack.tif";
  // An 8-bit stack of binary pages, as the tracer gets it.
  using ByteImage = itk::Image<unsigned char, 3>;
  ByteImage::Pointer bytes = ByteImage::New();
  ByteImage::RegionType region;
  region.SetSize({{5, 4, 3}});
  bytes->SetRegions(region);
  bytes->Allocate();
  bytes->FillBuffer(0);
  for (const Voxel& v : voxels)
    bytes->SetPixel({{v.x, v.y, v.z}}, 255);
  auto writer = itk::ImageFileWriter<ByteImage>::New();
  writer->SetFileName(path);
  writer->SetInput(bytes);
  writer->Update();

  auto reader = itk::ImageFileReader<ByteImage>::New();
  reader->SetFileName(path);
  reader->Update();
  // In the pages read back, 255 marks foreground, so the four voxels should give four finest
  // compartments.
  InputImagePointer image = InputImage::Wrap(reader->GetOutput());
  auto m = FinestOver(image);
  const auto view = View(m->levels.back()->compartments);
  ASSERT_EQ(view.size(), voxels.size());
  // Reverse scan order; (1,1,1) and (2,1,1) are face neighbours (kinds 18 and 21).
  EXPECT_EQ(std::make_tuple(view[0].x, view[0].y, view[0].z), std::make_tuple(4, 3, 2));
  EXPECT_EQ(view[1].forward, (std::vector<std::pair<int, int>>{{21, 1}}));
  EXPECT_EQ(view[2].forward, (std::vector<std::pair<int, int>>{{31, 0}, {18, 2}})); // newest first
}
