// The report language: literals and quoting, variables, fields with their display texts,
// system names, formats, and the errors of malformed texts.
#include "platform/report/engine/Expression.h"

#include <QDateTime>
#include <QHash>
#include <gtest/gtest.h>

using namespace report;

namespace {

// A scope built on two hash maps. A variable is stored as expression text and is compiled again on
// every lookup against this same scope, so one variable can use other variables, fields and system
// names, as Nested does.
class TestScope : public ExprScope {
public:
    QHash<QString, QString> vars;          // name → expression
    QHash<QString, ExprValue> fields;      // "Src.FIELD" → value

    bool variable(const QString& name, ExprValue* out, QString* error) const override
    {
        // An unknown variable fails with a reason that names it; the malformed case "[Missing]"
        // depends on this.
        if (!vars.contains(name)) {
            *error = QStringLiteral("unknown ") + name;
            return false;
        }
        Expression e;
        return e.compile(vars[name], error) && e.evaluate(*this, out, error);
    }
    bool field(const QString& source, const QString& field, ExprValue* out, QString* error) const override
    {
        // Fields are keyed as source, dot, field. The cases expect the quoted
        // "frxdtsReport1.\"PROBE_TYPE\"" to reach the same key as the unquoted form, so the quotes
        // must be removed before this call.
        const QString key = source + u'.' + field;
        if (!fields.contains(key)) {
            *error = QStringLiteral("no field ") + key;
            return false;
        }
        *out = fields[key];
        return true;
    }
    // This never returns false: any name other than the four listed, such as "line", gives 42. So
    // the refusal of "[<Nope>]" cannot come from here.
    bool system(const QString& name, ExprValue* out) const override
    {
        if (name == QLatin1String("Page"))
            out->value = qlonglong(3);
        else if (name == QLatin1String("TotalPages"))
            out->value = qlonglong(7);
        else if (name == QLatin1String("Date"))
            out->value = QDate(2026, 12, 12);
        else if (name == QLatin1String("Time"))
            out->value = QTime(8, 5, 9);
        else
            out->value = qlonglong(42);
        return true;
    }
};

// Returns "<error>" if either compiling or evaluating fails, and copies the reason into error when
// one is given. Evaluation runs only after a successful compile, because || stops at the first
// failure.
QString expand(const TestScope& scope, const QString& text, const DisplayFormat& fmt = {},
               QString* error = nullptr)
{
    CompiledText t;
    QString why, shown;
    if (!t.compile(text, &why) || !t.evaluate(scope, fmt, &shown, nullptr, &why)) {
        if (error)
            *error = why;
        return QStringLiteral("<error>");
    }
    return shown;
}

} // namespace

TEST(Expression, TextsExpandAsTheTemplateMeans)
{
    TestScope s;
    // The value is passed through ReportTemplate::quoted so that its double quotes and apostrophe
    // reach the output unchanged.
    s.vars[QStringLiteral("Recipient")] = ReportTemplate::quoted(QStringLiteral("ООО \"Хлеб\" O'Brien"));
    s.vars[QStringLiteral("Empty")] = QStringLiteral("''");
    // Mixes a variable, literals and a system name: the Recipient text + " (" + 3 + ")".
    s.vars[QStringLiteral("Nested")] = QStringLiteral("Recipient + ' (' + <Page> + ')'");
    // Square brackets inside a string literal are not expanded a second time; the expected output
    // keeps them as they are.
    s.vars[QStringLiteral("Brackets")] = QStringLiteral("'[не выражение]'");
    // PROBE_TYPE holds 0 with the display text "Контрольное", and the text shows the display text.
    // COMMENTS has a null value and an empty text, so it expands to nothing between the angle
    // brackets.
    s.fields[QStringLiteral("frxdtsReport1.PROBE_TYPE")] = ExprValue{qlonglong(0), QStringLiteral("Контрольное"), true};
    s.fields[QStringLiteral("frxdtsReport1.SILOS_NUM")] = ExprValue{qlonglong(7), QStringLiteral("7"), true};
    s.fields[QStringLiteral("frxdtsReport1.COMMENTS")] = ExprValue{QVariant(), QString(), true};

    struct Case { QString text, expected; };
    // "[1.5 + 1]" gives 2.5, and "'a' + 1" joins a string and a number into "a1". In "[ 'x]y' ]",
    // the ] inside the quotes does not close the expression.
    const Case cases[] = {
        {QStringLiteral("Получатель: [Recipient]."), QStringLiteral("Получатель: ООО \"Хлеб\" O'Brien.")},
        {QStringLiteral("стр. [<Page>] из [<TotalPages>]"), QStringLiteral("стр. 3 из 7")},
        {QStringLiteral("[<Date>] [<Time>]"), QStringLiteral("12.12.2026 08:05:09")},
        {QStringLiteral("[<line>]"), QStringLiteral("42")},
        {QStringLiteral("Номер силоса: [Empty]."), QStringLiteral("Номер силоса: .")},
        {QStringLiteral("[Nested]"), QStringLiteral("ООО \"Хлеб\" O'Brien (3)")},
        {QStringLiteral("[Brackets]"), QStringLiteral("[не выражение]")},
        {QStringLiteral("[frxdtsReport1.\"PROBE_TYPE\"]"), QStringLiteral("Контрольное")},
        {QStringLiteral("[frxdtsReport1.SILOS_NUM]"), QStringLiteral("7")},
        {QStringLiteral("<[frxdtsReport1.\"COMMENTS\"]>"), QStringLiteral("<>")},
        {QStringLiteral("[1 + 2] [1.5 + 1] ['a' + 1]"), QStringLiteral("3 2.5 a1")},
        {QStringLiteral("[ 'x]y' ]"), QStringLiteral("x]y")},
        {QStringLiteral("no expressions"), QStringLiteral("no expressions")},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_EQ(expand(s, c.text, {}, &error), c.expected) << c.text.toStdString() << " " << error.toStdString();
    }
}

