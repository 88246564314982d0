/*
 * Rewrites ":name" placeholders as "?" and collects their names, upper-cased, in order of
 * appearance, listing a repeated name once for each occurrence. A single left-to-right scan copies
 * quoted strings, q-quoted strings, comments and "::" unchanged, so colons inside them never count
 * as parameters. For EXECUTE BLOCK, and for CREATE, ALTER or RECREATE of a trigger, procedure,
 * function or package, everything from the first BEGIN word on is copied verbatim, since ":var"
 * there refers to PSQL variables.
 */
#include "ParamTranslator.h"

namespace fb {

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Skips blanks and comments from i; returns the new position.
qsizetype skipSpace(const QString& s, qsizetype i)
{
    const qsizetype n = s.size();
    while (i < n) {
        if (s[i].isSpace()) {
            ++i;
        } else if (s[i] == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            // Stops on the newline without consuming it; the isSpace branch then skips it.
            while (i < n && s[i] != QLatin1Char('\n'))
                ++i;
        } else if (s[i] == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            // An unterminated block comment runs to the end of the text.
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    return i;
}

// The first few words of the statement, upper-cased, comments skipped.
QStringList leadingWords(const QString& s, int count)
{
    QStringList words;
    qsizetype i = 0;
    while (words.size() < count) {
        i = skipSpace(s, i);
        const qsizetype start = i;
        while (i < s.size() && isNameChar(s[i]))
            ++i;
        // Stops at the first character that cannot start a word, such as "(", so fewer than count
        // words may come back.
        if (i == start)
            break;
        words << s.mid(start, i - start).toUpper();
    }
    return words;
}

// Statements whose text from the first BEGIN on is PSQL with variables of its own.
bool hasPsqlBody(const QString& sql)
{
    QStringList w = leadingWords(sql, 4);
    // Positions past the words found read as an empty string, which matches no keyword.
    auto at = [&](int i) { return i < w.size() ? w[i] : QString(); };
    if (at(0) == QLatin1String("EXECUTE"))
        return at(1) == QLatin1String("BLOCK");
    int k = -1;
    // "CREATE OR ALTER PROCEDURE" puts the object word at index 3, while "ALTER TRIGGER" or
    // "RECREATE TRIGGER" puts it at index 1.
    if (at(0) == QLatin1String("CREATE") && at(1) == QLatin1String("OR") && at(2) == QLatin1String("ALTER"))
        k = 3;
    else if (at(0) == QLatin1String("CREATE") || at(0) == QLatin1String("RECREATE") || at(0) == QLatin1String("ALTER"))
        k = 1;
    if (k < 0)
        return false;
    const QString object = at(k);
    return object == QLatin1String("TRIGGER") || object == QLatin1String("PROCEDURE")
        || object == QLatin1String("FUNCTION") || object == QLatin1String("PACKAGE");
}

// Position after a quoted text that starts at i with the quote character q (doubled inside).
qsizetype skipQuoted(const QString& s, qsizetype i, QChar q)
{
    const qsizetype n = s.size();
    ++i;
    while (i < n) {
        if (s[i] == q) {
            // A doubled quote is an escaped quote inside the text, as in 'it''s', and does not end
            // it.
            if (i + 1 < n && s[i + 1] == q) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    // An unterminated quote swallows the rest of the text.
    return n;
}

// Alternative quoting q'{...}': the closing delimiter pairs with the opening one.
qsizetype skipQQuoted(const QString& s, qsizetype i)
{
    // Index i + 2 exists because the caller checked i + 2 < n before calling.
    const QChar open = s[i + 2];
    QChar close = open;
    if (open == QLatin1Char('(')) close = QLatin1Char(')');
    else if (open == QLatin1Char('[')) close = QLatin1Char(']');
    else if (open == QLatin1Char('{')) close = QLatin1Char('}');
    else if (open == QLatin1Char('<')) close = QLatin1Char('>');
    const qsizetype n = s.size();
    // Returns past the closing delimiter and its quote: for q'{a:b}' the scan stops at "}'" and
    // the ":b" inside is never seen as a parameter.
    for (qsizetype j = i + 3; j + 1 < n; ++j) {
        if (s[j] == close && s[j + 1] == QLatin1Char('\''))
            return j + 2;
    }
    return n;
}

} // namespace

TranslatedSql translateNamedParams(const QString& sql)
{
    TranslatedSql out;
    const bool psql = hasPsqlBody(sql);
    const qsizetype n = sql.size();
    out.sql.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        qsizetype next = i + 1;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            next = skipQuoted(sql, i, c);
        } else if ((c == QLatin1Char('q') || c == QLatin1Char('Q')) && i + 2 < n
                   && sql[i + 1] == QLatin1Char('\'') && (i == 0 || !isNameChar(sql[i - 1]))
                   && !sql[i + 2].isSpace()) {
            // A q-quote starts only when q is not the tail of a longer word and the delimiter is
            // not blank.
            next = skipQQuoted(sql, i);
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            // The comment is copied up to the newline; the newline itself is copied on the next
            // pass.
            next = sql.indexOf(QLatin1Char('\n'), i);
            if (next < 0)
                next = n;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            next = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char(':')) {
            if (i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
                // Both colons are copied together, so the second one is never read as the start of
                // a parameter.
                next = i + 2; // "::" is not a parameter
            } else {
                // A name begins with a letter or "_", so that "arr[1:2]" stays a slice.
                qsizetype j = i + 1;
                // A digit after the colon ends the check at once, so ":1" is left as it stands.
                if (j < n && (sql[j].isLetter() || sql[j] == QLatin1Char('_'))) {
                    while (j < n && isNameChar(sql[j]))
                        ++j;
                }
                // Only a real name is replaced; a lone colon falls through and is copied as
                // ordinary text.
                if (j > i + 1) {
                    out.names << sql.mid(i + 1, j - i - 1).toUpper();
                    out.sql += QLatin1Char('?');
                    i = j;
                    continue;
                }
            }
        } else if (isNameChar(c)) {
            // The whole word is consumed at once, so BEGIN inside an identifier such as BEGIN_DATE
            // never matches the length-5 check.
            while (next < n && isNameChar(sql[next]))
                ++next;
            if (psql && next - i == 5 && (i == 0 || !isNameChar(sql[i - 1]))
                && sql.mid(i, 5).compare(QLatin1String("BEGIN"), Qt::CaseInsensitive) == 0) {
                // The rest of the text, BEGIN included, is copied untouched, and any names
                // collected before it are kept.
                out.sql += QStringView(sql).mid(i);
                return out;
            }
        }
        out.sql += QStringView(sql).mid(i, next - i);
        i = next;
    }
    return out;
}

} // namespace fb
