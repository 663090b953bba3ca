// quorveldesk: the main program of the practice.
#include "examination/Registration.h"
#include "online/Registration.h"
#include "patients/Registration.h"
#include "shell/Application.h"
#include "shell/Startup.h"

int main(int argc, char** argv)
{
    quorvel::TApplication app(argc, argv);
    quorvel::prepareApplication(app);
    quorvel::registerShellObjects();
    quorvel::registerPatientsObjects();
    quorvel::registerExaminationObjects();
    quorvel::registerOnlineObjects();
    return quorvel::runDesk(app);
}
