/*
 * Checks every DataCube file writer against a cube without values and against destinations where
 * opening or writing fails; each writer must return 1007 in every case. Writers holds each writer
 * under a trace label, wrapped in a lambda that supplies fixed slice and range arguments, with
 * writeSlicePPM present in two argument forms. Both tests loop over that table so a writer added
 * to it is covered by both.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "SideFormatTools.h"
#include "TestSupport.h"
#include "foundation/cube/DataCube.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Pairs a trace label with a call of one writer on a const cube and a file name.
struct Writer
{
  const char* what;
  std::function<int(const DataCube&, const std::string&)> write;
};

// Every writer of a file format, by its file name.
const std::vector<Writer>& Writers()
{
  static const std::vector<Writer> writers = {
      {"WriteToNIH",
       [](const DataCube& c, const std::string& n) { return c.WriteToNIH(n.c_str()); }},
      {"writeToTolva",
       [](const DataCube& c, const std::string& n) { return c.writeToTolva(n.c_str()); }},
      {"writeRAW",
       [](const DataCube& c, const std::string& n) { return c.writeRAW(n.c_str(), nullptr); }},
      {"writeRAWZXSwitched",
       [](const DataCube& c, const std::string& n) {
         return c.writeRAWZXSwitched(n.c_str(), nullptr);
       }},
      {"writeDataForDX",
       [](const DataCube& c, const std::string& n) { return c.writeDataForDX(n.c_str()); }},
      {"writePPM2D",
       [](const DataCube& c, const std::string& n) { return c.writePPM2D(n.c_str()); }},
      {"writeSlicePPM",
       [](const DataCube& c, const std::string& n) { return c.writeSlicePPM(n.c_str(), 0, 3); }},
      {"writeSlicePPM range",
       [](const DataCube& c, const std::string& n) { return c.writeSlicePPM(n.c_str(), 0, 1, 3); }},
      {"writeSlicesPPM",
       [](const DataCube& c, const std::string& n) { return c.writeSlicesPPM(n.c_str(), 3); }},
  };
  return writers;
}

// Mended: the writers read through a null buffer (or one that the cube
// no longer held).
TEST(DataCubeWriters, CubeWithoutValuesGives1007AndCreatesNoFile)
{
  // Files go into a scratch folder so the final check can see that no writer created anything.
  ScratchFolder folder;
  DataCube never(3);  // sizes 0, no buffer
  DataCube released(3);
  FillCube(released, {2, 2, 2}, {1, 1, 1}, [](long) { return 1.0; });
  released.freeMemory();
  DataCube asleep(3);
  FillCube(asleep, {2, 2, 2}, {1, 1, 1}, [](long) { return 1.0; });
  // The three cubes lack values in different ways: never given a buffer, freed after filling, and
  // put to sleep.
  ASSERT_EQ(asleep.sleep(), 0);
  for (const DataCube* cube : {&never, &released, &asleep})
    for (const Writer& w : Writers()) {
      SCOPED_TRACE(w.what);
      EXPECT_EQ(w.write(*cube, folder / "never"), 1007);
    }
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// Mended: no writer looked at the result of its writes or its close, so a
// full disk went unreported.
TEST(DataCubeWriters, FailedWriteOrCloseGives1007)
{
  DataCube cube(3);
  FillCube(cube, {30, 20, 1}, {1, 1, 1}, [](long i) { return i; });
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.what);
    CaptureStderr();
    // /dev/full accepts the open but fails writes for lack of space, while a path inside a missing
    // folder fails at opening; both must give 1007.
    EXPECT_EQ(w.write(cube, "/dev/full"), 1007);
    EXPECT_EQ(w.write(cube, "/nonexistent-folder/cube"), 1007);
    // stderr is captured only to keep the writers' messages off the log.
    GetCapturedStderr();
  }
}

}  // namespace
