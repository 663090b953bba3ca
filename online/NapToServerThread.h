#pragma once
// The worker that posts the record of a printed referral to a specialist to the maker's web service (resource
// "RegSIMPNap.xml"). It gets its own copy of the record and everything else it needs when it is created, so a
// second print a moment later cannot change what the first one sends; it starts at once, is waited for by nobody
// and deletes itself when done. While the computer is off line, or when no service host is set, it sends nothing.
// A post that fails twice is dropped without a message.

#include <QString>
#include <QThread>

#include "online/MakerService.h"

namespace quorvel::online {

class NapToServerThread : public QThread {
    Q_OBJECT
public:
    static constexpr const char* kResource = "RegSIMPNap.xml";
    static constexpr const char* kBufferName = "SendSIMPBuf.xml";
    static constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

    // Creates the worker for record (the XML elements without a declaration) and starts it. User-interface
    // thread only: the endpoint and the proxy are taken from the settings here.
    static void post(const QString& record);

    // The body as it goes out: the declaration, then the record, in UTF-8 as the declaration says.
    static QByteArray body(const QString& record);

    // Tests: waits until every worker started so far has finished; false after ms.
    static bool waitForIdle(int ms);

protected:
    void run() override;

private:
    explicit NapToServerThread(ServiceRequest request);
    ServiceRequest request_;
};

}  // namespace quorvel::online
