#include "examination/WebSprav.h"

#include <QFileInfo>
#include <QResizeEvent>
#include <QTextBrowser>
#include <QUrl>

namespace quorvel {

TWebSprav::TWebSprav(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QString());
    WebBrowser1 = new QTextBrowser(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    // Links of a help page lead to other local pages at most; nothing is fetched from outside.
    WebBrowser1->setOpenExternalLinks(false);
    resize(640, 560);
}

bool TWebSprav::navigate(const QString& filePath)
{
    const QFileInfo file(filePath);
    if (!file.isFile()) return false;
    WebBrowser1->setSearchPaths({file.absolutePath()});
    WebBrowser1->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
    return true;
}

void TWebSprav::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The browser leaves a margin of 40 pixels on the right and 36 at the bottom.
    WebBrowser1->setGeometry(0, 0, qMax(0, width() - 40), qMax(0, height() - 36));
}

}  // namespace quorvel
