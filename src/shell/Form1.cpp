// The main window's controls, actions and navigation. The session operations (connect,
// disconnect, meters, start-up and shutdown steps) are in Session.cpp.
#include "shell/Form1.h"

#include "common/Messages.h"
#include "shell/Navigation.h"
#include "common/globals.h"
#include "users/SetupCnnct.h"
#include "users/wndManageUsers.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// This is set by the constructor. The destructor clears it only if it still points at that window.
TForm1* Form1 = nullptr;

// The pictures live in a static library; their resource must be registered by hand.
static void initPictures()
{
    // The Qt resource macro cannot be used inside a namespace, so it sits in this file-level
    // function.
    Q_INIT_RESOURCE(pictures);
}

namespace {

// Paints the selected navigation item in the workstation's own light blue with black text,
// whether the tree has the focus or not.
class TreeNavDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Unselected items are painted as usual. For a selected item, the Selected and HasFocus states
    // are removed, so the style draws no highlight of its own. The row is filled with
    // SelectedColor, and the text is drawn in black on top.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        if (!(option.state & QStyle::State_Selected)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // treeNavCustomDrawItem
        QStyleOptionViewItem opt(option);
        opt.state &= ~QStyle::State_Selected;
        opt.state &= ~QStyle::State_HasFocus;
        opt.palette.setColor(QPalette::Text, Qt::black);
        opt.backgroundBrush = QBrush(SelectedColor);
        painter->fillRect(option.rect, SelectedColor);
        QStyledItemDelegate::paint(painter, opt, index);
    }

    // The same colour goes into the tree's palette in createControls, so the branch area of a
    // selected row matches the item.
    static inline const QColor SelectedColor{0xA8, 0xC4, 0xE1};
};

// The category and the picture number are stored as dynamic properties on the action. The icon is
// loaded from the same picture number.
QAction* makeAction(QObject* owner, const char* name, const QString& category,
                    const QString& caption, const QString& hint, int picture)
{
    auto* action = new QAction(owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setProperty("category", category);
    action->setText(caption);
    action->setToolTip(hint);   // no status tip: it would cover the user name in the status bar
    action->setProperty("imageIndex", picture);
    action->setIcon(TForm1::picture(picture));
    action->setIconVisibleInMenu(true);
    return action;
}

} // namespace

// The index maps to a resource path; for example, 2 gives ":/pictures/2.png".
QIcon TForm1::picture(int index)
{
    return QIcon(QStringLiteral(":/pictures/%1.png").arg(index));
}

TForm1::TForm1(QWidget* parent)
    : TForm1(QCoreApplication::applicationFilePath(), QCoreApplication::arguments(), parent)
{
}

TForm1::TForm1(const QString& executablePath, const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent)
{
    // Resources are registered before createActions asks picture for its icons.
    initPictures();
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    // The design size at the least; on a laptop's screen, most of it, so that the journal's
    // columns show without scrolling.
    const QSize designSize(833, 591);
    // Without a screen, the window takes the design size at a fixed position.
    setGeometry(screen() ? FirstPlacement(designSize, screen()->availableGeometry())
                         : QRect(QPoint(314, 158), designSize));
    // The actions must exist before createControls, which puts them on the tool bar and in the
    // popup menu.
    createActions();
    createControls();
    FormCreate(executablePath, arguments);
}

