// The lookup list: the "(Все)" row with an empty key, the key of a chosen row, typing to
// select by prefix, and the chosen key kept when the list's dataset is reopened.
#include "support/grid/GridFixture.h"

#include "platform/grid/DbLookupCombo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

using LookupTest = GridFixture;

TEST_F(LookupTest, KeysTextsAndTheAllRow)
{
    ds->open();
    DbLookupCombo lup;
    lup.setListSource(src.get(), "ID", "NAME");
    EXPECT_EQ(lup.count(), 4);
    EXPECT_EQ(lup.keyValue().toInt(), 1);
    lup.setEmptyRowText(QStringLiteral("(Все)"));
    EXPECT_EQ(lup.count(), 5);
    EXPECT_EQ(lup.keyValue().toInt(), 1);   // the choice stays
    lup.setKeyValue(QVariant());
    EXPECT_EQ(lup.currentText(), "(Все)");
    EXPECT_TRUE(lup.keyValue().isNull());

    QSignalSpy changed(&lup, &DbLookupCombo::keyValueChanged);
    lup.setKeyValue(3);
    EXPECT_EQ(lup.currentText(), "Гамма");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 3);
    lup.setKeyValue(99);   // no such row: the special row
    EXPECT_EQ(lup.currentText(), "(Все)");
    EXPECT_TRUE(changed.last()[0].isNull());

    // Reopening keeps the chosen key while it is listed, without a change signal.
    lup.setKeyValue(2);
    changed.clear();
    setFilter(" and (ID >= 2)");
    EXPECT_EQ(lup.currentText(), "бета");
    EXPECT_EQ(changed.count(), 0);
    setFilter(" and (ID > 2)");   // no longer listed: the special row, reported
    EXPECT_EQ(lup.currentText(), "(Все)");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(changed[0][0].isNull());
}

TEST_F(LookupTest, TypingSelectsByPrefix)
{
    ds->open();
    DbLookupCombo lup;
    lup.setListSource(src.get(), "ID", "NAME");
    lup.setEmptyRowText(QStringLiteral("(Все)"));
    lup.show();
    lup.setFocus();
    // Typed text arrives as key events with text (QTest cannot type Cyrillic letters itself).
    auto type = [&](const QString& text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(&lup, &press);
    };
    type(QStringLiteral("г"));
    EXPECT_EQ(lup.currentText(), "Гамма");
    EXPECT_EQ(lup.keyValue().toInt(), 3);
    QTest::qWait(QApplication::keyboardInputInterval() + 100);   // a new search after a pause
    type(QStringLiteral("Б"));
    EXPECT_EQ(lup.keyValue().toInt(), 2);
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    type(QStringLiteral("а"));
    type(QStringLiteral("л"));
    type(QStringLiteral("ь"));
    EXPECT_TRUE(lup.currentText().startsWith(QStringLiteral("Альф"))) << lup.currentText().toStdString();
}
