// Contour lines of a surface sampled on a grid, by marching squares: for each cell, the pieces of
// line where the surface crosses a level, in grid units. The grade's pictures draw them; what
// they are drawn with (SVG) is the page's business.
#pragma once

#include <vector>

namespace meresszim::teacher {

struct ContourSegment {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // grid units: x along the first index, y along the second
};

// grid[i][j] is the surface at (i, j); every row has the same length, at least 2 × 2.
std::vector<ContourSegment> ContourSegments(const std::vector<std::vector<double>>& grid, double level);

}  // namespace meresszim::teacher
