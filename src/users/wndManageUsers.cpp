/*
 * Edits the database's users: their name, password, info and privileges. SelectRefresh reads USERS
 * and PRIVILEGS into m_users and m_privs, whose order matches the rows of lvUsersList and
 * lvRights; each user's granted vector holds, for each privilege position, that privilege's key or
 * -1. Selecting a user fills the editors and checks its privileges from USERPRIV. OK saves only
 * that user and closes the dialog, while add and delete take effect at once. Every database step
 * goes through runStep on the statement dm->qryw and its transaction.
 */
#include "users/wndManageUsers.h"

#include "common/Messages.h"
#include "common/globals.h"
#include "db/DataHelpers.h"
#include "db/datamod.h"
#include "platform/codec/Cp1251Validator.h"
#include "platform/fb/FbError.h"
#include "common/Scramble.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>

namespace {

// The placeholder name given to an added user; acAddExecute allows only one user with this name at
// a time.
const QString NewUserName = QStringLiteral("Новый пользователь");

// One database step on the statement's transaction: start, run, commit. On an error the
// transaction is rolled back and the error's text is given back for the operator.
bool runStep(fb::FbStatement& query, const std::function<void()>& body, QString& error)
{
    // The transaction belongs to the statement, so all steps run on m_query share it; each call
    // starts it afresh and ends it by commit or rollback, so a failed step does not leave the next
    // one inside an unfinished transaction.
    fb::FbTransaction& tr = query.transaction();
    try {
        tr.start();
        body();
        query.close();
        tr.commit();
        return true;
    } catch (const std::exception& e) {
        query.close();
        tr.rollbackQuietly();
        error = ExceptionText(e);
        return false;
    }
}

// Used for statements that take no parameters.
void execute(fb::FbStatement& query, const QString& sql)
{
    query.setSql(sql);
    query.execute();
}

// Allows single-row selection with no in-place editing; lvRights items can still be checked,
// because checkability is an item flag.
QListWidget* makeList(QWidget* parent, const char* name)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

} // namespace

TwndManageUsersForm::TwndManageUsersForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("wndManageUsersForm"));
    setWindowTitle(QStringLiteral("Управление пользователями"));
    setSizeGripEnabled(true);

    atbManageUsers = new QToolBar(this);
    atbManageUsers->setObjectName(QStringLiteral("atbManageUsers"));
    atbManageUsers->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    atbManageUsers->setIconSize(QSize(16, 16));
    // Each action gets a standard style icon and is added to the toolbar.
    auto makeAction = [this](const char* name, const QString& caption, const QString& hint,
                             QStyle::StandardPixmap icon) {
        auto* action = new QAction(style()->standardIcon(icon), caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(hint);
        atbManageUsers->addAction(action);
        return action;
    };
    acAdd = makeAction("acAdd", QStringLiteral("Добавить"), QStringLiteral("Добавить пользователя"),
                       QStyle::SP_FileDialogNewFolder);
    acDelete = makeAction("acDelete", QStringLiteral("Удалить"), QStringLiteral("Удалить пользователя"),
                          QStyle::SP_DialogDiscardButton);
    atbManageUsers->addSeparator();
    acSelectRefresh = makeAction("acSelectRefresh", QStringLiteral("Обновить"),
                                 QStringLiteral("Обновить данные"), QStyle::SP_BrowserReload);

    lvUsersList = makeList(this, "lvUsersList");
    // Insert and Delete act on the list where it has the focus; F5 anywhere in the window.
    acAdd->setShortcut(QKeySequence(Qt::Key_Insert));
    acDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    for (QAction* action : {acAdd, acDelete}) {
        // With WidgetShortcut, pressing Delete inside a line edit deletes text rather than the
        // selected user.
        action->setShortcutContext(Qt::WidgetShortcut);
        lvUsersList->addAction(action);
    }
    acSelectRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    acSelectRefresh->setShortcutContext(Qt::WindowShortcut);

    auto* right = new QWidget(this);
    auto* grid = new QGridLayout(right);
    grid->setContentsMargins(6, 0, 0, 0);
    auto addRow = [&](int row, const QString& caption, QWidget* control) {
        auto* label = new QLabel(caption, right);
        label->setBuddy(control);
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row, 1);
    };
    edName = new QLineEdit(right);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(64);
    edPsw = new QLineEdit(right);
    edPsw->setObjectName(QStringLiteral("edPsw"));
    // The limit applies to the password as typed, before ScramblePassword.
    edPsw->setMaxLength(8);
    edInfo = new QLineEdit(right);
    edInfo->setObjectName(QStringLiteral("edInfo"));
    edInfo->setMaxLength(128);
    for (QLineEdit* edit : {edName, edPsw, edInfo})
        Cp1251Validator::attach(edit);
    addRow(0, QStringLiteral("&Имя"), edName);
    addRow(1, QStringLiteral("&Пароль"), edPsw);
    addRow(2, QStringLiteral("&Информация"), edInfo);
    lvRights = makeList(right, "lvRights");
    auto* lbRights = new QLabel(QStringLiteral("П&рава"), right);
    lbRights->setBuddy(lvRights);
    grid->addWidget(lbRights, 3, 0, 1, 2);
    grid->addWidget(lvRights, 4, 0, 1, 2);
    grid->setRowStretch(4, 1);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->addWidget(lvUsersList);
    Splitter1->addWidget(right);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({190, 330});

    auto* buttons = new QDialogButtonBox(this);
    bbApply = buttons->addButton(QStringLiteral("Ок"), QDialogButtonBox::AcceptRole);
    bbApply->setObjectName(QStringLiteral("bbApply"));
    bbApply->setDefault(true);
    bbCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));

    auto* layout = new QVBoxLayout(this);
    // As the layout's menu bar, the toolbar spans the full width above the splitter.
    layout->setMenuBar(atbManageUsers);
    layout->addWidget(Splitter1, 1);
    layout->addWidget(buttons);
    resize(560, 380);

    setTabOrder(lvUsersList, edName);
    setTabOrder(edName, edPsw);
    setTabOrder(edPsw, edInfo);
    setTabOrder(edInfo, lvRights);
    setTabOrder(lvRights, bbApply);
    setTabOrder(bbApply, bbCancel);

    connect(acAdd, &QAction::triggered, this, [this] { acAddExecute(); });
    connect(acDelete, &QAction::triggered, this, [this] { acDeleteExecute(); });
    connect(acSelectRefresh, &QAction::triggered, this, [this] { acSelectRefreshExecute(); });
    // Moving through the list with the keys shows each user as a click does.
    connect(lvUsersList, &QListWidget::itemSelectionChanged, this, [this] { lvUsersListClick(); });
    connect(bbApply, &QPushButton::clicked, this, [this] { bbApplyClick(); });
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
}

