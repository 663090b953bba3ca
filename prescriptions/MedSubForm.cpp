/*
 * Reads the active packages of one trade name from the local drug list and offers them in a small
 * tool window. The constructor takes the rows ready-made, copies their texts into the grid's model
 * and keeps the rows themselves for their keys. Grid row and vector index are the same number, so
 * a click becomes a key by index alone, and that key goes to the callback given at construction.
 */
#include "prescriptions/MedSubForm.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "examination/LocalCodes.h"
#include "platform/localdb/LocalTable.h"
#include "platform/ui/Keyboard.h"
#include "shell/DataModule1.h"

namespace quorvel {

namespace druglists {

std::vector<PackageRow> packagesOf(const QString& name)
{
    std::vector<PackageRow> out;
    if (name.isEmpty()) return out;
    // The texts are made ready for display here, while the key stays as the list returned it, to
    // be compared and handed on unchanged.
    const auto text = [](const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); };
    try {
        for (const QVariantList& r :
             localcodes::select(QStringLiteral("LocMedLi.db"),
                                QStringLiteral("SELECT MED_ID, QUANT_MED_MAT, PACK, MED_FORM FROM LocMedLi "
                                               "WHERE SELL_NAME = ? AND ACTIVE_MED = ? ORDER BY rowid"),
                                {name, kActiveFlag}))
            out.push_back({r[0], text(r[1]), text(r[2]), text(r[3])});
    } catch (const localdb::LocalError&) {
        // A failed read gives the same empty result as a name without packages, so the caller
        // cannot tell the two apart.
        out.clear();
    }
    return out;
}

}  // namespace druglists

TSubMedForm::TSubMedForm(QWidget* owner, const QString& caption, std::vector<PackageRow> rows, const QVariant& current,
                         std::function<void(const QVariant&)> chosen)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), rows_(std::move(rows)), chosen_(std::move(chosen))
{
    setObjectName(QStringLiteral("MedLHelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    model_ = new QStandardItemModel(0, 3, this);
    model_->setHorizontalHeaderLabels({QStringLiteral("Опаковка"), QStringLiteral("Форма"), QStringLiteral("Колич. в-во")});
    // Stays 0 when no key matches, so the first package is selected then.
    int currentRow = 0;
    for (const PackageRow& r : rows_) {
        // The count before the append is the index this row is about to get: with two rows in the
        // model, a match here gives 2.
        if (r.medId == current) currentRow = model_->rowCount();
        QList<QStandardItem*> items{new QStandardItem(r.pack), new QStandardItem(r.medForm), new QStandardItem(r.quantMedMat)};
        for (QStandardItem* i : items) i->setEditable(false);
        model_->appendRow(items);
    }
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(model_);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setColumnWidth(0, 70);
    DBGrid1->setColumnWidth(1, 150);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(DBGrid1);
    connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex& i) { choose(i.row()); });
    ui::openRowsByReturn(DBGrid1, ui::OpensBy::Click);
    resize(330, 121);
    if (owner) {
        const QRect o = owner->frameGeometry();
        // Needs the size set above: half of 330 by 121 moves the corner 165 left and 60 up from
        // the editor's centre.
        move(o.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    if (!rows_.empty()) DBGrid1->selectRow(currentRow);
}

void TSubMedForm::choose(int row)
{
    if (row < 0 || row >= int(rows_.size()) || !chosen_) return;
    // Selecting a row in code does not emit clicked, so this does not lead back into choose().
    DBGrid1->selectRow(row);
    chosen_(rows_[size_t(row)].medId);
}

}  // namespace quorvel
