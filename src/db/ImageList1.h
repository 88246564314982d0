#pragma once
// The data module's shared image list: the tool bar pictures of the journal, the reference
// books, the report window and the user editor, by their number in the list.
#include <QIcon>

QIcon ImageList1(int index);
