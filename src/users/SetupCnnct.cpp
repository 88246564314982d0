/*
 * Builds and runs the connection setup dialog. The constructor lays out the controls, and
 * FormCreate fills them from ConnectSettings by splitting the stored database name into type,
 * server and path with SplitDatabaseName. ComposeDatabaseName joins the controls back into one
 * name, which the test, the user choice and OK all use. The test and user-choice buttons each
 * reopen dm->db under that composed name and close it again, so they probe what is typed rather
 * than what is saved. ChosenUserId and ChosenPassword carry the fast-login choice from
 * btChooseUserClick to btOkClick, which writes every setting to the file before it updates
 * ConnectSettings.
 */
#include "users/SetupCnnct.h"

#include "common/Messages.h"
#include "common/globals.h"
#include "db/datamod.h"
#include "platform/codec/Cp1251Validator.h"
#include "platform/ini/IniFile.h"
#include "users/GetUser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

TSetupConnectForm::TSetupConnectForm(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("SetupConnectForm"));
    setWindowTitle(QStringLiteral("Настройка"));

    PageControl1 = new QTabWidget(this);
    auto* page = new QWidget;
    PageControl1->addTab(page, QStringLiteral("Подключение к БД"));

    auto* dbGroup = new QGroupBox(QStringLiteral("База данных"), page);
    cmbProtocol = new QComboBox(dbGroup);
    cmbProtocol->setObjectName(QStringLiteral("cmbProtocol"));
    // The item order must match the Protocol enum, because FormCreate, cmbProtocolClick and
    // ComposeDatabaseName use the combo's current index as the protocol value; the leading spaces
    // affect only the shown text.
    cmbProtocol->addItems({QStringLiteral("   Локальное"), QStringLiteral("   TCP/IP"),
                           QStringLiteral("   NetBEUI"), QStringLiteral("   SPX")});
    lbServerName = new QLabel(QStringLiteral("Имя удаленного компьютера:"), dbGroup);
    lbServerName->setObjectName(QStringLiteral("lbServerName"));
    edServerName = new QLineEdit(dbGroup);
    edServerName->setObjectName(QStringLiteral("edServerName"));
    edDatabase = new QLineEdit(dbGroup);
    edDatabase->setObjectName(QStringLiteral("edDatabase"));
    edDatabase->setMinimumWidth(300);
    Cp1251Validator::attach(edServerName);
    Cp1251Validator::attach(edDatabase);
    auto* dbLayout = new QVBoxLayout(dbGroup);
    dbLayout->addWidget(new QLabel(QStringLiteral("Тип соединения:"), dbGroup));
    dbLayout->addWidget(cmbProtocol);
    dbLayout->addWidget(lbServerName);
    dbLayout->addWidget(edServerName);
    dbLayout->addWidget(new QLabel(QStringLiteral("Путь и имя базы данных на сервере:"), dbGroup));
    dbLayout->addWidget(edDatabase);

    auto* fastGroup = new QGroupBox(QStringLiteral("Параметры быстрого входа"), page);
    cbFastConnect = new QCheckBox(QStringLiteral("Разрешить быстрый вход"), fastGroup);
    cbFastConnect->setObjectName(QStringLiteral("cbFastConnect"));
    pnlUser = new QLabel(fastGroup);
    pnlUser->setObjectName(QStringLiteral("pnlUser"));
    pnlUser->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlUser->setMinimumWidth(180);
    btChooseUser = new QPushButton(QStringLiteral("Выбор"), fastGroup);
    btChooseUser->setObjectName(QStringLiteral("btChooseUser"));
    auto* fastLayout = new QGridLayout(fastGroup);
    fastLayout->addWidget(cbFastConnect, 0, 0, 1, 3);
    fastLayout->addWidget(new QLabel(QStringLiteral("Пользователь по умолчанию:"), fastGroup), 1, 0);
    fastLayout->addWidget(pnlUser, 1, 1);
    fastLayout->addWidget(btChooseUser, 1, 2);

    btTest = new QPushButton(QStringLiteral("Тест"), page);
    btTest->setObjectName(QStringLiteral("btTest"));
    // A workstation may keep its settings beside the program or in the user's folder: say which.
    lbSettingsFile = new QLabel(QStringLiteral("Файл настроек: %1").arg(QDir::toNativeSeparators(IniFilePath())),
                                page);
    lbSettingsFile->setObjectName(QStringLiteral("lbSettingsFile"));
    lbSettingsFile->setWordWrap(true);
    lbSettingsFile->setMaximumWidth(420);
    lbSettingsFile->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(dbGroup);
    pageLayout->addWidget(fastGroup);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(btTest);
    testRow->addStretch(1);
    pageLayout->addLayout(testRow);
    pageLayout->addWidget(lbSettingsFile);

    auto* buttons = new QDialogButtonBox(this);
    btOk = buttons->addButton(QStringLiteral("Ок"), QDialogButtonBox::AcceptRole);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);  // Esc rejects the dialog too
    btCancel->setObjectName(QStringLiteral("btCancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addWidget(buttons);
    // A fixed size constraint makes the dialog follow its contents, so hiding the server field for
    // a local connection shrinks the window instead of leaving a gap.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmbProtocol, &QComboBox::currentIndexChanged, this, [this] { cmbProtocolClick(); });
    connect(cbFastConnect, &QCheckBox::toggled, this, [this] { cbFastConnectClick(); });
    connect(btChooseUser, &QPushButton::clicked, this, [this] { btChooseUserClick(); });
    connect(btTest, &QPushButton::clicked, this, [this] { btTestClick(); });
    // An exception from btOkClick, such as a failed write of the settings file, is reported here
    // and the dialog stays open with its edits, since accept is never reached.
    connect(btOk, &QPushButton::clicked, this, [this] {
        try {
            btOkClick();
        } catch (const std::exception& e) {
            ShowException(e);
        }
    });
    connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });

    FormCreate();
}

