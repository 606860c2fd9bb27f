// Diagnostic writers of a level: an OpenDX field of the compartment boxes
// coloured by their flags, a PELIXA grid text of the boxes, PPM slices per
// compartment, the rasterization into a cube and the thinning patterns of
// thin compartments. Cube path only.
#include <iostream>
#include <string>
#include <vector>

#include "foundation/cube/CubeAxes.h"
#include "foundation/outputs/DiagnosticTextFile.h"
#include "reconstructionlib/levels/MultiCompartmentList.h"
#include "reconstructionlib/skeleton/PelixaGrid.h"
#include "reconstructionlib/skeleton/Primitive.h"
#include "reconstructionlib/skeleton/Skeletonization.h"

namespace
{
// The texts of the OpenDX field, in the order they are written.
const char* const positionTemplate =
    "object \"position list\" class array type float rank 1 shape 3 items %d \ndata follows\n";
// The item count is 24 per box, as writeDX passes it: six faces with four edge entries each.
const char* const BeginEdgeTemplate =
    "object \"edge list\" class array type int rank 0 items %d data follows\n";
const char* const EndEdgeTemplate = "attribute \"ref\" string \"positions\" \n\n";
const char* const BeginLoopTemplate =
    "object \"loop list\" class array type int rank 0 items %d data follows\n";
const char* const EndLoopTemplate = "\n\n";
// The attribute that ends the loop list, naming the edges its entries refer to, is written
// together with the face list header.
const char* const BeginEdeobjTemplate =
    "attribute \"ref\" string \"edges\"object \"face list\" class array type int rank 0 items %d "
    "data follows\n";
const char* const EndEdeobjTemplate = "attribute \"ref\" string \"loops\" \n\n";
const char* const BeginColorTemplate =
    "object \"color list\" class array type float rank 1 shape 3 items %d data follows\n";
const char* const EndColorTemplate = "attribute \"dep\" string \"faces\" \n\n";
const char* const BeginNormalTemplate =
    " object \"normal list\" class array type float rank 1 shape 3 items %d \ndata follows\n";
const char* const EndNormalTemplate = "attribute \"dep\" string \"faces\"\n\n";
// Joins the six arrays above by their object names into one field; it is written last, after every
// array it names.
const char* const ObjectDefinition =
    "object \"cubus\" class field\ncomponent \"positions\"    \"position list\"\n component "
    "\"edges\"        \"edge list\"\n component \"loops\"   \"loop list\" \n component "
    "\"faces\"  \"face list\"\n component \"colors\"       \"color list\" \n component "
    "\"normals\"      \"normal list\"\nend\n";

// The colour of all six faces of a box, by the first of these flags it carries.
struct FlagColour
{
  int flag;
  const char* colour;
};
// Checked in this order, so the first matching flag wins. A box with both BODY and ENDPOINT is
// red, and NOTCONNECTED overrides every other flag.
const FlagColour FlagColours[] = {{NOTCONNECTED, "0.0  0.0  0.0"}, {CELLBODYCOMP, "0.0  1.0  1.0"},
                                  {BODY, "1.0  0.0  0.0"},         {BIFURCATION, "1.0  1.0  0.0"},
                                  {ENDPOINT, "0.0  1.0  0.0"},     {BOUNDARYCOMP, "0.0  0.0  1.0"}};
// The faces of a box without any of them.
const char* const PlainFaceColours[6] = {"0.6  0.3  0.6", "0.8  0.8  0.1", "0.9  0.4  0.9",
                                         "0.4  0.8  0.7", "0.8  0.8  0.8", "0.1  0.8  0.8"};
// Six normals per box, written in this order for each box, in step with the six colours per box.
const char* const FaceNormals[6] = {"0.0   0.0 -1.0", "0.0  -1.0  0.0", "1.0   0.0  0.0",
                                    "0.0   1.0  0.0", "0.0   0.0  1.0", "-1.0   0.0  0.0"};

// Writes the eight corners of c's box, scaled by the spacing of the whole cube. The upper corner
// is start + size, so the box encloses its voxels completely. Example: start 2, size 3 and spacing
// 0.5 on x give x values 1.0 and 2.5.
void WriteBoxCorners(DiagnosticTextFile& out, const Compartment& c, const CubeAxes& cube)
{
  const CubeAxes box(c);
  const double sx = cube.spacing[0], sy = cube.spacing[1], sz = cube.spacing[2];
  const int high[3] = {box.start[0] + box.size[0], box.start[1] + box.size[1],
                       box.start[2] + box.size[2]};
  int corners[8][3];
  BoxCorners(box.start, high, corners);
  for (const auto& p : corners)
    out.Printf("%f\t%f\t%f\n", p[0] * sx, p[1] * sy, p[2] * sz);
}

// Always writes exactly six lines per box, to match the six faces each box has in the loop and
// face lists.
void WriteFaceColours(DiagnosticTextFile& out, int flags)
{
  for (const FlagColour& f : FlagColours)
    if (flags & f.flag)
    {
      for (int face = 0; face < 6; ++face)
        out.Printf("%s\n", f.colour);
      // Ends here so a flagged box does not also get the plain colours.
      return;
    }
  for (const char* colour : PlainFaceColours)
    out.Printf("%s\n", colour);
}
} // namespace

