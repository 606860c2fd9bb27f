// Byte volumes of a cube: the Tolva volume, the raw volume with its text
// side file, and the switched raw volume with its OpenDX header. Bytes are
// the values scaled so that the largest becomes 255, clamped to 0..255.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/cube/CubeAxes.h"
#include "foundation/cube/DataCube.h"
#include "foundation/cube/GreyByte.h"
#include "foundation/outputs/DiagnosticTextFile.h"

namespace {

// Largest values below these count as 1.0 when the bytes are scaled.
const float kTolvaAndRawThreshold = 1e-4f;
const float kSwitchedThreshold = 1e-6f;
// The Tolva header keeps 10 bits of each size and one byte of each spacing
// times ten.
const int kLargestTolvaSize = 1023;

struct FileCloser
{
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Body shared by the Tolva and raw volumes: planes z in order, rows from
// y = ny - 1 down to 0, x fastest.
void WriteFlippedBody(DiagnosticTextFile& out, const float* values, const CubeAxes& axes, float scale)
{
  std::vector<unsigned char> row(static_cast<std::size_t>(axes.size[0]));
  for (int z = 0; z < axes.size[2]; ++z)
    for (int y = axes.size[1] - 1; y >= 0; --y) {
      const float* source = values + axes.Index(0, y, z);
      for (int x = 0; x < axes.size[0]; ++x)
        row[x] = ClampedGreyByte(source[x] * scale);
      out.Write(row.data(), row.size());
    }
}

// "Start:1:0\n2:0\n3:0\n\n": the first entry on the label's line, then an
// empty line.
template <class V>
void WriteEntries(std::ostringstream& text, const char* label, const V& entries)
{
  text << label;
  for (int i = 1; i <= entries.length; ++i)
    text << i << ":" << entries.data[i] << "\n";
  text << "\n";
}

// A text side file that cannot be created is skipped; one that is created
// must be written completely.
bool WriteSideFile(const std::string& name, const std::string& text)
{
  DiagnosticTextFile out(name.c_str());
  if (!out.IsOpen())
    return true;
  out.Write(text);
  return out.Finish();
}

}  // namespace

int DataCube::writeToTolva(const char* fileName) const
{
  if (!HasValues() || fileName == nullptr)
    return 1007;
  const CubeAxes axes(*this);
  unsigned char header[24] = {};
  for (int axis = 0; axis < 3; ++axis) {
    const int n = axes.size[axis];
    const double tenths = std::trunc(axes.spacing[axis] * 10.0);
    if (n < 0 || n > kLargestTolvaSize || !(tenths >= 0.0 && tenths <= 255.0))
      return 1007;
    header[4 * axis] = static_cast<unsigned char>(n & 0xFF);
    header[4 * axis + 1] = static_cast<unsigned char>(n >> 8);
    header[12 + 4 * axis] = static_cast<unsigned char>(tenths);
  }
  const float scale = GreyScaleFor(maxValue(), kTolvaAndRawThreshold);
  DiagnosticTextFile out(fileName);
  if (!out.IsOpen())
    return 1007;
  out.Write(header, sizeof(header));
  WriteFlippedBody(out, data, axes, scale);
  return out.Finish() ? 0 : 1007;
}

int DataCube::writeRAW(const char* rawFileName, const char* /*unused*/) const
{
  if (!HasValues() || rawFileName == nullptr)
    return 1007;
  const CubeAxes axes(*this);
  const float scale = GreyScaleFor(maxValue(), kTolvaAndRawThreshold);
  DiagnosticTextFile out(rawFileName);
  if (!out.IsOpen())
    return 1007;
  WriteFlippedBody(out, data, axes, scale);
  if (!out.Finish())
    return 1007;

  std::ostringstream text;
  WriteEntries(text, "Start:", start);
  WriteEntries(text, "Size:", size);
  WriteEntries(text, "Spaceing:", spacing);
  return WriteSideFile(std::string(rawFileName) + ".info.txt", text.str()) ? 0 : 1007;
}

int DataCube::readRAW(const char* rawFileName)
{
  if (!HasValues() || rawFileName == nullptr)
    return 1008;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(rawFileName, "rb"));
  if (!file)
    return 1008;
  const CubeAxes axes(*this);
  std::vector<unsigned char> row(static_cast<std::size_t>(axes.size[0]));
  for (int z = 0; z < axes.size[2]; ++z)
    for (int y = axes.size[1] - 1; y >= 0; --y) {
      const std::size_t got = std::fread(row.data(), 1, row.size(), file.get());
      float* target = data + axes.Index(0, y, z);
      for (std::size_t x = 0; x < got; ++x)
        target[x] = static_cast<float>(row[x] / 255.0);
      if (got != row.size())
        return 1;  // the values read so far stay
    }
  return 0;
}

int DataCube::writeRAWZXSwitched(const char* dataFileName, const char* sideFileName) const
{
  if (!HasValues() || dataFileName == nullptr)
    return 1007;
  const CubeAxes axes(*this);
  const float scale = GreyScaleFor(maxValue(), kSwitchedThreshold);
  DiagnosticTextFile out(dataFileName);
  if (!out.IsOpen())
    return 1007;
  // x slowest, z fastest: one run of nz bytes per (x, y).
  std::vector<unsigned char> run(static_cast<std::size_t>(axes.size[2]));
  for (int x = 0; x < axes.size[0]; ++x)
    for (int y = 0; y < axes.size[1]; ++y) {
      for (int z = 0; z < axes.size[2]; ++z)
        run[z] = ClampedGreyByte(data[axes.Index(x, y, z)] * scale);
      out.Write(run.data(), run.size());
    }
  if (!out.Finish())
    return 1007;
  if (sideFileName == nullptr)
    return 0;

  std::ostringstream text;
  WriteEntries(text, "Size:", size);
  WriteEntries(text, "Spaceing:", spacing);
  text << "z,x switched so data follows like this z,y,x\n";
  return WriteSideFile(sideFileName, text.str()) ? 0 : 1007;
}

// With majority row the header's grid nx x ny x nz has its last axis (z)
// fastest: the order of the switched bytes.
int DataCube::writeDataForDX(const char* dataFileName) const
{
  if (dataFileName == nullptr)
    return 1007;
  const std::string name(dataFileName);
  const int status = writeRAWZXSwitched(dataFileName, (name + ".info.txt").c_str());
  if (status != 0)
    return status;

  const CubeAxes axes(*this);
  std::string header = "file=" + name + "\n";
  header += "grid = " + std::to_string(axes.size[0]) + "  x " + std::to_string(axes.size[1]) +
            "  x " + std::to_string(axes.size[2]) + "\n";
  header +=
      "format = msb ieee \ninterleaving = record \nmajority = row \nfield = field0 \n"
      "structure = scalar \ntype = unsigned byte\ndependency = positions\n";
  // std::to_string of a double is printf's %f.
  header += "positions = regular, regular, regular, 0, " + std::to_string(axes.spacing[0]) +
            " , 0, " + std::to_string(axes.spacing[1]) + ", 0, " +
            std::to_string(axes.spacing[2]) + " \n \n end\n";
  DiagnosticTextFile out((name + ".general").c_str());
  out.Write(header);
  return out.Finish() ? 0 : 1007;
}
