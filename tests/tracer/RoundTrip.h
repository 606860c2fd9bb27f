#ifndef TESTS_TRACER_ROUNDTRIP_H
#define TESTS_TRACER_ROUNDTRIP_H

#include <filesystem>

#include "HocMorphology.h"
#include "NeuronCheck.h"

// Loads a HOC file the tracer wrote back through the morphology loader
// (CellLoader with our tokenizer) and expects it to rebuild what the text
// says. hoc is the same file parsed independently, neuron NEURON's report on
// it. Expected:
// - LoadHocFile gives 0 and prints its first line, one "return defention:"
//   line per header assignment and "Close file", nothing else;
// - the structures in file order, with the file's names, kinds (the cell
//   body a Cellbody, every other section a Dendrite), segment counts and
//   points, each number within half a unit of its sixth significant digit;
// - the connect statements as the tokenizer delivers them: names and end
//   numbers as written;
// - one link per parent section, in the order of their first connect,
//   named like the parent, with the parent as proximal structure and the
//   children in connect order, and no other links;
// - the cell-body position (first point of the cell body) and the largest
//   distance of any point from it within 1e-4 relative (at least 1e-4 um)
//   of NEURON's figure: NEURON keeps its points in single precision and the
//   loader sums in single precision, from numbers with six significant
//   digits.
// Files are loaded one at a time: the tokenizer has a single open file.
void ExpectLoaderRebuildsMorphology(const std::filesystem::path& hocFile,
                                    const HocMorphology& hoc, const NeuronReport& neuron);

#endif
