/*
 * Checks a month of ambulatory sheets for gaps and contradictions and lists the unpaid ones in six
 * sections. write() drives it: readMonthSheets() loads the month once, specialistCheckFindings()
 * turns it into text lines for the board, and specialistInventoryRows() picks and orders the rows
 * that write() then puts in cells. The rows point into the vector of sheets, so it must stay alive
 * and unchanged until the last row is written. finished() adds the closing line after the frame
 * has saved the file.
 */
#include "fundreports/SpecialistCheck.h"

#include <QSet>
#include <algorithm>
#include <set>
#include <tuple>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookWriter.h"
#include "shell/BordMessage.h"

namespace quorvel::fundreports {

namespace {

const QString kPrimary = QStringLiteral("първичен");
const QString kSecondary = QStringLiteral("вторичен");

bool filled(const QVariant& v) { return !v.isNull() && !v.toString().trimmed().isEmpty(); }
// Null equals nothing, not even 0: a sheet with a null dispensary value passes neither the test
// for 0 nor the one for 1, and so misses sections 1 to 5.
bool is(const QVariant& v, int value) { return !v.isNull() && v.toInt() == value; }
// "<> 1" as the database compares it: an empty value is neither equal nor unequal.
bool isNot(const QVariant& v, int value) { return !v.isNull() && v.toInt() != value; }
QString text(const QVariant& v) { return v.toString().trimmed(); }

// Either kind is enough here, whereas the findings look at ambKind alone.
bool primary(const MonthSheet& s) { return s.ambKind == kPrimary || s.homeKind == kPrimary; }
bool secondary(const MonthSheet& s) { return s.ambKind == kSecondary || s.homeKind == kSecondary; }
bool firstVisitIn(const MonthSheet& s, const InventoryMonth& m)
{
    return s.firstVisitDate.isValid() && s.firstVisitDate >= m.start() && s.firstVisitDate < m.end();
}
// A first visit later than the month passes neither this test nor firstVisitIn().
bool firstVisitBefore(const MonthSheet& s, const InventoryMonth& m)
{
    return s.firstVisitDate.isValid() && s.firstVisitDate < m.start();
}
// Unpaid is anything but 1, an empty value included: such a sheet was not paid for by the patient.
bool unpaid(const MonthSheet& s) { return s.paid.isNull() || s.paid.toInt() != 1; }
// Sheets whose patient or referrer row was not found stay out of the rows but still go through the
// findings.
bool listable(const MonthSheet& s) { return s.patientFound && s.referrerFound; }

}  // namespace

QStringList specialistCheckFindings(const std::vector<MonthSheet>& sheets, const InventoryMonth& month)
{
    QStringList out;
    // Findings come out check by check, in the order of the sheets within a check, so one sheet
    // can appear under several of them. A hit without a number gives no line, as there would be
    // nothing to name it by.
    const auto byNumber = [&](const QString& prefix, auto&& hit) {
        for (const MonthSheet& s : sheets)
            if (hit(s) && filled(s.number)) out << prefix + text(s.number);
    };
    byNumber(QStringLiteral("Липсва от кой лекар е изпратен пациента в АЛ N: "), [](const MonthSheet& s) { return s.oplDoctor.isNull(); });
    byNumber(QStringLiteral("Липсва номер на направление от ОПЛ в АЛ N: "), [](const MonthSheet& s) { return !filled(s.oplNumber); });
    byNumber(QStringLiteral("Платен преглед с  АЛ N: "), [](const MonthSheet& s) { return is(s.paid, 1); });
    byNumber(QStringLiteral("Не подписан от пациента преглед с  АЛ N: "), [](const MonthSheet& s) { return isNot(s.signedByPatient, 1); });
    // This check names the patient instead of the sheet, and repeats the line for each of the
    // patient's sheets.
    for (const MonthSheet& s : sheets)
        if (s.patientFound && isNot(s.patientActive, 1) && filled(s.egn))
            out << QStringLiteral("Отписан пациент с ЕГН : ") + text(s.egn);
    byNumber(QStringLiteral("Датата на първичния преглед е по-голяма от датата на вторичния преглед в АЛ N: "),
             [](const MonthSheet& s) {
                 return s.ambKind == kSecondary && s.firstVisitDate.isValid() && s.date.isValid() && s.firstVisitDate > s.date;
             });

    // The first visit a secondary names must be a sheet of the same patient with that number on that date. Its
    // date lies in the month, so the month's sheets hold it.
    std::set<std::tuple<qint64, qint64, qint64>> visits;
    for (const MonthSheet& s : sheets)
        if (!s.patientId.isNull() && !s.number.isNull() && s.date.isValid())
            visits.insert({s.patientId.toLongLong(), s.number.toLongLong(), s.date.toJulianDay()});
    for (const MonthSheet& s : sheets) {
        // First visits before the month are skipped, as their sheets were not read. Example:
        // patient 5 has sheet 40 on 3 March; a secondary naming 40 on 3 March passes, one naming
        // 40 on 4 March is reported as wrong.
        if (s.ambKind != kSecondary || !firstVisitIn(s, month) || !filled(s.number) || s.patientId.isNull()) continue;
        if (s.firstVisitNumber.isNull())
            out << QStringLiteral("Липсва номер на АЛ от първичен преглед при вторичния преглед - АЛ N: ") + text(s.number);
        else if (!visits.count({s.patientId.toLongLong(), s.firstVisitNumber.toLongLong(), s.firstVisitDate.toJulianDay()}))
            out << QStringLiteral("Грешно указан първичен преглед в АЛ N: ") + text(s.number);
    }
    // A secondary without the date of its first visit would pass every other check unseen.
    byNumber(QStringLiteral("Липсва дата на първичния преглед при вторичния преглед АЛ N: "),
             [](const MonthSheet& s) { return s.ambKind == kSecondary && !s.firstVisitDate.isValid(); });

    // Two primaries of one patient with one lead diagnosis: ordered by patient, diagnosis and number, every such
    // pair meets as neighbours.
    std::vector<const MonthSheet*> primaries;
    for (const MonthSheet& s : sheets)
        if (s.ambKind == kPrimary) primaries.push_back(&s);
    // The null flag comes first in each pair, so nulls sort after real values and a null is not
    // mixed up with a stored 0.
    const auto key = [](const MonthSheet* s) {
        const auto part = [](const QVariant& v) { return std::pair{v.isNull(), v.isNull() ? 0LL : v.toLongLong()}; };
        return std::tuple{part(s->patientId), part(s->leadDiagnosis), part(s->number)};
    };
    std::stable_sort(primaries.begin(), primaries.end(), [&](const MonthSheet* a, const MonthSheet* b) { return key(a) < key(b); });
    const MonthSheet* remembered = nullptr;
    // Each sheet is compared with the last complete one before it: numbers 10, 15 and 20 of one
    // patient and diagnosis give the pairs "15,10" and "20,15". Incomplete sheets are passed over
    // without replacing the remembered one, and completeness is tested before the values because a
    // null would convert to 0.
    for (const MonthSheet* s : primaries) {
        const bool complete = !s->number.isNull() && !s->patientId.isNull() && !s->leadDiagnosis.isNull();
        if (remembered && complete && s->patientId.toLongLong() == remembered->patientId.toLongLong() &&
            s->leadDiagnosis.toLongLong() == remembered->leadDiagnosis.toLongLong())
            out << QStringLiteral("Два първични прегледа на един и същи пациент - АЛ N: ") + text(s->number) + QLatin1Char(',') +
                       text(remembered->number);
        if (complete) remembered = s;
    }
    return out;
}

// dayTimes must be sorted, as upper_bound relies on it. It finds the first strictly later start,
// so sheets with the same time get the same length: with 09:00, 09:00 and 09:25 the first two give
// 25 and the last, having no later start, gives 28. Part minutes are dropped.
QString examinationMinutes(const QTime& time, const std::vector<QTime>& dayTimes)
{
    if (!time.isValid()) return QStringLiteral("21");
    const auto next = std::upper_bound(dayTimes.begin(), dayTimes.end(), time);
    if (next == dayTimes.end()) return QStringLiteral("28");
    return QString::number(time.msecsTo(*next) / 60000);
}

std::vector<InventoryRow> specialistInventoryRows(const std::vector<MonthSheet>& sheets, const InventoryMonth& month)
{
    std::map<QDate, std::vector<QTime>> dayTimes;
    QSet<qint64> nonDispensaryPrimaries;
    for (const MonthSheet& s : sheets) {
        // Taken from paid and unlisted sheets too, so that any later start of the day ends the
        // examination before it.
        if (s.time.isValid()) dayTimes[s.date].push_back(s.time);
        if (primary(s) && unpaid(s) && is(s.dispensary, 0) && !s.number.isNull()) nonDispensaryPrimaries.insert(s.number.toLongLong());
    }
    // The sheets come in number order, not time order.
    for (auto& [day, times] : dayTimes) std::sort(times.begin(), times.end());
    static const std::vector<QTime> none;
    const auto full = [&](int section, const MonthSheet& s) {
        const auto day = dayTimes.find(s.date);
        return InventoryRow{section, &s, false, examinationMinutes(s.time, day == dayTimes.end() ? none : day->second)};
    };

    std::vector<const MonthSheet*> candidates;
    for (const MonthSheet& s : sheets)
        if (unpaid(s) && listable(s)) candidates.push_back(&s);

    std::vector<InventoryRow> rows;
    // A section of primaries with their follow-ups. Each follow-up is listed once: under the primary whose number
    // it names as its first visit, else under its patient's first primary of the section.
    const auto withFollowUps = [&](int section, int dispensary) {
        std::vector<const MonthSheet*> heads, follow;
        for (const MonthSheet* s : candidates) {
            if (!is(s->dispensary, dispensary)) continue;
            if (primary(*s)) heads.push_back(s);
            if (secondary(*s) && firstVisitIn(*s, month)) follow.push_back(s);
        }
        std::map<const MonthSheet*, std::vector<const MonthSheet*>> under;
        for (const MonthSheet* f : follow) {
            if (f->patientId.isNull()) continue;
            const MonthSheet* head = nullptr;
            // The patient's first primary is kept as a fallback while the search goes on for an
            // exact number. With primaries 12 and 18, a follow-up naming 18 goes under 18; one
            // naming 30, or none, goes under 12.
            for (const MonthSheet* h : heads) {
                if (h->patientId.isNull() || h->patientId.toLongLong() != f->patientId.toLongLong()) continue;
                if (!f->firstVisitNumber.isNull() && !h->number.isNull() &&
                    h->number.toLongLong() == f->firstVisitNumber.toLongLong()) {
                    head = h;
                    break;
                }
                if (!head) head = h;
            }
            // A follow-up whose patient has no primary in this section is not listed here.
            if (head) under[head].push_back(f);
        }
        // Walking the heads rather than the map keeps the order of the sheets; the map is ordered
        // by pointer.
        for (const MonthSheet* h : heads) {
            rows.push_back(full(section, *h));
            for (const MonthSheet* f : under[h]) rows.push_back(InventoryRow{section, f, true, QStringLiteral("20")});
        }
    };
    const auto plain = [&](int section, auto&& belongs) {
        for (const MonthSheet* s : candidates)
            if (belongs(*s)) rows.push_back(full(section, *s));
    };

    // The order of these calls is the order of the rows and so of their running numbers. The
    // sections can overlap: section 6 takes sheets with vsd 1 even when an earlier section lists
    // them.
    withFollowUps(1, 0);
    plain(2, [&](const MonthSheet& s) { return is(s.dispensary, 0) && secondary(s) && firstVisitBefore(s, month); });
    withFollowUps(3, 1);
    plain(4, [&](const MonthSheet& s) {
        return is(s.dispensary, 1) && secondary(s) && firstVisitIn(s, month) && !s.firstVisitNumber.isNull() &&
               nonDispensaryPrimaries.contains(s.firstVisitNumber.toLongLong());
    });
    plain(5, [&](const MonthSheet& s) { return is(s.dispensary, 1) && secondary(s) && firstVisitBefore(s, month); });
    plain(6, [&](const MonthSheet& s) { return is(s.vsd, 1); });
    return rows;
}

std::vector<MonthSheet> readMonthSheets(db::Database& database, db::Transaction& tra, const InventoryMonth& month)
{
    db::Query q(database, tra);
    // The LEFT JOINs keep sheets whose patient or referrer row is missing, so the findings can see
    // them. The columns are read by position below, so a change in the SELECT list must be matched
    // in the r[] indexes; PATIENT_ID occurs twice, and the second, r[15], is null when the patient
    // was not found.
    q.setSql(QStringLiteral(
        "SELECT A.AMBULATLIST_NUM, A.PATIENT_ID, A.OBSERV_DATA, A.OBSERV_TIME, A.OPL_DOC_ID, A.OPL_NUM, A.PAY_OBSERV, "
        "A.PAT_SIGN, A.AMB_OBS_SUB, A.DOM_OBS_SUB, A.DISP_OBS, A.VSD, A.DATE_FIRST_VIS, A.AMBLIST_FIRSTVISIT_NUM, "
        "A.LEAD_MKB, P.PATIENT_ID, P.PAT_ACTIV, P.EGN, P.NAME, P.SECOND_NAME, P.FAMILI_NAME, "
        "O.PROFF_ID, O.FIRST_NAME, O.FAMILI_NAME, O.REG_PROFF_NUM "
        "FROM AMBULATLIST A LEFT JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID "
        "LEFT JOIN OPL O ON O.PROFF_ID = A.OPL_DOC_ID "
        "WHERE A.OBSERV_DATA >= ? AND A.OBSERV_DATA < ? "
        "ORDER BY A.AMBULATLIST_NUM, A.AMBULLIST_ID"));
    q.setParams({month.start(), month.end()});
    q.open();
    std::vector<MonthSheet> out;
    for (; !q.eof(); q.next()) {
        const QVariantList& r = q.row();
        MonthSheet s;
        s.number = r[0];
        s.patientId = r[1];
        s.date = r[2].toDate();
        s.time = r[3].isNull() ? QTime() : r[3].toTime();
        s.oplDoctor = r[4];
        s.oplNumber = r[5];
        s.paid = r[6];
        s.signedByPatient = r[7];
        // Trimmed because the kinds are later compared for exact equality.
        s.ambKind = text(r[8]);
        s.homeKind = text(r[9]);
        s.dispensary = r[10];
        s.vsd = r[11];
        s.firstVisitDate = r[12].isNull() ? QDate() : r[12].toDate();
        s.firstVisitNumber = r[13];
        s.leadDiagnosis = r[14];
        s.patientFound = !r[15].isNull();
        s.patientActive = r[16];
        s.egn = r[17];
        s.name = r[18];
        s.secondName = r[19];
        s.familyName = r[20];
        s.referrerFound = !r[21].isNull();
        s.referrerFirstName = r[22];
        s.referrerFamilyName = r[23];
        s.referrerRegistration = r[24];
        out.push_back(std::move(s));
    }
    q.close();
    return out;
}

QString SpecialistCheckList::fileStem(const InventoryMonth& month) const
{
    return QStringLiteral("Опис към месечния отчет на СИМП ") + month.tag();
}

void SpecialistCheckList::line(const QString& text)
{
    lines_ << text;
    if (board_) board_->addLine(text);
}

QString SpecialistCheckList::write(office::Worksheet& sheet, db::Database& database, db::Transaction& tra,
                                   const InventoryMonth& month)
{
    static const char* const heading[] = {"No. по ред",
                                          "ЕГН на пациента",
                                          "Трите имена на пациента",
                                          "№ на АЛ",
                                          "дата на посещение /дд.мм.гггг/",
                                          "час на посещение",
                                          "времетраене на прегледа в минути",
                                          "МН от ОПЛ/СИМП №....., въз основа на което е издаден АЛ",
                                          "Име на лекаря издал МН",
                                          "рег. № на лекаря, посочен в колона 9"};
    for (int c = 0; c < 10; ++c) {
        // Rows count as on the sheet but columns count from 0, so 1 + c starts at B; row 10
        // carries the column numbers 1 to 10.
        sheet.setText(9, 1 + c, QString::fromUtf8(heading[c]));
        sheet.setText(10, 1 + c, QString::number(c + 1));
    }
    lines_.clear();
    rows_ = 0;
    if (board_) board_->beginRun();
    lines_ << kBoardStartLine;

    const std::vector<MonthSheet> sheets = readMonthSheets(database, tra, month);
    const QStringList findings = specialistCheckFindings(sheets, month);
    lines_ << findings;
    if (board_) board_->addLines(findings);

    enum Col { B = 1, C, D, E, F, G, H, I, J, K };
    int row = 10;
    for (const InventoryRow& r : specialistInventoryRows(sheets, month)) {
        const MonthSheet& s = *r.sheet;
        ++row;
        sheet.setNumber(row, B, row - 10);
        // Follow-up rows leave the EGN out and the name empty, as they stand under their patient's
        // primary.
        if (!r.followUp) {
            if (filled(s.egn)) sheet.setText(row, C, text(s.egn));
            if (filled(s.name) && filled(s.secondName) && filled(s.familyName))
                sheet.setText(row, D, text(s.name) + QLatin1Char(' ') + text(s.secondName) + QLatin1Char(' ') + text(s.familyName));
        } else {
            sheet.setText(row, D, QString());
        }
        if (!s.number.isNull()) sheet.setNumber(row, E, s.number.toDouble());
        if (s.date.isValid()) sheet.setDate(row, F, s.date);
        if (s.time.isValid()) sheet.setTime(row, G, s.time, office::CellStyle{.numberFormat = QStringLiteral("hh:mm:ss")});
        sheet.setText(row, H, r.duration);
        if (filled(s.oplNumber)) sheet.setText(row, I, text(s.oplNumber));
        if (filled(s.referrerFirstName) && filled(s.referrerFamilyName))
            sheet.setText(row, J, text(s.referrerFirstName) + QLatin1Char(' ') + text(s.referrerFamilyName));
        if (filled(s.referrerRegistration)) sheet.setText(row, K, text(s.referrerRegistration));
    }
    // With no rows this gives 0 and K10, so the borders still enclose the two heading rows; 42
    // rows give K52.
    rows_ = row - 10;
    return QStringLiteral("K%1").arg(row);
}

void SpecialistCheckList::finished(const QString& path)
{
    (void)path;
    line(kCheckEndLine);
}

}  // namespace quorvel::fundreports
