/*
 * Implements the template's helpers: conversion of a font spec to a QFont, band-type names in both
 * directions, oriented page geometry, case-insensitive variable lookup and quoting of text
 * literals for the report language.
 */
#include "ReportTemplate.h"

#include <QFontDatabase>

namespace report {

QFont FontSpec::toQFont() const
{
    QFont f;
    // Arial is rarely installed on Linux; Liberation Sans has the same metrics, so texts keep
    // the widths the template was laid out for.
    if (family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        f.setFamilies({family, QStringLiteral("Liberation Sans")});
    else
        f.setFamily(family);
    // A non-positive size falls back to 10 pt, so the font always has a usable size.
    f.setPointSizeF(sizePt > 0 ? sizePt : 10);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setKerning(false);
    return f;
}

namespace {
const char* const kBandNames[] = {"ReportTitle", "PageHeader", "ColumnHeader",
                                  "MasterData",  "PageFooter", "Summary"};
}

QString bandTypeName(Band::Type type)
{
    // type indexes kBandNames directly, so the array must list names in the order of Band::Type's
    // enumerators.
    return QString::fromLatin1(kBandNames[int(type)]);
}

bool bandTypeFromName(const QString& name, Band::Type* type)
{
    // Case-insensitive, so "masterdata" also yields MasterData; *type is left untouched when no
    // name matches.
    for (int i = 0; i < int(std::size(kBandNames)); ++i) {
        if (name.compare(QLatin1String(kBandNames[i]), Qt::CaseInsensitive) == 0) {
            *type = Band::Type(i);
            return true;
        }
    }
    return false;
}

QSizeF PageSetup::sizeMm() const
{
    const double shortSide = qMin(widthMm, heightMm);
    const double longSide = qMax(widthMm, heightMm);
    // The sides are sorted first, so a set-up given as 297 × 210 in portrait still comes out 210 ×
    // 297.
    return landscape ? QSizeF(longSide, shortSide) : QSizeF(shortSide, longSide);
}

QRectF PageSetup::printableMm() const
{
    const QSizeF s = sizeMm();
    // A4 portrait with 10 mm margins gives the rectangle at 10, 10 of 190 × 277; margins wider
    // than the page give a non-positive size, which the XML reader rejects.
    return QRectF(marginsMm.left(), marginsMm.top(),
                  s.width() - marginsMm.left() - marginsMm.right(),
                  s.height() - marginsMm.top() - marginsMm.bottom());
}

void ReportTemplate::clear()
{
    *this = ReportTemplate();
}

int ReportTemplate::variableIndex(const QString& name) const
{
    for (int i = 0; i < variables.size(); ++i)
        if (variables[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString ReportTemplate::variable(const QString& name) const
{
    const int i = variableIndex(name);
    return i < 0 ? QString() : variables[i].expression;
}

void ReportTemplate::setVariable(const QString& name, const QString& expression)
{
    // The first case-insensitive match is updated and keeps its stored spelling of the name.
    const int i = variableIndex(name);
    if (i < 0)
        variables.append({name, expression});
    else
        variables[i].expression = expression;
}

QString ReportTemplate::quoted(const QString& text)
{
    // Example: O'Brien becomes 'O''Brien'.
    QString q = text;
    q.replace(u'\'', QLatin1String("''"));
    return u'\'' + q + u'\'';
}

} // namespace report
