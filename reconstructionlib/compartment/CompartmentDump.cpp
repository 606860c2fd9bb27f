/*
 * Renders compartments and their connections as text for diagnostics, and writes a compartment's
 * voxels into another cube or as grey PPM images. Kinds and flags become words through the two
 * tables here. The stream operator prints geometry, flags, distance and both connection stores,
 * using cleartext for each record. The shell, cube and image writers exist only when
 * NEURO_IMAGE_PATH is undefined. The image writers read voxels through the compartment's own
 * accessors.
 */
#include <cstdio>
#include <iostream>

#include "foundation/cube/GreyByte.h"
#include "reconstructionlib/compartment/Compartment.h"

namespace
{
// Printed names of the connection kinds, blanks included; kind 16 has none.
const char* const KindNames[36] = {
  "STopLeftFront ", "STopRightFront", "STopLeftRear", "STopRightRear",
  "SBottomLeftFront ", "SBottomRightFront", "SBottomLeftRear ", "SBottomRightRear ",
  "SSingleChild", "NTopFront", "NTopBack", "NTopFrontRight",
  "NTopRight", "NTopLeft", "NTopFrontLeft", "NTopBackLeft",
  nullptr, "NTop", "N Right", "NFrontRight",
  "NBack", "NLeft", "NFrontLeft", "NBackLeft",
  "NBackRight", "NFront", "N_BottomRight", " N_BottomFrontRight",
  "N_BottomBack", "N_BottomLeft", "N_BottomFrontLeft", "N_BottomBackLef",
  " N_BottomBackRight", "N_BottomFront", "NBottom", "Father"};

struct FlagWord
{
  int bit;
  const char* word;
};
// Only these seven bits are named in text; any other set bit prints nothing.
const FlagWord FlagWords[] = {{STRUCTUREONMYSURFACE, "STRUCTUREONMYSURFACE "},
                              {SINGLE, "SINGLE "},
                              {LOCKED, "LOCKED "},
                              {BOUNDARYCOMP, "BOUNDARYCOMP "},
                              {BODY, "BODY "},
                              {ENDPOINT, "ENDPOINT "},
                              {SKELETONCOMP, "SKELETONCOMP "}};

// Prints each record as (k:<kind text> id:<partner id>), with nothing between records.
template <bool KindIndex>
void PrintRecords(std::ostream& os, const ConnectionStore<KindIndex>& store)
{
  std::string text;
  for (int i = 0; i < store.Count(); ++i)
  {
    cleartext(store.KindAt(i), text);
    os << "(k:" << text << " id:";
    // A record may name no partner (a reverse record added on its own).
    if (const Compartment* partner = store.PartnerAt(i))
      os << partner->id;
    else
      os << "null";
    os << ")";
  }
}
} // namespace

// Kind 17 gives "17=NTop". Kind 16, negative kinds and kinds from 36 up give the number followed
// by "Unknown!:". Always returns 0.
int cleartext(int kind, std::string& text)
{
  char number[16];
  std::snprintf(number, sizeof(number), "%d=", kind);
  text = number;
  const char* name = (kind >= 0 && kind < 36) ? KindNames[kind] : nullptr;
  text += name != nullptr ? name : "Unknown!:";
  return 0;
}

// Words follow the table's order, not the bit order: SINGLE plus LOCKED gives "Flags:SINGLE LOCKED
// " with a trailing blank.
int cleartextFlag(int flags, std::string& text)
{
  text = "Flags:";
  for (const FlagWord& f : FlagWords)
    if ((flags & f.bit) != 0)
      text += f.word;
  return 0;
}

std::ostream& operator<<(std::ostream& os, const Connection& c)
{
  os << "----Connection----" << std::endl;
  os << "Kind:" << c.kind << std::endl;
  os << "From:" << static_cast<const void*>(c.from) << std::endl;
  os << "To:" << static_cast<const void*>(c.to) << std::endl;
  os << "-------------------" << std::endl;
  return os;
}

std::ostream& operator<<(std::ostream& os, const Compartment& c)
{
  std::string text;
  os << "----Compartment----" << std::endl;
  os << "id:" << c.id << std::endl;
  os << "Dimension:" << c.dim << std::endl;
  os << "Start:" << std::endl << c.start << std::endl;
  os << "Size:" << std::endl << c.size << std::endl;
  os << "d:" << std::endl << c.spacing << std::endl;
  os << "Flags:" << c.flags << std::endl;
  cleartextFlag(c.flags, text);
  os << text << std::endl;
  os << "d:" << (c.distance == Compartment::Unreached ? Compartment::UnreachedText : c.distance)
     << std::endl;
  os << "Connections:";
  PrintRecords(os, c.connections);
  os << "There are" << c.connections.Count() << "Elements in the connection list" << std::endl
     << std::endl;
  os << "Reverseconnections:";
  PrintRecords(os, c.reverseConnections);
  os << "There are" << c.reverseConnections.Count() << "Elements in the reverse connection list"
     << std::endl
     << std::endl;
  os << "-------------------" << std::endl;
  return os;
}

