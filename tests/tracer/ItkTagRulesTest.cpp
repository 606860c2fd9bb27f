// The rules for what ITK's reader reads past or otherwise than other
// programs: text tags of a fixed length stored shorter, and palette pages
// whose colours make another foreground than their indices.
#include <functional>
#include <gtest/gtest.h>

#include <tiffio.h>

#include "ColourMaps.h"
#include "ReaderTags.h"
#include "SpindlowRun.h"
#include "TiffFileEdit.h"
#include "TiffPagesWriter.h"
#include "tracer/ItkFixedLengthTags.h"
#include "tracer/PaletteForeground.h"
#include "tracer/StackDescription.h"
#include "tracer/StackReader.h"
#include "tracer/StackStructureCheck.h"

namespace
{
// Three 16 x 16 pages; voxel i of each holds index i (0 to 255).
GreyStack EveryIndex()
{
  GreyStack stack;
  stack.width = stack.height = 16;
  std::vector<std::uint8_t> page(256);
  for (int i = 0; i < 256; ++i)
    page[i] = static_cast<std::uint8_t>(i);
  stack.pages.assign(3, page);
  return stack;
}

// The rule's reasons for each page of the stack at `path`, the first
// non-empty one, or "".
std::string FirstFault(const std::string& path, std::string (*rule)(TIFF*, int))
{
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr)
    return "cannot open " + path;
  std::string why;
  int page = 1;
  do
    why = rule(tif, page++);
  while (why.empty() && TIFFReadDirectory(tif));
  TIFFClose(tif);
  return why;
}

