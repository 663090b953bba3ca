/*
 * Produces a monthly list of patient visits as a worksheet and offers one button per kind of list.
 * A click takes the month from the combo box and the year and doctor from the shared settings,
 * fills a new workbook through writeVisitList, saves it and opens it on the desktop. The list kind
 * selects the SQL condition, the row text and the file name, so a new kind needs a case in both
 * switches. Filling the sheet needs no window: it works on the database, month and worksheet it is
 * given.
 */
#include "fundreports/ProfilactVisit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "fundreports/MonthBox.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookWriter.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel::fundreports {

namespace {

const QString kAttention = QStringLiteral("Внимание");
const QString kUnfinished = QStringLiteral("Внимание ! Обработката не е завършила!");

bool isSet(const QVariant& v) { return v.isValid() && !v.isNull(); }

// The list's statement: its condition and, for immunisations, the immunisation's code. The codes are bound.
struct ListQuery {
    QString sql;
    QVariantList params;
};

ListQuery listQuery(VisitList list, const MonthWindow& month)
{
    // The four markers are an extra column, an extra join, the condition and an extra sort key.
    // They are filled by one arg call, so text inserted for one marker is not searched for the
    // others. The sheet's key in the sort order keeps the sequence stable when date and number are
    // equal.
    const QString select = QStringLiteral(
        "SELECT P.EGN, P.NAME, P.SECOND_NAME, P.FAMILI_NAME, A.AMBULATLIST_NUM, A.OBSERV_DATA%1 "
        "FROM AMBULATLIST A JOIN PATIENT P ON A.PATIENT_ID = P.PATIENT_ID%2 "
        "WHERE A.OBSERV_DATA >= ? AND A.OBSERV_DATA < ? AND %3 ORDER BY A.OBSERV_DATA, A.AMBULATLIST_NUM, A.AMBULLIST_ID%4");
    // The two dates must come first, because parameters are bound by position and the month
    // condition stands before the list's own condition.
    QVariantList params{month.from, month.until};
    switch (list) {
    case VisitList::Children:
        params << QStringLiteral("Z00.1") << QStringLiteral("Z00.2") << QStringLiteral("Z00.3");
        // The number of question marks has to equal the number of codes appended above; the same
        // holds for the other cases.
        return {select.arg(QString(), QString(),
                           QStringLiteral("A.LEAD_MKB IN (SELECT MKB_ID FROM MKB_CODE WHERE MKB_CODE IN (?, ?, ?))"), QString()),
                params};
    case VisitList::Pregnant:
        params << QStringLiteral("V22") << QStringLiteral("v22");
        return {select.arg(QString(), QString(),
                           QStringLiteral("A.LEAD_MKB IN (SELECT MKB_ID FROM MKB_CODE WHERE MKB_CODE IN (?, ?))"), QString()),
                params};
    case VisitList::Adults:
        params << QStringLiteral("Z00.0");
        return {select.arg(QString(), QString(),
                           QStringLiteral("A.LEAD_MKB IN (SELECT MKB_ID FROM MKB_CODE WHERE MKB_CODE = ?)"), QString()),
                params};
    case VisitList::Dispensary:
        params << 1;
        return {select.arg(QString(), QString(), QStringLiteral("A.DISP_OBS = ?"), QString()), params};
    // Each code row is matched once per sheet: two slots naming different immunisations give two
    // rows, two naming the same one give a single row. The list has no further condition, so 1 = 1
    // fills that place in the statement.
    case VisitList::Immunised:
        // One row for each of the sheet's immunisation slots that names an immunisation.
        return {select.arg(QStringLiteral(", C.IMMUNPROG_CODE"),
                           QStringLiteral(" JOIN CODEIMMUNIZATIONS C ON C.IMMUNPROG_ID IN (A.IMMUNTYPE_ID, "
                                          "A.IMMUNTYPE_ID1, A.IMMUNTYPE_ID2)"),
                           QStringLiteral("1 = 1"), QStringLiteral(", C.IMMUNPROG_ID")),
                params};
    }
    return {};
}

const char* listName(VisitList list)
{
    switch (list) {
    case VisitList::Children: return "деца";
    case VisitList::Pregnant: return "бременни";
    case VisitList::Immunised: return "имунизирани";
    case VisitList::Adults: return "възрастни";
    case VisitList::Dispensary: return "диспансерни";
    }
    return "";
}

}  // namespace

MonthWindow MonthWindow::of(int year, int month)
{
    const QDate from(year, month, 1);
    // The end is exclusive. December 2023 gives 2023-12-01 and 2024-01-01, so a visit at any time
    // on the 31st is included and none is counted in two months.
    return {from, from.addMonths(1)};
}

