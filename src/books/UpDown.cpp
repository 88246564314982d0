/*
 * Steps an integer that is kept only as text in a separate line edit. Two auto-repeating arrow
 * buttons and an event filter on that edit all go through stepBy. stepBy parses the text again,
 * bounds the result with setPosition and selects it.
 */
#include "books/UpDown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TUpDown::TUpDown(QLineEdit* buddy, int min, int max, QWidget* parent)
    : QWidget(parent), m_buddy(buddy), m_min(min), m_max(max)
{
    auto makeButton = [this](Qt::ArrowType arrow, int step) {
        auto* button = new QToolButton(this);
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        // NoFocus leaves the keyboard focus in the edit box when an arrow is clicked.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(18, 11);
        connect(button, &QToolButton::clicked, this, [this, step] { stepBy(step); });
        return button;
    };
    m_up = makeButton(Qt::UpArrow, 1);
    m_down = makeButton(Qt::DownArrow, -1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_buddy->installEventFilter(this);
}

void TUpDown::setPosition(int value)
{
    m_buddy->setText(QString::number(qBound(m_min, value, m_max)));
}

int TUpDown::position() const
{
    bool ok = false;
    const int value = m_buddy->text().trimmed().toInt(&ok);
    // The whole trimmed text must parse, so "7x" reads as the minimum rather than 7.
    return ok ? qBound(m_min, value, m_max) : m_min;
}

void TUpDown::stepBy(int steps)
{
    bool ok = false;
    // Parsed here only to tell whether the box holds a number. With range 1..255, "255" stepped up
    // gives 256, which setPosition bounds back to 255.
    m_buddy->text().trimmed().toInt(&ok);
    // A box without a number starts again from the bottom of the range.
    setPosition(ok ? position() + steps : m_min);
    m_buddy->selectAll();
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            stepBy(key == Qt::Key_Up ? 1 : -1);
            // Returning true consumes the key, so the edit never sees Up or Down.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
