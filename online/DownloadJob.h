#pragma once
// One press's downloads of the update window, on a thread of their own so that the window stays usable meanwhile:
// the files one after another, each judged by its signature as downloadUpdateFile does, until the first that fails.
// The window watches where it stands (the file in hand and its bytes) and may stop it; "finished" comes on the
// window's thread.

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>

#include "online/UpdateDownload.h"

class QThread;

namespace quorvel::online {

class DownloadJob : public QObject {
    Q_OBJECT
public:
    struct Item {
        QString name;
        bool withSignature = false;  // a program: its signature comes too, for the installer
    };

    // Everything the downloads need is fixed here, on the window's thread.
    DownloadJob(UpdateServer server, QString folder, QList<Item> items, QObject* parent = nullptr);
    // Stops a download still running and waits for its thread.
    ~DownloadJob() override;

    void start();
    // Asks the download under way to stop; it ends as Cancelled within about a second.
    void cancel();
    bool running() const;

    // Where it stands: the file in hand (from 1) and how much of it came.
    int current() const { return current_.load(); }
    int count() const { return int(items_.size()); }
    QString currentName() const;
    qint64 received() const { return received_.load(); }
    qint64 total() const { return total_.load(); }
    // The file in hand is in; its signature is awaited.
    bool awaitingSignature() const { return awaitingSignature_.load(); }

    // After finished: one result a file tried, in order; the last one is the first that was not Ok.
    const QList<DownloadResult>& results() const { return results_; }

signals:
    void finished();

private:
    void run();

    const UpdateServer server_;
    const QString folder_;
    const QList<Item> items_;
    QList<DownloadResult> results_;  // written by the thread, read once it has ended
    QThread* thread_ = nullptr;
    std::atomic<bool> cancelled_{false};
    std::atomic<int> current_{0};
    std::atomic<qint64> received_{0}, total_{0};
    std::atomic<bool> awaitingSignature_{false};
};

}  // namespace quorvel::online
