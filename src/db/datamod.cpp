/*
 * Builds the data module. The constructor gives the connection its login parameters. It then wires
 * each dataset to its transactions, SQL texts, key generator, field sizes, lookups and display
 * handlers, so windows only open, filter and post. The remaining methods run short units of work
 * on the shared connection: connecting with a schema self-check, checking a user's password,
 * syncing the meter book with "ID=NAME" lines, reopening a dropped connection, deleting an
 * unreferenced meter and closing the report. Most of them report failure by a false result instead
 * of letting the exception out.
 */
#include "db/datamod.h"

#include "common/Messages.h"
#include "common/Scramble.h"
#include "db/DataHelpers.h"
#include "db/DBCheck.h"
#include "db/GradeLimits.h"
#include "platform/fb/FbError.h"

#include <exception>

Tdm* dm = nullptr;

const char* const Tdm::ServerUser = "SYSDBA";
const char* const Tdm::ServerPassword = "plumbtree";

namespace {

// Both read-committed lists use nowait, so a lock conflict fails at once. kShiftAverage instead
// waits up to lock_timeout=3 seconds for the other writer.
const QStringList kReadCommittedWrite = {QStringLiteral("write"), QStringLiteral("nowait"),
                                         QStringLiteral("rec_version"), QStringLiteral("read_committed")};
const QStringList kReadCommittedRead = {QStringLiteral("read"), QStringLiteral("nowait"),
                                        QStringLiteral("rec_version"), QStringLiteral("read_committed")};
const QStringList kShiftAverage = {QStringLiteral("write"), QStringLiteral("wait"),
                                   QStringLiteral("lock_timeout=3"), QStringLiteral("read_committed"),
                                   QStringLiteral("rec_version")};

// Each literal becomes one list entry, decoded as UTF-8. The line layout matters because code that
// rewrites a numbered line (the report's 22nd and 23rd) depends on it.
QStringList Lines(std::initializer_list<const char*> lines)
{
    QStringList result;
    for (const char* line : lines)
        result << QString::fromUtf8(line);
    return result;
}

// A book of ID and NAME (30 characters) whose key comes from its generator.
void SetUpIdNameBook(fb::FbDataset& ds, const char* name, const char* table, const char* generator,
                     fb::FbTransaction& read, fb::FbTransaction& write)
{
    const QString t = QString::fromLatin1(table);
    ds.setObjectName(QString::fromLatin1(name));
    ds.setReadTransaction(&read);
    ds.setWriteTransaction(&write);
    // The select is built as separate entries, like those made by Lines; unlike Lines, it converts
    // through QString's char* constructor.
    ds.setSelectSql(QStringList{"SELECT", "ID,", "NAME", "FROM", t});
    ds.setInsertSql(QStringLiteral("INSERT INTO %1 (ID, NAME) VALUES (:ID, :NAME)").arg(t));
    // Update, delete and refresh find the row by OLD_ID, so a changed ID still reaches the stored
    // row.
    ds.setUpdateSql(QStringLiteral("UPDATE %1 SET NAME = :NAME WHERE ID = :OLD_ID").arg(t));
    ds.setDeleteSql(QStringLiteral("DELETE FROM %1 WHERE ID = :OLD_ID").arg(t));
    ds.setRefreshSql(QStringLiteral("SELECT ID, NAME FROM %1 WHERE %1.ID = :OLD_ID").arg(t));
    ds.setGenerator(QString::fromLatin1(generator));
    ds.setFieldSize(QStringLiteral("NAME"), 30);
}

} // namespace

