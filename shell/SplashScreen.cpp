#include "shell/SplashScreen.h"

#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <future>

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

// The shapes drawn ahead on a helper thread, and the pixel ratio they were drawn for.
struct PreparedShapes {
    std::future<QImage> picture;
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
        return shapesPicture(QSize(kSplashWidth, kSplashHeight), devicePixelRatio);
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
        // The shapes drawn ahead serve the first window they were drawn for; otherwise they are drawn here.
        PreparedShapes& prepared = preparedShapes();
        if (prepared.picture.valid()) {
            const qreal preparedRatio = prepared.ratio;
            QImage shapes = prepared.picture.get();
            if (preparedRatio == ratio && shapes.size() == pixels) picture_ = std::move(shapes);
        }
        if (picture_.size() != pixels || picture_.devicePixelRatio() != ratio) picture_ = shapesPicture(size(), ratio);
        // The text, drawn glyph by glyph, comes once over the shapes.
        QPainter p(&picture_);
        p.setRenderHint(QPainter::Antialiasing);  // as the shapes were drawn
        paintText(p);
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
