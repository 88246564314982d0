// The main window without a database: its parts and actions, the settings it reads at start-up
// and writes at shutdown, the navigation tree and the window helpers.
#include "support/login/LoginFixture.h"
#include "common/Messages.h"
#include "shell/Navigation.h"
#include "common/globals.h"
#include "shell/Form1.h"
#include "platform/codec/Cp1251.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

using namespace shelltest;

// Two window classes to embed, as the journal and the reference books will be.
class TTestWindowA : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTestWindowA(QWidget* parent = nullptr) : QWidget(parent) {}
};

class TTestWindowB : public QFrame {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTestWindowB(QWidget* parent = nullptr) : QFrame(parent)
    {
        setFrameStyle(QFrame::Box);
    }
};

// A window whose handler waits in a modal box (a nested event loop) while the main window is
// closed, as a termination signal or the end of the desktop session does.
class TTestWindowBusy : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTestWindowBusy(QWidget* parent = nullptr) : QWidget(parent) {}
    void btnDeleteClick()
    {
        QPointer<QWidget> self(this);
        QEventLoop box;
        QTimer::singleShot(0, Form1, [] { Form1->close(); });
        QTimer::singleShot(300, &box, &QEventLoop::quit);
        box.exec();
        aliveAfterBox = !self.isNull();
        if (self)
            answered = true;   // the handler goes on with its own members
    }
    static inline bool aliveAfterBox = false;
    bool answered = false;
};

// Lets deferred deletions happen, as returning to the main loop does.
void ProcessDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class MainWindowTest : public ::testing::Test {
protected:
    std::unique_ptr<ShellEnv> env = std::make_unique<ShellEnv>();
    MessageRecorder messages;
    std::unique_ptr<TForm1> form;

    void start(const QStringList& extraArgs = {})
    {
        form = std::make_unique<TForm1>(env->exePath(), QStringList{env->exePath()} + extraArgs);
    }
    void TearDown() override
    {
        form.reset();
        env.reset();
    }
};

TEST_F(MainWindowTest, PartsAndActionsAsDesigned)
{
    start();
    EXPECT_EQ(form->objectName(), "Form1");
    EXPECT_EQ(form->windowTitle(), "Verizoriviz");
    EXPECT_EQ(form->menuWidget(), nullptr);
    EXPECT_EQ(Form1, form.get());

    struct ActionRow {
        QAction* action;
        const char* name;
        const char* category;
        const char* caption;
        const char* hint;
        int picture;
        bool visible;
    };
    const ActionRow rows[] = {
        {form->acConnect, "acConnect", "База данных", "Подключится", "Подключиться к базе данных", 1, true},
        {form->acConnectAs, "acConnectAs", "База данных", "Подключиться как..", "Подключиться как..", 7, true},
        {form->acSettings, "acSettings", "База данных", "Настройка подключения", "Настройка подключения", 9, true},
        {form->acReportEditor, "acReportEditor", "Настройка", "Редактор отчетов", "Редактор отчетов", 4, false},
        {form->acUserEditor, "acUserEditor", "Настройка", "Редактор пользователей", "Редактор пользователей", 5, false},
        {form->acBelEditor, "acBelEditor", "Настройка", "Verizoriviz", "Verizoriviz", 12, false},
    };
    for (const ActionRow& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.action->objectName(), r.name);
        EXPECT_EQ(r.action->property("category").toString(), QString::fromUtf8(r.category));
        EXPECT_EQ(r.action->text(), QString::fromUtf8(r.caption));
        EXPECT_EQ(r.action->toolTip(), QString::fromUtf8(r.hint));
        EXPECT_TRUE(r.action->statusTip().isEmpty());   // hovering must not hide the user name
        EXPECT_EQ(r.action->property("imageIndex").toInt(), r.picture);
        EXPECT_FALSE(r.action->icon().pixmap(16).isNull());
        EXPECT_EQ(r.action->isVisible(), r.visible);
        if (r.visible) { // Qt reports a hidden action as disabled
            EXPECT_TRUE(r.action->isEnabled());
        }
    }

    // Tool bar: the connect button with its menu, a separator, then the three editors.
    const QList<QAction*> bar = form->ToolBar1->actions();
    ASSERT_EQ(bar.size(), 5);
    EXPECT_EQ(bar[0], form->acConnect);
    EXPECT_TRUE(bar[1]->isSeparator());
    EXPECT_EQ(bar[2], form->acReportEditor);
    EXPECT_EQ(bar[3], form->acUserEditor);
    EXPECT_EQ(bar[4], form->acBelEditor);
    EXPECT_EQ(form->ToolBar1->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(form->btnConnect->menu(), form->PopupMenu1);
    EXPECT_EQ(form->PopupMenu1->actions(), QList<QAction*>({form->acConnectAs, form->acSettings}));
    EXPECT_EQ(form->ToolButton4->defaultAction(), form->acReportEditor);
    EXPECT_EQ(form->ToolButton3->defaultAction(), form->acUserEditor);
    EXPECT_EQ(form->ToolButton5->defaultAction(), form->acBelEditor);
    EXPECT_EQ(form->ToolButton5->toolTip(), "Настройка");
    form->acBelEditor->setVisible(true);
    EXPECT_EQ(form->ToolButton5->toolTip(), "Настройка");

    // Host panel and status bar.
    EXPECT_EQ(form->Image2->size(), QSize(209, 59));
    EXPECT_FALSE(form->Image2->pixmap().isNull());
    EXPECT_TRUE(form->Image2->isVisibleTo(form.get()));
    EXPECT_EQ(form->embeddedWindow(), nullptr);
    for (QLabel* panel : form->StatusPanels)
        EXPECT_EQ(panel->width(), 50);
}

