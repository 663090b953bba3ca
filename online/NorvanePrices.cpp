/*
 * Shows a price list page in a window of its own, fetched once when the window first appears.
 * showEvent() calls load(), which reads the address from the settings and leaves the download to a
 * worker thread. The worker turns the result into HTML, either the decoded page or the text of
 * unavailableText(), and hands it back to the user-interface thread for display. The window
 * deletes itself on closing, possibly before the worker is done, so the worker holds only a
 * guarded pointer to it.
 */
#include "online/NorvanePrices.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStringDecoder>
#include <QThread>
#include <QVBoxLayout>

#include "online/MakerService.h"
#include "online/SupportSettings.h"
#include "platform/core/Settings.h"
#include "platform/net/HttpFetch.h"
#include "platform/ui/CallWait.h"
#include "platform/ui/StaticHtmlView.h"

namespace quorvel {

const QString TNorvanePrices::kNoteText = QStringLiteral(
    "В случай, че нямате интернет достъп, можете да проверите цените на предлаганите услуги от друг компютър на адрес:");
// A null pointer means no fetch was made because the address is not set. Otherwise HttpError
// reports the server's status code, and any other outcome is told as no answer, with the fetch
// error in brackets if there is one.
QString TNorvanePrices::unavailableText(const net::HttpFetchResult* fetched)
{
    using Outcome = net::HttpFetchResult::Outcome;
    QString why;
    if (!fetched)
        why = QStringLiteral("Ценоразписът не може да бъде показан: адресът му не е зададен в настройките на програмата "
                             "(%1). Обърнете се към екипа по поддръжка на програмата.")
                  .arg(QLatin1String(support::kPriceListUrlKey));
    else if (fetched->outcome == Outcome::HttpError)
        why = QStringLiteral("Ценоразписът не може да бъде зареден: сървърът му отговори с грешка (код %1). Опитайте "
                             "отново по-късно.")
                  .arg(fetched->status);
    else
        why = QStringLiteral("Ценоразписът не може да бъде зареден: сървърът му не отговаря%1. Проверете интернет "
                             "връзката.")
                  .arg(fetched->error.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(fetched->error));
    // Escaped because the text can carry an error string from the fetch, which must not be read as
    // markup.
    return QStringLiteral("<p>%1</p>").arg(why.toHtmlEscaped());
}

TNorvanePrices::TNorvanePrices(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("NorvanePrices"));
    setWindowTitle(QStringLiteral("Предлагани услуги"));
    setAttribute(Qt::WA_DeleteOnClose);
    setEnabled(false);  // the opening command enables it
    setGeometry(338, 221, 870, 640);
    WebBrowser1 = new ui::StaticHtmlView(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    const QString noteAddress = Settings::text(QString::fromLatin1(support::kPriceListNoteUrlKey)).trimmed();
    Label1 = new QLabel(kNoteText + QLatin1Char(' ') + noteAddress, Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1->setWordWrap(true);
    Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* panel = new QHBoxLayout(Panel1);
    panel->addWidget(Label1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WebBrowser1, 1);
    layout->addWidget(Panel1);
    // Without an address the note would lead nowhere.
    Panel1->setVisible(!noteAddress.isEmpty());
}

void TNorvanePrices::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window hidden and shown again keeps its page; loaded_ is set at the start of load(), so a
    // failed fetch is not repeated here either.
    if (!loaded_) load();
}

void TNorvanePrices::closeEvent(QCloseEvent* event)
{
    setEnabled(false);
    QWidget::closeEvent(event);
}

void TNorvanePrices::load()
{
    loaded_ = true;
    const QString url = Settings::text(QString::fromLatin1(support::kPriceListUrlKey)).trimmed();
    if (url.isEmpty()) {
        WebBrowser1->setHtml(unavailableText(nullptr));
        return;
    }
    net::HttpFetchOptions options;
    options.proxy = online::practiceProxy();
    options.timeoutSeconds = 30;
    options.maxBytes = 4 * 1024 * 1024;
    QPointer<TNorvanePrices> self(this);
    // The lambda copies url and options, since the window and this call's locals may be gone while
    // the fetch runs.
    QThread* worker = QThread::create([url, options, self] {
        const net::HttpFetchResult r = net::httpFetch(url, options);
        QString html;
        if (r.outcome == net::HttpFetchResult::Outcome::Ok) {
            // The decoder follows the charset the page itself declares; when Qt has no decoder for
            // that charset, the bytes are read as UTF-8.
            QStringDecoder decoder = QStringDecoder::decoderForHtml(r.body);
            html = decoder.isValid() ? decoder.decode(r.body) : QString::fromUtf8(r.body);
        } else {
            html = unavailableText(&r);
        }
        // Handed to the user-interface thread, which alone may look whether the window is still there.
        if (QCoreApplication* app = QCoreApplication::instance())
            ui::afterCalls(app, [self, html] {
                if (self) self->WebBrowser1->setHtml(html);
            });
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

}  // namespace quorvel