// Members are built in the header's declaration order: the connection first, then the
// transactions, statements and datasets. That order is what makes it sound to hand db to each of
// them here. Transactions without a list get FbTransaction's default parameters. Query and qryw
// share trnwDb.
Tdm::Tdm(QObject* parent)
    : QObject(parent),
      trnrDb(db, kReadCommittedWrite), trnwDb(db),
      trnrData(db), trnwData(db),
      trnrUsers(db), trnwUsers(db),
      trnUserPriv(db, kReadCommittedWrite), trnMukaList(db, kReadCommittedWrite),
      trnRecipientsList(db), trnUserList(db),
      trrRecipient(db), trwRecipient(db),
      trrMuka(db), trwMuka(db),
      trrBeliznomer(db), trwBeliznomer(db),
      trnrReport1(db, kReadCommittedRead),
      trnwShiftAverage(db, kShiftAverage),
      Query(db, trnwDb), qryw(db, trnwDb), qryShiftAverage(db, trnwShiftAverage),
      dsData(db), dsUsers(db), dsUserList(db), dsUserPriv(db), dsMukaList(db), dsRecipientsList(db),
      dsRecipient(db), dsMuka(db), dsBeliznomer(db), dsReport1(db)
{
    // Only parameters are set here. The connection is opened later by ConnectDatabase or
    // EnsureDatabase.
    fb::ConnectParams params;
    params.user = QString::fromLatin1(ServerUser);
    params.password = QString::fromLatin1(ServerPassword);
    params.charset = QStringLiteral("WIN1251");
    params.role = QString();
    params.dialect = 3;
    db.setParams(params);

    // Measurements of the journal.
    dsData.setObjectName(QStringLiteral("dsData"));
    dsData.setReadTransaction(&trnrData);
    dsData.setWriteTransaction(&trnwData);
    dsData.setSelectSql(Lines({"SELECT", "ID,", "DT,", "DT_PROBE,", "PROBE_TYPE,", "MUKA_SORT_ID,",
                               "SILOS_NUM,", "RECIPIENT_ID,", "USER_ID,", "BELIZNOMER_ID,", "BELIZNA,",
                               "COMMENTS,", "DT_DELETE,", "PERIOD", "FROM", "BL_DATA", "WHERE",
                               "(DT_DELETE IS NULL)", "/*Filter*/"}));
    dsData.setInsertSql(QStringLiteral(
        "INSERT INTO BL_DATA (ID, DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, RECIPIENT_ID, "
        "USER_ID, BELIZNOMER_ID, BELIZNA, COMMENTS, DT_DELETE, PERIOD) VALUES (:ID, :DT, :DT_PROBE, "
        ":PROBE_TYPE, :MUKA_SORT_ID, :SILOS_NUM, :RECIPIENT_ID, :USER_ID, :BELIZNOMER_ID, :BELIZNA, "
        ":COMMENTS, :DT_DELETE, :PERIOD)"));
    // Every column, DT_DELETE included, is written back on each post.
    dsData.setUpdateSql(QStringLiteral(
        "UPDATE BL_DATA SET DT = :DT, DT_PROBE = :DT_PROBE, PROBE_TYPE = :PROBE_TYPE, "
        "MUKA_SORT_ID = :MUKA_SORT_ID, SILOS_NUM = :SILOS_NUM, RECIPIENT_ID = :RECIPIENT_ID, "
        "USER_ID = :USER_ID, BELIZNOMER_ID = :BELIZNOMER_ID, BELIZNA = :BELIZNA, "
        "COMMENTS = :COMMENTS, DT_DELETE = :DT_DELETE, PERIOD = :PERIOD WHERE ID = :OLD_ID"));
    dsData.setDeleteSql(QStringLiteral("DELETE FROM BL_DATA WHERE ID = :OLD_ID"));
    // The refresh also requires DT_DELETE IS NULL, so a row posted with DT_DELETE filled is not
    // found again by it.
    dsData.setRefreshSql(QStringLiteral(
        "SELECT ID, DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, RECIPIENT_ID, USER_ID, "
        "BELIZNOMER_ID, BELIZNA, COMMENTS, DT_DELETE, PERIOD FROM BL_DATA "
        "WHERE (DT_DELETE IS NULL) AND (BL_DATA.ID = :OLD_ID)"));
    dsData.setGenerator(QStringLiteral("GEN_BL_DATA_ID"));
    dsData.setFieldSize(QStringLiteral("COMMENTS"), 200);
    // MUKA_SORT_NAME is the NAME of the dsMukaList row whose ID equals MUKA_SORT_ID. USER_NAME
    // likewise comes from the dsUsers row whose IDUSER equals USER_ID.
    dsData.addLookupField(QStringLiteral("MUKA_SORT_NAME"), QStringLiteral("MUKA_SORT_ID"), &dsMukaList,
                          QStringLiteral("ID"), QStringLiteral("NAME"));
    dsData.addLookupField(QStringLiteral("USER_NAME"), QStringLiteral("USER_ID"), &dsUsers,
                          QStringLiteral("IDUSER"), QStringLiteral("NAME"));
    // The row argument is unused; the text depends on the PROBE_TYPE value alone.
    dsData.setGetTextHandler(QStringLiteral("PROBE_TYPE"), [](const QVariant& value, int) {
        return dsDataPROBE_TYPEGetText(value);
    });

    // Users: the lookup source of USER_NAME and the operator picker of the report.
    dsUsers.setObjectName(QStringLiteral("dsUsers"));
    dsUsers.setReadTransaction(&trnrUsers);
    dsUsers.setWriteTransaction(&trnwUsers);
    // IDUSER is the key here and the column dsData's USER_NAME lookup matches on.
    dsUsers.setKeyField(QStringLiteral("IDUSER"));
    dsUsers.setSelectSql(Lines({"SELECT", "IDUSER,", "NAME,", "INFO,", "PSW", "FROM", "USERS"}));
    dsUsers.setFieldSize(QStringLiteral("NAME"), 64);
    dsUsers.setFieldSize(QStringLiteral("INFO"), 128);
    // PSW holds the scrambled form that CheckPassword unscrambles before comparing.
    dsUsers.setFieldSize(QStringLiteral("PSW"), 8);

    dsUserList.setObjectName(QStringLiteral("dsUserList"));
    dsUserList.setReadTransaction(&trnUserList);
    dsUserList.setKeyField(QStringLiteral("IDUSER"));
    // These are the same columns as dsUsers, sorted by NAME. With no write transaction the list is
    // only read.
    dsUserList.setSelectSql(Lines({"SELECT", "IDUSER,", "NAME,", "INFO,", "PSW", "FROM", "USERS",
                                   "ORDER BY NAME"}));

    dsUserPriv.setObjectName(QStringLiteral("dsUserPriv"));
    dsUserPriv.setReadTransaction(&trnUserPriv);
    // Yields the privilege names granted to the user in the IDUSER parameter, which must be set
    // before opening.
    dsUserPriv.setSelectSql(Lines({"SELECT PRIVILEGS.NAME", "FROM USERPRIV",
                                   "JOIN PRIVILEGS ON PRIVILEGS.IDPRIV = USERPRIV.IDPRIV",
                                   "WHERE USERPRIV.IDUSER = :IDUSER"}));

    // Reference lists for lookups and pickers.
    dsMukaList.setObjectName(QStringLiteral("dsMukaList"));
    dsMukaList.setReadTransaction(&trnMukaList);
    // The "--" entry is the last line, so it comments out only that ORDER BY, and the grades come
    // in the server's order.
    dsMukaList.setSelectSql(Lines({"SELECT", "ID,", "NAME", "FROM", "BL_MUKA_SORT", "--ORDER BY NAME"}));

    dsRecipientsList.setObjectName(QStringLiteral("dsRecipientsList"));
    dsRecipientsList.setReadTransaction(&trnRecipientsList);
    dsRecipientsList.setSelectSql(Lines({"SELECT", "ID,", "NAME,", "DESCR,", "ADDR", "FROM",
                                         "BL_RECIPIENTS", "ORDER BY NAME"}));

    // The recipients book.
    dsRecipient.setObjectName(QStringLiteral("dsRecipient"));
    dsRecipient.setReadTransaction(&trrRecipient);
    dsRecipient.setWriteTransaction(&trwRecipient);
    dsRecipient.setSelectSql(Lines({"SELECT", "ID,", "NAME,", "DESCR,", "ADDR", "FROM", "BL_RECIPIENTS",
                                    "WHERE", "1 = 1", "/*Filter*/", "ORDER BY", "Name"}));
    dsRecipient.setInsertSql(QStringLiteral(
        "INSERT INTO BL_RECIPIENTS (ID, NAME, DESCR, ADDR) VALUES (:ID, :NAME, :DESCR, :ADDR)"));
    dsRecipient.setUpdateSql(QStringLiteral(
        "UPDATE BL_RECIPIENTS SET NAME = :NAME, DESCR = :DESCR, ADDR = :ADDR WHERE ID = :OLD_ID"));
    dsRecipient.setDeleteSql(QStringLiteral("DELETE FROM BL_RECIPIENTS WHERE ID = :OLD_ID"));
    dsRecipient.setRefreshSql(QStringLiteral(
        "SELECT ID, NAME, DESCR, ADDR FROM BL_RECIPIENTS WHERE 1 = 1 and BL_RECIPIENTS.ID = :OLD_ID"));
    dsRecipient.setGenerator(QStringLiteral("GEN_BL_RECIPIENTS_ID"));
    dsRecipient.setFieldSize(QStringLiteral("NAME"), 30);
    dsRecipient.setFieldSize(QStringLiteral("DESCR"), 250);
    dsRecipient.setFieldSize(QStringLiteral("ADDR"), 250);

    // The flour grades book, and the meters (read and written by ReadMeters and WriteMeters only).
    SetUpIdNameBook(dsMuka, "dsMuka", "BL_MUKA_SORT", "GEN_BL_MUKA_SORT_ID", trrMuka, trwMuka);
    // Runs after SetUpIdNameBook, on a dataset already wired to BL_MUKA_SORT.
    SetUpGradesWithLimits(dsMuka); // the grades book edits each grade's whiteness norm too
    SetUpIdNameBook(dsBeliznomer, "dsBeliznomer", "BL_BELIZNOMERS", "GEN_BL_BELIZNOMERS_ID",
                    trrBeliznomer, trwBeliznomer);

    // The report: read-only; the window rewrites the filter line (22) and the ordering line (23).
    dsReport1.setObjectName(QStringLiteral("dsReport1"));
    dsReport1.setReadTransaction(&trnrReport1);
    dsReport1.setSelectSql(Lines({
        "SELECT",
        "D.ID,",
        "D.DT,",
        "D.DT_PROBE,",
        "D.PROBE_TYPE,",
        "M.NAME AS MUKA_NAME,",
        "D.SILOS_NUM,",
        "R.NAME AS RECIP_NAME,",
        "U.NAME AS USER_NAME,",
        "B.NAME AS BEL_NAME,",
        "D.BELIZNA,",
        "D.COMMENTS,",
        "D.PERIOD",
        "FROM",
        "BL_DATA D, BL_BELIZNOMERS B,  BL_MUKA_SORT M, BL_RECIPIENTS R, USERS U",
        "WHERE",
        "(DT_DELETE IS NULL)",
        "AND D.BELIZNOMER_ID = B.ID",
        "AND D.MUKA_SORT_ID = M.ID",
        "AND D.RECIPIENT_ID = R.ID",
        "AND D.USER_ID = U.IDUSER",
        "/*Filter*/",
        "",
    }));
    dsReport1.setGetTextHandler(QStringLiteral("PROBE_TYPE"), [](const QVariant& value, int) {
        return dsReport1PROBE_TYPEGetText(value);
    });
    // "num": the 1-based position of the row in the dataset's current order.
    dsReport1.addCalculatedField(QStringLiteral("num"), [](int row) { return QVariant(row + 1); });
    // The text is worked out from the row, not the value, and matches the calculated field: row 0
    // shows "1".
    dsReport1.setGetTextHandler(QStringLiteral("num"), [](const QVariant&, int row) {
        return QString::number(row + 1);
    });
}

