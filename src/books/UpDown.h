#pragma once
// An up-down control tied to an edit box, as the settings dialogs use it: its two arrows, and
// the Up and Down keys in the box, step the number in the box within a range. The box itself
// takes any text; a text that is not a number stays as typed until it is stepped.
#include <QWidget>

class QLineEdit;
class QToolButton;

class TUpDown : public QWidget {
    Q_OBJECT
public:
    TUpDown(QLineEdit* buddy, int min, int max, QWidget* parent = nullptr);

    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    // Puts the value, held within the range, into the box.
    void setPosition(int value);
    // The number in the box held within the range; the minimum when the box holds no number.
    int position() const;
    void stepBy(int steps);

    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_buddy;
    int m_min, m_max;
    QToolButton* m_up;
    QToolButton* m_down;
};
