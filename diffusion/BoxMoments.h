#ifndef DIFFUSION_BOXMOMENTS_H
#define DIFFUSION_BOXMOMENTS_H

#include "diffusion/BoxWindowSums.h"
#include "foundation/cube/DataCube.h"
#include "foundation/cube/MomentCube.h"

enum class PlaneSumOrder { Running, Direct };

// Mass, centre of mass and central second moments of the box window of
// every position (cell or node, as the axes say) of a 3-D cube, into
// `moments`, which this sizes (positions per axis, the cube's spacing) and
// allocates: 0, or 1003 when it cannot be allocated. The cube is read plane
// by plane: each integrand is evaluated once per voxel and plane, and every
// plane sum is added to the positions whose windows hold the plane, so each
// moment collects its plane sums in ascending z.
int ComputeBoxMoments(DataCube& cube, const WindowAxis& x, const WindowAxis& y,
                      const WindowAxis& z, PlaneSumOrder order, MomentCube& moments);

#endif
