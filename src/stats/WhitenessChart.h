#pragma once
// Everything the whiteness control chart shows, computed once from the readings: the I-MR
// limits (over the shown readings or over a fixed base period), the moving ranges, the run
// rules' breaches, the grade's norm and the summary. The window draws and lists it; the
// command line writes the same thing to a file.
#include "db/GradeLimits.h"
#include "db/WhitenessQuery.h"
#include "stats/IndividualsChart.h"
#include "stats/ProcessSummary.h"
#include "stats/RunRules.h"

#include <QStringList>
#include <optional>

namespace fb { class FbConnection; }

// The period whose readings (same grade, kinds and silo) set the control limits.
struct BasePeriod {
    QDateTime from, to;
};

struct WhitenessChart {
    WhitenessFilter filter;
    QString gradeName;
    GradeLimits norm;
    std::optional<BasePeriod> base;   // none: the limits come from the shown readings
    int baseCount = 0;                // readings of the base period

    QVector<WhitenessReading> readings;
    stats::Series values;             // the readings' whiteness, position for position
    stats::Series movingRanges;
    stats::ImrLimits limits;
    stats::RuleCheck rules;
    stats::ProcessSummary summary;
    QVector<int> marked;              // positions of the readings that break a rule, in order
    // The breaches of each reading: rules.breaks[breakOf[k]] for k in breakFrom[p]..breakFrom[p+1].
    std::vector<int> breakFrom, breakOf;

    bool outsideNorm(int position) const;
    // The breaches a reading takes part in, as the list beside the chart names them.
    QStringList ruleTexts(int position) const;
};

// Computes the chart from readings already read; baseReadings, when given, set the limits.
WhitenessChart AnalyseWhiteness(const WhitenessFilter& filter, QVector<WhitenessReading> readings,
                                 const GradeLimits& norm, const std::optional<BasePeriod>& base = {},
                                 const QVector<WhitenessReading>& baseReadings = {});

// Reads the readings, the base period's readings and the grade's norm, and computes the chart.
// Throws fb::FbError.
WhitenessChart LoadWhitenessChart(fb::FbConnection& db, const WhitenessFilter& filter,
                                  const std::optional<BasePeriod>& base = {});

// The tool tip of a reading: time, whiteness, silo, operator, comment, and what it breaks.
QString ReadingToolTip(const WhitenessChart& chart, int position);

// "Выше верхней контрольной границы", "8 подряд ниже средней линии", ...
QString RuleBreakText(const stats::RuleBreak& b);

// The kinds offered by the chart's filter: the caption and the PROBE_TYPE values (none: all).
struct WhitenessKindChoice {
    QString caption;
    QVector<int> kinds;
};
QVector<WhitenessKindChoice> WhitenessKindChoices(); // the first, control and shift average, is the default

// The caption of the filter's kinds: a choice's caption, or the kinds' names joined.
QString WhitenessKindsCaption(const QVector<int>& kinds);

// "Динамика белизны: «Высший сорт»" and "Период: ... Тип измерения: ... Силос: ...".
QString WhitenessChartTitle(const WhitenessChart& chart);
QString WhitenessFilterLine(const WhitenessChart& chart);

// The summary beside the chart, as caption and value: count, mean, spread, extremes, share
// outside the norm, Cp and Cpk, the centre line and limits and what they were computed over.
QVector<QPair<QString, QString>> WhitenessSummaryItems(const WhitenessChart& chart);

// "55,10": whiteness as the laboratory writes it; "—" for no value.
QString WhitenessText(const std::optional<double>& value, int decimals = 2);
