#include "shell/FontWarmUp.h"

#include <QFontDatabase>
#include <QImageReader>
#include <QStringList>
#include <dlfcn.h>

namespace quorvel {

FontWarmUp::FontWarmUp()
{
    // The font configuration library comes with Qt's own; without it there is nothing to read ahead.
    using FcInitFn = int (*)();
    auto* fcInit = reinterpret_cast<FcInitFn>(dlsym(RTLD_DEFAULT, "FcInit"));
    if (!fcInit) return;
    config_ = std::thread([fcInit] { fcInit(); });
}

void FontWarmUp::applicationReady()
{
    if (fonts_.joinable()) return;
    // The plugins are loaded once for the whole process, under the loader's own lock.
    images_ = std::thread([] { (void)QImageReader::supportedImageFormats(); });
    fonts_ = std::thread([this] {
        if (config_.joinable()) config_.join();
        // The font database is shared by all threads and guarded; the first text drawn waits for it.
        (void)QFontDatabase::families();
    });
}

void FontWarmUp::wait()
{
    if (images_.joinable()) images_.join();
    if (fonts_.joinable()) fonts_.join();
    if (config_.joinable()) config_.join();
}

}  // namespace quorvel
