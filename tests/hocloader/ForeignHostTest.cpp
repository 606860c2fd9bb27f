// A host program built without the tracer's compile definitions (this file
// is compiled with NEURO_BLA_VECTOR undefined) links the loader and reads
// the structures, points and cell-body position it hands out.
#include <gtest/gtest.h>

#include <cstdio>

#include "HocFixtures.h"
#include "hocloader/CellLoader.h"

#ifdef NEURO_BLA_VECTOR
#error "this host must be compiled without NEURO_BLA_VECTOR"
#endif

TEST(ForeignHost, HostCompiledWithoutTheVectorDefinitionReadsPointsInsteadOfCrashing)
{
  ScratchFolder dir;
  const std::string path = hocfixtures::WriteHoc(dir, hocfixtures::SpindlowCell(), "neuron.hoc");
  CellLoader loader;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(loader.LoadHocFile(path.c_str()), 0);
  std::fflush(stdout);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(loader.structures.front()->points.size(), 2u);
  const auto& second = loader.structures.front()->points.back();
  EXPECT_EQ(second.length, 4);
  EXPECT_DOUBLE_EQ(second[3], 3.78);
  EXPECT_DOUBLE_EQ(second[4], 4.5);
  const auto position = loader.GetCellbodyPosition();
  EXPECT_EQ(position.length, 3);
  EXPECT_DOUBLE_EQ(position[1], 60.66);
  EXPECT_DOUBLE_EQ(position[2], 44.1);
  EXPECT_DOUBLE_EQ(position[3], 3.6);
}
