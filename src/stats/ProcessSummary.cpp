#include "stats/ProcessSummary.h"

#include <algorithm>
#include <cmath>

namespace stats {

ProcessSummary summarise(const Series& values, const Norm& norm)
{
    ProcessSummary s;
    double sum = 0, lo = 0, hi = 0;
    int outside = 0;
    for (const std::optional<double>& v : values) {
        if (!v)
            continue;
        lo = s.count == 0 ? *v : std::min(lo, *v);
        hi = s.count == 0 ? *v : std::max(hi, *v);
        sum += *v;
        if (norm.outside(*v))
            ++outside;
        ++s.count;
    }
    if (s.count == 0)
        return s;
    const double mean = sum / s.count;
    s.mean = mean;
    s.min = lo;
    s.max = hi;
    if (norm.any())
        s.outsideShare = double(outside) / s.count;
    if (s.count < 2)
        return s;

    // Deviations from the mean rather than a running sum of squares: readings near 50 with a
    // spread of tenths would lose their digits in the difference of two large sums.
    double squares = 0;
    for (const std::optional<double>& v : values)
        if (v)
            squares += (*v - mean) * (*v - mean);
    s.stdDev = std::sqrt(squares / (s.count - 1));

    const ImrLimits limits = imrLimits(values);
    const double sigma = limits.meanMovingRange / kImrD2;
    if (norm.lower && norm.upper && sigma > 0) {
        s.cp = (*norm.upper - *norm.lower) / (6.0 * sigma);
        s.cpk = std::min(*norm.upper - mean, mean - *norm.lower) / (3.0 * sigma);
    }
    return s;
}

} // namespace stats
