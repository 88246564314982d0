#pragma once
// The schema self-check run at every connect: creates whichever of the workstation's own
// tables is missing (with its key, foreign keys, generator and insert trigger), the grades'
// whiteness norms, the indexes the journal, the report and the control chart need, and the
// seed rows. It never raises; a statement that fails
// is skipped and the next one runs.
#include <QString>
#include <QStringList>

namespace fb { class FbStatement; }

// query: the data module's write statement object on the open connection.
void CheckSchema(fb::FbStatement& query);

// True when the name is among the user tables (views and system tables excluded), compared
// without regard to case; false also when the list cannot be read.
bool TableExists(fb::FbStatement& query, const QString& table);

// True when an active ascending index of the table has the column as its first segment.
bool IndexOnColumnExists(fb::FbStatement& query, const QString& table, const QString& column);
// True when an active ascending index of the table begins with these columns, in this order.
bool IndexOnColumnsExists(fb::FbStatement& query, const QString& table, const QStringList& columns);
