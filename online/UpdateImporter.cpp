/*
 * Holds the one installed importer behind a mutex; callers get a shared_ptr of their own, so
 * replacing it cannot destroy one still in use.
 */
#include "online/UpdateImporter.h"

#include <mutex>

namespace quorvel::online {

namespace {
std::mutex importerMutex;
std::shared_ptr<UpdateImporter> installedImporter;  // guarded by importerMutex
}  // namespace

void setUpdateImporter(std::shared_ptr<UpdateImporter> importer)
{
    std::lock_guard lock(importerMutex);
    installedImporter = std::move(importer);
}

std::shared_ptr<UpdateImporter> updateImporter()
{
    std::lock_guard lock(importerMutex);
    return installedImporter;
}

}  // namespace quorvel::online
