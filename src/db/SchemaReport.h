#pragma once
// What a database lacks of the workstation's schema, found without changing anything: the
// tables (its own and the user tables it never creates), their keys, generators and insert
// triggers, the indexes of the journal and the control chart, and the seed rows the self-check
// writes. The administration tool reports it, and init-db checks a new database by it.
#include <QStringList>
#include <QVector>

#include <optional>

namespace fb { class FbConnection; }

// One Russian item per missing object ("таблица BL_DATA", "генератор GEN_BL_DATA_ID",
// "строка PRIVILEGS IDPRIV=7 (REPORTS)"...); empty when nothing is missing. Reads in a read-only
// transaction of its own; throws fb::FbError when the catalogue cannot be read.
QStringList MissingSchema(fb::FbConnection& db);

// Everything the administration tool shows of a database, read in one read-only snapshot
// transaction: what it holds of the workstation's schema and what is missing. Names from the
// catalogue reach SQL only quoted, so any name another application gave an object is read
// as a name; nothing is written (a generator is read by adding 0 to it). Throws fb::FbError
// when the database cannot be read.
struct SchemaOverview {
    struct Table {
        QString name;
        std::optional<qint64> rows;              // none: the table does not exist
    };
    QVector<Table> tables;                       // the workstation's own and its user tables
    QVector<QStringList> generators;             // name, value
    QVector<QStringList> triggers;               // active: name, table
    QVector<QStringList> indexes;                // name, table, first column
    std::optional<QString> internalRecipient;    // BL_RECIPIENTS ID=1: its name
    std::optional<QVector<QStringList>> privileges;   // IDPRIV, NAME; none without the table
    std::optional<QVector<QStringList>> measurements; // PROBE_TYPE, all, not deleted; none without BL_DATA
    QStringList missing;                         // as MissingSchema gives it
};

SchemaOverview ReadSchemaOverview(fb::FbConnection& db);