Tdm::~Tdm()
{
    // The connection closes with the module.
    db.close();
}

// An open connection is closed first, so a second call switches databases. CheckSchema runs on
// Query after a successful open. Every exception is swallowed, so the result is just whether the
// connection is open: a failed open gives false, a failed self-check after a good open still gives
// true.
bool Tdm::ConnectDatabase(const QString& name)
{
    try {
        if (db.isOpen())
            db.close();
        db.setDatabaseName(name);
        db.open();
        CheckSchema(Query);
    } catch (...) {
        // The caller tells the operator; a failed self-check leaves the connection usable.
    }
    return db.isOpen();
}

// The row is read by IDUSER, and its PSW is unscrambled and compared exactly with the typed
// password. userName is written only when they match. An unknown user, a wrong password or any
// error returns false and leaves userName as it was.
bool Tdm::CheckPassword(int userId, const QString& password, QString& userName)
{
    try {
        Query.clearSql();
        Query.setSql(QStringLiteral("SELECT PSW, NAME FROM USERS WHERE IDUSER=") + QString::number(userId));
        trnwDb.start();
        Query.execute();
        bool accepted = false;
        QString name;
        if (Query.fetchedCount() > 0) {
            QString stored = Query.asString(QStringLiteral("PSW"));
            UnscramblePassword(stored);
            if (stored == password) {
                name = Query.asString(QStringLiteral("NAME"));
                accepted = true;
            }
        }
        // The statement is closed before its transaction commits.
        Query.close();
        trnwDb.commit();
        if (accepted)
            userName = name;
        return accepted;
    } catch (...) {
        // Any failure rolls trnwDb back without a further exception, so the next call can start it
        // again.
        trnwDb.rollbackQuietly();
        return false;
    }
}

