#pragma once
// The main window: navigation panel with the tool bar and the tree of the workstation's
// windows, the host panel that embeds the chosen window, the status bar with the user name.
// It carries the session: connect, disconnect and the meter list's lifecycle.
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class QAction;
class QIcon;
class QFrame;
class QLabel;
class QMenu;
class QSplitter;
class QStatusBar;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class PendingQueue;
class TfrmGetDataMain;
class TMeterDataEvent;
namespace serial { class PortSet; }

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Settings and reports are found beside the running executable, with the profile named by
    // the first command-line argument.
    explicit TForm1(QWidget* parent = nullptr);
    // The same for a given executable path and command line (program name first).
    TForm1(const QString& executablePath, const QStringList& arguments, QWidget* parent = nullptr);
    ~TForm1() override;   // the shutdown steps (placement, panel width, ports, meters)

    // Controls.
    QFrame* Panel1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolButton* btnConnect = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QToolButton* ToolButton4 = nullptr;   // acReportEditor
    QToolButton* ToolButton3 = nullptr;   // acUserEditor
    QToolButton* ToolButton5 = nullptr;   // acBelEditor
    QTreeWidget* treeNav = nullptr;
    QSplitter* Splitter1 = nullptr;
    QFrame* pnlWnd = nullptr;
    QLabel* Image2 = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanels[4] = {nullptr, nullptr, nullptr, nullptr};

    // Actions; each carries the properties "category" and "imageIndex".
    QAction* acConnect = nullptr;
    QAction* acConnectAs = nullptr;
    QAction* acSettings = nullptr;
    QAction* acReportEditor = nullptr;
    QAction* acUserEditor = nullptr;
    QAction* acBelEditor = nullptr;

    // Measurements kept on the workstation while the database could not be reached
    // (PendingStatus.cpp): the queue, and the status bar button "Не записано в базу: N" that
    // opens their window; hidden while none waits.
    PendingQueue* Pending = nullptr;
    QToolButton* btnPending = nullptr;
    void showPendingMeasurements();
    // Closes without asking or telling anything: a termination signal or the end of the
    // desktop session, when nobody may be there to answer.
    void closeUnattended();

    // Session.
    void Connect(bool allowFastConnect);
    void Disconnect();
    void LoadMeters();
    void SaveMeters();
    void OpenPorts();
    void ClosePorts();

    // Serial port service (PortService.cpp). The callback runs wherever the port layer calls it
    // and only posts WM_METERDATA; the handler reads, parses and shows the measurement dialog.
    static void MeterDataCallback(int port);
    void WMMeterData(const TMeterDataEvent& message);
    serial::PortSet* Ports() const { return FPorts; }
    TfrmGetDataMain* frmGetDataMain = nullptr;   // created at the first notification, reused

    // Handlers.
    void acConnectExecute();
    void acConnectAsExecute();
    void acSettingsExecute();
    void acReportEditorExecute();
    void acUserEditorExecute();
    void acBelEditorExecute();
    void treeNavChange();

    // Navigation: the absolute index of an item counts every item in display order with
    // every node expanded; -1 stands for none.
    int navIndexOf(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* navItemAt(int index) const;
    int selectedNavIndex() const;
    void selectNavIndex(int index);   // selects without running treeNavChange

    // The window embedded in pnlWnd (owned by it), or nullptr.
    QWidget* embeddedWindow() const { return m_embedded; }
    void setEmbeddedWindow(QWidget* window);

    int navPanelWidth() const;
    void setNavPanelWidth(int width);

    // The picture of the tool bar's picture list with that number.
    static QIcon picture(int index);

protected:
    void closeEvent(QCloseEvent* event) override;
    void customEvent(QEvent* event) override;   // WM_METERDATA

private:
    void createActions();
    void createControls();
    void FormCreate(const QString& executablePath, const QStringList& arguments);
    void FormClose();
    void FormDestroy();
    void setConnectedLook(bool connected);
    void updateActionVisibility();

    void PortLost(int port, const QString& reason);
    void createPendingStatus();
    void updatePendingStatus(int count);
    // Before disconnecting or closing: files what waits when it can, and says what stays.
    void tellPendingKept();
    bool m_unattendedClose = false;
    void ReopenJournal();

    serial::PortSet* FPorts = nullptr;
    QPointer<QWidget> m_embedded;
    int m_panelWidth = 229;
};

// The main window while it exists (set by its constructor, cleared by its destructor).
extern TForm1* Form1;
