/*
 * Works out what a patient's dispensary programme requires and compares it with the recorded
 * sheets and referrals. The small functions above the anonymous namespace turn file lines, codes,
 * frequencies and dates into values without touching the database. readControl() finds the open
 * register entry, derives the dispensary year, picks the children's or adults' lines by age and
 * passes the items of matching lines to Filler. Filler appends the required, done and missing
 * activities to one ControlView, and all its queries run in the transaction readControl() opened.
 */
#include "registers/DispProgramme.h"

#include <cmath>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/text/Formats.h"
#include "shell/ControlFileReader.h"

namespace quorvel::dispprogramme {

QStringList fields(const QString& line, int count)
{
    // Empty pieces are kept by split(), so a blank column does not shift those after it. The
    // result has exactly count entries, which lets callers index it without checking.
    QStringList parts = line.split(QLatin1Char('\t'));
    while (parts.size() > count) parts.removeLast();
    while (parts.size() < count) parts.append(QString());
    return parts;
}

std::vector<Item> items(const QString& field)
{
    std::vector<Item> out;
    if (field.isEmpty()) return out;
    QStringList parts = field.split(QLatin1Char(';'));
    // A field ending in ";" leaves an empty piece after it; one without it has its last item there.
    if (parts.last().isEmpty()) parts.removeLast();
    // "A1/2;B7/0,5;" gives A1 with frequency 2 and B7 with 0,5. A piece without "/" keeps an empty
    // frequency, and an empty piece between two ";" becomes an item with an empty code, which
    // Filler skips.
    for (const QString& part : parts) {
        const qsizetype slash = part.indexOf(QLatin1Char('/'));
        Item item;
        if (slash < 0) {
            item.code = part;
        } else {
            item.code = part.left(slash);
            item.frequency = part.mid(slash + 1).remove(QLatin1Char('/'));
        }
        out.push_back(item);
    }
    return out;
}

// Texts are taken over as written, untrimmed, so a blank beside the diagnosis or speciality keeps
// the line from matching in readControl().
ProgrammeLine parseLine(const QString& line)
{
    const QStringList f = fields(line, 8);
    ProgrammeLine p;
    p.diagnosis = f[0];
    p.speciality = f[1];
    p.length = f[2];
    p.perYear = f[3];
    p.activities = f[4];
    p.tests = items(f[5]);
    p.consultations = items(f[6]);
    p.highSpecialised = items(f[7]);
    return p;
}

std::pair<QString, QString> splitTestCode(const QString& code)
{
    // "01.05" gives {"01", "05"} and "01.05.2" gives {"01", "052"}. Without a full stop the test
    // part is empty, and Filler::test() then skips the item.
    const qsizetype dot = code.indexOf(QLatin1Char('.'));
    if (dot < 0) return {code, QString()};
    return {code.left(dot), code.mid(dot + 1).remove(QLatin1Char('.'))};
}

// Must build the same text as the file's first column, order included: readControl() compares the
// two for equality.
QString diagnosisText(const QString& leadCode, const QString& secondCode)
{
    return secondCode.isEmpty() ? leadCode : leadCode + QLatin1Char(';') + secondCode;
}

// 5 becomes "05"; two is the least width, so a longer number is not cut.
QString specialityText(int specialityCode) { return QStringLiteral("%1").arg(specialityCode, 2, 10, QLatin1Char('0')); }

// Someone born on 10.03.2006 has lived 6570 days on 05.03.2024 and counts as 18 there, five days
// before the birthday. A birth date of today or later gives 0.
int ageByDays(const QDate& born, const QDate& today)
{
    const qint64 days = born.daysTo(today);
    return days <= 0 ? 0 : int(days / 365);
}

// For an entry begun on 15.05.2022, 10.09.2024 gives 2024, but 20.05.2024 still gives 2023 because
// the months are equal and days are not compared. An entry begun in December therefore always
// gives last year.
int dispensaryYear(const QDate& begin, const QDate& today)
{
    return today.month() > begin.month() ? today.year() : today.year() - 1;
}

std::optional<double> frequencyValue(const QString& frequency)
{
    bool ok = false;
    const double f = QString(frequency).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // Written as !(f > 0) so that NaN is refused along with zero and negatives; infinity needs its
    // own test. What passes can be used as a divisor in yearlyStart().
    if (!ok || !(f > 0) || !std::isfinite(f)) return std::nullopt;
    return f;
}

QDate yearlyStart(const QString& frequency, int year)
{
    const std::optional<double> f = frequencyValue(frequency);
    if (!f || *f >= 1) return QDate(year, 1, 1);
    // For year 2024, "0,5" gives 2 and a start of 01.01.2023; "0,3" gives trunc(3.33) = 3 and a
    // start of 01.01.2022.
    const double back = std::trunc(1.0 / *f);
    return QDate(year - int(back) + 1, 1, 1);
}

QDate highSpecialisedStart(const QString& frequency, int year, const QDate& begin)
{
    const std::optional<double> f = frequencyValue(frequency);
    // A frequency that is no number counts the dispensary year from its first day.
    if (!f) return QDate(year, 1, 1);
    // For an entry begun on 15.05.2022 and year 2024, frequency 1 counts from 15.05.2024 and "0,5"
    // from 15.05.2023. Any frequency below 1 goes back one year, however small it is.
    const int y = *f >= 1 ? year : year - 1;
    const QDate d(y, begin.month(), begin.day());
    return d.isValid() ? d : QDate(y, 3, 1);
}

std::optional<int> limitFor(const QStringList& lines, const QString& code)
{
    for (const QString& line : lines) {
        const QStringList f = fields(line, 3);
        // The code must match exactly. The first line that carries it decides, even when its third
        // field is unreadable; later lines for the same code are not consulted.
        if (f[0] != code) continue;
        bool ok = false;
        const int max = f[2].trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
        return max;
    }
    return std::nullopt;
}

bool overLimit(const std::optional<QStringList>& limitLines, const QString& code, int gridRows)
{
    if (!limitLines || code.isEmpty()) return false;
    const std::optional<int> max = limitFor(*limitLines, code);
    // The 1 stands for the examination being recorded: with a limit of 3, two rows in the grid
    // give no warning and three rows do.
    return max && *max < gridRows + 1;
}

Programmes Programmes::load()
{
    return {ControlFileReader::read(kChildrenFile), ControlFileReader::read(kAdultsFile)};
}

namespace {

// An invalid and a NULL value both count as nothing found.
bool present(const QVariant& v) { return v.isValid() && !v.isNull(); }

// Codes come from a file written by hand: one longer than its column can match no row, and is never bound (the
// data layer refuses a text longer than the column).
bool fits(const QString& code, int length) { return !code.isEmpty() && code.size() <= length; }

// The children every done node carries: date, sheet number and the kinds of the examination.
QStringList nodeChildren(const db::Query& q)
{
    QStringList c{QStringLiteral("на дата ") + text::shortDate(q.field(QStringLiteral("OBSERV_DATA")).toDate()),
                  QStringLiteral("с амб. лист N: ") + q.field(QStringLiteral("AMBULATLIST_NUM")).toString()};
    // The three kinds are tested separately, so a sheet marked with several gets a child for each.
    if (q.field(QStringLiteral("DISP_OBS")).toInt() == 1) c << QStringLiteral("вид на прегледа - диспансерен");
    if (q.field(QStringLiteral("KONSULT_OBS")).toInt() == 1) c << QStringLiteral("вид на прегледа - консултативен");
    if (q.field(QStringLiteral("PROFILAKT_OBS")).toInt() == 1) c << QStringLiteral("вид на прегледа - профилактичен");
    return c;
}

// Every query whose rows go to nodeChildren() selects these columns, since it reads them by name,
// and must give AMBULATLIST the alias A.
const QString kSheetColumns = QStringLiteral(
    "A.AMBULATLIST_NUM, A.OBSERV_DATA, A.KONSULT_OBS, A.DISP_OBS, A.PROFILAKT_OBS");

// Fills one view for one patient and keeps only references to the database and transaction, so it
// must not outlive them. The three item methods share a pattern: resolve the code to a name, skip
// the item if there is none, list the requirement, set the start date, then add a node per record
// found or one line to the missing list.
class Filler {
public:
    Filler(db::Database& db, db::Transaction& t, int patient) : db_(db), t_(t), patient_(patient) {}

