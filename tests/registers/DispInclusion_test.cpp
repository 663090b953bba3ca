// "Включване" of the dispensary dialog on a fresh main database: the sheet number as typed decides whether
// anything is written; the dossier numbers count from 1 and never repeat, even when two workstations include
// patients at the same moment; the row and the patient's flag go in together.
#include <gtest/gtest.h>

#include <QDate>
#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "fixtures/MainDatabaseTest.h"
#include "platform/db/Database.h"
#include "registers/DispInclusion.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Runs DispInclusion::include against a real main database and reads the effect back by SQL from
// DISP_PATIENTS and PATIENT, not from the returned outcome alone. SetUp lays down two diagnoses
// and forty patients with DISPANS 0, and the tests vary a single well-formed request by patient,
// typed number or second diagnosis. The last test leaves the fixture's connection aside while
// including: two threads with attachments of their own compete for dossier numbers.
class DispInclusionTest : public MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (11, 'I10', 'Д')");
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (12, 'E11.9', 'Д')");
        // Ids 40 to 79 end the EGN as well (id 40 gives 8512151240), so no two patients share one.
        // The two-workstation test alone uses 24 of them, 40 to 63.
        for (int id = 40; id < 80; ++id)
            execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, DISPANS) VALUES (?, ?, 'ИВАН', 0)",
                    {id, QStringLiteral("85121512%1").arg(id)});
    }
    // Everything but the typed number is well formed, so a refusal can be laid to the number.
    // secondMkbId is left unset; a test that needs it fills it in.
    DispInclusionRequest request(int patient, const QString& number)
    {
        DispInclusionRequest r;
        r.patientId = patient;
        r.mkbId = 11;
        r.beginDate = QDate(2026, 3, 9);
        r.sheetNumberText = number;
        return r;
    }
    int rows() { return peek("SELECT COUNT(*) FROM DISP_PATIENTS").toInt(); }
};

TEST_F(DispInclusionTest, TheSheetNumberAsTypedDecidesWhatIsWritten)
{
    struct Case {
        const char* typed;
        DispInclusionOutcome::Result result;
        int stored;  // DISP_AMB_LIST when written
    };
    // Three blanks are NotWholeNumber and not EmptyNumber, yet the blanks around 345 are accepted:
    // emptiness concerns the text exactly as typed. 99999999999 does not fit a 32-bit int, and
    // digits of another script are refused too.
    const Case cases[] = {
        {"", DispInclusionOutcome::Result::EmptyNumber, 0},
        {"12a", DispInclusionOutcome::Result::NotWholeNumber, 0},
        {"1.5", DispInclusionOutcome::Result::NotWholeNumber, 0},
        {"   ", DispInclusionOutcome::Result::NotWholeNumber, 0},
        {"99999999999", DispInclusionOutcome::Result::NotWholeNumber, 0},
        {"١٢", DispInclusionOutcome::Result::NotWholeNumber, 0},
        {"12", DispInclusionOutcome::Result::Included, 12},
        {" 345 ", DispInclusionOutcome::Result::Included, 345},
    };
    int patient = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Taken anew for each case, because the rows of earlier included cases stay in the table.
        const int before = rows();
        const DispInclusionOutcome out = DispInclusion(dm.SanvoroDB).include(request(patient, QString::fromUtf8(c.typed)));
        EXPECT_EQ(out.result, c.result);
        if (c.result == DispInclusionOutcome::Result::Included) {
            EXPECT_EQ(rows(), before + 1);
            EXPECT_EQ(peek("SELECT DISP_AMB_LIST FROM DISP_PATIENTS WHERE DISP_ID = ?", {out.dispId}).toInt(), c.stored);
            EXPECT_EQ(peek("SELECT PATH_ID FROM DISP_PATIENTS WHERE DISP_ID = ?", {out.dispId}).toInt(), patient);
            EXPECT_EQ(peek("SELECT MKB_ID FROM DISP_PATIENTS WHERE DISP_ID = ?", {out.dispId}).toInt(), 11);
            // A missing second diagnosis is stored as NULL, not as 0 or a copy of the lead one.
            EXPECT_TRUE(peek("SELECT MKB_ID2 FROM DISP_PATIENTS WHERE DISP_ID = ?", {out.dispId}).isNull());
            EXPECT_EQ(peek("SELECT BEGDATE FROM DISP_PATIENTS WHERE DISP_ID = ?", {out.dispId}).toDate(), QDate(2026, 3, 9));
            EXPECT_EQ(peek("SELECT DISPANS FROM PATIENT WHERE PATIENT_ID = ?", {patient}).toInt(), 1);
        } else {
            EXPECT_EQ(rows(), before);
            EXPECT_EQ(peek("SELECT DISPANS FROM PATIENT WHERE PATIENT_ID = ?", {patient}).toInt(), 0);
        }
        // Each case has its own patient, 40 to 47 in table order; otherwise a DISPANS set by an
        // earlier inclusion would spoil the check for 0 after a refusal.
        ++patient;
    }
}

