/*
 * Moves dispensary entries between workbook rows and the DISP_PATIENTS table. A sheet becomes
 * plain DispListRow texts, which importRows checks against patient and code lookups and compare
 * matches with the table by personal number and lead code; exportPeriod goes the other way, from
 * the table into the template held by the frame. Each of these three opens its own transaction
 * under a guard, so leaving before the commit stores nothing. Findings go back as text lines for
 * the caller to show.
 */
#include "registers/DispExchange.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "patients/PatientIndexes.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"
#include "platform/text/Cp1251.h"
#include "registers/DispRegister.h"
#include "registers/RegisterExport.h"

namespace quorvel {

namespace {

// Follows each finding in the returned lines, so one finding takes two places in the list and the
// list's size is not the number of findings.
const QString kGap = QStringLiteral(" ");
// Shared by readDispList and exportPeriod, so the submitted layout is read from the same row at
// which it is written. Column numbers count from 0: 1 is B, 4 is E.
constexpr int kFirstRow = 5;
constexpr int kEgnLength = 10;  // PATIENT.EGN

// A dossier or sheet number the register can hold: digits only, within an INTEGER column.
bool wholeNumber(const QString& text, int* value)
{
    // Nine digits reach at most 999999999, below the 2147483647 an int holds, so toInt cannot
    // overflow. An empty text, a sign or an inner blank fails the match, and *value is then left
    // untouched.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text).hasMatch()) return false;
    *value = text.toInt();
    return true;
}

// Every code of the list with its MKB_ID (the first row of a code that stands twice).
QHash<QString, int> readCodes(db::Transaction& tra)
{
    QHash<QString, int> codes;
    db::Query q(tra.database(), tra);
    q.setSql(QStringLiteral("SELECT MKB_CODE, MKB_ID FROM MKB_CODE"));
    q.open();
    codes.reserve(16384);
    for (; !q.eof(); q.next()) {
        const QString code = q.field(0).toString();
        if (code.isEmpty()) continue;
        // The statement gives no order, so the lowest key is found by comparing: a code with the
        // ids 40 and 12 ends as 12 whichever row arrives first.
        const int id = q.field(1).toInt();
        auto it = codes.find(code);
        if (it == codes.end()) codes.insert(code, id);
        else if (id < *it) *it = id;
    }
    q.close();
    return codes;
}

// The patients of the list's personal numbers (the first by key for a number that stands twice) with their flags,
// read by those numbers, and for a replacing import the patients whose flag it clears, along the index of the
// flagged: only the flags that change are written, and the register's other patients are not read at all.
struct Patients {
    QHash<QString, int> byEgn;
    QSet<int> flagged;  // DISPANS is not 0 (a null counts as set: a replacing import writes 0 there)
    QSet<int> flaggedOne;  // DISPANS is 1
};

Patients readPatients(db::Transaction& tra, const std::vector<DispListRow>& rows, bool replace)
{
    // A number with a character the database cannot hold names nobody in it: its row is named as one without a
    // patient, instead of the database refusing the whole list.
    QSet<QString> wanted;
    for (const DispListRow& r : rows)
        if (!r.egn.isEmpty() && text::charactersWithoutCp1251Form(r.egn).isEmpty()) wanted.insert(r.egn);
    Patients p;
    // A null flag goes into flagged but not into flaggedOne. A replacing import therefore resets
    // it to 0 for a patient outside the accepted rows, and an accepted patient with a null flag
    // still gets his 1 written.
    const auto flags = [&p](int id, const QVariant& flag) {
        if (isMissing(flag) || flag.toInt() != 0) p.flagged.insert(id);
        if (!isMissing(flag) && flag.toInt() == 1) p.flaggedOne.insert(id);
    };
    // The set has already merged repeated numbers, so a patient with several rows in the list is
    // asked for once. The numbers go to the database in slices, each with its own markers and
    // parameters.
    forKeyTexts(QVariantList(wanted.cbegin(), wanted.cend()), [&](const QString& markers, const QVariantList& slice) {
        db::Query q(tra.database(), tra);
        q.setSql(QStringLiteral("SELECT EGN, PATIENT_ID, DISPANS FROM PATIENT WHERE EGN IN (") + markers +
                 QLatin1Char(')'));
        q.setParams(slice);
        for (q.open(); !q.eof(); q.next()) {
            const int id = q.field(1).toInt();
            // When two patients share a number the flags of both are noted, while byEgn below
            // keeps the lower key.
            flags(id, q.field(2));
            const QString egn = q.field(0).toString();
            auto it = p.byEgn.find(egn);
            if (it == p.byEgn.end()) p.byEgn.insert(egn, id);
            else if (id < *it) *it = id;
        }
    });
    // Patients who are flagged but absent from the list can lose their flag only in a replacing
    // import, so only then are they read. One met in both reads does no harm, since the sets hold
    // him once.
    if (replace) {
        db::Query q(tra.database(), tra);
        q.setSql(QStringLiteral("SELECT PATIENT_ID, DISPANS FROM PATIENT WHERE ") + patients::dispensaryMarked());
        for (q.open(); !q.eof(); q.next()) flags(q.field(0).toInt(), q.field(1));
    }
    return p;
}

// DISPANS := value for the given patients, by key.
void setFlag(db::Transaction& tra, const QSet<int>& ids, int value)
{
    QVariantList keys;
    for (int id : ids) keys << id;
    forKeySlices(keys, [&](const QString& markers, const QVariantList& slice) {
        db::Query u(tra.database(), tra);
        u.setSql(QStringLiteral("UPDATE PATIENT SET DISPANS = ? WHERE PATIENT_ID IN (") + markers + QLatin1Char(')'));
        // The new value comes first because its marker stands in the SET part, ahead of the
        // markers of the IN list.
        u.setParams(QVariantList{value} + slice);
        u.open();
    });
}

}  // namespace

QString dispCheckUncorrectSign(const QString& text)
{
    QString out = text;
    // Characters are replaced one for one, so the text keeps its length; a tab is not among them
    // and still marks the cut in a date.
    for (QChar& c : out)
        if (c == u'\n' || c == u'\r' || c == u'"' || c == u'&' || c == u'\'' || c == u'<' || c == u'>') c = u' ';
    return out;
}

void splitDispCodes(const QString& cell, QString* code, QString* code2)
{
    // "I10 E11 .9" gives "I10" and "E11.9". A leading blank would give an empty first code, which
    // is why readDispList trims the cell beforehand. The outputs must not be the cell's own
    // string, because *code is written before the rest of the cell is read.
    const qsizetype blank = cell.indexOf(u' ');
    if (blank < 0) {
        *code = cell;
        code2->clear();
        return;
    }
    *code = cell.left(blank);
    code2->clear();
    for (const QChar c : cell.mid(blank + 1))
        if (c != u' ') *code2 += c;
}

QString firstTenDigits(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') out += c;
        // Tested after each character, so reading ends as soon as the tenth digit is taken and
        // digits further on cannot alter the number.
        if (out.size() == 10) break;
    }
    return out;
}

