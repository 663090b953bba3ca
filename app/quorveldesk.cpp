// quorveldesk: the main program of the practice.
#include "examination/Registration.h"
#include "fundreports/Registration.h"
#include "online/Registration.h"
#include "platform/os/HeapRetention.h"
#include "patients/Registration.h"
#include "prescriptions/Registration.h"
#include "referrals/Registration.h"
#include "registers/Registration.h"
#include "reports/Registration.h"
#include "shell/Application.h"
#include "shell/FontWarmUp.h"
#include "shell/FormRegistry.h"
#include "shell/Startup.h"

int main(int argc, char** argv)
{
    quorvel::os::keepFreedHeap();
    const long long entered = quorvel::startuptiming::enabled() ? quorvel::startuptiming::nowNs() : 0;
    quorvel::startuptiming::record(QStringLiteral("main"), entered);
    long long mark = quorvel::startuptiming::enabled() ? quorvel::startuptiming::nowNs() : 0;
    quorvel::FontWarmUp fonts;  // reads the font configuration while the application object is built
    quorvel::TApplication app(argc, argv);
    fonts.applicationReady();
    quorvel::prepareApplication(app);
    quorvel::registerShellObjects();
    quorvel::registerPatientsObjects();
    quorvel::registerExaminationObjects();
    quorvel::registerOnlineObjects();
    quorvel::registerPrescriptionsObjects();
    quorvel::registerReferralsObjects();
    quorvel::registerRegistersObjects();
    quorvel::registerFundReportsObjects();
    quorvel::registerReportsObjects();
    quorvel::startuptiming::record(QStringLiteral("application and registration"), mark);
    const int rc = quorvel::runDesk(app);
    fonts.wait();
    return rc;
}
