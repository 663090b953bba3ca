/*
 * Paints the toolbar's pictures from plain shapes on a grid of 24 by 24 units and hands them out
 * as icons. prepareToolIcons() starts a thread that fills a vector of images; the next toolIcon()
 * collects that vector, and each call turns two images into an icon. Without that preparation
 * toolIcon() draws its picture itself, through the same drawnPicture() and draw(). Both functions
 * share one PreparedIcons object that has no lock, so they must be called from the same thread.
 */
#include "shell/MainFormIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <future>
#include <vector>

namespace quorvel {

namespace {

const QColor kInk(0x2b, 0x3a, 0x4a);
const QColor kBlue(0x2f, 0x6f, 0xb3);
const QColor kPaper(0xfb, 0xfb, 0xf7);
const QColor kGreen(0x2e, 0x9a, 0x47);
const QColor kRed(0xc8, 0x32, 0x2d);
const QColor kAmber(0xe0, 0x9a, 0x1b);

// With fold false, f is 0, the two points at the top right coincide and the outline is a plain
// rectangle. The painter keeps this pen and brush afterwards, so a caller sets its own before
// drawing on.
void page(QPainter& p, const QRectF& r, bool fold = true)
{
    QPainterPath path;
    const qreal f = fold ? 5 : 0;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - f, r.top());
    path.lineTo(r.right(), r.top() + f);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(kPaper);
    p.drawPath(path);
    if (fold) {
        p.setBrush(QColor(0xdd, 0xdd, 0xd5));
        // The corner path is left open: filling closes it by itself, while the pen skips the
        // diagonal that the page's outline has already drawn.
        QPainterPath corner;
        corner.moveTo(r.right() - f, r.top());
        corner.lineTo(r.right() - f, r.top() + f);
        corner.lineTo(r.right(), r.top() + f);
        p.drawPath(corner);
    }
}

// The last line is cut to 60 percent, like the end of a paragraph: n = 3 and w = 8 give lengths of
// 8, 8 and 4.8.
void textLines(QPainter& p, qreal x, qreal y, qreal w, int n, qreal step = 3)
{
    p.setPen(QPen(QColor(0x8a, 0x96, 0xa3), 1.2));
    for (int i = 0; i < n; ++i) p.drawLine(QPointF(x, y + i * step), QPointF(x + (i == n - 1 ? w * 0.6 : w), y + i * step));
}

void window(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(kInk, 1.1));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawRect(QRectF(r.left() + 0.6, r.top() + 0.6, r.width() - 1.2, 3.4));
}

void badge(QPainter& p, const QColor& c, const QPointF& centre, qreal radius)
{
    p.setPen(QPen(Qt::white, 1.2));
    p.setBrush(c);
    p.drawEllipse(centre, radius, radius);
}

