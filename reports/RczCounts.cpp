/*
 * Counts examinations and patients for the yearly report, either as one number from an SQL COUNT
 * or as a whole grid worked out in memory. The two free counts append a condition, and its values
 * if it has them, for each filter that is set. An appendix takes a longer path: appendixRead gives
 * the statement, readExams turns the rows into small records with diagnosis codes as sorted ranks,
 * and RczCounter::appendix walks the code ranges over them. Ages there are bands of birth dates,
 * and CellCounter keeps a patient with several examinations from counting twice in a cell.
 */
#include "reports/RczCounts.h"

#include <QHash>
#include <algorithm>
#include <array>

#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel::reports {

namespace {

const QString kPrimary = QStringLiteral("първичен");
const QString kDeathCode = QStringLiteral("798");

// The five diagnoses of an examination (lead first) name a code-list row whose code lies in the range.
const QString kRangeOnFive = QStringLiteral(
    " AND EXISTS (SELECT 1 FROM MKB_CODE m WHERE m.MKB_ID IN (a.LEAD_MKB, a.ATTEND_MKB_1, a.ATTEND_MKB_2,"
    " a.ATTEND_MKB_3, a.ATTEND_MKB_4) AND m.MKB_CODE BETWEEN CAST(? AS VARCHAR(255)) AND CAST(? AS VARCHAR(255)))");

int toCount(const QVariant& v)
{
    return v.isValid() ? v.toInt() : 0;
}

int countInSnapshot(db::Database& db, const QString& sql, const QVariantList& params)
{
    db::Transaction tra(db, db::TransactionParams::snapshotReport());
    tra.start();
    const QVariant v = db::scalar(tra, sql, params);
    // Ends by rollback because the statement only reads, so there is nothing to commit.
    tra.rollback();
    return toCount(v);
}

// Strips spaces at the end only, so that text padded to a column's width still equals the plain
// word; a leading space stays.
QString trimmedRight(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' ')) --n;
    return s.left(n);
}

// One examination of the period as the appendices need it.
struct Exam {
    int patient = 0;                // dense index
    int band = -1;                  // appendix 4: 0 under one, 1 one to two, 2 three to six, 3 seven to seventeen
    bool underOne = false;          // appendix 5
    bool primary = false;           // appendices 5 and 6
    std::array<int, 5> code{};      // rank of each diagnosis code in the sorted list of codes met, -1 for none
};

struct PeriodExams {
    std::vector<Exam> exams;
    std::vector<QString> sortedCodes;
    int patients = 0;

    // The ranks of the codes that lie between lower and upper, both inclusive; empty when first > last.
    std::pair<int, int> rankRange(const QString& lower, const QString& upper) const
    {
        // Must be the same order as the sort in readExams, since a binary search over a list
        // sorted otherwise would give wrong bounds.
        const auto less = [](const QString& a, const QString& b) { return compareCodes(a, b) < 0; };
        // The first code not below lower, then the first one above upper, hence the - 1 at the
        // end. With A00, A09, B01 and C10 in that order, the range A05 to B99 gives first 1 and
        // past 3, so ranks 1 to 2. A range that falls between two neighbours gives a last rank one
        // below the first.
        const auto first = std::lower_bound(sortedCodes.begin(), sortedCodes.end(), lower, less);
        const auto past = std::upper_bound(sortedCodes.begin(), sortedCodes.end(), upper, less);
        return {int(first - sortedCodes.begin()), int(past - sortedCodes.begin()) - 1};
    }
};

