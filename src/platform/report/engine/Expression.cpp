/*
 * Compiles the report language into trees and evaluates them against an ExprScope, then turns the
 * resulting values into shown text. A recursive-descent Parser builds Expression::Node trees and
 * reports errors by throwing a QString, which parseAll catches and turns into the caller's *error.
 * CompiledText splits a text object's text into literal parts and compiled expressions once, so
 * that each evaluation only walks the parts. evalNode asks the scope for variables, fields and
 * system names. formatValue, defaultText and formatNumber decide how each value is written.
 */
#include "Expression.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

namespace report {

// Covers every integer width as well as float and double, so values from a data source count as
// numbers whatever QVariant type they come in.
bool ExprValue::isNumber() const
{
    switch (value.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::Float:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool ExprValue::isDateTime() const
{
    const int t = value.typeId();
    return t == QMetaType::QDate || t == QMetaType::QTime || t == QMetaType::QDateTime;
}

// One node of the parse tree. Literal uses literal; System and Variable use name; Field uses name
// as the source and field as the field name; Add owns both children.
struct Expression::Node {
    enum Kind { Literal, System, Variable, Field, Add };
    Kind kind = Literal;
    QVariant literal;
    QString name, field;
    std::unique_ptr<Node> left, right;
};

namespace {

// Reads left to right from pos over a string held by reference, so the source text must outlive
// the parser. Every error leaves through fail().
class Parser {
public:
    explicit Parser(const QString& s) : src(s) {}

    std::unique_ptr<Expression::Node> parseAll(QString* error)
    {
        try {
            auto n = parseSum();
            skipSpace();
            // Anything left after a complete sum is an error, so "1 2" is refused rather than read
            // as 1.
            if (pos < src.size())
                fail(QStringLiteral("лишний текст «%1»").arg(src.mid(pos)));
            return n;
        } catch (const QString& e) {
            if (error)
                *error = QStringLiteral("выражение «%1»: %2").arg(src, e);
            return nullptr;
        }
    }

private:
    using Node = Expression::Node;
    const QString& src;
    qsizetype pos = 0;

    // The thrown QString is caught only in parseAll. It unwinds the recursion and frees any
    // half-built nodes through their unique_ptrs.
    [[noreturn]] void fail(const QString& what) { throw what; }

    void skipSpace()
    {
        while (pos < src.size() && src[pos].isSpace())
            ++pos;
    }

    // "+" is the only operator and it groups to the left: "a+b+c" becomes Add(Add(a,b),c).
    std::unique_ptr<Node> parseSum()
    {
        auto left = parseTerm();
        for (;;) {
            skipSpace();
            if (pos < src.size() && src[pos] == u'+') {
                ++pos;
                auto n = std::make_unique<Node>();
                n->kind = Node::Add;
                n->left = std::move(left);
                n->right = parseTerm();
                left = std::move(n);
            } else {
                return left;
            }
        }
    }

    QString quotedText(QChar quote)
    {
        // pos is just past the opening quote; a doubled quote stands for one.
        QString out;
        for (;;) {
            if (pos >= src.size())
                fail(QStringLiteral("не закрыта кавычка %1").arg(quote));
            const QChar c = src[pos++];
            if (c == quote) {
                if (pos < src.size() && src[pos] == quote) {
                    out += quote;
                    ++pos;
                } else {
                    return out;
                }
            } else {
                out += c;
            }
        }
    }

    static bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

    // May return an empty string when pos is not on a letter, digit or underscore; the caller
    // checks for this where it matters.
    QString identifier()
    {
        const qsizetype start = pos;
        while (pos < src.size() && isIdentChar(src[pos]))
            ++pos;
        return src.mid(start, pos - start);
    }

    std::unique_ptr<Node> parseTerm()
    {
        skipSpace();
        if (pos >= src.size())
            fail(QStringLiteral("ожидалось значение"));
        auto n = std::make_unique<Node>();
        const QChar c = src[pos];
        if (c == u'\'') {
            ++pos;
            n->kind = Node::Literal;
            n->literal = quotedText(u'\'');
        } else if (c.isDigit()) {
            const qsizetype start = pos;
            while (pos < src.size() && (src[pos].isDigit() || src[pos] == u'.'))
                ++pos;
            const QString t = src.mid(start, pos - start);
            bool ok = false;
            if (t.contains(u'.'))
                n->literal = t.toDouble(&ok);
            else
                n->literal = t.toLongLong(&ok);
            if (!ok)
                fail(QStringLiteral("неверное число «%1»").arg(t));
            n->kind = Node::Literal;
        } else if (c == u'<') {
            ++pos;
            const qsizetype end = src.indexOf(u'>', pos);
            if (end < 0)
                fail(QStringLiteral("не закрыта скобка <"));
            n->kind = Node::System;
            // The name runs up to the first '>' and is trimmed, so "< page >" is read as "page".
            n->name = src.mid(pos, end - pos).trimmed();
            pos = end + 1;
            static const QStringList known = {QStringLiteral("Date"), QStringLiteral("Time"),
                                              QStringLiteral("Page"), QStringLiteral("TotalPages"),
                                              QStringLiteral("Line")};
            bool found = false;
            for (const QString& k : known) {
                // The match ignores case and the name is then replaced by the canonical spelling,
                // so "page" becomes "Page" and scopes can compare names exactly.
                if (k.compare(n->name, Qt::CaseInsensitive) == 0) {
                    n->name = k;
                    found = true;
                }
            }
            if (!found)
                fail(QStringLiteral("неизвестное имя <%1>").arg(n->name));
        } else if (c == u'(') {
            ++pos;
            // The parenthesised sum replaces the fresh node, so brackets leave no node of their
            // own in the tree.
            n = parseSum();
            skipSpace();
            if (pos >= src.size() || src[pos] != u')')
                fail(QStringLiteral("ожидалась )"));
            ++pos;
        } else if (isIdentChar(c)) {
            n->name = identifier();
            skipSpace();
            if (pos < src.size() && src[pos] == u'.') {
                ++pos;
                skipSpace();
                n->kind = Node::Field;
                // A quoted field name may contain any characters, with "" standing for one double
                // quote. An unquoted one uses identifier characters only.
                if (pos < src.size() && src[pos] == u'"') {
                    ++pos;
                    n->field = quotedText(u'"');
                } else {
                    n->field = identifier();
                }
                if (n->field.isEmpty())
                    fail(QStringLiteral("ожидалось имя поля после «%1.»").arg(n->name));
            } else {
                n->kind = Node::Variable;
            }
        } else {
            fail(QStringLiteral("неожиданный символ «%1»").arg(c));
        }
        return n;
    }
};

// Literals are returned as they are. System, Variable and Field are passed on to the scope, which
// also fills *error (system names never set it). Add evaluates its left side before its right and
// stops at the first failure.
bool evalNode(const Expression::Node& n, const ExprScope& scope, ExprValue* out, QString* error)
{
    using Node = Expression::Node;
    switch (n.kind) {
    case Node::Literal:
        *out = ExprValue{n.literal, {}, false};
        return true;
    case Node::System:
        return scope.system(n.name, out);
    case Node::Variable:
        return scope.variable(n.name, out, error);
    case Node::Field:
        return scope.field(n.name, n.field, out, error);
    case Node::Add: {
        ExprValue a, b;
        if (!evalNode(*n.left, scope, &a, error) || !evalNode(*n.right, scope, &b, error))
            return false;
        // Numbers are added only when neither side carries source text. For example, 2+3 gives 5,
        // 'A'+1 gives "A1", and a field shown as "7" plus 1 gives "71".
        if (a.isNumber() && b.isNumber() && !a.hasSourceText && !b.hasSourceText) {
            // The sum stays an integer only when both sides are qlonglong. An int field plus 1 is
            // therefore added as doubles.
            if (a.value.typeId() == QMetaType::LongLong && b.value.typeId() == QMetaType::LongLong)
                out->value = a.value.toLongLong() + b.value.toLongLong();
            else
                out->value = a.value.toDouble() + b.value.toDouble();
        } else {
            // Each side is joined as its default text, which is the source's own text for a field
            // and not the formatted value.
            out->value = defaultText(a) + defaultText(b);
        }
        out->hasSourceText = false;
        out->sourceText.clear();
        return true;
    }
    }
    return false;
}

} // namespace

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

bool Expression::compile(const QString& source, QString* error)
{
    // A failed compile leaves m_root null, so isValid and evaluate then treat the expression as
    // empty.
    m_root = Parser(source).parseAll(error);
    return m_root != nullptr;
}

bool Expression::isValid() const
{
    return m_root != nullptr;
}

bool Expression::evaluate(const ExprScope& scope, ExprValue* out, QString* error) const
{
    if (!m_root) {
        if (error)
            *error = QStringLiteral("пустое выражение");
        return false;
    }
    return evalNode(*m_root, scope, out, error);
}

// Example: "Total: [A.B] pcs" gives the literal "Total: ", the expression A.B, and the literal "
// pcs". A ']' outside any bracket is kept as literal text.
bool CompiledText::compile(const QString& text, QString* error)
{
    m_parts.clear();
    QString literal;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'[') {
            literal += c;
            ++i;
            continue;
        }
        // Find the matching ']' outside quotes; nested [ ] are not part of the language.
        qsizetype j = i + 1;
        QChar quote;
        // Inside quotes only the same closing quote counts, so a ']' inside '...' or "..." does
        // not end the expression.
        for (; j < text.size(); ++j) {
            const QChar d = text[j];
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
            } else if (d == u'\'' || d == u'"') {
                quote = d;
            } else if (d == u']') {
                break;
            }
        }
        // An unclosed '[' fails the whole text. The parts are cleared on every failure, so a
        // failed compile never leaves a half-built list.
        if (j >= text.size()) {
            if (error)
                *error = QStringLiteral("не закрыта скобка [ в тексте «%1»").arg(text);
            m_parts.clear();
            return false;
        }
        if (!literal.isEmpty()) {
            m_parts.append({false, literal, nullptr});
            literal.clear();
        }
        auto e = std::make_shared<Expression>();
        // "[]" hands the empty string to the parser, which fails because it expects a value.
        if (!e->compile(text.mid(i + 1, j - i - 1), error)) {
            m_parts.clear();
            return false;
        }
        m_parts.append({true, QString(), std::move(e)});
        i = j + 1;
    }
    if (!literal.isEmpty())
        m_parts.append({false, literal, nullptr});
    return true;
}