void Tdm::RefreshMukaList()
{
    // Closing first makes open re-read the grades rather than keep the rows it already holds.
    if (dsMukaList.isOpen())
        dsMukaList.close();
    dsMukaList.open();
}

// Produces one "ID=NAME" line per meter, e.g. ID 3 named "Lab" gives "3=Lab". The dataset is
// reopened so the lines show the table as it is now. Errors from open are not caught, so they
// leave as exceptions; otherwise the result is always true.
bool Tdm::ReadMeters(QStringList& lines)
{
    lines.clear();
    CloseOnExit guard{dsBeliznomer};
    if (dsBeliznomer.isOpen())
        dsBeliznomer.close();
    dsBeliznomer.open();
    for (int row = 0; row < dsBeliznomer.rowCount(); ++row)
        lines << QString::number(dsBeliznomer.value(row, QStringLiteral("ID")).toInt()) + QLatin1Char('=')
                     + dsBeliznomer.value(row, QStringLiteral("NAME")).toString();
    return true;
}

// Renames an existing meter only when its name differs, and appends a meter whose key is not
// found. Meters absent from the lines are left alone; DeleteUnusedMeter is what removes one.
bool Tdm::WriteMeters(QStringList& lines)
{
    CloseOnExit guard{dsBeliznomer};
    if (dsBeliznomer.isOpen())
        dsBeliznomer.close();
    dsBeliznomer.open();
    const QString idField = QStringLiteral("ID");
    const QString nameField = QStringLiteral("NAME");
    for (QString& line : lines) {
        // Only the first "=" separates key and name; a name may hold "=" itself.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? line : line.left(eq);
        const QString name = eq < 0 ? QString() : line.mid(eq + 1);
        // A key that is not a number reads as 0, so it is appended as new unless a meter with ID 0
        // exists. For example, "x=Lab" becomes "7=Lab" when the generator hands out 7.
        const int id = key.trimmed().toInt();
        // A successful locate makes the found row current, which the value and edit calls below
        // work on.
        if (dsBeliznomer.locate(idField, id)) {
            if (dsBeliznomer.value(nameField).toString() != name) {
                dsBeliznomer.edit();
                dsBeliznomer.setValue(nameField, name);
                dsBeliznomer.post();
            }
        } else {
            dsBeliznomer.append();
            dsBeliznomer.setValue(nameField, name);
            dsBeliznomer.post();
            // The line is rewritten with the generated ID, so the caller learns the key of each
            // new meter.
            line = QString::number(dsBeliznomer.value(idField).toInt()) + QLatin1Char('=')
                   + dsBeliznomer.value(nameField).toString();
        }
    }
    return true;
}

