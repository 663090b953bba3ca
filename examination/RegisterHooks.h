#pragma once
// Where the examination window hands a saved sheet's register offers to the registers, which are built on their
// own and install their functions when the program starts. Until then an offer is simply not made.

#include <functional>

#include "examination/SheetSave.h"

namespace quorvel::registerhooks {

// A saved dispensary examination whose patient has no entry for the lead diagnosis: opens "Данни за
// диспансеризация" with the saved sheet's number, without waiting.
inline std::function<void(const DispensaryOffer& offer)> OfferDispensary;

}  // namespace quorvel::registerhooks
