// Windows-1251: what it holds, how a character it does not hold is named, and the edit-box
// guard that keeps such characters out.
#include "platform/codec/Cp1251.h"
#include "platform/codec/Cp1251Validator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QKeyEvent>

namespace {

struct Case {
    QString text;
    qsizetype firstBad; // -1 when held
    QString named;
};

const Case kCases[] = {
    {QStringLiteral("Ёлка 5 € №7 «ок»"), -1, {}},
    {QStringLiteral("caf\u00e9"), 3, QStringLiteral("«\u00e9» (U+00E9)")},
    {QStringLiteral("\u00bd кг"), 0, QStringLiteral("«\u00bd» (U+00BD)")},
    {QStringLiteral("мука \u4e2d"), 5, QStringLiteral("«\u4e2d» (U+4E2D)")},
    {QStringLiteral("ok \U0001F600!"), 3, QStringLiteral("«\U0001F600» (U+1F600)")},
    {QStringLiteral("a\u200bb"), 1, QStringLiteral("U+200B")}, // invisible: named by code only
};

// Types each character as a keyboard delivers it (a character beyond the BMP in one event).
void type(QWidget* w, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text.mid(i, n));
        QApplication::sendEvent(w, &press);
        i += n - 1;
    }
}

} // namespace

TEST(Cp1251, NamesTheFirstCharacterItCannotHold)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(cp1251::firstUnencodable(c.text), c.firstBad);
        const QString message = cp1251::unencodableMessage(c.text);
        if (c.firstBad < 0) {
            EXPECT_TRUE(message.isEmpty());
            EXPECT_EQ(cp1251::decode(cp1251::encode(c.text)), c.text);
        } else {
            EXPECT_TRUE(message.contains(c.named)) << message.toStdString();
        }
    }
    // Every byte decodes to a character that encodes back to it.
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, char(b));
        EXPECT_EQ(cp1251::encode(cp1251::decode(one)), one) << b;
    }
}

TEST(Cp1251, EditBoxRefusesTypedAndPastedCharactersItCannotHold)
{
    QLineEdit edit;
    Cp1251Validator* v = Cp1251Validator::attach(&edit);
    edit.show();
    type(&edit, QStringLiteral("Цена 5 € за \u00bd кг \U0001F600."));
    EXPECT_EQ(edit.text(), QStringLiteral("Цена 5 € за  кг ."));
    EXPECT_TRUE(v->lastRefusal().contains(QStringLiteral("U+")));

    edit.clear();
    edit.insert(QStringLiteral("abc"));
    edit.insert(QStringLiteral("d\u00e9f")); // a paste with one refused character changes nothing
    EXPECT_EQ(edit.text(), QStringLiteral("abc"));
    EXPECT_TRUE(v->lastRefusal().contains(QStringLiteral("«\u00e9» (U+00E9)")));
    edit.insert(QStringLiteral("ёЁ№"));
    EXPECT_EQ(edit.text(), QStringLiteral("abcёЁ№"));
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
