#pragma once
// The worker that posts the record of a printed referral to a specialist to the maker's web service (resource
// "RegSIMPNap.xml"); a second print a moment later cannot change what the first one sends.

#include "online/RecordPoster.h"

namespace quorvel::online {

class NapToServerThread : public RecordPoster {
public:
    static constexpr const char* kResource = "RegSIMPNap.xml";
    static constexpr const char* kBufferName = "SendSIMPBuf.xml";

    // Starts the worker for record (the XML elements without a declaration). User-interface thread only.
    static void post(const QString& record) { start(kResource, kBufferName, record); }
};

}  // namespace quorvel::online
