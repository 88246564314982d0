// I-MR limits, run rules and the process summary against series worked out by hand.
#include "stats/Decimation.h"
#include "stats/IndividualsChart.h"
#include "stats/ProcessSummary.h"
#include "stats/RunRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace {

using stats::Rule;
using stats::Series;
constexpr std::nullopt_t NA = std::nullopt;

struct ExpectedBreak {
    Rule rule;
    int side;
    std::vector<int> points;
};

// Values to four decimals; NAN where the quantity must be absent.
struct Case {
    const char* name;
    Series values;
    int count;
    bool valid;
    double centre, meanMovingRange, upper, lower, movingRangeUpper;
    std::vector<ExpectedBreak> breaks;
    stats::Norm norm;
    double mean, stdDev, min, max, outsideShare, cp, cpk;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN();
constexpr double kTol = 5e-5;

void expectValue(const std::optional<double>& actual, double expected, const char* what)
{
    if (std::isnan(expected)) {
        EXPECT_FALSE(actual.has_value()) << what << " = " << actual.value_or(0);
    } else {
        ASSERT_TRUE(actual.has_value()) << what;
        EXPECT_NEAR(*actual, expected, kTol) << what;
    }
}

class ImrTable : public ::testing::TestWithParam<Case> {};

TEST_P(ImrTable, LimitsRulesAndSummary)
{
    const Case& c = GetParam();
    const stats::ImrLimits l = stats::imrLimits(c.values);
    EXPECT_EQ(l.count, c.count);
    EXPECT_EQ(l.valid(), c.valid);
    if (c.count > 0) {
        EXPECT_NEAR(l.centre, c.centre, kTol);
        EXPECT_NEAR(l.meanMovingRange, c.meanMovingRange, kTol);
        EXPECT_NEAR(l.upper, c.upper, kTol);
        EXPECT_NEAR(l.lower, c.lower, kTol);
        EXPECT_NEAR(l.movingRangeUpper, c.movingRangeUpper, kTol);
    }

    const stats::RuleCheck check = stats::checkRules(c.values, l);
    ASSERT_EQ(check.breaks.size(), c.breaks.size());
    std::vector<unsigned> flags(c.values.size(), 0u);
    for (std::size_t i = 0; i < c.breaks.size(); ++i) {
        EXPECT_EQ(check.breaks[i].rule, c.breaks[i].rule) << "breach " << i;
        EXPECT_EQ(check.breaks[i].side, c.breaks[i].side) << "breach " << i;
        EXPECT_EQ(check.breaks[i].points, c.breaks[i].points) << "breach " << i;
        for (int p : c.breaks[i].points)
            flags[std::size_t(p)] |= stats::ruleBit(c.breaks[i].rule);
    }
    EXPECT_EQ(check.flags, flags);

    const stats::ProcessSummary s = stats::summarise(c.values, c.norm);
    EXPECT_EQ(s.count, c.count);
    expectValue(s.mean, c.mean, "mean");
    expectValue(s.stdDev, c.stdDev, "stdDev");
    expectValue(s.min, c.min, "min");
    expectValue(s.max, c.max, "max");
    expectValue(s.outsideShare, c.outsideShare, "outsideShare");
    expectValue(s.cp, c.cp, "Cp");
    expectValue(s.cpk, c.cpk, "Cpk");
}

stats::Norm norm(std::optional<double> lower, std::optional<double> upper) { return {lower, upper}; }

INSTANTIATE_TEST_SUITE_P(
    Series, ImrTable,
    ::testing::Values(
        // No spread: the limits close on the centre, nothing lies beyond or on one side of it,
        // and Cp has no sigma to divide by.
        Case{"constant", {50, 50, 50, 50, 50}, 5, true, 50, 0, 50, 50, 0, {},
             norm(49, 51), 50, 0, 50, 50, 0, kAbsent, kAbsent},
        // mean 560/11 = 50.9091; moving ranges 9 × 2 and 9, mean 2.7; 50.9091 ± 7.182.
        // Cp = 8 / (6 × 2.7/1.128) = 0.5570; Cpk = (50.9091 - 48) / (3 × 2.3936) = 0.4051.
        Case{"one outlier", {49, 51, 49, 51, 49, 51, 49, 51, 49, 51, 60}, 11, true,
             50.9091, 2.7, 58.0911, 43.7271, 8.8209, {{Rule::BeyondLimits, +1, {10}}},
             norm(48, 56), 50.9091, 3.1766, 49, 60, 1.0 / 11, 0.5570, 0.4051},
        // mean 706.4/14 = 50.4571; moving ranges 5 × 4, 3.0, 7 × 0.4: 25.8/13 = 1.9846.
        // The last eight (50.6..51.0) all lie above the centre. One limit only: no Cp.
        Case{"run of eight", {52, 48, 52, 48, 52, 48, 51.0, 50.6, 51.0, 50.6, 51.0, 50.6, 51.0, 50.6},
             14, true, 50.4571, 1.9846, 55.7362, 45.1781, 6.4837,
             {{Rule::EightOnOneSide, +1, {6, 7, 8, 9, 10, 11, 12, 13}}},
             norm(50.8, NA), 50.4571, 1.4281, 48, 52, 7.0 / 14, kAbsent, kAbsent},
        // 49, 49.2 .. 50.8 rise six times in a row; mean 50.06, moving range 8/9 = 0.8889.
        Case{"trend of six", {51, 49, 51, 49, 49.2, 49.6, 50.0, 50.4, 50.8, 50.6}, 10, true,
             50.06, 0.8889, 52.4244, 47.6956, 2.9040, {{Rule::SixTrend, +1, {3, 4, 5, 6, 7, 8}}},
             norm(NA, NA), 50.06, 0.8113, 49, 51, kAbsent, kAbsent, kAbsent},
        // 2σ = 2 × 2.66 × 0.88 / 3 = 1.5605 above 50.25: both 51.9 beyond it, inside 52.5908.
        Case{"two of three beyond two sigma",
             {50, 50.4, 49.6, 50, 50.4, 49.6, 50, 50.4, 49.6, 50, 51.9, 50.2, 51.9, 50.0, 50.4, 49.6},
             16, true, 50.25, 0.88, 52.5908, 47.9092, 2.8750,
             {{Rule::TwoOfThreeBeyond2Sigma, +1, {10, 12}}},
             norm(NA, 51), 50.25, 0.7090, 49.6, 51.9, 2.0 / 16, kAbsent, kAbsent},
        // One reading: a centre but no moving range, so no limits and no spread.
        Case{"fewer than two points", {NA, 50.5, NA}, 1, false, 50.5, 0, 50.5, 50.5, 0, {},
             norm(50, 51), 50.5, kAbsent, 50.5, 50.5, 0, kAbsent, kAbsent},
        Case{"no points", {}, 0, false, 0, 0, 0, 0, 0, {},
             norm(50, 51), kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent},
        // The empty readings are skipped: 50, 52, 51 with moving ranges 2 and 1.
        // Cp = Cpk = 4 / (6 × 1.5/1.128) = 0.5013.
        Case{"NULL whiteness skipped", {50, NA, 52, NA, 51}, 3, true, 51, 1.5, 54.99, 47.01, 4.9005, {},
             norm(49, 53), 51, 1.0, 50, 52, 0, 0.5013, 0.5013}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(MovingRanges, StandAtTheLaterReadingAndJoinAcrossEmptyValues)
{
    const Series ranges = stats::movingRanges({NA, 50, NA, 52.5, 51, NA});
    const Series expected{NA, NA, NA, 2.5, 1.5, NA};
    EXPECT_EQ(ranges, expected);
}

// Limits fixed over a baseline judge later readings: a shift of the mean shows as one run of
// all ten readings above the baseline's centre (not eight and then two more), and the last
// reading lies beyond the baseline's upper limit.
TEST(RunRules, LimitsOfABaselineJudgeTheShownSeries)
{
    const stats::ImrLimits baseline = stats::imrLimits({50, 50.4, 49.6, 50, 50.4, 49.6});
    EXPECT_NEAR(baseline.centre, 50, kTol);
    EXPECT_NEAR(baseline.meanMovingRange, 0.56, kTol);
    EXPECT_NEAR(baseline.upper, 51.4896, kTol);
    EXPECT_NEAR(baseline.lower, 48.5104, kTol);
    EXPECT_NEAR(baseline.sigma(), 0.4965, kTol);

    const Series shown{50.2, 50.3, 50.2, 50.3, 50.2, 50.3, 50.2, 50.3, 50.2, 51.6};

    const stats::RuleCheck check = stats::checkRules(shown, baseline);
    ASSERT_EQ(check.breaks.size(), 2u);
    EXPECT_EQ(check.breaks[0].rule, Rule::EightOnOneSide);
    EXPECT_EQ(check.breaks[0].points, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(check.breaks[1].rule, Rule::BeyondLimits);
    EXPECT_EQ(check.breaks[1].points, std::vector<int>{9});
    EXPECT_EQ(check.flags[9], stats::ruleBit(Rule::EightOnOneSide) | stats::ruleBit(Rule::BeyondLimits));
}

// Edges of each rule: seven on one side, a reading on the centre line, five rising, an equal
// pair inside a rise, one reading beyond two sigma in three; and overlapping windows of two of
// three beyond two sigma on the low side gathered into one breach.
TEST(RunRules, RunsJustShortOfARuleAreNotMarked)
{
    stats::ImrLimits l;
    l.count = 20;
    l.centre = 50;
    l.meanMovingRange = 1.5;
    l.upper = 53.99;  // sigma 1.33, two sigma 2.66
    l.lower = 46.01;
    struct Edge {
        const char* what;
        Series values;
        std::vector<ExpectedBreak> breaks;
    };
    const std::vector<Edge> edges{
        {"seven above", {51, 51, 51, 51, 51, 51, 51, 49}, {}},
        {"on the centre line", {51, 51, 51, 51, 50, 51, 51, 51, 51}, {}},
        {"five rising", {49, 49.5, 50.5, 51, 51.5, 49}, {}},
        {"equal pair", {49, 49.5, 50.5, 50.5, 51, 51.5, 52}, {}},
        {"one of three", {52.7, 50, 50, 52.7, 50, 50}, {}},
        {"on the limit", {53.99, 50, 46.01}, {}},
        {"two of three below, overlapping",
         {47.3, 47.2, 50, 47.1, 50, 49},
         {{Rule::TwoOfThreeBeyond2Sigma, -1, {0, 1, 3}}}},
    };
    for (const Edge& e : edges) {
        const stats::RuleCheck check = stats::checkRules(e.values, l);
        ASSERT_EQ(check.breaks.size(), e.breaks.size()) << e.what;
        for (std::size_t i = 0; i < e.breaks.size(); ++i) {
            EXPECT_EQ(check.breaks[i].rule, e.breaks[i].rule) << e.what;
            EXPECT_EQ(check.breaks[i].side, e.breaks[i].side) << e.what;
            EXPECT_EQ(check.breaks[i].points, e.breaks[i].points) << e.what;
        }
    }
}

} // namespace

namespace {

// Thinning for drawing keeps, per column, the first, lowest, highest and last reading: every
// peak survives, and a short series is drawn whole.
TEST(MinMaxDecimation, KeepsEveryPeakOfEachColumn)
{
    std::vector<double> xs, ys;
    for (int i = 0; i < 1000; ++i) {
        xs.push_back(i);
        ys.push_back(50 + (i % 7) * 0.1);
    }
    ys[333] = 70; // a spike
    ys[334] = 30; // and a dip right after it, in the same column
    const std::vector<int> keep = stats::minMaxDecimation(xs, ys, 10);
    EXPECT_LE(keep.size(), 40u);
    EXPECT_TRUE(std::is_sorted(keep.begin(), keep.end()));
    EXPECT_EQ(keep.front(), 0);
    EXPECT_EQ(keep.back(), 999);
    for (int must : {333, 334, 299, 300, 399, 400})
        EXPECT_NE(std::find(keep.begin(), keep.end(), must), keep.end()) << must;
    // Every column keeps its extremes.
    for (int column = 0; column < 10; ++column) {
        const auto from = ys.begin() + column * 100, to = from + 100;
        const int low = int(std::min_element(from, to) - ys.begin());
        const int high = int(std::max_element(from, to) - ys.begin());
        EXPECT_NE(std::find(keep.begin(), keep.end(), low), keep.end()) << column;
        EXPECT_NE(std::find(keep.begin(), keep.end(), high), keep.end()) << column;
    }

    const std::vector<int> all = stats::minMaxDecimation({1, 2, 3}, {5, 6, 7}, 10);
    EXPECT_EQ(all, (std::vector<int>{0, 1, 2}));
}

} // namespace
