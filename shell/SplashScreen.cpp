#include "shell/SplashScreen.h"

#include <QDataStream>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <future>
#include <sys/stat.h>

#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "shell/CommonVarHelpers.h"

namespace quorvel {

namespace {

constexpr int kSplashWidth = 460;
constexpr int kSplashHeight = 260;

void paintShapes(QPainter& p, const QRect& rect)
{
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, rect.height());
    g.setColorAt(0, QColor(0x1f, 0x5f, 0x8b));
    g.setColorAt(1, QColor(0x0e, 0x33, 0x4f));
    p.fillRect(rect, g);

    // A simple emblem: a white cross in a ring.
    const QPointF c(90, rect.height() / 2.0);
    p.setPen(QPen(QColor(255, 255, 255, 200), 4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 46, 46);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(c.x() - 10, c.y() - 30, 20, 60), 3, 3);
    p.drawRoundedRect(QRectF(c.x() - 30, c.y() - 10, 60, 20), 3, 3);
}

// The shapes of a window of that size, in an image of that pixel ratio.
QImage shapesPicture(const QSize& size, qreal ratio)
{
    QImage picture((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    // The shapes are drawn in bands of a few rows: a fill of more than about a hundred rows at once is shared out
    // by Qt among helper threads, and the drawing would wait for them longer than it takes itself. Each band is
    // clipped, so the pixels are those of one pass over the whole window.
    constexpr int kBand = 32;
    QPainter p(&picture);
    const QRect rect(QPoint(0, 0), size);
    for (int y = 0; y < size.height(); y += kBand) {
        p.setClipRect(QRect(0, y, size.width(), kBand));
        paintShapes(p, rect);
    }
    return picture;
}

// The finished picture, text and all, is kept between runs: the text is the splash's dearest part (its two
// typefaces are the first the program loads), and the picture only changes with the screen's pixel ratio, the
// maker's name, the program and Qt. The file is only a copy: whatever is wrong with it, the window draws itself.
constexpr char kPictureMagic[] = "QUORVEL SPLASH PICTURE 1";

QString picturePath() { return Folders::join(Folders::cacheDir(), QStringLiteral("splash.picture")); }

// What the picture depends on. The program's file (its size and time) stands for the code that draws it.
QString pictureKey(qreal ratio, const QString& maker)
{
    struct stat program {};
    const bool known = ::stat("/proc/self/exe", &program) == 0;
    return QStringLiteral("%1|%2|%3|%4.%5|%6")
        .arg(ratio, 0, 'g', 6)
        .arg(QString::fromLatin1(qVersion()))
        .arg(known ? static_cast<qlonglong>(program.st_size) : -1)
        .arg(known ? static_cast<qlonglong>(program.st_mtim.tv_sec) : 0)
        .arg(known ? static_cast<qlonglong>(program.st_mtim.tv_nsec) : 0)
        .arg(maker);
}

// The kept picture when it was made for key and is whole; a null image otherwise.
QImage keptPicture(const QString& key, const QSize& pixels)
{
    QFile file(picturePath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_0);
    QByteArray magic, storedKey;
    qint32 width = 0, height = 0, bytesPerLine = 0, format = 0;
    in >> magic >> storedKey >> width >> height >> bytesPerLine >> format;
    if (in.status() != QDataStream::Ok || magic != kPictureMagic || storedKey != key.toUtf8() ||
        width != pixels.width() || height != pixels.height() || format != QImage::Format_ARGB32_Premultiplied)
        return {};
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull() || bytesPerLine != picture.bytesPerLine() ||
        file.size() - file.pos() != static_cast<qint64>(bytesPerLine) * height)
        return {};
    if (in.readRawData(reinterpret_cast<char*>(picture.bits()), static_cast<int>(picture.sizeInBytes())) !=
        picture.sizeInBytes())
        return {};
    return picture;
}

// Keeps the picture for the next run; a folder that cannot be written only means the next run draws it again.
void keepPicture(const QString& key, const QImage& picture)
{
    if (picture.format() != QImage::Format_ARGB32_Premultiplied || !Folders::ensure(Folders::cacheDir())) return;
    QSaveFile file(picturePath());
    if (!file.open(QIODevice::WriteOnly)) return;
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_0);
    out << QByteArray(kPictureMagic) << key.toUtf8() << qint32(picture.width()) << qint32(picture.height())
        << qint32(picture.bytesPerLine()) << qint32(picture.format());
    out.writeRawData(reinterpret_cast<const char*>(picture.constBits()), static_cast<int>(picture.sizeInBytes()));
    if (out.status() == QDataStream::Ok) file.commit();
}

// What the helper thread has ready: the kept picture when there is one for its key, else the shapes alone.
struct Ahead {
    QImage picture;
    QString key;  // the kept picture's key; empty with the shapes alone
};

// The work of the helper thread, and the pixel ratio it was done for.
struct PreparedShapes {
    std::future<Ahead> picture;
    qreal ratio = 0;
};

PreparedShapes& preparedShapes()
{
    static PreparedShapes prepared;
    return prepared;
}

}  // namespace