QString visitListFileStem(VisitList list, int year, int month)
{
    // The month is padded to two digits: the children's list for March 2024 ends in 03.2024.
    return QStringLiteral("Опис ПИМП %1 %2.%3")
        .arg(QString::fromUtf8(listName(list)))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(year);
}

int writeVisitList(db::Database& db, VisitList list, const MonthWindow& month, int doctorId, office::Worksheet& sheet)
{
    // The doctor's data and the visits are read in this one transaction, so the heading and the
    // rows come from the same state of the database.
    db::Transaction t(db, db::TransactionParams::snapshotReport());
    db::TransactionGuard guard(t);

    sheet.setAllColumnsStyle(office::CellStyle::textColumns(11));
    sheet.setText("B2", QStringLiteral("ОПИС КЪМ МЕСЕЧНИЯ ОТЧЕТ НА ПИМП "));
    const QVariantMap doctor = db::firstRow(
        t, QStringLiteral("SELECT D.FIRST_NAME, D.SECOND_NAME, D.FAMILI_NAME, D.PROFF_EGN, D.UNIC_DOC_ID, D.REG_PROFF_NUM "
                          "FROM DOCTORS D JOIN REPORTDATA R ON R.DOCT_ID = D.PROFF_ID "
                          "JOIN CODEDOCTORS C ON D.SIMP_ID = C.DOCT_ID WHERE D.PROFF_ID = ?"),
        {doctorId});
    // A doctor the joins do not find leaves the map empty. The lookups then give invalid values,
    // which the isSet tests skip, and the fixed labels are written alone.
    const auto v = [&](const char* c) { return doctor.value(QString::fromLatin1(c)); };
    QString name = QStringLiteral("Име на лекаря ");
    for (const char* c : {"FIRST_NAME", "SECOND_NAME", "FAMILI_NAME"})
        if (isSet(v(c))) name += QStringLiteral("  ") + v(c).toString();
    sheet.setText("B4", name);
    if (isSet(v("REG_PROFF_NUM")))
        sheet.setText("B3", QStringLiteral("Регистрационен N: на лечебно заведение") + v("REG_PROFF_NUM").toString());
    // The sheet is marked unfinished before the rows are read, and the mark is cleared after the
    // commit. An exception in between leaves it standing in the sheet.
    sheet.setText("B1", kUnfinished);
    QString ids = QStringLiteral("ЕГН на лекаря ");
    if (isSet(v("PROFF_EGN"))) ids += v("PROFF_EGN").toString() + QLatin1Char(' ');
    if (isSet(v("UNIC_DOC_ID"))) ids += QStringLiteral("УИН на лекаря ") + v("UNIC_DOC_ID").toString() + QLatin1Char(' ');
    sheet.setText("B5", ids);

    const QStringList headings = {QStringLiteral("Пореден номер"), QStringLiteral("ЕГН"),
                                  QStringLiteral("Трите имена на пациента"), QStringLiteral("N: на амбулаторен лист"),
                                  QStringLiteral("дата на посещение")};
    for (int c = 0; c < headings.size(); ++c) sheet.setText(6, c, headings.at(c));

    const ListQuery lq = listQuery(list, month);
    db::Query q(db, t);
    q.setSql(lq.sql);
    q.setParams(lq.params);
    int k = 0;
    // k advances for every row read, whatever cells it fills, so it is both the offset of the
    // sheet row and the count returned at the end.
    for (q.open(); !q.eof(); q.next(), ++k) {
        const int row = 7 + k;
        const QVariant egn = q.field(0);
        // The running number is written together with the EGN. If the second patient has none,
        // that row shows neither and the third is still numbered 3.
        if (isSet(egn)) {
            sheet.setNumber(row, 0, k + 1);
            sheet.setText(row, 1, egn.toString());
        }
        const QVariant first = q.field(1), second = q.field(2), family = q.field(3);
        // The name cell depends on the first name: without it the cell stays empty even when the
        // other names are set.
        if (isSet(first)) {
            QString names = first.toString();
            if (isSet(second)) names += QLatin1Char(' ') + second.toString();
            if (list == VisitList::Immunised) {
                if (isSet(family)) names += QLatin1Char(' ') + family.toString() + QStringLiteral(" - ");
                // Field 6 is the immunisation code, a column that the statement selects for this
                // list alone.
                if (isSet(q.field(6))) names += q.field(6).toString().trimmed();
            } else if (isSet(family)) {
                names += QLatin1Char(' ') + family.toString();
            }
            sheet.setText(row, 2, names);
        }
        if (isSet(q.field(4))) sheet.setNumber(row, 3, q.field(4).toDouble());
        if (isSet(q.field(5))) sheet.setDate(row, 4, q.field(5).toDate());
    }
    guard.commit();
    // Reached when all rows are written and the transaction is committed, so an empty B1 marks a
    // complete list.
    sheet.clear("B1");
    return k;
}

