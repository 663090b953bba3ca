/*
 * Lists a patient's earlier prescriptions and passes a chosen one to the open editor. list() first
 * gathers prescription keys from the slots of the examinations and then reads the drug lines key
 * by key. The window lays the result out in a grid of fixed size and notes each row's key in
 * OldRpIds, where the index is the grid row. A double click hands over that key alone; read()
 * fetches one prescription's complete lines by key, as the grid rows hold only codes, names and
 * days.
 */
#include "prescriptions/OldRecept.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "examination/AmbSheet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Keyboard.h"
#include "prescriptions/PrescriptionRecords.h"
#include "prescriptions/ReceptForm.h"

namespace quorvel {

namespace {

// Text made of blanks counts as empty too, so such a DAYS value shows as nothing and not as 0.
bool isEmpty(const QVariant& v) { return !v.isValid() || v.isNull() || v.toString().trimmed().isEmpty(); }

}  // namespace

namespace oldprescriptions {

namespace {

// The order of these names fixes the field numbers in list(): the date is field 0 and the slot
// links follow from field 1.
QString slotColumns()
{
    QStringList c;
    for (const auto& s : AmbSheet::kPrescriptionSlots) c << QLatin1String(s.link);
    return c.join(QStringLiteral(", "));
}

}  // namespace

std::vector<Row> list(db::Database& db, const QVariant& patientId, const QDate& today)
{
    std::vector<Row> rows;
    if (isEmpty(patientId)) return rows;
    db::Transaction tra(db, db::TransactionParams::report());
    tra.start();
    // Examinations first, slot keys in slot order, until the row limit falls at an examination's boundary. The date
    // is compared as an expression so that the patient's own index is read, not the date index over every sheet.
    struct Pending {
        int key;
        QDate date;
    };
    std::vector<Pending> keys;
    {
        db::Query q(db, tra);
        // Of two examinations on the same day, the one with the higher key comes first.
        q.setSql(QStringLiteral("SELECT OBSERV_DATA, ") + slotColumns() +
                 QStringLiteral(" FROM AMBULATLIST WHERE PATIENT_ID = ? AND OBSERV_DATA + 0 < ? "
                                "ORDER BY OBSERV_DATA DESC, AMBULLIST_ID DESC"));
        q.setParams({patientId, today});
        // The limit is tested only between examinations. With 43 keys gathered one more is still
        // begun, and even nine filled slots bring the total to 52, within the grid's 53 rows.
        for (q.open(); !q.eof() && int(keys.size()) < kStartBelow; q.next()) {
            const QDate date = q.field(0).toDate();
            for (int s = 1; s <= 9; ++s)
                if (!q.field(s).isNull()) keys.push_back({q.field(s).toInt(), date});
        }
        q.close();
    }
    db::Query line(db, tra);
    // One statement serves all the keys, with only its parameter changing. The outer joins keep
    // the prescription's row when a drug line, its drug or its diagnosis is absent.
    line.setSql(QStringLiteral(
        "SELECT K1.MKB_CODE, M1.SELL_NAME, L1.DAYS, K2.MKB_CODE, M2.SELL_NAME, L2.DAYS, K3.MKB_CODE, M3.SELL_NAME, L3.DAYS "
        "FROM RPFORM F "
        "LEFT JOIN RPMED L1 ON L1.RPMED_ID = F.MED1_ID LEFT JOIN MEDLIST M1 ON M1.MED_ID = L1.MED_ID "
        "LEFT JOIN MKB_CODE K1 ON K1.MKB_ID = L1.MKB_ID "
        "LEFT JOIN RPMED L2 ON L2.RPMED_ID = F.MED2_ID LEFT JOIN MEDLIST M2 ON M2.MED_ID = L2.MED_ID "
        "LEFT JOIN MKB_CODE K2 ON K2.MKB_ID = L2.MKB_ID "
        "LEFT JOIN RPMED L3 ON L3.RPMED_ID = F.MED3_ID LEFT JOIN MEDLIST M3 ON M3.MED_ID = L3.MED_ID "
        "LEFT JOIN MKB_CODE K3 ON K3.MKB_ID = L3.MKB_ID WHERE F.RPFORM_ID = ?"));
    for (const Pending& p : keys) {
        Row r;
        r.rpformId = p.key;
        r.date = p.date;
        line.setParams({p.key});
        line.open();
        if (!line.eof()) {
            // Each drug line takes three fields, so the second one (k = 1) is read from fields 3,
            // 4 and 5.
            for (int k = 0; k < 3; ++k) {
                const QVariant code = line.field(3 * k), name = line.field(3 * k + 1);
                // A line shows only when its drug and its diagnosis are both on record.
                if (code.isNull() || name.isNull()) continue;
                r.mkbCode[k] = code.toString().trimmed();
                r.sellName[k] = name.toString().trimmed();
                r.days[k] = line.field(3 * k + 2);
            }
        }
        line.close();
        // Added even when nothing was found for the key, so the prescription keeps its row and
        // date with empty drug cells.
        rows.push_back(std::move(r));
    }
    tra.commit();
    return rows;
}

std::optional<Copied> read(db::Database& db, int rpformId)
{
    // Zero marks a grid row without a prescription, so it is turned away before a transaction is
    // opened.
    if (rpformId <= 0) return std::nullopt;
    db::Transaction tra(db, db::TransactionParams::report());
    tra.start();
    const QVariantMap form = db::firstRow(tra, QStringLiteral("SELECT * FROM RPFORM WHERE RPFORM_ID = ?"), {rpformId});
    if (form.isEmpty()) return std::nullopt;
    Copied c;
    c.protocolNumber = form.value(QStringLiteral("PROTOK_NUM"));
    c.protocolDate = form.value(QStringLiteral("PROTOK_DATE"));
    for (int k = 0; k < 3; ++k) {
        const QVariant key = form.value(QLatin1String(drugLineLink(k + 1)));
        // A missing link gives an empty map, and the loop below then stores an invalid value under
        // each of the six names. The receiver so finds the same names in all three lines, filled
        // or not.
        const QVariantMap l = key.isNull() ? QVariantMap()
                                           : db::firstRow(tra, QStringLiteral("SELECT * FROM RPMED WHERE RPMED_ID = ?"), {key});
        for (const char* col : {"GENZAM", "PACK_NUM", "DAYS", "MKB_ID", "SIGNATURE", "MED_ID"})
            c.lines[k][QLatin1String(col)] = l.value(QLatin1String(col));
    }
    tra.commit();
    return c;
}

}  // namespace oldprescriptions

TOldRecept::TOldRecept(TRecept& editor, std::vector<oldprescriptions::Row> rows)
    : QWidget(&editor, Qt::Tool | Qt::WindowStaysOnTopHint), editor_(&editor)
{
    using namespace oldprescriptions;
    setObjectName(QStringLiteral("OldRep"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Рецепти от последния амбулаторен лист"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    // Row 0 holds the titles, since the real header is hidden. The prescriptions therefore start
    // at row 1, the same index OldRpIds uses.
    StringGrid1 = new QTableWidget(kRows + 1, 11);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    QFont small = StringGrid1->font();
    small.setPointSizeF(7);
    StringGrid1->setFont(small);
    const int widths[] = {64, 32, 103, 34, 35, 110, 33, 32, 91, 32, 51};
    for (int c = 0; c < 11; ++c) StringGrid1->setColumnWidth(c, widths[c]);
    for (int r = 0; r <= kRows; ++r) StringGrid1->setRowHeight(r, 16);
    const auto put = [this](int r, int c, const QString& t) { StringGrid1->setItem(r, c, new QTableWidgetItem(t)); };
    for (int r = 0; r <= kRows; ++r)
        for (int c = 0; c < 11; ++c) put(r, c, QString());
    const char* titles[] = {"", "МКБ", "Лекарство", "за дни", "МКБ", "Лекарство", "за дни", "МКБ", "Лекарство", "за дни", "Дата"};
    for (int c = 1; c < 11; ++c) put(0, c, QString::fromUtf8(titles[c]));
    for (int r = 1; r <= kRows; ++r) put(r, 0, QStringLiteral("Рецепта %1").arg(r));
    int r = 1;
    for (const Row& row : rows) {
        // list() stays within the grid, but the constructor takes any vector, and a row past kRows
        // would write beyond OldRpIds.
        if (r > kRows) break;
        OldRpIds[r] = row.rpformId;
        for (int k = 0; k < 3; ++k) {
            // Three columns for each drug line after the row's label: the third line (k = 2) fills
            // columns 7, 8 and 9, which leaves column 10 for the date.
            put(r, 1 + 3 * k, row.mkbCode[k]);
            put(r, 2 + 3 * k, row.sellName[k]);
            put(r, 3 + 3 * k, isEmpty(row.days[k]) ? QString() : QString::number(row.days[k].toInt()));
        }
        if (row.date.isValid()) put(r, 10, row.date.toString(QStringLiteral("dd.MM.yyyy")));
        ++r;
    }
    // The layout makes the grid a child of this window, which then frees it.
    v->addWidget(StringGrid1);
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { StringGrid1DblClick(row); });
    ui::openRowsByReturn(StringGrid1);
    resize(652, 190);
}

void TOldRecept::StringGrid1DblClick(int row)
{
    // Row 0 is the title row, and a key of 0 means that the row is unfilled. The guarded pointer
    // turns null once the editor is destroyed.
    if (row < 1 || row > oldprescriptions::kRows || OldRpIds[row] <= 0 || !editor_) return;
    editor_->copyOldPrescription(OldRpIds[row]);
}

}  // namespace quorvel
