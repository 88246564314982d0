/*
 * Checks that every message function reports through a MessageRecorder while one exists, and shows
 * a real QMessageBox when none does. While recording, each call is stored with its kind, caption
 * and text. AskYesNo takes its answers from a queue the test fills and returns false once the
 * queue is empty. Without a recorder, a zero-delay timer reads the open modal box, then closes it
 * by a button or by Enter.
 */
#include "common/Messages.h"
#include "platform/ini/IniFile.h"
#include "support/messages/MessageRecorder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Shares one QApplication across the suite, because the real-box test needs a running GUI
// application.
class Messages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static, because QApplication keeps references to argc and argv for as long as it exists.
        static int argc = 1;
        static char name[] = "test_messages";
        static char* argv[] = {name, nullptr};
        // A process may hold only one QApplication, so it is made once and left alive until exit.
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
};

TEST_F(Messages, EveryBoxGoesThroughTheSeam)
{
    MessageRecorder rec;
    ShowError("Ошибка ввода");
    ShowStdError("Запись используется");
    ShowMessage("Готово");
    ShowGeneralError("Сбой");
    // Exceptions, both the settings error and a plain std::exception, are recorded as General with
    // only their message as text.
    ShowException(ini::IniError("Не удалось записать файл настроек /x/вз.ini"));
    ShowException(std::runtime_error("plain"));

    const QList<MessageCall> expected = {
        {MessageKind::Error, "Verizoriviz", "Ошибка ввода"},
        {MessageKind::StdError, "Ошибка", "Запись используется"},
        {MessageKind::Information, "Verizoriviz", "Готово"},
        {MessageKind::General, "Verizoriviz", "Сбой"},
        {MessageKind::General, "Verizoriviz", "Не удалось записать файл настроек /x/вз.ini"},
        {MessageKind::General, "Verizoriviz", "plain"},
    };
    // Stops here on a wrong count, so the loop below never indexes past the recorded calls.
    ASSERT_EQ(rec.count(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rec.calls()[i].kind, expected[i].kind) << i;
        EXPECT_EQ(rec.calls()[i].caption, expected[i].caption) << i;
        EXPECT_EQ(rec.calls()[i].text, expected[i].text) << i;
    }
}

TEST_F(Messages, DeleteRefsErrorUsesTheStandardDialog)
{
    MessageRecorder messages;
    ShowDeleteRefsError();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().kind, MessageKind::StdError);
    EXPECT_EQ(messages.last().text,
              "Удаление невозможно, так как на эту запись имеются ссылки из других таблиц!");
}

TEST_F(Messages, QuestionsAreAnsweredInOrderThenNo)
{
    MessageRecorder rec;
    // Queued answers are used only by questions: the error below takes none, so "1" to "3" get
    // true, false, true.
    rec.answer({true, false, true});
    ShowError("не вопрос");  // takes no answer
    EXPECT_TRUE(AskYesNo("1"));
    EXPECT_FALSE(AskYesNo("2"));
    EXPECT_TRUE(AskYesNo("3"));
    // The queue is used up, so the answer falls back to false.
    EXPECT_FALSE(AskYesNo("4"));
    EXPECT_EQ(rec.texts(), QStringList({"не вопрос", "1", "2", "3", "4"}));
    EXPECT_EQ(rec.last().kind, MessageKind::Question);
    EXPECT_EQ(rec.last().caption, "Verizoriviz");
    rec.clear();
    EXPECT_TRUE(rec.empty());
}

// The real boxes, closed by a timer: caption, icon, buttons and the answer.
struct SeenBox {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// The timer fires only once show() has entered the modal box's event loop, so it sees that box as
// the active modal widget. seen is captured by reference and stays valid, because show() returns
// only after the box is closed.
template <typename F>
SeenBox boxAfter(QMessageBox::StandardButton press, F&& show)
{
    SeenBox seen;
    QTimer::singleShot(0, [&seen, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                box->standardButton(box->defaultButton())};
        // Return activates the default button, so this checks which answer an operator gets just
        // by pressing Enter.
        if (press == QMessageBox::NoButton) { // Enter, as an operator answers
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
        } else {
            box->button(press)->click();
        }
    });
    show();
    return seen;
}

TEST_F(Messages, RealBoxesWhenNoHandlerIsSet)
{
    { MessageRecorder rec; }  // a recorder that is gone leaves the real boxes behind
    bool yes = false;
    SeenBox b = boxAfter(QMessageBox::Yes, [&] { yes = AskYesNo("Сохранить?"); });
    EXPECT_TRUE(yes);
    EXPECT_EQ(b.caption, "Verizoriviz");
    EXPECT_EQ(b.text, "Сохранить?");
    EXPECT_EQ(b.icon, QMessageBox::Question);
    EXPECT_EQ(b.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(b.defaultButton, QMessageBox::Yes);

    b = boxAfter(QMessageBox::No, [&] { yes = AskYesNo("Удалить?"); });
    EXPECT_FALSE(yes);
    b = boxAfter(QMessageBox::NoButton, [&] { yes = AskYesNo("Записать?"); }); // Enter
    EXPECT_TRUE(yes);

    // Each one-button function, paired with the caption and icon its real box must have.
    const struct { void (*show)(const QString&); const char* caption; QMessageBox::Icon icon; }
        kinds[] = {
            {ShowError, "Verizoriviz", QMessageBox::Critical},
            {ShowStdError, "Ошибка", QMessageBox::Critical},
            {ShowMessage, "Verizoriviz", QMessageBox::NoIcon},
            {ShowGeneralError, "Verizoriviz", QMessageBox::Critical},
        };
    for (const auto& k : kinds) {
        b = boxAfter(QMessageBox::Ok, [&] { k.show("текст"); });
        EXPECT_EQ(b.caption, k.caption);
        EXPECT_EQ(b.text, "текст");
        EXPECT_EQ(b.icon, k.icon);
        EXPECT_EQ(b.buttons, QMessageBox::Ok);
    }
}

} // namespace
