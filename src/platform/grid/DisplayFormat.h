#pragma once
// Display formats in the notation windows declare them: "dd.mm.yyyy hh:nn" for dates and
// times (m after h is minutes, n is minutes, letter case does not matter) and "0.000" for
// numbers (the digits after the point are the decimals).
#include <QLocale>
#include <QString>
#include <QVariant>

namespace displayformat {

// The Qt date/time format for a declared one ("dd.mm.yyyy hh:nn" -> "dd.MM.yyyy HH:mm").
QString qtDateTimeFormat(const QString& format);

// The text of a value in the format; an empty text for NULL. Numbers use the locale's decimal
// separator; values that are not dates or numbers come back as their plain text.
QString format(const QVariant& value, const QString& format, const QLocale& locale = QLocale());

} // namespace displayformat
