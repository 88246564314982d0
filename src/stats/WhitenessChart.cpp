/*
 * LoadWhitenessChart reads the shown readings, the base period's readings and the grade's norm.
 * AnalyseWhiteness then computes values, moving ranges, limits, rule breaches, a per-reading index
 * of those breaches, the marked positions and the summary. The remaining functions turn a computed
 * chart into the text the window, tool tips, export page and CSV show: breach names, kind
 * captions, title, filter line and summary items. Numbers are formatted by WhitenessText with
 * decimal commas.
 */
#include "stats/WhitenessChart.h"

#include "db/datamod.h"

#include <algorithm>
#include <cmath>

bool WhitenessChart::outsideNorm(int position) const
{
    // Building a stats::Norm from the grade limits means the tool tip, CSV and summary count
    // "outside" the same way: a reading on a limit is within.
    const stats::Norm n{norm.lower, norm.upper};
    return position >= 0 && position < readings.size() && n.outside(readings[position].belizna);
}

QStringList WhitenessChart::ruleTexts(int position) const
{
    QStringList texts;
    // breakFrom has n + 1 entries once computed. It is empty in a chart AnalyseWhiteness has not
    // filled, and then every position yields no texts.
    if (position < 0 || std::size_t(position) + 1 >= breakFrom.size())
        return texts;
    // The texts follow breakOf, which was filled in breach order, so they come ordered by first
    // reading and then by rule.
    for (int k = breakFrom[std::size_t(position)]; k < breakFrom[std::size_t(position) + 1]; ++k)
        texts << RuleBreakText(rules.breaks[std::size_t(breakOf[std::size_t(k)])]);
    return texts;
}

WhitenessChart AnalyseWhiteness(const WhitenessFilter& filter, QVector<WhitenessReading> readings,
                                 const GradeLimits& norm, const std::optional<BasePeriod>& base,
                                 const QVector<WhitenessReading>& baseReadings)
{
    WhitenessChart c;
    c.filter = filter;
    c.norm = norm;
    c.base = base;
    c.readings = std::move(readings);
    c.values.reserve(std::size_t(c.readings.size()));
    for (const WhitenessReading& r : c.readings)
        c.values.push_back(r.belizna);
    // Moving ranges are always taken over the shown readings, even when a base period sets the
    // limits.
    c.movingRanges = stats::movingRanges(c.values);
    // With a base period, only the limits come from the base readings. The rule checks and the
    // summary still run over the shown readings.
    if (base) {
        stats::Series baseValues;
        for (const WhitenessReading& r : baseReadings)
            baseValues.push_back(r.belizna);
        c.baseCount = int(baseValues.size());
        c.limits = stats::imrLimits(baseValues);
    } else {
        c.limits = stats::imrLimits(c.values);
    }
    c.rules = stats::checkRules(c.values, c.limits);
    // Which breaches each reading takes part in, laid out once: a long series can have as many
    // breaches as readings, and the list, the tool tips and the CSV ask for every reading.
    const std::size_t n = c.values.size();
    // The per-reading breach lists are laid out by counting: a count per position, a running sum
    // into start offsets, then a fill. With breaches b0 = {2, 3} and b1 = {3} over five readings,
    // breakFrom becomes {0, 0, 0, 1, 3, 3} and breakOf becomes {0, 0, 1}, so reading 3 maps to
    // slots 1..2, which are b0 and b1.
    c.breakFrom.assign(n + 1, 0);
    for (const stats::RuleBreak& b : c.rules.breaks)
        for (int p : b.points)
            ++c.breakFrom[std::size_t(p) + 1];
    for (std::size_t i = 0; i < n; ++i)
        c.breakFrom[i + 1] += c.breakFrom[i];
    c.breakOf.resize(std::size_t(c.breakFrom[n]));
    // fill holds the next free slot of each position, starting at its offset. The last entry of
    // breakFrom is the total, not a position, so it is left out.
    std::vector<int> fill(c.breakFrom.begin(), c.breakFrom.end() - 1);
    for (std::size_t b = 0; b < c.rules.breaks.size(); ++b)
        for (int p : c.rules.breaks[b].points)
            c.breakOf[std::size_t(fill[std::size_t(p)]++)] = int(b);
    // Positions are appended in ascending order, which the list model's binary search in rowOf
    // relies on.
    for (std::size_t i = 0; i < n; ++i)
        if (c.rules.flags[i] != 0)
            c.marked.append(int(i));
    // summarise computes its own short-term sigma from the shown readings, so Cp and Cpk ignore a
    // base period even when it sets the control limits.
    c.summary = stats::summarise(c.values, stats::Norm{norm.lower, norm.upper});
    return c;
}

