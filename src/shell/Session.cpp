// The session of the main window: start-up and shutdown, connect and disconnect, and the
// meter list that lives from one log-in to the next.
#include "shell/Form1.h"

#include "common/Messages.h"
#include "shell/Navigation.h"
#include "common/globals.h"
#include "db/DataHelpers.h"
#include "db/datamod.h"
#include "instrument/Beliznomer.h"
#include "instrument/MeterList.h"
#include "measure/PendingQueue.h"
#include "platform/ini/IniFile.h"
#include "users/GetUser.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTreeWidget>

namespace {

const char* const SectionMain = "Main";
const char* const KeyLastUser = "LastUserId";   // IDUSER of the last login at this workstation

} // namespace

void TForm1::FormCreate(const QString& executablePath, const QStringList& arguments)
{
    setWindowTitle(QString::fromUtf8(ApplicationTitle));
    MeterList = new TMeterList;
    SetupPaths(executablePath, arguments);
    LoadFormPlacement(this);

    ini::IniFile ini(IniFilePath());
    const QString main = QString::fromLatin1(SectionMain);
    int width = ini.readInteger(main, QStringLiteral("Panel1Width"), 200);
    if (width <= 0)
        width = 200;
    setNavPanelWidth(width);
    ConnectSettings.DBName = ini.readString(main, QStringLiteral("DBName"), QString());
    ConnectSettings.FastConnectEnable = ini.readBool(main, QStringLiteral("FastConnectEnable"), false);
    ConnectSettings.FastConnectUser = ini.readString(main, QStringLiteral("FastConnectUser"), QString());
    ConnectSettings.FastConnectIdUser = ini.readInteger(main, QStringLiteral("FastConnectIdUser"), 0);
    ConnectSettings.FastConnectPsw = ini.readString(main, QStringLiteral("FastConnectPsw"), QString());

    ShiftTable = ReadShiftTable(ini);

    treeNav->expandAll();
    Pending->open(IniFilePath());

    // Said once, here: every later read of the file gives defaults and every write is refused.
    if (ini.readFailed())
        ShowError(QStringLiteral("Не удалось прочитать файл настроек %1.\n"
                                 "Используются настройки по умолчанию; файл не будет изменён.")
                      .arg(ini.fileName()));
}

void TForm1::FormDestroy()
{
    // Ports go first so that no late notification finds the meters gone.
    ClosePorts();
    RunHandler([this] {
        SaveFormPlacement(this);
        ini::IniFile ini(IniFilePath());
        ini.writeInteger(QString::fromLatin1(SectionMain), QStringLiteral("Panel1Width"), navPanelWidth());
    });
    delete MeterList;
    MeterList = nullptr;
}

void TForm1::acConnectExecute()
{
    if (SessionState.Connected)
        Disconnect();
    else
        Connect(true);
}

void TForm1::acConnectAsExecute()
{
    Connect(false);
}