TEST_F(DispInclusionTest, DossierNumbersCountFromOneWhateverThePatientAndTheSecondDiagnosisIsKept)
{
    DispInclusionRequest first = request(40, "7");
    first.secondMkbId = 12;
    const DispInclusionOutcome a = DispInclusion(dm.SanvoroDB).include(first);
    // A second DispInclusion object and another patient, and still the next number: the count goes
    // on from what the database holds, not from the object or the patient.
    const DispInclusionOutcome b = DispInclusion(dm.SanvoroDB).include(request(41, "8"));
    ASSERT_EQ(a.result, DispInclusionOutcome::Result::Included);
    EXPECT_EQ(a.dossierNumber, 1);
    EXPECT_EQ(b.dossierNumber, 2);
    EXPECT_EQ(peek("SELECT DISP_FAIL_NUM FROM DISP_PATIENTS WHERE DISP_ID = ?", {b.dispId}).toInt(), 2);
    EXPECT_EQ(peek("SELECT MKB_ID2 FROM DISP_PATIENTS WHERE DISP_ID = ?", {a.dispId}).toInt(), 12);

    // Entries with no number at all count as none; the largest number decides, not the count of rows.
    execute("INSERT INTO DISP_PATIENTS (DISP_ID, PATH_ID, MKB_ID, DISP_FAIL_NUM) VALUES (0, 42, 11, 57)");
    // The table now holds 1, 2 and 57. The largest plus one is 58, while counting the three rows
    // would have given 4.
    EXPECT_EQ(DispInclusion(dm.SanvoroDB).include(request(43, "9")).dossierNumber, 58);
}

TEST_F(DispInclusionTest, ARefusedRowLeavesThePatientFlagAlone)
{
    executeImmediate(dm.SanvoroDB, "CREATE EXCEPTION DISP_REFUSED 'refused'");
    // The trigger refuses the update of PATIENT, not the insert into DISP_PATIENTS, and for
    // patient 44 alone. An entry written before the flag must therefore be rolled back for the row
    // count below to be 0.
    executeImmediate(dm.SanvoroDB, "CREATE TRIGGER PATIENT_REFUSE FOR PATIENT ACTIVE BEFORE UPDATE POSITION 5 "
                                   "AS BEGIN IF (NEW.PATIENT_ID = 44) THEN EXCEPTION DISP_REFUSED; END");
    const DispInclusionOutcome out = DispInclusion(dm.SanvoroDB).include(request(44, "12"));
    EXPECT_EQ(out.result, DispInclusionOutcome::Result::Failed);
    EXPECT_TRUE(out.error.contains("refused")) << out.error.toStdString();
    EXPECT_EQ(rows(), 0);  // both or neither
}

// Two workstations (two attachments, each on its own thread) include patients at the same moment.
TEST_F(DispInclusionTest, TwoWorkstationsIncludingAtOnceNeverGetTheSameNumber)
{
    constexpr int kEach = 12;
    std::atomic<int> ready{0};
    // Each thread fills its own vector and its own failure counter, so no lock is needed; the
    // results are read after both joins.
    std::vector<int> numbers[2];
    std::vector<int> failures(2, 0);
    auto workstation = [&](int w) {
        // Connected inside the thread, so each workstation has a separate attachment and its
        // transactions really compete with the other's.
        db::Database db;
        db.connect(dbPath);
        // Each thread reports only once connected and then waits for the other. Without this one
        // could finish its twelve inclusions before the other had attached, and nothing would
        // collide.
        ++ready;
        while (ready.load() < 2) std::this_thread::yield();
        for (int i = 0; i < kEach; ++i) {
            // Thread 0 takes patients 40 to 51 and thread 1 takes 52 to 63, so the dossier number
            // is what they contend for, not a patient's row.
            const DispInclusionOutcome out = DispInclusion(db, 10).include(request(40 + w * kEach + i, "5"));
            if (out.result == DispInclusionOutcome::Result::Included) numbers[w].push_back(out.dossierNumber);
            else ++failures[size_t(w)];
        }
        db.disconnect();
    };
    std::thread a(workstation, 0), b(workstation, 1);
    a.join();
    b.join();
    EXPECT_EQ(failures[0] + failures[1], 0);
    std::set<int> all(numbers[0].begin(), numbers[0].end());
    all.insert(numbers[1].begin(), numbers[1].end());
    // Twenty-four different numbers with 1 as the smallest and 24 as the largest leave no room for
    // a gap: the set is exactly 1 to 24.
    EXPECT_EQ(all.size(), size_t(2 * kEach));
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), 2 * kEach);
    EXPECT_EQ(peek("SELECT COUNT(DISTINCT DISP_FAIL_NUM) FROM DISP_PATIENTS").toInt(), 2 * kEach);
}

}  // namespace
