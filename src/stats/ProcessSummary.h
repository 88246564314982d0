#pragma once
// What a laboratory head reads beside a control chart: count, mean, spread, extremes, the share
// of readings outside the grade's norm and, when the norm has both limits, Cp and Cpk.
#include "stats/IndividualsChart.h"

#include <optional>

namespace stats {

// A grade's norm of whiteness; either limit may be absent. A reading on a limit is within.
struct Norm {
    std::optional<double> lower, upper;
    bool any() const { return lower || upper; }
    bool outside(double value) const { return (lower && value < *lower) || (upper && value > *upper); }
};

struct ProcessSummary {
    int count = 0;
    std::optional<double> mean, min, max;
    std::optional<double> stdDev;        // sample standard deviation (n - 1); two readings at least
    std::optional<double> outsideShare;  // 0..1 of the readings outside the norm; needs a limit
    // Capability against the norm, with the short-term sigma of the readings (mean moving range
    // / d2), as for an individuals chart: Cp = (U - L) / 6σ, Cpk = min(U - mean, mean - L) / 3σ.
    // Only with both limits and a sigma above zero.
    std::optional<double> cp, cpk;
};

ProcessSummary summarise(const Series& values, const Norm& norm);

} // namespace stats
