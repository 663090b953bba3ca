#pragma once
// Connects the referral editors to the examination window.

namespace quorvel {

void registerReferralsObjects();

}  // namespace quorvel