// Later shapes cover earlier ones, so the order of calls within a case is the stacking order from
// back to front. Coordinates stay between 0 and 24; the painter's scale turns them into pixels.
void draw(QPainter& p, ToolIcon kind)
{
    switch (kind) {
    case ToolIcon::NewExamination:
        page(p, QRectF(4, 2, 13, 18));
        textLines(p, 6.5, 9, 8, 3);
        badge(p, kGreen, QPointF(17, 17), 5.5);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(17, 14), QPointF(17, 20));
        p.drawLine(QPointF(14, 17), QPointF(20, 17));
        break;
    case ToolIcon::Cut:
        p.setPen(QPen(kInk, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9.5, 15), QPointF(16, 2.5));
        p.drawLine(QPointF(14.5, 15), QPointF(8, 2.5));
        p.setPen(QPen(kRed, 1.8));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(7.5, 18), 3.5, 3.5);
        p.drawEllipse(QPointF(16.5, 18), 3.5, 3.5);
        break;
    case ToolIcon::Copy:
        page(p, QRectF(3, 2, 11, 14), false);
        page(p, QRectF(9, 7, 12, 15), false);
        textLines(p, 11.5, 11, 7, 3);
        break;
    case ToolIcon::Paste:
        p.setPen(QPen(QColor(0x7a, 0x52, 0x2a), 1.2));
        p.setBrush(QColor(0xc0, 0x8a, 0x4c));
        p.drawRoundedRect(QRectF(3, 4, 15, 18), 2, 2);
        p.setBrush(QColor(0x9a, 0xa4, 0xae));
        p.setPen(QPen(kInk, 1));
        p.drawRoundedRect(QRectF(7, 2, 7, 4), 1, 1);
        page(p, QRectF(10, 9, 11, 13), false);
        textLines(p, 12, 13, 7, 3);
        break;
    case ToolIcon::Cascade:
        window(p, QRectF(2, 2, 13, 10));
        window(p, QRectF(5.5, 6.5, 13, 10));
        window(p, QRectF(9, 11, 13, 10));
        break;
    case ToolIcon::TileHorizontal:
        window(p, QRectF(2, 2.5, 20, 8.5));
        window(p, QRectF(2, 13, 20, 8.5));
        break;
    case ToolIcon::TileVertical:
        window(p, QRectF(2, 2.5, 9, 19));
        window(p, QRectF(13, 2.5, 9, 19));
        break;
    case ToolIcon::SpentLimit:
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRect(QRectF(4, 13, 4, 8));
        p.drawRect(QRectF(10, 9, 4, 12));
        p.setBrush(kAmber);
        p.drawRect(QRectF(16, 5, 4, 16));
        // The bars stand on y = 21 with their tops at 13, 9 and 5, so the dashed line at 8 crosses
        // the amber bar alone.
        p.setPen(QPen(kRed, 1.6, Qt::DashLine));
        p.drawLine(QPointF(2, 8), QPointF(22, 8));
        p.setPen(QPen(kInk, 1.2));
        p.drawLine(QPointF(2, 21.5), QPointF(22, 21.5));
        break;
    case ToolIcon::PrintPersonalData:
        page(p, QRectF(7, 2, 10, 8), false);
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(0x8e, 0x99, 0xa6));
        p.drawRoundedRect(QRectF(2.5, 9, 19, 9), 2, 2);
        page(p, QRectF(6.5, 14, 11, 8), false);
        textLines(p, 8.5, 17, 7, 2, 2.5);
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawEllipse(QPointF(18.5, 11.8), 1.2, 1.2);
        break;
    // The braces give shield a scope of its own; without them the later case labels would jump
    // past its construction, which C++ forbids.
    case ToolIcon::HealthStatusCheck: {
        QPainterPath shield;
        shield.moveTo(12, 2);
        shield.lineTo(20.5, 5);
        shield.cubicTo(20.5, 13, 17, 19, 12, 22);
        shield.cubicTo(7, 19, 3.5, 13, 3.5, 5);
        shield.closeSubpath();
        p.setPen(QPen(QColor(0x1f, 0x6a, 0x35), 1.2));
        p.setBrush(kGreen);
        p.drawPath(shield);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(8, 12), QPointF(11, 15.5), QPointF(16.5, 8.5)}));
        break;
    }
    case ToolIcon::Patient:
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(12, 7.5), 4.5, 4.5);
        p.drawRoundedRect(QRectF(4, 13.5, 16, 9), 5, 5);
        break;
    case ToolIcon::Anamnesis:
        page(p, QRectF(4, 2, 16, 20));
        textLines(p, 7, 7, 10, 5);
        break;
    case ToolIcon::VisitKind:
        page(p, QRectF(4, 2, 16, 20), false);
        for (int i = 0; i < 3; ++i) {
            const qreal y = 7 + i * 5;
            p.setPen(QPen(kInk, 1));
            p.setBrush(i == 0 ? kGreen : kPaper);
            p.drawRect(QRectF(6.5, y - 1.8, 3.6, 3.6));
            p.setPen(QPen(QColor(0x8a, 0x96, 0xa3), 1.2));
            p.drawLine(QPointF(12, y), QPointF(17.5, y));
        }
        break;
    case ToolIcon::Referrals:
        page(p, QRectF(3, 3, 13, 17), false);
        textLines(p, 5.5, 8, 8, 3);
        p.setPen(QPen(kBlue, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(12, 17), QPointF(21, 17));
        p.drawPolyline(QPolygonF({QPointF(17.5, 13.5), QPointF(21, 17), QPointF(17.5, 20.5)}));
        break;
    case ToolIcon::Procedures:
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawRoundedRect(QRectF(9, 3, 6, 18), 1.5, 1.5);
        p.drawRoundedRect(QRectF(3, 9, 18, 6), 1.5, 1.5);
        break;
    case ToolIcon::SavePrint:
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
        p.setBrush(kPaper);
        p.drawRect(QRectF(6.5, 3, 11, 7));
        p.setBrush(QColor(0xd7, 0xdd, 0xe4));
        p.drawRect(QRectF(6, 13.5, 12, 7.5));
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawRect(QRectF(13.5, 4.5, 2.5, 4));
        break;
    case ToolIcon::Warning: {
        QPainterPath tri;
        tri.moveTo(12, 2.5);
        tri.lineTo(22, 20.5);
        tri.lineTo(2, 20.5);
        tri.closeSubpath();
        p.setPen(QPen(QColor(0x8a, 0x1c, 0x18), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(kRed);
        p.drawPath(tri);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 8), QPointF(12, 14));
        p.drawPoint(QPointF(12, 17.5));
        break;
    }
    }
}

