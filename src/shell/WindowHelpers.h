#pragma once
// Helpers that serve several windows and need the main window or the data module: switching
// the window embedded in the main window, the "record is referenced" message, refreshing data
// sources without losing the current record, and running a handler so that an error reaches
// the operator.
#include "common/Messages.h"   // RunHandler

#include <QList>
#include <functional>

struct QMetaObject;
class DataSource;

// Embeds a window of the class in the main window's host panel (nullptr: none). A window class
// is a QWidget subclass with a Q_INVOKABLE constructor taking the parent QWidget*. A window
// of exactly that class already embedded stays; any other is hidden and taken out of the panel
// at once, and destroyed once none of its handlers is running.
void ShowChildWindow(const QMetaObject* cls);

// Embeds the window of the navigation item with that absolute index (-1 or unknown: none) and
// selects the item when it is not selected yet.
void SelectNavItem(int index);

// The window class of a navigation item, nullptr for groups and for items whose window this
// build does not have.
const QMetaObject* NavItemWindowClass(int index);

// The toolkit's standard error dialog: the record is referenced from other tables.
void ShowDeleteRefsError();

// Reopens the first source's dataset and returns every dataset to the record it was on; the
// controls of the sources are detached meanwhile and attached again, also after an error.
void RefreshKeepPosition(const QList<DataSource*>& sources);

