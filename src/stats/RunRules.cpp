/*
 * Checks the run rules over a series. checkRules first drops empty values, keeping each reading's
 * position in the series. It then runs each rule's scan on both sides over the remaining readings,
 * sorts the breaches, and folds them into per-position flag bits. The scans work on consecutive
 * non-empty readings, so a gap in the series joins the readings on either side of it rather than
 * ending a run.
 */
#include "stats/RunRules.h"

#include <algorithm>

namespace stats {
namespace {

struct Reading {
    int position; // in the series
    double value;
};

// Each breach records the series positions of r[from, to), not indices into the compacted list, so
// it can be mapped back onto the original series.
RuleBreak makeBreak(Rule rule, int side, const std::vector<Reading>& r, std::size_t from, std::size_t to)
{
    RuleBreak b{rule, side, {}};
    for (std::size_t k = from; k < to; ++k)
        b.points.push_back(r[k].position);
    return b;
}

void beyondLimits(const std::vector<Reading>& r, const ImrLimits& limits, std::vector<RuleBreak>& out)
{
    for (const Reading& x : r) {
        if (x.value > limits.upper)
            out.push_back({Rule::BeyondLimits, +1, {x.position}});
        else if (x.value < limits.lower)
            out.push_back({Rule::BeyondLimits, -1, {x.position}});
    }
}

void eightOnOneSide(const std::vector<Reading>& r, double centre, int side, std::vector<RuleBreak>& out)
{
    std::size_t i = 0;
    while (i < r.size()) {
        std::size_t j = i;
        while (j < r.size() && side * (r[j].value - centre) > 0)
            ++j;
        if (j - i >= 8)
            out.push_back(makeBreak(Rule::EightOnOneSide, side, r, i, j));
        // Reading j is the one that broke the run, so it cannot start a run on this side. For
        // example, nine readings above the centre followed by one below give one breach of nine
        // readings.
        i = j + 1;
    }
}

void sixTrend(const std::vector<Reading>& r, int side, std::vector<RuleBreak>& out)
{
    std::size_t i = 0;
    while (i + 1 < r.size()) {
        std::size_t j = i + 1;
        while (j < r.size() && side * (r[j].value - r[j - 1].value) > 0)
            ++j;
        // j - i counts the readings in the run, including its first. For 1, 2, 3, 4, 5, 6, 5, the
        // scan stops at j = 6, so positions 0..5 form one breach.
        if (j - i >= 6)
            out.push_back(makeBreak(Rule::SixTrend, side, r, i, j));
        // The last reading of a rise may open the next one only after a fall; a new rise
        // starts where this one ended.
        i = std::max(j - 1, i + 1);
    }
}

void twoOfThree(const std::vector<Reading>& r, double centre, double zone, int side,
                std::vector<RuleBreak>& out)
{
    std::vector<std::size_t> current; // readings of the breach being gathered
    const auto flush = [&] {
        if (current.empty())
            return;
        RuleBreak b{Rule::TwoOfThreeBeyond2Sigma, side, {}};
        for (std::size_t k : current)
            b.points.push_back(r[k].position);
        out.push_back(std::move(b));
        current.clear();
    };
    // Each window covers readings k, k+1 and k+2. If readings 0 to 3 are all beyond the zone,
    // window 0 gathers 0, 1 and 2, and window 1 adds only 3, giving one breach of four readings.
    for (std::size_t k = 0; k + 2 < r.size(); ++k) {
        std::vector<std::size_t> hits;
        for (std::size_t m = k; m < k + 3; ++m)
            if (side * (r[m].value - centre) > zone)
                hits.push_back(m);
        if (hits.size() < 2)
            continue;
        // A window that overlaps the breach gathered so far extends it rather than repeat it.
        if (!current.empty() && k > current.back())
            flush();
        // Only hits past the last gathered reading are appended, which keeps points ascending and
        // free of duplicates.
        for (std::size_t h : hits)
            if (current.empty() || h > current.back())
                current.push_back(h);
    }
    flush();
}

} // namespace

RuleCheck checkRules(const Series& values, const ImrLimits& limits)
{
    std::vector<Reading> r;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i])
            r.push_back({int(i), *values[i]});

    RuleCheck check;
    std::vector<RuleBreak>& out = check.breaks;
    // Invalid limits have no spread to measure from (upper equals lower equals centre), so only
    // the trend rule, which compares neighbours, is run.
    if (limits.valid()) {
        beyondLimits(r, limits, out);
        for (int side : {+1, -1}) {
            eightOnOneSide(r, limits.centre, side, out);
            twoOfThree(r, limits.centre, 2.0 * limits.sigma(), side, out);
        }
    }
    for (int side : {+1, -1})
        sixTrend(r, side, out);

    // The sort is stable, so breaches with the same first reading and rule keep the order they
    // were found in: above-side before below-side.
    std::stable_sort(out.begin(), out.end(), [](const RuleBreak& a, const RuleBreak& b) {
        if (a.first() != b.first())
            return a.first() < b.first();
        return a.rule < b.rule;
    });
    // Flags are indexed by series position, the same index the breaches' points carry, so every
    // position gets an entry, even an empty one.
    check.flags.assign(values.size(), 0u);
    for (const RuleBreak& b : out)
        for (int p : b.points)
            check.flags[std::size_t(p)] |= ruleBit(b.rule);
    return check;
}

} // namespace stats