// The arrays must follow the order of ObjectDefinition, and each header count is derived from n: 8
// positions, 24 edges, and 6 loops, faces, colours and normals per box. Returns 1 if the file
// cannot be opened or finishing it fails, otherwise 0.
int CompartmentList::writeDX(const char* path)
{
  DiagnosticTextFile out(path);
  if (!out.IsOpen())
    return 1;
  // Header counts come from nrOfCompartments while the items come from iterating compartments, so
  // the two must agree for the counts to match the data.
  const int n = nrOfCompartments;
  const CubeAxes axes(*cube);

  out.Printf(positionTemplate, 8 * n);
  for (const Compartment* c : compartments)
    WriteBoxCorners(out, *c, axes);
  out.Write("\n");

  out.Printf(BeginEdgeTemplate, 24 * n);
  WriteBoxFaces(out, n);
  out.Write(EndEdgeTemplate);

  // Every face is one loop of four edges.
  out.Printf(BeginLoopTemplate, 6 * n);
  // Face i's loop starts at edge 4·i, so face 7 uses edges 28 to 31.
  for (int i = 0; i < 6 * n; ++i)
    out.Printf("%d \n", 4 * i);
  out.Write(EndLoopTemplate);

  out.Printf(BeginEdeobjTemplate, 6 * n);
  // Each face has exactly one loop, with the same index.
  for (int i = 0; i < 6 * n; ++i)
    out.Printf("%d \n", i);
  out.Write(EndEdeobjTemplate);

  out.Printf(BeginColorTemplate, 6 * n);
  for (const Compartment* c : compartments)
    WriteFaceColours(out, c->flags);
  out.Write(EndColorTemplate);

  out.Printf(BeginNormalTemplate, 6 * n);
  for (int k = 0; k < n; ++k)
    for (const char* normal : FaceNormals)
      out.Printf("%s\n", normal);
  out.Write(EndNormalTemplate);

  out.Write(ObjectDefinition);
  return out.Finish() ? 0 : 1;
}

