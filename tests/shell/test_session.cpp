// The session against a real embedded database: connecting through the login dialog and by
// fast login, the failures, the privilege-bound actions, disconnecting and the meter list.
#include "support/login/LoginFixture.h"
#include "common/Messages.h"
#include "stats/wndBelChart.h"
#include "shell/Navigation.h"
#include "common/globals.h"
#include "shell/Form1.h"
#include "db/datamod.h"
#include "instrument/Beliznomer.h"
#include "instrument/MeterList.h"
#include "platform/codec/Cp1251.h"
#include "platform/fb/FbDataset.h"
#include "platform/grid/DbGrid.h"
#include "platform/ini/IniFile.h"
#include "support/pty/PseudoTerminal.h"
#include "users/GetUser.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

using namespace shelltest;

// Exercises TForm1's session lifecycle against a test login database holding three users:
// Supervisor with id 1 and an empty password, user 11 with a long name and the REPORTS grant, and
// user 12. Each test calls start() to write the settings file and build the form. It then either
// queues a login dialog answer with logIn() before triggering acConnect or acConnectAs, or relies
// on fast-connect keys. Results are read from the global SessionState, the data module dm, the
// global MeterList and the settings file. expectDisconnected() gathers the window state every
// session end must restore, and MessageRecorder captures the form's messages so tests can check
// their count, kind and text.
class SessionTest : public ::testing::Test {
protected:
    LoginDb db;
    std::unique_ptr<ShellEnv> env = std::make_unique<ShellEnv>();
    MessageRecorder messages;
    std::unique_ptr<TForm1> form;

    void SetUp() override
    {
        db.addUser(1, "Supervisor", "");
        // The long name containing a comma is used to check that the status panel widens to the
        // full text.
        db.addUser(11, "Иванова Мария Петровна, лаборант второй смены", "pw11");
        db.addUser(12, "Петров", "Pw12");
        // Only user 11 gets a grant, so the privilege test expects reports access for that user
        // and nothing for user 12.
        db.grant(11, "REPORTS");
    }
    void TearDown() override
    {
        form.reset();
        env.reset();
    }

    // Starts the window on a settings file that points at the test database.
    void start(const QString& mainKeys = {})
    {
        // mainKeys is appended after DBName inside the [Main] section, so every extra key the
        // caller passes must end with CRLF.
        env->writeIni(cp1251::encode("[Main]\r\nDBName=" + db.name() + "\r\n" + mainKeys));
        form = std::make_unique<TForm1>(env->exePath(), QStringList{env->exePath()});
    }

    // Only registers the dialog answer, so it must be called before the trigger that opens
    // TGetUserForm. The user is chosen by exact combo text; findText gives -1 for an unknown name,
    // which leaves no user selected.
    static void logIn(const QString& name, const QString& password)
    {
        WhenModal<TGetUserForm>([name, password](TGetUserForm* dialog) {
            dialog->cmbUser->setCurrentIndex(dialog->cmbUser->findText(name));
            dialog->edPsw->setText(password);
            dialog->btOk->click();
        });
    }

    // Covers the state after a session ends: connect tooltip and image index 1, connect-as and
    // settings enabled again, privilege actions hidden, an empty status panel and no embedded
    // window.
    void expectDisconnected()
    {
        EXPECT_FALSE(SessionState.Connected);
        EXPECT_TRUE(form->acConnectAs->isEnabled());
        EXPECT_TRUE(form->acSettings->isEnabled());
        EXPECT_FALSE(form->acReportEditor->isVisible());
        EXPECT_FALSE(form->acUserEditor->isVisible());
        EXPECT_FALSE(form->acBelEditor->isVisible());
        EXPECT_EQ(form->acConnect->toolTip(), "Подключиться к базе данных");
        EXPECT_EQ(form->acConnect->property("imageIndex").toInt(), 1);
        EXPECT_EQ(form->StatusPanels[0]->text(), "");
        EXPECT_EQ(form->embeddedWindow(), nullptr);
    }
};

