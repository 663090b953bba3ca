/*
 * Fills a worksheet with the month's outpatient sheets, one row per sheet from row 11 on, in a
 * specialist and a GP layout. Both write methods call readInventorySheets, which runs the sheet
 * statement first and then adds laboratory tests and referral counts from a second statement,
 * matched by sheet key. Both statements share kListedWhere, while only the first demands a patient
 * and a lead diagnosis, so the second may return sheets that are skipped. Reading goes by column
 * position: the Col list and the statement builder have to change together.
 */
#include "fundreports/AmbulatoryInventory.h"

#include <QHash>
#include <QStringList>
#include <set>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookWriter.h"

namespace quorvel::fundreports {

namespace {

// The sheets of the month that the two inventories list: not paid (empty or 0) and with a lead diagnosis that
// exists, with their patient.
const QString kListedSheets = QStringLiteral(
    "FROM AMBULATLIST A JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID JOIN MKB_CODE M ON M.MKB_ID = A.LEAD_MKB ");
// Three markers: month start, month end and the 0 of an unpaid sheet. The end itself is excluded,
// so consecutive months that share a boundary never list a sheet twice.
const QString kListedWhere = QStringLiteral(
    "WHERE A.OBSERV_DATA >= ? AND A.OBSERV_DATA < ? AND (A.PAY_OBSERV IS NULL OR A.PAY_OBSERV = ?) ");

// The programme of maternal health as COMMPROG_NUM stores it.
const QString kMaternalProgramme = QStringLiteral("01");

// Blanks alone count as not filled.
bool filled(const QVariant& v) { return !v.isNull() && !v.toString().trimmed().isEmpty(); }

// The columns of the sheet statement, in order; the statement is built from this list.
enum Col {
    // Values are positions in the row, and blocks of slots advance by their width. Attend1Found is
    // 11, so four pairs end at 18 and Proc1Found is 19; three more pairs bring Simp1 to 25, Vsd to
    // 28, Series1 to 29 and Imm1 to 41.
    SheetId, Number, Date, Time, LeadCode, Region, Name, SecondName, FamilyName, Egn, Book,
    Attend1Found, Attend1Code,  // then 2 to 4, two columns each
    Proc1Found = Attend1Found + 8, Proc1Code,  // then 2 and 3
    Simp1 = Proc1Found + 6,  // then 2 and 3
    Vsd = Simp1 + 3,
    Series1, Number1,  // then 2 to 6
    Imm1 = Series1 + 12, Imm2, Imm3, Prophylactic, Maternal,
};

}  // namespace

// Columns are appended in exactly the order of Col, while the joins for the numbered slots are
// gathered in a separate string and placed between the fixed joins and the WHERE.
InventoryStatement inventorySheetStatement(const InventoryMonth& month)
{
    QStringList cols{QStringLiteral("A.AMBULLIST_ID"), QStringLiteral("A.AMBULATLIST_NUM"), QStringLiteral("A.OBSERV_DATA"),
                     QStringLiteral("A.OBSERV_TIME"), QStringLiteral("M.MKB_CODE"), QStringLiteral("P.LOC_RZOK"),
                     QStringLiteral("P.NAME"), QStringLiteral("P.SECOND_NAME"), QStringLiteral("P.FAMILI_NAME"),
                     QStringLiteral("P.EGN"), QStringLiteral("P.RP_BOOK_NUM")};
    QString joins;
    for (int k = 1; k <= 4; ++k) {
        // Each slot selects the key of the joined row beside its code. The LEFT JOIN keeps a sheet
        // whose slot is empty or points to no diagnosis; the key is then null, which is how
        // slotList recognises it.
        cols << QStringLiteral("D%1.MKB_ID").arg(k) << QStringLiteral("D%1.MKB_CODE").arg(k);
        joins += QStringLiteral("LEFT JOIN MKB_CODE D%1 ON D%1.MKB_ID = A.ATTEND_MKB_%1 ").arg(k);
    }
    for (int k = 1; k <= 3; ++k) {
        cols << QStringLiteral("C%1.PROCEDURE_ID").arg(k) << QStringLiteral("C%1.PROCEDURE_CODE").arg(k);
        joins += QStringLiteral("LEFT JOIN CODEPROCEDURE C%1 ON C%1.PROCEDURE_ID = A.C_SIMP_%1_ID ").arg(k);
    }
    for (int k = 1; k <= 3; ++k) {
        // Only the key is fetched, since referrals are counted and never shown by code.
        cols << QStringLiteral("S%1.SIMP_NAP_ID").arg(k);
        joins += QStringLiteral("LEFT JOIN NAP_TO_SIMP S%1 ON S%1.SIMP_NAP_ID = A.SIMP_NAP%1_ID ").arg(k);
    }
    cols << QStringLiteral("A.VSD");
    for (int k = 1; k <= 6; ++k) cols << QStringLiteral("A.REP_SER_%1").arg(k) << QStringLiteral("A.REP_NUM_%1").arg(k);
    cols << QStringLiteral("A.IMMUNTYPE_ID") << QStringLiteral("A.IMMUNTYPE_ID1") << QStringLiteral("A.IMMUNTYPE_ID2")
         << QStringLiteral("A.PROFILAKT_OBS") << QStringLiteral("CASE WHEN A.COMMPROG_NUM = ? THEN 1 ELSE 0 END");
    // 11 fixed columns, 8 for diagnoses, 6 for procedures, 3 for referrals, VSD, 12 for blanks and
    // 5 at the end make 46; Maternal is 45. Debug builds stop here when list and enum drift apart.
    Q_ASSERT(cols.size() == Maternal + 1);
    // The programme comes first among the parameters because its marker stands in the SELECT list,
    // ahead of those in the WHERE. The order by sheet number decides the running numbers in the
    // worksheet; the key settles equal numbers.
    return {QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QLatin1Char(' ') + kListedSheets + joins +
                kListedWhere + QStringLiteral("ORDER BY A.AMBULATLIST_NUM, A.AMBULLIST_ID"),
            {kMaternalProgramme, month.start(), month.end(), 0}};
}

// Column 0 is the sheet key, then five pairs of package code and test code, so pair k (from 0)
// lies at 1 + 2k and 2 + 2k. Ordering by sheet key is essential: readLabReferrals recognises a
// finished sheet by the change of key.
InventoryStatement inventoryLabStatement(const InventoryMonth& month)
{
    QStringList cols{QStringLiteral("N.AMBLIST_ID")};
    QString joins;
    for (int k = 1; k <= 5; ++k) {
        cols << QStringLiteral("O%1.OBSERV_CODE").arg(k) << QStringLiteral("N.OBS_SUB_CODE%1").arg(k);
        joins += QStringLiteral("LEFT JOIN CODEOBSERVPACKET O%1 ON O%1.OBSERV_ID = N.OBSERV_ID%1 ").arg(k);
    }
    return {QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) +
                QStringLiteral(" FROM MEDNAPRAVL N JOIN AMBULATLIST A ON A.AMBULLIST_ID = N.AMBLIST_ID ") + joins + kListedWhere +
                QStringLiteral("ORDER BY N.AMBLIST_ID, N.NAP_ID"),
            {month.start(), month.end(), 0}};
}