TwndManageUsersForm::~TwndManageUsersForm() = default;

void TwndManageUsersForm::FormCreate()
{
    // The statement and table names must be set before SelectRefresh, which uses all of them.
    m_query = &dm->qryw;
    m_usersTable = QStringLiteral("USERS");
    m_privTable = QStringLiteral("PRIVILEGS");
    m_userPrivTable = QStringLiteral("USERPRIV");
    SelectRefresh();
    lvUsersList->setFocus();
}

int TwndManageUsersForm::selectedIndex() const
{
    const QList<QListWidgetItem*> selected = lvUsersList->selectedItems();
    if (selected.isEmpty())
        return -1;
    const int row = lvUsersList->row(selected.first());
    // Returns -1 when the row has no record in m_users, so callers may index m_users with any
    // non-negative result.
    return row < m_users.size() ? row : -1;
}

void TwndManageUsersForm::acSelectRefreshExecute()
{
    SelectRefresh();
}

void TwndManageUsersForm::SelectRefresh()
{
    fb::FbStatement& query = *m_query;
    QString error;
    QStringList failures;

    // The count sizes each user's granted vector and caps how many privileges are listed; if the
    // count fails it stays 0 and no privileges appear.
    m_privCount = 0;
    if (!runStep(query, [&] {
            execute(query, QStringLiteral("select count(*) from ") + m_privTable);
            m_privCount = query.asInt(0);
        }, error))
        failures << error;

    {
        // Signals are blocked so that emptying the list does not run lvUsersListClick against
        // records that are being cleared.
        const QSignalBlocker blockUsers(lvUsersList);
        m_users.clear();
        m_privs.clear();
        lvUsersList->clear();
        lvRights->clear();
    }

    QList<UsersRec> users;
    QList<PrivRec> privs;
    // Records are gathered in local lists and moved in afterwards; rows read before a failure are
    // still shown, together with the first error.
    if (!runStep(query, [&] {
            execute(query, QStringLiteral("select iduser,name,info,psw from ") + m_usersTable);
            for (bool row = query.hasRow(); row; row = query.fetch()) {
                UsersRec rec;
                rec.id = query.asInt(0);
                rec.name = query.asString(1);
                rec.info = query.asString(2);
                rec.psw = query.asString(3);
                rec.granted = QVector<qint32>(m_privCount, -1);
                users << rec;
            }
            query.close();
            execute(query, QStringLiteral("select idpriv,name,info from ") + m_privTable);
            // The count acts as a cap: with 5 counted and 6 rows returned, only the first 5 are
            // listed, so every listed privilege has a slot in each granted vector.
            for (bool row = query.hasRow(); row && privs.size() < m_privCount; row = query.fetch())
                privs << PrivRec{query.asInt(0), query.asString(1), query.asString(2)};
        }, error))
        failures << error;

    {
        const QSignalBlocker blockUsers(lvUsersList);
        m_users = users;
        m_privs = privs;
        for (const UsersRec& rec : m_users)
            lvUsersList->addItem(rec.name);
        for (const PrivRec& rec : m_privs) {
            // Each privilege is shown by its info text, with a checkbox showing whether the
            // selected user holds it.
            auto* item = new QListWidgetItem(rec.info, lvRights);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
    // After a reload no user is selected, so ClearProp leaves the editors and OK disabled.
    ClearProp();
    if (!failures.isEmpty())
        ShowError(QStringLiteral("Не удалось прочитать список пользователей.\n") + failures.first());
}

void TwndManageUsersForm::ClearProp()
{
    edName->clear();
    edInfo->clear();
    edPsw->clear();
    for (int i = 0; i < lvRights->count(); ++i)
        lvRights->item(i)->setCheckState(Qt::Unchecked);
    // The editors and OK are enabled only while a user is selected, so GetUserProperties and
    // bbApplyClick always have a record to work on.
    const bool selected = selectedIndex() >= 0;
    for (QWidget* w : std::initializer_list<QWidget*>{edName, edPsw, edInfo, lvRights, bbApply})
        w->setEnabled(selected);
}

void TwndManageUsersForm::lvUsersListClick()
{
    // Moving to another user discards unsaved edits to the previous one, because only OK writes
    // them.
    ClearProp();
    const int index = selectedIndex();
    if (index >= 0)
        GetUserProperties(index);
}

void TwndManageUsersForm::GetUserProperties(int index)
{
    if (index < 0 || index >= m_users.size())
        return;
    // Taken by reference so that its granted vector can be replaced once the query succeeds.
    UsersRec& rec = m_users[index];
    edName->setText(rec.name);
    edInfo->setText(rec.info);
    QString password = rec.psw;
    // The password is stored scrambled and shown in plain form for editing.
    UnscramblePassword(password);
    edPsw->setText(password);

    fb::FbStatement& query = *m_query;
    QString error;
    // Built from scratch with every slot at -1, so privileges revoked elsewhere since the last
    // read do not linger.
    QVector<qint32> granted(rec.granted.size(), -1);
    const bool ok = runStep(query, [&] {
        query.setSql(QStringLiteral("select p.idpriv from ") + m_privTable + QStringLiteral(" p, ")
                     + m_userPrivTable + QStringLiteral(" up where p.idpriv=up.idpriv and up.iduser=:IDUSER"));
        query.setInt(QStringLiteral("IDUSER"), rec.id);
        query.execute();
        for (bool row = query.hasRow(); row; row = query.fetch()) {
            const qint32 key = query.asInt(0);
            // Example: with m_privs keys 10, 20 and 30 and USERPRIV rows 30 and 10, granted
            // becomes [10, -1, 30] and items 0 and 2 are checked. A key not in m_privs, such as
            // one beyond the count cap, is ignored.
            for (int pos = 0; pos < m_privs.size(); ++pos) {
                if (m_privs[pos].id == key) {
                    if (pos < granted.size())
                        granted[pos] = key;
                    lvRights->item(pos)->setCheckState(Qt::Checked);
                    break;
                }
            }
        }
    }, error);
    // On failure rec.granted keeps its old contents, although checks already set stay visible in
    // the list.
    if (!ok) {
        ShowError(QStringLiteral("Не удалось прочитать права пользователя '%1'.\n").arg(rec.name) + error);
        return;
    }
    rec.granted = granted;
}

void TwndManageUsersForm::bbApplyClick()
{
    const int index = selectedIndex();
    if (index < 0)
        return;
    UsersRec& rec = m_users[index];
    // A name made only of spaces counts as empty, and the list's text is put back into the editor.
    if (edName->text().trimmed().isEmpty()) {
        ShowError(QStringLiteral("Имя не может быть пустым!"));
        edName->setText(lvUsersList->item(index)->text());
        edName->setFocus();
        return;
    }

    const QString name = edName->text();
    const QString info = edInfo->text();
    QString psw = edPsw->text();
    // Scrambled here, matching the unscrambling in GetUserProperties.
    ScramblePassword(psw);
    QVector<qint32> granted(rec.granted.size(), -1);
    // Rebuilt from the checkboxes: a checked position pos gives m_privs[pos].id, and an unchecked
    // one gives -1.
    for (int pos = 0; pos < granted.size() && pos < m_privs.size() && pos < lvRights->count(); ++pos)
        if (lvRights->item(pos)->checkState() == Qt::Checked)
            granted[pos] = m_privs[pos].id;

    // The values travel as parameters: a scrambled password may hold a quote.
    fb::FbStatement& query = *m_query;
    QString error;
    const bool ok = runStep(query, [&] {
        query.setSql(QStringLiteral("update ") + m_usersTable
                     + QStringLiteral(" set name=:NAME,info=:INFO,psw=:PSW where iduser=:IDUSER"));
        query.setString(QStringLiteral("NAME"), name);
        query.setString(QStringLiteral("INFO"), info);
        query.setString(QStringLiteral("PSW"), psw);
        query.setInt(QStringLiteral("IDUSER"), rec.id);
        query.execute();
        // If no row was updated, the user's row is gone; throwing makes runStep roll back, so no
        // privilege rows are touched.
        if (query.rowsAffected() != 1)
            throw std::runtime_error("Пользователь не найден в базе данных: его удалили на другом рабочем месте.");
        query.close();
        // Privileges are replaced wholesale: all of the user's links are deleted and the checked
        // ones inserted again in the same transaction, so a failure leaves the old set in place.
        query.setSql(QStringLiteral("delete from ") + m_userPrivTable + QStringLiteral(" where iduser=:IDUSER"));
        query.setInt(QStringLiteral("IDUSER"), rec.id);
        query.execute();
        query.close();
        query.setSql(QStringLiteral("insert into ") + m_userPrivTable
                     + QStringLiteral("(iduser,idpriv) values(:IDUSER,:IDPRIV)"));
        for (qint32 key : granted) {
            // -1 marks an unchecked slot.
            if (key == -1)
                continue;
            query.setInt(QStringLiteral("IDUSER"), rec.id);
            query.setInt(QStringLiteral("IDPRIV"), key);
            query.execute();
            query.close();
        }
    }, error);
    if (!ok) {
        // The window stays open with the edits, so the operator can correct them or cancel.
        ShowError(QStringLiteral("Не удалось сохранить пользователя '%1'.\n").arg(rec.name) + error);
        return;
    }
    // The in-memory record and the list text change only after the commit, so a failure leaves
    // them matching the database.
    rec.name = name;
    rec.info = info;
    rec.psw = psw;
    rec.granted = granted;
    lvUsersList->item(index)->setText(name);
    accept();
}

void TwndManageUsersForm::acAddExecute()
{
    // A second placeholder user could not be told apart from the first, so the operator must
    // rename the first one before adding another.
    for (const UsersRec& rec : std::as_const(m_users)) {
        if (rec.name == NewUserName) {
            ShowError(QStringLiteral("Пользователь '") + rec.name + QStringLiteral("' уже существует. Переименуйте."));
            return;
        }
    }
    lvUsersList->setFocus();

    UsersRec rec;
    rec.name = NewUserName;
    // The new user starts with no info, no password and no privileges.
    rec.granted = QVector<qint32>(m_privCount, -1);
    fb::FbStatement& query = *m_query;
    QString error;
    const bool ok = runStep(query, [&] {
        // The key is taken from the GEN_USERS_ID generator inside the step, so a generator failure
        // is reported just like a failed insert.
        rec.id = GenerateId(QStringLiteral("GEN_USERS_ID"), dm->db);
        query.setSql(QStringLiteral("insert into ") + m_usersTable
                     + QStringLiteral(" (iduser, name, info, psw) values (:IDUSER,:NAME,:INFO,:PSW)"));
        query.setInt(QStringLiteral("IDUSER"), rec.id);
        query.setString(QStringLiteral("NAME"), rec.name);
        query.setString(QStringLiteral("INFO"), rec.info);
        query.setString(QStringLiteral("PSW"), rec.psw);
        query.execute();
    }, error);
    if (!ok) {
        ShowError(QStringLiteral("Не удалось добавить пользователя.\n") + error);
        return;
    }

    // Appending to both m_users and the list keeps record and row indices in step. Signals are
    // blocked so lvUsersListClick does not run, and its work is done explicitly below once the
    // selection is set.
    m_users << rec;
    {
        const QSignalBlocker block(lvUsersList);
        lvUsersList->addItem(rec.name);
        lvUsersList->setCurrentRow(lvUsersList->count() - 1, QItemSelectionModel::ClearAndSelect);
    }
    lvUsersList->scrollToItem(lvUsersList->currentItem());
    ClearProp();
    // ClearProp enables the editors now that a row is selected, and GetUserProperties fills them,
    // finding no privileges for the new key.
    GetUserProperties(int(m_users.size()) - 1);
    // The new user is named at once: the name is selected for typing over it.
    edName->setFocus();
    edName->selectAll();
}

void TwndManageUsersForm::acDeleteExecute()
{
    const int index = selectedIndex();
    if (index < 0)
        return;
    // The last remaining user cannot be deleted.
    if (lvUsersList->count() == 1) {
        ShowError(QStringLiteral("Нельзя удалять всех пользователей!"));
        return;
    }
    // Taken as a copy, since the record is removed from m_users at the end.
    const UsersRec rec = m_users.at(index);
    // User 1 would come back at the next login as "Supervisor" without a password and with
    // every privilege; the logged-in user would be left working under a key that is gone.
    if (rec.id == 1) {
        ShowError(QStringLiteral("Пользователя '%1' удалить нельзя: это главный администратор.").arg(rec.name));
        return;
    }
    if (SessionState.Connected && rec.id == SessionState.UserId) {
        ShowError(QStringLiteral("Пользователя '%1' удалить нельзя: под ним выполнен вход.").arg(rec.name));
        return;
    }
    if (!AskQuestion(QStringLiteral("Подтверждение удаления"),
                     QStringLiteral("Удалить пользователя '") + rec.name + QStringLiteral("' ?"), true))
        return;

    fb::FbStatement& query = *m_query;
    QString error;
    // Operations of the mill's stock database refer to users; on a database without that
    // table the check passes.
    int operations = 0;
    runStep(query, [&] {
        query.setSql(QStringLiteral("select count (*) from sktovin where iduser=:IDUSER"));
        query.setInt(QStringLiteral("IDUSER"), rec.id);
        query.execute();
        operations = query.asInt(0);
    }, error);
    if (operations != 0) {
        ShowError(QStringLiteral("Удаление невозможно. Пользователь учавствовал в операциях."));
        return;
    }

    int measurements = 0;
    // The count and the deletes share one transaction: if measurements are found, the body returns
    // early and commits without deleting anything.
    const bool ok = runStep(query, [&] {
        query.setSql(QStringLiteral("select count(*) from BL_DATA where USER_ID=:IDUSER"));
        query.setInt(QStringLiteral("IDUSER"), rec.id);
        query.execute();
        measurements = query.asInt(0);
        query.close();
        if (measurements != 0)
            return;
        // The user row is deleted first, then its privilege links; a failure in either rolls back
        // both.
        query.setSql(QStringLiteral("delete from ") + m_usersTable + QStringLiteral(" where iduser=:IDUSER"));
        query.setInt(QStringLiteral("IDUSER"), rec.id);
        query.execute();
        query.close();
        query.setSql(QStringLiteral("delete from ") + m_userPrivTable + QStringLiteral(" where iduser=:IDUSER"));
        query.setInt(QStringLiteral("IDUSER"), rec.id);
        query.execute();
    }, error);
    // Both this case and a failure return without touching m_users or the list.
    if (ok && measurements != 0) {
        ShowError(QStringLiteral("Удаление невозможно. Пользователь '%1' записал измерения (%2), "
                                 "они ссылаются на него.").arg(rec.name).arg(measurements));
        return;
    }
    if (!ok) {
        ShowError(QStringLiteral("Не удалось удалить пользователя '%1'.\n").arg(rec.name) + error);
        return;
    }

    // The same index is removed from both the records and the list, keeping them parallel. The
    // selection is cleared with signals blocked, so no user is shown and ClearProp disables the
    // editors.
    m_users.removeAt(index);
    {
        const QSignalBlocker block(lvUsersList);
        delete lvUsersList->takeItem(index);
        lvUsersList->clearSelection();
    }
    ClearProp();
}
