#pragma once
// The worker that asks the maker's web service (resource "GetSIMPNap.xml") whether a general practitioner has
// issued an electronic referral for the patient a specialist is starting a new sheet for. It gets its request
// and the asking examination window when it is created, starts at once and is waited for by nobody. An answer
// that names the referring practice and doctor goes to the window "Направление" (TSimpNapReceiveForm) on the
// user-interface thread; anything else ends the exchange without a word.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QWidget>

#include "online/MakerService.h"

namespace quorvel::online {

// The values of one referral answer. The answer is flat text, read the way the service writes it: each value is
// what stands between the first "<TAG>" and the first "</TAG>" of the whole answer, empty when either is absent.
struct ReceivedReferral {
    QString DOCRCZ, DOCUIN, FNAME, FAMNAME, UINZAM, ZAMNAET, CODESPEC, NAPNUM, NAPDATE, AMBLNUM, SENDTYPE;

    static ReceivedReferral fromAnswer(const QByteArray& utf8);
    // Both identifiers of the referring doctor are there: the only answer worth showing.
    bool usable() const { return !DOCRCZ.isEmpty() && !DOCUIN.isEmpty(); }
};

class GetSIMPNapThread : public QThread {
    Q_OBJECT
public:
    static constexpr const char* kResource = "GetSIMPNap.xml";
    static constexpr const char* kBufferName = "GetSIMPBuf.xml";

    // Creates the worker for request (its XML elements, without a declaration) and starts it. User-interface
    // thread only: the endpoint and the proxy are taken from the settings here.
    static void request(const QString& xml, QPointer<QWidget> asking);

    // Tests: waits until every worker started so far has finished and its answer has been handed over.
    static bool waitForIdle(int ms);

protected:
    void run() override;

private:
    GetSIMPNapThread(ServiceRequest request, QPointer<QWidget> asking);
    ServiceRequest request_;
    QPointer<QWidget> asking_;  // read on the user-interface thread only
};

}  // namespace quorvel::online
