/*
 * Wraps a name in double quotes, doubling each inner quote: a"b becomes "a""b".
 */
#include "platform/fb/FbIdentifier.h"

namespace fb {

QString quotedIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace fb
