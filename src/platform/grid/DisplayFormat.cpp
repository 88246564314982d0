/*
 * Turns values into text by declared display formats: qtDateTimeFormat rewrites a declared
 * date/time pattern into Qt's notation one run of equal letters at a time, and format chooses
 * between that path and a fixed-decimals number path by the value's type and by whether the format
 * has a date or time letter. Strings, and values that do not convert to a number, come back as
 * their plain text.
 */
#include "platform/grid/DisplayFormat.h"

#include <QDateTime>

namespace displayformat {

QString qtDateTimeFormat(const QString& format)
{
    QString out;
    bool afterHour = false;   // an "m" right after an hour token means minutes
    for (int i = 0; i < format.size();) {
        const QChar c = format[i];
        // A quoted literal in either quote becomes a single-quoted Qt literal with inner single
        // quotes doubled; an unclosed quote runs to the end of the format.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = format.indexOf(c, i + 1);
            const QString lit = format.mid(i + 1, end < 0 ? -1 : end - i - 1);
            out += QLatin1Char('\'') + QString(lit).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
            i = end < 0 ? int(format.size()) : end + 1;
            continue;
        }
        const QChar l = c.toLower();
        int n = 1;
        // n counts a run of the same letter in any case, so "Mmm" is one run of 3.
        while (i + n < format.size() && format[i + n].toLower() == l)
            ++n;
        const QString run(n, l);
        switch (l.unicode()) {
        // Three or more y give a four-digit year, one or two give two digits: "yyy" -> "yyyy".
        case 'y': out += n >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy"); afterHour = false; break;
        case 'd': out += n >= 2 ? QStringLiteral("dd") : QStringLiteral("d"); afterHour = false; break;
        case 'h': out += n >= 2 ? QStringLiteral("HH") : QStringLiteral("H"); afterHour = true; break;
        case 'n': out += n >= 2 ? QStringLiteral("mm") : QStringLiteral("m"); afterHour = false; break;
        // Example: "hh:mm" -> "HH:mm", because the colon between is not a token and leaves
        // afterHour set, while "mm.yyyy" -> "MM.yyyy".
        case 'm':
            if (afterHour)
                out += n >= 2 ? QStringLiteral("mm") : QStringLiteral("m");
            else
                out += n >= 2 ? QStringLiteral("MM") : QStringLiteral("M");
            afterHour = false;
            break;
        case 's': out += n >= 2 ? QStringLiteral("ss") : QStringLiteral("s"); break;
        // Any run of z becomes milliseconds.
        case 'z': out += QStringLiteral("zzz"); break;
        default:
            // Other letters are quoted so Qt does not read them as its own tokens; other
            // characters are copied as they are.
            if (c.isLetter())
                out += QLatin1Char('\'') + run + QLatin1Char('\'');
            else
                out += QString(n, c);
            break;
        }
        i += n;
    }
    return out;
}

namespace {

bool isDateTimeFormat(const QString& f)
{
    for (QChar c : f) {
        const QChar l = c.toLower();
        // Only d, y, h and n mark a date/time format; a format whose only such letters are m gives
        // the value's default text.
        if (l == QLatin1Char('d') || l == QLatin1Char('y') || l == QLatin1Char('h') || l == QLatin1Char('n'))
            return true;
    }
    return false;
}

} // namespace

QString format(const QVariant& value, const QString& fmt, const QLocale& locale)
{
    if (value.isNull() || !value.isValid())
        return {};
    const int type = value.typeId();
    if (type == QMetaType::QDateTime || type == QMetaType::QDate || type == QMetaType::QTime) {
        if (fmt.isEmpty() || !isDateTimeFormat(fmt))
            return value.toString();
        const QString q = qtDateTimeFormat(fmt);
        // A date alone gets midnight and a time alone a fixed date, so one formatting call serves
        // all three types.
        if (type == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0)).toString(q);
        if (type == QMetaType::QTime)
            return QDateTime(QDate(2000, 1, 1), value.toTime()).toString(q);
        return value.toDateTime().toString(q);
    }
    bool ok = false;
    const double x = value.toDouble(&ok);
    // Strings are returned as they are even when they read as numbers, so a text of digits keeps
    // its leading zeros.
    if (!ok || fmt.isEmpty() || type == QMetaType::QString)
        return value.toString();
    const int point = int(fmt.indexOf(QLatin1Char('.')));
    int decimals = 0;
    if (point >= 0) {
        // The decimals are the 0 or # characters right after the first point: "0.0#0" gives 3,
        // "0." gives 0.
        for (int i = point + 1; i < fmt.size() && (fmt[i] == QLatin1Char('0') || fmt[i] == QLatin1Char('#')); ++i)
            ++decimals;
    }
    QString text = QString::number(x, 'f', decimals);
    // Example: -0.0004 in "0.000" rounds to "-0.000", which becomes "0.000".
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).remove(QLatin1Char('0')).remove(QLatin1Char('.')).isEmpty())
        text.remove(0, 1);  // no "-0.000"
    // With no decimals the text has no point to replace.
    if (decimals > 0)
        text.replace(QLatin1Char('.'), locale.decimalPoint());
    return text;
}

} // namespace displayformat
