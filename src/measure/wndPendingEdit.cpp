/*
 * Shows one queued measurement for correction. The reading's own facts are selectable labels; the
 * sample date and time, silo, grade, recipient and comment are editable and filled from the
 * record. accept validates the edited fields into a copy and, only when all checks pass, stores it
 * in m_result and closes; the caller then reads result(). probeKind decides which fields take
 * part: no time for a shift average, no silo for a technological sample, and a recipient only for
 * a shipment.
 */
#include "measure/wndPendingEdit.h"

#include "common/Messages.h"
#include "db/datamod.h"
#include "measure/wndGetDataMain.h"
#include "platform/codec/Cp1251Validator.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DbLookupCombo.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// The length is checked only when "Ok" is pressed; this memo accepts longer text while typing.
constexpr int CommentLength = 200;   // BL_DATA.COMMENTS

// The list as the database has it now; one that cannot be read stays as it is.
void refresh(fb::FbDataset& ds)
{
    // Any exception from close or open is swallowed, so the dialog still opens while the database
    // cannot be reached.
    try {
        ds.close();
        ds.open();
    } catch (const std::exception&) {
    }
}

} // namespace

TfrmPendingEdit::TfrmPendingEdit(const QueuedMeasurement& m, QWidget* parent)
    : QDialog(parent), m_result(m)
{
    setObjectName(QStringLiteral("frmPendingEdit"));
    setWindowTitle(QStringLiteral("Не записанное измерение"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // The lists are refreshed before the combos are bound, so setKeyValue looks the ids up among
    // current rows.
    refresh(dm->dsMukaList);
    const bool shipment = m.probeKind == pkOtgruz;
    if (shipment)
        refresh(dm->dsRecipientsList);

    auto* form = new QFormLayout;
    // Values shown this way can be selected with the mouse but not edited, and accept never reads
    // them.
    auto fixed = [&](const QString& caption, const QString& value) {
        auto* label = new QLabel(value, this);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(caption, label);
    };
    fixed(QStringLiteral("Вид измерения:"), ProbeKindText(m.probeKind));
    fixed(QStringLiteral("Белизна:"), QLocale().toString(m.belizna, 'f', 2));
    // A record may carry no name; the id is shown instead.
    fixed(QStringLiteral("Белизномер:"), m.meterName.isEmpty() ? QString::number(m.meterId) : m.meterName);
    fixed(QStringLiteral("Пользователь:"), m.userName.isEmpty() ? QString::number(m.userId) : m.userName);
    fixed(QStringLiteral("Нажато \"Ok\":"), m.dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));

    dtpDate = new QDateEdit(m.probeTime.date(), this);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    dtpDate->setCalendarPopup(true);
    dtpDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    dtpTime = new QTimeEdit(m.probeTime.time(), this);
    dtpTime->setObjectName(QStringLiteral("dtpTime"));
    dtpTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // A shift average is taken at midnight of its date.
    dtpTime->setVisible(m.probeKind != pkShiftAverage);
    auto* when = new QHBoxLayout;
    when->addWidget(dtpDate);
    when->addWidget(dtpTime);
    when->addStretch(1);
    form->addRow(QStringLiteral("Проба взята:"), when);

    // The silo is shown as text and parsed again in accept.
    edtSilosNum = new QLineEdit(QString::number(m.silosNum), this);
    edtSilosNum->setObjectName(QStringLiteral("edtSilosNum"));
    edtSilosNum->setMaxLength(20);
    Cp1251Validator::attach(edtSilosNum);
    form->addRow(QStringLiteral("Номер силоса:"), edtSilosNum);
    // A technological sample has no silo.
    edtSilosNum->setEnabled(m.probeKind != pkTechno);

    lucMukaSortId = new DbLookupCombo(this);
    lucMukaSortId->setObjectName(QStringLiteral("lucMukaSortId"));
    lucMukaSortId->setListSource(new DataSource(&dm->dsMukaList, this), QStringLiteral("ID"),
                                 QStringLiteral("NAME"));
    // A grade deleted meanwhile is no longer in the list: nothing is chosen then.
    lucMukaSortId->setKeyValue(m.mukaSortId);
    form->addRow(QStringLiteral("Тип муки:"), lucMukaSortId);

    // The recipient combo is always created, so the pointer is never null; for other kinds it is
    // hidden, left out of the form, and accept never reads it.
    lucRecipientId = new DbLookupCombo(this);
    lucRecipientId->setObjectName(QStringLiteral("lucRecipientId"));
    if (shipment) {
        lucRecipientId->setListSource(new DataSource(&dm->dsRecipientsList, this), QStringLiteral("ID"),
                                      QStringLiteral("NAME"));
        lucRecipientId->setKeyValue(m.recipientId);
        form->addRow(QStringLiteral("Получатель:"), lucRecipientId);
    } else {
        lucRecipientId->hide();
    }

    memComments = new QPlainTextEdit(m.comments, this);
    memComments->setObjectName(QStringLiteral("memComments"));
    memComments->setTabChangesFocus(true);
    memComments->setMaximumHeight(60);
    form->addRow(QStringLiteral("Коментарий:"), memComments);

    auto* buttons = new QDialogButtonBox(this);
    btnOk = buttons->addButton(QStringLiteral("Ок"), QDialogButtonBox::AcceptRole);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // "Ok" runs the overridden accept through RunHandler, and all validation happens there;
    // "Отмена" rejects without any check.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { RunHandler([this] { accept(); }); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // The field most often wrong first: a grade that is gone, else the silo.
    if (!lucMukaSortId->keyValue().isValid() || lucMukaSortId->keyValue().isNull())
        lucMukaSortId->setFocus();
    else
        dtpDate->setFocus();
}

void TfrmPendingEdit::accept()
{
    // Checks run on a copy, so a refused field leaves m_result as it was and the dialog stays
    // open.
    QueuedMeasurement m = m_result;
    // A technological sample skips the parse, and its silosNum stays as queued.
    if (m.probeKind != pkTechno
        && !TfrmGetDataMain::ParseSilos(edtSilosNum->text(), m.silosNum)) {
        ShowError(QStringLiteral("Некорректное значение \"номер силоса\"!"));
        edtSilosNum->setFocus();
        return;
    }
    bool ok = false;
    const QVariant grade = lucMukaSortId->keyValue();
    // toInt fails for a value that is not an integer; a null key is refused separately, since its
    // conversion can still report ok.
    m.mukaSortId = grade.toInt(&ok);
    if (grade.isNull() || !ok) {
        ShowError(QStringLiteral("Некорректное значение \"Тип муки\"!"));
        lucMukaSortId->setFocus();
        return;
    }
    // The names are stored with the record, so the pending list can show them without the
    // database.
    m.gradeName = lucMukaSortId->text();
    if (m.probeKind == pkOtgruz) {
        const QVariant recipient = lucRecipientId->keyValue();
        m.recipientId = recipient.toInt(&ok);
        if (recipient.isNull() || !ok) {
            ShowError(QStringLiteral("Некорректное значение \"Получатель\"!"));
            lucRecipientId->setFocus();
            return;
        }
        m.recipientName = lucRecipientId->text();
    }
    const QString comments = memComments->toPlainText();
    if (comments.size() > CommentLength) {
        ShowError(QStringLiteral("Комментарий длиннее %1 символов.").arg(CommentLength));
        memComments->setFocus();
        return;
    }
    m.comments = comments;
    // A shift average always gets midnight: date 12.03 with the hidden picker at 14:20 still gives
    // 12.03 00:00:00.
    m.probeTime = m.probeKind == pkShiftAverage ? QDateTime(dtpDate->date(), QTime(0, 0))
                                                : QDateTime(dtpDate->date(), dtpTime->time());
    m_result = m;
    QDialog::accept();
}
