#pragma once
// Firebird takes only positional "?" parameters. Translates ":name" outside quoted text,
// comments and PSQL bodies (CREATE ... TRIGGER/PROCEDURE, EXECUTE BLOCK), keeping the order
// of occurrence; a name may repeat.
#include <QString>
#include <QStringList>

namespace fb {

struct TranslatedSql {
    QString sql;          // with "?" in place of each parameter
    QStringList names;    // upper-cased, one per "?", in order
};

TranslatedSql translateNamedParams(const QString& sql);

} // namespace fb