namespace {

// The codes of the slots that hold one, the first alone and every later one after ", " (a found code after an
// empty first slot still gets its comma).
QString slotList(const QVariantList& r, int firstFound, int slotCount)
{
    QString text;
    for (int k = 0; k < slotCount; ++k) {
        // For the third attendant diagnosis (k = 2) the key is at 11 + 4 = 15 and its code at 16.
        const QVariant& found = r[firstFound + 2 * k];
        if (found.isNull()) continue;
        const QString code = r[firstFound + 2 * k + 1].toString();
        // Slots holding I10, nothing and E11 give "I10, E11".
        text = k == 0 ? code : text + QStringLiteral(", ") + code;
    }
    return text;
}

// Every used blank as its series and number, each closed by ", " (a series without a number too, so that it does
// not run into the next blank's series).
QString blankList(const QVariantList& r)
{
    QString text;
    for (int k = 0; k < 6; ++k) {
        const QVariant& series = r[Series1 + 2 * k];
        const QVariant& number = r[Number1 + 2 * k];
        // A series of blanks still counts as a series here, unlike in filled().
        const bool hasSeries = !series.isNull() && !series.toString().isEmpty();
        if (!hasSeries && number.isNull()) continue;
        if (hasSeries) text += series.toString();
        // Going through a whole number keeps decimals out: series AB with number 123 adds "AB123,
        // ".
        if (!number.isNull()) text += QString::number(number.toLongLong());
        text += QStringLiteral(", ");
    }
    return text;
}

// The laboratory referrals of the month's sheets: each sheet's count and its tests, the first tests of all its
// referrals before their second tests, and so on to the fifth (the sixth slot is not listed).
void readLabReferrals(db::Database& database, db::Transaction& tra, const InventoryMonth& month,
                      QHash<qlonglong, InventorySheet*>& bySheet)
{
    db::Query q(database, tra);
    const InventoryStatement st = inventoryLabStatement(month);
    q.setSql(st.sql);
    q.setParams(st.params);
    q.open();
    // Rows come grouped by sheet; a sheet's tests are put together slot by slot once its rows are all read.
    InventorySheet* current = nullptr;
    std::vector<QVariantList> rows;
    // Runs slot by slot across the collected rows. If a first referral holds 01.02 and 03.04 and a
    // second one 05.06, the text becomes "01.02, 05.06, 03.04, ". Does nothing while no listed
    // sheet is current.
    const auto flush = [&] {
        if (!current) return;
        for (int k = 0; k < 5; ++k)
            for (const QVariantList& r : rows) {
                const QVariant& code = r[1 + 2 * k];
                const QVariant& sub = r[2 + 2 * k];
                // Both halves are required. Only the first two characters of the package code are
                // used: 0112 with test 05 gives "01.05, ".
                if (filled(code) && filled(sub))
                    current->tests += code.toString().left(2) + QLatin1Char('.') + sub.toString() + QStringLiteral(", ");
            }
        // Counts the referral rows, including those that added no test.
        current->labReferrals = int(rows.size());
        rows.clear();
    };
    qlonglong currentId = 0;
    for (; !q.eof(); q.next()) {
        const QVariantList& r = q.row();
        const qlonglong id = r[0].toLongLong();
        // The test for a null current also covers the first row, when currentId holds no real key
        // yet.
        if (!current || id != currentId) {
            flush();
            currentId = id;
            current = bySheet.value(id);  // null for a sheet that is not listed: its rows are read past
        }
        // The row is copied because flush needs it after the query has moved on.
        if (current) rows.push_back(r);
    }
    // No change of key follows the last sheet, so its rows are put together here.
    flush();
    q.close();
}

// Row 9 takes the headings and row 10 the column numbers from 1. Column A gets only its number,
// since A9 belongs to the registration line that write fills in.
void columnHeadings(office::Worksheet& sheet, const QStringList& headings)
{
    for (int c = 0; c < headings.size(); ++c) {
        if (c > 0) sheet.setText(9, c, headings[c]);
        sheet.setText(10, c, QString::number(c + 1));
    }
}

// One missing part empties the whole name; patientCells then leaves the cell out.
QString threeNames(const InventorySheet& s)
{
    if (!filled(s.name) || !filled(s.secondName) || !filled(s.familyName)) return {};
    return s.name.toString().trimmed() + QLatin1Char(' ') + s.secondName.toString().trimmed() + QLatin1Char(' ') +
           s.familyName.toString().trimmed();
}

// Columns A to F as the two inventories share them: the patient's fund region (only beside a full name), the
// running number, the names, personal number, prescription book and visit date.
void patientCells(office::Worksheet& sheet, int row, const InventorySheet& s)
{
    if (filled(s.patientRegion) && filled(s.secondName) && filled(s.familyName))
        sheet.setText(row, 0, s.patientRegion.toString());
    // Data begins at row 11, which makes the first running number 1.
    sheet.setText(row, 1, QString::number(row - 10));
    const QString names = threeNames(s);
    if (!names.isEmpty()) sheet.setText(row, 2, names);
    if (filled(s.egn)) sheet.setText(row, 3, s.egn.toString());
    if (filled(s.prescriptionBook)) sheet.setText(row, 4, s.prescriptionBook.toString());
    if (!s.date.isNull()) sheet.setDate(row, 5, s.date.toDate());
}

// A list that came out empty leaves its cell empty.
void listCell(office::Worksheet& sheet, int row, int column, const QString& text)
{
    if (!text.isEmpty()) sheet.setText(row, column, text);
}

// Written as a number, unlike the counts, which go in as text; null leaves the cell empty.
void numberCell(office::Worksheet& sheet, int row, int column, const QVariant& number)
{
    if (!number.isNull()) sheet.setNumber(row, column, number.toDouble());
}

// Gives the lower right corner of the filled area: column 15 and row 12 give "P12". Rows up to 10
// hold only headings, so a month without sheets gives an empty string.
QString lastCell(int column, int lastRow)
{
    if (lastRow < 11) return {};
    return QChar(QLatin1Char('A').unicode() + column) + QString::number(lastRow);
}

}  // namespace