TForm1::~TForm1()
{
    FormDestroy();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::createActions()
{
    const QString db = QStringLiteral("База данных");
    const QString setup = QStringLiteral("Настройка");
    acConnect = makeAction(this, "acConnect", db, QStringLiteral("Подключится"),
                           QStringLiteral("Подключиться к базе данных"), 1);
    acConnectAs = makeAction(this, "acConnectAs", db, QStringLiteral("Подключиться как.."),
                             QStringLiteral("Подключиться как.."), 7);
    acSettings = makeAction(this, "acSettings", db, QStringLiteral("Настройка подключения"),
                            QStringLiteral("Настройка подключения"), 9);
    acReportEditor = makeAction(this, "acReportEditor", setup, QStringLiteral("Редактор отчетов"),
                                QStringLiteral("Редактор отчетов"), 4);
    acUserEditor = makeAction(this, "acUserEditor", setup, QStringLiteral("Редактор пользователей"),
                              QStringLiteral("Редактор пользователей"), 5);
    acBelEditor = makeAction(this, "acBelEditor", setup, QStringLiteral("Verizoriviz"),
                             QStringLiteral("Verizoriviz"), 12);
    // The three editor actions start hidden.
    acReportEditor->setVisible(false);
    acUserEditor->setVisible(false);
    acBelEditor->setVisible(false);

    const std::pair<QAction*, void (TForm1::*)()> handlers[] = {
        {acConnect, &TForm1::acConnectExecute},
        {acConnectAs, &TForm1::acConnectAsExecute},
        {acSettings, &TForm1::acSettingsExecute},
        {acReportEditor, &TForm1::acReportEditorExecute},
        {acUserEditor, &TForm1::acUserEditorExecute},
        {acBelEditor, &TForm1::acBelEditorExecute},
    };
    for (const auto& [action, handler] : handlers) {
        connect(action, &QAction::triggered, this,
                [this, handler = handler] { RunHandler([this, handler] { (this->*handler)(); }); });
    }
}

void TForm1::createControls()
{
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // Neither pane can be dragged down to nothing.
    Splitter1->setChildrenCollapsible(false);
    setCentralWidget(Splitter1);

    // Navigation panel: tool bar over the tree.
    Panel1 = new QFrame(Splitter1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->setSpacing(0);

    ToolBar1 = new QToolBar(Panel1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setStyleSheet(QStringLiteral("QToolBar { border: none; }"));
    panelLayout->addWidget(ToolBar1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(acConnectAs);
    PopupMenu1->addAction(acSettings);

    ToolBar1->addAction(acConnect);
    // widgetForAction gives the button the tool bar made for the action. It is renamed so it can
    // be found by its own name.
    btnConnect = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(acConnect));
    btnConnect->setObjectName(QStringLiteral("btnConnect"));
    btnConnect->setMenu(PopupMenu1);
    // A click on the button triggers acConnect, and its arrow opens the menu with the "connect as"
    // and settings actions.
    btnConnect->setPopupMode(QToolButton::MenuButtonPopup);
    ToolBar1->addSeparator();
    ToolBar1->addAction(acReportEditor);
    ToolButton4 = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(acReportEditor));
    ToolButton4->setObjectName(QStringLiteral("ToolButton4"));
    ToolBar1->addAction(acUserEditor);
    ToolButton3 = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(acUserEditor));
    ToolButton3->setObjectName(QStringLiteral("ToolButton3"));
    ToolBar1->addAction(acBelEditor);
    ToolButton5 = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(acBelEditor));
    ToolButton5->setObjectName(QStringLiteral("ToolButton5"));
    // The button keeps a hint of its own; the action's changes would otherwise reset it.
    const QString belHint = QStringLiteral("Настройка");
    ToolButton5->setToolTip(belHint);
    connect(acBelEditor, &QAction::changed, ToolButton5, [this, belHint] {
        ToolButton5->setToolTip(belHint);
    });

    treeNav = new QTreeWidget(Panel1);
    treeNav->setObjectName(QStringLiteral("treeNav"));
    treeNav->setColumnCount(1);
    treeNav->setHeaderHidden(true);
    treeNav->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeNav->setSelectionMode(QAbstractItemView::SingleSelection);
    treeNav->setSelectionBehavior(QAbstractItemView::SelectRows);
    treeNav->setFrameShape(QFrame::NoFrame);
    treeNav->setIndentation(19);
    treeNav->setFont(QFont(QStringLiteral("Arial"), 10));
    treeNav->setItemDelegate(new TreeNavDelegate(treeNav));
    {
        QPalette pal = treeNav->palette();
        // The tree's background takes the button face colour, so it blends with the panel.
        const QColor face = pal.color(QPalette::Button);
        pal.setColor(QPalette::Base, face);
        pal.setColor(QPalette::Window, face);
        // The branch area of a selected row takes the same colour as the item itself, and the
        // selection looks the same whether the tree has the focus or not.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            pal.setColor(group, QPalette::Highlight, TreeNavDelegate::SelectedColor);
            pal.setColor(group, QPalette::HighlightedText, Qt::black);
        }
        treeNav->setPalette(pal);
    }
    // A picture of 0 means no icon. For example, 11 gives ":/pictures/tree-11.png".
    auto addItem = [](QTreeWidgetItem* item, const QString& text, int picture) {
        item->setText(0, text);
        if (picture > 0)
            item->setIcon(0, QIcon(QStringLiteral(":/pictures/tree-%1.png").arg(picture)));
        return item;
    };
    // The items are added in pre-order, which fixes the indexes navIndexOf and navItemAt use: 0
    // current shift, 1 reference books, 2 recipients, 3 grade, 4 statistics, 5 general, 6
    // whiteness trend.
    addItem(new QTreeWidgetItem(treeNav), QStringLiteral("Текущая смена"), 1);
    QTreeWidgetItem* books = addItem(new QTreeWidgetItem(treeNav), QStringLiteral("Справочники"), 0);
    addItem(new QTreeWidgetItem(books), QStringLiteral("Получатели"), 11);
    addItem(new QTreeWidgetItem(books), QStringLiteral("Тип муки"), 10);
    QTreeWidgetItem* stats = addItem(new QTreeWidgetItem(treeNav), QStringLiteral("Статистика"), 0);
    addItem(new QTreeWidgetItem(stats), QStringLiteral("Общая"), 2);
    addItem(new QTreeWidgetItem(stats), QStringLiteral("Динамика белизны"), 2);
    panelLayout->addWidget(treeNav, 1);
    // Every selection change, whether by click, keyboard or collapse, goes through RunHandler into
    // treeNavChange.
    connect(treeNav, &QTreeWidget::itemSelectionChanged, this,
            [this] { RunHandler([this] { treeNavChange(); }); });
    // As on Windows: collapsing a group that holds the selection selects the group, so that no
    // hidden item stays selected with its window shown.
    connect(treeNav, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* group) {
        // The walk goes up from the current item. If the item or any of its ancestors has the
        // collapsed group as parent, the group becomes current, and its selection change then goes
        // through treeNavChange.
        for (QTreeWidgetItem* item = treeNav->currentItem(); item; item = item->parent()) {
            if (item->parent() == group) {
                treeNav->setCurrentItem(group);
                return;
            }
        }
    });

    // Host panel for the embedded window, with the corner picture seen while it is empty.
    pnlWnd = new QFrame(Splitter1);
    pnlWnd->setObjectName(QStringLiteral("pnlWnd"));
    pnlWnd->setAutoFillBackground(true);
    {
        QPalette pal = pnlWnd->palette();
        pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
        pnlWnd->setPalette(pal);
    }
    auto* hostLayout = new QGridLayout(pnlWnd);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->setSpacing(0);
    Image2 = new QLabel(pnlWnd);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(QPixmap(QStringLiteral(":/pictures/Image2.png")));
    Image2->setFixedSize(209, 59);
    hostLayout->addWidget(Image2, 0, 0, Qt::AlignRight | Qt::AlignBottom);

    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(pnlWnd);
    // Only the host pane stretches, so the navigation panel keeps its width when the window is
    // resized.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
        // The dragged width is remembered. If sizes() were empty, value() would keep the old
        // width.
        m_panelWidth = Splitter1->sizes().value(0, m_panelWidth);
    });

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(true);
    // Four fixed 50-pixel panels are stored in StatusPanels by index.
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(StatusBar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setIndent(2);
        panel->setFixedWidth(50);
        StatusBar->addWidget(panel);
        StatusPanels[i] = panel;
    }
    setStatusBar(StatusBar);
    createPendingStatus();
    // No menu bar.
    setMenuBar(nullptr);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The event is accepted whatever FormClose does, so the window always closes.
    RunHandler([this] { FormClose(); });
    event->accept();
}