    void examinations(ControlView& v, int lead, int second, const QDate& from)
    {
        db::Query q(db_, t_);
        // A sheet without a second diagnosis needs IS NULL, as "= NULL" is never true; the two
        // texts therefore take different parameter counts. The "+ 0" leaves the compared value
        // unchanged but makes the column an expression, which a plain index on it does not serve.
        q.setSql(second == -1 ? QStringLiteral("SELECT AMBULATLIST_NUM, OBSERV_DATA FROM AMBULATLIST WHERE DISP_OBS = 1 "
                                               "AND PATIENT_ID = ? AND LEAD_MKB + 0 = ? AND SEC_LEAD_MKB IS NULL AND "
                                               "OBSERV_DATA + 0 >= ?")
                              : QStringLiteral("SELECT AMBULATLIST_NUM, OBSERV_DATA FROM AMBULATLIST WHERE DISP_OBS = 1 "
                                               "AND PATIENT_ID = ? AND LEAD_MKB + 0 = ? AND SEC_LEAD_MKB = ? AND "
                                               "OBSERV_DATA + 0 >= ?"));
        q.setParams(second == -1 ? QVariantList{patient_, lead, from} : QVariantList{patient_, lead, second, from});
        q.open();
        // Cleared here because readControl() calls this for each matching line; the list would
        // otherwise repeat.
        v.examinations.clear();
        for (; !q.eof(); q.next()) {
            const QVariant num = q.field(QStringLiteral("AMBULATLIST_NUM")), date = q.field(QStringLiteral("OBSERV_DATA"));
            if (!present(num) || !present(date)) continue;
            v.examinations << QStringLiteral("Дата на прегледа: ") + text::shortDate(date.toDate()) +
                                  QStringLiteral("  Номер на амб. лист ") + num.toString();
        }
    }

