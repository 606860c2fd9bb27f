#ifndef TRACER_RECONSTRUCTIONRUN_H
#define TRACER_RECONSTRUCTIONRUN_H

#include "foundation/containers/SystemVector.h"
#include "reconstructionlib/compartment/InputImage.h"

class Cellbody;

// Runs the tracer's fixed sequence of reconstruction steps over the image.
// 0 and the cell body of the neuron graph; the body placement's code (11002)
// when no compartment holds the position; 1 when the finest list cannot be
// built or the walk to the body fails.
int CreateReconstruction(InputImagePointer image, Vector<int> position, Cellbody** cellbody);

#endif
