#pragma once
// Paints a ReportForm with QPainter: on a printer chosen by name, in the preview window, into a PDF file
// or an image. Every page is painted from the paper's corner (no device margins): the form's millimetre
// positions and the workstation's offsets alone decide where the ink lands, so that boxed fields line up
// with the fund's pre-printed blanks.

#include "platform/report/ReportForm.h"

#include <QImage>
#include <functional>
#include <QPrinterInfo>
#include <QString>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace quorvel::report {

class ReportPainter {
public:
    enum class PrintResult { Printed, NoPrinter, Failed, Cancelled };

    // The print dialog shown where the chosen printer is not installed on this workstation: it lets the user
    // take another printer or print to a PDF file. It sets the printer up and answers true to print, false when
    // the user cancels. Tests put their own answer here.
    using PrintDialogFunction = std::function<bool(QPrinter& printer, QWidget* parent)>;
    static PrintDialogFunction& printDialog();

    // The family actually drawn for a family named by a layout: the Windows core fonts are drawn with their
    // metric-compatible Liberation twins (Arial -> Liberation Sans); other names pass unchanged.
    static QString fontFamily(const QString& family);

    // Sets the device to the form's paper and orientation with no margins and paints all pages,
    // `copies` times in a row. False when painting could not start or the device reported an error.
    static bool paint(const ReportForm& form, QPagedPaintDevice& device, int copies = 1);
    // One page on a painter already begun on its device (positions use the device's resolution).
    static void paintPage(const ReportForm& form, int page, QPainter& painter);

    // A page as a white image at `dpi` dots per inch, paper-sized.
    static QImage renderPage(const ReportForm& form, int page, int dpi = 150);
    static bool writePdf(const ReportForm& form, const QString& path);

    // The printer with this name; when the name is empty or no longer installed, the system's default
    // printer (or else the first installed one). Null when the workstation has no printer at all.
    static QPrinterInfo choosePrinter(const QString& printerName);

    // Prints `copies` copies on the printer chosen by name (an empty name: the system's default printer). Where
    // that printer is not installed (a workstation without it, or without any printer) the print dialog is
    // offered instead, with its print to a file; Cancelled when the user closes it. A printer that fails returns
    // Failed and the caller reports it in its own words.
    static PrintResult print(const ReportForm& form, const QString& printerName, int copies = 1);
    // The same on a printer prepared by the caller (copies go to the printer when it can make them,
    // otherwise the pages are sent that many times).
    static PrintResult print(const ReportForm& form, QPrinter& printer, int copies = 1);

    // The preview window (objectName "QRStandardPreview"); there is one at a time: while one is open a
    // new request only brings it forward and returns it. Printing from the preview goes to the printer
    // chosen by name. With `modal` the call returns when the preview closes.
    static QPrintPreviewDialog* preview(const ReportForm& form, const QString& printerName, bool modal,
                                        QWidget* parent = nullptr);
    static QPrintPreviewDialog* openPreview();  // the open preview, or nullptr
    static bool closePreview();                 // closes the open preview; false when none was open
};

}  // namespace quorvel::report
