#pragma once
// The workstation's message boxes. Every box goes through one seam so that a test can answer
// it and record its text instead of a person.
#include <QString>
#include <functional>
#include <exception>

enum class MessageKind {
    Error,        // ShowError: application title, error icon, OK
    Question,     // AskYesNo: application title, question icon, Yes and No
    StdError,     // ShowStdError: the toolkit's standard error dialog, its own caption, OK
    Information,  // ShowMessage: plain box, OK
    General,      // ShowGeneralError: the application's general error message
};

struct MessageCall {
    MessageKind kind;
    QString caption;
    QString text;
};

// Returns true for "Yes" (ignored for the kinds without a choice).
using MessageHandler = std::function<bool(const MessageCall&)>;
// Installs a handler in place of the real boxes; an empty handler restores them.
void SetMessageHandler(MessageHandler handler);

void ShowError(const QString& text);
bool AskYesNo(const QString& text);
// A Yes/No question with a caption of its own, with the question icon or none (kind Question).
bool AskQuestion(const QString& caption, const QString& text, bool withIcon);
void ShowStdError(const QString& text);
void ShowMessage(const QString& text);
void ShowGeneralError(const QString& text);
// The toolkit's standard error dialog: the record is referenced from other tables.
void ShowDeleteRefsError();
// What a handler that caught an error shows: the error's message text.
void ShowException(const std::exception& e);
// The text an operator reads for a caught error: the server's own message for a database error
// (every error of the workstation carries its message as UTF-8 in what()).
QString ExceptionText(const std::exception& e);

// Runs the body of an event handler; an error it raises reaches the operator through the
// application's general error message and ends the handler there.
void RunHandler(const std::function<void()>& body);

extern const char* const ApplicationTitle; // "Verizoriviz"