TEST_F(SessionTest, ConnectThroughTheLoginDialog)
{
    start();
    logIn("Иванова Мария Петровна, лаборант второй смены", "pw11");
    form->acConnect->trigger();
    ASSERT_TRUE(SessionState.Connected) << messages.texts().join("|").toStdString();
    EXPECT_EQ(SessionState.UserId, 11);
    EXPECT_EQ(SessionState.UserName, "Иванова Мария Петровна, лаборант второй смены");
    EXPECT_TRUE(messages.empty());

    QLabel* panel = form->StatusPanels[0];
    EXPECT_EQ(panel->text(), SessionState.UserName);
    // The panel is sized to the text advance plus 10 pixels; for example, a 300-pixel name gives a
    // 310-pixel panel. The next check makes sure the frame and indent still leave room for the
    // whole text.
    const int textWidth = panel->fontMetrics().horizontalAdvance(SessionState.UserName);
    EXPECT_EQ(panel->width(), textWidth + 10);
    EXPECT_GE(panel->contentsRect().width() - panel->indent(), textWidth);   // not cut off
    EXPECT_EQ(form->acConnect->toolTip(), "Отключится от базы данных");
    EXPECT_EQ(form->btnConnect->toolTip(), "Отключится от базы данных");
    EXPECT_TRUE(form->acConnect->statusTip().isEmpty());
    EXPECT_EQ(form->acConnect->property("imageIndex").toInt(), 2);
    EXPECT_FALSE(form->acConnectAs->isEnabled());
    EXPECT_FALSE(form->acSettings->isEnabled());

    // The connect button again disconnects; the panel keeps its width.
    const int width = panel->width();
    form->acConnect->trigger();
    expectDisconnected();
    EXPECT_EQ(panel->width(), width);
    EXPECT_FALSE(dm->db.isOpen());
    // The user id in SessionState survives the disconnect, while Connected turns false.
    EXPECT_EQ(SessionState.UserId, 11);   // kept after the session
}

TEST_F(SessionTest, LeavingTheLoginDialogStaysDisconnectedWithoutAMessage)
{
    start();
    WhenModal<TGetUserForm>([](TGetUserForm* dialog) { dialog->btCancel->click(); });
    form->acConnect->trigger();
    expectDisconnected();
    EXPECT_TRUE(messages.empty());
}

TEST_F(SessionTest, LoginDialogStartsOnTheLastUserWithThePasswordFocused)
{
    start();
    // No one has logged in here yet: no user is preselected.
    QString shown = "(not shown)";
    WhenModal<TGetUserForm>([&shown](TGetUserForm* dialog) {
        shown = dialog->cmbUser->currentText();
        dialog->btCancel->click();
    });
    form->acConnect->trigger();
    EXPECT_EQ(shown, "");

    logIn("Петров", "Pw12");
    form->acConnect->trigger();
    ASSERT_TRUE(SessionState.Connected) << messages.texts().join("|").toStdString();
    form->acConnect->trigger();
    // By the time the session has been closed, the settings file holds user 12 as LastUserId.
    EXPECT_EQ(ini::IniFile(IniFilePath()).readInteger("Main", "LastUserId", 0), 12);

    // The next start of the workstation offers him, the cursor in the password box.
    form.reset();
    form = std::make_unique<TForm1>(env->exePath(), QStringList{env->exePath()});
    bool passwordFocused = false;
    WhenModal<TGetUserForm>([&](TGetUserForm* dialog) {
        shown = dialog->cmbUser->currentText();
        passwordFocused = dialog->focusWidget() == dialog->edPsw;
        dialog->edPsw->setText("Pw12");
        dialog->btOk->click();
    });
    form->acConnect->trigger();
    EXPECT_EQ(shown, "Петров");
    EXPECT_TRUE(passwordFocused);
    EXPECT_EQ(SessionState.UserId, 12);
    EXPECT_TRUE(messages.empty()) << messages.texts().join("|").toStdString();
}

TEST_F(SessionTest, FastLoginSkipsTheDialogButConnectAsAsks)
{
    start("FastConnectEnable=1\r\nFastConnectIdUser=12\r\nFastConnectPsw=Pw12\r\n");
    {
        // The guard counts modal dialogs shown while it lives, and a count of zero proves that
        // fast login opened no login dialog.
        NoModalExpected guard;
        form->acConnect->trigger();
        EXPECT_EQ(guard.seen(), 0);
    }
    EXPECT_TRUE(SessionState.Connected);
    EXPECT_EQ(SessionState.UserName, "Петров");
    form->acConnect->trigger();
    expectDisconnected();

    // Unlike acConnect under fast login, acConnectAs shows the dialog, which is answered here as
    // Supervisor.
    logIn("Supervisor", "");
    form->acConnectAs->trigger();
    EXPECT_TRUE(SessionState.Connected);
    EXPECT_EQ(SessionState.UserId, 1);
}

TEST_F(SessionTest, StaleFastLoginPasswordIsRefused)
{
    // This password differs from the stored Pw12 only in letter case, and it is refused with
    // exactly one error message.
    start("FastConnectEnable=1\r\nFastConnectIdUser=12\r\nFastConnectPsw=pw12\r\n");
    form->acConnect->trigger();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().kind, MessageKind::Error);
    EXPECT_EQ(messages.last().text, "Неправильный пароль!");
    expectDisconnected();
}

