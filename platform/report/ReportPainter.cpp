#include "platform/report/ReportPainter.h"

#include "platform/core/OwnerOnly.h"
#include "platform/report/TextFit.h"
#include "platform/ui/Messages.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace quorvel::report {

namespace {

constexpr double kMmPerInch = 25.4;

QPointer<QPrintPreviewDialog>& previewWindow() {
    static QPointer<QPrintPreviewDialog> dialog;
    return dialog;
}

QPageLayout fullPageLayout(const ReportForm& form) {
    const QPageSize size(form.paperSize() == PaperSize::A5       ? QPageSize::A5
                         : form.paperSize() == PaperSize::Letter ? QPageSize::Letter
                                                                 : QPageSize::A4);
    QPageLayout layout(size,
                       form.orientation() == Orientation::Portrait ? QPageLayout::Portrait : QPageLayout::Landscape,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter, QMarginsF(0, 0, 0, 0));
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

// A text at a fixed pitch: each character centred in its own slot, the row of slots placed by the element's
// horizontal alignment and cut at the element's rectangle.
void paintPitched(QPainter& painter, const Element& e, const QRectF& rect, double pitch)
{
    const QRectF r = rect.normalized();
    const QStringList chars = [&] {
        QStringList out;
        for (qsizetype i = 0; i < e.text.size(); ++i) {
            QString c(e.text[i]);
            if (e.text[i].isHighSurrogate() && i + 1 < e.text.size()) c += e.text[++i];
            out << c;
        }
        return out;
    }();
    const double width = pitch * chars.size();
    double x = r.left();
    if (e.alignment & Qt::AlignRight)
        x = r.right() - width;
    else if (e.alignment & Qt::AlignHCenter)
        x = r.left() + (r.width() - width) / 2;
    const int vertical = static_cast<int>(e.alignment & Qt::AlignVertical_Mask);
    painter.save();
    painter.setClipRect(r, Qt::IntersectClip);
    for (const QString& c : chars) {
        if (c != QLatin1String(" "))
            // A glyph may be wider than its half of a box: only the element's rectangle cuts it.
            painter.drawText(QRectF(x, r.top(), pitch, r.height()),
                             Qt::AlignHCenter | Qt::TextDontClip | (vertical ? vertical : Qt::AlignVCenter), c);
        x += pitch;
    }
    painter.restore();
}

// A text set by fitText: its lines at the size chosen there, in one or two columns, placed in the rectangle by
// the element's alignment. Lines that did not fit were left out by the fit, so nothing is cut here.
void paintFitted(QPainter& painter, const Element& e, const QRectF& rect, double dotsPerMm, double dotsPerMmY)
{
    const FittedText f = fitText(e);
    if (f.lines.isEmpty())
        return;
    const QRectF r = rect.normalized();
    painter.save();
    // A line that even the smallest size cannot hold ends at the box's side, not over the field beside it; a line
    // may stand a little above or below a low box (a name on its rule).
    painter.setClipRect(QRectF(r.left(), r.top() - r.height(), r.width(), 3 * r.height()), Qt::IntersectClip);
    painter.setFont(reportFont(e.font, f.pointSize));
    painter.setPen(e.color.isValid() ? e.color : QColor(Qt::black));
    const double spacing = f.lineSpacingMm * dotsPerMmY;
    const double gap = f.columnGapMm * dotsPerMm;
    const double columnWidth = (r.width() - gap * (f.columns - 1)) / f.columns;
    const int rows = std::min<int>(f.linesPerColumn, static_cast<int>(f.lines.size()));
    const double block = (rows - 1) * spacing + f.lineHeightMm * dotsPerMmY;
    double top = r.top();
    if (e.alignment & Qt::AlignBottom)
        top = r.bottom() - block;
    else if (e.alignment & Qt::AlignVCenter)
        top = r.top() + (r.height() - block) / 2;
    const int horizontal = static_cast<int>(e.alignment & Qt::AlignHorizontal_Mask);
    for (int i = 0; i < f.lines.size(); ++i) {
        const int column = i / std::max(1, f.linesPerColumn), row = i % std::max(1, f.linesPerColumn);
        const QRectF line(r.left() + column * (columnWidth + gap), top + row * spacing, columnWidth, spacing);
        painter.drawText(line, (horizontal ? horizontal : Qt::AlignLeft) | Qt::AlignTop | Qt::TextDontClip,
                         f.lines[i]);
    }
    painter.restore();
}

// A printed document holds patient data: the file a printer writes it to (a PDF, chosen in the print dialog or
// the preview) is its user's alone, made so while it is still empty, before a byte of the document is in it.
void ownerOnlyOutput(const QString& path)
{
    if (path.isEmpty()) return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) restrictToOwner(file);
}

}  // namespace