WhitenessChart LoadWhitenessChart(fb::FbConnection& db, const WhitenessFilter& filter,
                                  const std::optional<BasePeriod>& base)
{
    QVector<WhitenessReading> readings = ReadWhitenessReadings(db, filter);
    QVector<WhitenessReading> baseReadings;
    if (base) {
        // The base query copies the filter and replaces only the period, so grade, kinds and silo
        // carry over. Errors from any of the reads propagate out of this function.
        WhitenessFilter b = filter;
        b.from = base->from;
        b.to = base->to;
        baseReadings = ReadWhitenessReadings(db, b);
    }
    return AnalyseWhiteness(filter, std::move(readings), ReadGradeLimits(db, filter.gradeId), base,
                            baseReadings);
}

QString ReadingToolTip(const WhitenessChart& chart, int position)
{
    if (position < 0 || position >= chart.readings.size())
        return QString();
    const WhitenessReading& r = chart.readings[position];
    QStringList lines{
        r.probeTime.toString(QStringLiteral("dd.MM.yyyy HH:mm")),
        QStringLiteral("Белизна: %1").arg(WhitenessText(r.belizna)),
        QStringLiteral("Силос: %1").arg(r.silo ? QString::number(*r.silo) : QStringLiteral("—")),
        QStringLiteral("Оператор: %1").arg(r.userName.isEmpty() ? QStringLiteral("—") : r.userName),
    };
    if (!r.comments.isEmpty())
        lines << QStringLiteral("Комментарий: %1").arg(r.comments);
    // After the reading's own details come the norm check and each breach's text, one per line.
    if (chart.outsideNorm(position))
        lines << QStringLiteral("Вне нормы сорта");
    lines << chart.ruleTexts(position);
    return lines.join(QLatin1Char('\n'));
}

QString RuleBreakText(const stats::RuleBreak& b)
{
    const bool up = b.side > 0;
    // n is the breach's number of readings, so ten readings above the centre give "10 подряд выше
    // средней линии". The two-of-three text stays fixed even when a breach gathered more readings.
    const int n = int(b.points.size());
    switch (b.rule) {
    case stats::Rule::BeyondLimits:
        return up ? QStringLiteral("Выше верхней контрольной границы")
                  : QStringLiteral("Ниже нижней контрольной границы");
    case stats::Rule::EightOnOneSide:
        return up ? QStringLiteral("%1 подряд выше средней линии").arg(n)
                  : QStringLiteral("%1 подряд ниже средней линии").arg(n);
    case stats::Rule::SixTrend:
        return up ? QStringLiteral("%1 подряд растут").arg(n) : QStringLiteral("%1 подряд снижаются").arg(n);
    case stats::Rule::TwoOfThreeBeyond2Sigma:
        return up ? QStringLiteral("2 из 3 выше средней более чем на 2σ")
                  : QStringLiteral("2 из 3 ниже средней более чем на 2σ");
    }
    // Reached only for a Rule value outside the enumeration.
    return QString();
}

QVector<WhitenessKindChoice> WhitenessKindChoices()
{
    // Order matters: the first choice is the default. An empty kinds list stands for all kinds.
    return {
        {QStringLiteral("Контрольное и среднее за смену"), {pkControl, pkShiftAverage}},
        {ProbeKindText(pkControl), {pkControl}},
        {ProbeKindText(pkShiftAverage), {pkShiftAverage}},
        {ProbeKindText(pkTechno), {pkTechno}},
        {ProbeKindText(pkOtgruz), {pkOtgruz}},
        {QStringLiteral("(Все)"), {}},
    };
}

