#pragma once
// The empty blanks that the print settings window prints when the user asks for a test print of a kind of
// document. The shell cannot include the parts of the program that own the documents, so each of them registers
// the blank of its kind when the program starts; a kind with no blank has no test print.
//
// A test print goes where a real print of the kind goes: to the printer stored in the workstation table and
// shifted by the kind's offsets of the program-wide state. Both outputs are functions a test may replace with a
// recorder, so that a test print runs without a printer or a modal preview.

#include <QString>
#include <functional>
#include <memory>

#include "shell/LocUser.h"

class QWidget;

namespace quorvel {

namespace report {
class ReportForm;
}

namespace testprints {

// Most blanks are shown in the preview; a blank meant to be printed at once (the prescription) goes straight to
// the printer.
enum class Output { Preview, Print };

// Builds the kind's empty blank: its fixed texts, lines and frames, and no data.
using BlankFactory = std::function<std::unique_ptr<report::ReportForm>()>;

void registerBlank(DocKind kind, BlankFactory factory, Output output = Output::Preview);
bool hasBlank(DocKind kind);
// A new blank of the kind; nullptr when none is registered.
std::unique_ptr<report::ReportForm> makeBlank(DocKind kind);
Output output(DocKind kind);
// Forgets every blank (tests).
void reset();

// Shows the form in the one preview window and returns when the preview closes.
using PreviewFunction = std::function<void(const report::ReportForm& form, const QString& printerName, QWidget* parent)>;
// Prints one copy on the printer with this name (empty: the system's default); false when it could not print.
using PrintFunction = std::function<bool(const report::ReportForm& form, const QString& printerName)>;

PreviewFunction& previewFunction();
PrintFunction& printFunction();

}  // namespace testprints
}  // namespace quorvel