QString ReportPainter::fontFamily(const QString& family) {
    const QString f = family.trimmed();
    if (f.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    if (f.compare(QLatin1String("Times New Roman"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Serif");
    if (f.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Mono");
    return family;
}

void ReportPainter::paintPage(const ReportForm& form, int page, QPainter& painter) {
    const double dotsPerMm = painter.device()->logicalDpiX() / kMmPerInch;
    const double dotsPerMmY = painter.device()->logicalDpiY() / kMmPerInch;
    auto toDevice = [&](const QRectF& mm) {
        return QRectF(mm.x() * dotsPerMm, mm.y() * dotsPerMmY, mm.width() * dotsPerMm, mm.height() * dotsPerMmY);
    };
    auto pen = [&](double widthMm) {
        QPen p(Qt::black, std::max(1.0, widthMm * dotsPerMm));
        p.setCapStyle(Qt::FlatCap);
        p.setJoinStyle(Qt::MiterJoin);
        return p;
    };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const Element& e : form.elements(page)) {
        if (!e.enabled)
            continue;
        const QRectF r = toDevice(form.placedRect(e));
        switch (e.kind) {
        case Element::Kind::Text: {
            if (!e.text.isEmpty()) {
                QFont font(fontFamily(e.font.family));
                font.setPointSizeF(e.font.pointSize > 0 ? e.font.pointSize : 10.0);
                font.setBold(e.font.bold);
                font.setItalic(e.font.italic);
                font.setUnderline(e.font.underline);
                painter.setFont(font);
                painter.setPen(e.color.isValid() ? e.color : QColor(Qt::black));
                if (e.pitchMm > 0) {
                    paintPitched(painter, e, r, e.pitchMm * dotsPerMm);
                } else if (e.minPointSize > 0) {
                    paintFitted(painter, e, r, dotsPerMm, dotsPerMmY);
                } else {
                    int flags = static_cast<int>(e.alignment);
                    if (e.wordWrap) {
                        flags |= Qt::TextWordWrap;
                        // A text taller than its box keeps its beginning: it is cut at the bottom, never above.
                        const QRectF needed = painter.boundingRect(r.normalized(), flags, e.text);
                        if (needed.height() > r.normalized().height())
                            flags = (flags & ~static_cast<int>(Qt::AlignVertical_Mask)) | Qt::AlignTop;
                    }
                    // drawText keeps to the rectangle: a text longer than its field is cut there.
                    painter.drawText(r.normalized(), flags, e.text);
                }
            }
            if (e.frame) {
                painter.setPen(pen(e.lineWidthMm));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(r.normalized());
            }
            break;
        }
        case Element::Kind::Rule:
            painter.setPen(pen(e.lineWidthMm));
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        case Element::Kind::Box:
            painter.setPen(e.lineWidthMm > 0 ? pen(e.lineWidthMm) : QPen(Qt::NoPen));
            painter.setBrush(e.fill.isValid() ? QBrush(e.fill) : QBrush(Qt::NoBrush));
            painter.drawRect(r.normalized());
            if (e.cells > 1 && e.lineWidthMm > 0) {
                const QRectF box = r.normalized();
                const double w = box.width() / e.cells;
                for (int i = 1; i < e.cells; ++i)
                    painter.drawLine(QPointF(box.left() + i * w, box.top()), QPointF(box.left() + i * w, box.bottom()));
            }
            break;
        case Element::Kind::Image:
            if (!e.image.isNull())
                painter.drawImage(r.normalized(), e.image);
            break;
        }
    }
    painter.restore();
}

bool ReportPainter::paint(const ReportForm& form, QPagedPaintDevice& device, int copies) {
    if (auto* printer = dynamic_cast<QPrinter*>(&device))
        ownerOnlyOutput(printer->outputFileName());
    device.setPageLayout(fullPageLayout(form));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    bool first = true;
    for (int copy = 0; copy < std::max(1, copies); ++copy) {
        for (int page = 0; page < form.pageCount(); ++page) {
            if (!first && !device.newPage()) {
                painter.end();
                return false;
            }
            first = false;
            paintPage(form, page, painter);
        }
    }
    return painter.end();
}

QImage ReportPainter::renderPage(const ReportForm& form, int page, int dpi) {
    const QSizeF mm = form.pageSizeMm();
    QImage image(static_cast<int>(std::lround(mm.width() / kMmPerInch * dpi)),
                 static_cast<int>(std::lround(mm.height() / kMmPerInch * dpi)), QImage::Format_RGB32);
    const int dotsPerMeter = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(form, page, painter);
    painter.end();
    return image;
}

bool ReportPainter::writePdf(const ReportForm& form, const QString& path) {
    ownerOnlyOutput(path);
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("Quorvel"));
    return paint(form, writer);
}

QPrinterInfo ReportPainter::choosePrinter(const QString& printerName) {
    if (!printerName.trimmed().isEmpty()) {
        const QPrinterInfo named = QPrinterInfo::printerInfo(printerName);
        if (!named.isNull())
            return named;
    }
    const QPrinterInfo fallback = QPrinterInfo::defaultPrinter();
    if (!fallback.isNull())
        return fallback;
    const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
    return all.isEmpty() ? QPrinterInfo() : all.first();
}

ReportPainter::PrintDialogFunction& ReportPainter::printDialog() {
    static PrintDialogFunction f = [](QPrinter& printer, QWidget* parent) {
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Печат"));
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        return dialog.exec() == QDialog::Accepted;
    };
    return f;
}

ReportPainter::PrintResult ReportPainter::print(const ReportForm& form, const QString& printerName, int copies) {
    const QString wanted = printerName.trimmed();
    const QPrinterInfo info = wanted.isEmpty() ? choosePrinter(QString()) : QPrinterInfo::printerInfo(wanted);
    if (!info.isNull()) {
        QPrinter printer(info, QPrinter::HighResolution);
        return print(form, printer, copies);
    }
    // The printer the settings name is not on this workstation (or there is none at all): rather than fail, the
    // user chooses another one or a PDF file.
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageLayout(fullPageLayout(form));
    if (!printDialog() || !printDialog()(printer, QApplication::activeWindow()))
        return PrintResult::Cancelled;
    return print(form, printer, copies);
}

ReportPainter::PrintResult ReportPainter::print(const ReportForm& form, QPrinter& printer, int copies) {
    copies = std::max(1, copies);
    printer.setFullPage(true);
    printer.setCopyCount(copies);
    // Only a printer that really makes the copies itself reports a copy count above one back.
    const bool printerCopies = printer.supportsMultipleCopies() && printer.copyCount() == copies;
    if (!printerCopies)
        printer.setCopyCount(1);
    const bool ok = paint(form, printer, printerCopies ? 1 : copies);
    if (!ok || printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        return PrintResult::Failed;
    return PrintResult::Printed;
}

QPrintPreviewDialog* ReportPainter::preview(const ReportForm& form, const QString& printerName, bool modal,
                                            QWidget* parent) {
    if (QPrintPreviewDialog* open = previewWindow().data()) {
        open->showNormal();
        open->raise();
        open->activateWindow();
        return open;
    }

    auto* dialog = new QPrintPreviewDialog(parent);
    dialog->setObjectName(QStringLiteral("QRStandardPreview"));
    dialog->setWindowTitle(QStringLiteral("Преглед преди печат"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The preview has a close button only: no minimise or maximise on its title bar.
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog->resize(900, 1000);

    QPrinter* printer = dialog->printer();
    const QPrinterInfo info = choosePrinter(printerName);
    if (!info.isNull())
        printer->setPrinterName(info.printerName());
    printer->setFullPage(true);
    printer->setPageLayout(fullPageLayout(form));

    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog, [form](QPrinter* target) {
        // Copies asked for in the print dialog: the printer makes them, or the pages go that many times.
        const int copies = target->copyCount();
        const bool printerCopies = target->supportsMultipleCopies();
        paint(form, *target, printerCopies ? 1 : copies);
    });
    previewWindow() = dialog;

    if (modal) {
        dialog->exec();
        return nullptr;  // closed and deleted on close
    }
    dialog->show();
    return dialog;
}

QPrintPreviewDialog* ReportPainter::openPreview() {
    return previewWindow().data();
}

bool ReportPainter::closePreview() {
    QPrintPreviewDialog* open = previewWindow().data();
    if (!open)
        return false;
    open->close();
    return true;
}

}  // namespace quorvel::report
