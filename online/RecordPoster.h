#pragma once
// A worker that posts one record to a resource of the maker's web service. It gets its own copy of the record and
// everything else it needs when it is created, so a later save or print cannot change what it sends; it starts at
// once, is waited for by nobody and deletes itself when done. When no service host is set it sends nothing. A post
// that fails twice, or one made while off line, waits in the outbox (online/Outbox.h) and goes out before the next
// post of either kind; nobody is told.

#include <QByteArray>
#include <QString>
#include <QThread>

#include "online/MakerService.h"

namespace quorvel::online {

class RecordPoster : public QThread {
    Q_OBJECT
public:
    static constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

    // The body as it goes out: the declaration, then the record, in UTF-8 as the declaration says.
    static QByteArray body(const QString& record);

    // Tests: waits until every record worker started so far has finished; false after ms.
    static bool waitForIdle(int ms);

protected:
    // Creates the worker for record (the XML elements without a declaration) and starts it. User-interface thread
    // only: the endpoint and the proxy are taken from the settings here.
    static void start(const char* resource, const char* bufferName, const QString& record);

    void run() override;

private:
    RecordPoster(ServiceRequest request, QString resource);
    ServiceRequest request_;
    QString resource_;
};

}  // namespace quorvel::online
