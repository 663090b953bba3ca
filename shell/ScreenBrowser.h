#pragma once
// The start page: a borderless document window that fills the workspace behind every other document and shows
// the maker's start page. It is a static page view: the page's HTML is fetched over http(s) and shown as text
// and layout only; nothing of the page runs, and it loads nothing from the computer or elsewhere besides the
// page itself. Links to other http(s) pages open in the same view; "<< Начало" (goHome) brings the start page back.

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

#include "platform/net/HttpFetch.h"

class QFrame;
class QLabel;
class QTextBrowser;

namespace quorvel {

class TScreenBrowser : public QWidget {
    Q_OBJECT
public:
    // One page fetch; the default goes through net::httpFetch with the practice's proxy and a short time limit.
    using Fetch = std::function<net::HttpFetchResult(const QString& url)>;

    explicit TScreenBrowser(const QString& startPageUrl, QWidget* parent = nullptr);

    // The page view; it always fills the window.
    QTextBrowser* BaseBrowser = nullptr;
    // The navigation strip at the top, 25 pixels from the right edge of the view: "Web :" and "<< Начало".
    QFrame* Panel1 = nullptr;
    QLabel* Label4 = nullptr;
    QFrame* Shape3 = nullptr;
    QLabel* Label6 = nullptr;
    void Label6Click() { goHome(); }
    static constexpr int kPanelRightGap = 25;

    QString startPageUrl() const { return startPageUrl_; }
    // Loads the start page again (also done each time the window is shown).
    void goHome();
    // Loads the page at url into the view in the background; only http and https are followed.
    void navigate(const QUrl& url);
    // The address of the page in view (or being loaded).
    QUrl currentUrl() const { return current_; }

    void setFetch(Fetch fetch) { fetch_ = std::move(fetch); }
    // The standard fetch of the start page: the practice's proxy, 3 s to connect and 3 s for the whole reply.
    static net::HttpFetchOptions fetchOptions();

    // Shown in the view when a page cannot be loaded.
    static inline const QString kLoadFailedText = QStringLiteral("Страницата не може да бъде заредена.");
    // The hint a Backspace in the view gives (a page here has no fields to edit).
    static inline const QString kBackspaceHint = QStringLiteral(
        "За да изтриете определен символ щракнете с мишката пред него и натиснете бутона Del. ");

signals:
    // A load finished: the page, or the failure text, is in the view.
    void pageLoaded(const QUrl& url, bool ok);

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void showReply(const QUrl& url, const net::HttpFetchResult& reply, quint64 generation);
    // Keeps the window at the back of the workspace's stacking order.
    void sendToBack();
    void placePanel();

    QString startPageUrl_;
    QUrl current_;
    Fetch fetch_;
    quint64 generation_ = 0;  // a later navigation makes an earlier reply stale
    QWidget* frame_ = nullptr;  // the workspace's sub-window holding this window, once placed
};

}  // namespace quorvel
