/*
 * A line-edit validator that refuses the whole input when Windows-1251 cannot hold any of its
 * characters, and keeps the refusal text. attach() shows that text in a tool tip when the box
 * rejects input.
 */
#include "Cp1251Validator.h"
#include "Cp1251.h"

#include <QLineEdit>
#include <QToolTip>

Cp1251Validator::Cp1251Validator(QObject* parent) : QValidator(parent) {}

QValidator::State Cp1251Validator::validate(QString& input, int&) const
{
    const QString refusal = cp1251::unencodableMessage(input);
    if (refusal.isEmpty())
        return Acceptable;
    // The refusal is kept so the inputRejected handler, which gets no message, can show it.
    m_lastRefusal = refusal;
    return Invalid;
}

Cp1251Validator* Cp1251Validator::attach(QLineEdit* edit)
{
    auto* v = new Cp1251Validator(edit);
    edit->setValidator(v);
    QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit, v] {
        if (!v->lastRefusal().isEmpty() && edit->isVisible())
            QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), v->lastRefusal(), edit);
    });
    return v;
}
