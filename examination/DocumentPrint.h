#pragma once
// The steps that every printed document of the examination window shares, so that each document's print routine
// only builds and fills its own form. A document print uses it like this:
//
//     DocumentPrint print(window, DocKind::Recept);
//     if (!print.sheetStored(kMustSaveMessage, {"FIRSTRC_ID", "REP_NUM_1"})) return;  // refused, message shown
//     auto form = buildForm();            // a fresh form for every print
//     print.place(*form);                 // the kind's offsets
//     ... fill the form ...
//     print.output(*form, direct, copies);  // direct: panel locked, a failure told; else the preview
//
// The printer is the kind's printer of the workstation table (by name), the offsets are the kind's offsets of the
// program-wide state. Direct print and preview go through AmbListPrint's swappable functions, so a test records
// them instead of printing. The preview is modal and a child of the examination window: it never outlives the
// window, and a print routine that resumes after it asks `windowAlive()` before touching the window again.

#include <QPointer>
#include <QString>
#include <QStringList>

#include "shell/LocUser.h"

class QWidget;

namespace quorvel {

class TMDIChild;

namespace report {
class ReportForm;
}

class DocumentPrint {
public:
    DocumentPrint(TMDIChild& window, DocKind kind);
    // A document printed without the workstation's printer or offsets: its form's own margins on the system's
    // printer.
    explicit DocumentPrint(TMDIChild& window);

    // True when the window's sheet is stored: it is neither new nor without a key, and each of `columns` holds in
    // the window what the stored row holds (a link or number given in the window but not yet saved would print a
    // blank that matches nothing on record). Otherwise shows `message` (caption "Внимание") and returns false.
    bool sheetStored(const QString& message, const QStringList& columns = {}) const;

    const PrintPlacement& placement() const { return placement_; }
    // Moves every element of the form by the kind's offsets.
    void place(report::ReportForm& form) const;

    // Prints `copies` copies at once on the kind's printer with the window's button panel disabled meanwhile;
    // a failure shows AmbListPrint::kPrintError. True when it printed.
    bool print(const report::ReportForm& form, int copies = 1) const;
    // Shows the form in the preview over the window and returns when the preview closes.
    void preview(const report::ReportForm& form) const;
    // One of the two. Direct: as print(); preview: as preview(), true.
    bool output(const report::ReportForm& form, bool direct, int copies = 1) const;

    // False when the window was closed while a preview or message box was open.
    bool windowAlive() const { return !window_.isNull(); }

private:
    QPointer<TMDIChild> window_;
    PrintPlacement placement_;
};

}  // namespace quorvel
