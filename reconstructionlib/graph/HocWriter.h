#ifndef RECONSTRUCTIONLIB_HOCWRITER_H
#define RECONSTRUCTIONLIB_HOCWRITER_H

#include <iosfwd>

#include "reconstructionlib/graph/Link.h"
#include "reconstructionlib/graph/Structure.h"

// NEURON HOC morphology statements of a neuron graph: the structure (or the
// distal structures of the link) and everything beyond it, depth-first.
// A structure that cannot be written (no proximal structure, missing
// compartments or radii) gets "Error no CELLBODY but proximal=0" on standard
// error and is skipped with everything beyond it. Returns the number of
// structures skipped so; 0 means the whole graph was written. The stream
// operators of Structure and Link write the same text.
int WriteNeuronGraph(std::ostream& os, const Structure& s);
int WriteNeuronGraph(std::ostream& os, const Link& l);

#endif
