#include "diffusion/FV_3d27.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <iostream>
#include <memory>
#include <vector>

#include "diffusion/DiffusionAxes.h"
#include "diffusion/IntegrationPoints.h"
#include "diffusion/Moments.h"
#include "diffusion/StencilLayout.h"
#include "diffusion/WideElementAssembly.h"

namespace
{
const int kCorners = 8;
const int kFacesPerCorner = 2;

int CornerOffset(int a, int axis)
{
  return StencilLayout::CornerOffset(a, axis);
}

// slot[class][p][a]: position, in a row of the class owned by corner p, of
// the entry of corner a of the same element.
struct CornerSlots
{
  int slot[27][kCorners][kCorners];

  CornerSlots()
  {
    const StencilLayout& layout = StencilLayout::Instance();
    for (int cls = 0; cls < 27; ++cls)
      for (int p = 0; p < kCorners; ++p)
        for (int a = 0; a < kCorners; ++a)
          slot[cls][p][a] = layout.Slot(
              cls, StencilLayout::OffsetIndex(CornerOffset(a, 0) - CornerOffset(p, 0),
                                              CornerOffset(a, 1) - CornerOffset(p, 1),
                                              CornerOffset(a, 2) - CornerOffset(p, 2)));
  }
};

const CornerSlots& Slots()
{
  static const CornerSlots slots;
  return slots;
}

// Trilinear shape function of a corner: X = x for offset 1, 1 - x for offset 0.
float ShapeFactor(int offset, float x)
{
  return offset == 1 ? x : 1.0f - x;
}
} // namespace

FV_3d27::FV_3d27(SparseMatrix<float>* matrix, int ipFlag)
    : matrix(matrix), lambda(0.1f), integrationSizeX(10), integrationSizeY(10),
      integrationSizeZ(10), geometryType(CUBE), node{}, aniCoefficients{1.0f, 0.0f, 0.0f},
      fixedCoefficients(1), dependenceType(PERONA_MALIK), kindOfMoments(0)
{
  fill_integration_points(ipFlag);
}

int FV_3d27::fill_integration_points(int ipFlag)
{
  const int result = ::fill_integration_points(ipFlag, ipCoord, ipNormal, ipNeighbour);
  FillGradients();
  return result;
}

void FV_3d27::FillGradients()
{
  for (int p = 0; p < kCorners; ++p)
    for (int q = 0; q < kFacesPerCorner; ++q)
    {
      const float* pt = ipCoord[p][q];
      for (int a = 0; a < kCorners; ++a)
      {
        const int ox = CornerOffset(a, 0), oy = CornerOffset(a, 1), oz = CornerOffset(a, 2);
        const float X = ShapeFactor(ox, pt[0]);
        const float Y = ShapeFactor(oy, pt[1]);
        const float Z = ShapeFactor(oz, pt[2]);
        const float sx = ox == 1 ? 1.0f : -1.0f;
        const float sy = oy == 1 ? 1.0f : -1.0f;
        const float sz = oz == 1 ? 1.0f : -1.0f;
        gradient[p][q][0][a] = sx * Y * Z;
        gradient[p][q][1][a] = X * sy * Z;
        gradient[p][q][2][a] = X * Y * sz;
      }
    }
}

void FV_3d27::SetAniCoefficients(float a, float b, float c)
{
  aniCoefficients[0] = a;
  aniCoefficients[1] = b;
  aniCoefficients[2] = c;
}

void FV_3d27::AdaptWindowSizes()
{
  if (geometryType != CUBE)
    return;
  bool adapted = false;
  for (int* s : {&integrationSizeX, &integrationSizeY, &integrationSizeZ})
    if (*s % 2 != 0)
    {
      *s += 1;
      adapted = true;
    }
  if (adapted)
    std::cout << "Warning: You should use even integration sizes in all directions at CUBE "
                 "integration! Given values were adapted."
              << std::endl;
}

int FV_3d27::discretize(DataCube& cube)
{
  return Discretize(cube, nullptr);
}

int FV_3d27::discretize(DataCube& cube, float tau)
{
  return Discretize(cube, &tau);
}

