/*
 * Counts the asthma programme's examinations for a period, shows them in an editable grid and
 * prints that grid as a report. The counts go from readAsthmaCounts through putAsthmaCounts into
 * the grid, where figures can be typed by hand, and asthmaReportForm then prints the cells as they
 * stand, together with the practice's details. The grid is thus the only holder of the final
 * figures. Row numbers tie everything together: the list of row names, the cells filled, the total
 * and the printed rows all use the same numbering, so moving one row means changing each of them.
 */
#include "reports/AsthmaReport.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/report/ReportPainter.h"
#include "platform/ui/GridFit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quorvel::reports {

namespace {

// These fragments are joined to others with AND. The outer parentheses keep each OR group whole;
// without them AND would bind first, and a sheet matching only one of the alternatives would
// escape the period and diagnosis conditions.
const QString kFirst = QStringLiteral("(a.AMB_OBS_SUB = 'първичен' OR a.DOM_OBS_SUB = 'първичен')");
const QString kFollowUp = QStringLiteral(
    "(a.AMB_OBS_SUB = 'вторичен' OR a.DOM_OBS_SUB = 'вторичен активен' OR a.DOM_OBS_SUB = 'вторичен пасивен')");
const QString kLung = QStringLiteral("a.LUNG_ILLNES IS NOT NULL");
// The procedure is looked up by its code, because the sheet stores the procedure's id and not the
// code itself.
const QString kTest = QStringLiteral(
    "a.C_SIMP_1_ID IN (SELECT c.PROCEDURE_ID FROM CODEPROCEDURE c WHERE c.PROCEDURE_CODE = '8937')");

QString text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// A cell that was never filled has no item at all, and it reads as empty text here.
QString cell(const QTableWidget* grid, int row, int column)
{
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

// An existing item only has its text replaced, so its flags and font survive. A new item belongs
// to the grid once it is set.
void setCell(QTableWidget* grid, int row, int column, const QString& value)
{
    if (QTableWidgetItem* item = grid->item(row, column)) item->setText(value);
    else grid->setItem(row, column, new QTableWidgetItem(value));
}

}  // namespace

// Six counts are taken over one snapshot, so they describe the same state of the data even if
// sheets are being saved meanwhile. Both end dates are included by BETWEEN, and a start later than
// the end simply gives zeros.
AsthmaCounts readAsthmaCounts(db::Database& database, const QDate& from, const QDate& to)
{
    db::Transaction tra(database, db::TransactionParams::snapshotReport());
    tra.start();
    db::Query q(database, tra);
    // Each call builds a full statement from what to count and an extra condition; the period and
    // the diagnosis are shared by all. The one query object is closed after every count so that it
    // can take the next statement.
    const auto count = [&](const QString& what, const QString& condition) {
        q.setSql(QStringLiteral("SELECT COUNT(%1) FROM AMBULATLIST a WHERE a.OBSERV_DATA BETWEEN ? AND ?"
                                " AND a.LEAD_MKB IN (SELECT m.MKB_ID FROM MKB_CODE m WHERE m.MKB_CODE = '493')"
                                " AND %2")
                     .arg(what, condition));
        q.setParams({from, to});
        q.open();
        const int n = q.eof() ? 0 : q.field(0).toInt();
        q.close();
        return n;
    };
    // Persons are counted once however many sheets they have, while tests are counted by sheet. A
    // patient with three follow-up sheets in the period, each with LUNG_ILLNES set and the test
    // recorded, adds 1 to followUpPatients and 3 to followUpTests.
    const QString patients = QStringLiteral("DISTINCT a.PATIENT_ID");
    const QString sheets = QStringLiteral("a.AMBULLIST_ID");
    AsthmaCounts c;
    c.firstPatients = count(patients, kFirst + QStringLiteral(" AND ") + kLung);
    c.firstTests = count(sheets, kFirst + QStringLiteral(" AND ") + kTest);
    c.hospitalised = count(patients, QStringLiteral("a.HOSPITALIZ = 1"));
    c.followUpPatients = count(patients, kFollowUp + QStringLiteral(" AND ") + kLung);
    c.followUpTests = count(sheets, kFollowUp + QStringLiteral(" AND ") + kTest);
    // This is counted anew and not added up from the two counts above: a patient with both a first
    // and a follow-up sheet is in each of them but only once here.
    c.programmePatients = count(patients, kLung);
    tra.rollback();
    return c;
}

// The position in the list is the row number in the grid and in the print, with the heading at 0.
// The list must hold at least kAsthmaRows names, because both users index it up to that number. It
// is built on the first call and returned by reference afterwards.
const QStringList& asthmaRowNames()
{
    static const QStringList names{
        QStringLiteral("Извършена дейност"),
        QStringLiteral("І.Дейности при първичен преглед за  установяване на бронхиална астма"),
        QStringLiteral("Анамнеза"),
        QStringLiteral("Физикално изследване"),
        QStringLiteral("ФИД / +бронходилататорен тест /"),
        QStringLiteral("(*) Бронхопровокационен тест с медиатори"),
        QStringLiteral("(*) Бронхопровокационен тест с физическо усилие"),
        QStringLiteral("(*) Бронхопровокационен тест със студен въздух"),
        QStringLiteral("(*) Интракутанен тест с алергени"),
        QStringLiteral("(*) Назален провокационен тест с алергени"),
        QStringLiteral("(*) Рентгенография на бял дроб"),
        QStringLiteral("(*) ІІ. Сесии за обучение на болните с бронхиална астма и техните близки"),
        QStringLiteral("ІІІ. Хоспитализирани болни с бронхиална астма"),
        QStringLiteral("ІV. Дейности при вторични прегледи"),
        QStringLiteral("Анамнеза"),
        QStringLiteral("Физикално изследване"),
        QStringLiteral("Фид  / + бронходилататорен тест /"),
        QStringLiteral("(*) Еозинофилия в периферната кръв"),
        QStringLiteral("(*) Еозинофилия в храчките и/или назален секрет"),
        QStringLiteral("(*) Бронхопровокационен тест с физически усилия"),
        QStringLiteral("(*) Бронхопровокационен тест със студен въздух"),
        QStringLiteral("(*) Интракутанен тест с алергени"),
        QStringLiteral("Общ брой болни под наблюдение за отчетния период"),
        QStringLiteral("Общ брой клинични прегледи"),
    };
    return names;
}

// Persons go to column 1 and tests to column 2. Rows marked (*) are not written, so figures typed
// there survive a new calculation, while the rows set here are overwritten. The patient counts are
// written twice because the history and the physical examination rows (2 and 3, 14 and 15) share
// one figure.
void putAsthmaCounts(QTableWidget* grid, const AsthmaCounts& c)
{
    const auto put = [grid](int row, int column, int n) { setCell(grid, row, column, QString::number(n)); };
    put(2, 1, c.firstPatients);
    put(3, 1, c.firstPatients);
    put(4, 2, c.firstTests);
    put(12, 1, c.hospitalised);
    put(14, 1, c.followUpPatients);
    put(15, 1, c.followUpPatients);
    put(16, 2, c.followUpTests);
    put(22, 1, c.programmePatients);
    // The total reads rows 2 and 14 back from the grid, so it has to come after they are written.
    sumAsthmaTotal(grid);
}

// Works from the cell texts and not from the counts, so corrections made by hand enter the total:
// "7" in row 2 and "12" in row 14 put 19 in row 23, column 2. If either cell is empty, the total
// is left as it was.
void sumAsthmaTotal(QTableWidget* grid)
{
    const QString first = cell(grid, 2, 1).trimmed();
    const QString followUp = cell(grid, 14, 1).trimmed();
    if (first.isEmpty() || followUp.isEmpty()) return;
    // A text that is not a whole number counts as 0, so "x" and "12" give 12.
    const auto value = [](const QString& s) {
        bool ok = false;
        const int n = s.toInt(&ok);
        return ok ? n : 0;
    };
    setCell(grid, 23, 2, QString::number(value(first) + value(followUp)));
}

// Takes only the first row by RPDAT_ID. When the table is empty, all the fields stay empty and the
// report is still built, with its labels but no values.
AsthmaPractice readAsthmaPractice(db::Database& database)
{
    AsthmaPractice p;
    db::Transaction tra(database, db::TransactionParams::report());
    tra.start();
    db::Query q(database, tra);
    q.setSql(QStringLiteral("SELECT MEDZAV_REGNUM, MEDZAV_NAME, OBLAST, OBSHTINA, TOWN, STREET, STREET_NUM,"
                            " HOUSE_COMPLEX, BLOK, ENTRANCE, APARTMENT, ET, REP_EGN, MEDZAV_OWNER, SPECIALITY"
                            " FROM REPORTDATA ORDER BY RPDAT_ID"));
    q.open();
    if (!q.eof()) {
        const QVariantList v = q.row();
        // The pointers follow the order of the fifteen selected columns exactly. A column added to
        // or moved in the SELECT needs the same change here, and in the loop's limit.
        QString* fields[] = {&p.regNumber, &p.name,  &p.region,    &p.municipality, &p.town,
                             &p.street,    &p.streetNumber, &p.complex, &p.block,   &p.entrance,
                             &p.apartment, &p.floor, &p.ownerEgn,  &p.owner,        &p.speciality};
        for (int i = 0; i < 15; ++i) *fields[i] = text(v.at(i));
    }
    q.close();
    tra.rollback();
    return p;
}

// Builds the page from fixed positions, moving y downwards from block to block. The figures are
// read from the grid as texts, so what is printed is what the window shows, including entries made
// by hand.
report::ReportForm asthmaReportForm(const QDate& from, const QDate& to, const AsthmaPractice& p,
                                    const QTableWidget* grid)
{
    report::ReportForm form;
    report::FontStyle head;
    head.pointSize = 12;
    head.bold = true;
    report::FontStyle small;
    small.pointSize = 8;
    report::FontStyle label;
    label.pointSize = 9;
    const double left = 15, width = 180;
    form.addText(QStringLiteral("Title"), {left, 12, width, 7},
                 QStringLiteral("ОТЧЕТ ПО ПРОГРАМА \"БРОНХИАЛНА АСТМА\""), head, Qt::AlignCenter);
    form.addText(QStringLiteral("Period"), {left, 20, width, 5},
                 QStringLiteral("за периода от %1 до %2")
                     .arg(from.toString(QStringLiteral("dd.MM.yyyy")), to.toString(QStringLiteral("dd.MM.yyyy"))),
                 label, Qt::AlignCenter);

    // Drops the empty parts before joining, so a missing part leaves no stray comma.
    const auto joined = [](const QStringList& parts) {
        QStringList present;
        for (const QString& s : parts)
            if (!s.isEmpty()) present << s;
        return present.join(QStringLiteral(", "));
    };
    // Each label is added only with a value, since otherwise "обл. " alone would pass as a part.
    // Region "Русе", town "Русе", street "Борисова" and number "5" give "обл. Русе, Русе, Борисова
    // 5". A number without a street is left out.
    const QString address = joined({p.region.isEmpty() ? QString() : QStringLiteral("обл. ") + p.region,
                                    p.municipality.isEmpty() ? QString() : QStringLiteral("общ. ") + p.municipality,
                                    p.town, p.complex,
                                    p.street.isEmpty() ? QString() : p.street + (p.streetNumber.isEmpty() ? QString() : QStringLiteral(" ") + p.streetNumber),
                                    p.block.isEmpty() ? QString() : QStringLiteral("бл. ") + p.block,
                                    p.entrance.isEmpty() ? QString() : QStringLiteral("вх. ") + p.entrance,
                                    p.floor.isEmpty() ? QString() : QStringLiteral("ет. ") + p.floor,
                                    p.apartment.isEmpty() ? QString() : QStringLiteral("ап. ") + p.apartment});
    const QList<std::pair<QString, QString>> practice{
        {QStringLiteral("Рег. N на лечебното заведение:"), p.regNumber},
        {QStringLiteral("Наименование:"), p.name},
        {QStringLiteral("Адрес:"), address},
        {QStringLiteral("Представляващ:"), p.owner},
        {QStringLiteral("ЕГН на представляващия:"), p.ownerEgn},
        {QStringLiteral("Специалност:"), p.speciality},
    };
    // Seven lines of height 5 take y from 28 to 63, and the gap of 4 below them starts the grid at
    // 67. A line added to the list moves the grid and the signature down with it.
    double y = 28;
    int i = 0;
    for (const auto& [caption, value] : practice) {
        form.addText(QStringLiteral("PracticeLabel%1").arg(i), {left, y, 55, 5}, caption, label);
        form.addText(QStringLiteral("Practice%1").arg(i), {left + 56, y, width - 56, 5}, value, label);
        y += 5;
        ++i;
    }

    // The grid: activities, persons, tests.
    y += 4;
    // The three widths add up to the 180 of the page's text width, so changing one means adjusting
    // another.
    const double c0 = 120, c1 = 30, c2 = 30;
    const double rowHeight = 7.5;
    const QStringList& names = asthmaRowNames();
    for (int r = 0; r < kAsthmaRows; ++r) {
        const double top = y + r * rowHeight;
        // The heading row uses the larger font in bold; the names of the other rows use the small
        // one, to leave room for wrapped texts.
        report::FontStyle f = r == 0 ? label : small;
        f.bold = r == 0;
        form.addBox(QString(), {left, top, c0 + c1 + c2, rowHeight}).cells = 1;
        // The box outlines the whole row, and these two rules divide it into three columns, at 135
        // and 165 from the edge. Drawn row by row, they join into continuous lines.
        form.addRule(QString(), {left + c0, top}, {left + c0, top + rowHeight});
        form.addRule(QString(), {left + c0 + c1, top}, {left + c0 + c1, top + rowHeight});
        report::Element& name = form.addText(QStringLiteral("Row%1").arg(r), {left + 1, top, c0 - 2, rowHeight}, names.at(r), f);
        name.wordWrap = true;
        if (r == 0) {
            form.addText(QStringLiteral("Heading1"), {left + c0, top, c1, rowHeight}, QStringLiteral("Брой лица"), f,
                         Qt::AlignCenter);
            form.addText(QStringLiteral("Heading2"), {left + c0 + c1, top, c2, rowHeight},
                         QStringLiteral("Брой изследван."), f, Qt::AlignCenter);
            continue;
        }
        // Row 1 is a section title and gets no figures, so the cells start at row 2. Their element
        // names carry the row and column, for instance "Cell4_2" for the first tests.
        if (r < 2) continue;
        form.addText(QStringLiteral("Cell%1_1").arg(r), {left + c0, top, c1, rowHeight}, cell(grid, r, 1).trimmed(),
                     label, Qt::AlignCenter);
        form.addText(QStringLiteral("Cell%1_2").arg(r), {left + c0 + c1, top, c2, rowHeight},
                     cell(grid, r, 2).trimmed(), label, Qt::AlignCenter);
    }
    // With 24 rows of 7.5 the grid ends at 67 + 180 = 247, which puts the signature at 259.
    const double bottom = y + kAsthmaRows * rowHeight + 12;
    form.addText(QStringLiteral("Signature"), {left, bottom, width, 5},
                 QStringLiteral("Подпис на представляващия: ...................................."), label);
    return form;
}

// The database pointer is only kept, not owned, and may be null: calculating then does nothing and
// printing leaves the practice's details empty. Both dates start at the given day, so the first
// period is that single day.
TMontOtch::TMontOtch(db::Database* database, QWidget* parent, const QDate& today)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint), db_(database)
{
    setWindowTitle(QStringLiteral("Отчет по програма бронхиална астма"));
    auto* conditions = ui::groupBox(this, "GroupBox1", QStringLiteral("Условия"));
    DateTimePicker1 = ui::datePicker(conditions, "DateTimePicker1");
    DateTimePicker2 = ui::datePicker(conditions, "DateTimePicker2");
    DateTimePicker1->setDate(today);
    DateTimePicker2->setDate(today);
    BitBtn1 = ui::button(conditions, "BitBtn1", QStringLiteral("X"), QStringLiteral("Изчисляване на отчета"));
    auto* cl = new QHBoxLayout(conditions);
    cl->addWidget(new QLabel(QStringLiteral("Начална дата"), conditions));
    cl->addWidget(DateTimePicker1);
    cl->addWidget(new QLabel(QStringLiteral("Крайна дата"), conditions));
    cl->addWidget(DateTimePicker2);
    cl->addWidget(BitBtn1);
    cl->addStretch();

    auto* activity = ui::groupBox(this, "GroupBox2", QStringLiteral("Медицинска дейност"));
    // Row 0 and column 0 are the grid's fixed headings, kept as cells so that a cell's row and column are the
    // report's own numbering.
    StringGrid1 = new QTableWidget(kAsthmaRows, 3, activity);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    const QStringList& names = asthmaRowNames();
    QFont bold = StringGrid1->font();
    bold.setBold(true);
    for (int r = 0; r < kAsthmaRows; ++r) {
        auto* item = new QTableWidgetItem(names.at(r));
        // Enabled alone means that the name cells can be neither selected nor edited. The figure
        // cells get no item here and keep the table's default, which lets the user type in them.
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(palette().button());
        StringGrid1->setItem(r, 0, item);
    }
    const QStringList headings{QString(), QStringLiteral("Брой лица"), QStringLiteral("Брой изследван.")};
    // Starts at column 1, because the heading of column 0 is the first row name and was set in the
    // loop above.
    for (int c = 1; c < 3; ++c) {
        auto* item = new QTableWidgetItem(headings.at(c));
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(palette().button());
        item->setFont(bold);
        StringGrid1->setItem(0, c, item);
    }
    StringGrid1->item(0, 0)->setFont(bold);
    StringGrid1->setColumnWidth(0, 470);
    StringGrid1->setColumnWidth(1, 100);
    StringGrid1->setColumnWidth(2, 130);
    StringGrid1->verticalHeader()->setDefaultSectionSize(20);
    // The columns take 470 + 100 + 130 = 700, and 720 leaves 20 beyond them before the widening is
    // added. The height is 24 rows of 20 plus 4, which must follow if the number of rows changes.
    StringGrid1->setMinimumSize(720 + ui::widenColumnsToTexts(StringGrid1), 24 * 20 + 4);
    auto* note = new QLabel(QStringLiteral("(Редовете със знак * не се изчисляват от програмата! Те се попълват ръчно.)"),
                            activity);
    auto* al = new QVBoxLayout(activity);
    al->addWidget(StringGrid1);
    al->addWidget(note);

    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Изчисли"));
    BitBtn3 = ui::button(this, "BitBtn3", QStringLiteral("Печат"));
    BitBtn4 = ui::button(this, "BitBtn4", QStringLiteral("Изход "));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    buttons->addWidget(BitBtn4);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(conditions);
    layout->addWidget(activity);
    layout->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // This button only adds up the total again from the cells and does not read the database, so
    // it can be used after typing figures without losing them.
    connect(BitBtn2, &QPushButton::clicked, this, [this] { sumAsthmaTotal(StringGrid1); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    // Hiding keeps the window object, and with it the dates and figures, for the next time it is
    // shown.
    connect(BitBtn4, &QPushButton::clicked, this, &QWidget::hide);
}

// All counts are read before the first cell is written, so a database error leaves the earlier
// figures in place.
void TMontOtch::BitBtn1Click()
{
    if (!db_) return;
    try {
        putAsthmaCounts(StringGrid1, readAsthmaCounts(*db_, DateTimePicker1->date(), DateTimePicker2->date()));
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Отчетът не можа да бъде изчислен: %1").arg(e.message()));
    }
}

// A DbError from reading the practice passes through to the caller, which must catch it.
report::ReportForm TMontOtch::printForm()
{
    AsthmaPractice practice;
    if (db_) practice = readAsthmaPractice(*db_);
    return asthmaReportForm(DateTimePicker1->date(), DateTimePicker2->date(), practice, StringGrid1);
}

// The form is built completely before the window changes, so on an error the message appears and
// the window stays as it was.
void TMontOtch::BitBtn3Click()
{
    report::ReportForm form;
    try {
        form = printForm();
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Данните на практиката не можаха да бъдат прочетени: %1").arg(e.message()));
        return;
    }
    // The window carries the stay-on-top hint, so it is minimised first to keep it from covering
    // the preview.
    showMinimized();
    report::ReportPainter::preview(form, QString(), false, nullptr);
}

}  // namespace quorvel::reports
