/*
 * Builds, transforms and compares 3x3x3 thinning templates. Base templates come from two tables of
 * digit strings, one for each neighbourhood set, and are copied cell by cell in flat order into
 * data. Rotate and Mirror permute the cells by reading from a copy of the old ones. operator==
 * treats a 2 on either side as a match, while TheyAreTheSame compares bytes. writePelixA passes
 * the non-zero cells to the grid writer.
 */
#include "reconstructionlib/skeleton/Primitive.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "reconstructionlib/skeleton/PelixaGrid.h"

namespace {

// Base templates, 27 cells each in flat cell order: three groups of nine for
// dx = -1, 0, +1, each running (dy, dz) with dz fastest.
const char* const kTemplates6[Primitive::NrOfTemplates6] = {
  "222112212" "112111201" "212211222",
  "222112212" "211111201" "212112222",
  "222112212" "202111221" "222111222",
  "222212212" "211011211" "222202222",
  "222212212" "212010212" "212212212",
  "222221212" "202011211" "222202222",
  "222202222" "112110202" "222202222",
  "222202222" "211011211" "222202222",
  "222202222" "211011202" "222211222",
  "222202222" "202011202" "222202222",
  "212212212" "222010212" "222222212",
  "222211222" "202011202" "222211222",
  "222202222" "202010202" "222212222",
};

// As in the 6 set, each string is read for exactly 27 characters by CopyTemplate.
const char* const kTemplates26[Primitive::NrOfTemplates26] = {
  "222112212" "112111201" "212211222",
  "222112212" "211111201" "212112222",
  "222112212" "202111221" "222111222",
  "222212212" "211011211" "222002222",
  "222212212" "212010212" "212212212",
  "022221212" "022011211" "022022222",
  "222202200" "112110200" "222200000",
  "222222222" "211011211" "222222222",
  "222202002" "211011202" "222211222",
  "022002022" "002011002" "022002022",
  "212212212" "222212212" "000222212",
  "222211222" "202011202" "222211222",
  "000000000" "222212222" "222212222",
  "221211212" "211212222" "212222000",
  "221221221" "212212212" "222222222",
  "000000000" "000010000" "000222212",
  "000000000" "000010000" "000022021",
  "221222112" "221112122" "112222220",
  "211211222" "211212222" "211222000",
  "212212222" "212212000" "212222000",
  "211221022" "122212021" "000000000",
  "222212222" "222212122" "000220120",
};

void CopyTemplate(Primitive& p, const char* cells)
{
  // Subtracting '0' turns each digit into the cell value; the flat index follows data's row-major
  // layout, so index 13 is data[1][1][1].
  for (int i = 0; i < Primitive::NrOfCells; ++i)
    p.SetCell(i, static_cast<unsigned char>(cells[i] - '0'));
}

}  // namespace

Primitive::Primitive() : number(-1)
{
  // All cells are absent and number is -1 until a template is loaded.
  std::memset(data, 0, sizeof(data));
}

Primitive::Primitive(unsigned char const cells[3][3][3]) : number(-1)
{
  std::memcpy(data, cells, sizeof(data));
}

// number keeps i even when i is outside 1..13 and no template is copied, leaving the cells all 0.
Primitive::Primitive(int i) : number(static_cast<short>(i))
{
  std::memset(data, 0, sizeof(data));
  Templates6(i);
}

Primitive::Primitive(int i, int type) : number(static_cast<short>(i))
{
  std::memset(data, 0, sizeof(data));
  if (type == 6)
    Templates6(i);
  else
    Templates26(i);
}

int Primitive::Templates6(int i)
{
  // An out-of-range i copies nothing, and 0 is returned in either case.
  if (i >= 1 && i <= NrOfTemplates6)
    CopyTemplate(*this, kTemplates6[i - 1]);
  return 0;
}

