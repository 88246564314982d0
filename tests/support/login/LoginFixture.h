#pragma once
// What the login, setup and main window tests share: a temporary database with the tables the
// workstation requires, a data module for the global `dm`, users with scrambled passwords, a
// settings folder of the test's own, and a way to act on a modal dialog from inside its loop.
#include "common/Messages.h"
#include "db/datamod.h"
#include "support/fb/TempDatabase.h"
#include "support/messages/MessageRecorder.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace shelltest {

// A database that lives for one test, inspected through a connection of its own.
class LoginDb {
public:
    LoginDb();
    // On a server of the test's own ("host/port", an fbtest::PrivateServer).
    LoginDb(const QString& serverHost, const QString& serverFolder);
    ~LoginDb();
    // A connection of its own again (the last one died with a stopped server).
    void reconnect();
    QString name() const { return m_tmp.name(); }
    void exec(const QString& sql);
    QVariant scalar(const QString& sql);
    QList<QVariantList> rows(const QString& sql);
    // A user row with the password stored scrambled (a null password stays NULL).
    void addUser(int id, const QString& name, const QVariant& password);
    void grant(int userId, const QString& privilege);
    // Closes the guard's own connection, so that another process may open the file with the
    // embedded engine (which takes it for one process); exec and the like no longer work.
    void release();

private:
    fbtest::TempDatabase m_tmp;
    std::unique_ptr<fb::FbConnection> m_conn;
    int m_nextPriv = 101;
};

// Sets AppDir and IniFileName to a fresh folder; the global `dm` is a new data module.
class ShellEnv {
public:
    ShellEnv();
    ~ShellEnv();
    QString dir() const { return m_dir.path(); }
    QString exePath() const { return m_dir.filePath(QStringLiteral("verizoriviz")); }
    QString iniPath() const { return m_dir.filePath(QStringLiteral("verizoriviz.ini")); }
    QByteArray iniBytes() const;                    // empty when there is no file
    void writeIni(const QByteArray& bytes) const;   // Windows-1251 bytes as given

private:
    QTemporaryDir m_dir;
};

// Calls `act` with the first modal dialog of class T that shows up, from inside its loop.
// When none shows up within a few seconds, whatever modal window is open is rejected so that
// the test fails instead of hanging.
template <class T>
void WhenModal(std::function<void(T*)> act, int timeoutMs = 5000)
{
    auto* timer = new QTimer;
    auto elapsed = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, elapsed, timeoutMs] {
        *elapsed += 10;
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        } else if (*elapsed > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the expected modal dialog did not show up";
        }
    });
    timer->start(10);
}

// Rejects any modal dialog that shows up while the guard lives, and counts them.
class NoModalExpected {
public:
    NoModalExpected();
    ~NoModalExpected();
    int seen() const { return m_seen; }

private:
    QTimer m_timer;
    int m_seen = 0;
};

} // namespace shelltest