// Works in the caller's transaction and neither starts nor ends it. Sheets come back in the order
// of the statement, with the laboratory fields filled in last.
std::vector<InventorySheet> readInventorySheets(db::Database& database, db::Transaction& tra, const InventoryMonth& month)
{
    std::vector<InventorySheet> out;
    {
        // The inner block ends this query before readLabReferrals opens its own on the same
        // transaction.
        db::Query q(database, tra);
        const InventoryStatement st = inventorySheetStatement(month);
        q.setSql(st.sql);
        q.setParams(st.params);
        q.open();
        for (; !q.eof(); q.next()) {
            const QVariantList& r = q.row();
            InventorySheet s;
            s.sheetId = r[SheetId];
            s.number = r[Number];
            s.date = r[Date];
            s.time = r[Time];
            s.leadCode = r[LeadCode];
            s.patientRegion = r[Region];
            s.name = r[Name];
            s.secondName = r[SecondName];
            s.familyName = r[FamilyName];
            s.egn = r[Egn];
            s.prescriptionBook = r[Book];
            s.attendant = slotList(r, Attend1Found, 4);
            s.procedures = slotList(r, Proc1Found, 3);
            // A set, so a referral entered in two slots counts once: 7, 7 and an empty slot make
            // 1.
            std::set<qlonglong> referrals;
            for (int k = 0; k < 3; ++k)
                if (!r[Simp1 + k].isNull()) referrals.insert(r[Simp1 + k].toLongLong());
            // "VSD = 1" and "VSD <> 1" as the database answers them: an empty VSD is neither.
            if (!r[Vsd].isNull()) (r[Vsd].toInt() == 1 ? s.vsdReferrals : s.referrals) = int(referrals.size());
            s.blanks = blankList(r);
            // Relies on Imm1 to Imm3 being adjacent; the result lies between 0 and 3.
            for (int k = Imm1; k <= Imm3; ++k) s.immunisations += r[k].isNull() ? 0 : 1;
            s.prophylactic = !r[Prophylactic].isNull() && r[Prophylactic].toInt() == 1;
            s.maternal = r[Maternal].toInt() == 1;
            out.push_back(std::move(s));
        }
        q.close();
    }
    QHash<qlonglong, InventorySheet*> bySheet;
    bySheet.reserve(qsizetype(out.size()));
    // Addresses of elements may be taken only now that out has its final size: a later push_back
    // could move the elements and leave the pointers dangling.
    for (InventorySheet& s : out) bySheet.insert(s.sheetId.toLongLong(), &s);
    readLabReferrals(database, tra, month, bySheet);
    return out;
}

