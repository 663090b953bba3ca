/*
 * Checks that a sheet matches its stored row, then places, prints or previews a document's form.
 * The refusal check comes first, then the offsets, then the output, which hands the form to the
 * replaceable functions of AmbListPrint. The window is held by a weak pointer, since it can close
 * while a message or a modal preview is open.
 */
#include "examination/DocumentPrint.h"

#include <QFrame>
#include <QRegularExpression>

#include "examination/AmbListPrint.h"
#include "examination/ExamWindow.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/report/ReportForm.h"
#include "platform/ui/Messages.h"
#include "shell/DataModule1.h"

namespace quorvel {

namespace {

const QString kAttention = QStringLiteral("Внимание");

// NULL and an empty text are one value in a field; numbers compare by their text.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // Only NULL and "" count as empty: a 0 differs from NULL, while 12 equals "12 " once trimmed.
    const bool aEmpty = a.isNull() || a.toString().isEmpty();
    const bool bEmpty = b.isNull() || b.toString().isEmpty();
    if (aEmpty || bEmpty) return aEmpty == bEmpty;
    return a.toString().trimmed() == b.toString().trimmed();
}

// The panel is usable again however the print ends.
class PanelLock {
public:
    explicit PanelLock(QWidget* panel) : panel_(panel)
    {
        if (panel_) panel_->setEnabled(false);
    }
    ~PanelLock()
    {
        if (panel_) panel_->setEnabled(true);
    }

private:
    // A QPointer, so the destructor skips a panel deleted while printing ran.
    QPointer<QWidget> panel_;
};

}  // namespace

DocumentPrint::DocumentPrint(TMDIChild& window, DocKind kind)
    : window_(&window), placement_(LocUser().placement(kind))
{
}

DocumentPrint::DocumentPrint(TMDIChild& window) : window_(&window) {}

bool DocumentPrint::sheetStored(const QString& message, const QStringList& columns) const
{
    TMDIChild* w = window_.data();
    if (!w || !w->AmbList.isOpen() || w->AmbList.state() == db::Table::State::Insert || w->sheetId() == 0) {
        ui::showMessage(kAttention, message);
        return false;
    }
    // Without columns only the sheet's existence is checked; unsaved edits in the window do not
    // refuse the print.
    if (columns.isEmpty()) return true;
    // The columns are the print routine's own names, never outside input; they are checked all the same.
    static const QRegularExpression identifier(QStringLiteral("^[A-Z_][A-Z0-9_]*$"));
    // Column names cannot be bound as parameters and are joined into the SQL text, so "REP_NUM_1"
    // passes and "rep num" throws before any query runs.
    for (const QString& c : columns)
        if (!identifier.match(c).hasMatch()) throw std::invalid_argument("not a column name");
    QVariantMap stored;
    try {
        stored = db::firstRow(w->dataModule().SanvoroDB,
                              QStringLiteral("SELECT %1 FROM AMBULATLIST WHERE AMBULLIST_ID = ?").arg(columns.join(u',')),
                              {w->sheetId()});
    } catch (const db::DbError&) {
        // A failed read ends like a missing row: the print is refused.
        stored.clear();
    }
    if (stored.isEmpty()) {
        ui::showMessage(kAttention, message);
        return false;
    }
    for (const QString& c : columns) {
        if (!sameValue(w->fieldValue(c), stored.value(c))) {
            ui::showMessage(kAttention, message);
            return false;
        }
    }
    return true;
}

void DocumentPrint::place(report::ReportForm& form) const
{
    form.setOffset(placement_.leftMm, placement_.topMm);
}

bool DocumentPrint::print(const report::ReportForm& form, int copies) const
{
    bool ok = false;
    {
        // The inner block ends the lock before the failure message, so the panel is already
        // enabled when the message shows.
        PanelLock lock(window_ ? window_->BtnPanel : nullptr);
        ok = AmbListPrint::printFunction()(form, placement_.printerName, copies);
    }
    if (!ok) ui::showMessage(kAttention, AmbListPrint::kPrintError);
    return ok;
}

void DocumentPrint::preview(const report::ReportForm& form) const
{
    AmbListPrint::previewFunction()(form, placement_.printerName, window_.data());
}

bool DocumentPrint::output(const report::ReportForm& form, bool direct, int copies) const
{
    if (direct) return print(form, copies);
    preview(form);
    // True here means only that the preview was shown, not that anything was printed.
    return true;
}

}  // namespace quorvel
