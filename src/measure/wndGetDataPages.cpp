/*
 * Builds the pages of the measurement dialog: a chooser with three buttons, and three kind pages
 * that share one base. The base lays out a title, the sample date and time, a grade list and a
 * comment memo in a three-column grid. Each subclass adds its own fields through addRow and ends
 * with packRows; rows are numbered from the grid's rowCount, so the order of the addRow calls is
 * the order on screen. Whenever the program shows a kind page, FormShow reopens the lists it reads
 * from dm, resets the sample moment to now and focuses the date; subclasses extend FormShow.
 */
#include "measure/wndGetDataPages.h"

#include "common/Messages.h"
#include "platform/codec/Cp1251.h"
#include "db/datamod.h"
#include "platform/codec/Cp1251Validator.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DbLookupCombo.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// BL_DATA.COMMENTS holds 200 characters; the memo takes no more.
const int commentLength = 200;

// The memo keeps what its column can hold: no more than the length, and no character that
// Windows-1251 lacks (the refusal is said by the box, as the edit boxes do).
void limitMemo(QPlainTextEdit* memo, int length)
{
    // Runs after every change, pastes included; text that is within the length and fully encodable
    // returns at once, so ordinary typing costs only the check.
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, length] {
        QString text = memo->toPlainText();
        const QString refusal = cp1251::unencodableMessage(text);
        if (text.size() <= length && refusal.isEmpty())
            return;
        QTextCursor cursor = memo->textCursor();
        int pos = cursor.position();
        // Removes one refused character at a time and rescans from the start, taking a high
        // surrogate together with its partner (n = 2). The cursor moves back only by what went
        // before it: with the cursor at 5 and a pair at 4, pos becomes 5 − min(2, 1) = 4.
        for (qsizetype bad = cp1251::firstUnencodable(text); bad >= 0; bad = cp1251::firstUnencodable(text)) {
            const int n = text.at(bad).isHighSurrogate() && bad + 1 < text.size() ? 2 : 1;
            text.remove(bad, n);
            if (bad < pos)
                pos -= qMin<int>(n, pos - int(bad));
        }
        // Truncation comes after the removals, so the length counts only characters that stay.
        text.truncate(length);
        // Without the blocker, setPlainText would emit textChanged again and re-enter this lambda.
        const QSignalBlocker blocker(memo);
        memo->setPlainText(text);
        cursor = memo->textCursor();
        // The saved position is clamped, because truncation can leave the text shorter than it.
        cursor.setPosition(qMin(pos, int(text.size())));
        memo->setTextCursor(cursor);
        // A length cut alone shows no tooltip; only refused characters do, and only while the memo
        // is on screen.
        if (!refusal.isEmpty() && memo->isVisible())
            QToolTip::showText(memo->mapToGlobal(QPoint(0, memo->height())), refusal, memo);
    });
}

// Tab leaves a date or time picker, as on Windows; the arrows move between its parts.
template <class Picker>
class TabLeaves : public Picker {
public:
    using Picker::Picker;

protected:
    // Calling QWidget's version directly skips the date-time edit's own override, which would move
    // Tab between the picker's sections.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

// Refreshes a list. While the database cannot be reached an open list keeps the rows it has,
// so that a reading can still be filed and kept on the workstation.
void reopen(fb::FbDataset& ds)
{
    QString error;
    // Only an open list is spared. When EnsureDatabase fails it keeps its rows and the error text
    // is dropped; a closed list is always reopened, and a failure then reaches the caller.
    if (ds.isOpen() && !dm->EnsureDatabase(error))
        return;
    ds.close();
    ds.open();
}

} // namespace

