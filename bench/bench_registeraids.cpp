// The register windows beside the examination, on the register practice (bench/RegisterData.h): the dispensary
// control window filled for a patient with five years of visits (programme file read, every requirement looked
// up, the lists and trees filled) and the prophylaxis-standard check of the same patient, each beside the bare
// statements it runs (the same statements and values, rows fetched and dropped), in one run.
//
// Run: build/bench/bench_registeraids
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "RegisterData.h"

#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <memory>

#include "fixtures/TestEnv.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/text/Cp1251.h"
#include "registers/DispControlForm.h"
#include "registers/ProfStandForm.h"
#include "shell/CommonVar.h"
#include "shell/ControlFileReader.h"

namespace {

using namespace quorvel;

// Members are destroyed in reverse order of declaration: the two windows go first, then the
// database they hold a pointer to, then the temporary folder with the file. Keep the windows
// declared after db, and db after dir.
struct Fixture {
    QTemporaryDir dir;
    QString path;
    db::Database db;
    int patient = 0, lead = 0, z00 = 0;
    QString leadCode;
    QString programmeLine;
    std::unique_ptr<TDispControlForm> control;
    std::unique_ptr<TProfilaktStandart> check;

    // Order matters here: the copy is opened, the extra rows are inserted and committed, the
    // programme files are written, and then the two windows are built on the same database object.
    // The ids kept in patient, lead and z00 are the arguments each benchmark passes later.
    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        if (!QFile::copy(bench::registerPracticeFile(), path)) throw std::runtime_error("copy of the register practice");
        // QFile::copy carries the source's permissions over, so a copy of a read-only practice
        // file would be read-only too and the inserts below would fail. Owner read and write are
        // set before connecting.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        db.connect(path);
        db::Transaction t(db);
        // Returns the first value of the statement's result, so the same helper serves the
        // lookups, the plain inserts and the INSERT with RETURNING further down.
        auto run = [&](const QString& sql, const QVariantList& params = {}) { return db::scalar(t, sql, params); };
        // An open entry without a second code, of a patient of 50 or more.
        const QVariantList entry = db::firstRowValues(
            t, QStringLiteral("SELECT FIRST 1 D.PATH_ID, D.MKB_ID FROM DISP_PATIENTS D JOIN PATIENT P ON P.PATIENT_ID = "
                              "D.PATH_ID WHERE D.ENDDATE IS NULL AND D.MKB_ID2 IS NULL AND P.BORN_DATE < ? AND P.SEX = ? "
                              "ORDER BY D.DISP_ID"),
            {QDate::currentDate().addYears(-55), QStringLiteral("М")});
        // Both ids are needed by everything that follows, so an empty result stops the set-up here
        // instead of leaving patient and lead at 0.
        if (entry.size() != 2) throw std::runtime_error("no open dispensary entry");
        patient = entry[0].toInt();
        lead = entry[1].toInt();
        // The programme line built below starts with this code, which ties the line to the
        // diagnosis the control window is asked about.
        leadCode = run(QStringLiteral("SELECT MKB_CODE FROM MKB_CODE WHERE MKB_ID = ?"), {lead}).toString();
        // The standard's code lists and the consultations and activities the programme line names.
        const int group01 = run(QStringLiteral("SELECT MAX(OBSERV_ID) FROM CODEOBSERVPACKET")).toInt() + 1;
        // The new groups take the ids after the highest existing one, so they cannot collide with
        // the practice's own: with a maximum of 12, group '01' gets 13 and group '10' gets 14.
        run(QStringLiteral("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN) VALUES (?, '01', 'Кръв', 'Д')"), {group01});
        run(QStringLiteral("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN) VALUES (?, '10', 'Образни', 'Д')"), {group01 + 1});
        int sub = run(QStringLiteral("SELECT COALESCE(MAX(SUB_ID), 0) FROM SUB_OBS_CODE")).toInt();
        // The first number is an offset from group01, not a group code. {0, "19"} becomes test 19
        // of group '01', and {1, "03"} becomes test 03 of group '10', stored under group01 + 1.
        for (auto [g, code] : {std::pair{0, "01"}, {0, "03"}, {0, "09"}, {0, "19"}, {0, "21"}, {1, "03"}, {1, "10"}})
            run(QStringLiteral("INSERT INTO SUB_OBS_CODE (SUB_ID, OBS_ID, OBS_SUB_CODE, OBS_NAME, ENABLED_YN) VALUES (?, ?, ?, ?, 'Д')"),
                {++sub, group01 + g, QString::fromLatin1(code), QStringLiteral("Изследване %1").arg(sub)});
        // This group comes from the copied practice and is looked up, not inserted. It receives
        // the codes 00 to 19, which cover the Б00.00 to Б00.03 named in the programme line.
        const int benchGroup = run(QStringLiteral("SELECT OBSERV_ID FROM CODEOBSERVPACKET WHERE OBSERV_CODE = ?"), {QStringLiteral("Б00")}).toInt();
        for (int c = 0; c < 20; ++c)
            run(QStringLiteral("INSERT INTO SUB_OBS_CODE (SUB_ID, OBS_ID, OBS_SUB_CODE, OBS_NAME, ENABLED_YN) VALUES (?, ?, ?, ?, 'Д')"),
                {++sub, benchGroup, QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0')), QStringLiteral("Тест %1").arg(c)});
        run(QStringLiteral("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (9001, '08', 'Кардиология')"));
        run(QStringLiteral("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (9002, '15', 'Очни болести')"));
        run(QStringLiteral("INSERT INTO VSD_CODE (VSD_ID, VSD_OBS_CODE, VSD_NAME) VALUES (9001, '04.01', 'Ехокардиография')"));
        // Puts specialty 08 on the patient's sheets whose id divides by 3, so that the search for
        // the consultation "08/1" has sheets to match.
        run(QStringLiteral("UPDATE AMBULATLIST SET SIMP_NUM_1 = '08' WHERE PATIENT_ID = ? AND MOD(AMBULLIST_ID, 3) = 0"), {patient});
        // A prophylactic examination of the patient in each of the five years, each with a blood count referral.
        z00 = run(QStringLiteral("SELECT MAX(MKB_ID) FROM MKB_CODE")).toInt() + 1;
        run(QStringLiteral("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (?, 'Z00.0', 'Д')"), {z00});
        // Year 0 gives a sheet dated three days ago with number 900000, year 1 one dated a year
        // and three days ago with number 900001, and so on back.
        for (int y = 0; y < bench::kRegisterYears; ++y) {
            const QVariant sheet = run(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, "
                                                      "AMBULATLIST_NUM, LEAD_MKB, PROFILAKT_OBS) VALUES (0, ?, ?, ?, ?, 1) "
                                                      "RETURNING AMBULLIST_ID"),
                                       {patient, QDate::currentDate().addYears(-y).addDays(-3), 900000 + y, z00});
            // The referral sits in the third of the six test slots and refers to its sheet by the
            // id just returned. The search matches it through its third pair, OBSERV_ID3 with
            // OBS_SUB_CODE3.
            run(QStringLiteral("INSERT INTO MEDNAPRAVL (NAP_ID, PATIENT_ID, AMBLIST_ID, OBSERV_ID3, OBS_SUB_CODE3) VALUES "
                               "(0, ?, ?, ?, '01')"),
                {patient, sheet, group01});
        }
        // The rows must be committed before anything is measured: the benchmarks read in
        // transactions of their own, which do not see another transaction's uncommitted rows.
        t.commit();
        // Fields are separated by tabs, items by semicolons, and a slash divides a code from its
        // frequency. This line asks for five tests, two consultations (08 and 15) and one highly
        // specialised activity (04.01). The bare reads parse this same string, so both sides work
        // from equal requirements.
        programmeLine = leadCode + QStringLiteral("\t05\t-1\t4\tЕКГ\tБ00.00/1;Б00.01/0.5;Б00.02/0.33;Б00.03/0.2;01.01/1\t08/1;15/2\t04.01/0.5");
        // The text holds Cyrillic letters and is written as Windows-1251 bytes with a CRLF line
        // end. The children's file is written empty, so it contributes no programme lines.
        test::writeFile(ControlFileReader::path(dispprogramme::kAdultsFile), text::toCp1251(programmeLine + QStringLiteral("\r\n")));
        test::writeFile(ControlFileReader::path(dispprogramme::kChildrenFile), QByteArray());
        CommonVar.SpecialtyCode = 5;
        control = std::make_unique<TDispControlForm>(nullptr, &db);
        // The unique_ptr owns the window. If closing also deleted it, the pointer would dangle and
        // the fixture would delete the window a second time.
        control->setAttribute(Qt::WA_DeleteOnClose, false);
        check = std::make_unique<TProfilaktStandart>(nullptr, &db);
        check->setAttribute(Qt::WA_DeleteOnClose, false);
    }
};

// Handed to runOverFixture in main. The benchmarks dereference it without a check, so it has to be
// set before the first of them runs.
Fixture* g_fixture = nullptr;

// Steps through the whole result without reading a value and returns the number of rows, 0 for an
// empty result. Walking to the end makes the cost of fetching each row part of the measurement.
int fetch(db::Query& q)
{
    q.open();
    int n = 0;
    for (; !q.eof(); q.next()) ++n;
    return n;
}

int bareRead(db::Database& db, db::Transaction& t, const QString& sql, const QVariantList& params)
{
    db::Query q(db, t);
    q.setSql(sql);
    q.setParams(params);
    return fetch(q);
}

// The parameters go by position: group code, test code, then "Д" twice, because the group and the
// test must both be enabled for a row to come back.
const QString kTestLookup = QStringLiteral(
    "SELECT S.SUB_ID, S.OBS_NAME, P.OBSERV_ID FROM CODEOBSERVPACKET P JOIN SUB_OBS_CODE S ON P.OBSERV_ID = S.OBS_ID WHERE "
    "P.OBSERV_CODE = ? AND S.OBS_SUB_CODE = ? AND P.ENABLED_YN = ? AND S.ENABLED_YN = ?");

// Builds one condition per test slot, joined by OR. For slot 2 it adds " OR (M.OBSERV_ID2 = :OID
// AND M.OBS_SUB_CODE2 = :CODE)". Keeping group and code in one bracket prevents a match on the
// group of one slot with the code of another.
QString referralSearch()
{
    QString pairs;
    for (int i = 1; i <= 6; ++i)
        pairs += QStringLiteral("%1(M.OBSERV_ID%2 = :OID AND M.OBS_SUB_CODE%2 = :CODE)").arg(i == 1 ? QString() : QStringLiteral(" OR ")).arg(i);
    return QStringLiteral("SELECT A.AMBULATLIST_NUM, A.OBSERV_DATA, A.KONSULT_OBS, A.DISP_OBS, A.PROFILAKT_OBS FROM "
                          "MEDNAPRAVL M JOIN AMBULATLIST A ON M.AMBLIST_ID = A.AMBULLIST_ID WHERE M.PATIENT_ID = :PID AND "
                          "A.OBSERV_DATA >= :FROMDATE AND (%1)")
        .arg(pairs);
}

// Two statements per test: the code lookup, then the search for referrals since the given date. An
// unknown or disabled test returns 0 and skips the second statement. The names OID and CODE are
// bound once each although the text repeats them for six slots.
int bareReferrals(db::Database& db, db::Transaction& t, int patient, const QDate& from, const QString& group, const QString& code)
{
    const QVariantMap found = db::firstRow(t, kTestLookup, {group, code, QStringLiteral("Д"), QStringLiteral("Д")});
    if (found.isEmpty()) return 0;
    db::Query q(db, t);
    q.setSql(referralSearch());
    q.bind(QStringLiteral("PID"), patient);
    q.bind(QStringLiteral("FROMDATE"), from);
    q.bind(QStringLiteral("OID"), found.value(QStringLiteral("OBSERV_ID")));
    q.bind(QStringLiteral("CODE"), code);
    return fetch(q);
}

// The counters are read after the loop, outside the timing, and show the last fill. An empty test
// list marks the run as an error, so that a fill that found no requirements is not reported as a
// fast one.
void BM_DispensaryControlWindow(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) f.control->GetDispData(f.patient, f.lead, -1);
    state.counters["tests"] = f.control->ListBox1->count();
    state.counters["examinations"] = f.control->ListBox2->count();
    if (f.control->ListBox1->count() == 0) state.SkipWithError("the programme line did not apply");
}
// Real time is used because waiting for the database or the disk does not show up in the process's
// CPU time.
BENCHMARK(BM_DispensaryControlWindow)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_DispensaryControlBareReads(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    db::Database& db = f.db;
    const QDate today = QDate::currentDate();
    for (auto _ : state) {
        // A new transaction for every pass, so its start and its commit are part of the measured
        // time.
        db::Transaction t(db, db::TransactionParams::report());
        // The entry's start date feeds two later steps: the dispensary year, and the start of the
        // period searched for highly specialised activities.
        const QDate begin = db::scalar(t, QStringLiteral("SELECT BEGDATE FROM DISP_PATIENTS WHERE PATH_ID = ? AND ENDDATE IS NULL AND MKB_ID = ? AND MKB_ID2 IS NULL"), {f.patient, f.lead}).toDate();
        db::scalar(t, QStringLiteral("SELECT BORN_DATE FROM PATIENT WHERE PATIENT_ID = ?"), {f.patient});
        db::scalar(t, QStringLiteral("SELECT MKB_CODE FROM MKB_CODE WHERE MKB_ID = ?"), {f.lead});
        const int year = dispprogramme::dispensaryYear(begin, today);
        int rows = bareRead(db, t, QStringLiteral("SELECT AMBULATLIST_NUM, OBSERV_DATA FROM AMBULATLIST WHERE DISP_OBS = 1 AND PATIENT_ID = ? AND LEAD_MKB = ? AND SEC_LEAD_MKB IS NULL AND OBSERV_DATA >= ?"), {f.patient, f.lead, QDate(today.year(), 1, 1)});
        // Parsed from the string in memory on every pass, so the parsing is timed here but no file
        // is read.
        const dispprogramme::ProgrammeLine p = dispprogramme::parseLine(f.programmeLine);
        // For example, "01.01/1" splits into group 01 and test 01 with frequency 1. The frequency
        // and the dispensary year together give the date from which referrals count.
        for (const dispprogramme::Item& i : p.tests) {
            const auto [group, code] = dispprogramme::splitTestCode(i.code);
            rows += bareReferrals(db, t, f.patient, dispprogramme::yearlyStart(i.frequency, year), group, code);
        }
        for (const dispprogramme::Item& i : p.consultations) {
            db::scalar(t, QStringLiteral("SELECT DOCTSPEC_NAME FROM CODEDOCTORS WHERE DOCT_CODE = ?"), {i.code});
            db::Query q(db, t);
            // A sheet counts when any of its four specialty columns holds the code. The single
            // bound CODE value serves all four comparisons.
            q.setSql(QStringLiteral("SELECT A.AMBULATLIST_NUM, A.OBSERV_DATA, A.KONSULT_OBS, A.DISP_OBS, A.PROFILAKT_OBS FROM AMBULATLIST A WHERE A.PATIENT_ID = :PID AND A.OBSERV_DATA >= :FROMDATE AND (A.SIMP_NUM_1 = :CODE OR A.SIMP_NUM_2 = :CODE OR A.SIMP_NUM_5 = :CODE OR A.SIMP_NUM_6 = :CODE)"));
            q.bind(QStringLiteral("PID"), f.patient);
            q.bind(QStringLiteral("FROMDATE"), dispprogramme::yearlyStart(i.frequency, year));
            q.bind(QStringLiteral("CODE"), i.code);
            rows += fetch(q);
        }
        for (const dispprogramme::Item& i : p.highSpecialised) {
            db::scalar(t, QStringLiteral("SELECT VSD_NAME FROM VSD_CODE WHERE VSD_OBS_CODE = ?"), {i.code});
            // A column name cannot be a statement parameter, so it is put into the text from this
            // fixed pair, giving two searches for each activity.
            for (const char* slot : {"VSD_NAP1_ID", "VSD_NAP2_ID"})
                rows += bareRead(db, t, QStringLiteral("SELECT A.AMBULATLIST_NUM, A.OBSERV_DATA, A.KONSULT_OBS, A.DISP_OBS, A.PROFILAKT_OBS FROM AMBULATLIST A JOIN NAP_TO_VSD N ON N.VSD_NAP_ID = A.%1 WHERE A.PATIENT_ID = ? AND A.OBSERV_DATA >= ? AND N.OBS_VSDCODE = ?").arg(QLatin1String(slot)),
                                 {f.patient, dispprogramme::highSpecialisedStart(i.frequency, year, begin), i.code});
        }
        t.commit();
        // Uses the row total, so the compiler cannot discard the counting as dead code.
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_DispensaryControlBareReads)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_ProphylaxisCheckWindow(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) f.check->GetDispData(f.patient, f.z00);
    state.counters["tests"] = f.check->ListBox1->count();
    state.counters["examinations"] = f.check->ListBox2->count();
    if (f.check->ListBox1->count() == 0) state.SkipWithError("no test of the standard listed");
}
BENCHMARK(BM_ProphylaxisCheckWindow)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// The standard's requirements come from code, not from a programme file: birth date and sex are
// read first, because the list of tests depends on them.
void BM_ProphylaxisCheckBareReads(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    db::Database& db = f.db;
    const QDate today = QDate::currentDate();
    for (auto _ : state) {
        db::Transaction t(db, db::TransactionParams::report());
        db::scalar(t, QStringLiteral("SELECT MKB_CODE FROM MKB_CODE WHERE MKB_ID = ?"), {f.z00});
        const QVariantMap person = db::firstRow(t, QStringLiteral("SELECT BORN_DATE, SEX FROM PATIENT WHERE PATIENT_ID = ?"), {f.patient});
        const QDate born = person.value(QStringLiteral("BORN_DATE")).toDate();
        const int age = dispprogramme::ageByDays(born, today);
        const bool male = profstandard::isMale(person.value(QStringLiteral("SEX")).toString());
        int rows = bareRead(db, t, QStringLiteral("SELECT AMBULATLIST_NUM, OBSERV_DATA FROM AMBULATLIST WHERE PATIENT_ID = ? AND LEAD_MKB = ? AND OBSERV_DATA >= ?"),
                            {f.patient, f.z00, QDate(today.year(), 1, 1)});
        // Each requirement carries its own start date, so the period searched can differ from test
        // to test, unlike the sheet query above, which starts on 1 January.
        for (const profstandard::TestRequirement& r : profstandard::tests(profstandard::Band::Adults, age, male, born))
            rows += bareReferrals(db, t, f.patient, r.from, r.group, r.code);
        t.commit();
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ProphylaxisCheckBareReads)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "register practice (made once, then copied)", g_fixture);
}
