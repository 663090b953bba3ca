#include "referrals/Registration.h"

#include "examination/ReferralHooks.h"
#include "referrals/ReferralEditor.h"
#include "referrals/ReferralPrint.h"

namespace quorvel {

void registerReferralsObjects()
{
    referralhooks::OpenEditor = [](TMDIChild& owner, referralhooks::Group group, int slot) {
        return openReferralEditor(owner, group, slot);
    };
    referralhooks::PrintReferral = [](TMDIChild& owner, referralhooks::Group group, int slot) {
        if (group == referralhooks::Group::Tests) printTestReferral(owner, slot);
        else if (group == referralhooks::Group::Specialist) printSpecialistReferral(owner, slot);
    };
    registerReferralBlanks();
}

}  // namespace quorvel
