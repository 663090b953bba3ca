// Prescription books: the inventory of active holders and the transfer of prescription diagnoses into each
// book's list, in one transaction, cut at whole codes.
#include "fixtures/FormerPatients.h"
#include "fixtures/RecordReads.h"
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"
#include "reports/RecBooks.h"
#include "reports/RczFixture.h"

#include <stdexcept>

using namespace quorvel;
using namespace quorvel::reports;
using quorvel::test::RczTest;
using quorvel::test::TableReads;
using quorvel::test::addFormerPatients;
using quorvel::test::tableReads;

namespace {

TEST(BookCodes, JoinedWithCommasAndCutAtAWholeCode)
{
    // Starts as true so that the first call has to clear the flag itself.
    bool cut = true;
    EXPECT_EQ(joinBookCodes({"I10"}, &cut), "I10");
    EXPECT_FALSE(cut);
    EXPECT_EQ(joinBookCodes({"I10", "E11.9"}, &cut), "I10,E11.9");
    EXPECT_FALSE(cut);
    QStringList many;
    for (int i = 0; i < 15; ++i) many << QStringLiteral("E11.%1").arg(i);  // 5 or 6 characters each
    const QString joined = joinBookCodes(many, &cut);
    EXPECT_TRUE(cut);
    EXPECT_LE(joined.size(), kBookCodesLength);
    // A twelfth code would need a comma and 6 characters more, 73 in all, which is past the limit.
    EXPECT_TRUE(joined.endsWith("E11.10"));  // 11 whole codes take 5*10+6+10 = 66 characters
    EXPECT_EQ(joined.split(',').size(), 11);
}

// Stores book holders with their prescriptions and catches the path of the workbook instead of
// opening it, so that a test can read the file back.
class RecBooksTest : public RczTest {
protected:
    void SetUp() override
    {
        RczTest::SetUp();
        office::WorkbookWriter::setOpener([this](const QString& p) {
            opened = p;
            return true;
        });
    }
    void TearDown() override
    {
        // The opener outlives a single test and its lambda holds this fixture's address, so it is
        // cleared before the fixture goes.
        office::WorkbookWriter::setOpener({});
        ui::setMessageSink(nullptr);
        RczTest::TearDown();
    }
    // The book number is a QVariant so that a null can stand for a patient without a book. KNDATA
    // is the same for everyone, and the inventory test expects it back as 15.01.2026.
    void patient(int id, const QString& egn, int active, const QVariant& book, const QString& codes)
    {
        run(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, PAT_ACTIV, RP_BOOK_NUM, KNMKB,"
                           " KNDATA) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {id, egn, QStringLiteral("Име%1").arg(id), QStringLiteral("Фамилия"), active, book, codes,
             QDate(2026, 1, 15)});
    }
    // A prescription in the given slot of a new examination of the patient, one line per diagnosis code.
    void prescription(int patientId, const QString& slot, const QStringList& codes)
    {
        // One counter serves the keys of all three tables and is not reset between tests. The
        // first call in a run, given two codes, takes 101 and 102 for the lines, 103 for the form
        // and 104 for the examination.
        static int next = 100;
        QVariantList lines;
        for (const QString& code : codes) {
            const int id = ++next;
            run(QStringLiteral("INSERT INTO RPMED (RPMED_ID, MKB_ID) VALUES (?, ?)"), {id, codeId(code)});
            lines << id;
        }
        while (lines.size() < 3) lines << QVariant(QMetaType(QMetaType::Int));
        const int form = ++next;
        // The form is given three lines, the unused ones null, so callers pass at most three
        // codes; a fourth would be stored in RPMED but linked to no form.
        run(QStringLiteral("INSERT INTO RPFORM (RPFORM_ID, MED1_ID, MED2_ID, MED3_ID) VALUES (?, ?, ?, ?)"),
            {form, lines[0], lines[1], lines[2]});
        // A column name cannot be bound as a parameter, so the slot is joined into the statement
        // and must be a real column of AMBULATLIST.
        run(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, ") + slot +
                QStringLiteral(") VALUES (?, ?, ?, ?)"),
            {++next, patientId, QDate(2026, 2, 1), form});
    }
    QString knmkb(int id) { return peek(QStringLiteral("SELECT KNMKB FROM PATIENT WHERE PATIENT_ID = ?"), {id}).toString(); }
    void fill()
    {
        patient(1, "0041011234", 1, "1000001", "OLD");
        patient(2, "5001011234", 0, "1000002", "OLD");   // inactive, still updated
        patient(3, "6001011234", 1, "1000003", "KEEP");  // no prescriptions
        patient(4, "7001011234", 1, QVariant(QMetaType(QMetaType::QString)), "NOBOOK");
        patient(5, "9901011234", 1, "1000005", "OLD");   // the last in EGN order, over 70 characters
        prescription(1, "FIRSTRC_ID", {"I10", "E11"});
        prescription(1, "NINERC_ID", {"I10"});
        prescription(2, "SEVENRC_ID", {"J45"});
        prescription(4, "FIRSTRC_ID", {"I10"});
        QStringList many;
        for (int i = 0; i < 15; ++i) many << QStringLiteral("E11.%1").arg(i);
        // With three codes to a prescription, the 15 are spread over five slots of five
        // examinations, and the list passes the limit only once they are gathered.
        prescription(5, "SECONDRC_ID", many.mid(0, 3));
        prescription(5, "THIRDRC_ID", many.mid(3, 3));
        prescription(5, "FORTHRC_ID", many.mid(6, 3));
        prescription(5, "FIFTHRC_ID", many.mid(9, 3));
        prescription(5, "SIXTRC_ID", many.mid(12, 3));
        // Committed so that a rollback in the transfer takes back its own writes and not these
        // rows.
        commit();
    }
    QString opened;
};

