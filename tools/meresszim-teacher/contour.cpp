/*
 * Marching squares: each cell's four edges are tested for a sign change of surface minus level,
 * crossings are placed by linear interpolation along the edge, and consecutive crossings are
 * paired into segments in grid units.
 */
#include "contour.h"

#include <utility>

namespace meresszim::teacher {

std::vector<ContourSegment> ContourSegments(const std::vector<std::vector<double>>& grid, double level) {
  std::vector<ContourSegment> segments;
  if (grid.size() < 2 || grid.front().size() < 2) return segments;
  const std::size_t rows = grid.size(), columns = grid.front().size();
  for (std::size_t i = 0; i + 1 < rows; ++i)
    for (std::size_t j = 0; j + 1 < columns; ++j) {
      // The corners counter-clockwise from (i, j); a crossing on an edge where the sign changes.
      const double corner[4] = {grid[i][j], grid[i + 1][j], grid[i + 1][j + 1], grid[i][j + 1]};
      const double cx[4] = {0, 1, 1, 0}, cy[4] = {0, 0, 1, 1};
      std::vector<std::pair<double, double>> crossings;
      for (int e = 0; e < 4; ++e) {
        const double a = corner[e] - level, b = corner[(e + 1) % 4] - level;
        if ((a < 0) == (b < 0)) continue;
        // Opposite signs keep a − b nonzero; a = −1, b = 3 gives t = 0.25, a quarter of the way
        // along the edge.
        const double t = a / (a - b);
        crossings.emplace_back(static_cast<double>(i) + cx[e] + t * (cx[(e + 1) % 4] - cx[e]),
                               static_cast<double>(j) + cy[e] + t * (cy[(e + 1) % 4] - cy[e]));
      }
      // Two crossings make one segment; four, in a saddle cell, make two, paired in the order of
      // the edges.
      for (std::size_t k = 0; k + 1 < crossings.size(); k += 2)
        segments.push_back(
            {crossings[k].first, crossings[k].second, crossings[k + 1].first, crossings[k + 1].second});
    }
  return segments;
}

}  // namespace meresszim::teacher
