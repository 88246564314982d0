#pragma once
// A dataset over a select statement kept as a list of lines (so a caller can rewrite one
// line, such as a filter line, and reopen). All rows are held in memory; changes are written
// through the dataset's own insert/update/delete statements with ":NAME" for the new values
// and ":OLD_<KEY>" for the key of the row being changed, and the write transaction is
// committed after every post or delete; one that finds no row is an error (another
// workstation changed or deleted it). Grids and the report engine read it through the
// row/field accessors and follow it through the signals: the "about to" ones come before the
// rows change, the others after, so an item model can bracket each change.
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

namespace fb {

class FbConnection;
class FbTransaction;

enum class FieldKind { Integer, BigInt, Float, Numeric, Text, Timestamp, Date, Time, Blob, Lookup, Calculated };

struct FieldDef {
    QString name;        // upper case as the server returns it (lookup/calculated: as given)
    FieldKind kind = FieldKind::Text;
    int size = 0;        // characters for text fields (the declared size, or the one set)
    int scale = 0;       // decimals for numeric fields
};

class FbDataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit FbDataset(FbConnection& db, QObject* parent = nullptr);
    ~FbDataset() override;

    void setReadTransaction(FbTransaction* tr);   // runs the select and the refresh
    void setWriteTransaction(FbTransaction* tr);  // runs insert/update/delete; committed after each
    FbTransaction* readTransaction() const;
    FbTransaction* writeTransaction() const;

    QStringList selectSql() const;
    void setSelectSql(const QStringList& lines);
    void setSelectLine(int index, const QString& line);  // takes effect at the next open
    void setInsertSql(const QString& sql);
    void setUpdateSql(const QString& sql);
    void setDeleteSql(const QString& sql);
    void setRefreshSql(const QString& sql);
    // A further statement run after every insert or update, in its transaction and before the
    // commit, with the same parameters: a dataset over a join writes its second table with it,
    // so both tables change together or neither does.
    void setAfterWriteSql(const QString& sql);
    // Called before an insert or update is written; it refuses the row by throwing FbError with
    // the text to show, and the row then stays as typed, in its edit state.
    void setBeforePost(std::function<void(const FbDataset&)> check);
    void setKeyField(const QString& name);        // default "ID"; ":OLD_" + key names the old key
    QString keyField() const;
    void setGenerator(const QString& generator);  // drawn into the key field before an insert when empty
    void setFieldSize(const QString& field, int size); // texts are cut to it; an empty text is stored as NULL
    void setParam(const QString& name, const QVariant& value); // parameters of the select

    // Extra fields. A lookup field shows resultField of the row of lookup whose lookupKey equals
    // this dataset's keyField value; the lookup dataset is opened when this one opens.
    void addLookupField(const QString& name, const QString& keyField, FbDataset* lookup,
                        const QString& lookupKey, const QString& resultField);
    void addCalculatedField(const QString& name, std::function<QVariant(int row)> calc);
    using GetTextHandler = std::function<QString(const QVariant& value, int row)>;
    void setGetTextHandler(const QString& field, GetTextHandler handler);

    void open();                                  // throws FbError; fetches all rows; a read transaction it started itself is committed
    void close();
    void reopen();                                // close + open
    bool isOpen() const;
    State state() const;

    int fieldCount() const;
    const QVector<FieldDef>& fields() const;
    int fieldIndex(const QString& name) const;    // -1 when absent; case-insensitive

    int rowCount() const;
    int currentRow() const;                       // -1 when empty
    bool setCurrentRow(int row);                  // posts a pending edit first
    bool isEmpty() const;
    bool locate(const QString& field, const QVariant& value); // exact match of the whole value; moves the cursor

    QVariant value(const QString& field) const;   // current row (or the row being edited)
    QVariant value(int row, const QString& field) const;
    QVariant value(int row, int fieldIndex) const;
    QString displayText(int row, int fieldIndex) const; // through the GetText handler when set

    void edit();
    void append();                                // new row at the end, state Insert
    void setValue(const QString& field, const QVariant& value); // Edit/Insert only (else FbError); converted to the field's type; an empty text is NULL (a blank one too for numbers and dates)
    void post();                                  // writes, commits; throws FbError (state kept), also for text the character set cannot hold
    void cancel();
    void remove();                                // deletes the current row, commits; throws FbError (row kept)
    void refreshRow();                            // rereads the current row by its key (read transaction as open)

signals:
    void opened();
    void closed();
    void aboutToReset();                          // before open/close replace the rows and fields
    void rowsReset();
    void rowChanged(int row);
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void currentRowChanged(int row);
    void stateChanged();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace fb