QString Tdm::dsDataPROBE_TYPEGetText(const QVariant& value)
{
    return value.isNull() ? QString() : ProbeKindText(value.toInt());
}

QString Tdm::dsReport1PROBE_TYPEGetText(const QVariant& value)
{
    return value.isNull() ? QString() : ProbeKindText(value.toInt());
}

// Only an fb::FbError can report a lost connection; any other exception gives false.
bool IsConnectionLost(const std::exception& e)
{
    const auto* fbError = dynamic_cast<const fb::FbError*>(&e);
    return fbError && fbError->connectionLost();
}

// A live connection is proven by a trivial select in a read-only transaction of its own, and then
// nothing else is touched. When that fails, a separate trial connection with the same name and
// parameters tests whether the server is reachable. Only if it is does the main connection get
// closed and reopened.
bool Tdm::EnsureDatabase(QString& error, bool* connectionLost)
{
    if (connectionLost)
        *connectionLost = false;
    // Fills in the error text and the lost-connection flag and gives the false result for both
    // failure paths below.
    auto fail = [&](const std::exception& e) {
        error = ExceptionText(e);
        if (connectionLost)
            *connectionLost = IsConnectionLost(e);
        return false;
    };
    if (db.isOpen()) {
        try {
            fb::FbTransaction tr(db, {QStringLiteral("read"), QStringLiteral("read_committed"),
                                      QStringLiteral("rec_version"), QStringLiteral("nowait")});
            fb::FbStatement probe(db, tr);
            probe.setSql(QStringLiteral("select 1 from rdb$database"));
            tr.start();
            probe.execute();
            probe.close();
            tr.commit();
            return true;
        } catch (const std::exception&) {
            // Dropped: opened again below.
        }
        // Closing the dropped connection empties every list; while the server cannot be
        // reached they keep their rows, so that a reading can still be chosen and kept on the
        // workstation.
        try {
            fb::FbConnection trial;
            trial.setDatabaseName(db.databaseName());
            trial.setParams(db.params());
            trial.open();
        } catch (const std::exception& e) {
            return fail(e);
        }
    }
    // Read before close, so the journal is reopened only if it was open before the drop.
    const bool journalOpen = dsData.isOpen();
    try {
        db.close();
        db.open();
        // Reopens the measurement dialog's grade and recipient lists.
        dsMukaList.open();
        dsRecipientsList.open();
        if (journalOpen)
            dsData.open();
        return true;
    } catch (const std::exception& e) {
        return fail(e);
    }
}