// Reads the rows in one pass and sets the ranks in a second, since a code's rank is known only
// after the last row. Until then Exam::code holds the code's number in the order met.
PeriodExams readExams(db::Database& db, Appendix which, const QDate& from, const QDate& to, const BirthBounds& b)
{
    const AppendixRead read = appendixRead(which, from, to);
    PeriodExams out;
    QHash<int, int> patientIndex;
    QHash<QString, int> codeIndex;  // first the order met, ranks once sorted
    std::vector<QString> codes;

    db::Transaction tra(db, db::TransactionParams::snapshotReport());
    tra.start();
    db::Query q(db, tra);
    q.setSql(read.sql);
    q.setParams(read.params);
    q.open();
    while (!q.eof()) {
        const QVariantList& r = q.row();
        Exam e;
        const int pid = r.at(0).toInt();
        auto it = patientIndex.find(pid);
        // The size is taken before the insertion, so patients are numbered from 0 without gaps and
        // can index the marks of CellCounter.
        if (it == patientIndex.end()) it = patientIndex.insert(pid, int(patientIndex.size()));
        e.patient = it.value();
        const QDate born = r.at(1).toDate();
        // The bounds run from the latest back, so the first one passed decides. For a period
        // starting in 2024 they are 31.12.2023, 31.12.2021, 31.12.2017 and 31.12.2006: a birth on
        // 15.03.2020 fails the first two and lands in band 2.
        if (born > b.b1) e.band = 0;
        else if (born > b.b3) e.band = 1;
        else if (born > b.b7) e.band = 2;
        else if (born > b.b18) e.band = 3;
        e.underOne = born > b.b1;
        e.primary = trimmedRight(r.at(2).toString()) == kPrimary || trimmedRight(r.at(3).toString()) == kPrimary;
        // Columns 4 to 8 of the row are the lead code and the four others. An empty place arrives
        // as NULL and becomes -1, which the later passes skip.
        for (int i = 0; i < 5; ++i) {
            const QVariant& c = r.at(4 + i);
            if (c.isNull() || !c.isValid()) {
                e.code[i] = -1;
                continue;
            }
            const QString code = c.toString();
            auto ci = codeIndex.find(code);
            if (ci == codeIndex.end()) {
                ci = codeIndex.insert(code, int(codes.size()));
                codes.push_back(code);
            }
            e.code[i] = ci.value();
        }
        out.exams.push_back(e);
        q.next();
    }
    q.close();
    tra.rollback();

    // Ranks in the database's text order, so that a range test is two integer comparisons.
    std::vector<int> order(codes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::sort(order.begin(), order.end(), [&](int x, int y) { return compareCodes(codes[x], codes[y]) < 0; });
    // The inverse of order. Codes met as B01, C10, A00 give order 2, 0, 1 and rank 1, 2, 0, so an
    // examination that held 0 for B01 now holds 1, its place in the sorted list.
    std::vector<int> rank(codes.size());
    out.sortedCodes.reserve(codes.size());
    for (size_t r = 0; r < order.size(); ++r) {
        rank[order[r]] = int(r);
        out.sortedCodes.push_back(codes[order[r]]);
    }
    for (Exam& e : out.exams)
        for (int& c : e.code)
            if (c >= 0) c = rank[c];
    out.patients = int(patientIndex.size());
    return out;
}

// One mention of a code: the index of the examination in exams and whether the code stood in the
// lead place. An examination that names two codes of a range is visited twice there.
struct Posting {
    int exam;
    bool lead;
};

// Distinct patients per cell: a patient counts in a cell when the mark of the cell is not yet the stamp.
class CellCounter {
public:
    // Marks and stamp both begin at 0, so start() has to run before the first add; without it each
    // patient would look already counted.
    CellCounter(int cells, int patients) : marks_(cells, std::vector<int>(patients, 0)), counts_(cells, 0) {}
    void start()
    {
        // Raising the stamp makes the earlier marks stale at once, which spares clearing one
        // number per cell and patient for each range.
        ++stamp_;
        std::fill(counts_.begin(), counts_.end(), 0);
    }
    void add(int cell, int patient)
    {
        int& m = marks_[cell][patient];
        if (m != stamp_) {
            m = stamp_;
            ++counts_[cell];
        }
    }
    int count(int cell) const { return counts_[cell]; }

private:
    std::vector<std::vector<int>> marks_;
    std::vector<int> counts_;
    int stamp_ = 0;
};

QString num(int n)
{
    return QString::number(n);
}

}  // namespace

