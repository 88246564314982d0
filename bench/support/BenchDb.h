#pragma once
// What the database benchmarks share: the server account, single committed statements, the size
// of the large table, and a fresh database made as init-db makes one (the required tables, user
// 1 "Supervisor", the workstation's own tables, meter 11 "Блик 1", grades 11 and 12), dropped
// when the object goes.
#include "platform/fb/FbConnection.h"

#include <QString>

namespace benchdb {

fb::ConnectParams Params();
// Runs one statement in a transaction of its own and commits it.
void Exec(fb::FbConnection& db, const QString& sql);
// VZ_BENCH_ROWS, default 1,000,000.
int Rows();

struct WorkstationDb {
    QString name;
    // A temporary file named after prefix; through VZ_TEST_SERVER when server is set.
    explicit WorkstationDb(const QString& prefix, bool server = false);
    ~WorkstationDb();
    WorkstationDb(const WorkstationDb&) = delete;
    WorkstationDb& operator=(const WorkstationDb&) = delete;
};

} // namespace benchdb
