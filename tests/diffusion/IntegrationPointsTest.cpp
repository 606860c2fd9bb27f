#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "diffusion/IntegrationPoints.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

struct Table
{
  float coord[8][2][3];
  float normal[8][2][3];
  int neighbour[8][2];
  int Fill(int flag) { return fill_integration_points(flag, coord, normal, neighbour); }
};

// Corner a sits at (a & 1, (a >> 1) & 1, (a >> 2) & 1).
float CornerCoordinate(int a, int axis) { return static_cast<float>((a >> axis) & 1); }

TEST(IntegrationPoints, EveryFaceSeparatesItsOwnerFromANeighbourAlongItsNormal)
{
  for (int flag : {0, 1}) {
    Table t;
    ASSERT_EQ(t.Fill(flag), 0);
    int faces = 0;
    for (int p = 0; p < 8; ++p)
      for (int f = 0; f < 2; ++f) {
        const int n = t.neighbour[p][f];
        if (n < 0) {
          EXPECT_GE(p, 4);
          EXPECT_EQ(f, 1);
          for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(t.coord[p][f][a], -1.0f);
            EXPECT_EQ(t.normal[p][f][a], 0.0f);
          }
          continue;
        }
        ++faces;
        for (int a = 0; a < 3; ++a) {
          // The normal is the unit step from owner to neighbour; the point
          // lies half-way between them on that axis.
          EXPECT_EQ(t.normal[p][f][a], CornerCoordinate(n, a) - CornerCoordinate(p, a));
          if (t.normal[p][f][a] != 0.0f)
            EXPECT_EQ(t.coord[p][f][a], 0.5f);
          else if (flag == 0)
            EXPECT_EQ(std::fabs(t.coord[p][f][a] - CornerCoordinate(p, a)), 0.25f);
          else
            EXPECT_EQ(t.coord[p][f][a], CornerCoordinate(p, a));
        }
      }
    EXPECT_EQ(faces, 12);
  }
}

TEST(IntegrationPoints, SubFaceCentresOfCornerZeroAndEdgeMidpointsDiffer)
{
  Table t;
  t.Fill(0);
  EXPECT_EQ(t.coord[0][0][0], 0.5f);
  EXPECT_EQ(t.coord[0][0][1], 0.25f);
  EXPECT_EQ(t.coord[3][1][0], 0.75f);
  t.Fill(1);
  EXPECT_EQ(t.coord[0][0][1], 0.0f);
  EXPECT_EQ(t.coord[0][1][2], 0.5f);
  EXPECT_EQ(t.coord[3][1][0], 1.0f);
}

TEST(IntegrationPoints, UnknownFlagIsReportedAndFallsBackToSubFaceCentresInsteadOfLeavingPointsUnset)
{
  Table expected;
  expected.Fill(0);
  Table t;
  for (int p = 0; p < 8; ++p)
    for (int f = 0; f < 2; ++f)
      for (int a = 0; a < 3; ++a)
        t.coord[p][f][a] = std::nanf("");
  CaptureStdout();
  EXPECT_EQ(t.Fill(7), 1);
  EXPECT_EQ(GetCapturedStdout(), "FV_3d27::Unknown kind of integration point flag specified!\n\n");
  for (int p = 0; p < 8; ++p)
    for (int f = 0; f < 2; ++f) {
      EXPECT_EQ(t.neighbour[p][f], expected.neighbour[p][f]);
      for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(t.coord[p][f][a], expected.coord[p][f][a]);
        EXPECT_EQ(t.normal[p][f][a], expected.normal[p][f][a]);
      }
    }
}

}  // namespace
