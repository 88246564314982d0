/*
 * The dialog that files a whiteness meter's reading. InitReading shows the meter's last result and
 * the chooser page; its three buttons switch to one of three kind pages built once inside pnlMain.
 * FPageKind holds the shown page (0 chooser, 1 frmGetDataControl, 2 frmGetDataTechno, 3
 * frmGetDataOtgruz) and is read by ShowPage, UpdateNormWarning and btnOkClick. Ok checks the shown
 * page's fields, reaches the database, and files one measurement or replaces the shift average.
 * When the database is lost and FPendingQueue is set, the operator may keep the reading on the
 * workstation instead.
 */
#include "measure/wndGetDataMain.h"

#include "common/Messages.h"
#include "common/globals.h"
#include "db/GradeLimits.h"
#include "db/datamod.h"
#include "instrument/Beliznomer.h"
#include "platform/grid/DbLookupCombo.h"
#include "measure/PendingQueue.h"
#include "measure/wndGetDataPages.h"
#include "platform/fb/FbError.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

TfrmGetDataMain::TfrmGetDataMain(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmGetDataMain"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    pnlData = new QFrame(this);
    pnlData->setObjectName(QStringLiteral("pnlData"));
    pnlData->setFrameStyle(QFrame::Panel | QFrame::Raised);
    lblBeliznomer = new QLabel(QStringLiteral("Белизномер - "), pnlData);
    lblBeliznomer->setObjectName(QStringLiteral("lblBeliznomer"));
    lblBelizna = new QLabel(pnlData);
    lblBelizna->setObjectName(QStringLiteral("lblBelizna"));
    QFont big = lblBelizna->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.8);
    lblBelizna->setFont(big);
    lblNorm = new QLabel(pnlData);
    lblNorm->setObjectName(QStringLiteral("lblNorm"));
    {
        QPalette pal = lblNorm->palette();
        // The norm warning is red bold text; it is empty when there is nothing to warn of.
        pal.setColor(QPalette::WindowText, Qt::red);
        lblNorm->setPalette(pal);
        QFont bold = lblNorm->font();
        bold.setBold(true);
        lblNorm->setFont(bold);
    }
    auto* dataLayout = new QVBoxLayout(pnlData);
    dataLayout->addWidget(lblBeliznomer);
    dataLayout->addWidget(lblBelizna);
    dataLayout->addWidget(lblNorm);

    pnlMain = new QFrame(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* hostLayout = new QVBoxLayout(pnlMain);
    // With no margins the kind pages fill the sunken panel edge to edge.
    hostLayout->setContentsMargins(0, 0, 0, 0);

    btnBack = new QPushButton(QStringLiteral("Назад"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Enter files the reading from the fields of a kind page; on the chooser the focused kind
    // button takes it.
    for (QPushButton* b : {btnBack, btnCancel, btnOk})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnBack);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlData);
    layout->addWidget(pnlMain, 1);
    layout->addLayout(buttons);

    // Back and Ok go through RunHandler; Cancel only calls reject.
    connect(btnBack, &QPushButton::clicked, this, [this] { RunHandler([this] { btnBackClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { RunHandler([this] { btnOkClick(); }); });

    setFixedSize(460, 400);
    FormCreate();
}

void TfrmGetDataMain::FormCreate()
{
    setWindowTitle(QString::fromUtf8(ApplicationTitle));
}

// The field width of 4 never pads, since any two-decimal text already has at least four characters
// ("0.00"). The decimal sign is that of the default QLocale.
QString TfrmGetDataMain::BeliznaText(float value)
{
    // "%4.2f": two decimals, at least four characters, padded on the left.
    return QStringLiteral("Белизна: ") + QStringLiteral("%1").arg(QLocale().toString(double(value), 'f', 2), 4);
}

void TfrmGetDataMain::InitReading()
{
    // With no meter the dialog shows 0 and an empty meter name.
    lblBelizna->setText(BeliznaText(FBeliznomer ? FBeliznomer->FLastResult : 0.0f));
    lblBeliznomer->setText(QStringLiteral("Белизномер - ") + (FBeliznomer ? FBeliznomer->FName : QString()));
    // Each new reading starts at the chooser, whatever page was shown last.
    ShowPage(0);
}

void TfrmGetDataMain::ShowPage(int kind)
{
    // The pages are created on the first call and kept for later readings. As children of pnlMain
    // they are deleted with the dialog.
    if (!frmGetDataFirst) {
        frmGetDataFirst = new TfrmGetDataFirst(pnlMain);
        frmGetDataControl = new TfrmGetDataControl(pnlMain);
        frmGetDataTechno = new TfrmGetDataTechno(pnlMain);
        frmGetDataOtgruz = new TfrmGetDataOtgruz(pnlMain);
        for (QWidget* page : std::initializer_list<QWidget*>{frmGetDataFirst, frmGetDataControl,
                                                            frmGetDataTechno, frmGetDataOtgruz}) {
            page->hide();
            pnlMain->layout()->addWidget(page);
        }
        for (TfrmGetDataKindPage* page : std::initializer_list<TfrmGetDataKindPage*>{
                 frmGetDataControl, frmGetDataTechno, frmGetDataOtgruz}) {
            // A grade change on a hidden page leaves the warning alone, since the warning belongs
            // to the shown page only.
            connect(page->lucMukaSortId, &DbLookupCombo::keyValueChanged, this, [this, page] {
                if (page->isVisible())
                    UpdateNormWarning();
            });
        }
        connect(frmGetDataFirst->btnControl, &QPushButton::clicked, this,
                [this] { RunHandler([this] { btnControlClick(); }); });
        connect(frmGetDataFirst->btnTechnolog, &QPushButton::clicked, this,
                [this] { RunHandler([this] { btnTechnologClick(); }); });
        connect(frmGetDataFirst->btnOtgruz, &QPushButton::clicked, this,
                [this] { RunHandler([this] { btnOtgruzClick(); }); });
    }
    // Hide first, so that the page shown next gets its defaults after the others are gone.
    const QList<QWidget*> pages = {frmGetDataFirst, frmGetDataControl, frmGetDataTechno, frmGetDataOtgruz};
    for (int i = 0; i < pages.size(); ++i)
        if (i != kind)
            pages[i]->setVisible(false);
    // A kind outside 0..3 hides every page and shows none. FPageKind still records it, and
    // btnOkClick then files nothing.
    if (kind >= 0 && kind < pages.size())
        pages[kind]->setVisible(true);
    // Back and Ok appear only on kind pages. There Ok becomes the default button, so Enter in a
    // field files the reading.
    btnBack->setVisible(kind != 0);
    btnOk->setVisible(kind != 0);
    btnCancel->setVisible(true);
    btnOk->setDefault(kind != 0);
    FPageKind = kind;
    UpdateNormWarning();
    // On the chooser the focus goes to btnControl, so Enter picks that kind.
    if (kind == 0)
        frmGetDataFirst->btnControl->setFocus();
}

void TfrmGetDataMain::UpdateNormWarning()
{
    // On the chooser, or for an unknown kind, there is no page and no grade, so the warning is
    // cleared.
    TfrmGetDataKindPage* page = nullptr;
    switch (FPageKind) {
    case 1: page = frmGetDataControl; break;
    case 2: page = frmGetDataTechno; break;
    case 3: page = frmGetDataOtgruz; break;
    default: break;
    }
    QString warning;
    const QVariant grade = page ? page->lucMukaSortId->keyValue() : QVariant();
    // Without a chosen grade, a meter and an open connection the warning stays empty.
    if (!grade.isNull() && FBeliznomer && dm && dm->db.isOpen()) {
        try {
            // The reading as it is filed and shown, two decimals: 54,10 is not below 54,1.
            const double reading = std::round(double(FBeliznomer->FLastResult) * 100.0) / 100.0;
            warning = GradeNormWarning(reading, page->lucMukaSortId->text(),
                                       ReadGradeLimits(dm->db, grade.toInt()));
        } catch (const std::exception&) {
            // Without the norm there is nothing to warn of; filing the reading must not fail for it.
        }
    }
    lblNorm->setText(warning);
}

void TfrmGetDataMain::btnControlClick()
{
    ShowPage(1);
}

void TfrmGetDataMain::btnTechnologClick()
{
    ShowPage(2);
}

void TfrmGetDataMain::btnOtgruzClick()
{
    ShowPage(3);
}

void TfrmGetDataMain::btnBackClick()
{
    ShowPage(0);
}

void TfrmGetDataMain::btnCancelClick()
{
    reject();
}

// Accepts leading spaces, an optional sign and then only digits; empty text, a lone sign and
// trailing spaces are refused. E.g. "-2147483648" gives INT_MIN, but "2147483648" passes the loop
// and is refused by the range check below.
bool TfrmGetDataMain::ParseSilos(const QString& text, int& value)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Nothing after the spaces and sign: refused.
    if (i == text.size())
        return false;
    qint64 n = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        n = n * 10 + (c.unicode() - '0');
        // The magnitude may reach INT_MAX + 1 so that INT_MIN stays reachable. The loop stops
        // before n can grow further.
        if (n > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        n = -n;
    if (n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min())
        return false;
    value = int(n);
    return true;
}

void TfrmGetDataMain::btnOkClick()
{
    // Only the three kind pages file anything.
    if (FPageKind < 1 || FPageKind > 3)
        return;
    fileMeasurement();
}

void TfrmGetDataMain::fileMeasurement()
{
    // The database may have gone away while the dialog was open (and may be back by now):
    // reach it first, so that the lists the checks read are open. While it cannot be reached
    // the lists keep their rows and the reading may be kept on the workstation.
    QString error;
    bool lost = false;
    // Not reached, but lost with a queue set, still goes on: the fields are checked and the
    // reading is then offered for keeping.
    const bool reached = dm->EnsureDatabase(error, &lost);
    if (!reached && !(lost && FPendingQueue)) {
        ShowError(QStringLiteral("Ошибка записи данных в БД.\r\n") + error);
        return;
    }

    const QString silosMessage = QStringLiteral("Некорректное значение \"номер силоса\"!");
    const QString gradeMessage = QStringLiteral("Некорректное значение \"Тип муки\"!");
    const QString recipientMessage = QStringLiteral("Некорректное значение \"Получатель\"!");
    // The operator reads why and goes on typing in the field that was refused.
    auto refuse = [](QWidget* field, const QString& message) {
        ShowError(message);
        field->setFocus();
    };
    // True only when a key is chosen and converts to int; id is set either way, to 0 when the
    // conversion fails.
    auto gradeOf = [&](DbLookupCombo* box, int& id) {
        const QVariant key = box->keyValue();
        bool ok = false;
        id = key.toInt(&ok);
        return !key.isNull() && ok;
    };

    // The defaults hold for kinds that do not set them: Techno files silos 0 and recipient 1, and
    // only Otgruz reads a recipient.
    int kind = pkControl;
    int silos = 0;
    int grade = 0;
    int recipient = 1;   // the built-in recipient
    QString gradeName, recipientName;
    QDateTime probeTime;
    QString comments;
    bool average = false;
    switch (FPageKind) {
    case 1: {
        TfrmGetDataControl* page = frmGetDataControl;
        if (!ParseSilos(page->edtSilosNum->text(), silos)) {
            refuse(page->edtSilosNum, silosMessage);
            return;
        }
        if (!gradeOf(page->lucMukaSortId, grade)) {
            refuse(page->lucMukaSortId, gradeMessage);
            return;
        }
        gradeName = page->lucMukaSortId->text();
        comments = page->memComments->toPlainText();
        average = page->cbxAverage->isChecked();
        if (average) {
            kind = pkShiftAverage;
            // A shift average is dated at midnight of the chosen date, and the time field is not
            // read.
            probeTime = QDateTime(page->dtpDate->date(), QTime(0, 0));
        } else {
            probeTime = QDateTime(page->dtpDate->date(), page->dtpTime->time());
        }
        break;
    }
    case 2: {
        TfrmGetDataTechno* page = frmGetDataTechno;
        if (!gradeOf(page->lucMukaSortId, grade)) {
            refuse(page->lucMukaSortId, gradeMessage);
            return;
        }
        gradeName = page->lucMukaSortId->text();
        kind = pkTechno;
        probeTime = QDateTime(page->dtpDate->date(), page->dtpTime->time());
        comments = page->memComments->toPlainText();
        break;
    }
    case 3: {
        TfrmGetDataOtgruz* page = frmGetDataOtgruz;
        if (!ParseSilos(page->edtSilosNum->text(), silos)) {
            refuse(page->edtSilosNum, silosMessage);
            return;
        }
        if (!gradeOf(page->lucMukaSortId, grade)) {
            refuse(page->lucMukaSortId, gradeMessage);
            return;
        }
        if (!gradeOf(page->lucRecipientId, recipient)) {
            refuse(page->lucRecipientId, recipientMessage);
            return;
        }
        gradeName = page->lucMukaSortId->text();
        recipientName = page->lucRecipientId->text();
        kind = pkOtgruz;
        probeTime = QDateTime(page->dtpDate->date(), page->dtpTime->time());
        comments = page->memComments->toPlainText();
        break;
    }
    }

    // NaN stands for "no meter", so the single check below covers both cases.
    const float belizna = FBeliznomer ? FBeliznomer->FLastResult : std::nanf("");
    if (!FBeliznomer || !std::isfinite(belizna)) {
        ShowError(QStringLiteral("Показание белизномера не является числом; записать его нельзя."));
        return;
    }
    // The shift the row belongs to is the one in which it is filed, whatever the sample time.
    // The moment of "Ok" is also the row's DT, here and when the reading is kept: a row that
    // reached the database before the connection broke is then known again and not filed twice.
    const QDateTime moment = QDateTime::currentDateTime();
    const int period = PeriodCode(moment);
    QueuedMeasurement kept;
    kept.dt = moment;
    kept.probeTime = probeTime;
    kept.probeKind = kind;
    kept.silosNum = silos;
    kept.mukaSortId = grade;
    kept.recipientId = recipient;
    kept.userId = SessionState.UserId;
    kept.meterId = FBeliznomer->FID;
    kept.belizna = QueuedMeasurement::columnWhiteness(double(belizna));
    kept.comments = comments;
    kept.period = period;
    kept.meterName = FBeliznomer->FName;
    kept.userName = SessionState.UserName;
    kept.gradeName = gradeName;
    kept.recipientName = recipientName;
    // Only the lost-with-queue case gets here unreached; the check above refused every other
    // failure.
    if (!reached) {
        keepOnWorkstation(kept);
        return;
    }

    // For an average, the averages already filed for this silos, grade and period are counted
    // before the operator is asked about replacing them.
    if (average) {
        int count = 0;
        if (!dm->CountShiftAverages(silos, grade, period, count, error, &lost)) {
            // A connection lost during the query offers keeping the reading. Other errors only
            // show the message and leave the dialog open.
            if (lost && FPendingQueue)
                keepOnWorkstation(kept);
            else
                ShowError(QStringLiteral("Ошибка выполнения запроса к БД!\r\n") + error);
            return;
        }
        // Declining leaves the dialog open with nothing filed.
        if (count != 0
            && !AskYesNo(QStringLiteral("Запись \"Среднее значение за смену\" уже существует.\r\n"
                                        "Удалить существующую запись?")))
            return;
        // Retiring the old average and filing the new one happen together or not at all.
        if (!dm->ReplaceShiftAverage(silos, probeTime, grade, recipient, SessionState.UserId,
                                     FBeliznomer->FID, double(belizna), comments, period, error,
                                     &lost, moment)) {
            // As with the count, only a lost connection with a queue set offers keeping; the
            // reading carries the same moment as DT.
            if (lost && FPendingQueue)
                keepOnWorkstation(kept);
            else
                ShowError(QStringLiteral("Ошибка записи данных в БД.\r\n") + error);
            return;
        }
    } else if (!dm->InsertMeasurement(kind, silos, probeTime, grade, recipient, SessionState.UserId,
                                      FBeliznomer->FID, double(belizna), comments, period, error,
                                      &lost, moment)) {
        if (lost && FPendingQueue)
            keepOnWorkstation(kept);
        else
            ShowError(QStringLiteral("Ошибка записи данных в БД.\r\n") + error);
        return;
    }
    // Accepting before the queue is told matters: databaseAnswered's filing waits while a modal
    // window is open, and this dialog would otherwise still be one.
    accept();
    if (FPendingQueue)
        FPendingQueue->databaseAnswered();
}

// Returns false, with the dialog left open and its fields kept, when the operator declines or keep
// throws. Only success accepts the dialog.
bool TfrmGetDataMain::keepOnWorkstation(const QueuedMeasurement& m)
{
    if (!AskYesNo(QStringLiteral("База данных недоступна. Сохранить измерение на этом рабочем месте "
                                 "и записать его в базу, когда связь восстановится?")))
        return false;
    try {
        // Creates the queue file if none exists yet; the measurement is on disk once this returns.
        FPendingQueue->keep(m);
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("Измерение не удалось сохранить на этом рабочем месте.\r\n")
                  + ExceptionText(e));
        return false;
    }
    accept();
    return true;
}
