#pragma once
// The page window: one browser for the local help pages of the examination window (the clinical pathways),
// created at start and kept for the whole run. It shows local files only and runs no scripts.

#include <QWidget>

class QTextBrowser;

namespace quorvel {

class TWebSprav : public QWidget {
    Q_OBJECT
public:
    explicit TWebSprav(QWidget* parent = nullptr);

    // Loads a local file into the browser; false when the file does not exist.
    bool navigate(const QString& filePath);

    QTextBrowser* WebBrowser1 = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;
};

}  // namespace quorvel