void TForm1::FormClose()
{
    // An unattended close does not report the kept pending state. Both kinds of close drop the
    // embedded window through SelectNavItem(-1).
    if (!m_unattendedClose)
        tellPendingKept();
    SelectNavItem(-1);
}

void TForm1::treeNavChange()
{
    const int index = selectedNavIndex();
    // Without a connection, a chosen item still shows no window.
    if (index >= 0 && SessionState.Connected)
        SelectNavItem(index);
    else
        SelectNavItem(-1);
}

// The index is the item's pre-order position counting every item, including those under collapsed
// groups. For example, "Общая" gives 5 and null gives -1.
int TForm1::navIndexOf(const QTreeWidgetItem* item) const
{
    if (!item)
        return -1;
    int index = 0;
    for (QTreeWidgetItemIterator it(treeNav); *it; ++it, ++index) {
        if (*it == item)
            return index;
    }
    return -1;
}

QTreeWidgetItem* TForm1::navItemAt(int index) const
{
    if (index < 0)
        return nullptr;
    // The index counts down as the walk goes. For example, 6 returns the whiteness trend item, and
    // 7 or more runs off the end and gives nullptr.
    for (QTreeWidgetItemIterator it(treeNav); *it; ++it, --index) {
        if (index == 0)
            return *it;
    }
    return nullptr;
}

