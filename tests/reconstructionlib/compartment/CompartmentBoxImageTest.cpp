#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

#include <itkCommand.h>

#include "tests/reconstructionlib/CompartmentFixtures.h"

using namespace fixtures;

namespace
{
// A byte image of nx x ny x nz voxels whose voxel (x, y, z) holds x + 10 y + 100 z
// (modulo 256), with the spacing given. With `deleted`, the flag is set when
// the image's pixels are freed.
InputImagePointer MakeImage(unsigned nx, unsigned ny, unsigned nz, double dx, double dy, double dz,
                            bool* deleted = nullptr)
{
  using ByteImage = itk::Image<unsigned char, 3>;
  auto image = ByteImage::New();
  image->SetRegions(ByteImage::SizeType{{nx, ny, nz}});
  image->Allocate();
  const double spacing[3] = {dx, dy, dz};
  image->SetSpacing(spacing);
  if (deleted != nullptr)
  {
    auto onDelete = itk::CStyleCommand::New();
    onDelete->SetClientData(deleted);
    onDelete->SetConstCallback([](const itk::Object*, const itk::EventObject&, void* flag)
                               { *static_cast<bool*>(flag) = true; });
    image->AddObserver(itk::DeleteEvent(), onDelete);
  }
  unsigned char* voxel = image->GetBufferPointer();
  for (unsigned z = 0; z < nz; ++z)
    for (unsigned y = 0; y < ny; ++y)
      for (unsigned x = 0; x < nx; ++x)
        *voxel++ = static_cast<unsigned char>(x + 10 * y + 100 * z);
  return InputImage::Wrap(image.GetPointer());
}

template <class T>
std::string Printed(const T& v)
{
  std::ostringstream os;
  os << v;
  return os.str();
}

std::unique_ptr<Compartment> Box(const InputImagePointer& image, Vector<int> start, Vector<int> size)
{
  return std::make_unique<Compartment>(image, 1, start, size, nullptr, -1);
}
} // namespace

// Boxes of equal size share one stored size: a write to one box's size must
// reach that box alone, whatever the order of creation and change.
TEST(CompartmentBox, ASizeWrittenToOneBoxChangesNoOtherBox)
{
  auto image = MakeImage(8, 8, 8, 0.36, 0.36, 0.36);
  struct Case
  {
    const char* what;
    Vector<int> before;
    Vector<int> after;
  };
  const std::vector<Case> cases = {
      {"voxel grows to a block", Ints(1, 1, 1), Ints(2, 3, 4)},
      {"block shrinks to a voxel", Ints(2, 3, 4), Ints(1, 1, 1)},
      {"block takes a size no box had", Ints(4, 4, 4), Ints(5, 1, 7)},
      {"block keeps its size", Ints(2, 2, 2), Ints(2, 2, 2)},
  };
  for (const Case& k : cases)
  {
    auto a = Box(image, Ints(0, 0, 0), k.before);
    auto b = Box(image, Ints(1, 1, 1), k.before);
    auto c = Box(image, Ints(2, 2, 2), k.before);
    b->size = k.after;
    for (int axis = 1; axis <= 3; ++axis)
    {
      EXPECT_EQ(a->size[axis], k.before[axis]) << k.what << " axis " << axis;
      EXPECT_EQ(b->size[axis], k.after[axis]) << k.what << " axis " << axis;
      EXPECT_EQ(c->size[axis], k.before[axis]) << k.what << " axis " << axis;
    }
    a->SetSize(k.after);
    EXPECT_EQ(Printed(a->size), Printed(b->size)) << k.what;
    EXPECT_EQ(c->GetSize()[2], k.before[2]) << k.what;
  }
}

TEST(CompartmentBox, BoxWhoseSizeChangesAfterCreationReadsItsVoxelsWithTheNewSize)
{
  auto image = MakeImage(6, 6, 6, 0.36, 0.36, 0.36);
  auto voxel = Box(image, Ints(1, 2, 3), Ints(1, 1, 1));
  auto other = Box(image, Ints(4, 4, 4), Ints(1, 1, 1));
  voxel->SetSize(Ints(3, 2, 2));
  EXPECT_EQ(voxel->dim, 3);
  EXPECT_EQ((*voxel)(2, 1, 1), (3u + 10 * 3 + 100 * 4) % 256);
  EXPECT_EQ(voxel->IsPointInCompartment(3, 3, 4), 1);
  EXPECT_EQ(other->IsPointInCompartment(5, 4, 4), 0);
  // The other voxel still refuses a read beyond its single voxel.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ((*other)(1, 0, 0), (4u + 10 * 4 + 100 * 4) % 256);
  EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
}

