/*
 * Builds the neuron graph for the tracer by running a fixed sequence of steps on one
 * MultiCompartmentList made from the image: finest compartments, cell body placement at the given
 * position, boundary marking, 27-neighbourhoods, chamfer distances from the body, termination
 * search and filtering, skeletonisation, the walk from terminations to the body, and radius
 * measurement. Every step acts on that one list, so each sees the state the earlier steps left in
 * it. Any failure returns at once and skips every later step.
 */
#include "tracer/ReconstructionRun.h"

#include <iostream>

#include "reconstructionlib/levels/MultiCompartmentList.h"
#include "reconstructionlib/graph/Structure.h"
#include "tracer/TracerSettings.h"

// `*cellbody` is written only on the success path, so on any non-zero result the caller's pointer
// keeps the value it had.
int CreateReconstruction(InputImagePointer image, Vector<int> position, Cellbody** cellbody)
{
  // Lives until the process ends, like the neuron graph built on it.
  auto* list = new MultiCompartmentList(image, EmptyCallBackFunction);

  std::cout << "reconstruction::TreeGenerationDetectTerminations::One level approach, one voxel "
               "= one compartment"
            << std::endl;
  if (list->createFinestCompartmentListFromScratch() != 0)
  {
    std::cerr << "The compartments of the stack could not be created; reconstruction stopped."
              << std::endl;
    return 1;
  }

  std::cout << "Set Cellbody" << std::endl;
  // A non-zero placement code is passed on unchanged rather than mapped to 1, so the caller can
  // tell a misplaced body from other failures.
  const int placed = list->SetBodyDirectFromFinestList(position);
  if (placed != 0)
    return placed;

  std::cout << "reconstruction::TreeGenerationDetectTerminations::Mark boundary compartments"
            << std::endl;
  list->MarkBoundaryCompartments();

  std::cout << "reconstruction::TreeGenerationDetectTerminations::SetNeigbours27()" << std::endl;
  list->SetNeigbour27();

  std::cout << "reconstruction::TreeGenerationDetectTerminations::Calculate and set distances "
               "from cellbody using champfer function"
            << std::endl;
  list->CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();

  std::cout << "reconstruction::TreeGenerationDetectTerminations::Search for dendrite terminations"
            << std::endl;
  list->SearchLokalMaximaOfDistance27AndCreateButtonCompList();

  std::cout << "reconstruction::TreeGenerationDetectTerminations::Check if dendrite terminations "
               "are meaningfull"
            << std::endl;
  // Both limits come from TracerSettings and are passed as given.
  list->CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(MinDistanceFromBodyInQm,
                                                                   MinDendriteLengthInQm);

  std::cout << "Reconstruction::TreeGenerationCreateNervecell::Skeletonization" << std::endl;
  list->ExtractSkeleton2();

  std::cout << "Reconstruction::TreeGenerationCreateNervecell::Detect crosssings and write neuron "
               "data set."
            << std::endl;
  if (list->WalkFromButtonsToBodyAndCreateNeuronStructure() != 0)
  {
    std::cout << "Error durring reconstruction" << std::endl;
    return 1;
  }

  std::cout << "Reconstruction::TreeGenerationCreateNervecell::MeasureRadii" << std::endl;
  // The radii are measured on the body the walk has just linked to the neuron structure.
  list->GetCellBody()->measureRadii(RadiusThreshold);
  std::cout << "Finished measure radius" << std::endl << std::endl;

  std::cout << "Reconstruction::TreeGenerationCreateNervecell::Finished Reconstruction!"
            << std::endl;
  *cellbody = static_cast<Cellbody*>(list->GetCellBody());
  return 0;
}
