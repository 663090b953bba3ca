#pragma once
// HTML from outside (a mail message, a page of the maker's server) shown as static text: Qt's rich-text engine
// runs no scripts, and this view fetches nothing besides, neither a picture nor a style sheet, from the net or
// from a local file, and follows no link. What cannot be shown is simply left out.

#include <QTextBrowser>

namespace quorvel::ui {

class StaticHtmlView : public QTextBrowser {
    Q_OBJECT
public:
    explicit StaticHtmlView(QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;

    // How many resources the page asked for (and was refused); for tests.
    int refusedResources() const { return refused_; }

private:
    int refused_ = 0;
};

}  // namespace quorvel::ui