    void test(ControlView& v, const Item& item, int year)
    {
        const auto [package, code] = splitTestCode(item.code);
        if (!fits(package, 10) || !fits(code, 10)) return;
        // Both the package and the test row must carry "Д" in ENABLED_YN; otherwise the item is
        // shown neither as required nor as missing.
        const QVariantMap found = db::firstRow(
            t_,
            QStringLiteral("SELECT S.SUB_ID, S.OBS_NAME, P.OBSERV_ID FROM CODEOBSERVPACKET P JOIN SUB_OBS_CODE S ON "
                           "P.OBSERV_ID = S.OBS_ID WHERE P.OBSERV_CODE = ? AND S.OBS_SUB_CODE = ? AND P.ENABLED_YN = ? "
                           "AND S.ENABLED_YN = ?"),
            {package, code, QStringLiteral("Д"), QStringLiteral("Д")});
        if (!present(found.value(QStringLiteral("SUB_ID"))) || !present(found.value(QStringLiteral("OBSERV_ID")))) return;
        const QString name = found.value(QStringLiteral("OBS_NAME")).toString();
        v.testsStandard << name + QStringLiteral("  -   ") + item.frequency;
        const QDate from = yearlyStart(item.frequency, year);
        v.testsFrom = text::shortDate(from);
        db::Query q(db_, t_);
        QString pairs;
        // A referral has six numbered pairs, and id and code must match within the same pair. The
        // second round adds " OR (M.OBSERV_ID2 = :OID AND M.OBS_SUB_CODE2 = :CODE)". A referral
        // naming the test in two pairs is still one row.
        for (int i = 1; i <= 6; ++i)
            pairs += QStringLiteral("%1(M.OBSERV_ID%2 = :OID AND M.OBS_SUB_CODE%2 = :CODE)")
                         .arg(i == 1 ? QString() : QStringLiteral(" OR "))
                         .arg(i);
        q.setSql(QStringLiteral("SELECT %1 FROM MEDNAPRAVL M JOIN AMBULATLIST A ON M.AMBLIST_ID = A.AMBULLIST_ID "
                                "WHERE M.PATIENT_ID = :PID AND A.OBSERV_DATA >= :FROMDATE AND (%2)")
                     .arg(kSheetColumns, pairs));
        q.bind(QStringLiteral("PID"), patient_);
        q.bind(QStringLiteral("FROMDATE"), from);
        q.bind(QStringLiteral("OID"), found.value(QStringLiteral("OBSERV_ID")));
        q.bind(QStringLiteral("CODE"), code);
        q.open();
        bool any = false;
        for (; !q.eof(); q.next()) {
            any = true;
            v.testsDone.push_back({name + QStringLiteral(" - извършено ..."), nodeChildren(q)});
        }
        if (!any) v.testsMissing << name + QStringLiteral(" - не е извършено!");
    }

