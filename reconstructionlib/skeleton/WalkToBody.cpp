/*
 * Builds the neuron graph once every termination has walked to the body. After the distances are
 * recalculated, each button compartment marches to the body and receives a Button; the body
 * compartment receives the Cellbody. Each compartment flagged BIFURCATION gets a Link and joins
 * LinkCompList. Then each button marches to the next flagged compartment and is tied to that link
 * together with its path. Each other link compartment is joined to the next link below it by a
 * Dendrite, and the body's link is tied to the Cellbody. The second marches look up links, so the
 * links must exist first. Any failure prints its message and the compartment, then returns 1.
 */
#include <iostream>
#include <list>

#include "reconstructionlib/compartment/Compartment.h"
#include "reconstructionlib/levels/CompartmentList.h"
#include "reconstructionlib/graph/Link.h"
#include "reconstructionlib/graph/Structure.h"

// The walk from every termination down the distance field to the body, and
// the neuron graph built from the branch points it marks.

namespace
{
// Reports a failure of the walk: its message, then the dump of the
// compartment it concerns; the walk then ends with 1.
int WalkFailure(const char* message, const Compartment* c)
{
  std::cout << message << std::endl;
  std::cout << *c;
  return 1;
}
} // namespace

// Clears every compartment's pass counts and BIFURCATION flag; it always returns 0.
int CompartmentList::ResetNrOfPassingThroughAndBifurcationFlag()
{
  for (Compartment* c : compartments)
  {
    c->ResetPassingThroughCounts();
    c->flags &= ~BIFURCATION;
  }
  return 0;
}

int CompartmentList::WalkFromButtonsToBodyAndCreateNeuronStructure()
{
  // Without a body nothing is built: the message goes to the error stream and the result is 1.
  if (bodyCompartment == nullptr)
  {
    std::cerr << "No body compartment: there is no cell body to walk to." << std::endl;
    return 1;
  }
  // The walks follow the distance field, so it is brought up to date before the first march.
  ResetAndCalcualteChamferDistancesUnlessExact();

  // Walks and buttons: every walk records itself on the compartments it passes
  // and marks where it joins a path at least as used.
  for (Compartment* b : ButtonCompList)
  {
    if (b->MarchToAndAddPassingThroughs(bodyCompartment) != 0)
      return WalkFailure("Colud not find way for Termination Comp:", b);
    if constexpr (!ImagePath)
      std::cout << "Create new button structure...";
    Button* button = new Button();
    button->SetCompartment(b);
    b->SetStructure(button);
    if constexpr (!ImagePath)
      std::cout << "..done" << std::endl;
  }

  if constexpr (!ImagePath)
    std::cout << "Create Cellbody!" << std::endl;
  Cellbody* body = new Cellbody();
  cellBody = body;
  body->SetCompartment(bodyCompartment);
  bodyCompartment->SetStructure(body);

  if constexpr (!ImagePath)
  {
    std::cout << "Create list for links" << std::endl;
    std::cout << "The cellbody compartent is connected to root link and to the cellbody structure"
              << std::endl;
  }
  // The body is in LinkCompList only if it carries BIFURCATION, and only then is the body branch
  // below reached.
  for (Compartment* c : compartments)
  {
    if (!(c->flags & BIFURCATION))
      continue;
    LinkCompList.push_back(c);
    Link* link = new Link();
    link->compartment = c;
    c->SetLink(link);
  }

  if constexpr (!ImagePath)
    std::cout << "walk from button to nearest link and connect button via dendrite structure with "
                 "link"
              << std::endl;
  for (Compartment* b : ButtonCompList)
  {
    std::list<Compartment*> path;
    // MarchToNext gives the next compartment flagged BIFURCATION and fills path with what it
    // passes; nullptr means none was found.
    Compartment* below = b->MarchToNext(BIFURCATION, path);
    if (below == nullptr)
      return WalkFailure("Colud not find way to for Comp:", b);
    if (b->GetStructure() == nullptr)
      return WalkFailure("This button has no structure!:", b);
    if (below->GetLink() == nullptr)
      return WalkFailure("This linkComp has no link!:", below);
    // Both directions are set: the link lists the button as distal, and the button names the link
    // as proximal.
    below->GetLink()->AddDistalStructure(b->GetStructure());
    b->GetStructure()->SetProximalLink(below->GetLink());
    b->GetStructure()->SetGeometricComps(path);
  }

  if constexpr (!ImagePath)
    std::cout << "walk from link to link and connect them via a dendrite structure" << std::endl;
  for (Compartment* c : LinkCompList)
  {
    // The body's own link is the root: its proximal side is the Cellbody rather than a dendrite.
    if (c == bodyCompartment)
    {
      if constexpr (!ImagePath)
        std::cout << "Now connect cellbody structure with root link and vice versa" << std::endl;
      if (c->GetLink() == nullptr)
        return WalkFailure("This LinkComp has no link!:", c);
      c->GetLink()->SetProximalStructure(body);
      body->SetDistalLink(c->GetLink());
      continue;
    }
    if (c->GetLink() == nullptr)
      return WalkFailure("This LinkComp has no link!:", c);
    std::list<Compartment*> path;
    Compartment* below = c->MarchToNext(BIFURCATION, path);
    if (below == nullptr)
      return WalkFailure("Colud not find way to Link for Comp:", c);
    if (below->GetLink() == nullptr)
      return WalkFailure("This linkComp has no link!:", below);
    // The dendrite runs from the link below (proximal) to this compartment's link (distal) and
    // keeps the path between them.
    Dendrite* dendrite = new Dendrite();
    dendrite->SetProximalLink(below->GetLink());
    dendrite->SetDistalLink(c->GetLink());
    dendrite->SetGeometricComps(path);
    below->GetLink()->AddDistalStructure(dendrite);
    c->GetLink()->SetProximalStructure(dendrite);
  }

  if constexpr (!ImagePath)
    std::cout << "Finished reconstruction" << std::endl;
  return 0;
}
