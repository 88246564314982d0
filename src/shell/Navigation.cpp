#include "shell/Navigation.h"

#include "books/wndData.h"
#include "books/wndMukaSort.h"
#include "books/wndRecipient.h"
#include "reports/wndRep1.h"
#include "shell/Form1.h"
#include "stats/wndBelChart.h"

#include <QFrame>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

const QMetaObject* NavItemWindowClass(int index)
{
    // The group items 1 and 4 never have a window.
    switch (index) {
    case 0: // "Текущая смена"
        return &TfrmData::staticMetaObject;
    case 2: // "Получатели"
        return &TwndRecipientForm::staticMetaObject;
    case 3: // "Тип муки"
        return &TwndMukaSortForm::staticMetaObject;
    case 5: // "Общая"
        return &TwndRep1Form::staticMetaObject;
    case 6: // "Динамика белизны"
        return &TwndBelChartForm::staticMetaObject;
    default:
        return nullptr;
    }
}

namespace {

// Destroys a window that has been taken out of the host panel once none of its handlers can
// still be running. A handler that waits in a modal box runs a nested event loop, and the
// main window may be closed from inside it (a termination signal, the end of the desktop
// session); deleting the window then, or from a deferred delete posted in that loop, would
// pull it from under the handler. So wait until only the main loop runs; deleteLater then
// also waits for the handler that is running from it.
void DeleteWhenNoHandlerRuns(QWidget* window)
{
    if (QThread::currentThread()->loopLevel() <= 1) {
        window->deleteLater();
        return;
    }
    QPointer<QWidget> guard(window);
    QTimer::singleShot(100, window, [guard] {
        if (guard)
            DeleteWhenNoHandlerRuns(guard);
    });
}

} // namespace

void ShowChildWindow(const QMetaObject* cls)
{
    TForm1* form = Form1;
    if (!form)
        return;
    QWidget* current = form->embeddedWindow();
    if (current) {
        if (cls && current->metaObject() == cls)
            return;
        form->setEmbeddedWindow(nullptr);   // the panel is free at once
        current->hide();
        DeleteWhenNoHandlerRuns(current);
    }
    if (!cls)
        return;
    QObject* created = cls->newInstance(Q_ARG(QWidget*, form->pnlWnd));
    QWidget* window = qobject_cast<QWidget*>(created);
    if (!window) {
        delete created;
        return;
    }
    window->setParent(form->pnlWnd, Qt::Widget);   // no border, no caption
    if (auto* frame = qobject_cast<QFrame*>(window))
        frame->setFrameShape(QFrame::NoFrame);
    form->setEmbeddedWindow(window);
    window->show();
}

void SelectNavItem(int index)
{
    ShowChildWindow(NavItemWindowClass(index));
    TForm1* form = Form1;
    if (form && index >= 0 && index != form->selectedNavIndex())
        form->selectNavIndex(index);
}
