// The report's conditions and ordering as text: every condition in its place and order, keys
// written as numbers, sort expressions mapped, the variables quoted.
#include "reports/Rep1Query.h"

#include <gtest/gtest.h>

namespace {

// Builds a filter that spans one whole day, midnight to the next midnight, so every case shares
// the same period text.
Rep1Filter day()
{
    Rep1Filter f;
    f.periodBeg = QDateTime(QDate(2026, 12, 12), QTime(0, 0));
    f.periodEnd = QDateTime(QDate(2026, 12, 13), QTime(0, 0));
    return f;
}

} // namespace

TEST(Rep1Query, FilterConditionsInTheirOrder)
{
    // The period conditions always come first, in this order, with both bounds inclusive and
    // written as quoted day.month.year hour:minute:second text.
    const QString period = QStringLiteral(" and (d.dt >= '12.12.2026 00:00:00') and (d.dt <= '13.12.2026 00:00:00')");
    // Each case changes a fresh filter and gives the text expected after the period; the empty
    // first case shows that fields left unset add no condition.
    struct Case { std::function<void(Rep1Filter&)> set; QString tail; };
    // The probe type index is written one lower (1 gives 0, 4 gives 3), and key texts become
    // numbers, so a key that is not a number, such as the one carrying "or (1=1", comes out as 0
    // and cannot change the query.
    const Case cases[] = {
        {[](Rep1Filter&) {}, QString()},
        {[](Rep1Filter& f) { f.silosNum = -3; }, QStringLiteral(" and (D.SILOS_NUM = -3)")},
        {[](Rep1Filter& f) { f.mukaId = QStringLiteral("12"); }, QStringLiteral(" and (m.id = 12)")},
        {[](Rep1Filter& f) { f.recipientId = QStringLiteral("11"); }, QStringLiteral(" and (r.id = 11)")},
        {[](Rep1Filter& f) { f.userId = QStringLiteral("1"); }, QStringLiteral(" and (u.iduser = 1)")},
        {[](Rep1Filter& f) { f.probeTypeIndex = 1; }, QStringLiteral(" and (D.PROBE_TYPE = 0)")},
        {[](Rep1Filter& f) { f.probeTypeIndex = 4; }, QStringLiteral(" and (D.PROBE_TYPE = 3)")},
        {[](Rep1Filter& f) { f.userId = QStringLiteral("1) or (1=1"); }, QStringLiteral(" and (u.iduser = 0)")},
        {[](Rep1Filter& f) {
             // Every field is set at once, in a different order from the output, to show that the
             // conditions follow a fixed order: silo, grade, recipient, user, probe type.
             f.probeTypeIndex = 2; f.userId = QStringLiteral("12"); f.recipientId = QStringLiteral("13");
             f.mukaId = QStringLiteral("14"); f.silosNum = 7;
         },
         QStringLiteral(" and (D.SILOS_NUM = 7) and (m.id = 14) and (r.id = 13) and (u.iduser = 12) and (D.PROBE_TYPE = 1)")},
    };
    // Each case starts from its own day() filter, so a field set by one case never shows up in the
    // next.
    for (const Case& c : cases) {
        Rep1Filter f = day();
        c.set(f);
        EXPECT_EQ(Rep1FilterText(f), period + c.tail);
    }
}

TEST(Rep1Query, OrderingInTheOrderOfTheMarks)
{
    // With no marks there is no bare ORDER BY, just an empty string.
    EXPECT_EQ(Rep1OrderText({}), QString());
    EXPECT_EQ(Rep1OrderText({{QStringLiteral("PROBE_TYPE"), false}}), QStringLiteral("ORDER BY D.PROBE_TYPE"));
    // Marks keep the order they are given in, true adds DESC, and each name maps to its
    // table-qualified column, such as USER_NAME to u.name.
    EXPECT_EQ(Rep1OrderText({{QStringLiteral("USER_NAME"), true}, {QStringLiteral("DT"), false},
                             {QStringLiteral("MUKA_NAME"), true}, {QStringLiteral("RECIP_NAME"), false},
                             {QStringLiteral("SILOS_NUM"), true}, {QStringLiteral("DT_PROBE"), false}}),
              QStringLiteral("ORDER BY u.name DESC, D.DT, m.name DESC, r.name, D.SILOS_NUM DESC, D.DT_PROBE"));
    // A name with no mapping passes through unchanged.
    EXPECT_EQ(Rep1SortExpression(QStringLiteral("BELIZNA")), QStringLiteral("BELIZNA"));
}

TEST(Rep1Query, VariablesAreQuotedLiteralsInTheWindowsOrder)
{
    Rep1Captions c{QStringLiteral("(Все)"), QStringLiteral("Высший"), QString(),
                   QStringLiteral("ООО \"Хлеб\" O'Brien"), QStringLiteral("Иванова А.П.")};
    const auto vars = Rep1Variables(day(), c);
    // Seven variables always come out, in a fixed order that does not depend on the captions.
    ASSERT_EQ(vars.size(), 7);
    const QStringList names = {"PeriodBegStr", "PeriodEndStr", "ProbeType", "MukaName", "SilosNum", "Recipient", "User"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(vars[i].name, names[i]);
    EXPECT_EQ(vars[0].expression, QStringLiteral("'12.12.2026 00:00:00'"));
    // An empty value gives two quotes, an empty SQL literal, rather than nothing.
    EXPECT_EQ(vars[4].expression, QStringLiteral("''"));
    // The apostrophe is doubled inside the single-quoted literal, while the double quotes stay as
    // they are.
    EXPECT_EQ(vars[5].expression, QStringLiteral("'ООО \"Хлеб\" O''Brien'"));
}
