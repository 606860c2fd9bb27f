#ifndef RECONSTRUCTIONLIB_PELIXAGRID_H
#define RECONSTRUCTIONLIB_PELIXAGRID_H

#include <vector>

class DiagnosticTextFile;

// One box of a PELIXA grid text: its first and last corner (x, y, z) and the
// value written beside each of its eight points.
struct PelixaBox
{
  int low[3];
  int high[3];
  int value;
};

// Writes the boxes as a PELIXA grid text (an unstructured grid of eight
// points and six faces per box), the header giving minimum and maximum as
// the range of x, y and z, to the named file or, for a null name, to
// standard output (left open). 0, or 1 when the file cannot be opened or
// written.
int WritePelixaGrid(const char* path, const std::vector<PelixaBox>& boxes, const int minimum[3],
                    const int maximum[3]);

// The eight corners of the box from low to high, in the order the faces
// below number them: the face z = low first, then z = high, each
// counter-clockwise from (low x, low y).
void BoxCorners(const int low[3], const int high[3], int corners[8][3]);

// The six faces of each of `boxes` boxes of eight consecutive points (the
// corner order of the grid text), one line of four point numbers per face.
void WriteBoxFaces(DiagnosticTextFile& out, int boxes);

#endif
