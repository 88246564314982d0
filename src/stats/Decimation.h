#pragma once
// Thinning a long series for drawing: a plot a thousand pixels wide cannot show a hundred
// thousand readings one by one, but it must show every peak. Per column of the plot the first,
// lowest, highest and last reading are kept, so the drawn line has the same envelope and joins
// its columns as the full one would.
#include <vector>

namespace stats {

// xs ascending, ys of the same length. The positions to draw, ascending; all of them when the
// series has no more than 4 × columns readings (or columns < 1).
std::vector<int> minMaxDecimation(const std::vector<double>& xs, const std::vector<double>& ys, int columns);

} // namespace stats