TEST(ItkFixedLengthTags, TextShorterThanTheFixedLengthIsFoundOnAnyPage)
{
  // ITK's reader copies 20 bytes of DateTime; libtiff hands out the text up
  // to its first NUL, and ends a text stored without one.
  ScratchFolder dir;
  const std::string full = "2024:01:01 00:00:00";
  struct Case
  {
    const char* what;
    ReaderTags tags;
    std::function<void(TiffFileEdit&)> edit; // empty: none
    const char* reason;                      // "": accepted
  };
  ReaderTags none, fullLength, short10, empty, shortOnPage2, dotRange;
  fullLength.hasDateTime = short10.hasDateTime = empty.hasDateTime = true;
  fullLength.dateTime = full;
  short10.dateTime = "2024:01:01";
  shortOnPage2 = short10;
  shortOnPage2.firstPage = 2;
  dotRange.hasDotRange = true;
  const Case cases[] = {
      {"no DateTime", none, {}, ""},
      {"DateTime of 19 characters and a NUL", fullLength, {}, ""},
      {"DateTime of 19 characters stored without a NUL", fullLength,
       [](TiffFileEdit& e) { e.SetCount(1, TIFFTAG_DATETIME, 19); }, ""},
      {"DateTime of 10 characters", short10, {},
       "page 1 holds tag 306 (DateTime) as 10 characters, fewer than the 19 the format fixes, "
       "which the image reader reads past"},
      {"DateTime of 20 bytes with a NUL after 10 characters", fullLength,
       [](TiffFileEdit& e) { e.SetListValue(1, TIFFTAG_DATETIME, 10, 0); },
       "page 1 holds tag 306 (DateTime) as 10 characters"},
      {"DateTime of 11 bytes without a NUL", fullLength,
       [](TiffFileEdit& e) { e.SetCount(1, TIFFTAG_DATETIME, 11); },
       "page 1 holds tag 306 (DateTime) as 11 characters"},
      {"empty DateTime", empty, {}, "page 1 holds tag 306 (DateTime) as 0 characters"},
      {"short DateTime on page 2 on", shortOnPage2, {},
       "page 2 holds tag 306 (DateTime) as 10 characters"},
      {"DotRange", dotRange, {},
       "page 1 holds tag 336 (DotRange), whose two values the image reader reads as one: it "
       "crashes"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string path = (dir.Path() / "stack.tif").string();
    std::string error;
    ASSERT_TRUE(WriteTiffPages(path, TaggedPages(EveryIndex(), c.tags), error)) << error;
    if (c.edit)
    {
      TiffFileEdit edit(path);
      c.edit(edit);
      ASSERT_TRUE(edit.Save(path, error)) << error;
    }
    const std::string why = FirstFault(path, &ItkFixedLengthTagFault);
    if (*c.reason == '\0')
      EXPECT_EQ(why, "");
    else
      EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
  }
}

TEST(PaletteForeground, ItkValueOfAnEntryIsTheGreyOrTheLuminanceCutToAnInteger)
{
  EXPECT_EQ(ItkPaletteValue(514, 514, 514, true), 514u);
  EXPECT_EQ(ItkPaletteValue(1, 1, 1, false), 1u);      // 10000 / 10000
  EXPECT_EQ(ItkPaletteValue(0, 0, 13, false), 0u);     // 9373 / 10000
  EXPECT_EQ(ItkPaletteValue(0, 0, 14, false), 1u);
  EXPECT_EQ(ItkPaletteValue(4, 0, 2, false), 0u);      // 9942 / 10000
  EXPECT_EQ(ItkPaletteValue(257, 0, 0, false), 54u);
  EXPECT_EQ(ItkPaletteValue(65535, 65535, 65535, false), 65535u);
}

// Writes the stack with the map, and expects the rule's reason (a prefix;
// "": accepted) from the rule and from the whole check; then reads the stack
// with ITK: an accepted stack must read as 0 exactly where it stores index
// 0, and a refusal for an index other than 0 must be one that ITK reads
// otherwise.
void ExpectPaletteVerdict(const std::string& path, const GreyStack& stack,
                          const std::vector<std::uint16_t>& map, const char* reason)
{
  std::string error;
  ReaderTags tags;
  tags.colourMap = map;
  ASSERT_TRUE(WriteTiffPages(path, TaggedPages(stack, tags), error)) << error;
  const std::string why = FirstFault(path, &PaletteForegroundFault);
  if (*reason == '\0')
  {
    EXPECT_EQ(why, "");
  }
  else
  {
    EXPECT_EQ(why.rfind(reason, 0), 0u) << why;
  }

  std::ostringstream out;
  StackDescription found;
  ASSERT_EQ(CheckStackStructure(path.c_str(), out, &found) == 0, why.empty()) << out.str();
  InputImagePointer image = ReadStackAtItsWidth(path.c_str());
  ASSERT_TRUE(image);
  bool readAsStored = true;
  for (std::size_t z = 0; z < stack.pages.size(); ++z)
    for (std::uint32_t i = 0; i < stack.width * stack.height; ++i)
      if ((image->At(i % stack.width, i / stack.width, z) != 0) != (stack.pages[z][i] != 0))
        readAsStored = false;
  if (why.empty())
  {
    EXPECT_TRUE(readAsStored) << "the image reader reads another foreground";
  }
  else if (why.find("index 0 ") == std::string::npos)
  {
    EXPECT_FALSE(readAsStored) << "refused, but the image reader reads every index as stored";
  }
}

// A 16 x 16 page holding the indices in turn.
std::vector<std::uint8_t> PageOf(std::initializer_list<std::uint8_t> indices)
{
  std::vector<std::uint8_t> page(256);
  for (std::size_t i = 0; i < page.size(); ++i)
    page[i] = *(indices.begin() + i % indices.size());
  return page;
}
} // namespace