// ---- window ----

TProfilactVisit::TProfilactVisit(QWidget* parent, db::Database* db)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), db_(db)
{
    setObjectName(QStringLiteral("ProfilactVisit"));
    setWindowTitle(QStringLiteral("Профилактични прегледи"));
    // Closing destroys the window, so a pointer to it must not be kept beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("За месец:"), this), 0, 0);
    ComboBox1 = monthBox(this);
    ComboBox1->clear();
    ComboBox1->addItems({QStringLiteral("ЯНУАРИ"), QStringLiteral("ФЕВРУАРИ"), QStringLiteral("МАРТ"),
                         QStringLiteral("АПРИЛ"), QStringLiteral("МАЙ"), QStringLiteral("ЮНИ"), QStringLiteral("ЮЛИ"),
                         QStringLiteral("АВГУСТ"), QStringLiteral("СЕПТЕМВРИ"), QStringLiteral("ОКТОМВРИ"),
                         QStringLiteral("НОЕМВРИ"), QStringLiteral("ДЕКЕМВРИ")});
    // No month is preselected: the user has to choose one before a list can be made.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(QString());
    g->addWidget(ComboBox1, 0, 1, 1, 2);
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Деца"), QStringLiteral("Внимание справката се извършва само по  код V20"));
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Бременни"));
    BitBtn2->setEnabled(false);  // this list is not offered
    BitBtn3 = ui::button(this, "BitBtn3", QStringLiteral("Имунизирани"));
    BitBtn4 = ui::button(this, "BitBtn4", QStringLiteral("Възрастни"), QStringLiteral("Внимание! Отчитат се само листи с МКБ V70!"));
    BitBtn5 = ui::button(this, "BitBtn5", QStringLiteral("Диспансерни"));
    BitBtn6 = ui::button(this, "BitBtn6", QStringLiteral("Изход"));
    g->addWidget(BitBtn1, 1, 0);
    g->addWidget(BitBtn2, 1, 1);
    g->addWidget(BitBtn3, 1, 2);
    g->addWidget(BitBtn4, 2, 0);
    g->addWidget(BitBtn5, 2, 1);
    g->addWidget(BitBtn6, 2, 2);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { runList(VisitList::Children); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { runList(VisitList::Immunised); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { runList(VisitList::Adults); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { runList(VisitList::Dispensary); });
    connect(BitBtn6, &QPushButton::clicked, this, &QWidget::close);
}

TProfilactVisit* TProfilactVisit::open()
{
    // The window is created without a database of its own, so database() falls back to the main
    // window's data module.
    QWidget* w = mainmenu::openReplace(QStringLiteral("ProfilactVisit"), [](QWidget* owner) { return new TProfilactVisit(owner); });
    return qobject_cast<TProfilactVisit*>(w);
}

db::Database* TProfilactVisit::database() const
{
    // A database passed to the constructor takes precedence over the shared one. The result is
    // null when there is no main window or it has no data module.
    if (db_) return db_;
    TMainForm* main = mainmenu::mainWindow();
    TDataModule1* dm = main ? main->dataModule1() : nullptr;
    return dm ? &dm->SanvoroDB : nullptr;
}

void TProfilactVisit::runList(VisitList list)
{
    const int month = chosenMonth(ComboBox1);  // a typed text that names no month is no month
    db::Database* db = database();
    // Without a valid month or a database nothing is written and no message appears; control goes
    // straight to the close at the end.
    if (month > 0 && db) {
        const int year = CommonVar.CurrentYear;
        office::WorkbookWriter book;
        QString error, path;
        bool ok = false;
        try {
            // The book is saved only after the list has been written in full. A database error
            // jumps past the save, leaves ok false and puts its text into the message shown below.
            writeVisitList(*db, list, MonthWindow::of(year, month), CommonVar.DoctorId, book.sheet(0));
            ok = book.saveAsNewExport(visitListFileStem(list, year, month), &path, &error);
        } catch (const db::DbError& e) {
            error = QStringLiteral("Списъкът не можа да бъде съставен: %1").arg(e.message());
        }
        if (!ok) ui::showMessage(kAttention, error);
        else office::WorkbookWriter::openInDesktop(path);  // says where the file is when it cannot open it
    }
    // Runs after success and failure alike, so each click on a list button ends with the window
    // closed.
    close();
}

}  // namespace quorvel::fundreports
