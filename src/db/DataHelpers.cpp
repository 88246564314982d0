/*
 * Draws new keys from database generators and loads the current user's privilege flags into
 * SessionState. GenerateId runs one GEN_ID select in a transaction of its own and returns the
 * value only if it fits a 32-bit key. LoadPrivileges reads the data module's dsUserPriv dataset
 * for SessionState.UserId, and CloseOnExit closes that dataset whether the function returns or
 * throws.
 */
#include "db/DataHelpers.h"

#include "common/globals.h"
#include "db/datamod.h"
#include "platform/fb/FbConnection.h"
#include "platform/fb/FbDataset.h"
#include "platform/fb/FbError.h"
#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"

#include <QVector>
#include <limits>
#include <stdexcept>

CloseOnExit::~CloseOnExit()
{
    ds.close();
}

int GenerateId(const QString& generator, fb::FbConnection& db)
{
    fb::FbTransaction tr(db);
    fb::FbStatement query(db, tr);
    query.setSql(QStringLiteral("SELECT GEN_ID(") + generator + QStringLiteral(",1) AS ID FROM RDB$DATABASE"));
    tr.start();
    try {
        query.execute();
        const bool got = query.hasRow() && !query.isNull(0);
        // The value is read and the transaction committed before either check, so a missing or
        // oversized value throws only after the commit.
        const qint64 value = query.value(0).toLongLong();
        query.close();
        tr.commit();
        if (!got)
            throw std::runtime_error("GenerateId");
        // Keys are 32-bit: a wrapped value would collide with, or be refused as, an existing key.
        if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
            throw fb::FbError(QStringLiteral("Генератор %1 вышел за пределы допустимых ключей: %2")
                                  .arg(generator)
                                  .arg(value));
        return static_cast<int>(value);
    } catch (...) {
        tr.rollbackQuietly();
        throw;
    }
}

void LoadPrivileges(Tdm& dm)
{
    fb::FbDataset& ds = dm.dsUserPriv;
    CloseOnExit guard{ds};

    // A failed read must not leave the previous user's privileges in place.
    const bool all = SessionState.UserId == 1;
    // Until the read succeeds, every flag holds the user-1 answer: all true for user 1, all false
    // otherwise. If open() throws, they stay that way.
    SessionState.PrivUsers = SessionState.PrivReports = SessionState.PrivRecipient =
        SessionState.PrivMukaSort = SessionState.PrivBelEdit = all;

    ds.close();
    ds.setParam(QStringLiteral("IDUSER"), SessionState.UserId);
    ds.open();

    // User 1 never consults the dataset. Anyone else gets a flag only if some row's NAME equals
    // the privilege name exactly, found by scanning every row.
    auto granted = [&](const char* name) {
        if (all)
            return true;
        const QString wanted = QString::fromLatin1(name);
        for (int row = 0; row < ds.rowCount(); ++row)
            if (ds.value(row, QStringLiteral("NAME")).toString() == wanted)
                return true;
        return false;
    };
    SessionState.PrivUsers = granted("USERS");
    SessionState.PrivReports = granted("REPORTS");
    SessionState.PrivRecipient = granted("BL_RECIPIENT");
    SessionState.PrivMukaSort = granted("BL_MUKA_SORT");
    SessionState.PrivBelEdit = granted("BL_BEL_EDIT");
}
