/*
 * Overrides the hook through which QTextBrowser loads pages and pictures, counting each request
 * and returning nothing.
 */
#include "platform/ui/StaticHtmlView.h"

namespace quorvel::ui {

StaticHtmlView::StaticHtmlView(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
}

QVariant StaticHtmlView::loadResource(int, const QUrl&)
{
    ++refused_;
    return {};
}

}  // namespace quorvel::ui
