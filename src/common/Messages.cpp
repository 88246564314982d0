/*
 * Every message box of the workstation goes through showBox. When a MessageHandler is installed,
 * showBox hands it the call; otherwise it runs a modal QMessageBox over the active window. The
 * result is true only for a Yes answer. RunHandler turns any exception thrown by an event handler
 * into the general error box.
 */
#include "Messages.h"

#include <QApplication>
#include <QMessageBox>

const char* const ApplicationTitle = "Verizoriviz";

namespace {

MessageHandler& handler()
{
    // One handler serves the whole process; it is created on first use and replaced by
    // SetMessageHandler. An empty function tests false, which brings back the real boxes.
    static MessageHandler h;
    return h;
}

bool showBox(MessageKind kind, const QString& caption, const QString& text, QMessageBox::Icon icon,
             QMessageBox::StandardButtons buttons,
             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
{
    if (const MessageHandler& h = handler())
        return h(MessageCall{kind, caption, text});
    QMessageBox box(icon, caption, text, buttons, QApplication::activeWindow());
    // With no default given, a box that offers No defaults to No, so Enter declines; AskQuestion
    // gets this behaviour, while AskYesNo names Yes explicitly.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    else if (buttons & QMessageBox::No)
        box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString appTitle()
{
    return QString::fromUtf8(ApplicationTitle);
}

} // namespace

void SetMessageHandler(MessageHandler h)
{
    handler() = std::move(h);
}

void ShowError(const QString& text)
{
    showBox(MessageKind::Error, appTitle(), text, QMessageBox::Critical, QMessageBox::Ok);
}

bool AskYesNo(const QString& text)
{
    // As a Windows question box: Yes is the default, so Enter answers Yes.
    return showBox(MessageKind::Question, appTitle(), text, QMessageBox::Question,
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
}

bool AskQuestion(const QString& caption, const QString& text, bool withIcon)
{
    return showBox(MessageKind::Question, caption, text,
                   withIcon ? QMessageBox::Question : QMessageBox::NoIcon,
                   QMessageBox::Yes | QMessageBox::No);
}

void ShowStdError(const QString& text)
{
    showBox(MessageKind::StdError, QStringLiteral("Ошибка"), text, QMessageBox::Critical,
            QMessageBox::Ok);
}

void ShowDeleteRefsError()
{
    ShowStdError(QStringLiteral(
        "Удаление невозможно, так как на эту запись имеются ссылки из других таблиц!"));
}

void ShowMessage(const QString& text)
{
    showBox(MessageKind::Information, appTitle(), text, QMessageBox::NoIcon, QMessageBox::Ok);
}

void ShowGeneralError(const QString& text)
{
    showBox(MessageKind::General, appTitle(), text, QMessageBox::Critical, QMessageBox::Ok);
}

QString ExceptionText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

void ShowException(const std::exception& e)
{
    ShowGeneralError(ExceptionText(e));
}

void RunHandler(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowGeneralError(QStringLiteral("Неизвестная ошибка"));
    }
}
