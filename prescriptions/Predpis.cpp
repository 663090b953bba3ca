/*
 * Shows a read-only text window beside an editor, one at a time for each editor, and returns it
 * empty for the caller to fill through Memo1.
 */
#include "prescriptions/Predpis.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "platform/ui/Windows.h"

namespace quorvel {

TPredpisForm::TPredpisForm(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Information"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette p = Memo1->palette();
    p.setColor(QPalette::Base, palette().color(QPalette::ToolTipBase));
    p.setColor(QPalette::Text, palette().color(QPalette::ToolTipText));
    Memo1->setPalette(p);
    v->addWidget(Memo1);
    resize(347, 114);
}

TPredpisForm* TPredpisForm::openFor(QWidget& editor)
{
    for (TPredpisForm* old : editor.findChildren<TPredpisForm*>(QStringLiteral("Information"), Qt::FindDirectChildrenOnly)) {
        // The old window is deleted at once, not by a later close, so that just one child bears
        // this name when the new one is made.
        old->setAttribute(Qt::WA_DeleteOnClose, false);
        delete old;
    }
    auto* info = new TPredpisForm(&editor);
    info->setWindowTitle(QString());
    // Beside the editor where the screen has room; its frame is as wide as the editor's frame is beyond its content.
    const QRect at = editor.frameGeometry();
    const QRect room = ui::roomFor(&editor);
    const int frameWidth = at.width() - editor.width();
    const int width = info->width() + frameWidth;
    QPoint corner(at.right() + 1, at.top());
    // The right edge of a QRect is its last pixel, hence the -1: a window 363 wide at x = 1000
    // ends at 1362.
    if (room.isValid() && corner.x() + width - 1 > room.right()) {
        corner.setX(at.left() - width);
        // With no room on either side, the window's bottom edge is set level with the editor's,
        // its frame height reckoned in as the width was.
        if (corner.x() < room.left()) corner = QPoint(at.left(), at.bottom() + 1 - (info->height() + at.height() - editor.height()));
    }
    info->move(corner);
    info->Memo1->clear();
    info->show();
    return info;
}

}  // namespace quorvel
