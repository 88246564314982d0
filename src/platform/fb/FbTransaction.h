#pragma once
// A transaction on one connection, its parameter block built from names each time it starts:
// "write", "read", "nowait", "wait", "read_committed", "rec_version", "no_rec_version",
// "concurrency", "consistency" (each also accepted with the prefix "isc_tpb_"), and
// "lock_timeout=N" (seconds; implies "wait").
#include <QStringList>

namespace Firebird { class ITransaction; }

namespace fb {

class FbConnection;

class FbTransaction {
public:
    explicit FbTransaction(FbConnection& db, const QStringList& params = defaultParams());
    ~FbTransaction();                            // rolls back when still active; never throws
    FbTransaction(const FbTransaction&) = delete;
    FbTransaction& operator=(const FbTransaction&) = delete;

    // "write", "nowait", "read_committed", "rec_version"
    static QStringList defaultParams();
    void setParams(const QStringList& params);   // throws FbError on an unknown name
    QStringList params() const;

    void start();                                // does nothing when already active
    void commit();                               // ends it; throws FbError
    void rollback();                             // ends it; throws FbError
    void rollbackQuietly() noexcept;             // for error paths: ends it, swallows errors
    bool active() const;

    FbConnection& connection() const;
    Firebird::ITransaction* handle() const;      // null while not active
    void connectionClosing() noexcept;           // called by the connection before it detaches

private:
    FbConnection& m_db;
    QStringList m_params;
    Firebird::ITransaction* m_tra = nullptr;
};

} // namespace fb
