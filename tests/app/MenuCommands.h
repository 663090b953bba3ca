#pragma once
// The commands of the main menu as the whole-program tests run them: which a doctor can choose, the windows they
// open, and closing those again.

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <vector>

#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel::test {

// The windows open besides the main window and its start page: top-level windows and windows of the workspace.
inline QList<QPointer<QWidget>> commandWindows(TMainForm& main)
{
    QList<QPointer<QWidget>> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &main && w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog ||
                                             w->windowType() == Qt::Tool))
            out << w;
    for (QMdiSubWindow* s : main.workspace()->subWindowList())
        if (s->isVisible() && s->widget() != main.StartPageWindow && s != main.StartPageWindow) out << s;
    return out;
}

// Closes what a command opened, its questions answered "OK".
inline void closeWindows(const QList<QPointer<QWidget>>& windows)
{
    for (const QPointer<QWidget>& w : windows) {
        if (!w) continue;
        if (auto* d = qobject_cast<QDialog*>(w.data())) d->reject();
        if (w) w->close();
        if (w) w->hide();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The commands of the main menu a doctor can choose, each of which opens a window, shows a message or opens a
// document; the others (the window arrangement and the edit commands act on what is open, the exit ends the
// program, a command never enabled cannot be chosen) are left out.
inline std::vector<QString> menuCommands()
{
    using mainmenu::Way;
    std::vector<QString> items;
    for (const mainmenu::MenuRow& r : mainmenu::table()) {
        const QString item = QString::fromLatin1(r.item);
        if (r.way == Way::Standard || r.way == Way::Disabled || r.way == Way::Hidden) continue;
        if (item == QLatin1String("FileExitItem") || !mainmenu::hasOpener(item)) continue;
        items.push_back(item);
    }
    return items;
}

}  // namespace quorvel::test