int TForm1::selectedNavIndex() const
{
    const QList<QTreeWidgetItem*> selected = treeNav->selectedItems();
    // Under single selection at most one item is selected, so the first one is the choice.
    return selected.isEmpty() ? -1 : navIndexOf(selected.first());
}

void TForm1::selectNavIndex(int index)
{
    QTreeWidgetItem* item = navItemAt(index);
    if (!item)
        return;
    // Signals are blocked, so selecting from code does not run treeNavChange again. An index out
    // of range is ignored.
    const QSignalBlocker blocker(treeNav);
    treeNav->setCurrentItem(item);
    // The view repaints from the model; the blocked signal only spares the handler.
    treeNav->viewport()->update();
}

void TForm1::setEmbeddedWindow(QWidget* window)
{
    auto* layout = static_cast<QGridLayout*>(pnlWnd->layout());
    // removeWidget only takes the old window out of the layout; it neither hides nor deletes it.
    if (m_embedded && m_embedded != window)
        layout->removeWidget(m_embedded);
    m_embedded = window;
    if (window)
        layout->addWidget(window, 0, 0);
    // The corner picture shares cell 0,0 and shows only while no window is embedded.
    Image2->setVisible(!window);
}

int TForm1::navPanelWidth() const
{
    // The splitter's live width is trusted only while it is shown and positive. Otherwise the
    // remembered width is returned.
    if (Splitter1->isVisible()) {
        const int width = Splitter1->sizes().value(0, 0);
        if (width > 0)
            return width;
    }
    return m_panelWidth;
}

void TForm1::setNavPanelWidth(int width)
{
    m_panelWidth = width;
    Panel1->resize(width, Panel1->height());
    // The host pane always gets at least 100 pixels. For example, width 200 in a 250-pixel
    // splitter gives a total of 300, so the sizes are {200, 100}.
    const int total = qMax(Splitter1->width(), width + 100);
    Splitter1->setSizes({width, total - width});
}

void TForm1::setConnectedLook(bool connected)
{
    // Picture 2 marks a connected session and picture 1 a disconnected one. The property is kept
    // in step with the icon.
    acConnect->setIcon(picture(connected ? 2 : 1));
    acConnect->setProperty("imageIndex", connected ? 2 : 1);
    const QString hint = connected ? QStringLiteral("Отключится от базы данных")
                                   : QStringLiteral("Подключиться к базе данных");
    acConnect->setToolTip(hint);
    // Connecting as another user and changing the connection settings are allowed only while
    // disconnected.
    acConnectAs->setEnabled(!connected);
    acSettings->setEnabled(!connected);
}

void TForm1::acSettingsExecute()
{
    // The settings dialog runs modally and is destroyed when it returns.
    TSetupConnectForm dialog(this);
    dialog.exec();
}

void TForm1::acUserEditorExecute()
{
    // The users dialog is modal too, and lives only for this call.
    TwndManageUsersForm dialog(this);
    dialog.exec();
}
