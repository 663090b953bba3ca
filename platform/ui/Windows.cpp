#include "platform/ui/Windows.h"

#include <QScreen>
#include <QWidget>

namespace quorvel::ui {

void centreOver(QWidget* window, QWidget* over)
{
    QRect area;
    if (over && over->isVisible()) area = over->frameGeometry();
    else if (QScreen* s = window->screen()) area = s->availableGeometry();
    if (area.isValid()) window->move(window->pos() + area.center() - window->frameGeometry().center());
}

void freeChildrenNamed(QWidget* owner, const QString& name)
{
    if (!owner) return;
    for (QWidget* old : owner->findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly)) delete old;
}

}  // namespace quorvel::ui
