#pragma once
// The connection setup dialog: where the database is (connection type, server, path), a
// connection test, and the fast-login user. OK writes the settings file; cancel writes nothing.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class TSetupConnectForm : public QDialog {
    Q_OBJECT
public:
    explicit TSetupConnectForm(QWidget* parent = nullptr);

    // Connection types, the item indices of cmbProtocol.
    enum Protocol { Local = 0, TcpIp = 1, NetBeui = 2, Spx = 3 };

    // A database name split into type, server and path; the first rule that applies wins.
    struct NameParts {
        int protocol = Local;
        QString server;
        QString path;
    };
    static NameParts SplitDatabaseName(const QString& name);
    // The name of the given type from server and path, taken as they are; -1 gives "".
    static QString ComposeDatabaseName(int protocol, const QString& server, const QString& path);
    // The name the controls describe.
    QString ComposeDatabaseName() const;

    QTabWidget* PageControl1 = nullptr;
    QComboBox* cmbProtocol = nullptr;
    QLabel* lbServerName = nullptr;
    QLineEdit* edServerName = nullptr;
    QLineEdit* edDatabase = nullptr;
    QCheckBox* cbFastConnect = nullptr;
    QLabel* pnlUser = nullptr;
    QPushButton* btChooseUser = nullptr;
    QPushButton* btTest = nullptr;
    QLabel* lbSettingsFile = nullptr;   // which settings file OK writes
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    qint32 ChosenUserId = 0;
    QString ChosenPassword;

    void cmbProtocolClick();
    void cbFastConnectClick();
    void btChooseUserClick();
    void btTestClick();
    void btOkClick();
    void btCancelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
};
