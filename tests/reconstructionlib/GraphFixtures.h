#ifndef TESTS_RECONSTRUCTIONLIB_GRAPHFIXTURES_H
#define TESTS_RECONSTRUCTIONLIB_GRAPHFIXTURES_H

#include <memory>
#include <vector>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/graph/Link.h"
#include "reconstructionlib/graph/Structure.h"
#include "tests/reconstructionlib/CompartmentFixtures.h"

// Neuron graphs built by hand over voxel compartments, for the writers of
// the graph.
namespace graphfixtures
{
using fixtures::Ints;

// Voxel compartments over a cube of spacing 0.36 whose voxels are all
// background, so that the cell body's measured radius is that of a single
// foreground voxel wherever one is set.
class Graph
{
public:
  Graph() : cube(3)
  {
    Vector<double> spacing(3);
    spacing[1] = spacing[2] = spacing[3] = 0.36;
    cube.SetCubeSizeAndSpaceing(Ints(32, 32, 8), spacing);
    cube.MallocCube();
  }

  Compartment* Voxel(int x, int y, int z)
  {
    comps.push_back(std::make_unique<Compartment>(&cube, 1, Ints(x, y, z), Ints(1, 1, 1),
                                                  nullptr, -1));
    return comps.back().get();
  }

  // A link at compartment c with proximal structure p, set as p's distal link.
  Link* LinkAfter(Structure* p, Compartment* c)
  {
    links.push_back(std::make_unique<Link>());
    Link* l = links.back().get();
    l->compartment = c;
    l->proximalStructure = p;
    p->distalLink = l;
    return l;
  }

  template <class Kind>
  Kind* Add(Link* proximal)
  {
    structures.push_back(std::make_unique<Kind>());
    Kind* s = static_cast<Kind*>(structures.back().get());
    if (proximal != nullptr) {
      s->proximalLink = proximal;
      proximal->distalStructures.push_back(s);
    }
    return s;
  }

  DataCube cube;

private:
  std::vector<std::unique_ptr<Compartment>> comps;
  std::vector<std::unique_ptr<Link>> links;
  std::vector<std::unique_ptr<Structure>> structures;
};

// The cell body on the single foreground voxel (10, 20, 3).
inline Cellbody* BodyAt10_20_3(Graph& g)
{
  Cellbody* body = g.Add<Cellbody>(nullptr);
  body->compartment = g.Voxel(10, 20, 3);
  g.cube.SetData(10, 20, 3, 255.0f);
  return body;
}
} // namespace graphfixtures

#endif
