// The frame every register workbook shares: the board's first and last lines and the refusal while another
// export is written, the output name from the doctor record, text cells that keep the template's cell where the
// source is missing, and the test-code list of an examination's lab referrals.

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include "fixtures/MainDatabaseTest.h"
#include "platform/core/Folders.h"
#include "platform/db/Database.h"
#include "platform/office/ActiveExports.h"
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"
#include "registers/RegisterExport.h"
#include "shell/BordMessage.h"

namespace quorvel::test {
namespace {

// A frame goes through start(), add() and finish(), and the board and label are checked after each
// stage. The second half repeats start() while a token is held elsewhere, so both outcomes of the
// same call are seen on the same board and label.
TEST(RegisterExportFrame, BoardLinesLabelAndRefusalWhileAnotherExportRuns)
{
    TBordMessage board;
    QLabel label;
    label.hide();
    // This leftover line must be gone after the run: the board is later compared with exactly
    // three lines, so start() has to clear it before writing the first one.
    board.addLine(QStringLiteral("старо"));
    {
        // The inner block ends the frame's life before the token is checked again. The second half
        // needs the token free, since it takes it for itself.
        RegisterExportFrame frame(&board, &label);
        ASSERT_TRUE(frame.start());
        EXPECT_FALSE(label.isHidden());
        EXPECT_TRUE(office::exportRunning(office::ExportKind::Workbook));  // the token is held for the run
        frame.add(QStringLiteral("находка"));
        frame.finish();
        EXPECT_TRUE(label.isHidden());
        EXPECT_EQ(board.lines(), (QStringList{kBoardStartLine, QStringLiteral("находка"), kBoardEndLine}));
        EXPECT_EQ(frame.lines(), board.lines());
    }
    EXPECT_FALSE(office::exportRunning(office::ExportKind::Workbook));

    // Another export holds the token: the board keeps only its first line and nothing is shown running.
    office::ExportToken other(office::ExportKind::Workbook);
    // Declared after the other token, this frame is destroyed first, so the token stays held for
    // its whole life. The board still carries the three lines of the first run, which a refused
    // start() must also replace with the first line alone.
    RegisterExportFrame frame(&board, &label);
    EXPECT_FALSE(frame.start());
    EXPECT_TRUE(label.isHidden());
    EXPECT_EQ(board.lines(), QStringList{kBoardStartLine});
}

TEST(RegisterExportFrame, AnErrorMidRunHidesTheLabelAndGivesTheTokenBack)
{
    // No finish() is reached here. Leaving the try block by the exception destroys the frame, and
    // that alone has to hide the label and release the token; otherwise one failed export would
    // block the next ones. The null board shows that a frame works without one.
    QLabel label;
    try {
        RegisterExportFrame frame(nullptr, &label);
        ASSERT_TRUE(frame.start());
        ASSERT_TRUE(frame.loadTemplate(QStringLiteral("disp_register")));
        throw std::runtime_error("database gone");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(label.isHidden());
    EXPECT_FALSE(office::exportRunning(office::ExportKind::Workbook));
}

TEST(RegisterExportFrame, OutputNameKeepsLettersAndDigitsOfTheDoctorRecord)
{
    TempHome home;
    struct Case {
        const char* reg;
        const char* uin;
        const char* code;
        const char* prefix;
        bool speciality;
        const char* name;  // empty: refused
    } cases[] = {
        {"2201111111", "1234567890", "0012", "", true, "2201111111_1234567890_00.xlsx"},
        {"2201111111", "1234567890", "0012", "PROF_", false, "PROF_2201111111_1234567890.xlsx"},
        {"../22/01", "12 34", "05", "Mother_GP_", false, "Mother_GP_2201_1234.xlsx"},  // no way out of the folder
        {"../", "1234567890", "05", "", false, ""},
        {"2201111111", "", "05", "", false, ""},
        {"2201111111", "1234567890", nullptr, "", true, ""},
        {"2201111111", "1234567890", nullptr, "", false, "2201111111_1234567890.xlsx"},
    };
    // The first row joins number, identifier and the first two characters of "0012" into
    // 2201111111_1234567890_00. In the third, "../22/01" loses its dots and slashes and becomes
    // 2201, while "12 34" becomes 1234. "../" has nothing left after that and is refused, just
    // like an empty identifier.
    for (const Case& c : cases) {
        ExportDoctor d;
        d.found = true;
        d.regProffNum = QString::fromUtf8(c.reg);
        d.unicDocId = QString::fromUtf8(c.uin);
        // A null code leaves doctCode an unset variant. That is a refusal when the speciality
        // belongs in the name, and makes no difference when it does not, as the last two rows
        // show.
        if (c.code) d.doctCode = QString::fromUtf8(c.code);
        RegisterExportFrame frame(nullptr, nullptr);
        const bool ok = frame.prepareOutput(d, QString::fromUtf8(c.prefix), c.speciality);
        SCOPED_TRACE(c.reg);
        if (*c.name) {
            ASSERT_TRUE(ok) << frame.error().toStdString();
            EXPECT_EQ(frame.outputPath(), Folders::join(Folders::userDataDir(), QString::fromUtf8(c.name)));
        } else {
            // A refusal has to leave both a text to show and an empty path, so that no half-built
            // name remains to be saved under.
            EXPECT_FALSE(ok);
            EXPECT_FALSE(frame.error().isEmpty());
            EXPECT_TRUE(frame.outputPath().isEmpty());
        }
    }
    RegisterExportFrame frame(nullptr, nullptr);
    EXPECT_FALSE(frame.prepareOutput(ExportDoctor{}, QString(), false));  // no doctor row at all
}

TEST(RegisterExportFrame, CellsAreTextAndAMissingSourceLeavesTheTemplatesCell)
{
    TempHome home;
    ExportDoctor d;
    d.found = true;
    d.regProffNum = QStringLiteral("0201111111");
    d.unicDocId = QStringLiteral("1234567890");
    d.firstName = QStringLiteral("Иван");
    d.secondName = QStringLiteral("Петров");
    d.familiName = QStringLiteral("Иванов");
    d.doctCode = QStringLiteral("0012");
    RegisterExportFrame frame(nullptr, nullptr);
    ASSERT_TRUE(frame.prepareOutput(d, QString(), true));
    ASSERT_TRUE(frame.loadTemplate(QStringLiteral("disp_register")));
    auto& sheet = frame.sheet(0);
    // The heading goes into row 2: the registration number in A, the full name in C and the first
    // two characters of the doctor code in D, so "0012" gives "00".
    d.writeHeading(sheet, 2);
    putCell(sheet, QStringLiteral("B5"), QStringLiteral("0541010002"));
    putCell(sheet, QStringLiteral("C5"), QDate(2024, 3, 5));
    // A personal number may arrive as a double. It must come out with all ten digits; Qt's default
    // conversion keeps six significant ones and would give 7.50101e+09.
    putCell(sheet, QStringLiteral("F5"), 7501011234.0);
    putCell(sheet, QStringLiteral("A4"), QVariant());      // the template's caption stays
    putCell(sheet, QStringLiteral("B4"), QString());       // so does this one
    ASSERT_TRUE(frame.save()) << frame.error().toStdString();
    // The workbook holds patients' personal numbers, so neither the group nor other users may read
    // it.
    EXPECT_EQ(QFileInfo(frame.outputPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    // The cells are read back from the saved file, so the checks cover writing as well as filling.
    office::Workbook book;
    ASSERT_TRUE(book.open(frame.outputPath()));
    EXPECT_EQ(book.cell("A2"), "0201111111");
    EXPECT_EQ(book.cell("C2"), "Иван Петров Иванов");
    EXPECT_EQ(book.cell("D2"), "00");
    EXPECT_EQ(book.cell("E2"), "");  // no speciality name: nothing written
    EXPECT_EQ(book.cell("B5"), "0541010002");
    EXPECT_EQ(book.cell("C5"), "05.03.2024");
    EXPECT_EQ(book.cell("F5"), "7501011234");
    EXPECT_EQ(book.cell("A4"), "№ на диспансерно досие");
    EXPECT_EQ(book.cell("B4"), "ЕГН / ЛНЧ");

    // A name part missing makes the heading leave C alone.
    d.secondName = QVariant();
    // The name becomes null as a whole instead of "Иван Иванов", and putCell() skips a null value.
    EXPECT_TRUE(d.fullName().isNull());
}

TEST(RegisterExportFrame, AMissingTemplateIsSaidAndNothingIsWritten)
{
    TempHome home;
    RegisterExportFrame frame(nullptr, nullptr);
    EXPECT_FALSE(frame.loadTemplate(QStringLiteral("no_such_template")));
    EXPECT_FALSE(frame.error().isEmpty());
    // With neither a template nor an output path prepared, save() must report failure.
    EXPECT_FALSE(frame.save());
}

class TestCodeListTest : public MainDatabaseTest {
protected:
    // Binds the six groups first and then the six sub-codes, so both lists need exactly six
    // values, with a null for an empty slot. Position i in one belongs to position i in the other.
    int referral(const QVariantList& groups, const QVariantList& subs)
    {
        QVariantList params;
        params << groups << subs;
        return execute("INSERT INTO MEDNAPRAVL (NAP_ID, OBSERV_ID1, OBSERV_ID2, OBSERV_ID3, OBSERV_ID4, OBSERV_ID5, "
                       "OBSERV_ID6, OBS_SUB_CODE1, OBS_SUB_CODE2, OBS_SUB_CODE3, OBS_SUB_CODE4, OBS_SUB_CODE5, "
                       "OBS_SUB_CODE6) VALUES (gen_id(GEN_MEDNAPRAVL_ID, 1), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                       "RETURNING NAP_ID",
                       params)
            .toInt();
    }
};

TEST_F(TestCodeListTest, SlotsInOrderBothPartsNeededNoLeadingSeparator)
{
    execute("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE) VALUES (1, '01.01')");
    execute("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE) VALUES (2, '10')");
    execute("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE) VALUES (3, '')");
    const QVariant n;
    // First slot empty, second filled; a slot with a group but no sub-code, one whose group has no code.
    const int a = referral({n, 1, 2, 3, 1, n}, {n, "03", n, "07", "05", "09"});
    const int b = referral({2, n, n, n, n, n}, {"22", n, n, n, n, n});
    const int empty = referral({n, n, n, n, n, n}, {n, n, n, n, n, n});

    TestCodeLists lists;
    db::Transaction tra(dm.SanvoroDB, db::TransactionParams::snapshotReport());
    // The repeated key, the null and the unknown 999 must all be accepted; the repeat must not
    // double the codes of the first referral.
    lists.load(tra, {a, b, empty, a, n, 999});
    EXPECT_EQ(lists.list({a}), "01.03;01.05");
    // The order follows the keys asked for, not the order of loading, and the null and the empty
    // referral add no stray separator.
    EXPECT_EQ(lists.list({n, empty, b, a}), "10.22;01.03;01.05");
    EXPECT_EQ(lists.list({empty}), "");
    EXPECT_EQ(lists.list({999, n}), "");
}

TEST(RegisterExportFrame, KeySlicesBindEveryKeyOnce)
{
    QVariantList keys;
    // Gives 0 to 429 and then 0 to 19 again: 450 entries, 430 of them distinct. The null and the
    // empty string added next must not be bound.
    for (int i = 0; i < 450; ++i) keys << i % 430;
    keys << QVariant() << QString();
    int seen = 0, calls = 0;
    forKeySlices(keys, [&](const QString& markers, const QVariantList& slice) {
        ++calls;
        seen += int(slice.size());
        EXPECT_EQ(markers.count(u'?'), slice.size());
    });
    EXPECT_EQ(seen, 430);
    // Full slices of 144 to 214 keys give three calls for 430 keys; a slice size outside that
    // range changes this count.
    EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace quorvel::test
