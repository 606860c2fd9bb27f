/*
 * Round-trips image stacks between the cube class and Python's tifffile in both directions. The
 * first test fills a 33 x 20 x 4 cube with a linear ramp and writes it. A generated script then
 * checks every page's tags, description lines and pixel bytes. The second test has tifffile write
 * one 9 x 7 x 3 stack in several encodings and description variants, then reads each file back and
 * checks its sizes, spacing and values. Both run Python through RunPython in a scratch folder and
 * put the script's output into the failure message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tiff/TiffCubeFixtures.h"
#include "foundation/tiff/CubeDescription.h"

// Stacks exchanged with Python's tifffile, an independent TIFF reader and
// writer.
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

TEST(TifffileRoundTrip, TifffileReadsTheWrittenStackWithItsTagsDescriptionAndBytes)
{
  ScratchFolder dir;
  const std::string path = dir / "ours.tif";
  DataCube cube(3);
  // The ramp runs from 0 to 32 + 2*19 + 5*3 = 85, so each voxel v is written as trunc(v / 85 *
  // 255) in single precision, the same arithmetic the script repeats; v = 85 maps to 255.
  FillCube(cube, 33, 20, 4, 0.36, 0.36, 1.2,
           [](int x, int y, int z) { return float(x + 2 * y + 5 * z); });
  // Writing prints to stdout; capturing keeps the test log quiet, and the captured text is
  // discarded.
  CaptureStdout();
  ASSERT_EQ(cube.WriteToTIFF(path.c_str()), 0);
  GetCapturedStdout();

  const std::string script = R"(
import numpy as np, tifffile
with tifffile.TiffFile(')" + path + R"(') as tif:
    assert len(tif.pages) == 4, len(tif.pages)
    z, y, x = np.meshgrid(np.arange(4), np.arange(20), np.arange(33), indexing='ij')
    values = (x + 2 * y + 5 * z).astype(np.float32)
    lo, hi = values.min(), values.max()
    expected = np.trunc((values - lo) / (hi - lo) * np.float32(255)).astype(np.uint8)
    for n, page in enumerate(tif.pages):
        tags = {t.name: t.value for t in page.tags.values()}
        assert tags['ImageWidth'] == 33 and tags['ImageLength'] == 20, tags
        assert tags['BitsPerSample'] == 8 and tags['SamplesPerPixel'] == 1, tags
        assert tags['Compression'] == 1 and tags['PlanarConfiguration'] == 1, tags
        assert tags['PhotometricInterpretation'] == 3, tags
        assert tags['RowsPerStrip'] == 20 and tags['ResolutionUnit'] == 3, tags
        assert tags['Software'] == 'Quelm', tags['Software']
        xr = tags['XResolution'][0] / tags['XResolution'][1]
        yr = tags['YResolution'][0] / tags['YResolution'][1]
        assert abs(xr - 2777.78) < 0.01 and abs(yr - 2777.78) < 0.01, (xr, yr)
        ramp = np.arange(256) * 256
        assert (np.asarray(tags['ColorMap']) == ramp).all()
        # tifffile drops the final line feed of a description.
        lines = page.description.split('\n')
        assert len(lines) == 32 and lines[31] == '</IMAGEDESCRIPTION>', lines
        def inner(line):
            return line[line.index('>') + 1:line.rindex('<')]
        assert [float(inner(lines[k])) for k in (19, 24, 29)] == [0.36, 0.36, 1.2], lines
        assert [int(inner(lines[k])) for k in (18, 23, 28)] == [33, 20, 4], lines
        data = page.asarray()
        assert data.dtype == np.uint8 and data.shape == (20, 33), (data.dtype, data.shape)
        assert (data == expected[n]).all(), (data, expected[n])
print('ok')
)";
  std::string output;
  // A zero status with output of only "ok" means every assertion in the script held.
  EXPECT_EQ(RunPython(script, dir / "check.py", output), 0) << output;
  EXPECT_EQ(output, "ok\n");
}

// One tifffile-written file with the read result and the spacing expected on every axis.
struct TifffileCase
{
  const char* file;
  int result;
  double spacing;
};

TEST(TifffileRoundTrip, StacksWrittenByTifffileAreReadWithTheirBytesAndSpacing)
{
  ScratchFolder dir;
  // Only the 0.25 spacing is set before the first description is written; the sizes are set
  // afterwards for the cut description alone.
  qlmCubeDescription axes[3];
  for (auto& axis : axes)
    axis.gridSpacing = 0.25;
  {
    std::ofstream out(dir / "description.txt");
    out << CubeDescriptionText(axes);
  }
  // The description of a 9 x 7 x 24 cube, on a stack of three pages: a
  // stack cut in z.
  axes[0].size = 9;
  axes[1].size = 7;
  axes[2].size = 24;
  {
    std::ofstream out(dir / "cut_description.txt");
    out << CubeDescriptionText(axes);
  }
  // The stack is indexed z, y, x, so it holds 3 pages of 7 rows of 9 columns. Files written with
  // metadata=None carry no tifffile description, while own_description.tif keeps tifffile's own.
  const std::string script = R"(
import numpy as np, tifffile
z, y, x = np.meshgrid(np.arange(3), np.arange(7), np.arange(9), indexing='ij')
stack = ((x + 3 * y + 41 * z) % 251).astype(np.uint8)
folder = ')" + (dir / "") + R"('
description = open(folder + 'description.txt').read()
def write(name, **options):
    tifffile.imwrite(folder + name, stack, photometric='minisblack', **options)
write('plain.tif', metadata=None)
write('own_description.tif')
write('cube_description.tif', metadata=None, software='Quelm', description=description)
write('cut_description.tif', metadata=None, software='Quelm',
      description=open(folder + 'cut_description.txt').read())
write('deflate.tif', metadata=None, compression='zlib')
write('deflate_predictor.tif', metadata=None, compression='zlib', predictor=True)
write('short_strips.tif', metadata=None, rowsperstrip=2)
print('ok')
)";
  std::string output;
  ASSERT_EQ(RunPython(script, dir / "make.py", output), 0) << output;
  // Only the two files carrying the tracer's description text read back with result 0 and spacing
  // 0.25. Every other variant, whether it has no description, tifffile's own, compression, a
  // predictor or two-row strips, is expected to return 13001 with spacing 1.0. For the cut file
  // the read keeps 3 in z from the pages, not the 24 its description names.
  const std::vector<TifffileCase> cases = {
      {"plain.tif", 13001, 1.0},           {"own_description.tif", 13001, 1.0},
      {"cube_description.tif", 0, 0.25},   {"deflate.tif", 13001, 1.0},
      {"deflate_predictor.tif", 13001, 1.0}, {"short_strips.tif", 13001, 1.0},
      {"cut_description.tif", 0, 0.25},
  };
  for (const TifffileCase& c : cases) {
    SCOPED_TRACE(c.file);
    DataCube cube(3);
    CaptureStdout();
    const int result = cube.ReadFromTIFF((dir / c.file).c_str());
    GetCapturedStdout();
    ASSERT_EQ(result, c.result);
    // size and spacing are indexed from 1 as x, y, z.
    ASSERT_EQ(cube.size[1], 9);
    ASSERT_EQ(cube.size[2], 7);
    ASSERT_EQ(cube.size[3], 3);
    for (int i = 1; i <= 3; ++i)
      EXPECT_EQ(cube.spacing[i], c.spacing);
    ExpectPatternValues(cube);
  }
}

}  // namespace
