#pragma once
// Navigation of the main window: which window each item of the tree embeds, and switching the
// window embedded in the host panel.
struct QMetaObject;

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