    void consultation(ControlView& v, const Item& item, int year)
    {
        if (!fits(item.code, 10)) return;
        const QVariant name =
            db::scalar(t_, QStringLiteral("SELECT DOCTSPEC_NAME FROM CODEDOCTORS WHERE DOCT_CODE = ?"), {item.code});
        if (!present(name)) return;
        v.consultStandard << name.toString() + QStringLiteral("  -   ") + item.frequency;
        const QDate from = yearlyStart(item.frequency, year);
        v.consultFrom = text::shortDate(from);
        bool any = false;
        // The four consultation pairs hold two characters; a longer code names none of them.
        if (fits(item.code, 2)) {
            db::Query q(db_, t_);
            q.setSql(QStringLiteral("SELECT %1 FROM AMBULATLIST A WHERE A.PATIENT_ID = :PID AND A.OBSERV_DATA + 0 >= "
                                    ":FROMDATE AND (A.SIMP_NUM_1 = :CODE OR A.SIMP_NUM_2 = :CODE OR A.SIMP_NUM_5 = "
                                    ":CODE OR A.SIMP_NUM_6 = :CODE)")
                         .arg(kSheetColumns));
            q.bind(QStringLiteral("PID"), patient_);
            q.bind(QStringLiteral("FROMDATE"), from);
            q.bind(QStringLiteral("CODE"), item.code);
            q.open();
            for (; !q.eof(); q.next()) {
                any = true;
                v.consultDone.push_back(
                    {QStringLiteral("консулт с ") + name.toString() + QStringLiteral(" - назначен ..."), nodeChildren(q)});
            }
        }
        // A known code of three to ten characters skips the search above, so it is listed as
        // required and lands here.
        if (!any) v.consultMissing << QStringLiteral("консулт с ") + name.toString() + QStringLiteral(" - не е извършен!");
    }

