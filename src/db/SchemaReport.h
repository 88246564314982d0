#pragma once
// What a database lacks of the workstation's schema, found without changing anything: the
// tables (its own and the user tables it never creates), their keys, generators and insert
// triggers, the indexes of the journal and the control chart, and the seed rows the self-check
// writes. The administration tool reports it, and init-db checks a new database by it.
#include <QStringList>

namespace fb { class FbConnection; }

// One Russian item per missing object ("таблица BL_DATA", "генератор GEN_BL_DATA_ID",
// "строка PRIVILEGS IDPRIV=7 (REPORTS)"...); empty when nothing is missing. Reads in a read-only
// transaction of its own; throws fb::FbError when the catalogue cannot be read.
QStringList MissingSchema(fb::FbConnection& db);
