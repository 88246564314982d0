/*
 * Implements the login test helpers. LoginDb opens its own connection to a fresh temporary
 * database, creates the workstation's required tables, and runs SQL, adds users and grants
 * privileges, each in a short transaction committed at once. ShellEnv points the global folders
 * and settings at a temporary folder and owns a new global data module for its lifetime.
 * NoModalExpected polls every 10 ms and rejects any modal dialog that appears, counting each one.
 */
#include "support/login/LoginFixture.h"

#include "common/globals.h"
#include "db/RequiredSchema.h"
#include "platform/fb/FbConnection.h"
#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"
#include "common/Scramble.h"

#include <QDialog>
#include <QFile>

namespace shelltest {

// The parameters and the file name are set before open, and the tables are created right after, so
// every test starts from the required schema.
LoginDb::LoginDb() : m_conn(std::make_unique<fb::FbConnection>())
{
    m_conn->setParams(fbtest::TempDatabase::connectParams());
    m_conn->setDatabaseName(m_tmp.name());
    m_conn->open();
    CreateRequiredTables(*m_conn);
}

LoginDb::LoginDb(const QString& serverHost, const QString& serverFolder)
    : m_tmp(serverHost, serverFolder), m_conn(std::make_unique<fb::FbConnection>())
{
    m_conn->setParams(fbtest::TempDatabase::connectParams());
    m_conn->setDatabaseName(m_tmp.name());
    m_conn->open();
    CreateRequiredTables(*m_conn);
}

void LoginDb::reconnect()
{
    m_conn->close();
    m_conn->open();
}

// The connection is closed before the temporary database member goes away.
LoginDb::~LoginDb()
{
    m_conn.reset();
}

void LoginDb::release()
{
    m_conn->close();
}

// Each call runs in its own transaction, committed at once, so later reads through scalar or rows
// see the change.
void LoginDb::exec(const QString& sql)
{
    fb::FbTransaction tr(*m_conn);
    fb::FbStatement st(*m_conn, tr);
    st.setSql(sql);
    tr.start();
    st.execute();
    st.close();
    tr.commit();
}

QVariant LoginDb::scalar(const QString& sql)
{
    const QList<QVariantList> all = rows(sql);
    // Returns a null QVariant when the query gives no row or no column; otherwise only the first
    // value of the first row is used.
    return all.isEmpty() || all.first().isEmpty() ? QVariant() : all.first().first();
}

QList<QVariantList> LoginDb::rows(const QString& sql)
{
    fb::FbTransaction tr(*m_conn);
    fb::FbStatement st(*m_conn, tr);
    st.setSql(sql);
    tr.start();
    st.execute();
    QList<QVariantList> out;
    // hasRow tells whether execute placed a first row, and fetch advances and returns false after
    // the last, so an empty result gives an empty list.
    for (bool row = st.hasRow(); row; row = st.fetch()) {
        QVariantList values;
        for (int i = 0; i < st.fieldCount(); ++i)
            values << st.value(i);
        out << values;
    }
    st.close();
    tr.commit();
    return out;
}

void LoginDb::addUser(int id, const QString& name, const QVariant& password)
{
    fb::FbTransaction tr(*m_conn);
    fb::FbStatement st(*m_conn, tr);
    st.setSql(QStringLiteral("INSERT INTO USERS (IDUSER, NAME, INFO, PSW) VALUES (:ID, :NAME, :NAME, :PSW)"));
    st.setInt(QStringLiteral("ID"), id);
    st.setString(QStringLiteral("NAME"), name);
    // A null QVariant stores NULL, while any other value, an empty string included, is scrambled
    // in place by ScramblePassword before it is stored.
    if (password.isNull()) {
        st.setNull(QStringLiteral("PSW"));
    } else {
        QString scrambled = password.toString();
        ScramblePassword(scrambled);
        st.setString(QStringLiteral("PSW"), scrambled);
    }
    tr.start();
    st.execute();
    tr.commit();
}

void LoginDb::grant(int userId, const QString& privilege)
{
    // A missing privilege reads as 0 and is inserted with the next ID counted from 101, so the
    // first new name gets 101 and the next 102, while a second grant of the same name finds its
    // row and reuses that ID.
    int priv = scalar(QStringLiteral("SELECT IDPRIV FROM PRIVILEGS WHERE NAME = '%1'").arg(privilege)).toInt();
    if (priv == 0) {
        priv = m_nextPriv++;
        exec(QStringLiteral("INSERT INTO PRIVILEGS (IDPRIV, NAME, INFO) VALUES (%1, '%2', '%2')")
                 .arg(priv).arg(privilege));
    }
    exec(QStringLiteral("INSERT INTO USERPRIV (IDUSER, IDPRIV) VALUES (%1, %2)").arg(userId).arg(priv));
}

ShellEnv::ShellEnv()
{
    // All three folders are the temporary path with a trailing slash, so the settings file lands
    // in m_dir, where iniPath and iniBytes look for it.
    AppDir = m_dir.path() + QLatin1Char('/');
    ConfigDir = AppDir;
    DataDir = AppDir;
    IniFileName = QStringLiteral("verizoriviz.ini");
    ReportsDir = QStringLiteral("Reports/");
    ConnectSettings = TConnectSettings();
    SessionState = TSessionState();
    ShiftTable = TShiftTable();
    // The global data module is replaced by a fresh one; the destructor deletes it and resets the
    // connection and session settings.
    dm = new Tdm;
}

ShellEnv::~ShellEnv()
{
    delete dm;
    dm = nullptr;
    ConnectSettings = TConnectSettings();
    SessionState = TSessionState();
}

QByteArray ShellEnv::iniBytes() const
{
    QFile file(iniPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void ShellEnv::writeIni(const QByteArray& bytes) const
{
    QFile file(iniPath());
    // Throws when the file cannot be opened or the write is short, so a test never goes on with
    // partial settings.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the test's settings file");
}

NoModalExpected::NoModalExpected()
{
    // Only a QDialog is counted and rejected; rejecting it ends its modal loop, so the code that
    // opened it returns and the test goes on.
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++m_seen;
            dialog->reject();
        }
    });
    m_timer.start(10);
}

NoModalExpected::~NoModalExpected() = default;

} // namespace shelltest