int FV_3d27::Discretize(DataCube& cube, const float* tau)
{
  const int nx = matrix->rows.dims[1];
  const int ny = matrix->rows.dims[2];
  const int nz = matrix->rows.dims[3];
  // A refused or failed discretization leaves the matrix without entries.
  auto refuse = [this](int code) {
    matrix->MakeRowsEmpty();
    return code;
  };

  AdaptWindowSizes();
  Volume window(geometryType, 3, integrationSizeX, integrationSizeY, integrationSizeZ);
  window.SetStart(0, 0, 0);
  Moments moments(&cube);
  std::cout << "calculate moments..." << std::endl;
  const std::time_t started = std::time(nullptr);

  if (nx < integrationSizeX || ny < integrationSizeY || nz < integrationSizeZ)
    return refuse(8003);
  // The eigen data are indexed by the matrix's grid.
  if (cube.dim != 3 || cube.size[1] != nx || cube.size[2] != ny || cube.size[3] != nz)
    return refuse(8003);

  std::int64_t entries = 0;
  if (geometryType == CUBE)
  {
    kindOfMoments = 0;
    entries = static_cast<std::int64_t>(nx - 1) * (ny - 1) * (nz - 1);
  }
  else if (geometryType == BALL)
  {
    kindOfMoments = 1;
    entries = static_cast<std::int64_t>(nx) * ny * nz;
  }
  else
    return refuse(8002);
  if (entries < 1)
    entries = 1;
  // Filled entry by entry by the moments (never read unwritten), so not
  // zero-filled first.
  const std::unique_ptr<float[]> values(new float[static_cast<std::size_t>(3 * entries)]);
  const std::unique_ptr<float[]> vectors(new float[static_cast<std::size_t>(9 * entries)]);
  const int result =
      kindOfMoments == 0
          ? moments.elemwise_fast2_all_inertian_values(values.get(), vectors.get(), window)
          : moments.fourier_all_inertian_values(values.get(), vectors.get(), window, nx, ny,
                                                nz);
  if (result != 0)
    return refuse(result);
  std::cout << "...moments calculated" << std::endl;
  std::cout << "calculation of moments took " << static_cast<long>(std::time(nullptr) - started)
            << " seconds" << std::endl;

  Assemble(values.get(), vectors.get(), tau);
  return 0;
}

void FV_3d27::AssembleFromEigenData(const float* values, const float* vectors)
{
  Assemble(values, vectors, nullptr);
}

void FV_3d27::AssembleFromEigenData(const float* values, const float* vectors, float tau)
{
  Assemble(values, vectors, &tau);
}

void FV_3d27::Assemble(const float* values, const float* vectors, const float* tau)
{
  const int nx = matrix->rows.dims[1];
  const int ny = matrix->rows.dims[2];
  const int nz = matrix->rows.dims[3];
  // With elements, the sweep lays out every row afresh (its length, columns
  // and values), so the rows need no emptying first.
  if (nx >= 2 && ny >= 2 && nz >= 2)
  {
    const GridSides sides(nx, ny, nz);
    AddElementFluxes(sides, values, vectors, tau);
    matrix->maxColumn = static_cast<int>(static_cast<std::int64_t>(nx) * ny * nz);
    return;
  }
  matrix->MakeRowsEmpty();
  if (tau != nullptr)
    SetTimeDependent(*tau);
}

namespace
{
// Lays out and finishes the rows of the grid's nodes during the element
// sweep. A row is laid out just before the first element that adds into it
// and finished right after the last one, while it is still in cache:
// doubled once per boundary plane its node lies on (a boundary node's
// control volume is half, a quarter or an eighth of an inner one) and, for
// a time step, multiplied by -tau with 1 added to its diagonal. Every value
// takes the operations of the separate passes in their order, so the bits
// are theirs.
class RowSweep
{
public:
  RowSweep(SparseMatrix<float>& matrix, const float* tau)
      : rows(matrix.rows.data.data), nx(matrix.rows.dims[1]), ny(matrix.rows.dims[2]),
        nz(matrix.rows.dims[3]), timeDependent(tau != nullptr),
        factor(tau != nullptr ? 0.0f - *tau : 0.0f), slab(matrix.SlabValues()),
        reserve(static_cast<std::size_t>(matrix.Reserve())), shapes(std::make_shared<RowShapes>())
  {
    shapes->shapeOfRow.resize(static_cast<std::size_t>(matrix.rows.total) + 1);
    inSlab = slab != nullptr;
    // The rows change through their lines from here on. A row that the
    // matrix's note gives the class and offsets it gets here already holds
    // its columns.
    const RowShapes* noted = matrix.NotedRowShapes();
    if (noted != nullptr && noted->shapeOfRow.size() == shapes->shapeOfRow.size())
      previous = matrix.SharedRowShapes();
    matrix.NoteRowShapes(nullptr);
    const StencilLayout& layout = StencilLayout::Instance();
    const std::int64_t nxy = static_cast<std::int64_t>(nx) * ny;
    for (int cls = 0; cls < 27; ++cls)
    {
      count[cls] = layout.Count(cls);
      diagonal[cls] = layout.Slot(cls, StencilLayout::OffsetIndex(0, 0, 0));
      for (int s = 0; s < count[cls]; ++s)
      {
        const int o = layout.OffsetAt(cls, s);
        const int dx = o % 3 - 1, dy = (o / 3) % 3 - 1, dz = o / 9 - 1;
        delta[cls][s] = static_cast<int>(dx + nx * dy + nxy * dz);
      }
      columnsInPlace[cls] =
          previous != nullptr && static_cast<std::size_t>(cls) < previous->offsets.size() &&
          previous->offsets[cls] == std::vector<int>(delta[cls], delta[cls] + count[cls]);
    }
  }

