#include "common/Scramble.h"

#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

#include <set>

namespace {

QByteArray scrambled(QByteArray text)
{
    ScramblePassword(text);
    return text;
}

QByteArray unscrambled(QByteArray text)
{
    UnscramblePassword(text);
    return text;
}

TEST(ScrambleTable, IsAPermutationWithItsInverse)
{
    std::set<int> seen;
    for (int v = 0; v < 96; ++v) {
        const int t = scramble::substitute(v);
        ASSERT_GE(t, 0);
        ASSERT_LT(t, 96);
        seen.insert(t);
        EXPECT_EQ(scramble::restore(t), v);
    }
    EXPECT_EQ(seen.size(), 96u);
}

// Stored values are kept in the database: the key schedule and the table must never drift.
TEST(Scramble, StoredValuesAreStable)
{
    const struct { QByteArray plain, stored; } cases[] = {
        {"abc", "bW7"},
        {"Password", "~jyi_E*d"},
        {"12345678", "L`zZ/guW"},
        {"a b~\x7f", "ra_4E"},
        {"\xef\xe0\xf0" "1 X", "\xef\xe0\xf0" "Tfc"},
        {"aaaaaaaa", "rjrzezrz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scrambled(c.plain), c.stored) << c.plain.toStdString();
        EXPECT_EQ(unscrambled(c.stored), c.plain) << c.plain.toStdString();
    }
}

// Every printable character at every position of an 8-character password, against stored
// forms worked out apart from this code: a swap of two table entries, which keeps the table a
// permutation and every round trip working, would still make stored passwords unreadable.
TEST(Scramble, EveryPrintableCharacterAtEveryPositionIsPinned)
{
    static const char* const kPinned[8][96] = {
#include "scramble_pinned.inc"
    };
    for (int pos = 0; pos < 8; ++pos) {
        for (int c = 32; c <= 127; ++c) {
            QByteArray text("Kq7~ d;Z");
            text[pos] = char(c);
            const QByteArray stored = QByteArray::fromHex(kPinned[pos][c - 32]);
            ASSERT_EQ(scrambled(text).toHex(), stored.toHex()) << "pos " << pos << " code " << c;
            ASSERT_EQ(unscrambled(stored), text) << "pos " << pos << " code " << c;
        }
    }
}

TEST(Scramble, EveryPrintableCharacterAtEveryPositionRoundTrips)
{
    for (int len = 1; len <= 8; ++len) {
        for (int pos = 0; pos < len; ++pos) {
            for (int c = 32; c <= 127; ++c) {
                QByteArray text(len, 'a');
                text[pos] = char(c);
                const QByteArray s = scrambled(text);
                ASSERT_EQ(s.size(), text.size());
                for (char ch : s) {
                    ASSERT_GE(int(static_cast<unsigned char>(ch)), 32);
                    ASSERT_LE(int(static_cast<unsigned char>(ch)), 127);
                }
                ASSERT_EQ(unscrambled(s), text) << "len " << len << " pos " << pos << " code " << c;
            }
        }
    }
}

TEST(Scramble, RandomTextsRoundTrip)
{
    QRandomGenerator rng(20240306);
    for (int i = 0; i < 5000; ++i) {
        QByteArray text;
        const int len = int(rng.bounded(9));
        for (int j = 0; j < len; ++j)
            text += char(rng.bounded(256));  // any byte, Cyrillic and control included
        const QByteArray s = scrambled(text);
        ASSERT_EQ(s.size(), text.size());
        for (int j = 0; j < len; ++j) {
            const auto b = static_cast<unsigned char>(text[j]);
            if (b < 32 || b > 127) {
                ASSERT_EQ(s[j], text[j]);
            }
        }
        ASSERT_EQ(unscrambled(s), text) << text.toHex().toStdString();
        ASSERT_EQ(scrambled(unscrambled(text)), text) << text.toHex().toStdString();
    }
}

TEST(Scramble, EdgeCases)
{
    EXPECT_EQ(scrambled(""), "");
    EXPECT_EQ(unscrambled(""), "");

    // Same password, same stored value; repeated letters are not stored alike.
    EXPECT_EQ(scrambled("secret"), "a;'2+a");
    EXPECT_NE(scrambled("secret"), "secret");
    const QByteArray same = scrambled("aaaaaaaa");
    EXPECT_GT(std::set<char>(same.begin(), same.end()).size(), 1u);

    // A password made only of Cyrillic letters and control characters is stored as typed.
    const QByteArray cyr("\xef\xe0\xf0\xee\xeb\xfc\t\x01");  // "пароль" TAB ^A
    EXPECT_EQ(scrambled(cyr), cyr);
    EXPECT_EQ(unscrambled(cyr), cyr);

    // Non-participating characters leave the key alone: the Latin part is stored the same
    // whatever Cyrillic surrounds it, given the same length and positions.
    const QByteArray a = scrambled("ab\xe0\xe1");
    const QByteArray b = scrambled("ab\xf0\xf1");
    EXPECT_EQ(a.left(2), b.left(2));
}

TEST(Scramble, TextOverloadGoesThroughWindows1251)
{
    const QStringList passwords = {"", "abc", "Пароль1!", "mix Ё~"};
    for (const QString& p : passwords) {
        QString s = p;
        ScramblePassword(s);
        EXPECT_EQ(s.size(), p.size());
        for (qsizetype i = 0; i < p.size(); ++i)
            if (p[i].unicode() > 127) {
                EXPECT_EQ(s[i], p[i]);
            }
        UnscramblePassword(s);
        EXPECT_EQ(s, p);
    }
}

} // namespace