    void highSpecialised(ControlView& v, const Item& item, int year, const QDate& begin)
    {
        if (!fits(item.code, 10)) return;
        const QVariant name =
            db::scalar(t_, QStringLiteral("SELECT VSD_NAME FROM VSD_CODE WHERE VSD_OBS_CODE = ?"), {item.code});
        if (!present(name)) return;
        v.highStandard << name.toString() + QStringLiteral("  -   ") + item.frequency;
        const QDate from = highSpecialisedStart(item.frequency, year, begin);
        v.highFrom = text::shortDate(from);
        bool any = false;
        // Once for each of the two referrals of a sheet that names the activity.
        for (const char* slot : {"VSD_NAP1_ID", "VSD_NAP2_ID"}) {
            db::Query q(db_, t_);
            q.setSql(QStringLiteral("SELECT %1 FROM AMBULATLIST A JOIN NAP_TO_VSD N ON N.VSD_NAP_ID = A.%2 + 0 WHERE "
                                    "A.PATIENT_ID = ? AND A.OBSERV_DATA + 0 >= ? AND N.OBS_VSDCODE = ?")
                         .arg(kSheetColumns, QLatin1String(slot)));
            q.setParams({patient_, from, item.code});
            q.open();
            for (; !q.eof(); q.next()) {
                any = true;
                v.highDone.push_back({name.toString() + QStringLiteral(" - назначена ..."), nodeChildren(q)});
            }
        }
        if (!any)
            v.highMissing << QStringLiteral("процедура ") + name.toString() + QStringLiteral(" - не е извършена!");
    }

private:
    db::Database& db_;
    db::Transaction& t_;
    int patient_;
};

}  // namespace

// The day comes from the caller, so age, dispensary year and periods all rest on one date. Each
// early return hands back what was filled up to then.
ControlView readControl(db::Database& db, const Programmes& programmes, int patientId, int leadMkb, int secondMkb,
                        const QDate& today, int specialityCode)
{
    ControlView v;
    if (!programmes.children || !programmes.adults) return v;
    db::Transaction t(db, db::TransactionParams::report());
    db::TransactionGuard guard(t);
    const QVariant begin =
        secondMkb == -1
            ? db::scalar(t, QStringLiteral("SELECT BEGDATE FROM DISP_PATIENTS WHERE PATH_ID = ? AND ENDDATE IS NULL AND "
                                           "MKB_ID = ? AND MKB_ID2 IS NULL"),
                         {patientId, leadMkb})
            : db::scalar(t, QStringLiteral("SELECT BEGDATE FROM DISP_PATIENTS WHERE PATH_ID = ? AND ENDDATE IS NULL AND "
                                           "MKB_ID = ? AND MKB_ID2 = ?"),
                         {patientId, leadMkb, secondMkb});
    // Reached without an open entry for exactly this pair of diagnoses, and also when the entry's
    // BEGDATE is NULL.
    if (!present(begin)) {
        v.memo = QStringList{kNotRegistered};
        guard.commit();
        return v;
    }
    const QDate beginDate = begin.toDate();
    v.beginDate = text::shortDate(beginDate);
    const int year = dispensaryYear(beginDate, today);
    // Examinations count from the current calendar year, not the dispensary year: for an entry
    // begun in October 2022 and a day in March 2024 they count from 01.01.2024, yearly tests from
    // 01.01.2023.
    const QDate examinationsFrom(today.year(), 1, 1);
    v.examinationsFrom = text::shortDate(examinationsFrom);

    const QVariant born = db::scalar(t, QStringLiteral("SELECT BORN_DATE FROM PATIENT WHERE PATIENT_ID = ?"), {patientId});
    const QVariant lead = db::scalar(t, QStringLiteral("SELECT MKB_CODE FROM MKB_CODE WHERE MKB_ID = ?"), {leadMkb});
    // Without a birth date no file can be chosen, and without the lead code no line can match; the
    // two dates already set stay in the view.
    if (!present(born) || !present(lead)) {
        guard.commit();
        return v;
    }
    QString second;
    if (secondMkb != -1)
        second = db::scalar(t, QStringLiteral("SELECT MKB_CODE FROM MKB_CODE WHERE MKB_ID = ?"), {secondMkb}).toString();
    const QString diagnosis = diagnosisText(lead.toString(), second);
    const QString speciality = specialityText(specialityCode);
    const QStringList& lines = ageByDays(born.toDate(), today) >= 18 ? *programmes.adults : *programmes.children;

    Filler fill(db, t, patientId);
    for (const QString& text : lines) {
        const ProgrammeLine p = parseLine(text);
        // The loop goes on after a match, so every line for this diagnosis and speciality is
        // worked through.
        if (p.diagnosis != diagnosis || p.speciality != speciality) continue;
        v.perYear = p.perYear;
        fill.examinations(v, leadMkb, secondMkb, examinationsFrom);
        v.length = p.length.trimmed() == QLatin1String("-1") ? QStringLiteral(" до живот/оздравяване/") : p.length;
        v.memo = QStringList{p.activities};
        v.testsStandard.clear();
        for (const Item& i : p.tests) fill.test(v, i, year);
        for (const Item& i : p.consultations) fill.consultation(v, i, year);
        for (const Item& i : p.highSpecialised) fill.highSpecialised(v, i, year, beginDate);
    }
    guard.commit();
    return v;
}

}  // namespace quorvel::dispprogramme
