/*
 * Turns an integer error code into its message text on a stream. The messages sit in one constant
 * table sorted by code, and errorcodeCallback finds a code in it by binary search. A code that is
 * in the table writes its text exactly as stored, line feed or not. Any other code writes "Error
 * Nr." followed by the number.
 */
#include "foundation/errors/ErrorCodes.h"

#include <algorithm>
#include <iterator>

namespace {

// One table row; text points to a string literal, so the table owns nothing and lives for the
// whole program.
struct CodeText
{
  int code;
  const char* text;
};

// Sorted by code. Several texts carry their own line feed; 12001 ends in the
// two characters "/n" on purpose.
const CodeText kTexts[] = {
    {0, "OK"},
    {1003, "datacube:CANTMALLOC"},
    {1004, "datacube:CANTREADNIHFILE"},
    {1005, "datacube:NONIHFILE"},
    {1006, "datacube:DATAMISSING"},
    {1007, "datacube:CANTWRITERAW"},
    {1008, "datacube:CANTREADRAW"},
    {2001, "vskReader:CANNOTREADFILE"},
    {2002, "vskReader:CANNOTREADFILE"},
    {2003, "vskReader:NOMEMORY"},
    {3001, "vskdatacube:CANTREADDATAFILE"},
    {3002, "vskdatacube:VSKFILESDONTFIT"},
    {3003, "vskdatacube:WRONGPARAMETERVALUE"},
    {4001, "integration: Invalid flag given for integration domain!\n"},
    {4002, "integration: Specified integration domain is not completely within the datarange!\n"},
    {4003, "integration: specified volume not integrable -> Wrong dimension!\n"},
    {4004, "integration: tried to integrate datacube on an other dimensional volume!\n"},
    {5001, "transform:WRONGDIMENSION"},
    {6001, "moments: specified vector can't store result -> wrong length!\n"},
    {6002, "moments: specified integration size must be odd in all directions!\n"},
    {6003, "moments: specified integration size must be even in all directions!\n"},
    {6004, "moments: datacube size must be a power of 2 for to use fourier-transformation!\n"},
    {7001, "stencil: acess out of stencil range!\n"},
    {8001, "fv_3d27: unknown kind of Moments specified\n"},
    {8002, "fv_3d27: unknown kind of GeometryType specified\n"},
    {8003, "fv_3d27: integration-size too big!\n"},
    {9001, "DataCubeXMLReader: unable to open file!\n"},
    {9002, "DataCubeXMLReader: xml format corrupted!\n"},
    {10002, "Reconstruction: COULDNOTFINDTERMINATION"},
    {10003, "Reconstruction: THISCOMPARTMENTISALLREADYATERMINATION"},
    {10004, "Reconstruction: THISCOMPARTMENTISNOTCONNECTED"},
    {11001, "Reconstruction: CANT FIND CELLBODY"},
    {11002, "Reconstruction: POSITION OF CELLBODY NOT VALID"},
    {12001, "NLD: datacube size must be a power of two plus one for to use multigrid solver!/n"},
    {13001, "qlmDataCubeTIFFReader: TIFF - stack does not contain grid spaceing tags!\n"},
    {13002, "qlmDataCubeTIFFReader: Unable to open TIFF - file!\n"},
    {13003, "qlmDataCubeTIFFReader: Slices in TIFF - stack are of different sizes!\n"},
    {13004, "qlmDataCubeTIFFReader: Type of TIFF - image not supported!\n"},
};

}  // namespace

std::ostream& errorcodeCallback(std::ostream& os, int code)
{
  const CodeText* end = std::end(kTexts);
  // lower_bound needs kTexts to stay sorted by ascending code: a row placed out of order can make
  // a present code read as missing. Example: 4002 lands on its own row and matches; 4005 lands on
  // 5001, which does not match.
  const CodeText* it = std::lower_bound(std::begin(kTexts), end, code,
                                        [](const CodeText& e, int c) { return e.code < c; });
  // For a code above the last row (13005, say) lower_bound gives end, which must be checked before
  // it is read.
  if (it != end && it->code == code)
    os << it->text;
  else
    os << "Error Nr." << code;
  return os;
}