void TSplashScreen::prepareShapes(qreal devicePixelRatio)
{
    PreparedShapes& prepared = preparedShapes();
    if (prepared.picture.valid()) return;
    prepared.ratio = devicePixelRatio;
    prepared.picture = std::async(std::launch::async, [devicePixelRatio] {
        const QSize size(kSplashWidth, kSplashHeight);
        const QString key = pictureKey(devicePixelRatio, Settings::text(Settings::MakerName));
        QImage kept = keptPicture(key, (QSizeF(size) * devicePixelRatio).toSize());
        if (!kept.isNull()) {
            kept.setDevicePixelRatio(devicePixelRatio);
            return Ahead{kept, key};
        }
        return Ahead{shapesPicture(size, devicePixelRatio), {}};
    });
}

TSplashScreen::TSplashScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      maker_(Settings::text(Settings::MakerName))
{
    setObjectName(QStringLiteral("SplashScreen"));
    setFixedSize(kSplashWidth, kSplashHeight);
    SetWindowAlpha(this, 150);
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void TSplashScreen::paintEvent(QPaintEvent*)
{
    // The picture is drawn once into an image and only copied afterwards: start-up paints the window twice (at
    // its show and once more to be sure it is on the screen before the long creation phase).
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (picture_.size() != pixels || picture_.devicePixelRatio() != ratio) {
        // What was drawn ahead serves the first window it was drawn for; otherwise the window draws it here.
        const QString key = pictureKey(ratio, maker_);
        bool whole = false;
        PreparedShapes& prepared = preparedShapes();
        if (prepared.picture.valid()) {
            const qreal preparedRatio = prepared.ratio;
            Ahead ahead = prepared.picture.get();
            if (preparedRatio == ratio && ahead.picture.size() == pixels && (ahead.key.isEmpty() || ahead.key == key)) {
                whole = !ahead.key.isEmpty();
                picture_ = std::move(ahead.picture);
            }
        }
        if (!whole) {
            if (picture_.size() != pixels || picture_.devicePixelRatio() != ratio) picture_ = shapesPicture(size(), ratio);
            // The text, drawn glyph by glyph, comes once over the shapes.
            QPainter p(&picture_);
            p.setRenderHint(QPainter::Antialiasing);  // as the shapes were drawn
            paintText(p);
            p.end();
            keepPicture(key, picture_);
        }
    }
    QPainter(this).drawImage(QPoint(0, 0), picture_);
}

void TSplashScreen::paintText(QPainter& p)
{
    p.setPen(Qt::white);
    QFont title(QStringLiteral("Liberation Sans"), 34, QFont::Bold);
    p.setFont(title);
    p.drawText(QRect(160, 70, width() - 170, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quorvel"));
    QFont small(QStringLiteral("Liberation Sans"), 11);
    p.setFont(small);
    p.setPen(QColor(220, 230, 240));
    p.drawText(QRect(162, 130, width() - 170, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Амбулаторна практика"));
    if (!maker_.isEmpty())
        p.drawText(QRect(162, height() - 44, width() - 170, 24), Qt::AlignLeft | Qt::AlignVCenter, maker_);
}

}  // namespace quorvel
