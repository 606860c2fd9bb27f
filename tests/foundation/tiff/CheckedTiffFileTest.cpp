// libtiff through CheckedTiffFile: a stack written to a sound file reads
// back whole, and every kind of failed system call under libtiff is
// remembered, whether or not libtiff itself reports it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tiff/TiffCubeFixtures.h"
#include "foundation/tiff/CheckedTiffFile.h"
#include "foundation/tiff/TiffHandle.h"

namespace
{
constexpr int kWidth = 40, kLength = 30, kPages = 3;

// Writes kPages grey pages of two strips each; false as soon as libtiff
// reports a failure.
bool WritePages(TIFF* tif)
{
  std::vector<unsigned char> strip(kWidth * kLength / 2);
  for (int page = 0; page < kPages; ++page) {
    for (std::size_t i = 0; i < strip.size(); ++i)
      strip[i] = static_cast<unsigned char>(i + page);
    const bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth) == 1 &&
                    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kLength) == 1 &&
                    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) == 1 &&
                    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) == 1 &&
                    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) == 1 &&
                    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kLength / 2) == 1 &&
                    TIFFWriteRawStrip(tif, 0, strip.data(), strip.size()) > 0 &&
                    TIFFWriteRawStrip(tif, 1, strip.data(), strip.size()) > 0 &&
                    TIFFWriteDirectory(tif) == 1;
    if (!ok)
      return false;
  }
  return TIFFFlush(tif) == 1;
}

int Pages(const std::string& path)
{
  TiffHandle tif(path.c_str(), "r");
  if (!tif)
    return 0;
  int pages = 1;
  while (TIFFReadDirectory(tif.get()) == 1)
    ++pages;
  return pages;
}

TEST(CheckedTiffFile, StackWrittenToASoundFileReadsBackWholeAndNothingIsRecorded)
{
  ScratchFolder dir;
  const int descriptor = open((dir / "out.tif").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(descriptor, 0);
  {
    CheckedTiffFile checked(descriptor);
    TiffHandle tif(checked.Open("out.tif", "w"));
    ASSERT_TRUE(tif);
    EXPECT_TRUE(WritePages(tif.get()));
    tif.Close();
    EXPECT_FALSE(checked.Failed()) << std::strerror(checked.Error());
  }
  // The descriptor is the caller's: libtiff's close leaves it open.
  EXPECT_NE(fcntl(descriptor, F_GETFD), -1) << "libtiff closed the caller's descriptor";
  close(descriptor);
  EXPECT_EQ(Pages(dir / "out.tif"), kPages);
}

TEST(CheckedTiffFile, FailedSeeksAndWritesAreRememberedWithTheirErrors)
{
  ScratchFolder dir;
  int pipeEnds[2] = {-1, -1};
  ASSERT_EQ(pipe2(pipeEnds, O_NONBLOCK), 0);
  WriteFileBytes(dir / "old.tif", {1, 2, 3});
  struct Case
  {
    const char* what;
    std::function<int()> open;
    int error;
  };
  const Case cases[] = {
      // lseek fails on a pipe: libtiff would write its pages at the wrong places.
      {"seeks fail", [&] { return dup(pipeEnds[1]); }, ESPIPE},
      {"the disk is full", [] { return open("/dev/full", O_RDWR); }, ENOSPC},
      {"writes are not allowed", [&] { return open((dir / "old.tif").c_str(), O_RDONLY); },
       EBADF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int descriptor = c.open();
    ASSERT_GE(descriptor, 0);
    CheckedTiffFile checked(descriptor);
    TIFF* tif = checked.Open("out.tif", "w");
    if (tif != nullptr) {
      WritePages(tif);
      TIFFClose(tif);
    }
    EXPECT_TRUE(checked.Failed());
    EXPECT_EQ(checked.Error(), c.error) << std::strerror(checked.Error());
    close(descriptor);
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  EXPECT_EQ(FileBytes(dir / "old.tif"), (std::vector<unsigned char>{1, 2, 3}));
}
} // namespace