QString SpecialistSheetInventory::fileStem(const InventoryMonth& month) const
{
    return QStringLiteral("Опис на амбулаторните листи СИМП ") + month.tag();
}

QString SpecialistSheetInventory::write(office::Worksheet& sheet, db::Database& database, db::Transaction& tra,
                                        const InventoryMonth& month)
{
    // Without a registration A9 stays untouched, label included.
    if (!doctor_.registration.isNull())
        sheet.setText(QStringLiteral("A9"), QStringLiteral("РЗОК N:") + doctor_.registration.toString());
    // Sixteen headings for columns A to P. Their order must match the column indexes used in the
    // loop below, and the empty first one keeps the others in place.
    columnHeadings(sheet, {QString(), QStringLiteral("No. по ред"), QStringLiteral("Трите имена на пациента"),
                           QStringLiteral("ЕГН на пациента"), QStringLiteral("N: на рецептурна книжка"),
                           QStringLiteral("дата на посещение"), QStringLiteral("час на посещение"), QStringLiteral("№ на АЛ"),
                           QStringLiteral("диагноза на основно заболяване /МКБ/"),
                           QStringLiteral("диагноза на придружаващи заболявания /МКБ/"),
                           QStringLiteral("извършени процедури /код по МКБ 9 КМ/"),
                           QStringLiteral("брой на издадени направления N: 4"),
                           QStringLiteral("кодове на назначени МДИ по НРД 2003"), QStringLiteral("брой на издадени направления N:3"),
                           QStringLiteral("брой на издадени направления N:3а"),
                           QStringLiteral("Фабрични N: на издадени рецептурни бланки")});
    // Stands on the last heading row; the loop advances it before writing, so it ends on the last
    // row written, which is what lastCell needs.
    int row = 10;
    for (const InventorySheet& s : readInventorySheets(database, tra, month)) {
        ++row;
        patientCells(sheet, row, s);
        if (!s.time.isNull()) sheet.setTime(row, 6, s.time.toTime());
        numberCell(sheet, row, 7, s.number);
        if (filled(s.leadCode)) sheet.setText(row, 8, s.leadCode.toString());
        listCell(sheet, row, 9, s.attendant);
        listCell(sheet, row, 10, s.procedures);
        // Counts are written even when they are 0, while an empty list leaves its cell empty.
        sheet.setText(row, 11, QString::number(s.labReferrals));
        listCell(sheet, row, 12, s.tests);
        sheet.setText(row, 13, QString::number(s.referrals));
        // At most one of these two counts is above 0, because the sheet's VSD value sends all its
        // referrals to one side; with an empty VSD both are 0.
        sheet.setText(row, 14, QString::number(s.vsdReferrals));
        listCell(sheet, row, 15, s.blanks);
    }
    return lastCell(15, row);
}

