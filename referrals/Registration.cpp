#include "referrals/Registration.h"

#include "examination/ReferralHooks.h"
#include "referrals/ReferralEditor.h"

namespace quorvel {

void registerReferralsObjects()
{
    referralhooks::OpenEditor = [](TMDIChild& owner, referralhooks::Group group, int slot) {
        return openReferralEditor(owner, group, slot);
    };
}

}  // namespace quorvel
