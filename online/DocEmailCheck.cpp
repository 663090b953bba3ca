/*
 * Fetches the first message of a POP3 mailbox, saves its text as an HTML page and has a callback
 * show it, deleting the message only after the callback says true. run does these steps in order
 * on the calling thread, and a return before a remove leaves the mailbox as it was. start puts run
 * on a worker thread and carries the callback over to the user-interface thread, with a promise
 * bringing the answer back.
 */
#include "online/DocEmailCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <QSaveFile>
#include <QThread>

#include "online/SupportExchange.h"
#include "online/SupportSettings.h"
#include "platform/core/Folders.h"
#include "platform/net/MailText.h"
#include "platform/os/NetworkProbe.h"
#include "platform/ui/CallWait.h"
#include "platform/ui/Messages.h"
#include "platform/core/OwnerOnly.h"

#include <chrono>
#include <future>
#include <memory>

namespace quorvel::online {

DocEmailCheck::Input DocEmailCheck::inputFor(const QString& uin)
{
    Input in;
    // The UIN becomes the mailbox's user name: anything but digits would name another mailbox.
    if (support::isValidUin(uin)) in.pop3 = support::mailboxSettings(uin);
    in.folder = Folders::userDataDir();
    return in;
}

DocEmailCheck::Result DocEmailCheck::run(const Input& input, const Show& show, QString* notice)
{
    if (!os::NetworkProbe::isOnline()) return Result::Offline;
    // A user name that begins with "@" has nothing before the domain, so it names no mailbox.
    if (input.pop3.host.isEmpty() || input.pop3.user.startsWith(QLatin1Char('@'))) return Result::NoMailbox;
    net::Pop3Session session(input.pop3);
    QString error;
    const std::optional<int> count = session.messageCount(&error);
    if (!count) {
        // A missing count has two meanings: without a TLS problem the check ends quietly, with one
        // the client's error text is passed on for the user.
        if (session.tlsProblem() == net::TlsProblem::None) return Result::NoMailbox;
        if (notice) *notice = error;
        return Result::NotSecure;
    }
    if (*count < 1) return Result::Empty;
    // POP3 numbers messages from 1. With five waiting, this run handles the first and leaves four.
    const std::optional<QByteArray> message = session.retrieve(1);
    if (!message) return Result::NoMailbox;
    const std::optional<net::MailTextPart> text = net::mailDisplayText(*message);
    if (!text) {
        session.remove(1);
        return Result::WithoutText;
    }
    if (!QDir(input.folder).exists()) return Result::NotShown;
    const QString path = QDir(input.folder).filePath(QString::fromLatin1(kMailbufName));
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // keeps the earlier page whole. Access is narrowed before any text is written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return Result::NotShown;
    restrictToOwner(file);  // a doctor's mail from the support team
    if (file.write(net::mailTextAsHtml(*text).toUtf8()) < 0 || !file.commit()) return Result::NotShown;
    if (!show || !show(path)) return Result::NotShown;
    // Deleted when the session ends, which says QUIT.
    return session.remove(1) ? Result::Shown : Result::NotShown;
}

void DocEmailCheck::start(Input input, QObject* context, std::function<bool(const QString&)> show)
{
    QPointer<QObject> target(context);
    QThread* thread = QThread::create([input = std::move(input), target, show = std::move(show)] {
        QString notice;
        const Result result = run(input, [target, show](const QString& path) {
            // Shared, because the worker may stop waiting while the queued call still holds the
            // promise and sets it later.
            auto answer = std::make_shared<std::promise<bool>>();
            std::future<bool> shown = answer->get_future();
            QCoreApplication* app = QCoreApplication::instance();
            if (!app) return false;
            // The user-interface thread alone looks whether the window side is still there.
            ui::afterCalls(app, [answer, target, show, path] {
                answer->set_value(target && show ? show(path) : false);
            });
            // The window side answers at once as a rule; a program that is closing never will.
            for (int waited = 0; waited < 60000; waited += 100) {
                // Waits in slices of 100 ms, 600 of them making 60 seconds, so that a closing
                // program is noticed between slices. A later answer is ignored and the message
                // stays in the mailbox.
                if (shown.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) {
                    try {
                        return shown.get();
                    } catch (...) {
                        return false;  // the window went before it could answer
                    }
                }
                if (!QCoreApplication::instance() || QCoreApplication::closingDown()) return false;
            }
            return false;
        }, &notice);
        if (result != Result::NotSecure) return;
        if (QCoreApplication* app = QCoreApplication::instance())
            ui::afterCalls(app, [target, notice] {
                if (target) ui::showMessage(QStringLiteral("Внимание!"), notice);
            });
    });
    thread->setObjectName(QStringLiteral("DocEmailCheck"));
    // Nobody keeps the thread pointer, so the thread object frees itself once it has ended.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

}  // namespace quorvel::online
