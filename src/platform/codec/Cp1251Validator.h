#pragma once
// Keeps out of an edit box what Windows-1251 cannot hold, so that text bound for the database
// or the settings file never reaches them with a character that would be refused there. A
// refused keystroke or paste leaves the box as it was and shows, by the box, which character
// was refused.
#include <QValidator>

class QLineEdit;

class Cp1251Validator : public QValidator {
    Q_OBJECT
public:
    explicit Cp1251Validator(QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
    QString lastRefusal() const { return m_lastRefusal; } // the message for the last refused text

    // Sets a validator on the box (owned by it) and explains each refusal in a tool tip.
    static Cp1251Validator* attach(QLineEdit* edit);

private:
    mutable QString m_lastRefusal;
};