// Right as long as Warning is the last enumerator: 16 + 1 = 17 kinds. A kind added after it would
// not be drawn ahead, and toolIcon() would draw it on demand.
constexpr int kIconCount = static_cast<int>(ToolIcon::Warning) + 1;
constexpr int kScales[] = {1, 2};

// One picture at one scale, as the toolbar's pixmaps hold it (a transparent pixmap is an image of this format).
QImage drawnPicture(ToolIcon kind, int scale)
{
    // A QImage may be painted outside the user-interface thread, unlike a QPixmap, so the helper
    // thread can run this. Its pixels start uninitialised, hence the fill.
    QImage image(24 * scale, 24 * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    draw(p, kind);
    p.end();
    return image;
}

// The pictures drawn ahead, every kind at every scale in order; empty until prepareToolIcons().
struct PreparedIcons {
    // Valid from prepareToolIcons() until the first toolIcon() after it takes the result; from
    // then on pictures holds it.
    std::future<std::vector<QImage>> drawing;
    std::vector<QImage> pictures;
};

PreparedIcons& preparedIcons()
{
    static PreparedIcons prepared;
    return prepared;
}

}  // namespace

void prepareToolIcons()
{
    PreparedIcons& prepared = preparedIcons();
    if (prepared.drawing.valid() || !prepared.pictures.empty()) return;
    // launch::async demands a thread of its own; the default policy could put the work off until
    // get() and so back onto the caller. The lambda fills a local vector, so no picture is shared
    // before the future hands it over.
    prepared.drawing = std::async(std::launch::async, [] {
        std::vector<QImage> pictures;
        for (int k = 0; k < kIconCount; ++k)
            for (int scale : kScales) pictures.push_back(drawnPicture(static_cast<ToolIcon>(k), scale));
        return pictures;
    });
}

QIcon toolIcon(ToolIcon kind)
{
    PreparedIcons& prepared = preparedIcons();
    // get() works once per future and leaves it invalid, so later calls skip this step and read
    // pictures directly.
    if (prepared.drawing.valid()) prepared.pictures = prepared.drawing.get();
    const int k = static_cast<int>(kind);
    QIcon icon;
    for (size_t s = 0; s < std::size(kScales); ++s) {
        // The index follows the loops in prepareToolIcons(), kind outside and scale inside:
        // Patient is 10, so its picture at scale 2 is 10 * 2 + 1 = 21. Both places must change
        // together.
        const size_t at = static_cast<size_t>(k) * std::size(kScales) + s;
        // The pixmaps are 24 and 48 pixels wide, and QIcon chooses between them by the size asked
        // for.
        icon.addPixmap(QPixmap::fromImage(at < prepared.pictures.size() ? prepared.pictures[at]
                                                                         : drawnPicture(kind, kScales[s])));
    }
    return icon;
}

}  // namespace quorvel
