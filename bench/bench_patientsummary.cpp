// The patient summary ("Помощна информация") on a practice of 500,000 sheets and 300,000 referrals of each kind,
// for a patient of 500 sheets and 300 lab-test referrals over ten years: CalcForm with its memos and trees filled,
// beside its three statements run bare (the same statements and values in one read-only transaction, rows fetched
// and dropped). Aim: under 300 ms and within 1.5 times the bare statements.
//
// Run: build/bench/bench_patientsummary. The practice is generated once into the build folder (bench-cache).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "examination/InformationForm.h"
#include "examination/PatientSummary.h"
#include "fixtures/TestEnv.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "shell/CommonVar.h"

namespace {

using namespace quorvel;

// Ids in this benchmark are laid out in ranges: the generator is given 100,000 patients and
// 500,000 sheets, and the measured patient and his sheets are numbered just above those counts.
constexpr int kPatients = 100000;
constexpr int kSheets = 500000;
constexpr int kReferrals = 300000;
// 100001, one past the patient count passed to the generator, so the measured patient has a key of
// his own.
constexpr int kSubject = kPatients + 1;
constexpr int kSubjectSheets = 500;
constexpr int kSubjectReferrals = 300;
// Raise this when fillSubject or seed changes: it is part of the cache version, and an unchanged
// version keeps naming the practice built before the change.
constexpr int kSubjectVersion = 1;

// The doctor, codes and specialities the generated rows name.
void seed(db::Database& d)
{
    // The rows are committed before the generators run on the same connection.
    db::Transaction tra(d);
    const auto run = [&](const char* sql, const QVariantList& params = {}) { db::scalar(tra, QString::fromUtf8(sql), params); };
    run("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (1, '00', ?)", {QStringLiteral("ОПЛ")});
    run("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (2, '05', ?)", {QStringLiteral("Кардиология")});
    run("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (3, '08', ?)", {QStringLiteral("Неврология")});
    run("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (1, 'doc')");
    run("INSERT INTO DOCTORS (PROFF_ID, USER_ID, SIMP_ID, REG_PROFF_NUM, UNIC_DOC_ID, FIRST_NAME, FAMILI_NAME) "
        "VALUES (1, 1, 1, '2300000001', '1800000011', ?, ?)",
        {QStringLiteral("Георги"), QStringLiteral("Стоянов")});
    // MKB_ID runs from 1 to 1000 and has to cover the diagnoses fillSubject uses: 10 to 69 on the
    // sheets, up to 500 on the referrals.
    for (int i = 1; i <= 1000; ++i) {
        const bench::IcdCode c = bench::icdCode(i);
        run("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (?, ?, ?, ?)",
            {i, c.code, c.name, QStringLiteral("Д")});
    }
    tra.commit();
}

// The patient of ten years: sheets of every kind, a third of them sending to a specialist, 300 of them issuing a
// lab-test referral, and three open dispensary registrations; the years end on the day the practice was made.
void fillSubject(db::Database& d)
{
    db::Transaction tra(d);
    db::scalar(tra, QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, PAT_ACTIV) VALUES (?, ?, ?, ?, 1)"),
               {kSubject, bench::patientEgn(kSubject), QStringLiteral("ГЕОРГИ"), QStringLiteral("ДИМИТРОВ")});
    // Diagnoses 10, 11 and 12, begun in 2018, 2019 and 2020; these are the same three ids that the
    // sheets below rotate through as LEAD_MKB.
    for (int i = 0; i < 3; ++i)
        db::scalar(tra, QStringLiteral("INSERT INTO DISP_PATIENTS (DISP_ID, PATH_ID, MKB_ID, BEGDATE) VALUES (0, ?, ?, ?)"),
                   {kSubject, 10 + i, QDate(2018, 1, 1).addYears(i)});
    const QDate last = QDate::currentDate(), first = last.addYears(-10);
    const qint64 span = first.daysTo(last);
    // Both statements are set once and then rerun with new parameters for the 500 sheets.
    db::Query sheet(d, tra), referral(d, tra);
    referral.setSql(QStringLiteral("INSERT INTO MEDNAPRAVL (NAP_ID, NAP_NUM, NAP_DATE, PATIENT_ID, DOC_ID, MKB_ID, DOC_TYPE, "
                                   "OBSERV_ID1, OBS_SUB_CODE1, OBSERV_NAME) VALUES (0, ?, ?, ?, 1, ?, ?, 1, '01', ?) "
                                   "RETURNING NAP_ID"));
    sheet.setSql(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, DOC_ID, AMBULATLIST_NUM, OBSERV_DATA, "
                                "DISP_OBS, PROFILAKT_OBS, LEAD_MKB, ATTEND_MKB_1, ATTEND_MKB_2, SIMP_NUM_1, SIMP_NUM_2, "
                                "OBSERV_DESCR, OBS_MED_NAP1_ID) VALUES (?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int s = 0; s < kSubjectSheets; ++s) {
        // Spreads the sheets evenly, oldest first. With a span of 3652 days, sheet 1 falls on day
        // 7 and sheet 499 on day 3644; multiplying before dividing keeps the fraction from being
        // lost at each step.
        const QDate day = first.addDays(span * s / kSubjectSheets);
        // Stays null, and so is stored as NULL, on a sheet that issues no referral.
        QVariant lab;
        // Picks exactly 300 of the 500 sheets, evenly spread: a sheet gets a referral when the
        // scaled integer count steps up. For s = 0 to 4 the pairs are 0/0, 0/1, 1/1, 1/2 and 2/3,
        // so sheets 1, 3 and 4 of each five are chosen.
        if (s * kSubjectReferrals / kSubjectSheets != (s + 1) * kSubjectReferrals / kSubjectSheets) {
            referral.setParams({900000 + s, day, kSubject, 1 + s % 1000, QString::number(1 + s % 12),
                                QStringLiteral("01.01, 01.02, 01.03, 02.01, 02.05,")});
            referral.open();
            // The referral goes in before its sheet because the sheet stores its key. The key is
            // taken from RETURNING, as the insert itself passes 0 for NAP_ID.
            lab = referral.field(0);
            referral.close();
        }
        const bool toSpecialist = s % 3 == 0;
        // The remainders mix the kinds of sheet. s % 4 == 1 is always odd and s % 10 == 0 always
        // even, so no sheet is both dispensary and prophylactic. Sheet 3 names specialists 05 and
        // 08, sheet 6 only 05, sheet 4 none; both codes exist in CODEDOCTORS through seed.
        sheet.setParams({kSheets + 1 + s, kSubject, 800000 + s, day, s % 4 == 1 ? 1 : 0, s % 10 == 0 ? 1 : 0, 10 + s % 3,
                         20 + s % 50, s % 2 ? QVariant(30 + s % 40) : QVariant(),
                         toSpecialist ? QVariant(QStringLiteral("05")) : QVariant(),
                         toSpecialist && s % 2 ? QVariant(QStringLiteral("08")) : QVariant(),
                         QStringLiteral("ПКК в норма, глюкоза 5.4 ммол/л, холестерол 5.1 ммол/л"), lab});
        sheet.open();
        sheet.close();
    }
    tra.commit();
}