void TForm1::Connect(bool allowFastConnect)
{
    bool connected = false;
    {
        // An unreachable server keeps us here up to the connect time-out.
        struct WaitCursor {
            WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
            ~WaitCursor() { QApplication::restoreOverrideCursor(); }
        } waitCursor;
        connected = dm->ConnectDatabase(ConnectSettings.DBName);
    }
    if (!connected) {
        ShowError(QStringLiteral("Ошибка подключения к базе данных!\r\nПроверте параметры соединения."));
        return;
    }

    int userId = 0;
    int lastUserId = 0;
    bool throughDialog = false;
    QString password;
    if (allowFastConnect && ConnectSettings.FastConnectEnable) {
        userId = ConnectSettings.FastConnectIdUser;
        password = ConnectSettings.FastConnectPsw;
    } else {
        try {
            TGetUserForm dialog(this);
            // Most often the same person logs in again at this workstation.
            lastUserId = ini::IniFile(IniFilePath()).readInteger(QString::fromLatin1(SectionMain),
                                                                 QString::fromLatin1(KeyLastUser), 0);
            dialog.SelectedUserId = lastUserId;
            if (dialog.exec() != QDialog::Accepted)
                return;
            throughDialog = true;
            userId = dialog.SelectedUserId;
            password = dialog.SelectedPassword;
        } catch (const std::exception&) {
            ShowError(QStringLiteral("Ошибка!"));
        }
    }

    QString userName;
    if (!dm->CheckPassword(userId, password, userName)) {
        ShowError(QStringLiteral("Неправильный пароль!"));
        return;
    }
    SessionState.UserId = userId;
    SessionState.UserName = userName;
    // Only the login dialog uses it, and the file is written only when it changes.
    if (throughDialog && userId != lastUserId) {
        try {
            ini::IniFile(IniFilePath()).writeInteger(QString::fromLatin1(SectionMain),
                                                     QString::fromLatin1(KeyLastUser), userId);
        } catch (const std::exception&) {
            // Only a convenience for the next login; a read-only settings file must not stop this one.
        }
    }

    setConnectedLook(true);
    QLabel* userPanel = StatusPanels[0];
    userPanel->setText(userName);
    userPanel->setFixedWidth(userPanel->fontMetrics().horizontalAdvance(userName) + 10);

    SessionState.Connected = true;
    LoadPrivileges(*dm);
    updateActionVisibility();
    SelectNavItem(selectedNavIndex());
    LoadMeters();
    // The measurement dialog's lists are read now, so that they hold their rows should the
    // database go away before the first reading.
    RunHandler([] {
        dm->dsMukaList.open();
        dm->dsRecipientsList.open();
    });
    OpenPorts();
    // What waits from before is filed now that the database answers.
    Pending->flushNow();
}

void TForm1::Disconnect()
{
    tellPendingKept();
    setConnectedLook(false);
    acReportEditor->setVisible(false);
    acUserEditor->setVisible(false);
    acBelEditor->setVisible(false);
    StatusPanels[0]->clear();
    dm->db.close();
    SessionState.Connected = false;
    SelectNavItem(-1);
    ClosePorts();
}

void TForm1::updateActionVisibility()
{
    acReportEditor->setVisible(SessionState.PrivReports);
    acUserEditor->setVisible(SessionState.PrivUsers);
    acBelEditor->setVisible(SessionState.PrivBelEdit);
}

void TForm1::LoadMeters()
{
    MeterList->clear();
    QStringList lines;
    if (!dm->ReadMeters(lines))
        throw std::runtime_error("Ошибка чтения списка белизномеров");

    ini::IniFile ini(IniFilePath());
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString id = eq < 0 ? line : line.left(eq);
        const QString name = eq < 0 ? QString() : line.mid(eq + 1);
        const QString section = QStringLiteral("Bel") + id;
        const QString className = ini.readString(section, QStringLiteral("ClassName"),
                                                 TBelBlik::StaticClassName());
        std::unique_ptr<TBeliznomer> meter = CreateMeter(className);
        if (!meter)
            continue;
        meter->LoadFromIni(ini, section);
        meter->SetID(id.toInt());
        meter->SetName(name);
        MeterList->append(std::move(meter));
    }
}

void TForm1::SaveMeters()
{
    QStringList lines;
    for (int i = 0; i < MeterList->count(); ++i) {
        const TBeliznomer* meter = MeterList->at(i);
        lines.append(QString::number(meter->FID) + QLatin1Char('=') + meter->FName);
    }
    dm->WriteMeters(lines);
    for (int i = 0; i < MeterList->count() && i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        MeterList->at(i)->SetID(line.left(line.indexOf(QLatin1Char('='))).toInt());
    }
    ini::IniFile ini(IniFilePath());
    ini::IniUpdate update(ini); // every meter's settings in one save
    for (int i = 0; i < MeterList->count(); ++i) {
        TBeliznomer* meter = MeterList->at(i);
        const QString section = QStringLiteral("Bel") + QString::number(meter->FID);
        ini.writeString(section, QStringLiteral("ClassName"), meter->ClassName());
        meter->SaveToIni(ini, section);
    }
    update.commit();
}
