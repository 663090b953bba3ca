/*
 * Calls the shell's registration function and then one for each part in a fixed sequence, so a
 * part added here reaches both quorveldesk and the desk benchmark.
 */
#include "app/DeskParts.h"

#include "examination/Registration.h"
#include "fundreports/Registration.h"
#include "online/Registration.h"
#include "patients/Registration.h"
#include "prescriptions/Registration.h"
#include "referrals/Registration.h"
#include "registers/Registration.h"
#include "reports/Registration.h"
#include "shell/Startup.h"

namespace quorvel {

// Must run before the registry creates its rows: main calls it ahead of runDesk, DeskSession ahead
// of createRows.
void registerDeskParts()
{
    registerShellObjects();
    registerPatientsObjects();
    registerExaminationObjects();
    registerOnlineObjects();
    registerPrescriptionsObjects();
    registerReferralsObjects();
    registerRegistersObjects();
    registerFundReportsObjects();
    registerReportsObjects();
}

}  // namespace quorvel
