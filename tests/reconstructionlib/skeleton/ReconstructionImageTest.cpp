/*
 * Runs the tracer's steps on generated neuron shapes twice from identical images, once through
 * MultiCompartmentList's own methods and once through the plain reference functions, and compares
 * the resulting button and compartment lists. ImageOf turns a shape's voxel list into an ITK
 * image, and Prepared runs the shared preparation up to the chamfer distances with its output
 * swallowed. The lists of the two runs are compared by ids taken relative to each run's last
 * compartment. The test also checks that the tracer prints nothing but the unconnected-compartment
 * warning and that the cell body's distal link sits on the body compartment.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "reconstructionlib/graph/Link.h"
#include "reconstructionlib/levels/MultiCompartmentList.h"
#include "reconstructionlib/graph/Structure.h"
#include "tests/reconstructionlib/NeuronShapes.h"
#include "tests/reconstructionlib/PlainReconstruction.h"

using plain::CoutCapture;

namespace
{
InputImagePointer ImageOf(const shapes::Shape& shape, double spacing)
{
  auto image = itk::Image<unsigned short, 3>::New();
  itk::Image<unsigned short, 3>::RegionType region;
  region.SetSize({{static_cast<itk::SizeValueType>(shape.nx),
                   static_cast<itk::SizeValueType>(shape.ny),
                   static_cast<itk::SizeValueType>(shape.nz)}});
  image->SetRegions(region);
  image->Allocate();
  image->FillBuffer(0);
  InputImage::SpacingType s;
  s.Fill(spacing);
  image->SetSpacing(s);
  // Shape voxels are stored as z, y, x triples, while the ITK index is built as x, y, z.
  for (const auto& [z, y, x] : shape.voxels)
    image->SetPixel({{x, y, z}}, 255);
  return InputImage::Wrap(image.GetPointer());
}

// The tracer's steps up to the chamfer transform, output swallowed.
std::unique_ptr<MultiCompartmentList> Prepared(InputImagePointer image, const shapes::Shape& shape)
{
  auto m = std::make_unique<MultiCompartmentList>(image);
  CoutCapture quiet;
  m->createFinestCompartmentListFromScratch();
  // This Vector is indexed from 1, so body[1] to body[3] hold x, y and z.
  Vector<int> body(3);
  body[1] = static_cast<int>(shape.body.x);
  body[2] = static_cast<int>(shape.body.y);
  body[3] = static_cast<int>(shape.body.z);
  EXPECT_EQ(m->SetBodyDirectFromFinestList(body), 0);
  m->MarkBoundaryCompartments();
  m->SetNeigbour27();
  m->CalcualteAndSetDistancesFromBodyCompartmentUsingChamferFunction();
  return m;
}

// Subtracting a base id lets two separately built lists be compared by position, even when their
// absolute ids differ.
std::vector<int> RelativeIds(const std::list<Compartment*>& l, int base)
{
  std::vector<int> ids;
  for (const Compartment* c : l)
    ids.push_back(c->id - base);
  return ids;
}
} // namespace

TEST(ImageReconstruction, TracerStepsPrintNothingAndAgreeWithThePlainMethods)
{
  const std::vector<shapes::Kind> kinds = {shapes::Kind::BranchedTubes, shapes::Kind::YShape,
                                           shapes::Kind::BodyWithTwigs};
  for (shapes::Kind kind : kinds)
    for (unsigned seed = 31; seed <= 33; ++seed)
    {
      const shapes::Shape shape = shapes::Make(kind, seed);
      const std::string what = shapes::Name(kind) + " seed " + std::to_string(seed);
      // Micrometre limits at 0.36 per voxel, as the tracer's 20 and 5 are
      // for larger cells.
      const double minDist = 1.8, radius = 0.72;
      auto fast = Prepared(ImageOf(shape, 0.36), shape);
      auto slow = Prepared(ImageOf(shape, 0.36), shape);
      CompartmentList& f = *fast->levels.back();
      CompartmentList& s = *slow->levels.back();
      // Each base is taken before the tracer steps run, so ids from both runs are measured from
      // the same point of the prepared list.
      const int fastBase = f.compartments.back()->id;
      const int slowBase = s.compartments.back()->id;

      std::string printed;
      {
        CoutCapture out;
        fast->SearchLokalMaximaOfDistance27AndCreateButtonCompList();
        fast->CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther(minDist, radius);
        fast->ExtractSkeleton2();
        EXPECT_EQ(fast->WalkFromButtonsToBodyAndCreateNeuronStructure(), 0) << what;
        printed = out.Text();
      }
      // Only the warning about unconnected compartments may show (thin
      // twigs can break apart on the voxel grid).
      bool unconnected = false;
      // The slow list was prepared exactly like the fast one, so its flags decide whether the
      // warning is expected in the fast run's output.
      for (const Compartment* c : s.compartments)
        unconnected = unconnected || (c->flags & NOTCONNECTED);
      EXPECT_EQ(printed, unconnected ? "Threre are compartments which are not connected to the "
                                       "cellbody, they should be deleted!\n"
                                     : "")
          << what;
      {
        CoutCapture quiet;
        s.SearchLokalMaximaOfDistance27AndCreateButtonCompList();
        // The reference path must also report 0 from the termination check before skeletonizing
        // the list on its own.
        EXPECT_EQ(plain::CheckTerminations(s, minDist, radius), 0);
        plain::ExtractSkeleton2(s);
      }
      EXPECT_FALSE(f.ButtonCompList.empty()) << what;
      EXPECT_EQ(RelativeIds(f.ButtonCompList, fastBase), RelativeIds(s.ButtonCompList, slowBase))
          << what;
      EXPECT_EQ(RelativeIds(f.compartments, fastBase), RelativeIds(s.compartments, slowBase))
          << what;

      // Only the fast run builds a neuron structure, so the cell body is checked there.
      const Structure* cell = fast->GetCellBody();
      ASSERT_NE(cell, nullptr) << what;
      ASSERT_NE(cell->distalLink, nullptr) << what;
      EXPECT_EQ(cell->distalLink->compartment, f.bodyCompartment) << what;
    }
}