// The grid spans the cube's own box, while each box high is inclusive. Example: start 4 and size 2
// give low 4 and high 5. Returns WritePelixaGrid's result.
int CompartmentList::writePelixA(const char* path)
{
  const CubeAxes axes(*cube);
  int minimum[3], maximum[3];
  for (int axis = 0; axis < 3; ++axis)
  {
    minimum[axis] = axes.start[axis];
    maximum[axis] = axes.start[axis] + axes.size[axis];
  }
  // One box per compartment, numbered from 1 in list order.
  std::vector<PelixaBox> boxes;
  boxes.reserve(compartments.size());
  int m = 0;
  for (const Compartment* c : compartments)
  {
    const CubeAxes box(*c);
    PelixaBox b{};
    for (int axis = 0; axis < 3; ++axis)
    {
      b.low[axis] = box.start[axis];
      b.high[axis] = box.start[axis] + box.size[axis] - 1;
    }
    b.value = ++m;
    boxes.push_back(b);
  }
  return WritePelixaGrid(path, boxes, minimum, maximum);
}

// A null prefix counts as empty. Prefix "out/", level 3 and the third compartment give
// "out/Level:3Element:3.ppm". Each compartment's result is ignored, and 0 is always returned.
int CompartmentList::writeSlicesPPM(const char* prefix, int slice, int axis)
{
  const std::string base = std::string(prefix != nullptr ? prefix : "") + "Level:" +
                           std::to_string(level) + "Element:";
  int m = 0;
  for (Compartment* c : compartments)
  {
    const std::string name = base + std::to_string(++m) + ".ppm";
    c->writeSlicePPM(name.c_str(), slice, axis);
  }
  return 0;
}

// Does nothing when there is no cube or no data. Each compartment writes itself, in list order,
// and 0 is always returned.
int CompartmentList::writeToDataCube(DataCube* out)
{
  if (out != nullptr && out->data != nullptr)
    for (const Compartment* c : compartments)
      c->writeToDataCube(out);
  return 0;
}

// Same as writeToDataCube, but for the compartments of ButtonCompList.
int CompartmentList::writeButtonCompListToDataCube(DataCube* out)
{
  if (out != nullptr && out->data != nullptr)
    for (const Compartment* c : ButtonCompList)
      c->writeToDataCube(out);
  return 0;
}

// Only compartments with fewer than two neighbours are handled, and k counts just those. Each one
// is turned into a primitive and written under tmp/ with a name from its id and k. The compartment
// and its deletability test are printed, then the primitive is freed.
int CompartmentList::TestOutPut()
{
  Skeletonization skeletonization;
  int k = 0;
  for (Compartment* c : compartments)
  {
    if (c->nrOfNeighbours >= 2)
      continue;
    ++k;
    Primitive* pattern = skeletonization.CompartmentToPrimitive(c);
    const std::string name =
        "tmp/singleneigbourId" + std::to_string(c->id) + "Nr" + std::to_string(k) + ".pelixa";
    pattern->writePelixA(const_cast<char*>(name.c_str()));
    std::cout << *c;
    std::cout << "Skel Returns:" << skeletonization.IsPrimitivetDeleteable(pattern) << std::endl;
    delete pattern;
  }
  return 0;
}

int MultiCompartmentList::writeTestOutPut()
{
  // Boundary flags are set first, so the test output sees them; this needs at least one level.
  levels.back()->MarkBoundaryCompartments();
  levels.back()->TestOutPut();
  return 0;
}

int MultiCompartmentList::writeToDataCube(DataCube* out)
{
  levels.back()->writeToDataCube(out);
  return 0;
}

int MultiCompartmentList::writeButtonCompListToDataCube(DataCube* out)
{
  levels.back()->writeButtonCompListToDataCube(out);
  return 0;
}

// The number is ignored: always the finest level.
int MultiCompartmentList::writeDX(int /*unused*/, const char* path)
{
  return levels.back()->writeDX(path);
}

int MultiCompartmentList::writePelixA(int /*unused*/, const char* path)
{
  return levels.back()->writePelixA(path);
}

// front() is the root level, the first one made, so this writes only that level.
int MultiCompartmentList::writeSlicesPPM(int wanted, const char* prefix, int slice, int axis)
{
  // Only level 1 can be written this way.
  if (levels.empty() || wanted != 1)
    return 1;
  levels.front()->writeSlicesPPM(prefix, slice, axis);
  return 0;
}