// Examples: "C:\db\a.fdb" has its colon at 1 and stays Local; "srv:C:\db\a.fdb" splits at its
// first colon into TcpIp, "srv" and "C:\db\a.fdb"; "\\srv\db\a.fdb" gives NetBeui, "srv" and
// "db\a.fdb"; "srv@db" gives Spx, "srv" and "db"; "a.fdb" stays Local. A colon at position 0 falls
// through to the later rules.
TSetupConnectForm::NameParts TSetupConnectForm::SplitDatabaseName(const QString& name)
{
    NameParts parts;
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon == 1) {                       // a drive letter
        parts.protocol = Local;
        parts.path = name;
    } else if (colon >= 2) {
        parts.protocol = TcpIp;
        parts.server = name.left(colon);
        parts.path = name.mid(colon + 1);
    } else if (name.startsWith(QLatin1String("\\\\"))) {
        parts.protocol = NetBeui;
        const QString rest = name.mid(2);
        const qsizetype slash = rest.indexOf(QLatin1Char('\\'));
        // "\\srv" with no further backslash keeps "srv" as the path and leaves the server empty.
        if (slash < 0) {
            parts.path = rest;
        } else {
            parts.server = rest.left(slash);
            parts.path = rest.mid(slash + 1);
        }
    } else {
        const qsizetype at = name.indexOf(QLatin1Char('@'));
        if (at < 0) {
            parts.protocol = Local;
            parts.path = name;
        } else {
            parts.protocol = Spx;
            parts.server = name.left(at);
            parts.path = name.mid(at + 1);
        }
    }
    return parts;
}

// Each case reverses one SplitDatabaseName rule, so the names in its examples compose back
// unchanged; for example, TcpIp with "srv" and "C:\db" gives "srv:C:\db".
QString TSetupConnectForm::ComposeDatabaseName(int protocol, const QString& server, const QString& path)
{
    switch (protocol) {
    case Local: return path;
    case TcpIp: return server + QLatin1Char(':') + path;
    case NetBeui: return QLatin1String("\\\\") + server + QLatin1Char('\\') + path;
    case Spx: return server + QLatin1Char('@') + path;
    default: return QString();
    }
}

QString TSetupConnectForm::ComposeDatabaseName() const
{
    return ComposeDatabaseName(cmbProtocol->currentIndex(), edServerName->text(), edDatabase->text());
}

void TSetupConnectForm::FormCreate()
{
    const NameParts parts = SplitDatabaseName(ConnectSettings.DBName);
    {
        // The signal is blocked and cmbProtocolClick is then called directly, so the server
        // field's visibility is set even when the stored type is Local, where setCurrentIndex(0)
        // changes nothing and emits no signal.
        const QSignalBlocker blocker(cmbProtocol);
        cmbProtocol->setCurrentIndex(parts.protocol);
    }
    edServerName->setText(parts.server);
    edDatabase->setText(parts.path);
    cmbProtocolClick();
    {
        // As with the combo, setting an unchecked box to unchecked emits no toggled signal, so
        // cbFastConnectClick is called explicitly below to set the choose button's state.
        const QSignalBlocker blocker(cbFastConnect);
        cbFastConnect->setChecked(ConnectSettings.FastConnectEnable);
    }
    pnlUser->setText(ConnectSettings.FastConnectUser);
    // The stored fast-login key and password become the starting choice, so pressing OK without
    // using the choose button writes them back as they were.
    ChosenUserId = ConnectSettings.FastConnectIdUser;
    ChosenPassword = ConnectSettings.FastConnectPsw;
    cbFastConnectClick();
}

void TSetupConnectForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show requested by the program recenters the whole window frame on the screen's
    // available area; a spontaneous show from the window system, such as a restore, keeps the
    // current position.
    if (!event->spontaneous()) {
        if (QScreen* screen = this->screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
}

void TSetupConnectForm::cmbProtocolClick()
{
    // Every type after Local, at index 0, needs a server name.
    const bool remote = cmbProtocol->currentIndex() > 0;
    edServerName->setVisible(remote);
    lbServerName->setVisible(remote);
}

void TSetupConnectForm::cbFastConnectClick()
{
    btChooseUser->setEnabled(cbFastConnect->isChecked());
}

void TSetupConnectForm::btTestClick()
{
    // A connection left open by an unfinished log-in must not answer for the name under test.
    dm->db.close();
    try {
        dm->db.setDatabaseName(ComposeDatabaseName());
        dm->db.open();
        ShowMessage(QStringLiteral("Тест подключения выполнен успешно!"));
    } catch (const std::exception&) {
        ShowError(QStringLiteral("Ошибка подключения к базе данных!"));
    }
    // The connection is closed whether the open succeeded or failed, so the test leaves nothing
    // open behind it.
    dm->db.close();
}

void TSetupConnectForm::btChooseUserClick()
{
    // As in the test, any open connection is closed first, so the user list comes from the
    // database the controls name rather than the one in use. The chooser is preset with the
    // current choice, and cancelling it keeps that choice; the connection is closed again on both
    // paths.
    dm->db.close();
    try {
        dm->db.setDatabaseName(ComposeDatabaseName());
        dm->db.open();
        TGetUserForm dialog(this);
        dialog.SelectedUserId = ChosenUserId;
        dialog.SelectedPassword = ChosenPassword;
        if (dialog.exec() == QDialog::Accepted) {
            pnlUser->setText(dialog.SelectedUserName);
            ChosenUserId = dialog.SelectedUserId;
            ChosenPassword = dialog.SelectedPassword;
        }
    } catch (const std::exception&) {
        ShowError(QStringLiteral("Ошибка запроса списка пользователей!"));
    }
    dm->db.close();
}

namespace {

void WarnOfReadablePassword(const ini::IniFile& ini, const QString& password)
{
    // Said once a session: the operator cannot change it, the file's owner can.
    static bool said = false;
    // There is nothing to warn about for an empty password or for a file that others cannot read.
    // The flag is set only once the message has actually been shown, so a later save with a
    // password can still warn.
    if (said || password.isEmpty() || !ini.readableByOthers())
        return;
    said = true;
    ShowMessage(QStringLiteral("Пароль быстрого входа сохранён в файле настроек %1, который могут читать "
                               "другие пользователи компьютера. Закрыть файл для них может только его "
                               "владелец или администратор.")
                    .arg(ini.fileName()));
}

} // namespace

void TSetupConnectForm::btOkClick()
{
    // The settings in force change only once the file holds them: a failed write followed by
    // Cancel must leave the session as it was.
    auto settings = ConnectSettings;
    // The name is taken from the controls as they stand, whether or not it was tested.
    settings.DBName = ComposeDatabaseName();
    settings.FastConnectEnable = cbFastConnect->isChecked();
    settings.FastConnectUser = pnlUser->text();
    settings.FastConnectIdUser = ChosenUserId;
    settings.FastConnectPsw = ChosenPassword;

    // The five keys go to disk in one save: a failure leaves none of them, not a mix.
    ini::IniFile ini(IniFilePath());
    ini::IniUpdate update(ini);
    const QString main = QStringLiteral("Main");
    ini.writeString(main, QStringLiteral("DBName"), settings.DBName);
    ini.writeBool(main, QStringLiteral("FastConnectEnable"), settings.FastConnectEnable);
    ini.writeString(main, QStringLiteral("FastConnectUser"), settings.FastConnectUser);
    ini.writeInteger(main, QStringLiteral("FastConnectIdUser"), settings.FastConnectIdUser);
    ini.writeSecret(main, QStringLiteral("FastConnectPsw"), settings.FastConnectPsw);
    update.commit();
    ConnectSettings = settings;
    // The warning follows the save because it concerns the file just written, and accept comes
    // last so the dialog closes only after both.
    WarnOfReadablePassword(ini, settings.FastConnectPsw);
    accept();
}

void TSetupConnectForm::btCancelClick()
{
    // Cancel writes nothing: ConnectSettings keeps its values, and any choice made with the
    // chooser is dropped along with the dialog.
    reject();
}
