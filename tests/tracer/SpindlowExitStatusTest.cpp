// Spindlow's exit statuses on bad input: every case ends with its
// documented status and message, never with a crash, a hang or a stray file.
#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "FixtureStacks.h"
#include "HocMorphology.h"
#include "NeuronCheck.h"
#include "SpindlowRun.h"
#include "TiffFileEdit.h"
#include "TiffPageEdits.h"
#include "TiffPagesWriter.h"
#include "tracer/sample/StackWriter.h"
#include "tracer/sample/SampleNeuron.h"

namespace
{
std::string LastLine(const std::string& text)
{
  if (text.empty())
    return "";
  const auto end = text.back() == '\n' ? text.size() - 1 : text.size();
  const auto start = text.rfind('\n', end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

// The names in a folder; hidden ones (a dot first) only when asked for.
std::set<std::string> Names(const std::filesystem::path& folder, bool hidden)
{
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
  {
    const std::string name = entry.path().filename().string();
    if (hidden || name[0] != '.')
      names.insert(name);
  }
  return names;
}

mode_t PermissionBits(const std::filesystem::path& path)
{
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class SpindlowExitStatus : public ::testing::Test
{
protected:
  void SetUp() override
  {
    body = WriteTreeStack(SampleNeuron(), SampleStackSize, dir / "sample.tif",
                                   SampleMinRadiusInVoxels);
  }

  ProcessResult Run(const std::string& input, int x, int y, int z, const std::string& hoc)
  {
    ProcessResult run = RunSpindlow(DialoguePass(input, x, y, z, hoc), dir.Path(), 120);
    EXPECT_TRUE(run.exited) << "signal " << run.signal << (run.timedOut ? " (timed out)" : "")
                            << "\n" << run.out << run.err;
    return run;
  }

  ScratchFolder dir;
  std::array<int, 3> body;
};

TEST_F(SpindlowExitStatus, UnreadableStacksEndWith255AfterTheReaderMessage)
{
  // Files that open but are no image the reader knows.
  std::ofstream(dir / "text.tif") << "this is not an image\n";
  std::ofstream(dir / "empty.tif").flush();
  for (const char* name : {"text.tif", "empty.tif"})
  {
    SCOPED_TRACE(name);
    const ProcessResult run = Run(name, body[0], body[1], body[2], "out.hoc");
    EXPECT_EQ(run.status, 255) << run.out << run.err;
    EXPECT_NE(run.out.find("ReaderExeptionObject caught !\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Load Image File: done"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.hoc"));
  }
}

TEST_F(SpindlowExitStatus, StacksThatCannotBeOpenedEndWith255WithTheSystemsReasonFaultMended)
{
  // ITK's exception named a missing stack, and an unreadable one, "The file
  // doesn't exist", and a folder a missing file suffix.
  std::filesystem::create_directory(dir / "folder.tif");
  const std::pair<const char*, const char*> cases[] = {
      {"missing.tif", "libtiff cannot open it (No such file or directory)."},
      {"folder.tif", "it is a folder, not a file."},
  };
  for (const auto& [name, reason] : cases)
  {
    SCOPED_TRACE(name);
    const ProcessResult run = Run(name, body[0], body[1], body[2], "out.hoc");
    EXPECT_EQ(run.status, 255) << run.out << run.err;
    EXPECT_EQ(LastLine(run.out), std::string("The stack ") + name + " cannot be traced: " + reason)
        << run.out;
    EXPECT_EQ(run.out.find("ReaderExeptionObject"), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.hoc"));
  }
}

TEST_F(SpindlowExitStatus, StackItMayNotReadEndsWith255WithPermissionDeniedFaultMended)
{
  // Only root can run the program as another user (nobody, 65534), for whom
  // the stack is unreadable; root itself reads any file.
  if (::geteuid() != 0)
    GTEST_SKIP() << "the tests do not run as root: no other user can run Spindlow here";
  if (!std::filesystem::exists("/usr/bin/setpriv"))
    GTEST_SKIP() << "/usr/bin/setpriv is missing: Spindlow cannot be run as another user";
  std::filesystem::copy_file(dir / "sample.tif", dir / "private.tif");
  ASSERT_EQ(::chmod((dir / "private.tif").c_str(), 0600), 0);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  const ProcessResult run =
      RunProgram({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                  SPINDLOW_PATH},
                 DialoguePass("private.tif", body[0], body[1], body[2], "out.hoc"), dir.Path(),
                 120);
  ASSERT_TRUE(run.exited) << run.out << run.err;
  EXPECT_EQ(run.status, 255) << run.out << run.err;
  EXPECT_EQ(LastLine(run.out),
            "The stack private.tif cannot be traced: libtiff cannot open it (Permission denied).")
      << run.out << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.hoc"));
}

TEST_F(SpindlowExitStatus, TruncatedTiffIsRefusedWith255InsteadOfTracingItsFirstPages)
{
  // Cut after three quarters: ITK's reader then returns the pages before the
  // cut without an exception (libtiff only complains on stderr), and the
  // cell body lies in those pages.
  const std::string tiff = FileText(dir / "sample.tif");
  std::ofstream(dir / "truncated.tif", std::ios::binary) << tiff.substr(0, tiff.size() * 3 / 4);
  const ProcessResult run = Run("truncated.tif", body[0], body[1], body[2], "out.hoc");
  EXPECT_EQ(run.status, 255) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.hoc"));
}

TEST_F(SpindlowExitStatus, StacksItsReaderMisreadsOrNeverFinishesEndWith255BeforeTheRead)
{
  // Each stack would hang ITK's reader (a page chain looping to itself),
  // be read past the end of its buffer (a narrower later page) or come back
  // as zeros (32-bit integers); the cell body lies in the blob of page 1.
  TiffPage blob;
  blob.width = blob.height = 24;
  blob.squareHalfEdge = 4;
  TiffPage narrow = blob;
  narrow.width = 12;
  TiffPage wide32 = blob;
  wide32.bitsPerSample = 32;
  struct Case
  {
    const char* name;
    std::vector<TiffPage> pages;
    bool loop;
    const char* reason;
  };
  const Case cases[] = {
      {"loop.tif", {blob}, true, "its page chain loops back after page 1"},
      {"narrow.tif", {blob, blob, narrow}, false, "page 3 is 12 x 24 voxels"},
      {"uint32.tif", {wide32, wide32}, false, "unsigned 32-bit integer values"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(WriteTiffPages(dir / c.name, c.pages, error)) << error;
    if (c.loop)
    {
      ASSERT_TRUE(LoopFirstPageToItself(dir / c.name, error)) << error;
    }
    const ProcessResult run = RunSpindlow(DialoguePass(c.name, 12, 12, 0, "out.hoc"), dir.Path(), 60);
    ASSERT_TRUE(run.exited) << (run.timedOut ? "timed out" : "signal") << "\n" << run.out << run.err;
    EXPECT_EQ(run.status, 255) << run.out << run.err;
    EXPECT_NE(run.out.find(std::string("The stack ") + c.name + " cannot be traced: "),
              std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.reason), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Load Image File: done"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.hoc"));
  }
}

TEST_F(SpindlowExitStatus, StacksLibtiffCannotOpenOrDecodeEndWith255BeforeTheReadFaultMended)
{
  // ITK's older libtiff counted the pages of the looping stack for ever,
  // reserved gigabytes for pages claiming 2^31 rows, and traced the
  // NeXT-tagged pages as noise with status 0. The second stack runs with its
  // address space capped: the refusal needs no large allocation.
  struct Case
  {
    const char* name;
    std::vector<TiffPage> pages;
    int page;
    std::uint16_t tag;
    std::uint32_t value;
    int loopTo;
    bool capped;
    const char* reason;
  };
  const char* tooManyRows =
      "libtiff cannot open it (TIFFFetchStripThing: Incorrect count for \"StripOffsets\").";
  const Case cases[] = {
      {"loop.tif", FiftyKilobyteStack(), 1, 257, 2147483648u, 1, false, tooManyRows},
      {"tall.tif", FiftyKilobyteStack(), 0, 257, 2147483647u, 0, true, tooManyRows},
      {"next8.tif", FiftyKilobyteStack(COMPRESSION_LZW), 0, 259, 32766, 0, false,
       "libtiff cannot decode page 1, compressed with scheme 32766 (NeXTPreDecode: Unsupported "
       "BitsPerSample = 8)."},
      {"next16.tif", FiftyKilobyteStack(COMPRESSION_NONE, 16), 0, 259, 32766, 0, false,
       "libtiff cannot decode page 1, compressed with scheme 32766 (NeXTPreDecode: Unsupported "
       "BitsPerSample = 16)."},
      {"header-only.tif", {}, 0, 0, 0, 0, false,
       "libtiff cannot open it (TIFFFetchDirectory: Can not read TIFF directory count)."},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    std::string error;
    if (c.pages.empty())
      std::ofstream(path, std::ios::binary) << FileText(dir / "sample.tif").substr(0, 8);
    else
    {
      ASSERT_TRUE(WriteTiffPages(path, c.pages, error)) << error;
      ASSERT_TRUE(SetPageTag(path, c.page, c.tag, c.value, error)) << error;
    }
    if (c.loopTo != 0)
    {
      ASSERT_TRUE(PointLastPageTo(path, c.loopTo, error)) << error;
    }
    std::vector<std::string> argv{SPINDLOW_PATH};
#if !defined(__SANITIZE_ADDRESS__)
    // 256 MB: ten times what a run on a small stack needs.
    if (c.capped)
      argv = {"/bin/sh", "-c", "ulimit -v 262144 && exec \"$0\"", SPINDLOW_PATH};
#endif
    const ProcessResult run =
        RunProgram(argv, DialoguePass(c.name, 64, 24, 3, "out.hoc"), dir.Path(), 30);
    EXPECT_TRUE(run.exited) << (run.timedOut ? "timed out" : "signal") << "\n"
                            << run.out << run.err;
    EXPECT_EQ(run.status, 255) << run.out << run.err;
    const std::string refusal =
        std::string("The stack ") + c.name + " cannot be traced: " + c.reason + "\n";
    EXPECT_NE(run.out.find(refusal), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("ReaderExeptionObject"), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.hoc"));
  }
}

TEST_F(SpindlowExitStatus, CielabStackEndsWith255BeforeTheReadFaultMended)
{
  // ITK read the CIELab pages through its colour path, past the end of a
  // buffer, and traced them with status 0. Two pages of 8 x 8 voxels in
  // strips of one row. (Strip lists the check refuses are cases of
  // SharedPageRulesTest, run through both programs.)
  TiffPage small;
  small.squareHalfEdge = 4;
  small.rowsPerStrip = 1;
  small.width = small.height = 8;
  const std::string path = dir / "cielab.tif";
  std::string error;
  ASSERT_TRUE(WriteTiffPages(path, {small, small}, error)) << error;
  TiffFileEdit edit(path);
  edit.SetValue(1, TIFFTAG_PHOTOMETRIC, TIFF_SHORT, PHOTOMETRIC_CIELAB);
  ASSERT_TRUE(edit.Save(path, error)) << error;
  const ProcessResult run =
      RunSpindlow(DialoguePass("cielab.tif", 4, 4, 0, "out.hoc"), dir.Path(), 60);
  ASSERT_TRUE(run.exited) << (run.timedOut ? "timed out" : "signal") << "\n" << run.out << run.err;
  EXPECT_EQ(run.status, 255) << run.out << run.err;
  EXPECT_NE(run.out.find("The stack cielab.tif cannot be traced: page 1 has photometric "
                         "interpretation 8, which the image reader reads as colour; the tracer "
                         "reads grey, binary or palette stacks (interpretation 0 to 3).\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("ReaderExeptionObject"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Load Image File: done"), std::string::npos) << run.out;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.hoc"));
}

TEST_F(SpindlowExitStatus, StacksITKReadsOtherwiseThanTheirPagesSayEndWith255BeforeTheReadFaultMended)
{
  // ITK sized its buffer for one page of a stack whose first page alone
  // carries NewSubfileType and read all 24 into it (SIGABRT, or a heap
  // overflow under the sanitizer); it read 16-bit and float masks of
  // orientation 2 as 8-bit colour (the foreground lost, status 0). Pages of
  // 40 x 40 voxels with a blob around the cell body at (20, 20, 0). (Decoding
  // tags libtiff ignores, strips inside the header and cut JPEG strips are
  // cases of SharedPageRulesTest, run through both programs.)
  TiffPage blob;
  blob.width = blob.height = 40;
  blob.squareHalfEdge = 5;
  TiffPage tagged = blob;
  tagged.subfileType = 0;
  TiffPage untagged = tagged;
  untagged.hasSubfileType = false;
  std::vector<TiffPage> firstTagged(24, untagged);
  firstTagged[0] = tagged;
  TiffPage mask16 = blob;
  mask16.bitsPerSample = 16;
  mask16.foreground = 1;
  mask16.orientation = ORIENTATION_TOPRIGHT;
  TiffPage float32 = mask16;
  float32.bitsPerSample = 32;
  float32.sampleFormat = SAMPLEFORMAT_IEEEFP;
  auto none = [](TiffFileEdit&) {};
  struct Case
  {
    const char* name;
    std::vector<TiffPage> pages;
    std::function<void(TiffFileEdit&)> edit;
    const char* reason;
  };
  const Case cases[] = {
      {"subfile-first.tif", firstTagged, none,
       "the image reader describes it as 40 x 40 x 1 voxels of 1 component of type "
       "unsigned_char, but it holds 24 pages of 40 x 40 voxels of one unsigned 8-bit integer "
       "sample."},
      {"mirrored-mask16.tif", {mask16, mask16}, none,
       "page 1 has orientation 2, which the image reader reads as 8-bit colour; the tracer reads "
       "pages of orientation 1."},
      {"mirrored-float.tif", {float32, float32}, none, "page 1 has orientation 2"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    std::string error;
    ASSERT_TRUE(WriteTiffPages(path, c.pages, error)) << error;
    TiffFileEdit edit(path);
    c.edit(edit);
    ASSERT_TRUE(edit.Save(path, error)) << error;
    const ProcessResult run =
        RunSpindlow(DialoguePass(c.name, 20, 20, 0, "out.hoc"), dir.Path(), 60);
    ASSERT_TRUE(run.exited) << (run.timedOut ? "timed out" : "signal") << "\n" << run.out << run.err;
    EXPECT_EQ(run.status, 255) << run.out << run.err;
    const std::string refusal =
        std::string("The stack ") + c.name + " cannot be traced: " + c.reason;
    EXPECT_NE(run.out.find(refusal), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Load Image File: done"), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.hoc"));
  }
}

TEST_F(SpindlowExitStatus, NewSubfileTypeEntriesOfCountZeroAreReadOnAnyPageFaultMended)
{
  // libtiff drops a NewSubfileType entry of no value with a warning. ITK's
  // library reports it as an error, except on the first page (whose messages
  // ITK keeps to itself): the entry on later pages only refused the stack as
  // "damaged (see the TIFF error above)", on page 1 it was read.
  TiffPage blob;
  blob.width = blob.height = 40;
  blob.squareHalfEdge = 5;
  blob.subfileType = 0;
  TiffPage untagged = blob;
  untagged.hasSubfileType = false;
  struct Case
  {
    const char* folder;
    std::vector<TiffPage> pages;
    std::vector<int> emptied; // pages whose entry is given count 0
  };
  const Case cases[] = {
      {"plain", {untagged, untagged, untagged}, {}},
      {"first", {blob, untagged, untagged}, {1}},
      {"later", {untagged, blob, blob}, {2, 3}},
      {"every", {blob, blob, blob}, {1, 2, 3}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.folder);
    const std::filesystem::path folder = dir.Path() / c.folder;
    std::filesystem::create_directory(folder);
    const std::string path = (folder / "stack.tif").string();
    std::string error;
    ASSERT_TRUE(WriteTiffPages(path, c.pages, error)) << error;
    TiffFileEdit edit(path);
    for (const int page : c.emptied)
      edit.SetCount(page, TIFFTAG_SUBFILETYPE, 0);
    ASSERT_TRUE(edit.Save(path, error)) << error;
    const ProcessResult run =
        RunSpindlow(DialoguePass("stack.tif", 20, 20, 0, "out.hoc"), folder, 60);
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(FileText(folder / "out.hoc"), FileText(dir.Path() / "plain" / "out.hoc"));
  }
  HocMorphology hoc;
  std::string error;
  ASSERT_EQ(hoc.Read((dir.Path() / "plain" / "out.hoc").string(), error), 0) << error;
  ExpectNeuronAcceptsMorphology(CheckInNeuron(dir.Path() / "plain" / "out.hoc", dir.Path()),
                                static_cast<int>(hoc.Sections().size()));
}

TEST_F(SpindlowExitStatus, PositionOutsideTheImageEndsWith250)
{
  struct Case
  {
    const char* what;
    int x, y, z;
  };
  const Case cases[] = {
      {"far beyond every border", 500, 500, 500},
      {"just left of the image, the fill reaching in", -5, 80, 30},
      {"below the first slice", 80, 80, -1},
      {"one past the last slice", 80, 80, SampleStackSize[2]},
      {"far below zero", -100000, -100000, -100000},
      {"at the lowest int", -2147483647 - 1, 80, 30},
      {"at the highest int", 80, 2147483647, 30},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const ProcessResult run = Run("sample.tif", c.x, c.y, c.z, "out.hoc");
    EXPECT_EQ(run.status, 250) << run.out << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.hoc"));
  }
}

TEST_F(SpindlowExitStatus, HocPathInAMissingFolderOrNamingAFolderEndsWith21WithItsReasonBeforeTheTrace)
{
  std::filesystem::create_directory(dir / "folder");
  struct Case
  {
    std::string hoc, reason;
  };
  const Case cases[] = {
      {"no/such/folder/out.hoc",
       "cannot be written: the folder " + (dir / "no/such/folder") + " does not exist."},
      {"folder", "cannot be written: it is a folder, which cannot hold a HOC file."},
      {"folder/", "cannot be written: it is a folder, which cannot hold a HOC file."},
      {"sample.tif/out.hoc", "cannot be written: Not a directory."},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.hoc);
    const ProcessResult run = Run("sample.tif", body[0], body[1], body[2], c.hoc);
    EXPECT_EQ(run.status, 21) << run.out << run.err;
    EXPECT_EQ(run.err, "The HOC file " + c.hoc + " " + c.reason + "\n");
    // Checked before the stack is read: a typing error costs no trace.
    EXPECT_EQ(run.out.find("Load Image File"), std::string::npos) << run.out;
    EXPECT_EQ(LastLine(run.out), "(A) ccept , (C)hange , (E) xit ?") << run.out;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
}

TEST_F(SpindlowExitStatus, StackOrHocPathNamingAPipeIsRefusedInsteadOfHangingFaultMended)
{
  // Opening a pipe blocks until someone uses its other end: for the HOC file
  // the run hung before the trace (the writability check opened it), for the
  // stack after "Load Image File".
  struct Case
  {
    const char* stack;
    const char* hoc;
    const char* pipe;
    int status;
    bool onStandardError;
    const char* message;
  };
  const Case cases[] = {
      {"sample.tif", "pipe.hoc", "pipe.hoc", 21, true,
       "The HOC file pipe.hoc cannot be written: it is a pipe, which cannot hold a HOC file.\n"},
      {"pipe.tif", "out.hoc", "pipe.tif", 255, false,
       "The stack pipe.tif cannot be traced: it is a pipe, not a file.\n"},
  };
  for (const Case& k : cases)
  {
    SCOPED_TRACE(k.pipe);
    ASSERT_EQ(::mkfifo((dir / k.pipe).c_str(), 0600), 0);
    const ProcessResult run =
        RunSpindlow(DialoguePass(k.stack, body[0], body[1], body[2], k.hoc), dir.Path(), 30);
    ASSERT_TRUE(run.exited) << (run.timedOut ? "timed out" : "signal");
    EXPECT_EQ(run.status, k.status) << run.out << run.err;
    if (k.onStandardError)
    {
      EXPECT_EQ(run.err, k.message);
    }
    else
    {
      EXPECT_NE(run.out.find(k.message), std::string::npos) << run.out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.hoc"));
  }
}

TEST_F(SpindlowExitStatus, HocFileCheckLeavesNoFileWhenTheTraceFailsAndKeepsAnExistingOneUntilWritten)
{
  // The check creates and removes a probe; a run that fails later leaves
  // nothing behind, and an existing file keeps its text until the trace ends.
  std::ofstream(dir / "old.hoc") << "old text\n";
  const ProcessResult outside = Run("sample.tif", 500, 500, 500, "new.hoc");
  EXPECT_EQ(outside.status, 250);
  EXPECT_FALSE(std::filesystem::exists(dir / "new.hoc"));
  const ProcessResult kept = Run("sample.tif", 500, 500, 500, "old.hoc");
  EXPECT_EQ(kept.status, 250);
  EXPECT_EQ(FileText(dir / "old.hoc"), "old text\n");
}

TEST_F(SpindlowExitStatus, HocNameNamingTheInputStackIsRefusedWith21AndTheStackKept)
{
  const std::string before = FileText(dir / "sample.tif");
  for (const std::string& hoc : {std::string("sample.tif"), std::string("./sample.tif"),
                                 dir / "sample.tif"})
  {
    SCOPED_TRACE(hoc);
    const ProcessResult run = Run("sample.tif", body[0], body[1], body[2], hoc);
    EXPECT_EQ(run.status, 21) << run.out << run.err;
    EXPECT_NE(run.err.find("is the input stack"), std::string::npos) << run.err;
    EXPECT_EQ(FileText(dir / "sample.tif"), before) << "the input stack was overwritten";
  }
}

TEST_F(SpindlowExitStatus, WriteErrorOfTheHocFileEndsWith21InsteadOfReportingSuccess)
{
  const ProcessResult run = Run("sample.tif", body[0], body[1], body[2], "/dev/full");
  EXPECT_EQ(run.status, 21) << run.out << run.err;
  EXPECT_NE(run.err.find("Could not write the HOC file /dev/full"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("Finished Spindlow sugsesfull!"), std::string::npos);
}

TEST_F(SpindlowExitStatus, FullDiskOrKilledHocWriteLeavesTheOldFileOrNoneFaultMended)
{
  // The whole file of an unhindered run; it is also the old file that the
  // hindered runs must leave intact.
  const ProcessResult whole = Run("sample.tif", body[0], body[1], body[2], "whole.hoc");
  ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
  HocMorphology hoc;
  std::string error;
  ASSERT_EQ(hoc.Read(dir / "whole.hoc", error), 0) << error;
  ExpectNeuronAcceptsMorphology(CheckInNeuron(dir / "whole.hoc", dir.Path()),
                                static_cast<int>(hoc.Sections().size()));
  const std::string wholeText = FileText(dir / "whole.hoc");
  std::ofstream(dir / "ordinary").flush();
  EXPECT_EQ(PermissionBits(dir / "whole.hoc"), PermissionBits(dir / "ordinary"))
      << "the HOC file must get the mode of an ordinarily created file";

  // The cap stops the HOC file in mid-write but leaves room for the
  // program's printed lines, which are captured in files too.
  const long long cap = static_cast<long long>(whole.out.size() + wholeText.size()) / 2;
  ASSERT_GT(cap, static_cast<long long>(whole.out.size() + whole.err.size()));
  ASSERT_LT(cap, static_cast<long long>(wholeText.size()));
  std::filesystem::create_directory(dir / "kept");
  const std::set<std::string> before = Names(dir.Path(), true);
  // The HOC name may be a link to the file: into another folder, to an old
  // file or to one not yet made. The link is followed, and the file it names
  // is kept as the plain name's file is.
  struct Case
  {
    const char* what;
    bool old, killed, link;
  };
  const Case cases[] = {
      {"full disk, no old file", false, false, false},
      {"full disk over an old file", true, false, false},
      {"killed in mid-write, no old file", false, true, false},
      {"killed in mid-write over an old file", true, true, false},
      {"full disk through a link to an old file", true, false, true},
      {"killed in mid-write through a link to an old file", true, true, true},
      {"full disk through a link to a file not yet made", false, false, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    std::set<std::string> expected = before;
    const std::filesystem::path file = c.link ? dir / "kept/out.hoc" : dir / "out.hoc";
    if (c.link)
    {
      std::filesystem::create_symlink("kept/out.hoc", dir / "out.hoc");
      expected.insert("out.hoc");
    }
    if (c.old)
    {
      std::filesystem::copy_file(dir / "whole.hoc", file);
      if (!c.link)
        expected.insert("out.hoc");
    }
    const ProcessResult run =
        RunSpindlow(DialoguePass("sample.tif", body[0], body[1], body[2], "out.hoc"), dir.Path(),
                    120, FileSizeLimit{cap, c.killed});
    EXPECT_EQ(std::filesystem::is_symlink(dir / "out.hoc"), c.link);
    if (c.killed)
    {
      EXPECT_EQ(run.signal, SIGXFSZ) << run.out << run.err;
      // A killed writer cannot remove its temporary file, but that one is hidden.
      std::set<std::string> visible;
      for (const std::string& name : expected)
        if (name[0] != '.')
          visible.insert(name);
      EXPECT_EQ(Names(dir.Path(), false), visible);
    }
    else
    {
      ASSERT_TRUE(run.exited) << run.out << run.err;
      EXPECT_EQ(run.status, 21) << run.out << run.err;
      EXPECT_NE(run.err.find("Could not write the HOC file out.hoc completely: File too large."), std::string::npos)
          << run.err;
      EXPECT_EQ(run.out.find("Finished Spindlow sugsesfull!"), std::string::npos);
      EXPECT_EQ(Names(dir.Path(), true), expected) << "no temporary file may stay behind";
      EXPECT_EQ(Names(dir / "kept", true).size(), c.link && c.old ? 1u : 0u)
          << "no temporary file may stay behind";
    }
    if (c.old)
    {
      const std::string kept = FileText(file);
      EXPECT_TRUE(kept == wholeText) << "the old file was not kept intact: " << kept.size()
                                     << " bytes of " << wholeText.size();
    }
    else
    {
      EXPECT_FALSE(std::filesystem::exists(file)) << "a cut file was left";
    }
    for (const std::string& name : Names(dir.Path(), true))
      if (before.count(name) == 0)
        std::filesystem::remove(dir / name);
    for (const std::string& name : Names(dir / "kept", true))
      std::filesystem::remove(dir.Path() / "kept" / name);
  }
}
} // namespace
