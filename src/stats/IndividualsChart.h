#pragma once
// Limits of an individuals and moving-range (I-MR) chart over a series of single readings in
// time order. Plain arithmetic: no widgets, no database.
#include <optional>
#include <vector>

namespace stats {

// Readings in time order; an empty value (a sample without a reading) is skipped everywhere,
// so the moving range joins the readings on either side of it.
using Series = std::vector<std::optional<double>>;

// Shewhart's constants for moving ranges of two: the individuals' limits lie 2.66 mean moving
// ranges from the centre, the moving range's upper limit at 3.267 of its mean; d2 turns the
// mean moving range into the process's short-term standard deviation.
inline constexpr double kImrE2 = 2.66;
inline constexpr double kImrD4 = 3.267;
inline constexpr double kImrD2 = 1.128;

struct ImrLimits {
    int count = 0;               // readings the limits were computed over
    double centre = 0;           // their mean
    double meanMovingRange = 0;  // mean of |x[i] - x[i-1]| over consecutive readings
    double upper = 0;            // centre + 2.66 × meanMovingRange
    double lower = 0;            // centre - 2.66 × meanMovingRange
    double movingRangeUpper = 0; // 3.267 × meanMovingRange; the moving range's lower limit is 0

    // A moving range needs two readings; with fewer there are no limits.
    bool valid() const { return count >= 2; }
    // One sigma of the chart's zones: a third of the distance from the centre to a limit, so
    // "beyond three sigma" and "outside the control limits" are one and the same.
    double sigma() const { return (upper - centre) / 3.0; }
};

ImrLimits imrLimits(const Series& values);

// The moving range at each position: |x - previous reading|; empty at the first reading and
// wherever the value is empty.
Series movingRanges(const Series& values);

} // namespace stats