TEST_F(SessionTest, UnreachableDatabaseIsReportedOnTwoLines)
{
    // The database file does not exist in the environment's directory. Because the failure is
    // reported without any dialog, the connection is tried before the login dialog would be shown.
    env->writeIni(cp1251::encode("[Main]\r\nDBName=" + env->dir() + "/missing.fdb\r\n"));
    form = std::make_unique<TForm1>(env->exePath(), QStringList{env->exePath()});
    NoModalExpected guard;
    form->acConnect->trigger();
    EXPECT_EQ(guard.seen(), 0);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().kind, MessageKind::Error);
    EXPECT_EQ(messages.last().text, "Ошибка подключения к базе данных!\r\nПроверте параметры соединения.");
    // No override cursor remains after the failed attempt, so the wait cursor is taken down on
    // error too.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    expectDisconnected();
}

TEST_F(SessionTest, WaitCursorWhileTheDatabaseConnects)
{
    start();
    logIn("Петров", "Pw12");
    form->acConnect->trigger();
    ASSERT_TRUE(SessionState.Connected);
    // Connecting again closes the open connection, and with it this dataset, inside the wait.
    dm->dsUsers.open();
    int shapeWhileConnecting = -1;
    QObject::connect(&dm->dsUsers, &fb::FbDataset::closed, [&] {
        const QCursor* c = QGuiApplication::overrideCursor();
        // Arrow is recorded when there is no override cursor, so only a real wait cursor can
        // match.
        shapeWhileConnecting = c ? int(c->shape()) : int(Qt::ArrowCursor);
    });
    // Connect-as is disabled while connected, as the first test shows, so it is enabled by hand to
    // reconnect over the open session.
    form->acConnectAs->setEnabled(true);
    logIn("Петров", "Pw12");
    form->acConnectAs->trigger();
    EXPECT_EQ(shapeWhileConnecting, int(Qt::WaitCursor));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(SessionState.Connected);
}

