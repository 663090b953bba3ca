/*
 * Keeps a table from each document kind to the function that builds its blank and the output it
 * goes to, plus two replaceable output functions. All three are function-local statics, made on
 * first use, so a blank can be registered even from another file's static initialiser.
 */
#include "shell/TestPrints.h"

#include <map>

#include "platform/report/ReportForm.h"
#include "platform/report/ReportPainter.h"

namespace quorvel::testprints {

namespace {

struct Entry {
    BlankFactory factory;
    Output output = Output::Preview;
};

std::map<DocKind, Entry>& entries()
{
    static std::map<DocKind, Entry> e;
    return e;
}

void showPreview(const report::ReportForm& form, const QString& printerName, QWidget* parent)
{
    report::ReportPainter::preview(form, printerName, true, parent);
}

bool printNow(const report::ReportForm& form, const QString& printerName)
{
    const auto result = report::ReportPainter::print(form, printerName);
    // Cancelling counts as success, so false is left for a print that failed.
    return result == report::ReportPainter::PrintResult::Printed || result == report::ReportPainter::PrintResult::Cancelled;
}

}  // namespace

void registerBlank(DocKind kind, BlankFactory factory, Output output)
{
    // Registering a kind again replaces its blank; an empty factory removes the kind, so no stored
    // factory is empty.
    if (factory) entries()[kind] = Entry{std::move(factory), output};
    else entries().erase(kind);
}

bool hasBlank(DocKind kind) { return entries().count(kind) != 0; }

std::unique_ptr<report::ReportForm> makeBlank(DocKind kind)
{
    const auto it = entries().find(kind);
    return it == entries().end() ? nullptr : it->second.factory();
}

Output output(DocKind kind)
{
    const auto it = entries().find(kind);
    return it == entries().end() ? Output::Preview : it->second.output;
}

void reset() { entries().clear(); }

PreviewFunction& previewFunction()
{
    // Callers get a reference, so assigning to it changes later calls; reset() does not restore
    // the default.
    static PreviewFunction f = showPreview;
    return f;
}

PrintFunction& printFunction()
{
    static PrintFunction f = printNow;
    return f;
}

}  // namespace quorvel::testprints
