/*
 * Runs the hocinfo command-line tool on fixture files and checks its report, exit status and
 * messages for a good file, a missing file, a truncated file and no argument.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/hocloader/HocFixtures.h"

using hocfixtures::WriteHoc;

namespace {

struct HocinfoRun
{
  int status;
  std::string output;
};

HocinfoRun RunHocinfo(const std::string& arguments)
{
  // stderr is merged into stdout so usage and error messages are captured as well.
  std::string command = std::string(HOCINFO_PATH) + " " + arguments + " 2>&1";
  HocinfoRun run{-1, ""};
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), p) != nullptr)
      run.output += buffer;
    int status = pclose(p);
    // The status is the exit code, or -1 when the pipe could not be opened or the tool did not
    // exit normally.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return run;
}

}  // namespace

TEST(HocinfoTest, ReportsBodyPositionLargestDistanceAndCounts)
{
  ScratchFolder dir;
  std::string file = WriteHoc(dir, hocfixtures::SpindlowCell(), "neuron.hoc");
  HocinfoRun run = RunHocinfo(file);
  EXPECT_EQ(run.status, 0);
  // The report follows the loader's "Close file" line, whose 11 characters are skipped.
  std::string report = run.output.substr(run.output.find("Close file\n") + 11);
  EXPECT_EQ(report,
            "Cellbody position: 60.660000 44.100000 3.600000\n"
            "Maximum distance from cellbody: 60.766987\n"
            "Structures: 5\n"
            "Links: 2\n");
}

TEST(HocinfoTest, MissingOrUnreadableFileEndsWithStatusOne)
{
  ScratchFolder dir;
  HocinfoRun missing = RunHocinfo(dir / "missing.hoc");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("Error reading file.\n"), std::string::npos);

  HocinfoRun broken = RunHocinfo(WriteHoc(dir, "{create Cellbody\n"));
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.output.find("ERRORREADINGFILE\n"), std::string::npos);

  HocinfoRun usage = RunHocinfo("");
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.output, "Usage: hocinfo [-v] file.hoc\n");
}
