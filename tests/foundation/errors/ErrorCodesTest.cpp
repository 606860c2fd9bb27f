/*
 * Exercises errorcodeCallback, which writes the text for a status code into a stream and returns
 * that stream. Text runs it on a fresh string stream so each case compares the whole output.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "foundation/errors/ErrorCodes.h"

namespace {

std::string Text(int code)
{
  std::ostringstream os;
  errorcodeCallback(os, code);
  return os.str();
}

TEST(ErrorCodes, KnownCodesWriteTheirTextExactly)
{
  struct Case
  {
    int code;
    const char* text;
  };
  // Texts are compared character for character, including the line ends some carry and others
  // lack; two codes may share a text, as 2001 and 2002 do.
  const Case cases[] = {
      {0, "OK"},
      {1003, "datacube:CANTMALLOC"},
      {1006, "datacube:DATAMISSING"},
      {2001, "vskReader:CANNOTREADFILE"},
      {2002, "vskReader:CANNOTREADFILE"},
      {4001, "integration: Invalid flag given for integration domain!\n"},
      {7001, "stencil: acess out of stencil range!\n"},
      {8002, "fv_3d27: unknown kind of GeometryType specified\n"},
      {10003, "Reconstruction: THISCOMPARTMENTISALLREADYATERMINATION"},
      {11002, "Reconstruction: POSITION OF CELLBODY NOT VALID"},
      {12001, "NLD: datacube size must be a power of two plus one for to use multigrid solver!/n"},
      {13004, "qlmDataCubeTIFFReader: Type of TIFF - image not supported!\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(c.code), c.text) << "code " << c.code;
}

TEST(ErrorCodes, UnknownCodesWriteErrorNrAndTheNumber)
{
  // Any code without a text, whether negative or close to known codes, is written as Error Nr.
  // followed by the number.
  EXPECT_EQ(Text(1009), "Error Nr.1009");
  EXPECT_EQ(Text(-5), "Error Nr.-5");
  EXPECT_EQ(Text(1), "Error Nr.1");
  EXPECT_EQ(Text(13005), "Error Nr.13005");
}

TEST(ErrorCodes, ReturnsTheGivenStreamForChaining)
{
  std::ostringstream os;
  // Because the same stream comes back, output written after the call follows the code's text
  // directly.
  errorcodeCallback(os, 0) << "|";
  errorcodeCallback(os, 5001) << "|";
  EXPECT_EQ(os.str(), "OK|transform:WRONGDIMENSION|");
}

}  // namespace