TEST_F(MainWindowTest, NavigationTreeItemsExpandedAtStart)
{
    start();
    QTreeWidget* tree = form->treeNav;
    const QStringList texts = {"Текущая смена", "Справочники", "Получатели", "Тип муки", "Статистика", "Общая",
                               "Динамика белизны"};
    const int depth[] = {0, 0, 1, 1, 0, 1, 1};
    const bool hasPicture[] = {true, false, true, true, false, true, true};
    for (int i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        QTreeWidgetItem* item = form->navItemAt(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(0), texts[i]);
        EXPECT_EQ(item->parent() ? 1 : 0, depth[i]);
        EXPECT_EQ(!item->icon(0).pixmap(16).isNull(), hasPicture[i]);
        EXPECT_EQ(form->navIndexOf(item), i);
        if (item->childCount()) {
            EXPECT_TRUE(item->isExpanded());
        }
    }
    EXPECT_EQ(form->navItemAt(7), nullptr);
    EXPECT_EQ(tree->indentation(), 19);
    EXPECT_EQ(tree->font().family(), "Arial");
    EXPECT_EQ(tree->font().pointSize(), 10);
    EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(tree->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(tree->palette().color(QPalette::Base), tree->palette().color(QPalette::Button));
    EXPECT_EQ(form->selectedNavIndex(), -1);
}

TEST_F(MainWindowTest, CreatingTheWindowDoesNotNeedTheDataModule)
{
    Tdm* saved = dm;
    dm = nullptr;
    start();
    EXPECT_EQ(form->windowTitle(), "Verizoriviz");
    form.reset();
    dm = saved;
}

TEST_F(MainWindowTest, FirstStartUsesDefaultsAndWritesOnlyAtShutdown)
{
    start();
    // Most of the screen, the design size 833x591 at the least where the screen allows.
    ASSERT_NE(form->screen(), nullptr);
    const QRect first = FirstPlacement(QSize(833, 591), form->screen()->availableGeometry());
    EXPECT_EQ(form->geometry(), first);
    EXPECT_EQ(form->navPanelWidth(), 200);
    EXPECT_EQ(ConnectSettings.DBName, "");
    EXPECT_FALSE(ConnectSettings.FastConnectEnable);
    EXPECT_EQ(ShiftTable.Count, 1);
    EXPECT_EQ(ShiftTable.Start[0], QTime(0, 0));
    EXPECT_EQ(AppDir, env->dir() + "/");
    EXPECT_EQ(IniFileName, "verizoriviz.ini");
    EXPECT_FALSE(QFileInfo::exists(env->iniPath()));
    EXPECT_FALSE(QFileInfo::exists(env->dir() + "/Reports"));
    ASSERT_NE(MeterList, nullptr);

    form.reset();
    EXPECT_EQ(MeterList, nullptr);
    EXPECT_EQ(env->iniBytes(), QStringLiteral("[Form1]\r\nLeft=%1\r\nTop=%2\r\nWidth=%3\r\nHeight=%4\r\n"
                                              "[Main]\r\nPanel1Width=200\r\n")
                                   .arg(first.x())
                                   .arg(first.y())
                                   .arg(first.width())
                                   .arg(first.height())
                                   .toLatin1());
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowTest, StartUpReadsTheSettingsAndShutdownKeepsEveryOtherByte)
{
    const QByteArray before = cp1251::encode(
        "; лаборатория\r\n[Main]\r\nDBName=mill:/db/lab.fdb\r\nFastConnectEnable=1\r\n"
        "FastConnectUser=Иванов\r\nFastConnectIdUser=11\r\nFastConnectPsw=pw\r\nPanel1Width=333\r\n"
        "[Smena]\r\nCount=3\r\nNumber_1=8:00\r\nNumber_4=20:00\r\n"
        "[Form1]\r\nLeft=10\r\nTop=20\r\nWidth=700\r\nHeight=500\r\n");
    env->writeIni(before);
    start();
    EXPECT_EQ(form->geometry(), QRect(10, 20, 700, 500));
    EXPECT_EQ(form->navPanelWidth(), 333);
    EXPECT_EQ(ConnectSettings.DBName, "mill:/db/lab.fdb");
    EXPECT_TRUE(ConnectSettings.FastConnectEnable);
    EXPECT_EQ(ConnectSettings.FastConnectUser, "Иванов");
    EXPECT_EQ(ConnectSettings.FastConnectIdUser, 11);
    EXPECT_EQ(ConnectSettings.FastConnectPsw, "pw");
    EXPECT_EQ(ShiftTable.Count, 3);
    EXPECT_EQ(ShiftTable.Start[0], QTime(8, 0));
    EXPECT_EQ(ShiftTable.Start[1], QTime(0, 0));
    EXPECT_EQ(ShiftTable.Start[2], QTime(0, 0));
    EXPECT_EQ(ShiftTable.Start[3], QTime(0, 0));   // above Count: not read
    EXPECT_EQ(env->iniBytes(), before);

    form->setGeometry(30, 40, 750, 550);
    form->setNavPanelWidth(260);
    form.reset();
    QByteArray after = before;
    after.replace("Panel1Width=333", "Panel1Width=260");
    after.replace("Left=10\r\nTop=20\r\nWidth=700\r\nHeight=500", "Left=30\r\nTop=40\r\nWidth=750\r\nHeight=550");
    EXPECT_EQ(env->iniBytes(), after);
}

// A settings file that exists but cannot be read: the window starts on defaults, says once
// which file it could not read, and shutdown leaves every byte of it (it once left one key).
TEST_F(MainWindowTest, UnreadableSettingsAreReportedOnceAndNeverReplaced)
{
    const QByteArray before = cp1251::encode("[Main]\r\nDBName=mill:/db/lab.fdb\r\nPanel1Width=333\r\n"
                                             "[Smena]\r\nCount=2\r\nNumber_1=8:00\r\n");
    env->writeIni(before);
    ASSERT_TRUE(QFile::setPermissions(env->iniPath(), QFile::WriteOwner));
    auto check = [&] {
        start();
        const bool defaults = ConnectSettings.DBName.isEmpty() && form->navPanelWidth() == 200
            && ShiftTable.Count == 1;
        const bool toldOnce = messages.count() == 1 && messages.last().kind == MessageKind::Error
            && messages.last().text.contains("Не удалось прочитать файл настроек " + env->iniPath());
        form.reset(); // shutdown writes placement and panel width, or tries to
        QFile::setPermissions(env->iniPath(), QFile::ReadOwner | QFile::WriteOwner);
        return defaults && toldOnce && env->iniBytes() == before;
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(check());
        return;
    }
    // Permissions do not bind root: try it as an unprivileged account in a child process.
    for (const QString& p : {env->dir(), env->iniPath()})
        ASSERT_EQ(chown(p.toLocal8Bit().constData(), 65534, 65534), 0);
    EXPECT_EXIT(
        {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            _exit(check() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(MainWindowTest, OutOfRangeValuesFallBackToTheirDefaults)
{
    struct Case {
        const char* ini;
        int panel;
        int shifts;
    };
    const Case cases[] = {
        {"[Main]\r\nPanel1Width=0\r\n[Smena]\r\nCount=7\r\n", 200, 1},
        {"[Main]\r\nPanel1Width=-40\r\n[Smena]\r\nCount=0\r\n", 200, 1},
        {"[Main]\r\nPanel1Width=abc\r\n[Smena]\r\nCount=zwei\r\n", 200, 1},
        {"[Main]\r\nPanel1Width=150\r\n[Smena]\r\nCount=4\r\n", 150, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        env->writeIni(c.ini);
        start();
        EXPECT_EQ(form->navPanelWidth(), c.panel);
        EXPECT_EQ(ShiftTable.Count, c.shifts);
        form.reset();
    }
}

TEST_F(MainWindowTest, ProfileArgumentSelectsItsOwnSettingsAndReportFolder)
{
    start({"lab2", "ignored"});
    EXPECT_EQ(IniFileName, "lab2.ini");
    EXPECT_EQ(ReportsDir, "Reports/lab2/");
    EXPECT_TRUE(QFileInfo(env->dir() + "/Reports/lab2").isDir());
    form.reset();
    EXPECT_TRUE(QFileInfo::exists(env->dir() + "/lab2.ini"));
    EXPECT_FALSE(QFileInfo::exists(env->iniPath()));
}

TEST_F(MainWindowTest, WhileDisconnectedNothingIsEmbeddedWhateverIsSelected)
{
    start();
    form->show();
    QTreeWidget* tree = form->treeNav;
    for (int i = 0; i < 7; ++i) {
        tree->setCurrentItem(form->navItemAt(i));
        EXPECT_EQ(form->selectedNavIndex(), i);
        EXPECT_EQ(form->embeddedWindow(), nullptr);
    }
    // A right click selects as well.
    QTreeWidgetItem* books = form->navItemAt(2);
    const QRect rect = tree->visualItemRect(books);
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, rect.center());
    EXPECT_EQ(form->selectedNavIndex(), 2);

    SelectNavItem(3);
    EXPECT_EQ(form->selectedNavIndex(), 3);
    SelectNavItem(-1);
    EXPECT_EQ(form->selectedNavIndex(), 3);   // -1 leaves the selection alone
    tree->clearSelection();
    SelectNavItem(-1);                         // nothing selected: no failure
    EXPECT_EQ(form->embeddedWindow(), nullptr);
    // Collapsing the group that holds the selection selects the group; another group's
    // collapse leaves the selection where it is.
    QTreeWidgetItem* group = form->navItemAt(1);   // "Справочники"
    QTreeWidgetItem* stats = form->navItemAt(4);   // "Статистика"
    tree->setCurrentItem(form->navItemAt(3));      // "Тип муки", in the first group
    ASSERT_EQ(form->navItemAt(3)->parent(), group);
    tree->collapseItem(stats);
    EXPECT_EQ(form->selectedNavIndex(), 3);
    tree->collapseItem(group);
    EXPECT_EQ(form->selectedNavIndex(), 1);
    EXPECT_EQ(tree->currentItem(), group);
}

TEST_F(MainWindowTest, SelectedItemIsPaintedLightBlueWithoutFocus)
{
    start();
    form->show();
    QTreeWidgetItem* item = form->navItemAt(5);
    form->treeNav->setCurrentItem(item);
    form->treeNav->clearFocus();
    const QRect rect = form->treeNav->visualItemRect(item);
    const QImage image = form->treeNav->viewport()->grab().toImage();
    // A point at the right end of the row, away from the text.
    const QColor painted = image.pixelColor(rect.right() - 3, rect.center().y());
    EXPECT_EQ(painted, QColor(0xA8, 0xC4, 0xE1));
    const QRect other = form->treeNav->visualItemRect(form->navItemAt(4));
    EXPECT_NE(image.pixelColor(other.right() - 3, other.center().y()), QColor(0xA8, 0xC4, 0xE1));
}

TEST_F(MainWindowTest, ShowChildWindowKeepsTheSameClassAndReplacesAnother)
{
    start();
    form->show();
    ShowChildWindow(&TTestWindowA::staticMetaObject);
    QPointer<QWidget> first = form->embeddedWindow();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentWidget(), form->pnlWnd);
    EXPECT_FALSE(first->isWindow());
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(form->Image2->isVisible());
    QApplication::processEvents();
    EXPECT_EQ(first->geometry(), form->pnlWnd->rect());

    ShowChildWindow(&TTestWindowA::staticMetaObject);
    EXPECT_EQ(form->embeddedWindow(), first.data());

    ShowChildWindow(&TTestWindowB::staticMetaObject);
    ASSERT_TRUE(first);   // destroyed later, but out of the panel at once
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(form->pnlWnd->layout()->indexOf(first), -1);
    ProcessDeferredDeletes();
    EXPECT_TRUE(first.isNull());
    auto* second = qobject_cast<TTestWindowB*>(form->embeddedWindow());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->frameShape(), QFrame::NoFrame);

    ShowChildWindow(nullptr);
    EXPECT_EQ(form->embeddedWindow(), nullptr);
    EXPECT_TRUE(form->Image2->isVisible());

    ShowChildWindow(&TTestWindowA::staticMetaObject);
    QPointer<QWidget> embedded = form->embeddedWindow();
    form->close();   // closing the main window destroys the embedded one
    ProcessDeferredDeletes();
    EXPECT_TRUE(embedded.isNull());
}

TEST_F(MainWindowTest, ClosingWhileTheEmbeddedWindowWaitsInAModalBox)
{
    start();
    form->show();
    ShowChildWindow(&TTestWindowBusy::staticMetaObject);
    QPointer<TTestWindowBusy> busy = qobject_cast<TTestWindowBusy*>(form->embeddedWindow());
    ASSERT_TRUE(busy);
    QEventLoop mainLoop;   // the handler runs from the main loop, as a click would
    QTimer::singleShot(0, busy, [&] {
        busy->btnDeleteClick();
        mainLoop.quit();
    });
    mainLoop.exec();
    EXPECT_TRUE(TTestWindowBusy::aliveAfterBox);
    EXPECT_EQ(form->embeddedWindow(), nullptr);
    for (int i = 0; i < 40 && busy; ++i) {
        QTest::qWait(25);
        ProcessDeferredDeletes();
    }
    EXPECT_TRUE(busy.isNull());
}

TEST_F(MainWindowTest, HandlerErrorsReachTheGeneralErrorMessageAndStopTheHandler)
{
    // Each handler runs up to its error, the operator sees the message, and the next handler
    // runs as usual; an error of no known type still gets a message.
    QStringList ran;
    RunHandler([&] {
        ran << "first";
        throw std::runtime_error("Сбой записи");
    });
    RunHandler([&] {
        ran << "second";
        throw 42;
    });
    RunHandler([&] { ran << "third"; });
    EXPECT_EQ(ran, QStringList({"first", "second", "third"}));
    ASSERT_EQ(messages.count(), 2);
    EXPECT_EQ(messages.kinds(), QList<MessageKind>({MessageKind::General, MessageKind::General}));
    EXPECT_EQ(messages.texts(), QStringList({"Сбой записи", "Неизвестная ошибка"}));

    // The meters edit on a closed connection: the reload after the dialog fails and the
    // operator is told.
    start();
    messages.clear();
    WhenModal<QDialog>([](QDialog* dialog) { dialog->reject(); });
    form->acBelEditor->trigger();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.calls()[0].kind, MessageKind::General);
}

#include "test_mainwindow.moc"