// The count and the delete run in one transaction on trwBeliznomer, so no measurement can slip in
// between them. The count ignores DT_DELETE, so withdrawn measurements still block the delete. A
// meter that is in use returns true with a nonzero count and no row deleted, so the caller must
// look at measurements. An unknown ID counts 0 and deletes nothing.
bool Tdm::DeleteUnusedMeter(int meterId, int& measurements, QString& error)
{
    measurements = 0;
    fb::FbTransaction& tr = trwBeliznomer;
    fb::FbStatement query(db, tr);
    try {
        tr.start();
        query.setSql(QStringLiteral("SELECT COUNT(*) FROM BL_DATA WHERE BELIZNOMER_ID = :ID"));
        query.setInt(QStringLiteral("ID"), meterId);
        query.execute();
        measurements = query.asInt(0);
        query.close();
        if (measurements == 0) {
            query.setSql(QStringLiteral("DELETE FROM BL_BELIZNOMERS WHERE ID = :ID"));
            query.setInt(QStringLiteral("ID"), meterId);
            query.execute();
            query.close();
        }
        tr.commit();
        return true;
    } catch (const std::exception& e) {
        // The statement is closed before the rollback so the transaction can end.
        query.close();
        tr.rollbackQuietly();
        error = ExceptionText(e);
        return false;
    }
}

bool Tdm::CloseReport1(QString& error)
{
    // The rows are closed before their transaction ends. Only fb::FbError is caught; any other
    // exception from the commit propagates.
    dsReport1.close();
    try {
        if (trnrReport1.active())
            trnrReport1.commit();
        return true;
    } catch (const fb::FbError& e) {
        error = e.message();
        return false;
    }
}