TEST_F(RecBooksTest, TransferWritesEveryHolderInOneGoAndNamesTheCutLists)
{
    fill();
    ui::RecordingSink sink;
    TRecBookForm form(dm.SanvoroDB, [] { return 0; }, [] { return false; });
    form.runTransfer();
    ASSERT_EQ(sink.records.size(), 2u);
    EXPECT_TRUE(sink.records[0].text.contains("натиснете") && sink.records[0].text.contains("частта"));
    EXPECT_TRUE(sink.records[1].text.startsWith("Прехвърлянето приключи."));
    EXPECT_TRUE(sink.records[1].text.contains("9901011234"));
    EXPECT_FALSE(sink.records[1].text.contains("0041011234"));

    EXPECT_EQ(knmkb(1), "E11,I10");  // each code once, slot nine included
    EXPECT_EQ(knmkb(2), "J45");
    EXPECT_EQ(knmkb(3), "KEEP");
    EXPECT_EQ(knmkb(4), "NOBOOK");
    const QString last = knmkb(5);
    EXPECT_NE(last, "OLD");
    EXPECT_LE(last.size(), kBookCodesLength);
    for (const QString& code : last.split(',')) EXPECT_TRUE(code.startsWith("E11.")) << code.toStdString();
}

TEST_F(RecBooksTest, CancelOrAFailureMidwayLeavesEveryListAsItWas)
{
    fill();
    {
        ui::RecordingSink sink;
        sink.answers.push_back(false);
        TRecBookForm form(dm.SanvoroDB, [] { return 0; }, [] { return false; });
        form.runTransfer();
        EXPECT_EQ(sink.records.size(), 1u);
    }
    // The callback breaks the transfer off at 2; whatever was written by then has to be undone
    // with the transaction.
    EXPECT_THROW(transferBookCodes(dm.SanvoroDB,
                                   [](int i) {
                                       if (i == 2) throw std::runtime_error("broken off");
                                   }),
                 std::runtime_error);
    // These are the patients a full transfer would change; 3 and 4 keep their lists in any case.
    // Finding OLD also shows that the cancelled run above wrote nothing.
    for (int id : {1, 2, 5}) EXPECT_EQ(knmkb(id), "OLD") << id;
}

TEST_F(RecBooksTest, InventoryListsActiveHolders)
{
    fill();
    addFormerPatients(dm.SanvoroDB, 200, 1000, QDate(1960, 1, 1));  // whom the inventory does not read
    TRecBookForm form(dm.SanvoroDB, [] { return 0; }, [] { return false; });
    const TableReads before = tableReads(dm.SanvoroDB, "PATIENT");
    form.runInventory();
    const TableReads read = tableReads(dm.SanvoroDB, "PATIENT") - before;
    EXPECT_EQ(read.sequential, 0);
    // Patients 1, 3, 4 and 5 are active. Patient 4 is read but not listed, having no book, hence
    // four reads and three rows.
    EXPECT_EQ(read.indexed, 4);  // the registered patients, along their index
    office::Workbook book;
    ASSERT_TRUE(book.open(opened));
    EXPECT_EQ(book.cell("B5"), "ОПИС РЕЦЕПТУРНИ КНИЖКИ");
    EXPECT_EQ(book.cell("G9"), "Дата");
    EXPECT_EQ(book.cell("B10"), "");
    QStringList egns;
    // Rows count from 1 but columns from 0, so column 2 is C, the same cells that are compared by
    // name below.
    for (int r = 11; r <= book.lastRow(); ++r) egns << book.cell(r, 2);
    egns.sort();
    EXPECT_EQ(egns, (QStringList{"0041011234", "6001011234", "9901011234"}));
    // The order of the rows is left open, so patient 1 is looked for in rows 11 to 13. Row 13 is
    // taken unchecked, and the name expected next shows whether it is his.
    const int first = book.cell("C11") == "0041011234" ? 11 : book.cell("C12") == "0041011234" ? 12 : 13;
    EXPECT_EQ(book.cell(first, 3), "Име1 Фамилия");
    EXPECT_EQ(book.cell(first, 4), "1000001");
    EXPECT_EQ(book.cell(first, 5), "OLD");
    EXPECT_EQ(book.cell(first, 6), "15.01.2026");
}

}  // namespace