QDate dispListDate(const QString& text)
{
    const QString cut = text.left(text.indexOf(u'\t') < 0 ? text.size() : text.indexOf(u'\t')).trimmed();
    static const QRegularExpression shape(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    const auto m = shape.match(cut);
    if (!m.hasMatch()) return {};
    // The pattern checks the shape alone and QDate checks the calendar: "5.3.2024" becomes 5 March
    // 2024, while "31.2.2024" fits the pattern and still comes back invalid. A two-digit year
    // already fails the pattern.
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

std::vector<DispListRow> readDispList(const office::Workbook& book, DispListLayout layout)
{
    std::vector<DispListRow> rows;
    const bool returned = layout == DispListLayout::Returned;
    const int keyColumn = returned ? 4 : 1;
    // The first empty key cell ends the list, so rows below a gap are not read. In the returned
    // layout a key cell without any digit keeps the loop going but leaves egn empty, and the
    // import then reports that row as having no patient.
    for (int r = kFirstRow; !book.text(r, keyColumn).isEmpty(); ++r) {
        DispListRow row;
        row.row = r;
        QString codes;
        if (returned) {
            row.failNum = dispCheckUncorrectSign(book.text(r, 3)).trimmed();
            row.egn = firstTenDigits(book.text(r, 4));
            codes = dispCheckUncorrectSign(book.text(r, 7)).trimmed();
            row.date = dispCheckUncorrectSign(book.text(r, 8));
            // No sheet number is taken from this layout; the "0" passes the number check of the
            // import and is stored as sheet number 0.
            row.ambList = QStringLiteral("0");
        } else {
            row.failNum = book.text(r, 0).trimmed();
            row.egn = book.text(r, 1).trimmed();
            codes = book.text(r, 4).trimmed();
            row.date = book.text(r, 6);
            row.ambList = book.text(r, 5).trimmed();
        }
        splitDispCodes(codes, &row.code, &row.code2);
        // Cut before trimming, so that blanks standing in front of the tab go as well. The
        // findings quote this shortened text.
        const qsizetype tab = row.date.indexOf(u'\t');
        if (tab >= 0) row.date.truncate(tab);
        row.date = row.date.trimmed();
        rows.push_back(std::move(row));
    }
    return rows;
}

DispExchange::DispExchange(db::Database& db) : db_(db) {}

QStringList DispExchange::importRows(const std::vector<DispListRow>& rows, bool replace)
{
    // Reset before any database work, so that after an error imported() does not still give the
    // count of an earlier call.
    imported_ = 0;
    QStringList lines;
    auto finding = [&lines](const QString& text) { lines << text << kGap; };

    db::Transaction tra(db_, db::TransactionParams::writer());
    db::TransactionGuard guard(tra);
    const QHash<QString, int> codes = readCodes(tra);
    const Patients known = readPatients(tra, rows, replace);
    const QHash<QString, int>& patients = known.byEgn;

    struct Accepted {
        int failNum, ambList, mkb;
        QVariant mkb2;
        int patient;
        QDate begin;
        QString egn;
    };
    std::vector<Accepted> accepted;
    // A row is dropped at its first failed check, in the order patient, lead code, date, sheet
    // number, dossier number, so it yields one finding even when several of its cells are wrong.
    // Nothing is written in this loop.
    for (const DispListRow& r : rows) {
        const auto patient = patients.constFind(r.egn);
        if (patient == patients.constEnd()) {
            finding(QStringLiteral("В програмата няма пациент с ЕГН: ") + r.egn +
                    QStringLiteral(" диспансеризацията му се пропуска!"));
            continue;
        }
        const auto mkb = codes.constFind(r.code);
        if (mkb == codes.constEnd()) {
            finding(QStringLiteral("В програмата липсва МКБ: ") + r.code + QStringLiteral("!"));
            continue;
        }
        // An unknown second code does not reject the row: mkb2 stays null, the entry is stored
        // with its lead code alone, and no finding is given.
        QVariant mkb2;
        if (!r.code2.isEmpty()) {
            const auto second = codes.constFind(r.code2);
            if (second != codes.constEnd()) mkb2 = *second;
        }
        const QDate begin = dispListDate(r.date);
        if (!begin.isValid()) {
            finding(QStringLiteral("Невалиден формат на дата: ") + r.date + QStringLiteral("!"));
            continue;
        }
        int ambList = 0, failNum = 0;
        if (!wholeNumber(r.ambList, &ambList)) {
            finding(QStringLiteral("Невалиден номер на амбулаторен лист за пациент с ЕГН: ") + r.egn + QStringLiteral("!"));
            continue;
        }
        if (!wholeNumber(r.failNum, &failNum)) {
            finding(QStringLiteral("Невалиден номер на диспансерно досие за пациент с ЕГН: ") + r.egn +
                    QStringLiteral("!"));
            continue;
        }
        accepted.push_back({failNum, ambList, *mkb, mkb2, *patient, begin, r.egn});
    }

    // This return has to stand before the DELETE below, since it is what keeps the register when a
    // replacing list yields nothing. When adding, the findings of the single rows are enough and
    // no further line is needed.
    if (accepted.empty()) {
        if (replace)
            finding(QStringLiteral("Във файла няма запис, който може да бъде внесен. Диспансерният регистър в "
                                   "програмата не е променен!"));
        return lines;  // the guard ends the transaction with nothing written
    }

    // Every patient's flag ends 0 after a replacing import, then 1 for each patient of an accepted row (all
    // patients of that number: the number is unique). Only the flags that change are written.
    QSet<int> flagged;
    for (const Accepted& a : accepted) flagged.insert(a.patient);
    if (replace) {
        // With patients 1, 2 and 3 flagged before and 2 and 4 accepted, 1 and 3 are set to 0 here.
        // Further down 4 is set to 1, and 2 as well unless his flag was already exactly 1.
        setFlag(tra, known.flagged - flagged, 0);
        db::Query clear(db_, tra);
        clear.setSql(QStringLiteral("DELETE FROM DISP_PATIENTS"));
        clear.open();
    }
    setFlag(tra, flagged - known.flaggedOne, 1);
    db::Query ins(db_, tra);
    ins.setSql(QStringLiteral("INSERT INTO DISP_PATIENTS (DISP_ID, DISP_AMB_LIST, DISP_FAIL_NUM, MKB_ID, MKB_ID2, "
                              "PATH_ID, BEGDATE) VALUES (0, ?, ?, ?, ?, ?, ?)"));
    for (const Accepted& a : accepted) {
        // The parameters follow the column list of the statement, where the sheet number comes
        // before the dossier number; Accepted holds these two the other way round, and both are
        // int, so a swap would go unnoticed by the compiler.
        ins.setParams({a.ambList, a.failNum, a.mkb, a.mkb2, a.patient, a.begin});
        ins.open();
    }
    guard.commit();
    // Set after the commit, so a failed commit that throws leaves the count at 0.
    imported_ = int(accepted.size());
    return lines;
}

QStringList DispExchange::compare(const std::vector<DispListRow>& rows)
{
    // The register is copied into memory in a single reading transaction, which ends before the
    // comparison starts; both passes thus judge the same state. The second diagnosis takes no part
    // in the comparison.
    db::Transaction tra(db_, db::TransactionParams::snapshotReport());
    db::TransactionGuard guard(tra);
    db::Query q(db_, tra);
    q.setSql(QStringLiteral("SELECT P.EGN, M.MKB_CODE FROM DISP_PATIENTS D JOIN PATIENT P ON P.PATIENT_ID = D.PATH_ID "
                            "JOIN MKB_CODE M ON M.MKB_ID = D.MKB_ID"));
    q.open();
    std::vector<std::pair<QString, QString>> registered;
    QHash<QString, int> counts;  // "EGN\tCODE" -> entries
    for (; !q.eof(); q.next()) {
        const QString egn = q.field(0).toString().trimmed(), code = q.field(1).toString().trimmed();
        registered.emplace_back(egn, code);
        // The tab keeps number and code apart in the key. Both passes must build it in the same
        // way, or equal pairs would no longer meet.
        ++counts[egn + u'\t' + code];
    }
    q.close();
    guard.commit();

    QStringList lines;
    QSet<QString> inFile;
    for (const DispListRow& r : rows) {
        inFile.insert(r.egn + u'\t' + r.code);
        // Such a row names no disease, so it does not cover the patient's entry in the register,
        // and the reverse pass can still report that entry as absent from the list.
        if (r.code.isEmpty()) {
            lines << QStringLiteral("В указания файл не е попълнено заболяване за пациент с ЕГН: ") + r.egn << kGap;
            continue;
        }
        // value() gives 0 for an unknown pair, so 0 means not registered, 1 is in order and stays
        // silent, and 2 or more is reported as repeated.
        const int n = counts.value(r.egn + u'\t' + r.code);
        if (n == 0)
            lines << QStringLiteral("В указания файл е диспансеризиран пациент с ЕГН: ") + r.egn +
                         QStringLiteral(" и заболяване : ") + r.code +
                         QStringLiteral(" но той не е диспансеризиран в програмата!")
                  << kGap;
        else if (n > 1)
            lines << QStringLiteral("В програмата пациент с ЕГН: ") + r.egn + QStringLiteral(" и заболяване : ") + r.code +
                         QStringLiteral(" е диспансеризиран повече от веднъж!")
                  << kGap;
    }
    // Runs over entries and not over distinct pairs: a pair that stands twice in the register and
    // not in the list gives two findings.
    for (const auto& [egn, code] : registered)
        if (!inFile.contains(egn + u'\t' + code))
            lines << QStringLiteral("В програмата пациент с ЕГН: ") + egn + QStringLiteral(" е диспансеризиран с МКБ ") +
                         code + QStringLiteral(" , но това не е отразено във файла!")
                  << kGap;
    // Counts the rows handed in, those without a code included; this line comes even when there
    // was nothing to report.
    lines << QStringLiteral("Проверени са :") + QString::number(rows.size()) +
                 QStringLiteral(" записа от файла с диспансерни!")
          << kGap;
    return lines;
}

bool DispExchange::exportPeriod(RegisterExportFrame& frame, const QDate& from, const QDate& to, int userId,
                                bool* missingTemplate)
{
    // Cleared first, so the caller can tell a missing template from the other failures whatever
    // the variable held before.
    if (missingTemplate) *missingTemplate = false;
    if (!frame.loadTemplate(templateName())) {
        if (missingTemplate) *missingTemplate = true;
        return false;
    }
    db::Transaction tra(db_, db::TransactionParams::snapshotReport());
    db::TransactionGuard guard(tra);
    const ExportDoctor doctor = ExportDoctor::read(tra, userId);
    if (!frame.prepareOutput(doctor, QString(), true)) return false;

    db::Query q(db_, tra);
    // The added text begins with "and", so entriesSql() must end inside a WHERE condition, with no
    // ordering after it. Both days of the period are included, and an entry without BEGDATE fails
    // the comparison and is left out.
    q.setSql(DispRegister::entriesSql() +
             QStringLiteral(" and (DISP_PATIENTS.BEGDATE >= ?) and (DISP_PATIENTS.BEGDATE <= ?)"));
    q.setParams({from, to});
    q.open();
    const std::vector<QVariantList> entries = q.fetchAll();
    // Columns are found by name, so their order in entriesSql() may change. The names themselves
    // must stay, because the result is used as an index and -1 stands for a name not found.
    auto at = [&q](const char* name) {
        for (int i = 0; i < q.fieldCount(); ++i)
            if (q.fieldName(i).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return i;
        return -1;
    };
    const int cFail = at("DISP_FAIL_NUM"), cEgn = at("EGN"), cBorn = at("BORN_DATE"), cEnch = at("EGN_ENCH"),
              cName = at("NAME"), cSecond = at("SECOND_NAME"), cFamily = at("FAMILI_NAME"), cCode = at("MKB_CODE"),
              cMkb2 = at("MKB_ID2"), cAmb = at("DISP_AMB_LIST"), cBeg = at("BEGDATE"), cEnd = at("ENDDATE"),
              cReason = at("REASON");
    // The second diagnoses are looked up by key in slices for all entries together, instead of
    // with one query per entry.
    QVariantList secondIds;
    for (const QVariantList& e : entries) secondIds << e[cMkb2];
    QHash<int, QString> seconds;
    forKeySlices(secondIds, [&](const QString& markers, const QVariantList& slice) {
        db::Query c(db_, tra);
        c.setSql(QStringLiteral("SELECT MKB_ID, MKB_CODE FROM MKB_CODE WHERE MKB_ID IN (") + markers + QLatin1Char(')'));
        c.setParams(slice);
        c.open();
        for (; !c.eof(); c.next())
            if (!isMissing(c.field(1))) seconds.insert(c.field(0).toInt(), c.field(1).toString().trimmed());
        c.close();
    });
    // All that the sheet needs is in memory by now, so the transaction does not stay open while
    // the workbook is filled and saved.
    guard.commit();

    office::Worksheet& sheet = frame.sheet(0);
    int row = kFirstRow;
    for (const QVariantList& e : entries) {
        putCell(sheet, row, 0, e[cFail]);
        putCell(sheet, row, 1, e[cEgn]);
        // The birth date is written only for entries whose EGN_ENCH is 1; for the others this code
        // leaves the cell alone.
        if (!isMissing(e[cEnch]) && e[cEnch].toInt() == 1) putCell(sheet, row, 2, e[cBorn]);
        QStringList names;
        for (int c : {cName, cSecond, cFamily})
            if (!isMissing(e[c])) names << exportText(e[c]);
        sheet.setText(row, 3, names.join(u' '));
        QString code = exportText(e[cCode]);
        // Joined with one blank, the form splitDispCodes takes apart again: "I10" and "E11.9"
        // become "I10 E11.9". If the second key has no code in the lookup, the lead code stands
        // alone.
        if (!isMissing(e[cMkb2]) && seconds.contains(e[cMkb2].toInt())) code += u' ' + seconds.value(e[cMkb2].toInt());
        putCell(sheet, row, 4, code);
        putCell(sheet, row, 5, e[cAmb]);
        putCell(sheet, row, 6, e[cBeg]);
        putCell(sheet, row, 7, e[cEnd]);
        putCell(sheet, row, 10, e[cReason]);
        ++row;
    }
    return frame.save();
}

}  // namespace quorvel
