/*
 * Lists the patients waiting for an examination and lets the user take one or remove one. The list
 * is read into entries_, and grid row i always shows entries_[i], so a double click or the remove
 * button finds its entry by row number. Taking hands the entry's values to onTake; removing
 * deletes it through receivedreferral and reads the list again.
 */
#include "examination/OrderPathForm.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/db/DbError.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Messages.h"

namespace quorvel {

namespace {
const QString kCaption = QStringLiteral("Внимание");
}

// The database is held by reference and must outlive the window. openList comes last because it
// fills the grid made above.
TOrderPathForm::TOrderPathForm(db::Database& db, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), db_(db)
{
    setObjectName(QStringLiteral("PathOrder"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Очакващи за преглед"));
    auto* v = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Очакващи за преглед"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* gv = new QVBoxLayout(group);
    DBGrid1 = new QTableWidget(0, 3, group);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->horizontalHeader()->hide();
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setColumnWidth(0, 28);
    DBGrid1->setColumnWidth(1, 130);
    gv->addWidget(DBGrid1);
    v->addWidget(group);
    BitBtn1 = new QPushButton(QStringLiteral("Премахни"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    v->addWidget(BitBtn1, 0, Qt::AlignRight);
    connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { DBGrid1DblClick(row); });
    ui::openRowsByReturn(DBGrid1);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    resize(360, 320);
    openList();
}

void TOrderPathForm::openList()
{
    const int current = DBGrid1->currentRow();
    // The key is saved before entries_ is cleared, since row numbers may shift with the new read.
    const QVariant currentKey = current >= 0 && current < int(entries_.size()) ? entries_[current].key() : QVariant();
    entries_.clear();
    if (db_.isConnected()) {
        try {
            entries_ = receivedreferral::waitingEntries(db_);
        } catch (const db::DbError& e) {
            ui::showMessage(kCaption, QStringLiteral("Списъкът на очакващите не може да бъде прочетен:\n") + e.message());
        }
    }
    DBGrid1->setRowCount(int(entries_.size()));
    // The first row is chosen unless the earlier key turns up again. If the entry on row 3 was
    // removed, its key is not found and the selection goes to row 0; an empty list selects
    // nothing.
    int select = entries_.empty() ? -1 : 0;
    for (int i = 0; i < int(entries_.size()); ++i) {
        const QVariantMap& e = entries_[i].values;
        const QVariant observed = e.value(QStringLiteral("OBSERVED"));
        // NULL counts as not examined; only the value 1 gives the tick.
        const bool examined = !observed.isNull() && observed.toInt() == 1;
        DBGrid1->setItem(i, 0, new QTableWidgetItem(examined ? QStringLiteral("✓") : QString()));
        DBGrid1->setItem(i, 1, new QTableWidgetItem(e.value(QStringLiteral("NAME")).toString().trimmed()));
        DBGrid1->setItem(i, 2, new QTableWidgetItem(e.value(QStringLiteral("FAMILI_NAME")).toString().trimmed()));
        if (!currentKey.isNull() && entries_[i].key() == currentKey) select = i;
    }
    if (select >= 0) DBGrid1->setCurrentCell(select, 1);
}

void TOrderPathForm::DBGrid1DblClick(int row)
{
    if (row < 0 || row >= int(entries_.size())) return;
    const QVariant key = entries_[row].key();
    // An entry without a key is not handed on, and the window stays open after a take.
    if (key.isNull() || !key.isValid()) return;
    if (onTake) onTake(entries_[row].values);
}

void TOrderPathForm::BitBtn1Click()
{
    // The row is checked again because the button can be pressed with an empty list, where
    // currentRow() is -1.
    const int row = DBGrid1->currentRow();
    if (!db_.isConnected() || row < 0 || row >= int(entries_.size())) return;
    const QVariant key = entries_[row].key();
    if (key.isNull() || !key.isValid()) return;
    try {
        receivedreferral::removeWaitingEntry(db_, key);
    } catch (const db::DbError& e) {
        ui::showMessage(kCaption, QStringLiteral("Записът не може да бъде премахнат:\n") + e.message());
    }
    // Read again after a failure too, so the grid follows the database and not the attempted
    // removal.
    openList();
}

}  // namespace quorvel
