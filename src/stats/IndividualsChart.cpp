/*
 * Computes the moving ranges of a series and, from them and the readings' mean, the centre line
 * and limits of an I-MR chart. imrLimits gets its ranges from movingRanges, so both skip empty
 * values in the same way.
 */
#include "stats/IndividualsChart.h"

#include <cmath>

namespace stats {

Series movingRanges(const Series& values)
{
    Series ranges(values.size());
    // previous holds the last non-empty reading, not the last position, so {50, —, 52} gives the
    // ranges {—, —, 2}.
    std::optional<double> previous;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i])
            continue;
        if (previous)
            ranges[i] = std::fabs(*values[i] - *previous);
        previous = values[i];
    }
    return ranges;
}

ImrLimits imrLimits(const Series& values)
{
    ImrLimits limits;
    double sum = 0;
    for (const std::optional<double>& v : values) {
        if (v) {
            sum += *v;
            ++limits.count;
        }
    }
    if (limits.count == 0)
        return limits;
    limits.centre = sum / limits.count;

    double rangeSum = 0;
    int rangeCount = 0;
    for (const std::optional<double>& r : movingRanges(values)) {
        if (r) {
            rangeSum += *r;
            ++rangeCount;
        }
    }
    // With a single reading there is no moving range, so the limits collapse onto the centre and
    // meanMovingRange stays 0.
    if (rangeCount == 0) {
        limits.upper = limits.lower = limits.centre;
        return limits;
    }
    // For example, 50, 52 and 51 give centre 51 and ranges 2 and 1, so the mean range is 1.5, the
    // limits are 47.01 … 54.99 and the moving range's upper limit is 4.9005.
    limits.meanMovingRange = rangeSum / rangeCount;
    limits.upper = limits.centre + kImrE2 * limits.meanMovingRange;
    limits.lower = limits.centre - kImrE2 * limits.meanMovingRange;
    limits.movingRangeUpper = kImrD4 * limits.meanMovingRange;
    return limits;
}

} // namespace stats
