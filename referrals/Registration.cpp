#include "referrals/Registration.h"

#include "examination/ReferralHooks.h"
#include "referrals/LKKMemberForm.h"
#include "referrals/ReferralEditor.h"
#include "referrals/ReferralPrint.h"
#include "referrals/TBolnichenF.h"
#include "referrals/TClinicProced.h"
#include "referrals/VSDNapReport.h"
#include "shell/FormRegistry.h"

namespace quorvel {

void registerReferralsObjects()
{
    referralhooks::OpenEditor = [](TMDIChild& owner, referralhooks::Group group, int slot) {
        return openReferralEditor(owner, group, slot);
    };
    referralhooks::PrintReferral = [](TMDIChild& owner, referralhooks::Group group, int slot) {
        if (group == referralhooks::Group::Tests) printTestReferral(owner, slot);
        else if (group == referralhooks::Group::Specialist) printSpecialistReferral(owner, slot);
        else printHighSpecReferral(owner, slot);
    };
    referralhooks::PrintHospitalisation = [](TMDIChild& owner) { printHospitalisation(owner); };
    referralhooks::OpenClinicProcedure = [](TMDIChild& owner) { openClinicProcedure(owner); };
    referralhooks::PrintClinicProcedure = [](TMDIChild& owner) { printClinicProcedure(owner); };
    referralhooks::OpenSickLeave = [](TMDIChild& owner) { openSickLeaveSheet(owner); };
    referralhooks::PrintSickLeave = [](TMDIChild& owner) { printSickLeave(owner); };
    referralhooks::PrintCommissionTalon = [](TMDIChild& owner) { printCommissionTalon(owner); };
    referralhooks::OpenCommissionMembers = [](TMDIChild& owner) { openCommissionMembers(owner); };
    FormRegistry::instance().registerFactory(QStringLiteral("VSDNapQuRep"), [] { return new TVSDNapQuRep; });
    registerReferralBlanks();
}

}  // namespace quorvel
