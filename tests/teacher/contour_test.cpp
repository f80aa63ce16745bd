// Contour lines by marching squares on small grids whose answer is known.
#include "contour.h"

#include <gtest/gtest.h>

namespace meresszim::teacher {
namespace {

TEST(Contour, APlaneIsCutAlongAStraightLine) {
  // z = i on a 3 × 3 grid: the level 0.5 crosses every cell of the first column of cells at x = 0.5.
  const std::vector<std::vector<double>> grid = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
  const std::vector<ContourSegment> segments = ContourSegments(grid, 0.5);
  ASSERT_EQ(segments.size(), 2u);
  for (const ContourSegment& s : segments) {
    EXPECT_DOUBLE_EQ(s.x1, 0.5);
    EXPECT_DOUBLE_EQ(s.x2, 0.5);
    EXPECT_DOUBLE_EQ(std::abs(s.y2 - s.y1), 1.0);
  }
  EXPECT_TRUE(ContourSegments(grid, 5).empty());     // above the surface
  EXPECT_TRUE(ContourSegments({{1}}, 0.5).empty());  // no cell
}

TEST(Contour, APeakIsRingedInItsFourCells) {
  const std::vector<std::vector<double>> grid = {{0, 0, 0}, {0, 4, 0}, {0, 0, 0}};
  const std::vector<ContourSegment> segments = ContourSegments(grid, 2);
  ASSERT_EQ(segments.size(), 4u);
  for (const ContourSegment& s : segments)
    for (const auto& [x, y] : {std::pair{s.x1, s.y1}, std::pair{s.x2, s.y2}})
      EXPECT_DOUBLE_EQ(std::abs(x - 1) + std::abs(y - 1), 0.5) << x << "," << y;  // halfway to each neighbour
}

}  // namespace
}  // namespace meresszim::teacher