// indices is taken by value and stored only when ImagePath is false at compile time; 0 is returned
// either way.
int Compartment::SetShellIndex(std::list<int> indices)
{
  // The tracer keeps no shell model.
  if constexpr (!ImagePath)
    shell.SetNumbers(indices);
  return 0;
}

#ifndef NEURO_IMAGE_PATH
std::list<int> Compartment::GetShellIndex() const
{
  return shell.Numbers();
}

void Compartment::AddShellIndex(int index)
{
  shell.PushFront(index);
}

// Paints the whole box in out with one value chosen by flag: 1 for BODY, ENDPOINT or BIFURCATION,
// else 0.5 for NOTCONNECTED, else 0.9. Voxels outside out are skipped one at a time, so a box
// starting at x = -2 with width 5 writes only x = 0, 1 and 2.
int Compartment::writeToDataCube(DataCube* out) const
{
  float value = 0.9f;
  if ((flags & (BODY | ENDPOINT | BIFURCATION)) != 0)
    value = 1.0f;
  else if ((flags & NOTCONNECTED) != 0)
    value = 0.5f;
  // A 2-D box or cube is the single plane z = 0.
  const int z0 = dim == 2 ? 0 : start[3];
  const int nz = dim == 2 ? 1 : size[3];
  const int outNz = out->dim == 2 ? 1 : out->size[3];
  for (int z = z0; z < z0 + nz; ++z)
    for (int y = start[2]; y < start[2] + size[2]; ++y)
      for (int x = start[1]; x < start[1] + size[1]; ++x)
      {
        if (x < 0 || x >= out->size[1] || y < 0 || y >= out->size[2] || z < 0 || z >= outNz)
          continue;
        if (out->dim == 2)
          (*out)(x, y) = value;
        else
          (*out)(x, y, z) = value;
      }
  return 0;
}

namespace
{
// Writes one pixel as three equal colour bytes, so the P6 image is grey. v is scaled by 255 before
// ClampedGreyByte, so v = 1 aims at 255.
void PutGrey(std::FILE* f, float v)
{
  const unsigned char g = ClampedGreyByte(v * 255.0f);
  std::fputc(g, f);
  std::fputc(g, f);
  std::fputc(g, f);
}

// The named file, or standard output when name is null; null when the file
// cannot be opened (reported here).
std::FILE* OpenPPM(const char* name, const char* writer)
{
  if (name == nullptr)
    return stdout;
  std::FILE* f = std::fopen(name, "w");
  if (f == nullptr)
    std::cerr << "Compartment::" << writer << ": Cannot open " << name << std::endl;
  return f;
}

// Standard output is only flushed, never closed, so later output still works. The result is 1 when
// the flush or the close fails.
int ClosePPM(std::FILE* f)
{
  if (f == stdout)
    return std::fflush(f) == 0 ? 0 : 1;
  return std::fclose(f) == 0 ? 0 : 1;
}
} // namespace

// Axis 3 gives a size[1] by size[2] image of plane z = slice. Axis 2 gives size[1] by size[3] at y
// = slice, and axis 1 gives size[2] by size[3] at x = slice. In 2-D, axis and slice are ignored. A
// slice outside the box goes through the checked accessor, which reports every pixel and yields
// the start voxel's value.
int Compartment::writeSlicePPM(const char* name, int slice, int axis)
{
  const bool flat = dim == 2;
  if (!flat && (axis < 1 || axis > 3))
  {
    std::cerr << "Compartment::writeSlicePPM: Unknown axis " << axis << std::endl;
    return 1;
  }
  std::FILE* f = OpenPPM(name, "writeSlicePPM");
  if (f == nullptr)
    return 1;
  // Rows follow the second image axis, pixels of a row the first.
  int width = size[1];
  int height = size[2];
  if (!flat && axis != 3)
  {
    width = axis == 2 ? size[1] : size[2];
    height = size[3];
  }
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
    {
      float v;
      if (flat)
        v = (*this)(col, row);
      else if (axis == 3)
        v = (*this)(col, row, slice);
      else if (axis == 2)
        v = (*this)(col, slice, row);
      else
        v = (*this)(slice, col, row);
      PutGrey(f, v);
    }
  return ClosePPM(f);
}

// Reads size[1] by size[2] pixels through the two-argument accessor, which has no range check.
int Compartment::writePPM2D(const char* name)
{
  std::FILE* f = OpenPPM(name, "writePPM2D");
  if (f == nullptr)
    return 1;
  const int width = size[1];
  const int height = size[2];
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      PutGrey(f, (*this)(x, y));
  return ClosePPM(f);
}
#endif
