/*
 * Sends posts one at a time and stores on disk those that do not get through. deliver() first
 * works through the files listed by pending(), then sends the new request, and passes it to keep()
 * if it was not delivered. The first older post that fails stops the run, so the new request joins
 * the queue behind it. g_sending is held for the whole of deliver(), network time included, so a
 * second worker waits its turn.
 */
#include "online/Outbox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSaveFile>
#include <atomic>

#include "platform/core/Folders.h"

namespace quorvel::online::outbox {

namespace {

QMutex g_sending;
// Tells apart posts kept within the same millisecond; it starts again from 0 with each run of the
// program.
std::atomic<quint32> g_sequence{0};

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerDir = kOwnerFile | QFileDevice::ExeOwner;

bool isKept(const QByteArray& resource)
{
    for (const char* r : kKeptResources)
        if (resource == r) return true;
    return false;
}

// One file a post: the resource on the first line, the body after it. The name sorts by the time it was kept,
// then by the order within this run.
bool keep(const QString& resource, const QByteArray& body)
{
    const QString dir = folder();
    if (!Folders::ensure(dir)) return false;
    QFile::setPermissions(dir, kOwnerDir);
    // Both numbers are padded with zeros because pending() sorts by name: unpadded, sequence 10
    // would come before 9.
    const QString name = QStringLiteral("%1-%2.post")
                             .arg(QDateTime::currentMSecsSinceEpoch(), 14, 10, QLatin1Char('0'))
                             .arg(g_sequence++, 10, 10, QLatin1Char('0'));
    // QSaveFile puts the file under its final name only in commit(), so pending() does not meet a
    // half-written post. commit() also fails after a failed write, which is why the writes are not
    // checked one by one.
    QSaveFile file(Folders::join(dir, name));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(kOwnerFile);
    file.write(resource.toLatin1() + '\n');
    file.write(body);
    return file.commit();
}

}  // namespace

QString folder()
{
    return Folders::join(Folders::userDataDir(), QStringLiteral("Outbox"));
}

QStringList pending()
{
    return QDir(folder()).entryList({QStringLiteral("*.post")}, QDir::Files, QDir::Name);
}

PostOutcome deliver(const ServiceRequest& request, const QString& resource, bool online)
{
    QMutexLocker lock(&g_sending);
    PostOutcome outcome;
    // The part of the url before the resource, to which the resource of a kept post is added. A
    // url that does not end with the resource gives an empty base: nothing is sent and the request
    // is kept.
    const QString base = request.url.endsWith(resource) ? request.url.chopped(resource.size()) : QString();
    bool clear = online && !base.isEmpty();
    if (clear) {
        for (const QString& name : pending()) {
            const QString path = Folders::join(folder(), name);
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) continue;
            QByteArray kept = file.readAll();
            file.close();
            const qsizetype eol = kept.indexOf('\n');
            const QByteArray keptResource = eol < 0 ? QByteArray() : kept.left(eol);
            if (!isKept(keptResource)) {
                QFile::remove(path);  // not one of ours: nothing to send it to
                continue;
            }
            ServiceRequest again = request;
            again.url = base + QString::fromLatin1(keptResource);
            again.body = kept.mid(eol + 1);
            const PostOutcome sent = postRequest(again);
            outcome.attempts += sent.attempts;
            if (!sent.delivered) {
                outcome.error = sent.error;
                outcome.notSecure = sent.notSecure;
                clear = false;
                break;
            }
            QFile::remove(path);
        }
    }
    if (clear) {
        const PostOutcome own = postRequest(request);
        outcome.delivered = own.delivered;
        outcome.attempts += own.attempts;
        outcome.error = own.error;
        outcome.answer = own.answer;
        outcome.notSecure = own.notSecure;
    }
    if (!outcome.delivered && !keep(resource, request.body))
        outcome.error = QStringLiteral("Изпращането не бе възможно, а записът не може да бъде запазен за по-късно.");
    return outcome;
}

}  // namespace quorvel::online::outbox