// Member order matters: destruction runs in reverse, so the form goes before the database it
// points to, and the database before the temporary folder holding its file.
struct Fixture {
    QTemporaryDir dir;
    db::Database db;
    std::unique_ptr<TInformationForm> form;

    Fixture()
    {
        // Packs three versions into one number, two decimal digits for each of the last two, so a
        // change in any of them gives a new cache version as long as those two stay below 100.
        const int version = (bench::kReferralPracticeVersion * 100 + bench::kReferralSheetsVersion) * 100 + kSubjectVersion;
        const QString cached = bench::cachedDatabase(QStringLiteral("patientsummary"), version, [](const QString& p) {
            QElapsedTimer t;
            t.start();
            test::createTestDatabase(p);
            db::Database d;
            d.connect(p);
            seed(d);
            bench::fillReferralPractice(d, kReferrals);
            bench::fillReferralSheets(d, kPatients, kSheets, kReferrals);
            fillSubject(d);
            // Disconnected before the lambda returns, since the finished file is copied next.
            d.disconnect();
            std::printf("generated the practice in %.1f s\n", t.elapsed() / 1000.0);
        });
        const QString path = dir.filePath(QStringLiteral("practice.fdb"));
        // The benchmarks run on a private copy, which leaves the cached practice as it was
        // generated. QFile::copy reports failure only through its result.
        if (!QFile::copy(cached, path)) throw std::runtime_error("cannot copy the generated practice");
        // QFile::copy carries the source's permissions over, so owner write access is set
        // explicitly.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        db.connect(path);
        // Shared by BM_SummaryRead and BM_CalcFormBare, so both ask for the same year.
        CommonVar.CurrentYear = quint16(QDate::currentDate().year());
        form = std::make_unique<TInformationForm>(nullptr, &db);
        form->PatientKeyText = QString::number(kSubject);
    }
};

