#pragma once
// One SQL statement on a connection and transaction, with ":name" parameters.
// Executing a select fetches its first row at once; reading a column when no row came back
// (or of a NULL value) gives 0 or an empty text. Timestamps read as local time, or as UTC with
// the same fields where local time has no such moment; they are written by their fields, and an
// invalid date, time or timestamp is written as NULL.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace fb {

class FbConnection;
class FbTransaction;

class FbStatement {
public:
    FbStatement(FbConnection& db, FbTransaction& tr);
    ~FbStatement();
    FbStatement(const FbStatement&) = delete;
    FbStatement& operator=(const FbStatement&) = delete;

    void setSql(const QString& sql);             // closes and unprepares when the text changes
    QString sql() const;
    void clearSql();
    FbTransaction& transaction() const;

    // Parameters by name, without regard to case; every occurrence of the name gets the value.
    // Values set before execute() are kept across executions until the text changes; a name the
    // text does not hold throws FbError. A value travels in its own type and the server converts
    // it to the parameter's (a text too long for its column is the server's error, not a cut);
    // execute() refuses, naming the character, a text the connection's character set cannot hold.
    QStringList paramNames() const;              // as the text names them, each once; neither prepares nor throws
    void setInt(const QString& name, qint32 value);
    void setInt64(const QString& name, qint64 value);
    void setDouble(const QString& name, double value);
    void setString(const QString& name, const QString& value);
    void setDateTime(const QString& name, const QDateTime& value);
    void setNull(const QString& name);
    void setValue(const QString& name, const QVariant& value); // null QVariant → NULL

    void execute();                              // starts the transaction and prepares when needed; throws FbError
    bool fetch();                                // next row of a select; false at the end
    bool hasRow() const;                         // a current row exists
    int fetchedCount() const;                    // rows fetched so far
    int rowsAffected() const;                    // insert/update/delete
    bool isUpdateOrDelete() const;               // the last execute ran a plain UPDATE or DELETE
    void close();                                // closes the cursor, keeps the prepared text

    int fieldCount() const;
    QString fieldName(int index) const;          // alias as returned by the server, upper case
    int fieldIndex(const QString& name) const;   // -1 when absent; case-insensitive
    bool isNull(int index) const;
    QVariant value(int index) const;             // null QVariant for NULL or no row
    QVariant value(const QString& name) const;
    qint32 asInt(int index) const;
    qint32 asInt(const QString& name) const;
    double asDouble(const QString& name) const;
    QString asString(int index) const;
    QString asString(const QString& name) const;
    QDateTime asDateTime(const QString& name) const;

    // Described types of the result columns (after execute): SQL_* type codes of the client
    // library, decimals of scaled numerics, declared characters of text columns.
    int fieldSqlType(int index) const;
    int fieldSubType(int index) const;
    int fieldScale(int index) const;
    int fieldCharLength(int index) const;

    void connectionClosing() noexcept;           // called by the connection before it detaches

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace fb
