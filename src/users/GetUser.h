#pragma once
// The login dialog: pick a user of table USERS, type the password; the dialog checks it and
// hands the chosen user's key, name and password to its opener.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class TGetUserForm : public QDialog {
    Q_OBJECT
public:
    explicit TGetUserForm(QWidget* parent = nullptr);

    // Preset by the opener to preselect a user and prefill the password; valid after OK.
    qint32 SelectedUserId = 0;
    QString SelectedUserName;
    QString SelectedPassword;

    QComboBox* cmbUser = nullptr;   // names sorted alphabetically, IDUSER as item data
    QLineEdit* edPsw = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    void btOkClick();
    void cmbUserClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    void addUser(int id, const QString& name);
};