QString WhitenessText(const std::optional<double>& value, int decimals)
{
    if (!value)
        return QStringLiteral("—");
    // 55.1 with two decimals gives "55.10", then "55,10".
    return QString::number(*value, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString WhitenessKindsCaption(const QVector<int>& kinds)
{
    // The match compares QVectors, so order counts: {pkShiftAverage, pkControl} does not match the
    // first choice and falls through to the joined kind names.
    for (const WhitenessKindChoice& c : WhitenessKindChoices())
        if (c.kinds == kinds)
            return c.caption;
    QStringList names;
    for (int k : kinds)
        names << ProbeKindText(k);
    return names.join(QStringLiteral(", "));
}

QString WhitenessChartTitle(const WhitenessChart& chart)
{
    return QStringLiteral("Динамика белизны: «%1»").arg(chart.gradeName);
}

QString WhitenessFilterLine(const WhitenessChart& chart)
{
    const WhitenessFilter& f = chart.filter;
    const QString format = QStringLiteral("dd.MM.yyyy HH:mm");
    return QStringLiteral("Период: %1 – %2;  тип измерения: %3;  силос: %4")
        .arg(f.from.toString(format), f.to.toString(format), WhitenessKindsCaption(f.kinds),
             f.silo ? QString::number(*f.silo) : QStringLiteral("(Все)"));
}

QVector<QPair<QString, QString>> WhitenessSummaryItems(const WhitenessChart& chart)
{
    const stats::ProcessSummary& s = chart.summary;
    const stats::ImrLimits& l = chart.limits;
    const QString none = QStringLiteral("—");
    QVector<QPair<QString, QString>> items{
        {QStringLiteral("Точек"), QString::number(s.count)},
        {QStringLiteral("Среднее"), WhitenessText(s.mean)},
        {QStringLiteral("Ст. отклонение"), WhitenessText(s.stdDev, 3)},
        {QStringLiteral("Минимум"), WhitenessText(s.min)},
        {QStringLiteral("Максимум"), WhitenessText(s.max)},
    };
    QString outside = none;
    if (s.outsideShare) {
        // outsideShare is outside / count, so rounding it back recovers the count. For example, 3
        // of 40 gives 0.075, shown as "3 из 40 (7,5 %)".
        const int n = int(std::lround(*s.outsideShare * s.count));
        outside = QStringLiteral("%1 из %2 (%3 %)").arg(n).arg(s.count).arg(WhitenessText(*s.outsideShare * 100, 1));
    } else if (!chart.norm.any()) {
        outside = QStringLiteral("норма не задана");
    }
    items.append({QStringLiteral("Вне нормы"), outside});
    const bool bothLimits = chart.norm.lower && chart.norm.upper;
    // With both limits given, a missing Cp means no readings or a short-term sigma of 0, and only
    // then does it show "—".
    items.append({QStringLiteral("Cp"), s.cp ? WhitenessText(s.cp) : (bothLimits ? none : QStringLiteral("нужны обе границы нормы"))});
    items.append({QStringLiteral("Cpk"), s.cpk ? WhitenessText(s.cpk) : none});
    // The centre is shown from one reading up, even though the limits need two.
    items.append({QStringLiteral("Средняя линия"), l.count > 0 ? WhitenessText(l.centre) : none});
    items.append({QStringLiteral("Контрольные границы"),
                  l.valid() ? QStringLiteral("%1 … %2").arg(WhitenessText(l.lower), WhitenessText(l.upper))
                            : QStringLiteral("нужно 2 точки и более")});
    QString basis = QStringLiteral("показанным точкам");
    if (chart.base) {
        const QString format = QStringLiteral("dd.MM.yyyy");
        basis = QStringLiteral("периоду %1 – %2 (точек: %3)")
                    .arg(chart.base->from.toString(format), chart.base->to.toString(format))
                    .arg(chart.baseCount);
    }
    items.append({QStringLiteral("Границы по"), basis});
    items.append({QStringLiteral("Отмечено точек"), QString::number(chart.marked.size())});
    return items;
}
