/*
 * Prints a sick-leave sheet by placing one text element for each entry of a position table and
 * filling the elements by name. The constructor builds the elements; read() then fetches one
 * joined database row and fill() turns its columns into the spaced digits, marks and words the
 * boxes take. The element names tie the position table, the regime table and fill() together, so a
 * renamed element must change in all of them. blank() uses the same elements without any database
 * row.
 */
#include "referrals/SickLeaveReport.h"

#include "platform/db/Database.h"
#include "platform/text/Age.h"
#include "referrals/ReferralPrintFormat.h"
#include "shell/CommonVarHelpers.h"

namespace quorvel {

namespace {

// The name is the key by which fill() and text() reach the element. There is no height here
// because build() sets it, with one element as an exception.
struct Field {
    const char* name;
    double left, top, width;
    double pt;
};

// The places on the pre-printed blank, from the band's top-left corner.
const Field kFields[] = {
    {"QRLabel15", 5.3, 9.5, 44, 12},   {"QRLabel16", 51.1, 9.5, 34, 12},  {"QRLabel17", 116.4, 16.9, 5, 12},
    {"QRLabel18", 116.4, 22.2, 5, 12}, {"QRDBText18", 19.1, 21.2, 40, 10}, {"QRLabel1", 69.8, 22.2, 5, 12},
    {"QRLabel4", 90.0, 22.2, 5, 12},   {"QRLabel6", 132.8, 22.2, 70, 11}, {"ALNum", 21.2, 26.5, 40, 10},
    {"QRLabel3", 69.8, 27.0, 5, 12},   {"QRLabel2", 90.0, 27.0, 5, 12},   {"QRLabel19", 21.2, 37.0, 100, 10},
    {"QRLabel7", 132.8, 38.1, 70, 11}, {"QRLabel20", 6.3, 45.0, 120, 10}, {"QRLabel21", 154.5, 46.0, 48, 12},
    {"QRLabel22", 16.9, 55.6, 22, 10}, {"QRLabel23", 40.2, 55.6, 110, 10}, {"QRLabel8", 154.5, 56.4, 48, 12},
    {"QRLabel9", 16.9, 64.6, 72, 10},  {"YOld", 91.0, 64.6, 20, 12},      {"QRLabel24", 169.9, 64.8, 33, 12},
    {"QRLabel10", 12.7, 73.0, 150, 10}, {"QRLabel25", 23.3, 79.4, 140, 10}, {"QRLabel26", 12.7, 86.8, 25, 10},
    {"QRLabel27", 38.1, 86.8, 31, 10}, {"QRLabel28", 69.8, 86.8, 12, 10}, {"QRLabel29", 82.5, 86.8, 80, 10},
    {"QRLabel30", 16.9, 92.1, 44, 10}, {"QRLabel31", 61.4, 92.1, 100, 10}, {"QRLabel32", 19.1, 98.4, 93.4, 10},
    {"QRLabel41", 160.3, 99.5, 40, 12}, {"QRLabel33", 27.5, 106.9, 140, 10}, {"QRLabel42", 175.7, 108.5, 20, 12},
    {"QRLabel34", 34.4, 115.9, 5, 12}, {"QRLabel35", 54.0, 115.9, 5, 12}, {"QRLabel36", 4.2, 120.7, 5, 12},
    {"QRLabel37", 34.4, 120.7, 5, 12}, {"QRLabel38", 4.2, 125.9, 5, 12}, {"QRLabel39", 4.2, 130.7, 5, 12},
    {"QRLabel40", 4.2, 135.5, 5, 12},  {"QRLabel11", 169.9, 120.4, 33, 12}, {"QRLabel12", 169.9, 126.2, 33, 12},
    {"QRLabel13", 169.9, 131.5, 33, 12}, {"QRLabel14", 169.9, 136.8, 33, 12}, {"Days", 21.2, 142.3, 100, 9},
    {"QRLabel49", 34.9, 149.0, 45, 12}, {"QRLabel50", 82.3, 149.0, 45, 12}, {"QRLabel5", 74.1, 155.8, 80, 10},
    {"QRLabel47", 125.9, 161.9, 5, 12}, {"QRLabel45", 10.6, 164.8, 112, 10}, {"QRLabel46", 131.2, 165.6, 70, 11},
    {"QRLabel48", 125.9, 166.2, 5, 12}, {"QRLabel43", 35.7, 174.4, 48, 12}, {"QRLabel44", 25.4, 232.6, 48, 12},
};

// The regime marks in the order of the dialog's regime list; the stored text must be one of these exactly.
const std::pair<const char*, const char*> kRegimes[] = {
    {"QRLabel34", "Болничен"},
    {"QRLabel35", "Санаторно - курортен"},
    {"QRLabel36", "Домашен - стаен"},
    {"QRLabel37", "Домашен - амбулаторен"},
    {"QRLabel38", "Домашен - на легло"},
    {"QRLabel39", "Свободен - без право да напуска населеното място"},
    {"QRLabel40", "Свободен - с право да напуска населеното място"},
};

const QString kMark = QStringLiteral("X");

// A whole number with "0" in front up to `digits`, two blanks after each digit; empty for no value.
QString paddedCount(const QVariant& value, int digits)
{
    if (!ReferralFormat::isSet(value)) return {};
    bool ok = false;
    // Text that is not a whole number leaves the field empty instead of printing a zero.
    const qlonglong n = value.toString().trimmed().toLongLong(&ok);
    if (!ok) return {};
    // With three digits, 14 becomes "014" and prints as 0, 1 and 4 in separate boxes. A number
    // longer than `digits` is kept whole, not cut.
    return SpaceOut2(QString::number(n).rightJustified(digits, QLatin1Char('0')));
}

// Day, month and year as six digits, two blanks after each.
QString ddmmyy(const QDate& date) { return date.isValid() ? SpaceOut2(date.toString(QStringLiteral("ddMMyy"))) : QString(); }
// A set value that does not convert to a date ends up empty too, through the validity check of the
// overload above.
QString ddmmyy(const QVariant& value) { return ReferralFormat::isSet(value) ? ddmmyy(value.toDate()) : QString(); }

// The check-up date is stored as typed text.
QDate typedDate(const QString& text)
{
    // The first format that gives a valid date wins. The four-digit years are tried before the
    // two-digit ones, and the strict "dd.MM" before "d.M", so "5.3.2024" is read by the second
    // format.
    for (const char* format : {"dd.MM.yyyy", "d.M.yyyy", "dd.MM.yy", "d.M.yy", "yyyy-MM-dd", "dd/MM/yyyy"}) {
        QDate d = QDate::fromString(text.trimmed(), QLatin1String(format));
        if (d.isValid()) {
            // Qt reads a two-digit year as 19yy, so "05.03.24" arrives as 1924 and is moved to
            // 2024, while "05.03.75" stays 1975. The test on ".yy" keeps this away from years
            // typed with four digits: 1940 stays 1940.
            if (QLatin1String(format).endsWith(QLatin1String(".yy")) && d.year() < 1950) d = d.addYears(100);
            return d;
        }
    }
    // The invalid date makes ddmmyy() return an empty text, so a check-up date typed in another
    // way leaves its field blank.
    return {};
}

}  // namespace

// Numbers below 20 are looked up whole, and the larger ones are put together from a tens word and
// a unit word.
QString DaysInWords(int days)
{
    static const char* const kUnits[] = {"нула", "един", "два", "три", "четири", "пет", "шест", "седем", "осем", "девет"};
    static const char* const kTeens[] = {"десет",         "единадесет",   "дванадесет",   "тринадесет",
                                         "четиринадесет", "петнадесет",   "шестнадесет",  "седемнадесет",
                                         "осемнадесет",   "деветнадесет"};
    // The two empty entries let the tens digit serve directly as the index. The last entry is for
    // 50, which is why the range check below must not be widened without adding words here.
    static const char* const kTens[] = {"", "", "двадесет", "тридесет", "четиридесет", "петдесет"};
    // This check also keeps the table indexes within bounds, as a negative count or 60 would read
    // outside the arrays.
    if (days < 0 || days > 50) return {};
    if (days < 10) return QString::fromUtf8(kUnits[days]);
    if (days < 20) return QString::fromUtf8(kTeens[days - 10]);
    const QString tens = QString::fromUtf8(kTens[days / 10]);
    if (days % 10 == 0) return tens;
    // For 37, kTens[3] and kUnits[7] give "тридесет и седем"; 30 has already returned without the
    // joining word.
    return tens + QStringLiteral(" и ") + QString::fromUtf8(kUnits[days % 10]);
}

TBolnichQRep::TBolnichQRep(QObject* owner) : QObject(owner) { build(); }

// Runs once, from the constructor. A second run would add every element and its name again.
void TBolnichQRep::build()
{
    for (const Field& f : kFields) {
        report::FontStyle font;
        font.pointSize = f.pt;
        const QString name = QLatin1String(f.name);
        // The diagnosis is the one field that may take more than a line, so it gets a taller box
        // here and word wrap below.
        const double height = name == QLatin1String("QRLabel32") ? 8.7 : 5.6;
        report::Element& e = form_.addText(name, QRectF(f.left, f.top, f.width, height), {}, font,
                                           Qt::AlignLeft | Qt::AlignTop);
        if (name == QLatin1String("QRLabel32")) e.wordWrap = true;
        // The names are kept so that fill() can clear, and blank() can label, exactly the elements
        // created here.
        fields_ << name;
    }
}

QString TBolnichQRep::text(const QString& label) const
{
    // An unknown label and an empty field both give an empty text, so the result does not tell
    // them apart.
    const report::Element* e = form_.element(label);
    return e ? e->text : QString();
}

// Takes two parameters in this order: the examination's key, then the sheet's key. The sheet is an
// inner join, so a link to a deleted sheet gives no row at all. The aliases (DTOWN, PTOWN, PNAME,
// BNOT and others) keep apart columns that share a name across tables, and fill() reads them under
// those aliases.
QString TBolnichQRep::sql()
{
    return QStringLiteral(
        "SELECT A.AMBULATLIST_NUM, A.LEADING_DIAG, A.NUMHOSP_DAY, A.OBSERV_DATA, A.BOLLNICH_OT, A.BOLLNICH_DO, "
        "A.HOSPIT_MKB, B.B_LIST_N, B.WORK_PLACE, B.TOWN_WORK, B.STREET_WORK, B.N_WORK, B.HK_WORK, B.SPECIALIST, "
        "B.SPEC_POS, B.REASON, B.REASON_CODE, B.REJIME, B.REJ_BOLNICH, B.REJ_HOME, B.REJ_RESORT, B.REJ_FREE, "
        "B.TERMIN_PREGNANT, B.BORN, B.SEC_VISIT, B.BOLNICH_DATA, B.GLEDAN_EGN, B.EGN_ENCH_GLED, B.RELATIONSHIP, "
        "B.NOTES AS BNOT, D.FIRST_NAME AS DFIRSTNAME, D.SECOND_NAME AS DSNAME, D.FAMILI_NAME AS DFAMNAME, "
        "D.REG_PROFF_NUM, D.PRACTIC_NAME, D.TOWN AS DTOWN, D.ADDRESS, P.NAME AS PNAME, P.SECOND_NAME AS PSNAME, "
        "P.FAMILI_NAME AS PFNAME, P.AMB_CARTA, P.EGN AS PEGN, P.EGN_ENCH AS PEGENCH, P.BORN_DATE AS PBDATE, "
        "P.TOWN AS PTOWN, P.STREET AS PSTREET, P.STREET_NUM AS PSTRNUM, P.HOUSE_COMPLEX, P.BLOK, P.ENTRANCE, "
        "P.FLOOR, P.SEX, M.MKB_CODE "
        "FROM AMBULATLIST A JOIN BOLNICH_LIST B ON B.BOLNICHEN_ID = A.BOL_LIST_ID "
        "LEFT JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID LEFT JOIN DOCTORS D ON D.PROFF_ID = A.DOC_ID "
        "LEFT JOIN MKB_CODE M ON M.MKB_ID = A.HOSPIT_MKB WHERE A.AMBULLIST_ID = ? AND A.BOL_LIST_ID = ?");
}

// The id is the examination's AMBULLIST_ID, not the key of the sheet row; the sheet's key is
// looked up from it first.
QVariantMap TBolnichQRep::read(db::Database& db, int sheetId)
{
    db::Transaction t(db, db::TransactionParams::report());
    // The sheet's link as stored decides the row: a link given only in the window matches nothing.
    const QVariantMap link = db::firstRow(t, QStringLiteral("SELECT BOL_LIST_ID FROM AMBULATLIST WHERE AMBULLIST_ID = ?"),
                                          {sheetId});
    // Stays empty when the examination is not found, has no linked sheet, or links to one that no
    // longer exists; fill() then leaves the form blank.
    QVariantMap row;
    if (ReferralFormat::isSet(link.value(QStringLiteral("BOL_LIST_ID"))))
        row = db::firstRow(t, sql(), {sheetId, link.value(QStringLiteral("BOL_LIST_ID")).toInt()});
    t.commit();
    return row;
}

// Expects the row of read(), with the column names and aliases of sql(). Columns that are missing
// or null leave their fields empty. The two marks come from the caller because they are not in the
// row.
void TBolnichQRep::fill(const QVariantMap& row, Marks marks)
{
    using ReferralFormat::isSet;
    const auto v = [&](const char* column) { return row.value(QLatin1String(column)); };
    const auto s = [&](const char* column) { return ReferralFormat::text(v(column)).trimmed(); };
    const auto set = [&](const char* label, const QString& t) { form_.setText(QLatin1String(label), t); };
    // Empty parts are skipped before joining, so a doctor without a second name prints with one
    // blank between the other names, not two.
    const auto joined = [&](std::initializer_list<const char*> columns, const QString& gap) {
        QStringList parts;
        for (const char* c : columns)
            if (!s(c).isEmpty()) parts << s(c);
        return parts.join(gap);
    };

    // Everything is cleared first because several fields below are set only under a condition;
    // without this, a second fill would keep the earlier patient's marks, age or day count.
    for (const QString& name : fields_) form_.setText(name, QString());
    if (row.isEmpty()) return;

    set("QRLabel15", paddedCount(v("B_LIST_N"), 8));
    set("QRLabel16", ddmmyy(v("BOLNICH_DATA")));
    // The kind of the patient's personal number: ЕГН the upper box, any other kind the lower one.
    if (isSet(v("PEGENCH"))) set(v("PEGENCH").toInt() == 0 ? "QRLabel17" : "QRLabel18", kMark);
    set("QRDBText18", s("AMB_CARTA"));
    set("QRLabel1", marks.continuation ? kMark : QString());
    set("QRLabel3", marks.primary ? kMark : QString());
    // A sex stored with the Latin letter counts as the Cyrillic one.
    const QString sex = s("SEX").toUpper();
    set("QRLabel4", sex == QStringLiteral("М") || sex == QLatin1String("M") ? kMark : QString());
    set("QRLabel2", sex == QStringLiteral("Ж") ? kMark : QString());
    set("QRLabel6", SpaceOut3(s("PEGN")));
    set("ALNum", s("AMBULATLIST_NUM"));
    set("QRLabel19", s("PRACTIC_NAME"));
    set("QRLabel7", SpaceOut3(s("REG_PROFF_NUM")));
    set("QRLabel20", joined({"DFIRSTNAME", "DSNAME", "DFAMNAME"}, QStringLiteral(" ")));
    set("QRLabel21", ddmmyy(v("BOLLNICH_OT")));
    set("QRLabel22", s("DTOWN"));
    set("QRLabel23", s("ADDRESS"));
    set("QRLabel8", ddmmyy(v("BOLLNICH_DO")));
    set("QRLabel9", joined({"PNAME", "PSNAME", "PFNAME"}, QStringLiteral("  ")));
    // Completed years on the day of the examination.
    if (isSet(v("PBDATE")) && isSet(v("OBSERV_DATA"))) {
        // When no age can be worked out from the two dates, 0 is printed. If either date is not
        // set, the field stays as cleared.
        const int years = text::completedYears(v("PBDATE").toDate(), v("OBSERV_DATA").toDate()).value_or(0);
        set("YOld", SpaceOut2(QString::number(years)));
    }
    set("QRLabel24", paddedCount(v("NUMHOSP_DAY"), 3));
    QStringList address;
    for (const char* c : {"PTOWN", "PSTREET", "PSTRNUM", "HOUSE_COMPLEX", "BLOK", "ENTRANCE"})
        if (!s(c).isEmpty()) address << s(c);
    // The floor is converted to a whole number and so is tested by isSet() instead of by its text;
    // it comes last in the address.
    if (isSet(v("FLOOR"))) address << QString::number(v("FLOOR").toInt());
    set("QRLabel10", address.join(QStringLiteral("  ")));
    set("QRLabel25", s("WORK_PLACE"));
    set("QRLabel26", s("TOWN_WORK"));
    set("QRLabel27", s("STREET_WORK"));
    set("QRLabel28", s("N_WORK"));
    set("QRLabel29", s("HK_WORK"));
    set("QRLabel30", s("SPECIALIST"));
    set("QRLabel31", s("SPEC_POS"));
    set("QRLabel32", s("LEADING_DIAG"));
    set("QRLabel41", SpaceOut2(s("MKB_CODE")));
    set("QRLabel33", s("REASON"));
    set("QRLabel42", SpaceOut2(s("REASON_CODE")));
    // Taken without the trimming of s() and compared whole, so a text that differs in a blank or
    // in letter case marks no box. The texts in the table are all different, so at most one box is
    // marked.
    const QString regime = ReferralFormat::text(v("REJIME"));
    for (const auto& [label, text] : kRegimes)
        if (regime == QString::fromUtf8(text)) set(label, kMark);
    set("QRLabel11", paddedCount(v("REJ_BOLNICH"), 3));
    set("QRLabel12", paddedCount(v("REJ_HOME"), 3));
    set("QRLabel13", paddedCount(v("REJ_RESORT"), 3));
    set("QRLabel14", paddedCount(v("REJ_FREE"), 3));
    // The same count as in QRLabel24, this time in words: 14 stands there as "014" and here as
    // "четиринадесет". Above 50 the words stay empty and only the digits print.
    if (isSet(v("NUMHOSP_DAY"))) set("Days", DaysInWords(v("NUMHOSP_DAY").toInt()));
    set("QRLabel49", ddmmyy(v("TERMIN_PREGNANT")));
    set("QRLabel50", ddmmyy(v("BORN")));
    set("QRLabel5", s("RELATIONSHIP"));
    set("QRLabel45", s("BNOT"));
    // Without a number for the person cared for, neither kind box is marked, even if a kind is
    // stored.
    if (!s("GLEDAN_EGN").isEmpty()) {
        set("QRLabel46", SpaceOut3(s("GLEDAN_EGN")));
        // A kind that is not set counts as "not ЕГН" and marks the lower box. This differs from
        // the patient's own number above, where an unset kind leaves both boxes empty.
        const bool egn = isSet(v("EGN_ENCH_GLED")) && v("EGN_ENCH_GLED").toInt() == 0;
        set(egn ? "QRLabel47" : "QRLabel48", kMark);
    }
    set("QRLabel43", ddmmyy(typedDate(s("SEC_VISIT"))));
    set("QRLabel44", ddmmyy(v("OBSERV_DATA")));
}

std::unique_ptr<report::ReportForm> TBolnichQRep::blank()
{
    TBolnichQRep rep;
    for (const QString& name : rep.fields_) rep.form_.setText(name, name);
    // The form is copied out, so the caller owns a form that does not depend on the local report
    // object, which ends with this function.
    return std::make_unique<report::ReportForm>(rep.form_);
}

}  // namespace quorvel
