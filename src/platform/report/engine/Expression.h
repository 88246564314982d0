#pragma once
// The report language: texts with [expressions] in them, and variables that hold expressions.
//
//   expression := term { "+" term }            "+" adds numbers, otherwise joins texts
//   term       := 'text with '' for a quote'    a literal text
//              |  123 | 4.5                     a number
//              |  <Date> | <Time> | <Page> | <TotalPages> | <Line>
//              |  Name                          a report variable (its expression, evaluated)
//              |  Source."FIELD" | Source.FIELD a field of a data source's current row
//              |  ( expression )
//
// In a text, "[" starts an expression and the matching "]" ends it (brackets inside quotes do
// not count); everything else is shown as it stands. Compiling happens once per text object,
// evaluation once per printed band.
#include "platform/report/model/ReportTemplate.h"

#include <QVariant>
#include <memory>

namespace report {

// What an expression yields: a value (QString, qlonglong, double, QDate, QTime, QDateTime, or
// invalid for a NULL field) and, for data source fields, the text the source shows for it
// (display handlers: a kind code shown as its name).
struct ExprValue {
    QVariant value;
    QString sourceText;
    bool hasSourceText = false;

    bool isNumber() const;
    bool isDateTime() const;     // QDate, QTime or QDateTime
};

// Answers the names an expression uses. Return false with *error for an unknown name.
class ExprScope {
public:
    virtual ~ExprScope() = default;
    virtual bool variable(const QString& name, ExprValue* out, QString* error) const = 0;
    virtual bool field(const QString& source, const QString& field, ExprValue* out,
                       QString* error) const = 0;
    // <Date>, <Time>, <Page>, <TotalPages>, <Line>; name without the angle brackets.
    virtual bool system(const QString& name, ExprValue* out) const = 0;
};

class Expression {
public:
    Expression();
    ~Expression();
    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;

    // Parses; false with *error ("ожидалась ...") for a malformed expression.
    bool compile(const QString& source, QString* error);
    bool evaluate(const ExprScope& scope, ExprValue* out, QString* error) const;
    bool isValid() const;

    struct Node;                 // the parsed tree (Expression.cpp)

private:
    std::unique_ptr<Node> m_root;
};

// A text object's text, split into literal parts and compiled expressions.
class CompiledText {
public:
    bool compile(const QString& text, QString* error);
    // The text as shown. When the whole text is one expression, *single receives its value
    // (so the caller can type the cell); otherwise *single is left invalid.
    bool evaluate(const ExprScope& scope, const DisplayFormat& format, QString* shown,
                  ExprValue* single, QString* error) const;
    bool isSingleExpression() const { return m_parts.size() == 1 && m_parts[0].isExpr; }
    bool isConstant() const;     // no expressions at all

private:
    struct Part {
        bool isExpr = false;
        QString literal;
        std::shared_ptr<Expression> expr;
    };
    QVector<Part> m_parts;
};

// Writing values: the format when it fits the value (a number format on a number, a date
// format on a date), else the source's own text, else the default text (numbers plainly,
// dates "dd.MM.yyyy", times "HH:mm:ss", timestamps "dd.MM.yyyy HH:mm:ss").
QString formatValue(const ExprValue& v, const DisplayFormat& format);
QString defaultText(const ExprValue& v);
// A printf-like number pattern applied to one value: "%2.2f" with ',' gives "81,25".
// Patterns other than one %d/%f/%e/%g (with flags, width, precision) and literal text are
// refused (false), so a template can never make printf read what is not there.
bool formatNumber(double value, const QString& pattern, QChar decimalSeparator, QString* out);

} // namespace report
