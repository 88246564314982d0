#pragma once
// One attachment to a Firebird database through the OO API. Database names take every form
// the client library accepts: a local path (embedded engine), "host:path", "\\host\path",
// "host@path".
#include <QString>
#include <memory>

namespace Firebird { class IAttachment; class IMaster; }

namespace fb {

class FbTransaction;
class FbStatement;
class FbDataset;
namespace detail { class PrepareProbe; }

struct ConnectParams {
    QString user = QStringLiteral("SYSDBA");
    QString password;
    QString charset = QStringLiteral("WIN1251"); // lc_ctype; text crosses the boundary in it
    QString role;                                // empty role is passed as such
    int dialect = 3;
    int connectTimeoutSec = 10;                  // an unreachable server answers within this
};

// Transactions, statements and datasets register with their connection, which must outlive them.
class FbConnection {
public:
    FbConnection();
    ~FbConnection();                             // closes; never throws
    FbConnection(const FbConnection&) = delete;
    FbConnection& operator=(const FbConnection&) = delete;

    void setDatabaseName(const QString& name);
    QString databaseName() const;
    void setParams(const ConnectParams& params);
    const ConnectParams& params() const;

    void open();                                 // throws FbError (empty name: a Russian message); no-op when open
    void close();                                // closes datasets, ends open transactions (rollback), frees statements
    bool isOpen() const;

    // Creates a new database (refuses an existing file) and leaves it detached.
    static void createDatabase(const QString& name, const ConnectParams& params,
                               const QString& defaultCharset = QStringLiteral("WIN1251"),
                               int pageSize = 8192);
    static void dropDatabase(const QString& name, const ConnectParams& params);

    // For the layer's own classes.
    Firebird::IAttachment* attachment() const;
    static Firebird::IMaster* master();
    void registerTransaction(FbTransaction* tr);
    void unregisterTransaction(FbTransaction* tr);
    void registerStatement(FbStatement* st);
    void unregisterStatement(FbStatement* st);
    void registerDataset(FbDataset* ds);
    void unregisterDataset(FbDataset* ds);
    // A seam the layer's tests fill (FbInternal.h): told of each statement the server accepted,
    // before it is described. None by default.
    void setPrepareProbe(detail::PrepareProbe* probe);
    detail::PrepareProbe* prepareProbe() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace fb
