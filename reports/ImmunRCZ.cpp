/*
 * Builds one COUNT query from the conditions ticked in a window and shows the number. The window
 * has two separate database paths: a transaction and table it owns for the list of kinds, and a
 * short transaction of its own for each count. The list is loaded when the window is first shown
 * and again when the choice of codes changes or the kind box is ticked. A count takes the state of
 * the boxes at the click, turns it into ImmunConditions and hands that to the query, which knows
 * nothing of the widgets.
 */
#include "reports/ImmunRCZ.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quorvel::reports {

namespace {

const QString kActive = QStringLiteral("Д");
// The loop that binds the chosen kind in countImmunised adds four values, one for each name here;
// the two must change together.
const char* const kSlots[] = {"IMMUNTYPE_ID", "IMMUNTYPE_ID1", "IMMUNTYPE_ID2", "IMMUNTYPE_ID3"};

}  // namespace

// DISTINCT is needed because the join repeats a patient for each examination. Without period and
// kind the examinations are not joined, so patients who have none are counted too.
int countImmunised(db::Database& database, const ImmunConditions& c)
{
    const bool joined = c.period || c.kind;
    QString sql = QStringLiteral("SELECT COUNT(DISTINCT p.PATIENT_ID) FROM PATIENT p");
    if (joined) sql += QStringLiteral(" JOIN AMBULATLIST a ON a.PATIENT_ID = p.PATIENT_ID");
    // Always true for a key; it is there so that each later condition can simply begin with AND.
    sql += QStringLiteral(" WHERE p.PATIENT_ID IS NOT NULL");
    // The values must be added in the order of the question marks: two for the period, two for the
    // birth dates, four for the kind. Period and kind together therefore give 2 + 4 = 6 values.
    QVariantList params;
    QStringList present, equal;
    for (const char* s : kSlots) {
        present << QStringLiteral("a.%1 IS NOT NULL").arg(QLatin1String(s));
        equal << QStringLiteral("a.%1 = ?").arg(QLatin1String(s));
    }
    if (c.period) {
        // The brackets around the OR list matter: AND binds tighter, so without them a filled
        // second slot would match outside the period as well.
        sql += QStringLiteral(" AND a.OBSERV_DATA BETWEEN ? AND ? AND (") + present.join(QStringLiteral(" OR ")) +
               QStringLiteral(")");
        params << c.period->first << c.period->second;
    }
    if (c.born) {
        sql += QStringLiteral(" AND p.BORN_DATE BETWEEN ? AND ?");
        params << c.born->first << c.born->second;
    }
    // Tests the same joined examination as the period does, so with both ticked the chosen kind
    // must have been given on an examination within the period.
    if (c.kind && !c.immunId.isNull() && c.immunId.isValid()) {
        sql += QStringLiteral(" AND (") + equal.join(QStringLiteral(" OR ")) + QStringLiteral(")");
        for (int i = 0; i < 4; ++i) params << c.immunId.toInt();
    }
    db::Transaction tra(database, db::TransactionParams::report());
    tra.start();
    db::Query q(database, tra);
    q.setSql(sql);
    q.setParams(params);
    q.open();
    const int n = q.eof() ? 0 : q.field(0).toInt();
    q.close();
    tra.rollback();
    return n;
}

// Only sets the filter; SelectImmun then closes and reopens the table to load the matching rows.
void applyCodeChoice(db::Table& codes, CodeChoice choice)
{
    switch (choice) {
    case CodeChoice::Active: codes.setFilter(QStringLiteral("ENABLED_YN = ?"), {kActive}); break;
    // A code without the flag is not an active one.
    case CodeChoice::Inactive:
        // The null test is needed because in SQL NULL <> 'Д' is not true, and such codes would
        // otherwise be missing from both the active and the inactive list.
        codes.setFilter(QStringLiteral("(ENABLED_YN IS NULL OR ENABLED_YN <> ?)"), {kActive});
        break;
    case CodeChoice::All: codes.setFilter(QString()); break;
    }
}