int Primitive::Templates26(int i)
{
  if (i >= 1 && i <= NrOfTemplates26)
    CopyTemplate(*this, kTemplates26[i - 1]);
  return 0;
}

// The new cell (a, b, c) takes the old cell named by the table row. The 90
// rows exchange two coordinates and the 180 rows flip one, so these are not
// all rotations; the template expansion depends on exactly this table.
int Primitive::Rotate(short axis, short angle)
{
  // Angle 0 returns before the axis check, so with it any axis is accepted.
  if (angle == 0)
    return 0;
  if (axis < 1 || axis > 3) {
    std::cout << "Error!!!" << std::endl;
    std::exit(1);
  }
  // Any other angle, for example 45, leaves the cells as they are.
  if (angle != 90 && angle != 180 && angle != 270)
    return 0;

  unsigned char old[3][3][3];
  // The copy is needed because each new cell reads an old cell that the loop may already have
  // overwritten.
  std::memcpy(old, data, sizeof(data));
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int c = 0; c < 3; ++c) {
        int oa = a, ob = b, oc = c;
        // Example: axis 1 with angle 90 gives key 1090, so new cell (a, b, c) takes old (a, c, b),
        // exchanging dy and dz.
        switch (axis * 1000 + angle) {
          case 1090: ob = c; oc = b; break;
          case 1180: oc = 2 - c; break;
          case 1270: ob = 2 - b; oc = 2 - c; break;
          case 2090: oa = c; oc = a; break;
          case 2180: oc = 2 - c; break;
          case 2270: oa = 2 - a; oc = 2 - c; break;
          case 3090: oa = b; ob = a; break;
          case 3180: oa = 2 - a; break;
          case 3270: oa = 2 - a; ob = 2 - b; break;
        }
        data[a][b][c] = old[oa][ob][oc];
      }
  return 0;
}

int Primitive::Mirror(short axis)
{
  // An axis outside 1..3 changes nothing here, while Rotate ends the process for it.
  if (axis < 1 || axis > 3)
    return 0;
  unsigned char old[3][3][3];
  std::memcpy(old, data, sizeof(data));
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int c = 0; c < 3; ++c) {
        int oa = a, ob = b, oc = c;
        // Axis 1 flips dx, 2 flips dy and 3 flips dz; the same mirror applied twice restores the
        // cells.
        if (axis == 1)
          oa = 2 - a;
        else if (axis == 2)
          ob = 2 - b;
        else
          oc = 2 - c;
        data[a][b][c] = old[oa][ob][oc];
      }
  return 0;
}

int Primitive::GetDataField(unsigned char /*field*/[3][3][3])
{
  return 0;
}

int Primitive::writePelixA(char* path)
{
  // One unit box per non-zero cell, a slowest and c fastest.
  std::vector<PelixaBox> boxes;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int c = 0; c < 3; ++c)
        if (data[a][b][c] != 0)
          boxes.push_back({{a, b, c}, {a + 1, b + 1, c + 1}, data[a][b][c]});
  const int minimum[3] = {0, 0, 0};
  const int maximum[3] = {3, 3, 3};
  return WritePelixaGrid(path, boxes, minimum, maximum);
}

int operator==(Primitive const& a, Primitive const& b)
{
  unsigned char const* ca = a.Cells();
  unsigned char const* cb = b.Cells();
  for (int i = 0; i < Primitive::NrOfCells; ++i) {
    unsigned char x = ca[i];
    unsigned char y = cb[i];
    // A 2 on either side matches anything, so the relation is not transitive: 0 matches 2 and 2
    // matches 1, but 0 does not match 1.
    if (x != y && x != Primitive::DontCare && y != Primitive::DontCare)
      return 0;
  }
  return 1;
}

int TheyAreTheSame(Primitive const& a, Primitive const& b)
{
  // Compares the 27 cell bytes only; number is not compared.
  return std::memcmp(a.data, b.data, sizeof(a.data)) == 0 ? 1 : 0;
}
