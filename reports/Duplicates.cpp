/*
 * Finds sheet or referral numbers that occur more than once in a period and lists the records that
 * share them. The statement sorts by the number in question, so equal numbers come out next to
 * each other and one pass that compares each record with the one before finds them. The window
 * turns the chosen radio button into a check, runs it and shows the result. Statement, parameter
 * count and column positions all depend on the check and have to agree.
 */
#include "reports/Duplicates.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/GridFit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>

namespace quorvel::reports {

namespace {

// An examination has two places for a referral of each kind; this names the key column and the
// number column of both.
struct Slots {
    const char* key1;
    const char* number1;
    const char* key2;
    const char* number2;
};

// Sheet numbers have no slots and give four null pointers, so duplicateStatement deals with that
// check before it calls this.
Slots slotsOf(DuplicateCheck check)
{
    switch (check) {
    case DuplicateCheck::LabReferrals: return {"OBS_MED_NAP1_ID", "NAP_OBSERV_1", "OBS_MED_NAP2_ID", "NAP_OBSERV_2"};
    case DuplicateCheck::SpecialistReferrals: return {"SIMP_NAP1_ID", "MED_NAP_1", "SIMP_NAP2_ID", "MED_NAP_2"};
    case DuplicateCheck::HighlySpecialised: return {"VSD_NAP1_ID", "MED_NAP_3", "VSD_NAP2_ID", "MED_NAP_4"};
    case DuplicateCheck::SheetNumbers: break;
    }
    return {};
}

// Numbers are compared by value, not by spelling: " 12 " and "012" both give 12. Null, empty or
// other text such as "12a" gives no number.
std::optional<qlonglong> wholeNumber(const QVariant& v)
{
    if (v.isNull() || !v.isValid()) return std::nullopt;
    bool ok = false;
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

QString text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

const QStringList kHeadings{QStringLiteral("Амб. лист"), QStringLiteral("Дата"), QStringLiteral("Име"),
                            QStringLiteral("Фамилия")};

}  // namespace

// Takes its dates as positional parameters, one from-to pair for each SELECT. The names put into
// the text come from the fixed table in slotsOf, not from input.
QString duplicateStatement(DuplicateCheck check)
{
    if (check == DuplicateCheck::SheetNumbers)
        return QStringLiteral("SELECT a.AMBULATLIST_NUM, a.OBSERV_DATA, p.NAME, p.FAMILI_NAME"
                              " FROM AMBULATLIST a JOIN PATIENT p ON p.PATIENT_ID = a.PATIENT_ID"
                              " WHERE a.OBSERV_DATA BETWEEN ? AND ?"
                              " ORDER BY a.AMBULATLIST_NUM, a.AMBULLIST_ID");
    const Slots s = slotsOf(check);
    const auto slot = [](const char* key, const char* number) {
        // The key column is not read later, but it takes part in the UNION: two rows merge only
        // when their keys agree too. The field order here is what findDuplicates counts on, with
        // the date at 2, the names at 3 and 4 and the number at 5.
        return QStringLiteral("SELECT a.AMBULATLIST_NUM, a.%1, a.OBSERV_DATA, p.NAME, p.FAMILI_NAME, a.%2"
                              " FROM AMBULATLIST a JOIN PATIENT p ON p.PATIENT_ID = a.PATIENT_ID"
                              " WHERE a.OBSERV_DATA BETWEEN ? AND ? AND a.%2 IS NOT NULL")
            .arg(QLatin1String(key), QLatin1String(number));
    };
    // Identical rows of the two slots count once; the sheet number and the date make the order of one number's
    // records the same at every run.
    return slot(s.key1, s.number1) + QStringLiteral(" UNION ") + slot(s.key2, s.number2) +
           QStringLiteral(" ORDER BY 6, 1, 3");
}

// One SELECT needs 2 dates; the two joined by UNION need 4.
int duplicateParamCount(DuplicateCheck check) { return check == DuplicateCheck::SheetNumbers ? 2 : 4; }

// Sheet numbers and referrals are reported differently. If two records share sheet number 15, only
// the second is listed; if two share referral number 7, the second is listed and then the first.
std::vector<DuplicateRow> findDuplicates(db::Database& database, DuplicateCheck check, const QDate& from,
                                         const QDate& to)
{
    std::vector<DuplicateRow> out;
    db::Transaction tra(database, db::TransactionParams::report());
    tra.start();
    db::Query q(database, tra);
    q.setSql(duplicateStatement(check));
    QVariantList params;
    // Half the count is the number of SELECTs: 4 / 2 = 2 gives from, to, from, to.
    for (int i = 0; i < duplicateParamCount(check) / 2; ++i) params << from << to;
    q.setParams(params);
    q.open();
    const bool sheets = check == DuplicateCheck::SheetNumbers;
    const int numberAt = sheets ? 0 : 5;
    // In both statements the given name and the family name follow the date directly, so dateAt +
    // 1 and dateAt + 2 find them.
    const int dateAt = sheets ? 1 : 2;
    std::optional<qlonglong> previous;
    DuplicateRow previousRow;
    while (!q.eof()) {
        const QVariantList& v = q.row();
        const auto sheetNumber = wholeNumber(v.at(0));
        const auto number = wholeNumber(v.at(numberAt));
        // A record whose sheet number or compared number is not whole is passed over and leaves
        // previous as it is, so it does not part two equal numbers around it.
        if (sheetNumber && number) {
            DuplicateRow row{*sheetNumber, v.at(dateAt).toDate(), text(v.at(dateAt + 1)), text(v.at(dateAt + 2))};
            if (previous && *previous == *number) {
                out.push_back(row);
                if (!sheets) out.push_back(previousRow);
            }
            // Updated after the comparison, and row is moved from only once it has been copied
            // into out.
            previous = number;
            previousRow = std::move(row);
        }
        q.next();
    }
    q.close();
    tra.rollback();
    return out;
}

// Deletes itself on close, so it has to be created with new; the database is held by reference and
// has to outlive it. No check is chosen at the start.
TDublazeForm::TDublazeForm(db::Database& database, QWidget* parent, const QDate& today)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      db_(database)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Дублажи"));
    DateTimePicker1 = ui::datePicker(this, "DateTimePicker1");
    DateTimePicker2 = ui::datePicker(this, "DateTimePicker2");
    DateTimePicker1->setDate(today);
    DateTimePicker2->setDate(today);

