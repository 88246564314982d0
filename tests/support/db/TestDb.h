#pragma once
// The database tests' guard: a temporary database (embedded, or through the loopback server)
// with the tables the workstation requires but never creates, and a connection of its own to
// look into it.
#include "support/fb/TempDatabase.h"
#include "platform/fb/FbConnection.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

class TestDb {
public:
    enum Access { Embedded, Server };
    explicit TestDb(bool requiredTables = true, Access access = Embedded);
    // On a server given as "host/port" (a test's own fbtest::PrivateServer).
    TestDb(bool requiredTables, const QString& serverHost, const QString& serverFolder);
    ~TestDb();
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    QString name() const { return m_temp.name(); } // what a Tdm connects to

    // Inspection through the guard's own connection, each call committed.
    void exec(const QString& sql);
    QVariant scalar(const QString& sql);
    QVector<QVariantList> rows(const QString& sql);
    // Forgets the guard's own connection (one that died with a stopped server).
    void reconnect() { m_conn.reset(); }

    static QString serverHost() { return fbtest::TempDatabase::serverHost(); }

private:
    fb::FbConnection& conn();
    fbtest::TempDatabase m_temp;
    std::unique_ptr<fb::FbConnection> m_conn;
};

fb::ConnectParams TestConnectParams();
