#pragma once
// The posts to the maker's web service that could not be delivered: an examination record or a referral whose
// post failed twice (or that was made while the computer was off line) waits here, in a folder of the user-data
// folder that only its owner can read, and is sent again, oldest first, before the next post of either kind.
// A delivered post is removed. Posts go out one at a time through deliver(), so the service receives them in
// the order they were made and two workers never send at once.

#include <QString>
#include <QStringList>

#include "online/MakerService.h"

namespace quorvel::online::outbox {

// The resources whose posts are kept; a kept file naming anything else is discarded unread.
inline constexpr const char* kKeptResources[] = {"RegAmbLNap.xml", "RegSIMPNap.xml"};

// The folder ("Outbox" in the user-data folder).
QString folder();
// The waiting posts' file names, oldest first.
QStringList pending();

// Sends what waits, oldest first, then request (to resource, the last part of its url). When something older
// cannot be delivered, request is kept without being tried, so that the order holds; when request itself fails
// twice, or online is false, it is kept. Blocks; runs on a worker thread.
PostOutcome deliver(const ServiceRequest& request, const QString& resource, bool online);

}  // namespace quorvel::online::outbox