bool CompiledText::isConstant() const
{
    for (const Part& p : m_parts)
        if (p.isExpr)
            return false;
    return true;
}

// Literals are copied as they are and each expression is written through formatValue. If any
// expression fails, the function returns false before *shown is written.
bool CompiledText::evaluate(const ExprScope& scope, const DisplayFormat& format, QString* shown,
                            ExprValue* single, QString* error) const
{
    if (single)
        *single = ExprValue();
    QString out;
    for (const Part& p : m_parts) {
        if (!p.isExpr) {
            out += p.literal;
            continue;
        }
        ExprValue v;
        if (!p.expr->evaluate(scope, &v, error))
            return false;
        out += formatValue(v, format);
        // This holds only when the text is exactly one part, which must be the expression just
        // evaluated. With any literal around it, *single stays invalid.
        if (single && m_parts.size() == 1)
            *single = v;
    }
    *shown = out;
    return true;
}

// Source text comes first, so fields show what their source shows. A NULL field (invalid QVariant)
// gives an empty string.
QString defaultText(const ExprValue& v)
{
    if (v.hasSourceText)
        return v.sourceText;
    const QVariant& x = v.value;
    switch (x.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::Double: case QMetaType::Float:
        // 15 significant digits hide binary rounding: 0.1+0.2 is written as "0.3".
        return QString::number(x.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return x.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:
        return x.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return x.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    default:
        return x.toString();
    }
}

// A format is applied only when its kind matches the value and its pattern is not empty. Anything
// else, including a number pattern that formatNumber refuses, falls through to defaultText.
QString formatValue(const ExprValue& v, const DisplayFormat& format)
{
    if (format.kind == DisplayFormat::Number && v.isNumber() && !format.pattern.isEmpty()) {
        QString s;
        if (formatNumber(v.value.toDouble(), format.pattern, format.decimalSeparator, &s))
            return s;
    }
    if (format.kind == DisplayFormat::DateTime && v.isDateTime() && !format.pattern.isEmpty()) {
        switch (v.value.typeId()) {
        case QMetaType::QDate:
            // A date alone is written as midnight of that day, so a pattern that includes time
            // fields still works on it.
            return v.value.toDate().startOfDay().toString(format.pattern);
        case QMetaType::QTime:
            return QDateTime(QDate(1899, 12, 30), v.value.toTime()).toString(format.pattern);
        default:
            return v.value.toDateTime().toString(format.pattern);
        }
    }
    return defaultText(v);
}

// Example: "%2.2f" on 81.25 with ',' builds the spec "%2.2f", printf gives "81.25", and the result
// is "81,25". The regex allows at most four flags from "-+ 0#", a width of up to three digits, and
// a precision of one or two digits.
bool formatNumber(double value, const QString& pattern, QChar decimalSeparator, QString* out)
{
    // literal text, one conversion, literal text; "%%" is a literal percent sign.
    static const QRegularExpression re(QStringLiteral(
        "^((?:[^%]|%%)*)%([-+ 0#]{0,4})(\\d{0,3})(?:\\.(\\d{1,2}))?([dfeEgG])((?:[^%]|%%)*)$"));
    const auto m = re.match(pattern);
    // NaN and infinities are refused along with any pattern the regex rejects, so the caller falls
    // back to the default text.
    if (!m.hasMatch() || !std::isfinite(value))
        return false;
    QString spec = u'%' + m.captured(2) + m.captured(3);
    if (!m.captured(4).isEmpty())
        spec += u'.' + m.captured(4);
    const QChar conv = m.captured(5).at(0);
    QString number;
    // %d rounds to the nearest integer and prints it as long long. For example, "%05d" on 42.6
    // becomes "%05lld" and gives "00043".
    if (conv == u'd') {
        spec += QLatin1String("lld");
        number = QString::asprintf(spec.toLatin1().constData(), qlonglong(std::llround(value)));
    } else {
        spec += conv;
        number = QString::asprintf(spec.toLatin1().constData(), value);
        // The decimal separator is replaced before the prefix and suffix are added, so dots in the
        // literal text are kept.
        if (decimalSeparator != u'.')
            number.replace(u'.', decimalSeparator);
    }
    QString prefix = m.captured(1), suffix = m.captured(6);
    prefix.replace(QLatin1String("%%"), QLatin1String("%"));
    suffix.replace(QLatin1String("%%"), QLatin1String("%"));
    *out = prefix + number + suffix;
    return true;
}

} // namespace report