TEST(PaletteForeground, MapsAreRefusedExactlyWhereTheImageReadersForegroundIsNotTheNonZeroIndices)
{
  // Each map is checked against ITK's own read of every index: an accepted
  // map must give 0 at index 0 and a value above 0 at every other index.
  ScratchFolder dir;
  const auto zero = [](int) { return 0; };
  struct Case
  {
    const char* what;
    std::vector<std::uint16_t> map;
    const char* reason; // "": accepted
  };
  const Case cases[] = {
      {"grey map of i x 257", GreyMap([](int i) { return i * 257; }), ""},
      {"grey map of i x 256", GreyMap([](int i) { return i * 256; }), ""},
      {"grey map of 8-bit entries", GreyMap([](int i) { return i; }), ""},
      {"red map", ColourMap([](int i) { return i * 257; }, zero, zero), ""},
      {"colour map whose index 1 reaches luminance 1 exactly",
       ColourMap([](int i) { return i; }, [](int i) { return i; },
                 [](int i) { return i == 255 ? 0 : i; }),
       ""},
      {"inverted grey map", GreyMap([](int i) { return (255 - i) * 257; }),
       "page 1 has a colour map that shows index 0 as (red 65535, green 65535, blue 65535), not "
       "black, so which voxels are foreground would depend on the reader"},
      {"grey map sending 255 to black", GreyMap([](int i) { return i == 255 ? 0 : i * 257; }),
       "page 1 has a colour map that shows index 255 as (red 0, green 0, blue 0), which the image "
       "reader reads as 0, so which voxels are foreground would depend on the reader"},
      {"map of dim blue entries", ColourMap(zero, zero, [](int i) { return i; }),
       "page 1 has a colour map that shows index 1 as (red 0, green 0, blue 1), which the image "
       "reader reads as 0"},
      {"map of a dim red index 0", ColourMap([](int i) { return i == 0 ? 1 : i * 257; }, zero, zero),
       "page 1 has a colour map that shows index 0 as (red 1, green 0, blue 0), not black"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    ExpectPaletteVerdict((dir.Path() / "palette.tif").string(), EveryIndex(), c.map, c.reason);
  }
}

TEST(PaletteForeground, OnlyTheIndicesThePagesHoldAreJudgedFaultMended)
{
  // PIL saves a binary mask in mode 'P' with black and white at indices 0
  // and 1 and fills the other 254 entries with black: the whole map was
  // refused for index 2, which no voxel holds.
  ScratchFolder dir;
  const std::vector<std::uint16_t> pilMask = GreyMap([](int i) { return i == 1 ? 65280 : 0; });
  const std::vector<std::uint16_t> inverted = GreyMap([](int i) { return (255 - i) * 257; });
  GreyStack mask;
  mask.width = mask.height = 16;
  mask.pages = {PageOf({0, 1}), PageOf({0}), PageOf({1, 0, 0})};
  GreyStack strayIndex = mask;
  strayIndex.pages[1] = PageOf({0, 1, 2});
  GreyStack withoutZero = mask;
  withoutZero.pages = {PageOf({1, 2, 254}), PageOf({7})};
  GreyStack white255 = withoutZero;
  white255.pages[1] = PageOf({255, 3});
  struct Case
  {
    const char* what;
    GreyStack stack;
    std::vector<std::uint16_t> map;
    const char* reason; // "": accepted
  };
  const Case cases[] = {
      {"PIL's mask map on indices 0 and 1", mask, pilMask, ""},
      {"PIL's mask map with index 2 on page 2", strayIndex, pilMask,
       "page 2 has a colour map that shows index 2 as (red 0, green 0, blue 0), which the image "
       "reader reads as 0"},
      {"inverted map on pages without index 0 or 255", withoutZero, inverted, ""},
      {"inverted map with index 255 on page 2", white255, inverted,
       "page 2 has a colour map that shows index 255 as (red 0, green 0, blue 0), which the image "
       "reader reads as 0"},
      {"inverted map on a mask holding index 0", mask, inverted,
       "page 1 has a colour map that shows index 0 as (red 65535, green 65535, blue 65535), not "
       "black"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    ExpectPaletteVerdict((dir.Path() / "palette.tif").string(), c.stack, c.map, c.reason);
  }
}