  // The row gets its class's entries in the order the accumulating insert
  // would leave them, each holding -0 so that the first addition yields the
  // added value itself, sign of zero included.
  void LayOut(int row, int cls)
  {
    Line<float>& line = rows[row];
    shapes->shapeOfRow[static_cast<std::size_t>(row)] = static_cast<std::uint16_t>(cls);
    used[cls] = true;
    inSlab = inSlab && line.values.first == slab + static_cast<std::size_t>(row - 1) * reserve;
    line.length = count[cls];
    line.position = 0;
    float* values = line.values.first;
    for (int s = 0; s < count[cls]; ++s)
      values[s] = -0.0f;
    if (columnsInPlace[cls] && previous->shapeOfRow[static_cast<std::size_t>(row)] == cls)
      return;
    int* columns = line.columns.first;
    for (int s = 0; s < count[cls]; ++s)
      columns[s] = row + delta[cls][s];
  }

  void Finish(int row, int cls, int x, int y, int z) const
  {
    const int doublings = (x == 0 || x == nx - 1) + (y == 0 || y == ny - 1) +
                          (z == 0 || z == nz - 1);
    float* values = rows[row].values.first;
    const int n = count[cls];
    if (doublings > 0)
      for (int s = 0; s < n; ++s)
        for (int d = 0; d < doublings; ++d)
          values[s] = values[s] * 2.0f;
    if (!timeDependent)
      return;
    for (int s = 0; s < n; ++s)
      values[s] = values[s] * factor;
    values[diagonal[cls]] = values[diagonal[cls]] + 1.0f;
  }

  // Once every row is laid out: the matrix learns each row's class and its
  // offsets, so that a solver need not read the columns back. Rows outside
  // the slab leave it without.
  void NoteShapes(SparseMatrix<float>& matrix)
  {
    if (!inSlab)
      return;
    shapes->offsets.resize(27);
    for (int cls = 0; cls < 27; ++cls)
    {
      shapes->offsets[cls].assign(delta[cls], delta[cls] + count[cls]);
      if (!used[cls])
        continue;
      shapes->longest = std::max(shapes->longest, count[cls]);
      for (int s = 0; s < count[cls]; ++s)
        shapes->ahead = std::max(shapes->ahead, delta[cls][s]);
    }
    matrix.NoteRowShapes(std::move(shapes));
  }

private:
  Line<float>* rows;
  int nx, ny, nz;
  bool timeDependent;
  float factor;
  const float* slab;
  std::size_t reserve;
  std::shared_ptr<RowShapes> shapes;
  std::shared_ptr<const RowShapes> previous;  // the matrix's note before the sweep
  bool columnsInPlace[27] = {};
  bool inSlab;
  bool used[27] = {};
  int count[27];
  int diagonal[27];
  int delta[27][27];
};
} // namespace