TfrmGetDataFirst::TfrmGetDataFirst(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmGetDataFirst"));
    // Every chooser button gets the same minimum size and is centred between two stretches.
    auto make = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumSize(200, 36);
        b->setAutoDefault(true);   // Enter presses the focused button
        return b;
    };
    btnControl = make("btnControl", QStringLiteral("Контрольное"));
    btnTechnolog = make("btnTechnolog", QStringLiteral("Технологическое"));
    btnOtgruz = make("btnOtgruz", QStringLiteral("Отгрузка"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    for (QPushButton* b : {btnControl, btnTechnolog, btnOtgruz})
        layout->addWidget(b, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

TfrmGetDataKindPage::TfrmGetDataKindPage(QWidget* parent, const QString& title) : QWidget(parent)
{
    lblTitle = new QLabel(title, this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont font = lblTitle->font();
    font.setBold(true);
    // The title is 15% larger than the page's default font.
    font.setPointSizeF(font.pointSizeF() * 1.15);
    lblTitle->setFont(font);

    dtpDate = new TabLeaves<QDateEdit>(this);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    dtpDate->setCalendarPopup(true);
    dtpDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    dtpTime = new TabLeaves<QTimeEdit>(this);
    dtpTime->setObjectName(QStringLiteral("dtpTime"));
    dtpTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    lucMukaSortId = new DbLookupCombo(this);
    lucMukaSortId->setObjectName(QStringLiteral("lucMukaSortId"));
    // The grade combo stores ID and shows NAME from dm->dsMukaList; its DataSource is parented to
    // the page.
    lucMukaSortId->setListSource(new DataSource(&dm->dsMukaList, this), QStringLiteral("ID"),
                                 QStringLiteral("NAME"));
    memComments = new QPlainTextEdit(this);
    memComments->setObjectName(QStringLiteral("memComments"));
    memComments->setTabChangesFocus(true);
    memComments->setMaximumHeight(60);
    limitMemo(memComments, commentLength);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    // The title spans all three columns of row 0. Column 2 takes the spare width, so the second
    // widget of a two-widget row stays at the left.
    layout->addWidget(lblTitle, 0, 0, 1, 3);
    layout->setColumnStretch(2, 1);
}

void TfrmGetDataKindPage::addRow(const QString& caption, QWidget* field)
{
    auto* layout = static_cast<QGridLayout*>(this->layout());
    // rowCount is the next free row: after the title in row 0 the first addRow lands in row 1.
    const int row = layout->rowCount();
    layout->addWidget(new QLabel(caption, this), row, 0);
    layout->addWidget(field, row, 1, 1, 2);
}

void TfrmGetDataKindPage::addRow(const QString& caption, QWidget* first, QWidget* second)
{
    auto* layout = static_cast<QGridLayout*>(this->layout());
    const int row = layout->rowCount();
    layout->addWidget(new QLabel(caption, this), row, 0);
    layout->addWidget(first, row, 1);
    layout->addWidget(second, row, 2, Qt::AlignLeft);
}

void TfrmGetDataKindPage::packRows()
{
    auto* layout = static_cast<QGridLayout*>(this->layout());
    // A stretching empty row after the last one pushes the form to the top.
    layout->setRowStretch(layout->rowCount(), 1);
}

QLineEdit* TfrmGetDataKindPage::makeSilosEdit()
{
    // Starts as "0" and limits only the length and the characters; whether the text is a number is
    // not checked here.
    auto* edit = new QLineEdit(QStringLiteral("0"), this);
    edit->setObjectName(QStringLiteral("edtSilosNum"));
    edit->setMaxLength(20);
    edit->setMaximumWidth(120);
    Cp1251Validator::attach(edit);
    return edit;
}

void TfrmGetDataKindPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, for example restoring a minimized window;
    // skipping them keeps what the operator typed.
    if (event->spontaneous())
        return;
    try {
        FormShow();
    } catch (const std::exception& e) {
        ShowException(e);   // a list that cannot be reopened; the page stays usable
    }
}

void TfrmGetDataKindPage::FormShow()
{
    // The grade list is reopened first, so the combo offers current rows before focus lands on the
    // page.
    reopen(dm->dsMukaList);
    setSampleTimeToNow();
    dtpDate->setFocus();
}

void TfrmGetDataKindPage::setSampleTimeToNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    dtpDate->setDate(now.date());
    dtpTime->setTime(now.time());
}

TfrmGetDataControl::TfrmGetDataControl(QWidget* parent)
    : TfrmGetDataKindPage(parent, QStringLiteral("Контрольное измерение"))
{
    setObjectName(QStringLiteral("frmGetDataControl"));
    cbxAverage = new QCheckBox(QStringLiteral("Среднее за смену"), this);
    cbxAverage->setObjectName(QStringLiteral("cbxAverage"));
    edtSilosNum = makeSilosEdit();
    edtSmenaNum = new QSpinBox(this);
    edtSmenaNum->setObjectName(QStringLiteral("edtSmenaNum"));
    // The shift is 0 to 4 and starts at 0; it stays hidden until "average" is checked.
    edtSmenaNum->setRange(0, 4);
    edtSmenaNum->setValue(0);
    edtSmenaNum->hide();

    auto* layout = static_cast<QGridLayout*>(this->layout());
    // The checkbox is placed in row 1 explicitly, before any addRow, so the date row that follows
    // gets rowCount 2.
    layout->addWidget(cbxAverage, 1, 0, 1, 3);
    // The shift number takes the place of the time picker.
    auto* timeCell = new QWidget(this);
    auto* timeLayout = new QHBoxLayout(timeCell);
    timeLayout->setContentsMargins(0, 0, 0, 0);
    timeLayout->addWidget(dtpTime);
    timeLayout->addWidget(edtSmenaNum);
    addRow(QStringLiteral("Проба взята"), dtpDate, timeCell);
    addRow(QStringLiteral("Номер силоса"), edtSilosNum);
    addRow(QStringLiteral("Тип муки"), lucMukaSortId);
    addRow(QStringLiteral("Коментарий"), memComments);
    setTabOrder(cbxAverage, dtpDate);
    setTabOrder(dtpDate, dtpTime);
    // Both the time picker and the shift box are in the chain; Qt skips whichever one is hidden.
    setTabOrder(dtpTime, edtSmenaNum);
    setTabOrder(edtSmenaNum, edtSilosNum);
    setTabOrder(edtSilosNum, lucMukaSortId);
    setTabOrder(lucMukaSortId, memComments);
    packRows();

    // clicked fires only for the user's clicks, not for setChecked, which is why FormShow calls
    // UpdateAverageControls itself.
    connect(cbxAverage, &QCheckBox::clicked, this, [this] { cbxAverageClick(); });
}

void TfrmGetDataControl::FormShow()
{
    TfrmGetDataKindPage::FormShow();
    // Every show starts with "average" off, so the time picker is visible again.
    cbxAverage->setChecked(false);
    UpdateAverageControls();
}

void TfrmGetDataControl::cbxAverageClick()
{
    UpdateAverageControls();
}

void TfrmGetDataControl::UpdateAverageControls()
{
    const bool average = cbxAverage->isChecked();
    dtpTime->setVisible(!average);
    edtSmenaNum->setVisible(average);
}

TfrmGetDataTechno::TfrmGetDataTechno(QWidget* parent)
    : TfrmGetDataKindPage(parent, QStringLiteral("Технологическое измерение"))
{
    setObjectName(QStringLiteral("frmGetDataTechno"));
    // The technological page has no silo field.
    addRow(QStringLiteral("Проба взята"), dtpDate, dtpTime);
    addRow(QStringLiteral("Тип муки"), lucMukaSortId);
    addRow(QStringLiteral("Коментарий"), memComments);
    packRows();
}

TfrmGetDataOtgruz::TfrmGetDataOtgruz(QWidget* parent)
    : TfrmGetDataKindPage(parent, QStringLiteral("Отгрузка в муковозы"))
{
    setObjectName(QStringLiteral("frmGetDataOtgruz"));
    edtSilosNum = makeSilosEdit();
    lucRecipientId = new DbLookupCombo(this);
    lucRecipientId->setObjectName(QStringLiteral("lucRecipientId"));
    lucRecipientId->setListSource(new DataSource(&dm->dsRecipientsList, this), QStringLiteral("ID"),
                                  QStringLiteral("NAME"));
    addRow(QStringLiteral("Проба взята"), dtpDate, dtpTime);
    addRow(QStringLiteral("Номер силоса"), edtSilosNum);
    addRow(QStringLiteral("Тип муки"), lucMukaSortId);
    addRow(QStringLiteral("Получатель"), lucRecipientId);
    addRow(QStringLiteral("Коментарий"), memComments);
    packRows();
    setTabOrder(dtpDate, dtpTime);
    setTabOrder(dtpTime, edtSilosNum);
    setTabOrder(edtSilosNum, lucMukaSortId);
    setTabOrder(lucMukaSortId, lucRecipientId);
    setTabOrder(lucRecipientId, memComments);
}

void TfrmGetDataOtgruz::FormShow()
{
    // Recipients are reopened before the base FormShow reopens the grades and moves focus to the
    // date.
    reopen(dm->dsRecipientsList);
    TfrmGetDataKindPage::FormShow();
}
