#pragma once
// The user editor: the workstation's users (table USERS) with their names, descriptions,
// passwords and privileges. Add and delete write at once; a user's edits reach the database
// through "Ок", which closes the window once they are stored.
#include <QDialog>
#include <QList>
#include <QString>
#include <QVector>

class QAction;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class QToolBar;

namespace fb { class FbStatement; }

class TwndManageUsersForm : public QDialog {
    Q_OBJECT
public:
    explicit TwndManageUsersForm(QWidget* parent = nullptr);
    ~TwndManageUsersForm() override;

    struct UsersRec {
        qint32 id = 0;
        QString name;
        QString info;
        QString psw;              // as stored, scrambled
        QVector<qint32> granted;  // per PrivRec: its IDPRIV where held, -1 where not
    };
    struct PrivRec {
        qint32 id = 0;
        QString name;
        QString info;
    };

    QToolBar* atbManageUsers = nullptr;
    QAction* acAdd = nullptr;
    QAction* acDelete = nullptr;
    QAction* acSelectRefresh = nullptr;
    QListWidget* lvUsersList = nullptr;
    QSplitter* Splitter1 = nullptr;
    QLineEdit* edName = nullptr;
    QLineEdit* edPsw = nullptr;
    QLineEdit* edInfo = nullptr;
    QListWidget* lvRights = nullptr;
    QPushButton* bbApply = nullptr;
    QPushButton* bbCancel = nullptr;

    const QList<UsersRec>& users() const { return m_users; }
    const QList<PrivRec>& privileges() const { return m_privs; }
    int privilegeCount() const { return m_privCount; }

    void lvUsersListClick();
    void bbApplyClick();
    void acAddExecute();
    void acDeleteExecute();
    void acSelectRefreshExecute();

    void SelectRefresh();
    void ClearProp();
    void GetUserProperties(int index);

private:
    void FormCreate();
    int selectedIndex() const;

    fb::FbStatement* m_query = nullptr;
    QString m_usersTable, m_privTable, m_userPrivTable;
    int m_privCount = 0;
    QList<UsersRec> m_users;
    QList<PrivRec> m_privs;
};