// The eight corners of a face's fluxes fill one AVX register where the CPU
// has it: each lane keeps its scalar operations and their order (no
// contraction), so both versions give the same bits. With 512-bit registers
// an element runs whole (WideElementAssembly).
__attribute__((target_clones("avx2", "default")))
void FV_3d27::AddElementFluxes(const GridSides& sides, const float* values, const float* vectors,
                               const float* tau)
{
  const int nx = matrix->rows.dims[1];
  const int ny = matrix->rows.dims[2];
  const int nz = matrix->rows.dims[3];
  const std::int64_t nxy = static_cast<std::int64_t>(nx) * ny;
  DiffusionAxesRule rule;
  rule.fixedCoefficients = fixedCoefficients;
  for (int k = 0; k < 3; ++k)
    rule.aniCoefficients[k] = aniCoefficients[k];
  rule.dependenceType = dependenceType;
  rule.lambda = lambda;

  const CornerSlots& slots = Slots();
  const WideElementAssembly wideAssembly(gradient, ipNormal, ipNeighbour);
  const bool wide = sixteenLanes && kindOfMoments == 0 && WideElementAssembly::Available();
  RowSweep sweep(*matrix, tau);
  float* rowValues[kCorners];
  const int* cornerSlots[kCorners];
  int cornerClass[kCorners];
  DiffusionAxes axes;
  std::int64_t e = 0;
  // Elements, owner corners, faces and corners in the order of the plain
  // accumulating assembly: every entry receives its additions in that order.
  for (int k = 0; k + 1 < nz; ++k)
    for (int j = 0; j + 1 < ny; ++j)
      for (int i = 0; i + 1 < nx; ++i, ++e)
      {
        // A node's first element is the one at its own position less one
        // on every axis (at least 0), its last the one at its own position
        // (at most n - 2).
        const bool low[3] = {i == 0, j == 0, k == 0};
        const bool high[3] = {i + 2 == nx, j + 2 == ny, k + 2 == nz};
        for (int a = 0; a < kCorners; ++a)
        {
          const int x = i + CornerOffset(a, 0), y = j + CornerOffset(a, 1),
                    z = k + CornerOffset(a, 2);
          node[a] = static_cast<int>(1 + x + nx * y + nxy * z);
          cornerClass[a] = sides.ClassOf(x, y, z);
          if ((CornerOffset(a, 0) == 1 || low[0]) && (CornerOffset(a, 1) == 1 || low[1]) &&
              (CornerOffset(a, 2) == 1 || low[2]))
            sweep.LayOut(node[a], cornerClass[a]);
          rowValues[a] = matrix->rows.data[node[a]].values.first;
          cornerSlots[a] = slots.slot[cornerClass[a]][a];
        }
        // The eigen sort and the diffusivities are made once per element
        // (per node for node-wise moments), not per face.
        if (kindOfMoments == 0)
          rule.Make(values + 3 * e, vectors + 9 * e, axes);
        if (wide)
          wideAssembly.Add(axes, rowValues, cornerSlots);
        else
        {
          for (int p = 0; p < kCorners; ++p)
          {
            if (kindOfMoments == 1)
            {
              const std::int64_t m = node[p] - 1;
              rule.Make(values + 3 * m, vectors + 9 * m, axes);
            }
            for (int q = 0; q < kFacesPerCorner; ++q)
            {
              const int nb = ipNeighbour[p][q];
              if (nb < 0)
                continue;
              float* own = rowValues[p];
              float* other = rowValues[nb];
              const int* ownSlot = cornerSlots[p];
              const int* otherSlot = cornerSlots[nb];
              float flux[kCorners];
              FaceFluxes(axes, gradient[p][q][0], gradient[p][q][1], gradient[p][q][2],
                           ipNormal[p][q], flux);
              for (int a = 0; a < kCorners; ++a)
              {
                own[ownSlot[a]] = flux[a] + own[ownSlot[a]];
                other[otherSlot[a]] = -flux[a] + other[otherSlot[a]];
              }
            }
          }
        }
        for (int a = 0; a < kCorners; ++a)
          if ((CornerOffset(a, 0) == 0 || high[0]) && (CornerOffset(a, 1) == 0 || high[1]) &&
              (CornerOffset(a, 2) == 0 || high[2]))
            sweep.Finish(node[a], cornerClass[a], i + CornerOffset(a, 0), j + CornerOffset(a, 1),
                         k + CornerOffset(a, 2));
      }
  sweep.NoteShapes(*matrix);
}

int FV_3d27::SetTimeDependent(float tau)
{
  // A row without diagonal grows by one below.
  matrix->NoteRowShapes(nullptr);
  const float factor = 0.0f - tau;
  for (int i = 1; i <= matrix->rows.total; ++i)
  {
    Line<float>& line = matrix->rows.data[i];
    int diagonal = 0;
    for (int s = 1; s <= line.length; ++s)
    {
      line.values[s] = line.values[s] * factor;
      if (diagonal == 0 && line.columns[s] == i)
        diagonal = s;
    }
    if (diagonal != 0)
      line.values[diagonal] = line.values[diagonal] + 1.0f;
    else
      line.Append(i, 1.0f);
  }
  return 0;
}

int FV_3d27::SetDirichlet(float value, MultiVector<float>& rhs)
{
  const int nx = matrix->rows.dims[1];
  const int ny = matrix->rows.dims[2];
  const int nz = matrix->rows.dims[3];
  auto fix = [&](int x, int y, int z) {
    const int row = x + nx * (y - 1 + ny * (z - 1));
    Line<float>& line = matrix->rows.data[row];
    for (int s = 1; s <= line.length; ++s)
      line.values[s] = 0.0f;
    matrix->Add(row, row, 1.0f);
    rhs.data[row] = value;
  };
  for (int z : {1, nz})
    for (int y = 1; y <= ny; ++y)
      for (int x = 1; x <= nx; ++x)
        fix(x, y, z);
  for (int x : {1, nx})
    for (int z = 2; z <= nz - 1; ++z)
      for (int y = 1; y <= ny; ++y)
        fix(x, y, z);
  for (int y : {1, ny})
    for (int z = 2; z <= nz - 1; ++z)
      for (int x = 2; x <= nx - 1; ++x)
        fix(x, y, z);
  return 0;
}
