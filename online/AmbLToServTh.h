#pragma once
// The worker that posts a specialist's examination record to the maker's web service (resource "RegAmbLNap.xml").

#include "online/RecordPoster.h"

namespace quorvel::online {

class AmbLToServTh : public RecordPoster {
public:
    static constexpr const char* kResource = "RegAmbLNap.xml";
    static constexpr const char* kBufferName = "SendSIMPBuf.xml";

    // Starts the worker for record (the XML elements without a declaration). User-interface thread only.
    static void post(const QString& record) { start(kResource, kBufferName, record); }
};

}  // namespace quorvel::online