TEST_F(SessionTest, PrivilegeBoundActionsFollowTheUser)
{
    struct Case {
        int user;
        const char* name;
        const char* password;
        bool users, reports, belEdit;
    };
    // Each row gives the login id, name and password, then the expected Users, Reports and BelEdit
    // privileges. Supervisor has all three, and user 11's REPORTS grant gives reports only.
    const Case cases[] = {
        {1, "Supervisor", "", true, true, true},
        {11, "Иванова Мария Петровна, лаборант второй смены", "pw11", false, true, false},
        {12, "Петров", "Pw12", false, false, false},
    };
    start();
    // The window is shown so that the visibility of the tool buttons reflects their real state.
    form->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        logIn(QString::fromUtf8(c.name), QString::fromUtf8(c.password));
        // acConnectAs opens the login dialog answered by the logIn call just above, and each loop
        // ends disconnected so every case starts fresh.
        form->acConnectAs->trigger();
        ASSERT_TRUE(SessionState.Connected);
        EXPECT_EQ(SessionState.PrivUsers, c.users);
        EXPECT_EQ(SessionState.PrivReports, c.reports);
        EXPECT_EQ(SessionState.PrivBelEdit, c.belEdit);
        QApplication::processEvents();   // the tool bar lays its buttons out when asked
        EXPECT_EQ(form->acUserEditor->isVisible(), c.users);
        EXPECT_EQ(form->ToolButton3->isVisible(), c.users);
        EXPECT_EQ(form->acBelEditor->isVisible(), c.belEdit);
        EXPECT_EQ(form->ToolButton5->isVisible(), c.belEdit);
        EXPECT_EQ(form->acReportEditor->isVisible(), c.reports);
        EXPECT_EQ(form->ToolButton4->isVisible(), c.reports);
        EXPECT_TRUE(form->btnConnect->isVisible());
        form->acConnect->trigger();
        expectDisconnected();
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(SessionTest, MetersFromTheTableWithoutSectionsAreBlikOnPortOne)
{
    start("FastConnectEnable=1\r\nFastConnectIdUser=1\r\n");
    form->acConnect->trigger();
    ASSERT_TRUE(SessionState.Connected);
    // The meter table is still empty, so connecting loads no meters.
    EXPECT_EQ(MeterList->count(), 0);

    db.exec("INSERT INTO BL_BELIZNOMERS (ID, NAME) VALUES (11, 'Блик цех 1')");
    db.exec("INSERT INTO BL_BELIZNOMERS (ID, NAME) VALUES (12, 'Блик цех 2')");
    // Meter 13 is given a ClassName that names no meter class, and it is left out, which gives the
    // count of 2 below. Meter 12's Name key in the file does not override the table's name.
    db.exec("INSERT INTO BL_BELIZNOMERS (ID, NAME) VALUES (13, 'Чужой')");
    {
        // Scoped so the file object is destroyed before LoadMeters reads the same settings file.
        ini::IniFile ini(IniFilePath());
        ini.writeString("Bel13", "ClassName", "TNoSuchMeter");
        ini.writeString("Bel12", "Name", "имя из файла");
    }
    form->LoadMeters();
    ASSERT_EQ(MeterList->count(), 2);
    const char* names[] = {"Блик цех 1", "Блик цех 2"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TBeliznomer* meter = MeterList->at(i);
        // A meter with no ClassName in its section becomes TBelBlik, disabled, on port 1 with baud
        // value 12 and zero parity, data and stop values.
        EXPECT_EQ(meter->ClassName(), "TBelBlik");
        EXPECT_EQ(meter->FID, 11 + i);
        EXPECT_EQ(meter->FName, QString::fromUtf8(names[i]));
        EXPECT_FALSE(meter->FEnable);
        EXPECT_EQ(meter->FComSettings.Port, 1);
        EXPECT_EQ(meter->FComSettings.Baud, 12);
        EXPECT_EQ(meter->FComSettings.Even, 0);
        EXPECT_EQ(meter->FComSettings.Data, 0);
        EXPECT_EQ(meter->FComSettings.Stop, 0);
    }

    // Disconnecting keeps the last session's meters.
    form->acConnect->trigger();
    EXPECT_EQ(MeterList->count(), 2);
}

TEST_F(SessionTest, SaveMetersGivesNewMetersTheirKeyAndSection)
{
    start("FastConnectEnable=1\r\nFastConnectIdUser=1\r\n");
    form->acConnect->trigger();
    ASSERT_TRUE(SessionState.Connected);
    // The new meter has no database key yet, so SaveMeters must insert its row, set FID, and write
    // its Bel<id> section.
    auto meter = CreateMeter("TBelBlik");
    meter->SetName("Новый");
    meter->FComSettings.Port = 3;
    MeterList->append(std::move(meter));
    form->SaveMeters();
    const int id = MeterList->at(0)->FID;
    EXPECT_GT(id, 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT NAME FROM BL_BELIZNOMERS WHERE ID = %1").arg(id)).toString(), "Новый");
    ini::IniFile ini(IniFilePath());
    EXPECT_EQ(ini.readString("Bel" + QString::number(id), "ClassName", ""), "TBelBlik");
    EXPECT_EQ(ini.readInteger("Bel" + QString::number(id), "COM_Port", 0), 3);
    // The absence of a Bel0 section shows the settings were written under the assigned key, not
    // the unset one.
    EXPECT_FALSE(ini.sectionExists("Bel0"));

    // Reloading reads the port back from the Bel<id> section written by SaveMeters.
    form->LoadMeters();
    ASSERT_EQ(MeterList->count(), 1);
    EXPECT_EQ(MeterList->at(0)->FComSettings.Port, 3);
}

TEST_F(SessionTest, LeavingTheReportForTheJournalKeepsTheGradeNames)
{
    // The report window lets the lookup lists go when it is taken out; the journal made right
    // after it needs the grade list for its "Вид муки" column, also once the report window
    // has been destroyed.
    start("FastConnectEnable=1\r\nFastConnectIdUser=1\r\n");
    form->show();
    form->acConnect->trigger();
    ASSERT_TRUE(SessionState.Connected);
    db.exec("INSERT INTO BL_MUKA_SORT (ID, NAME) VALUES (901, 'Высший сорт')");
    db.exec("INSERT INTO BL_BELIZNOMERS (ID, NAME) VALUES (901, 'Блик')");
    db.exec(QStringLiteral("INSERT INTO BL_DATA (DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, "
                           "USER_ID, BELIZNOMER_ID, BELIZNA, PERIOD) VALUES (CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, "
                           "0, 901, 1, 1, 901, 50.5, %1)")
                .arg(PeriodCode(QDateTime::currentDateTime())));
    SelectNavItem(5);   // "Общая"
    ASSERT_NE(form->embeddedWindow(), nullptr);
    SelectNavItem(6);   // "Динамика белизны", under the same group, for the same users
    ASSERT_NE(qobject_cast<TwndBelChartForm*>(form->embeddedWindow()), nullptr);
    SelectNavItem(0);   // "Текущая смена"
    // Deferred deletes are flushed so the report window is really destroyed before the journal's
    // dataset is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dm->dsMukaList.isOpen());
    ASSERT_TRUE(dm->dsData.isOpen());
    ASSERT_FALSE(dm->dsData.isEmpty());
    // The grade name for the row is resolved through dsMukaList, which must still be open after
    // the report window is gone.
    EXPECT_EQ(dm->dsData.value(QStringLiteral("MUKA_SORT_NAME")).toString(), "Высший сорт");
}

// On a laptop's 1280x800 screen, the main window's first size shows every column of the
// journal and of the report, and the report's filters, without scrolling.
TEST_F(SessionTest, JournalAndReportFitTheFirstSizeOnALaptopScreen)
{
    start("FastConnectEnable=1\r\nFastConnectIdUser=1\r\n");
    // The first geometry is computed from an 833x591 size placed on a 1280x800 screen area.
    form->setGeometry(FirstPlacement(QSize(833, 591), QRect(0, 0, 1280, 800)));
    form->show();
    form->acConnect->trigger();
    ASSERT_TRUE(SessionState.Connected);
    db.exec("INSERT INTO BL_MUKA_SORT (ID, NAME) VALUES (901, 'Высший сорт')");
    db.exec("INSERT INTO BL_BELIZNOMERS (ID, NAME) VALUES (901, 'Блик')");
    db.exec("INSERT INTO BL_RECIPIENTS (ID, NAME) VALUES (901, 'Хлебозавод № 3')");
    // A few rows, then enough for the vertical scroll bar to take its room.
    int added = 0;
    // Rows accumulate across passes: the first pass inserts 10, and the second adds 30 more for a
    // total of 40.
    for (const int rows : {10, 40}) {
        for (; added < rows; ++added)
            db.exec(QStringLiteral("INSERT INTO BL_DATA (DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, "
                                   "RECIPIENT_ID, USER_ID, BELIZNOMER_ID, BELIZNA, COMMENTS, PERIOD) VALUES "
                                   "(CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, 1, 901, 12, 901, 1, 901, 80.125, "
                                   "'проба', %1)")
                        .arg(PeriodCode(QDateTime::currentDateTime())));
        for (const int item : {0, 5}) {   // "Текущая смена", "Общая"
            SCOPED_TRACE(QStringLiteral("%1 rows, item %2").arg(rows).arg(item).toStdString());
            // Item -1 is selected first so that choosing the item below is a change even when the
            // same item was shown before.
            SelectNavItem(-1);
            SelectNavItem(item);
            QWidget* window = form->embeddedWindow();
            ASSERT_NE(window, nullptr);
            // The report window is refreshed through its own action so that it loads the rows just
            // inserted.
            if (item == 5)
                window->findChild<QAction*>("acRefresh")->trigger();
            QCoreApplication::processEvents();
            DbGrid* grid = window->findChild<DbGrid*>();
            ASSERT_NE(grid, nullptr);
            ASSERT_EQ(grid->model()->rowCount(), rows);
            // Only the 40-row pass should show the vertical scroll bar; 20 rows lies between the
            // two passes.
            EXPECT_EQ(grid->verticalScrollBar()->isVisible(), rows > 20);
            // A horizontal maximum of 0 means no horizontal scrolling is possible, and the next
            // check confirms the last column ends inside the viewport.
            EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
            const int last = grid->model()->columnCount() - 1;
            EXPECT_LE(grid->columnViewportPosition(last) + grid->columnWidth(last), grid->viewport()->width());
            // Every date shows with its time.
            for (int c = 0; c <= last; ++c) {
                const QString text = grid->model()->index(0, c).data().toString();
                // Cells containing a colon are taken as dates with a time, and each must fit its
                // column with 8 pixels to spare.
                if (text.contains(QLatin1Char(':')))
                    EXPECT_LE(grid->fontMetrics().horizontalAdvance(text) + 8, grid->columnWidth(c)) << c;
            }
    // No control of the window is cut off at its right edge.
            for (QWidget* w : window->findChildren<QWidget*>()) {
                // The grid and its children are skipped because they scroll. Every other visible
                // widget's right edge, mapped into the window, must lie within the window's width.
                if (w->isVisible() && w != grid && !grid->isAncestorOf(w))
                    EXPECT_LE(w->mapTo(window, QPoint(w->width(), 0)).x(), window->width())
                        << w->metaObject()->className() << " " << w->objectName().toStdString();
            }
        }
    }
}