TRCZImmun::TRCZImmun(db::Database& database, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint), db_(database)
{
    // The window deletes itself when closed, so it must be created with new and not used after
    // closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("РЦЗ - Имунизации"));
    // The table is built on this transaction, which therefore has to exist first. Nothing is read
    // here; showEvent does the first load.
    tra_ = std::make_unique<db::Transaction>(db_, db::TransactionParams::report());
    codes_ = std::make_unique<db::Table>(db_, *tra_, QStringLiteral("CODEIMMUNIZATIONS"), QStringLiteral("IMMUNPROG_ID"));
    codes_->setOrder(QStringLiteral("IMMUNPROG_NAME"));

    // Takes the member pointers by reference and fills them in, so one body serves both periods.
    // The date boxes start disabled until the check box of their group is ticked.
    const auto periodGroup = [this](const char* name, const QString& title, QDateEdit*& from, QDateEdit*& to,
                                     const char* fromName, const char* toName, QCheckBox*& box, const char* boxName) {
        QGroupBox* g = ui::groupBox(this, name, title);
        from = ui::datePicker(g, fromName);
        to = ui::datePicker(g, toName);
        from->setDate(QDate::currentDate());
        to->setDate(QDate::currentDate());
        from->setEnabled(false);
        to->setEnabled(false);
        box = ui::checkBox(g, boxName, QStringLiteral("Да/Не"));
        auto* l = new QHBoxLayout(g);
        l->addWidget(new QLabel(QStringLiteral("От"), g));
        l->addWidget(from);
        l->addWidget(new QLabel(QStringLiteral("До"), g));
        l->addWidget(to);
        l->addWidget(box);
        return g;
    };
    QGroupBox* g1 = periodGroup("GroupBox1", QStringLiteral("Имунизирани пациенти през периода"), DateTimePicker1,
                                DateTimePicker2, "DateTimePicker1", "DateTimePicker2", CheckBox1, "CheckBox1");
    QGroupBox* g3 = periodGroup("GroupBox3", QStringLiteral("Пациенти родени през периода"), DateTimePicker3,
                                DateTimePicker4, "DateTimePicker3", "DateTimePicker4", CheckBox2, "CheckBox2");

    QGroupBox* g4 = ui::groupBox(this, "GroupBox4", QStringLiteral("Вид Имунизация"));
    DBLookupComboBox1 = ui::comboBox(g4, "DBLookupComboBox1", 40);
    DBLookupComboBox1->setMaxVisibleItems(10);
    DBLookupComboBox1->setEnabled(false);
    CheckBox3 = ui::checkBox(g4, "CheckBox3", QStringLiteral("Да/Не"));
    RadioGroup1 = ui::groupBox(g4, "RadioGroup1", QStringLiteral("Извеждани кодове"));
    RadioGroup1->setEnabled(false);
    auto* rl = new QVBoxLayout(RadioGroup1);
    const QStringList items{QStringLiteral("Показвай само активните кодове"),
                            QStringLiteral("Показвай само неактивните кодове"), QStringLiteral("Показвай всички кодове")};
    for (int i = 0; i < 3; ++i) {
        codeItems[i] = new QRadioButton(items.at(i), RadioGroup1);
        codeItems[i]->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        rl->addWidget(codeItems[i]);
        connect(codeItems[i], &QRadioButton::clicked, this, [this] { SelectImmun(); });
    }
    // setChecked does not emit clicked, so this preselects the active codes without starting a
    // read in the constructor.
    codeItems[0]->setChecked(true);
    auto* l4 = new QGridLayout(g4);
    l4->addWidget(DBLookupComboBox1, 0, 0);
    l4->addWidget(CheckBox3, 0, 1);
    l4->addWidget(RadioGroup1, 1, 0, 1, 2);

    QGroupBox* g2 = ui::groupBox(this, "GroupBox2", QStringLiteral("Резултат"));
    auto* label1 = new QLabel(QStringLiteral("Брой:"), g2);
    label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = ui::lineEdit(g2, "Edit1", 20);
    Label6 = new QLabel(QStringLiteral("Обработка..."), g2);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->hide();
    auto* l2 = new QHBoxLayout(g2);
    l2->addWidget(label1);
    l2->addWidget(Edit1);
    l2->addWidget(Label6);

    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Справка"));
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Изход"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(g1);
    layout->addWidget(g3);
    layout->addWidget(g4);
    layout->addWidget(g2);
    layout->addLayout(buttons);

    // Clearing a box switches its condition off; the controls ticking enabled stay enabled.
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) {
        if (!on) return;
        DateTimePicker1->setEnabled(true);
        DateTimePicker2->setEnabled(true);
    });
    connect(CheckBox2, &QCheckBox::clicked, this, [this](bool on) {
        if (!on) return;
        DateTimePicker3->setEnabled(true);
        DateTimePicker4->setEnabled(true);
    });
    connect(CheckBox3, &QCheckBox::clicked, this, [this](bool on) {
        if (!on) return;
        DBLookupComboBox1->setEnabled(true);
        RadioGroup1->setEnabled(true);
        SelectImmun();
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
}

// The table goes first because it was built on the transaction, which must outlive it.
TRCZImmun::~TRCZImmun()
{
    codes_.reset();
    if (tra_ && tra_->isActive()) tra_->rollback();
}

// Loads the kinds on the first show only; a later show leaves the list alone as long as the table
// is open.
void TRCZImmun::showEvent(QShowEvent* event)
{
    if (!codes_->isOpen()) SelectImmun();
    QWidget::showEvent(event);
}

// Refills the list under the current code choice and tries to keep the selected kind. After a read
// error the list holds what was added before it, possibly nothing.
void TRCZImmun::SelectImmun()
{
    CodeChoice choice = CodeChoice::Active;
    if (codeItems[1]->isChecked()) choice = CodeChoice::Inactive;
    if (codeItems[2]->isChecked()) choice = CodeChoice::All;
    const QVariant chosen = DBLookupComboBox1->currentData();
    DBLookupComboBox1->clear();
    try {
        applyCodeChoice(*codes_, choice);
        // The table is closed before its transaction ends, and the old transaction is ended so
        // that the reload does not go on reading inside it.
        if (codes_->isOpen()) codes_->close();
        if (tra_->isActive()) tra_->rollback();
        codes_->open();
        for (int r = 0; r < codes_->rowCount(); ++r)
            DBLookupComboBox1->addItem(codes_->value(r, QStringLiteral("IMMUNPROG_NAME")).toString(),
                                       codes_->value(r, QStringLiteral("IMMUNPROG_ID")));
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Кодовете на имунизациите не можаха да бъдат прочетени: %1").arg(e.message()));
    }
    // findData gives -1 when the new choice no longer offers the earlier kind; the box then shows
    // no selection and conditions() leaves immunId null.
    DBLookupComboBox1->setCurrentIndex(chosen.isValid() ? DBLookupComboBox1->findData(chosen) : -1);
}

// The boxes decide, not the enabled state of the controls: an unticked box leaves its condition
// out even if its dates can still be edited. The dates are passed on unchecked, and a first date
// after the last matches nobody, so the count is 0.
ImmunConditions TRCZImmun::conditions() const
{
    ImmunConditions c;
    if (CheckBox1->isChecked()) c.period = std::make_pair(DateTimePicker1->date(), DateTimePicker2->date());
    if (CheckBox2->isChecked()) c.born = std::make_pair(DateTimePicker3->date(), DateTimePicker4->date());
    c.kind = CheckBox3->isChecked();
    if (c.kind && DBLookupComboBox1->currentIndex() >= 0) c.immunId = DBLookupComboBox1->currentData();
    return c;
}

void TRCZImmun::BitBtn2Click()
{
    Label6->show();
    // Draws the label at once; the query below blocks the event loop, and an ordinary update would
    // come only after the label was hidden again.
    Label6->repaint();
    try {
        // On a DbError the assignment is not reached, so the field keeps the number of the
        // previous count.
        Edit1->setText(QString::number(countImmunised(db_, conditions())));
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Справката не можа да бъде съставена: %1").arg(e.message()));
    }
    Label6->hide();
}

}  // namespace quorvel::reports
