#pragma once
// The usual run rules of a Shewhart chart, checked over a series against given I-MR limits
// (computed over the series itself or over a baseline the operator fixed).
#include "stats/IndividualsChart.h"

#include <vector>

namespace stats {

enum class Rule {
    BeyondLimits,        // one reading beyond three sigma, i.e. outside the control limits
    EightOnOneSide,      // eight or more readings in a row on one side of the centre line
    SixTrend,            // six or more readings in a row, each above (below) the one before
    TwoOfThreeBeyond2Sigma, // two of three readings in a row beyond two sigma on one side
};

constexpr unsigned ruleBit(Rule rule) { return 1u << static_cast<unsigned>(rule); }

// One breach: which rule, the side (+1 above the centre or rising, -1 below or falling) and
// the readings that make it, as positions in the series, in order.
struct RuleBreak {
    Rule rule;
    int side = 0;
    std::vector<int> points;
    int first() const { return points.front(); }
    int last() const { return points.back(); }
};

struct RuleCheck {
    std::vector<unsigned> flags;   // per position: the ruleBit()s of every breach it is part of
    std::vector<RuleBreak> breaks; // ordered by first reading, then by rule
};

// A run is taken whole: ten readings above the centre are one breach of eight-in-a-row that
// marks all ten. A reading on the centre line, or equal to the one before, ends a run. Without
// valid limits only the trend rule, which needs none, is checked.
RuleCheck checkRules(const Series& values, const ImrLimits& limits);

} // namespace stats
