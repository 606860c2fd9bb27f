#ifndef RECONSTRUCTIONLIB_PRIMITIVE_H
#define RECONSTRUCTIONLIB_PRIMITIVE_H

// A pattern over the 3x3x3 neighbourhood of a compartment, used as a thinning
// template. The cell of offset (dx, dy, dz) is data[dx+1][dy+1][dz+1], flat
// index (dx+1)*9 + (dy+1)*3 + (dz+1); cell 13 is the compartment itself.
// Cell values: 0 neighbour absent, 1 present, 2 either (don't care).
class Primitive
{
public:
  static constexpr unsigned char Absent = 0;
  static constexpr unsigned char Present = 1;
  static constexpr unsigned char DontCare = 2;
  static constexpr int NrOfCells = 27;
  static constexpr int NrOfTemplates6 = 13;
  static constexpr int NrOfTemplates26 = 22;

  unsigned char data[3][3][3];
  // Base template number (1-based) the pattern was made from; -1 otherwise.
  short number;

  Primitive();
  explicit Primitive(unsigned char const cells[3][3][3]);
  explicit Primitive(int i);     // base template i of the 6-neighbourhood set
  Primitive(int i, int type);    // type 6: the 6 set, any other type: the 26 set

  // Overwrite all cells with base template i; other i leave the cells as they are.
  int Templates6(int i);
  int Templates26(int i);

  // Cell permutations of the template expansion (see Primitive.cpp for the
  // exact table; they are not all proper rotations). An axis outside 1..3 with
  // a non-zero angle ends the process; an unknown angle changes nothing.
  int Rotate(short axis, short angle);
  int Mirror(short axis);

  // Kept for its callers: it copies nothing and returns 0.
  int GetDataField(unsigned char field[3][3][3]);

  // Unit-cube grid text of the non-zero cells; null path: standard output.
  // 0 when written, 1 when the file cannot be opened.
  int writePelixA(char* path);

  // Cell by flat index 0..26.
  unsigned char Cell(int index) const { return Cells()[index]; }
  void SetCell(int index, unsigned char value) { reinterpret_cast<unsigned char*>(data)[index] = value; }
  unsigned char const* Cells() const { return reinterpret_cast<unsigned char const*>(data); }
};

// 1 when every cell matches (equal, or either side 2); the thinning's match.
int operator==(Primitive const& a, Primitive const& b);
// 1 when all 27 cells are equal, without the don't-care rule.
int TheyAreTheSame(Primitive const& a, Primitive const& b);

#endif