    auto* radio = ui::groupBox(this, "RadioGroup1", QStringLiteral("Справки"));
    auto* radioLayout = new QVBoxLayout(radio);
    group_ = new QButtonGroup(this);
    const QStringList names{QStringLiteral("Дублирани Амб. Листи"), QStringLiteral("Дублирани направления МДД"),
                            QStringLiteral("Дублирани направления СИМП"), QStringLiteral("Дублирани направления ВСД")};
    for (int i = 0; i < 4; ++i) {
        items[i] = new QRadioButton(names.at(i), radio);
        items[i]->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        // The index becomes the button's id, which BitBtn1Click casts to DuplicateCheck. The order
        // of names therefore has to match the values of that enum.
        group_->addButton(items[i], i);
        radioLayout->addWidget(items[i]);
    }
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Справка"));
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Изход"));

    auto* listGroup = ui::groupBox(this, "GroupBox1", QStringLiteral("Листи"));
    StringGrid1 = new QTableWidget(1, 4, listGroup);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setHorizontalHeaderLabels(kHeadings);
    const int widths[4] = {72, 74, 124, 114};
    for (int c = 0; c < 4; ++c) StringGrid1->setColumnWidth(c, widths[c]);
    StringGrid1->verticalHeader()->setDefaultSectionSize(16);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setMinimumSize(390, 300);
    auto* listLayout = new QVBoxLayout(listGroup);
    listLayout->addWidget(StringGrid1);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("От дата"), this), 0, 0);
    top->addWidget(DateTimePicker1, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("До дата"), this), 1, 0);
    top->addWidget(DateTimePicker2, 1, 1);
    top->addWidget(radio, 0, 2, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    top->addLayout(buttons, 2, 0, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(listGroup);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
}

void TDublazeForm::BitBtn1Click()
{
    const int chosen = group_->checkedId();
    // checkedId gives -1 while no button is chosen; the grid then stays as it is.
    if (chosen < 0) return;
    // Empties the grid before the read, so that after a failure the rows of an earlier check do
    // not stand under the new choice.
    showRows({});
    std::vector<DuplicateRow> rows;
    try {
        rows = findDuplicates(db_, DuplicateCheck(chosen), DateTimePicker1->date(), DateTimePicker2->date());
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Справката не можа да бъде съставена: %1").arg(e.message()));
        return;
    }
    showRows(rows);
}

void TDublazeForm::showRows(const std::vector<DuplicateRow>& rows)
{
    // Removes the cells but keeps the column headings.
    StringGrid1->clearContents();
    // An empty result keeps one blank row, as the grid has when the window opens.
    StringGrid1->setRowCount(rows.empty() ? 1 : int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const DuplicateRow& d = rows[size_t(r)];
        const QStringList cells{d.sheetNumber.isNull() ? QString() : QString::number(d.sheetNumber.toLongLong()),
                                d.date.isValid() ? d.date.toString(QStringLiteral("dd.MM.yyyy")) : QString(), d.name,
                                d.familyName};
        // The table takes ownership of each item.
        for (int c = 0; c < 4; ++c) StringGrid1->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    ui::widenColumnsToTexts(StringGrid1);  // a date or a name cut is no help
}

}  // namespace quorvel::reports