// Handed to runOverFixture by main; the benchmarks dereference it unchecked, so it must be set
// before they run.
Fixture* g_fixture = nullptr;

int fetch(db::Database& d, db::Transaction& t, const QString& sql, const QVariantList& params)
{
    db::Query q(d, t);
    q.setSql(sql);
    q.setParams(params);
    q.open();
    int n = 0;
    for (; !q.eof(); q.next()) ++n;
    q.close();
    return n;
}

// "Извършени прегледи по медицински програми": the summary emptied and filled again.
void BM_CalcForm(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) f.form->CalcForm();
    // Read after the timed loop, so the counters describe the last fill and add nothing to the
    // measurement.
    state.counters["dispensary"] = f.form->TreeView1->topLevelItem(0)->childCount();
    state.counters["other"] = f.form->TreeView2->topLevelItem(0)->childCount();
    state.counters["lab_lines"] = f.form->Memo3->blockCount();
    // A summary that found nothing would look fast, so it is reported as an error. An empty
    // QPlainTextEdit still has one block, hence the test for fewer than two.
    if (f.form->TreeView1->topLevelItem(0)->childCount() == 0 || f.form->Memo3->blockCount() < 2)
        state.SkipWithError("the summary stayed empty");
}
// Wall-clock time counts waiting on the database too, which CPU time of the benchmark thread would
// miss.
BENCHMARK(BM_CalcForm)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The reading alone, without the window: the statements with the lines and nodes composed.
void BM_SummaryRead(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state)
        benchmark::DoNotOptimize(PatientSummary::read(f.db, f.form->PatientKeyText, CommonVar.CurrentYear));
}
BENCHMARK(BM_SummaryRead)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same three statements alone.
void BM_CalcFormBare(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    const int year = CommonVar.CurrentYear;
    // Worked out before the loop, so the timing covers just the transaction and its three
    // statements.
    const QDate from = PatientSummary::periodStart(year), to = PatientSummary::periodEnd(year);
    int rows = 0;
    for (auto _ : state) {
        db::Transaction t(f.db, db::TransactionParams::report());
        // Assigned here and added to below, so the counter holds the rows of one pass, not the sum
        // over all iterations.
        rows = fetch(f.db, t, PatientSummary::dispensarySql(), {kSubject});
        rows += fetch(f.db, t, PatientSummary::labReferralsSql(), {kSubject, from, to});
        rows += fetch(f.db, t, PatientSummary::sheetsSql(), {kSubject, from, to});
        t.commit();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_CalcFormBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runOverFixture(argc, argv, "opening the generated practice", g_fixture);
}
