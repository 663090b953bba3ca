#include "shell/FontWarmUp.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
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
    painting_ = std::thread([] {
        // An anti-aliased ring of the splash window's size, into an image of this thread's own.
        QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 4));
        p.drawEllipse(QPointF(64, 64), 46, 46);
    });
    fonts_ = std::thread([this] {
        if (config_.joinable()) config_.join();
        // The font database is shared by all threads and guarded; the first text drawn waits for it.
        (void)QFontDatabase::families();
    });
}

void FontWarmUp::wait()
{
    if (painting_.joinable()) painting_.join();
    if (fonts_.joinable()) fonts_.join();
    if (config_.joinable()) config_.join();
}

}  // namespace quorvel
