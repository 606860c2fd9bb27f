/*
 * Builds the fixture pages declared in the header. Each stack is one TiffPage set up once and
 * copied for every page, so all pages of a stack share size, strips and fill.
 */
#include "FixtureStacks.h"

TiffPage PlainPage()
{
  TiffPage p;
  p.width = 9;
  p.height = 7;
  p.sampleFormatTag = false;
  p.fill = TiffVoxels::Pattern;
  p.hasSubfileType = false;
  p.photometric = PHOTOMETRIC_MINISBLACK;
  p.rowsPerStrip = 3;
  return p;
}

std::vector<TiffPage> PlainStack()
{
  return std::vector<TiffPage>(3, PlainPage());
}

std::vector<TiffPage> RowStripStack()
{
  TiffPage p = PlainPage();
  p.width = 16;
  p.height = 16;
  p.rowsPerStrip = 1;
  return std::vector<TiffPage>(4, p);
}

std::vector<TiffPage> FiftyKilobyteStack(std::uint16_t compression, std::uint16_t bitsPerSample)
{
  TiffPage p;
  p.width = 128;
  p.height = 48;
  p.bitsPerSample = bitsPerSample;
  p.squareHalfEdge = 6;
  p.rowsPerStrip = 8;
  p.compression = compression;
  return std::vector<TiffPage>(8, p);
}

TiffPage SmallDeflatePage()
{
  TiffPage p;
  p.width = 20;
  p.height = 15;
  p.rowsPerStrip = 8;
  p.fill = TiffVoxels::Cross;
  p.compression = COMPRESSION_ADOBE_DEFLATE;
  return p;
}

std::vector<TiffPage> SmallDeflateStack()
{
  return std::vector<TiffPage>(3, SmallDeflatePage());
}

std::vector<TiffPage> StripsOfSixteenMebibytes()
{
  TiffPage p = SmallDeflatePage();
  // The chained assignment makes the page 4096 x 4096 with one strip of all its rows; 4096 x 4096
  // bytes of 8-bit voxels are the 16 MiB.
  p.width = p.height = p.rowsPerStrip = 4096;
  p.handLaid.padLastStrip = false;
  p.handLaid.level = 6;
  return std::vector<TiffPage>(2, p);
}
