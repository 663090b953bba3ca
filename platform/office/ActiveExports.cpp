/*
 * Counts the live tokens of each kind in one atomic counter, so threads can ask exportRunning
 * without a lock.
 */
#include "platform/office/ActiveExports.h"

#include <atomic>

namespace quorvel::office {
namespace {
std::atomic<int> g_running[2];
}

ExportToken::ExportToken(ExportKind kind) : kind_(kind) { ++g_running[static_cast<int>(kind)]; }
ExportToken::~ExportToken() { --g_running[static_cast<int>(kind_)]; }

bool exportRunning(ExportKind kind) { return g_running[static_cast<int>(kind)] > 0; }

}  // namespace quorvel::office
