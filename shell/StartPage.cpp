/*
 * Docks the help panel before anything can fail, then lets three checks (on line, address set,
 * address answering) decide whether the workspace is touched; a failed check returns early and
 * leaves an earlier start page in place.
 */
#include "shell/StartPage.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "platform/core/Settings.h"
#include "platform/os/NetworkProbe.h"
#include "shell/CommonVar.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"

namespace quorvel::startpage {

QRect startPageGeometry(const TMainForm& main)
{
    const QSize room = main.workspace()->viewport()->size();
    // A 1000 by 700 viewport gives 996 by 696; under 4 pixels the size stops at 0 instead of going
    // negative.
    return QRect(0, 0, qMax(0, room.width() - 4), qMax(0, room.height() - 4));
}

Outcome CreateWebScreen(TMainForm& main, const TScreenBrowser::Fetch& probe)
{
    CommonVar.StartPageUrl = Settings::text(QString::fromLatin1(kStartPageUrlKey)).trimmed();

    if (QWidget* help = FormRegistry::instance().get<QWidget>(QStringLiteral("WizzForm"))) {
        help->setEnabled(true);
        help->show();
    }
    main.HelpPanelDocked = true;
    main.DockHelpPanel();

    if (!main.FuncAvail()) return Outcome::Offline;
    if (CommonVar.StartPageUrl.isEmpty()) return Outcome::ProbeFailed;

    const net::HttpFetchResult answer =
        probe ? probe(CommonVar.StartPageUrl) : net::httpFetch(CommonVar.StartPageUrl, TScreenBrowser::fetchOptions());
    if (answer.outcome != net::HttpFetchResult::Outcome::Ok) return Outcome::ProbeFailed;

    // One start page per log-in: an earlier one (a log-in of another doctor) gives way to the new one.
    if (main.StartPageWindow) {
        QWidget* old = main.StartPageWindow;
        // The page sits inside an MDI frame, so the frame is deleted and takes the page with it.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(old->parentWidget())) old = sub;
        main.StartPageWindow = nullptr;
        // Deletion waits for the event loop, so the pointer is cleared first.
        old->deleteLater();
    }
    auto* page = new TScreenBrowser(CommonVar.StartPageUrl);
    if (probe) page->setFetch(probe);
    QMdiSubWindow* sub = main.workspace()->addSubWindow(page, Qt::FramelessWindowHint);
    sub->setObjectName(QStringLiteral("ScreenBrowserFrame"));
    sub->setAttribute(Qt::WA_DeleteOnClose);
    main.StartPageWindow = page;
    sub->setGeometry(startPageGeometry(main));
    sub->show();
    // Showing can raise the window, so it is lowered afterwards to stay behind the documents.
    sub->lower();
    return Outcome::Shown;
}

}  // namespace quorvel::startpage
