#ifndef DIFFUSION_INTEGRATION_H
#define DIFFUSION_INTEGRATION_H

#include "diffusion/Integrant.h"
#include "foundation/cube/DataCube.h"
#include "foundation/cube/Volume.h"

// Sums an integrand over a window of a data cube: a box (CUBE: start and
// extent, 0-based, may reach outside the cube) or an ellipsoid (BALL: centre
// and radii), whose voxels count with the fraction of their volume inside.
// Voxels outside the cube are left out, nothing is renormalised. The ball
// weights are cached for the radii they were computed for.
class Integration
{
public:
  DataCube weights;  // bounding box of the last ball, one weight per voxel
  Integrant* integrant;  // not owned
  DataCube* datacube;  // not owned
  int ballRadX;
  int ballRadY;
  int ballRadZ;
  int ballRadSet;  // 1 once weights holds computed weights
  int ballItDepth;
  int ballRefinement;

  Integration();
  Integration(DataCube* cube, Integrant* integrant);
  Integration(const Integration&) = delete;
  Integration& operator=(const Integration&) = delete;
  ~Integration() = default;

  void SetDatacube(DataCube* cube) { datacube = cube; }
  void SetIntegrant(Integrant* i) { integrant = i; }
  void SetBallItDepht(int depth) { ballItDepth = depth; }
  void SetBallRefinement(int refinement) { ballRefinement = refinement; }
  int GetBallRadX() const { return ballRadX; }
  int GetBallRadY() const { return ballRadY; }
  int GetBallRadZ() const { return ballRadZ; }
  int GetBallRadSet() const { return ballRadSet; }

  // 0, 4001 (unknown window shape), 4003 (dimension neither 2 nor 3), 4004
  // (window and cube differ in dimension; sum untouched), or 1003 when the
  // ball weights cannot be allocated.
  int execute(float& sum, Volume& window);
  int execute2d(float& sum, Volume& window);
  int execute3d(float& sum, Volume& window);

  // Weights of the ball's bounding box; 0, or 1003 when they cannot be
  // allocated (no weights are then held).
  int computeBallWeights3d(Volume& ball);
  int computeBallWeights2d(Volume& ball);

  // The part of the box [x0, x1] x [y0, y1] x [z0, z1] of volume vol inside
  // the ellipsoid with centre c and radii r, refined `depth` times into
  // `refinement`^3 sub-boxes where the surface cuts a box.
  float calculate_locale_volume(float cx, float cy, float cz, float rx, float ry, float rz,
                                float vol, float x0, float x1, float y0, float y1, float z0,
                                float z1, int depth, int refinement);
  float calculate_locale_volume(float cx, float cy, float rx, float ry, float vol, float x0,
                                float x1, float y0, float y1, int depth, int refinement);

private:
  int ExecuteWindow(int dim, float& sum, Volume& window);
  float SumBox(int dim, const int lo[3], const int hi[3], const int origin[3], bool weighted);
  // Drops the weights and prepares a zeroed box around the ball; 0 or 1003.
  int ResetWeights(Volume& ball);
};

#endif