AppendixRead appendixRead(Appendix which, const QDate& from, const QDate& to)
{
    // The LEFT JOINs keep an examination whose diagnosis places are partly empty. readExams takes
    // the columns by position, so their order here is fixed.
    QString sql = QStringLiteral(
        "SELECT p.PATIENT_ID, p.BORN_DATE, a.AMB_OBS_SUB, a.DOM_OBS_SUB,"
        " m0.MKB_CODE, m1.MKB_CODE, m2.MKB_CODE, m3.MKB_CODE, m4.MKB_CODE"
        " FROM AMBULATLIST a JOIN PATIENT p ON p.PATIENT_ID = a.PATIENT_ID"
        " LEFT JOIN MKB_CODE m0 ON m0.MKB_ID = a.LEAD_MKB"
        " LEFT JOIN MKB_CODE m1 ON m1.MKB_ID = a.ATTEND_MKB_1"
        " LEFT JOIN MKB_CODE m2 ON m2.MKB_ID = a.ATTEND_MKB_2"
        " LEFT JOIN MKB_CODE m3 ON m3.MKB_ID = a.ATTEND_MKB_3"
        " LEFT JOIN MKB_CODE m4 ON m4.MKB_ID = a.ATTEND_MKB_4"
        " WHERE a.OBSERV_DATA BETWEEN ? AND ?");
    // Every cell of an appendix has an age condition inside one of these, so the rest never need reading.
    switch (which) {
    // A patient born exactly on b18 belongs with the adults, one born the day after with the
    // children. A NULL birth date passes neither test, so such a row is not read.
    case Appendix::Adults: sql += QStringLiteral(" AND p.BORN_DATE <= ?"); break;
    case Appendix::Children: sql += QStringLiteral(" AND p.BORN_DATE > ?"); break;
    case Appendix::Prophylactic: sql += QStringLiteral(" AND p.BORN_DATE > ? AND a.PROFILAKT_OBS = 1"); break;
    }
    return {sql, {from, to, BirthBounds::forPeriodStart(from).b18}};
}

BirthBounds BirthBounds::forPeriodStart(const QDate& from)
{
    const int y = from.year();
    return {QDate(y - 1, 12, 31), QDate(y - 3, 12, 31), QDate(y - 7, 12, 31), QDate(y - 18, 12, 31)};
}

QString AppendixGrid::cell(int gridRow, int column) const
{
    // Row 0 and rows past the texts give an empty string. The prophylactic appendix relies on
    // this: appendixRowCount says 56, while its texts end at row 53.
    if (gridRow < 1 || gridRow > int(rows.size())) return {};
    const QStringList& r = rows[gridRow - 1];
    return column < r.size() ? r.at(column) : QString();
}

int appendixColumnCount(Appendix which)
{
    switch (which) {
    case Appendix::Adults: return 4;
    case Appendix::Children: return 5;
    case Appendix::Prophylactic: break;
    }
    return 7;
}

int appendixRowCount(Appendix which)
{
    return which == Appendix::Prophylactic ? 56 : 282;
}

int RczCounter::countVisits(const VisitsFilter& f)
{
    QString sql = QStringLiteral(
        "SELECT COUNT(a.AMBULLIST_ID) FROM AMBULATLIST a JOIN PATIENT p ON p.PATIENT_ID = a.PATIENT_ID"
        " WHERE a.OBSERV_DATA BETWEEN ? AND ?");
    QVariantList params{f.from, f.to};
    if (f.surgery) sql += QStringLiteral(" AND a.AMBULAT_OBS = 1");
    if (f.home) sql += QStringLiteral(" AND a.DOMASH_OBS = 1");
    if (f.children) {
        sql += QStringLiteral(" AND p.BORN_DATE >= ?");
        // A working year of 2024 gives 01.01.2007, that day included. Unlike the bounds of the
        // appendices, this does not follow the period's first day.
        params << QDate(f.workingYear - 17, 1, 1);
    }
    return countInSnapshot(db_, sql, params);
}

int RczCounter::countPatients(const PatientsFilter& f)
{
    // The conditions on a test one and the same row: a new finding in March and a dispensary
    // examination in May do not together meet both ticks. DISTINCT then counts a patient once,
    // however many examinations match.
    QString sql = QStringLiteral(
        "SELECT COUNT(DISTINCT p.PATIENT_ID) FROM AMBULATLIST a JOIN PATIENT p ON p.PATIENT_ID = a.PATIENT_ID"
        " WHERE a.OBSERV_DATA BETWEEN ? AND ?");
    QVariantList params{f.from, f.to};
    if (!f.codeFrom.isEmpty() && !f.codeTo.isEmpty()) {
        // The fragment has two placeholders, lower bound first, so its values must be appended
        // here, ahead of those of the later conditions.
        sql += kRangeOnFive;
        params << f.codeFrom << f.codeTo;
    }
    if (f.newlyFound) sql += QStringLiteral(" AND a.NOVOOTKRITO = 1");
    if (f.dispensary) sql += QStringLiteral(" AND a.DISP_OBS = 1");
    if (f.died) {
        sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM MKB_CODE d WHERE d.MKB_ID = a.LEAD_MKB AND d.MKB_CODE = ?)");
        params << kDeathCode;
    }
    if (f.removed) sql += QStringLiteral(" AND p.PAT_ACTIV = 0");
    if (f.prophylactic) sql += QStringLiteral(" AND a.PROFILAKT_OBS = 1");
    if (f.bornInPeriod) {
        sql += QStringLiteral(" AND p.BORN_DATE BETWEEN ? AND ?");
        params << f.bornFrom << f.bornTo;
    }
    return countInSnapshot(db_, sql, params);
}

