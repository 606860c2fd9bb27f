#ifndef DIFFUSION_INTEGRATIONPOINTS_H
#define DIFFUSION_INTEGRATIONPOINTS_H

// The 12 inner faces of the dual mesh in a unit hexahedral element, each
// owned by one corner (corners 0..3 own two, 4..7 one): the face's point in
// unit-element coordinates, its unit normal from the owner towards the
// neighbour corner, and that neighbour. An absent second face has the point
// (-1, -1, -1), the normal 0 and the neighbour -1.
//
// ipFlag 0 puts the points at the sub-face centres, 1 at the edge
// midpoints. Any other flag is reported on standard output and gets the
// points of flag 0, so that no caller reads unset points; the result is
// then 1, else 0.
int fill_integration_points(int ipFlag, float ipCoord[8][2][3], float ipNormal[8][2][3],
                            int ipNeighbour[8][2]);

#endif
