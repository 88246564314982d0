/*
 * Checks two displayformat functions. qtDateTimeFormat turns declared date-time formats into Qt
 * patterns: m means month except right after an hour, n means minutes, and hours become HH. format
 * applies a declared pattern to dates, numbers and text using a given locale.
 */
#include "platform/grid/DisplayFormat.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace displayformat;

TEST(DisplayFormat, DateTimeFormatsTranslate)
{
    const struct { const char* declared; const char* qt; } cases[] = {
        {"dd.mm.yyyy hh:nn", "dd.MM.yyyy HH:mm"},
        {"dd.mm.yyyy HH:mm", "dd.MM.yyyy HH:mm"},   // m right after the hour is minutes
        {"d.m.yy h:n:s", "d.M.yy H:m:s"},
        {"hh:mm:ss", "HH:mm:ss"},
        {"yyyy-mm-dd", "yyyy-MM-dd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qtDateTimeFormat(QString::fromLatin1(c.declared)), QString::fromLatin1(c.qt)) << c.declared;
}

TEST(DisplayFormat, ValuesShowAsDeclared)
{
    const QLocale c(QLocale::C), ru(QLocale::Russian, QLocale::Russia);
    const QDateTime t(QDate(2024, 3, 1), QTime(8, 5, 30));
    EXPECT_EQ(format(t, "dd.mm.yyyy hh:nn", c), "01.03.2024 08:05");
    EXPECT_EQ(format(QDateTime(QDate(2024, 3, 1), QTime(17, 45)), "dd.mm.yyyy HH:mm", c), "01.03.2024 17:45");
    EXPECT_EQ(format(62.25, "0.000", c), "62.250");
    // The Russian locale writes a decimal comma.
    EXPECT_EQ(format(62.25, "0.000", ru), "62,250");
    EXPECT_EQ(format(7, "0.00", c), "7.00");
    EXPECT_EQ(format(-0.0001, "0.000", c), "0.000");   // no minus sign on a zero
    // Pattern 0 rounds 2.0005 to no decimals.
    EXPECT_EQ(format(2.0005, "0", c), "2");
    // Null and invalid values give empty text, and a string comes back unchanged whatever the
    // pattern.
    EXPECT_EQ(format(QVariant(), "0.000", c), "");
    EXPECT_EQ(format(QVariant(QMetaType(QMetaType::QDateTime)), "dd.mm.yyyy", c), "");
    EXPECT_EQ(format(QString("текст"), "0.00", c), "текст");
}
