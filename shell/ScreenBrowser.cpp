/*
 * Loads one web page at a time away from the user-interface thread and puts its text, or a failure
 * text, into the view. Every load passes through navigate: it numbers the load, runs fetch_ on a
 * worker thread and hands the reply to showReply, which drops any reply whose number is no longer
 * the latest. goHome, a clicked link and a showing of the window all lead there. Apart from that,
 * frame_ is the sub-window around this one; it is watched for activation and lowered again.
 */
#include "shell/ScreenBrowser.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QThread>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "platform/ui/CallWait.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"

namespace quorvel {

namespace {

// A page view that shows the page's own text and nothing it points to: no image, style sheet or other resource
// is read, from the network or from this computer.
class StaticPageView : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// A host is demanded besides the scheme, so a mail link or a bare fragment is refused. An empty
// address is invalid to QUrl, so an empty start page ends in the failure text and starts no
// thread.
bool followable(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString decodePage(const QByteArray& body)
{
    // The page's own declaration decides; a page that declares nothing is taken as UTF-8.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(body);
    // An invalid decoder means that the page names an encoding Qt cannot convert. UTF-8 then
    // stands in: plain Latin text still reads, and bytes that are not valid UTF-8 become
    // replacement characters.
    if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}

}  // namespace

TScreenBrowser::TScreenBrowser(const QString& startPageUrl, QWidget* parent)
    : QWidget(parent), startPageUrl_(startPageUrl.trimmed())
{
    setObjectName(QStringLiteral("ScreenBrowser"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    BaseBrowser = new StaticPageView(this);
    BaseBrowser->setObjectName(QStringLiteral("BaseBrowser"));
    // With the browser's own link handling off, a click does no more than emit anchorClicked, so
    // navigate decides what is loaded and current_ stays in step.
    BaseBrowser->setOpenLinks(false);
    BaseBrowser->setOpenExternalLinks(false);
    BaseBrowser->setFrameShape(QFrame::NoFrame);
    box->addWidget(BaseBrowser);
    connect(BaseBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        // A relative link counts from the current page: c.html on the page a/b.html becomes
        // a/c.html on the same host.
        const QUrl target = current_.resolved(link);
        if (followable(target)) navigate(target);
    });
    BaseBrowser->installEventFilter(this);
    BaseBrowser->viewport()->installEventFilter(this);

    // The strip floats over the page, above the view, and follows the window's right edge.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    Panel1->setBackgroundRole(QPalette::Highlight);
    auto* strip = new QHBoxLayout(Panel1);
    strip->setContentsMargins(6, 2, 6, 2);
    Label4 = new QLabel(QStringLiteral("Web :"), Panel1);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setForegroundRole(QPalette::HighlightedText);
    Shape3 = new QFrame(Panel1);
    Shape3->setObjectName(QStringLiteral("Shape3"));
    Shape3->setStyleSheet(QStringLiteral("#Shape3 { border: 1px solid palette(highlighted-text); border-radius: 6px; }"));
    auto* link = new QHBoxLayout(Shape3);
    link->setContentsMargins(6, 1, 6, 1);
    Label6 = new QLabel(QStringLiteral("<< Начало"), Shape3);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setForegroundRole(QPalette::HighlightedText);
    Label6->setCursor(Qt::PointingHandCursor);
    Label6->installEventFilter(this);
    link->addWidget(Label6);
    strip->addWidget(Label4);
    strip->addWidget(Shape3);
    Panel1->adjustSize();
    Panel1->raise();
    placePanel();

    // The options are built at each fetch, so a changed proxy holds from the next load on. This
    // runs on the worker thread, and so does whatever setFetch puts in its place: it must not
    // touch a widget.
    fetch_ = [](const QString& url) { return net::httpFetch(url, fetchOptions()); };
}

net::HttpFetchOptions TScreenBrowser::fetchOptions()
{
    net::HttpFetchOptions options;
    const QString host = CommonVar.ProxyHost.trimmed();
    // Without a proxy host the port, user and password are left out too, whatever CommonVar holds
    // for them.
    if (!host.isEmpty()) {
        options.proxy.host = host;
        options.proxy.port = CommonVar.ProxyPort > 0 ? CommonVar.ProxyPort : -1;
        options.proxy.user = CommonVar.ProxyUser;
        options.proxy.password = CommonVar.ProxyPassword;
    }
    options.connectTimeoutSeconds = 3;
    options.timeoutSeconds = 3;
    options.maxBytes = 4LL * 1024 * 1024;
    return options;
}

void TScreenBrowser::goHome() { navigate(QUrl(startPageUrl_)); }

void TScreenBrowser::navigate(const QUrl& url)
{
    // Counted before the address is checked, so even a refused address makes the loads under way
    // stale. If load 4 answers after load 5 has started, it finds 5 here and is dropped.
    const quint64 generation = ++generation_;
    current_ = url;
    if (!followable(url)) {
        // The refusal takes the same way as a failed fetch, but at once: pageLoaded is emitted
        // before navigate returns. It relies on a default-built result not having the outcome Ok.
        showReply(url, {}, generation);
        return;
    }
    // The fetch runs on a thread of its own so that a slow server never holds the main window; its reply comes
    // back through the thread's finished signal, which Qt drops once this window is gone.
    auto reply = std::make_shared<net::HttpFetchResult>();
    // The worker holds copies of the function and the address and shares only the reply, which the
    // shared pointer keeps alive until both sides are done with it.
    QThread* worker = QThread::create([fetch = fetch_, address = url.toString(), reply] {
        if (fetch) *reply = fetch(address);
    });
    // With this window as the context the slot runs on the window's thread, after the worker has
    // finished writing the reply, so no lock is needed.
    connect(worker, &QThread::finished, this, [this, url, reply, generation] {
        ui::afterCalls(this, [this, url, reply, generation] { showReply(url, *reply, generation); });
    });
    // The thread object has no parent; this is what frees it.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void TScreenBrowser::showReply(const QUrl& url, const net::HttpFetchResult& reply, quint64 generation)
{
    if (generation != generation_) return;  // the user has gone elsewhere meanwhile
    const bool ok = reply.outcome == net::HttpFetchResult::Outcome::Ok;
    if (ok) BaseBrowser->setHtml(decodePage(reply.body));
    else BaseBrowser->setPlainText(kLoadFailedText);
    emit pageLoaded(url, ok);
}

void TScreenBrowser::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // A spontaneous show comes from the window system, as when a minimised program is restored;
    // the page in view is then kept.
    if (!e->spontaneous()) goHome();
    sendToBack();
}

bool TScreenBrowser::event(QEvent* e)
{
    // Placing the window in the workspace wraps it in a sub-window, which becomes its parent. The
    // filter moves from the old frame to the new one; under any other parent frame_ is null and
    // sendToBack does nothing.
    if (e->type() == QEvent::ParentChange) {
        if (frame_) frame_->removeEventFilter(this);
        frame_ = qobject_cast<QMdiSubWindow*>(parentWidget());
        if (frame_) frame_->installEventFilter(this);
    }
    return QWidget::event(e);
}

bool TScreenBrowser::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == frame_ && (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)) {
        // Activation brings a document window forward; this one goes straight back behind the others.
        ui::afterCalls(this, [this] { sendToBack(); });
    } else if (watched == Label6 && e->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        Label6Click();
        return true;
    } else if ((watched == BaseBrowser || watched == BaseBrowser->viewport()) && e->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(e)->key() == Qt::Key_Backspace) {
        ui::showMessage(QString(), kBackspaceHint);
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void TScreenBrowser::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    placePanel();
}

void TScreenBrowser::placePanel()
{
    // A resize may arrive before the strip is made. Later, a window 800 wide with a strip of 150
    // puts the strip at 800 - 150 - 25 = 625.
    if (!Panel1) return;
    Panel1->move(width() - Panel1->width() - kPanelRightGap, 0);
    Panel1->raise();
}

void TScreenBrowser::sendToBack()
{
    if (frame_) frame_->lower();
}

}  // namespace quorvel
