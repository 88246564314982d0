#pragma once
// A name read from a database's catalogue, made safe to put into SQL text: in double quotes,
// an inner double quote doubled. Quoted, the name means exactly the object it names, whatever
// its case or characters; unquoted, a name such as "seq-1" is a syntax error and a crafted one
// is SQL of its author's choosing.
#include <QString>

namespace fb {

QString quotedIdentifier(const QString& name);

} // namespace fb