QString GpSheetInventory::fileStem(const InventoryMonth& month) const
{
    return QStringLiteral("Опис на амбулаторните листи ОПЛ ") + month.tag();
}

// Same rows as the specialist inventory, but without visit time and procedures and with
// immunisations, prophylactic and maternal visits instead. That makes 17 columns, A to Q, and from
// G on the indexes differ from the other layout.
QString GpSheetInventory::write(office::Worksheet& sheet, db::Database& database, db::Transaction& tra,
                                const InventoryMonth& month)
{
    // Only the label is written; this layout puts no registration number after it.
    sheet.setText(QStringLiteral("A9"), QStringLiteral("РЗОК N:"));
    columnHeadings(sheet, {QString(), QStringLiteral("No. по ред"), QStringLiteral("Трите имена на пациента"),
                           QStringLiteral("ЕГН на пациента"), QStringLiteral("N: на рецептурна книжка"),
                           QStringLiteral("дата на посещение"), QStringLiteral("№ на АЛ"),
                           QStringLiteral("диагноза на основно заболяване /МКБ/"),
                           QStringLiteral("диагноза на придружаващи заболявания /МКБ/"),
                           QStringLiteral("брой извършени имунизаций"), QStringLiteral("брой извършени профилактични прегледи"),
                           QStringLiteral("извършени прегледи по програма \"Майчино здравеопазване\""),
                           QStringLiteral("брой на издадени направления N: 4"),
                           QStringLiteral("кодове на назначени МДИ по НРД 2003"), QStringLiteral("брой на издадени направления N:3"),
                           QStringLiteral("брой на издадени направления N:3а"),
                           QStringLiteral("Фабрични N: на издадени рецептурни бланки")});
    int row = 10;
    for (const InventorySheet& s : readInventorySheets(database, tra, month)) {
        ++row;
        patientCells(sheet, row, s);
        numberCell(sheet, row, 6, s.number);
        if (filled(s.leadCode)) sheet.setText(row, 7, s.leadCode.toString());
        listCell(sheet, row, 8, s.attendant);
        sheet.setText(row, 9, QString::number(s.immunisations));
        // A flag becomes "1" or "0" so that the column reads as a count of visits, like its
        // neighbours.
        sheet.setText(row, 10, s.prophylactic ? QStringLiteral("1") : QStringLiteral("0"));
        sheet.setText(row, 11, s.maternal ? QStringLiteral("1") : QStringLiteral("0"));
        sheet.setText(row, 12, QString::number(s.labReferrals));
        listCell(sheet, row, 13, s.tests);
        sheet.setText(row, 14, QString::number(s.referrals));
        sheet.setText(row, 15, QString::number(s.vsdReferrals));
        listCell(sheet, row, 16, s.blanks);
    }
    // 16 is column Q, the blanks; it has to follow when a column is added or removed.
    return lastCell(16, row);
}

}  // namespace quorvel::fundreports
