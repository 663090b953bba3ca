#include "platform/ui/Windows.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <QWidget>

namespace quorvel::ui {

void centreOver(QWidget* window, QWidget* over)
{
    QRect area;
    if (over && over->isVisible()) area = over->frameGeometry();
    else if (QScreen* s = window->screen()) area = s->availableGeometry();
    if (area.isValid()) window->move(window->pos() + area.center() - window->frameGeometry().center());
    keepOnScreen(window);
}

void keepOnScreen(QWidget* window)
{
    const QRect frame = window->frameGeometry();
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) screen = window->screen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    // Right and bottom first, so that a window larger than the screen keeps its title bar and left edge in reach.
    QPoint to = frame.topLeft();
    to.setX(std::max(room.left(), std::min(to.x(), room.right() + 1 - frame.width())));
    to.setY(std::max(room.top(), std::min(to.y(), room.bottom() + 1 - frame.height())));
    if (to != frame.topLeft()) window->move(window->pos() + to - frame.topLeft());
}

void freeChildrenNamed(QWidget* owner, const QString& name)
{
    if (!owner) return;
    for (QWidget* old : owner->findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly)) delete old;
}

}  // namespace quorvel::ui
