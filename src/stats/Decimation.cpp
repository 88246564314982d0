/*
 * Reduces points to at most four per screen column — first, lowest, highest and last of each
 * consecutive run of one column — so peaks survive. The returned indices are in ascending order.
 */
#include "stats/Decimation.h"

#include <algorithm>

namespace stats {

std::vector<int> minMaxDecimation(const std::vector<double>& xs, const std::vector<double>& ys, int columns)
{
    const int n = int(std::min(xs.size(), ys.size()));
    std::vector<int> keep;
    // Returns every index when the points are few, columns is invalid, or the last x is not past
    // the first.
    if (columns < 1 || n <= 4 * columns || xs[n - 1] <= xs[0]) {
        keep.resize(std::size_t(n));
        for (int i = 0; i < n; ++i)
            keep[std::size_t(i)] = i;
        return keep;
    }
    keep.reserve(std::size_t(4 * columns));
    const double x0 = xs[0];
    const double width = xs[n - 1] - x0;
    int i = 0;
    while (i < n) {
        // Clamped because the last point maps to exactly `columns`.
        const int column = std::min(columns - 1, int((xs[i] - x0) / width * columns));
        int first = i, low = i, high = i, last = i;
        for (++i; i < n && std::min(columns - 1, int((xs[i] - x0) / width * columns)) == column; ++i) {
            if (ys[i] < ys[low])
                low = i;
            if (ys[i] > ys[high])
                high = i;
            last = i;
        }
        int picked[] = {first, low, high, last};
        std::sort(std::begin(picked), std::end(picked));
        for (int p : picked)
            if (keep.empty() || keep.back() != p)
                keep.push_back(p);
    }
    return keep;
}

} // namespace stats
