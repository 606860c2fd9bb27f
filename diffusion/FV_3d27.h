#ifndef DIFFUSION_FV_3D27_H
#define DIFFUSION_FV_3D27_H

#include "diffusion/FilterOptions.h"
#include "diffusion/StencilLayout.h"
#include "foundation/cube/DataCube.h"
#include "foundation/containers/MultiVector.h"
#include "foundation/linearalgebra/SparseMatrix.h"
#include "foundation/cube/Volume.h"

// Vertex-centred finite volumes on trilinear hexahedral elements: assembles
// the anisotropic diffusion operator of an image into a 27-point stencil
// matrix over the grid nodes (row of node (x, y, z) is 1 + x + nx y + nx ny z).
// Geometry is in voxel units: every element is the unit cube. The diffusion
// tensor of an element (CUBE window) or node (BALL window) comes from the
// eigenpairs of the local second-moment tensor of the image.
class FV_3d27
{
public:
  SparseMatrix<float>* matrix;  // not owned; its dims are the grid's
  float lambda;
  int integrationSizeX;
  int integrationSizeY;
  int integrationSizeZ;
  GeometryType geometryType;
  int node[8];  // rows of the corners of the current element
  float ipCoord[8][2][3];
  float ipNormal[8][2][3];
  int ipNeighbour[8][2];
  float aniCoefficients[3];
  BOOL fixedCoefficients;
  DependenceType dependenceType;
  int kindOfMoments;  // 0 eigen data per element, 1 per node
  // Element-wise assembly may run two faces per 512-bit register where the
  // processor has them (same bits); off, it runs one face per register.
  bool sixteenLanes = true;

  FV_3d27(SparseMatrix<float>* matrix, int ipFlag);
  ~FV_3d27() = default;
  FV_3d27(const FV_3d27&) = delete;
  FV_3d27& operator=(const FV_3d27&) = delete;

  // Fills the face tables for ipFlag 0 (sub-face centres) or 1 (edge
  // midpoints); another flag is reported, and the sub-face centres are used.
  int fill_integration_points(int ipFlag);

  void SetLambda(float l) { lambda = l; }
  void SetAniCoefficients(float a, float b, float c);
  void SetFixedCoefficients(BOOL f) { fixedCoefficients = f; }
  void SetDependenceType(DependenceType t) { dependenceType = t; }
  void SetIntegrationSizeX(int s) { integrationSizeX = s; }
  void SetIntegrationSizeY(int s) { integrationSizeY = s; }
  void SetIntegrationSizeZ(int s) { integrationSizeZ = s; }
  void SetGeometryType(GeometryType t) { geometryType = t; }

  // Assembles the operator of the cube's image: 0, 8002 (unknown geometry),
  // 8003 (window larger than the grid, or a cube whose sizes are not the
  // matrix's) or the error of the moments.
  int discretize(DataCube& cube);
  // The same for I - tau A, in one sweep: the bits of discretize followed by
  // SetTimeDependent(tau).
  int discretize(DataCube& cube, float tau);
  // The matrix becomes I - tau A.
  int SetTimeDependent(float tau);
  // Rows of the boundary nodes become identity rows, rhs there `value`.
  int SetDirichlet(float value, MultiVector<float>& rhs);

  // Adds every element's fluxes into the emptied matrix from eigen data
  // already at hand (flat layout: eigenvalue k of entry e at values[3e + k],
  // eigenvector k at vectors[9e + 3k ..]), then scales the boundary rows.
  // kindOfMoments says whether entries are elements or nodes.
  void AssembleFromEigenData(const float* values, const float* vectors);
  // The same for I - tau A (as if SetTimeDependent(tau) followed).
  void AssembleFromEigenData(const float* values, const float* vectors, float tau);

private:
  // Component c of the gradient of corner a's shape function at the point of
  // face q of owner p: gradient[p][q][c][a] (corners contiguous).
  float gradient[8][2][3][8];

  void FillGradients();
  // tau: nullptr for A, else the time step of I - tau A.
  int Discretize(DataCube& cube, const float* tau);
  void Assemble(const float* values, const float* vectors, const float* tau);
  // The element sweep: lays out each node's row before its first element,
  // adds the fluxes and finishes each row after its last element.
  void AddElementFluxes(const GridSides& sides, const float* values, const float* vectors,
                        const float* tau);
  // Window sizes made even for CUBE windows (with the warning line).
  void AdaptWindowSizes();
  int ComputeEigenData(DataCube& cube, float* values, float* vectors);
};

#endif
