#ifndef RECONSTRUCTIONLIB_GRAPHEXPORT_H
#define RECONSTRUCTIONLIB_GRAPHEXPORT_H

#include <ostream>

#include "foundation/cube/DataCube.h"
#include "reconstructionlib/graph/Link.h"
#include "reconstructionlib/graph/Structure.h"

// Two further ways of putting the neuron graph out, walking it as the HOC
// writer does and with the same points (GraphPoints.h). A structure that
// cannot be written (no proximal structure, missing compartments or radii)
// gets "Error no CELLBODY but proximal=0" on standard output and is skipped
// with everything beyond it; its siblings are still written. The result is
// 1 when something was skipped so, else 0.

// A line model for OpenDX: one line per vertex in radii (the radius) and
// positions ("x y z" in physical units), one line per edge in edges (the
// numbers of its two vertices). A vertex's number is the counter's value
// just after it was raised for it; the first point of s is joined to the
// vertex numbered joining. The link version joins its structures to the
// counter's value on entry.
int createDataForDX(std::ostream& radii, std::ostream& positions, std::ostream& edges,
                    int& counter, int& joining, const Structure& s);
int createDataForDX(std::ostream& radii, std::ostream& positions, std::ostream& edges,
                    int& counter, const Link& l);

// Rasterization: a ball of the point's radius (in the cube's spacing units)
// around every point (in voxel units), drawn with drawBall.
int writeToDataCube(DataCube* cube, const Structure& s);
int writeToDataCube(DataCube* cube, const Link& l);

// Sets to 1.0 every voxel of the cube within r of the voxel at the centre
// (elements 1..3, in voxel units, truncated to voxel indices): the voxel
// offsets (a, b, k) whose physical length, with the cube's spacing, is at
// most r. Only voxels inside the cube are visited; a negative or NaN r
// draws nothing. Returns 0.
int drawBall(DataCube* cube, Vector<double> centre, double r);

#endif