// Level, position in the father and dimension live in the shared shape too:
// boxes made with different ones read their own, and a write reaches one box.
TEST(CompartmentBox, LevelPositionAndDimensionAreEachBoxsOwn)
{
  auto image = MakeImage(4, 4, 4, 0.36, 0.36, 0.36);
  Compartment father(image, 1, Ints(0, 0, 0), Ints(2, 2, 2), nullptr, -1);
  std::vector<std::unique_ptr<Compartment>> sons;
  for (int p = 0; p < 8; ++p)
    sons.push_back(std::make_unique<Compartment>(image, 2, Ints(p & 1, (p >> 1) & 1, p >> 2),
                                                 Ints(1, 1, 1), &father, p));
  sons[3]->level = 7;
  sons[5]->positionInFather = 8;
  sons[6]->SetSize(Ints(1, 1));
  for (int p = 0; p < 8; ++p)
  {
    const Compartment& c = *sons[p];
    EXPECT_EQ(c.level, p == 3 ? 7 : 2) << p;
    EXPECT_EQ(c.positionInFather, p == 5 ? 8 : p) << p;
    EXPECT_EQ(c.dim, p == 6 ? 2 : 3) << p;
    EXPECT_EQ(c.size[1], 1) << p;
    EXPECT_EQ(c.GetConnection(35), &father) << p;
  }
  EXPECT_EQ(father.level, 1);
  EXPECT_EQ(father.positionInFather, -1);
  EXPECT_EQ(father.size[3], 2);
}

// Many distinct sizes grow the shared table; boxes made before the growth
// still read their own sizes.
TEST(CompartmentBox, SizesReadBackAfterTheSizeTableGrew)
{
  auto image = MakeImage(4, 4, 4, 1.0, 1.0, 1.0);
  std::vector<std::unique_ptr<Compartment>> boxes;
  for (int n = 1; n <= 3000; ++n)
    boxes.push_back(Box(image, Ints(0, 0, 0), Ints(n, n + 1, 2 * n)));
  for (int n = 1; n <= 3000; ++n)
  {
    const Compartment& c = *boxes[n - 1];
    ASSERT_EQ(c.size[1], n);
    ASSERT_EQ(c.size[2], n + 1);
    ASSERT_EQ(c.size[3], 2 * n);
    ASSERT_EQ(c.GetSize().length, 3);
  }
}

// Spacings are shared only between boxes of one image with bit-equal
// spacings: each box reads exactly the spacing it was given.
TEST(CompartmentBox, SpacingsAreSharedOnlyWhenTheirBitsAreEqual)
{
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Case
  {
    const char* what;
    double first;
    double second;
  };
  const std::vector<Case> cases = {
      {"equal", 0.36, 0.36},
      {"one unit of the last place apart", 0.36, std::nextafter(0.36, 1.0)},
      {"zero and negative zero", 0.0, -0.0},
      {"subnormal and zero", tiny, 0.0},
  };
  auto image = MakeImage(3, 3, 3, 1.0, 1.0, 2.0);
  auto other = MakeImage(3, 3, 3, 1.0, 1.0, 2.0);
  for (const Case& k : cases)
  {
    auto a = Box(image, Ints(0, 0, 0), Ints(1, 1, 1));
    auto b = Box(image, Ints(1, 0, 0), Ints(1, 1, 1));
    auto elsewhere = Box(other, Ints(0, 0, 0), Ints(1, 1, 1));
    a->SetSpaceing(Doubles(k.first, 1.0, 2.0));
    b->SetSpaceing(Doubles(k.second, 1.0, 2.0));
    elsewhere->SetSpaceing(Doubles(k.first, 1.0, 2.0));
    const double ra = a->spacing[1], rb = b->spacing[1], re = elsewhere->spacing[1];
    EXPECT_EQ(std::memcmp(&ra, &k.first, sizeof ra), 0) << k.what;
    EXPECT_EQ(std::memcmp(&rb, &k.second, sizeof rb), 0) << k.what;
    EXPECT_EQ(std::memcmp(&re, &k.first, sizeof re), 0) << k.what;
    EXPECT_EQ(a->image, image) << k.what;
    EXPECT_EQ(b->image, image) << k.what;
    EXPECT_EQ(elsewhere->image, other) << k.what;
  }
}

TEST(CompartmentBox, SpacingWrittenToOneBoxChangesNoOtherBoxOfTheImage)
{
  auto image = MakeImage(3, 3, 3, 0.36, 0.36, 1.0);
  auto a = Box(image, Ints(0, 0, 0), Ints(1, 1, 1));
  auto b = Box(image, Ints(1, 0, 0), Ints(1, 1, 1));
  b->SetSpaceing(Doubles(1.0, 2.0, 3.0));
  EXPECT_DOUBLE_EQ(a->spacing[2], 0.36);
  EXPECT_DOUBLE_EQ(b->spacing[2], 2.0);
  EXPECT_FLOAT_EQ(a->OldDCNorm(0, 0, 1), 1.0f);
  EXPECT_FLOAT_EQ(b->OldDCNorm(0, 0, 1), 3.0f);
  EXPECT_EQ(b->image, image);
  EXPECT_EQ((*b)(0, 0, 0), 1u);
}

