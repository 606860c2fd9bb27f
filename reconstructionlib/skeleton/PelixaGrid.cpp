/*
 * Writes boxes as a PELIXA unstructured grid text. The header holds the point and element counts
 * and the axis ranges, followed by eight corner points per box carrying its value, then six quad
 * faces per box numbered into those points. BoxCorners fixes the point order that WriteBoxFaces
 * assumes, so the two must change together.
 */
#include "reconstructionlib/skeleton/PelixaGrid.h"

#include "foundation/outputs/DiagnosticTextFile.h"

void BoxCorners(const int low[3], const int high[3], int corners[8][3])
{
  const int x = low[0], y = low[1], z = low[2];
  const int X = high[0], Y = high[1], Z = high[2];
  // The face z = low first, then z = high, each going (x, y), (X, y), (X, Y), (x, Y).
  const int order[8][3] = {{x, y, z}, {X, y, z}, {X, Y, z}, {x, Y, z},
                           {x, y, Z}, {X, y, Z}, {X, Y, Z}, {x, Y, Z}};
  for (int i = 0; i < 8; ++i)
    for (int a = 0; a < 3; ++a)
      corners[i][a] = order[i][a];
}

void WriteBoxFaces(DiagnosticTextFile& out, int boxes)
{
  for (int k = 0; k < boxes; ++k)
  {
    // Points are numbered from 0 in the order they are written, eight per box, so box k's corners
    // start at 8k.
    const int p = 8 * k;
    const int faces[6][4] = {{p, p + 1, p + 2, p + 3},     {p, p + 4, p + 5, p + 1},
                             {p + 5, p + 6, p + 2, p + 1}, {p + 7, p + 6, p + 2, p + 3},
                             {p + 4, p + 5, p + 6, p + 7}, {p, p + 4, p + 7, p + 3}};
    for (const auto& f : faces)
      out.Printf("%d\t%d\t%d\t%d\n", f[0], f[1], f[2], f[3]);
  }
}

int WritePelixaGrid(const char* path, const std::vector<PelixaBox>& boxes, const int minimum[3],
                    const int maximum[3])
{
  DiagnosticTextFile out(path);
  if (!out.IsOpen())
    return 1;
  const int n = static_cast<int>(boxes.size());
  out.Write("PELIXADATA\nGRIDTYPE UNSTRUCTURED_MIX\nSYMMETRY NONE\n");
  // Example: two boxes give SIZE 16 12, eight points and six faces each.
  out.Printf("SIZE %d %d\n", 8 * n, 6 * n);
  out.Write("DATANUMBER 4\n");
  const char* const labels[3] = {"x", "y", "z"};
  for (int axis = 0; axis < 3; ++axis)
    out.Printf("Z\nNAME location\nLABEL %s\nMIN %d.0\nMAX %d.0\n", labels[axis], minimum[axis],
               maximum[axis]);
  // The fourth column, c, gets the range 0 to 4 whatever the box values are.
  out.Printf("Z\nNAME location\nLABEL c\nMIN 0.0\nMAX %d.0\n", 4);
  out.Write("TEXT1 Compartmentlist\nTEXT2 \n");

  out.Write("DATA\nx\ty\tz\tc\n");
  for (const PelixaBox& b : boxes)
  {
    int corners[8][3];
    BoxCorners(b.low, b.high, corners);
    for (const auto& p : corners)
      out.Printf("%d.0\t%d.0\t%d.0\t%d.0\n", p[0], p[1], p[2], b.value);
  }

  out.Write("ELEMENTS\n");
  WriteBoxFaces(out, n);
  out.Write("END\n");
  // Returns 1 when Finish reports that the writes did not succeed.
  return out.Finish() ? 0 : 1;
}