TEST(Expression, MalformedTextsAreRefusedWithAReason)
{
    TestScope s;
    // In order: a bracket never closed, a string never closed, an unknown system name, a missing
    // operand, two operands with no operator, a field with no name, an unknown variable, an
    // unknown field, and empty brackets. Each must fail and give a non-empty reason.
    const QString bad[] = {
        QStringLiteral("[unclosed"), QStringLiteral("['open]"), QStringLiteral("[<Nope>]"),
        QStringLiteral("[1 +]"), QStringLiteral("[a b]"), QStringLiteral("[Src.]"),
        QStringLiteral("[Missing]"), QStringLiteral("[Src.\"NOFIELD\"]"), QStringLiteral("[]"),
    };
    for (const QString& text : bad) {
        QString error;
        EXPECT_EQ(expand(s, text, {}, &error), QStringLiteral("<error>")) << text.toStdString();
        EXPECT_FALSE(error.isEmpty()) << text.toStdString();
    }
}

TEST(Expression, FormatsApplyToTheirKindOfValue)
{
    const QDateTime dt(QDate(2026, 3, 4), QTime(5, 6, 7));
    // A printf-style pattern with ',' as the decimal sign. For example, 81.256 → "81,26". An
    // integer such as 5 is also formatted as a number, giving "5,00".
    const DisplayFormat whiteness{DisplayFormat::Number, QStringLiteral("%2.2f"), u','};
    const DisplayFormat stamp{DisplayFormat::DateTime, QStringLiteral("dd.MM.yyyy HH:mm"), u'.'};
    struct Case { ExprValue v; DisplayFormat f; QString expected; };
    // A numeric value is formatted even when it has a display text ("81" → "81,00"). "%d" rounds
    // 1234.5 to 1235, "%s" keeps the plain "1234.5", and the empty format shows a date-time as
    // dd.MM.yyyy HH:mm:ss. A bare date takes 00:00 under stamp. Text passes through a number
    // format unchanged, and a null value with an empty text gives an empty string.
    const Case cases[] = {
        {{81.256, {}, false}, whiteness, QStringLiteral("81,26")},
        {{81.0, QStringLiteral("81"), true}, whiteness, QStringLiteral("81,00")},
        {{qlonglong(5), {}, false}, whiteness, QStringLiteral("5,00")},
        {{-0.5, {}, false}, {DisplayFormat::Number, QStringLiteral("%.1f%%"), u','}, QStringLiteral("-0,5%")},
        {{1234.5, {}, false}, {DisplayFormat::Number, QStringLiteral("%d шт."), u','}, QStringLiteral("1235 шт.")},
        {{1234.5, {}, false}, {DisplayFormat::Number, QStringLiteral("%s"), u','}, QStringLiteral("1234.5")},
        {{1.0, {}, false}, {DisplayFormat::Number, QStringLiteral("%f %f"), u','}, QStringLiteral("1")},
        {{dt, {}, false}, stamp, QStringLiteral("04.03.2026 05:06")},
        {{dt, {}, false}, {}, QStringLiteral("04.03.2026 05:06:07")},
        {{QDate(2026, 3, 4), {}, false}, stamp, QStringLiteral("04.03.2026 00:00")},
        {{QStringLiteral("текст"), {}, false}, whiteness, QStringLiteral("текст")},
        {{QVariant(), QString(), true}, whiteness, QString()},
        {{qlonglong(0), QStringLiteral("Контрольное"), true}, {}, QStringLiteral("Контрольное")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatValue(c.v, c.f), c.expected) << c.expected.toStdString();
}