AppendixGrid RczCounter::appendix(Appendix which, const QDate& from, const QDate& to)
{
    const BirthBounds bounds = BirthBounds::forPeriodStart(from);
    const PeriodExams data = readExams(db_, which, from, to, bounds);
    const std::vector<CodeRange>& ranges = appendixRanges(which);
    const int columns = appendixColumnCount(which);

    AppendixGrid grid;
    // Index 0 is kept for the totals, so range k goes to index k + 1. The prophylactic grid has a
    // fixed 53 rows with the closing one at index 52, which leaves room for at most 51 ranges.
    grid.rows.resize(which == Appendix::Prophylactic ? 53 : ranges.size() + 1);
    CellCounter cells(4, data.patients);
    std::array<int, 4> sums{};

    // For each code met, the examinations that name it and whether as their lead diagnosis.
    std::vector<std::vector<Posting>> postings(data.sortedCodes.size());
    for (size_t i = 0; i < data.exams.size(); ++i)
        for (int d = 0; d < 5; ++d)
            if (const int c = data.exams[i].code[size_t(d)]; c >= 0) postings[size_t(c)].push_back({int(i), d == 0});

    if (which == Appendix::Prophylactic) {
        // Row 1: the bands of every prophylactic examination of the period, whatever the diagnosis.
        cells.start();
        for (const Exam& e : data.exams)
            if (e.band >= 0) cells.add(e.band, e.patient);
        QStringList row(columns);
        row[1] = QStringLiteral("1");
        for (int b = 0; b < 4; ++b) row[3 + b] = num(cells.count(b));
        grid.rows[0] = row;
    }

    for (size_t k = 0; k < ranges.size(); ++k) {
        const CodeRange& range = ranges[k];
        const auto [lo, hi] = data.rankRange(range.lower, range.upper);
        cells.start();
        // Only the examinations that name a code of the range are visited; a patient counts once per cell.
        for (int r = lo; r <= hi; ++r) {
            for (const Posting& at : postings[size_t(r)]) {
                const Exam& e = data.exams[size_t(at.exam)];
                switch (which) {
                case Appendix::Adults:
                    cells.add(0, e.patient);
                    // The lead code itself must lie in the range: a primary examination that has
                    // only an accompanying code there counts in cell 0 alone.
                    if (at.lead && e.primary) cells.add(1, e.patient);
                    break;
                case Appendix::Children:
                    cells.add(0, e.patient);
                    if (e.underOne) cells.add(1, e.patient);
                    if (at.lead && e.primary) cells.add(2, e.patient);
                    break;
                case Appendix::Prophylactic:
                    if (e.band >= 0) cells.add(e.band, e.patient);
                    break;
                }
            }
        }
        QStringList row(columns);
        row[0] = range.label();
        if (which == Appendix::Prophylactic) {
            int total = 0;
            for (int b = 0; b < 4; ++b) {
                row[3 + b] = num(cells.count(b));
                total += cells.count(b);
            }
            // A patient has one birth date and so one band, which means that adding the bands
            // counts nobody twice.
            row[2] = num(total);
        } else {
            const int counted = which == Appendix::Adults ? 2 : 3;
            for (int c = 0; c < counted; ++c) {
                row[2 + c] = num(cells.count(c));
                // The sums add up rows, not people: a patient with codes in two ranges marked as
                // chapter adds 2. Ranges without the mark show their counts but stay out of the
                // sum.
                if (range.chapter) sums[c] += cells.count(c);
            }
        }
        grid.rows[k + 1] = row;
    }

    QStringList summary(columns);
    switch (which) {
    case Appendix::Adults:
        summary[2] = num(sums[0]);
        summary[3] = num(sums[1]);
        grid.rows[0] = summary;
        break;
    case Appendix::Children:
        summary[0] = QStringLiteral("Общо");
        summary[1] = QStringLiteral("1");
        for (int c = 0; c < 3; ++c) summary[2 + c] = num(sums[c]);
        grid.rows[0] = summary;
        break;
    case Appendix::Prophylactic:
        // The closing row names itself and leaves its counts empty: the form gives no rule for them.
        summary[1] = QStringLiteral("Всичко");
        summary[2] = QStringLiteral("53");
        grid.rows[52] = summary;
        break;
    }
    return grid;
}

}  // namespace quorvel::reports