// Boxes are made in runs that share one shape, found without building it:
// a box shares its predecessor's only when size, image, spacing bits, level
// and position are all equal, and reads what it was made with either way.
TEST(CompartmentBox, BoxMadeRightAfterAnotherSharesItsShapeOnlyWhenEveryPartIsEqual)
{
  auto image = MakeImage(3, 3, 3, 0.36, 1.0, 2.0);
  auto other = MakeImage(3, 3, 3, 0.36, 1.0, 2.0);
  struct Step
  {
    const char* what;
    bool otherImage;
    double spacingX; // set on the image before the box is made
    int sizeX;
    int level;
    int positionInFather;
    bool shares;
  };
  const double next = std::nextafter(0.36, 1.0);
  const std::vector<Step> steps = {
      {"first", false, 0.36, 1, 3, -1, false},
      {"same again", false, 0.36, 1, 3, -1, true},
      {"other image", true, 0.36, 1, 3, -1, false},
      {"back to the first image", false, 0.36, 1, 3, -1, false},
      {"spacing one unit of the last place larger", false, next, 1, 3, -1, false},
      {"that spacing again", false, next, 1, 3, -1, true},
      {"larger", false, next, 2, 3, -1, false},
      {"other level", false, next, 2, 4, -1, false},
      {"other position", false, next, 2, 4, 5, false},
      {"same again", false, next, 2, 4, 5, true},
  };
  std::vector<std::unique_ptr<Compartment>> boxes;
  for (const Step& k : steps)
  {
    InputImagePointer& from = k.otherImage ? other : image;
    auto spacing = from->GetSpacing();
    spacing[0] = k.spacingX;
    from->SetSpacing(spacing);
    boxes.push_back(std::make_unique<Compartment>(from, k.level, Ints(0, 0, 0),
                                                  Ints(k.sizeX, 1, 1), nullptr,
                                                  k.positionInFather));
    const Compartment& c = *boxes.back();
    const double x = c.spacing[1];
    EXPECT_EQ(std::memcmp(&x, &k.spacingX, sizeof x), 0) << k.what;
    EXPECT_EQ(c.image, from) << k.what;
    EXPECT_EQ(c.size[1], k.sizeX) << k.what;
    EXPECT_EQ(c.level, k.level) << k.what;
    EXPECT_EQ(c.positionInFather, k.positionInFather) << k.what;
    EXPECT_EQ(c.spacing[3], 2.0) << k.what;
    if (boxes.size() > 1)
    {
      EXPECT_EQ(c.size.entry == boxes[boxes.size() - 2]->size.entry, k.shares) << k.what;
    }
  }
}

// A box keeps its image alive on its own, and the last box of an image lets
// it go.
TEST(CompartmentBox, ImageLivesAsLongAsItsLastBox)
{
  const std::uint32_t liveBefore = CompartmentShapes::Live();
  bool deleted = false;
  auto image = MakeImage(4, 4, 4, 0.5, 0.5, 0.5, &deleted);
  auto first = Box(image, Ints(1, 1, 1), Ints(2, 2, 2));
  auto second = Box(image, Ints(3, 3, 3), Ints(1, 1, 1));
  image = nullptr;
  // Two sizes: two shapes, each holding the image.
  EXPECT_EQ(CompartmentShapes::Live(), liveBefore + 2);
  first.reset();
  ASSERT_FALSE(deleted);
  EXPECT_EQ((*second)(0, 0, 0), (3u + 30 + 300) % 256);
  second.reset();
  EXPECT_TRUE(deleted);
  EXPECT_EQ(CompartmentShapes::Live(), liveBefore);
}

// The shared parts print as the vectors they stand for.
TEST(CompartmentBox, StartSizeAndSpacingPrintAsVectors)
{
  auto image = MakeImage(4, 4, 4, 0.25, 0.5, 2.0);
  auto c = Box(image, Ints(1, 2, 3), Ints(3, 2, 1));
  EXPECT_EQ(Printed(c->start), Printed(Ints(1, 2, 3)));
  EXPECT_EQ(Printed(c->size), Printed(Ints(3, 2, 1)));
  EXPECT_EQ(Printed(c->spacing), Printed(Doubles(0.25, 0.5, 2.0)));
}
