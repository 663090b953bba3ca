#include "referrals/Registration.h"

namespace quorvel {

void registerReferralsObjects()
{
}

}  // namespace quorvel
