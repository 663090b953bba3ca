// The dispensary register's workbook for the fund, through the editor's two export buttons: the heading and the
// entries of sheet 1, the examinations of sheet 2 with their tests, high-tech referrals and specialities, the
// board's exact lines (duplicates, zero numbers, examinations without an entry), a missing template and a doctor
// record that gives no file name.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLabel>

#include "RegisterFixture.h"
#include "platform/office/ActiveExports.h"
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"
#include "registers/DispExport.h"
#include "shell/BordMessage.h"

// Readable texts in the failure output.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace quorvel;
using namespace quorvel::test;

namespace {

using Lines = QStringList;

class DispExportTest : public RegisterTest {
protected:
    void SetUp() override
    {
        RegisterTest::SetUp();
        registerBordMessage();
        FormRegistry::instance().createRow(32);
        office::WorkbookWriter::setOpener([this](const QString& path) {
            opened << path;
            return true;
        });
        execute("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (7, 'doc')");
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (4, '0012', ?)",
                {QStringLiteral("Обща медицина")});
        execute("INSERT INTO DOCTORS (PROFF_ID, USER_ID, REG_PROFF_NUM, UNIC_DOC_ID, FIRST_NAME, SECOND_NAME, "
                "FAMILI_NAME, ZAM_DOC_UIN, SIMP_ID) VALUES (3, 7, '2300000001', '0100000002', 'Иван', 'Петров', "
                "'Иванов', NULL, 4)");
        CommonVar.UserId = 7;
        for (const auto& [id, code] : std::initializer_list<std::pair<int, const char*>>{
                 {21, "I10"}, {22, "E11.9"}, {24, "E78.0"}})
            execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (?, ?, 'Д')", {id, code});
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, EGN_ENCH, BORN_DATE, NAME, SECOND_NAME, FAMILI_NAME, PAT_ACTIV, "
                "DISPANS) VALUES (50, '0541010002', 1, ?, 'ANNA', NULL, 'SMITH', 1, 1)",
                {QDate(1990, 6, 7)});
        patient(51, "7003031111", "МАРИЯ");
        patient(52, "8501019999", "ПЕТЪР");
    }
    // The editor shown with the period of 2025 (showing it sets both dates to today).
    void openFor2025()
    {
        editor->open();
        editor->DateTimePicker1->setDate(QDate(2025, 1, 1));
        editor->DateTimePicker2->setDate(QDate(2025, 12, 31));
    }
    void TearDown() override
    {
        office::WorkbookWriter::setOpener({});
        RegisterTest::TearDown();
    }
    int exam(int patient, int lead, const QDate& date, int disp, int num, const QVariantList& more = {})
    {
        QVariantList p{patient, lead, date, disp, num};
        p << (more.value(0)) << more.value(1) << more.value(2) << more.value(3) << more.value(4) << more.value(5)
          << more.value(6);
        return execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, LEAD_MKB, OBSERV_DATA, DISP_OBS, "
                       "AMBULATLIST_NUM, SEC_LEAD_MKB, OBS_MED_NAP1_ID, OBS_MED_NAP2_ID, VSD_NAP1_ID, VSD_NAP2_ID, "
                       "SIMP_NUM_1, SIMP_NUM_2) VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING AMBULLIST_ID",
                       p)
            .toInt();
    }
    office::Workbook sheet(const QString& path, int index)
    {
        office::Workbook book;
        QString error;
        EXPECT_TRUE(book.open(path, index, &error)) << error.toStdString();
        return book;
    }
    static QStringList row(const office::Workbook& book, int r, int columns)
    {
        QStringList out;
        for (int c = 0; c < columns; ++c) out << book.text(r, c);
        return out;
    }
    QStringList board() const { return TBordMessage::shared()->lines(); }

    QStringList opened;
};

TEST_F(DispExportTest, WorkbookSheetsAndBoardLines)
{
    // Sheet 1: an entry with a second diagnosis of a foreigner, one ended before the period (dossier 0), one begun
    // after it; the split pair of 51/I10 with the same second diagnosis around one with another.
    entry(50, 21, 1, QDate(2024, 2, 1), {}, {}, 22);
    entry(51, 22, 0, QDate(2024, 3, 1), QDate(2024, 5, 1), QStringLiteral("Други"));
    entry(52, 21, 3, QDate(2026, 1, 5));
    entry(51, 21, 7, QDate(2024, 6, 1));
    entry(51, 21, 8, QDate(2024, 6, 2), {}, {}, 22);
    entry(51, 21, 9, QDate(2024, 6, 3));
    execute("UPDATE DISP_PATIENTS SET DISP_FAIL_NUM = NULL WHERE DISP_FAIL_NUM = 3");  // no number: no finding

    // Sheet 2: a registered examination with its second diagnosis, tests only in the second referral's slots, the
    // second high-tech referral and the second speciality; one of an unregistered diagnosis; one not dispensary;
    // one outside the period.
    execute("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE) VALUES (1, '01.01')");
    const int lab = execute("INSERT INTO MEDNAPRAVL (NAP_ID, OBSERV_ID1, OBS_SUB_CODE1, OBSERV_ID3, OBS_SUB_CODE3) "
                            "VALUES (0, 1, '03', 1, '05') RETURNING NAP_ID").toInt();
    const int vsd = execute("INSERT INTO NAP_TO_VSD (VSD_NAP_ID, OBS_VSDCODE) VALUES (0, '06.11') RETURNING VSD_NAP_ID").toInt();
    exam(50, 21, QDate(2025, 3, 4), 1, 101, {22, QVariant(), lab, QVariant(), vsd, QVariant(), "05"});
    exam(52, 24, QDate(2025, 4, 5), 1, 102, {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), "01", "02"});
    exam(51, 24, QDate(2025, 4, 6), 0, 103);
    exam(51, 24, QDate(2026, 1, 2), 1, 104);

    openFor2025();
    editor->BitBtn6->click();
    ASSERT_EQ(opened.size(), 1) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(opened[0].endsWith("/2300000001_0100000002_00.xlsx")) << opened[0].toStdString();
    EXPECT_FALSE(editor->ExportLabel->isVisible());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();

    EXPECT_EQ(board(), (Lines{
                           "Начало на експорта!",
                           "Двойно диспансеризиран пациент с ЕГН: 7003031111и MKB : I10! ",
                           "Нулев номер за диспансерно досие при пациент:  7003031111и MKB : E11.9! ",
                           "Има диспансерен преглед за пациент с ЕГН: 8501019999, но пациента не е включен в "
                           "диспансерния регистър с MKB : E78.0! ",
                           "Край на експорта!",
                       }));

    const office::Workbook first = sheet(opened[0], 0);
    EXPECT_EQ(row(first, 2, 7), (QStringList{"2300000001", "0100000002", "Иван Петров Иванов", "00", "Обща медицина", "", ""}));
    EXPECT_EQ(first.text("A4"), "№ на диспансерно досие");  // the template's own caption stays
    EXPECT_EQ(first.text("F1"), "УИН на заместника");        // no substitute: the template's cell above stays too
    QStringList rows;
    for (int r = 5; r <= first.lastRow(); ++r) rows << row(first, r, 9).join('|');
    // The grid's order; the entry begun after "До" is left out.
    EXPECT_EQ(rows, (QStringList{
                        "1|0541010002|07.06.1990|ANNA SMITH|I10 E11.9|100|01.02.2024||",
                        "0|7003031111||МАРИЯ ПЕТРОВ ИВАНОВ|E11.9|100|01.03.2024|01.05.2024|Други",
                        "7|7003031111||МАРИЯ ПЕТРОВ ИВАНОВ|I10|100|01.06.2024||",
                        "8|7003031111||МАРИЯ ПЕТРОВ ИВАНОВ|I10 E11.9|100|02.06.2024||",
                        "9|7003031111||МАРИЯ ПЕТРОВ ИВАНОВ|I10|100|03.06.2024||",
                    }));

    const office::Workbook second = sheet(opened[0], 1);
    EXPECT_EQ(second.text("A1"), "ЕГН / ЛНЧ");
    EXPECT_EQ(second.lastRow(), 3);
    EXPECT_EQ(row(second, 2, 8), (QStringList{"0541010002", "I10 E11.9", "101", "04.03.2025", "01.03;01.05", "06.11", "05", ""}));
    EXPECT_EQ(row(second, 3, 8), (QStringList{"8501019999", "E78.0", "102", "05.04.2025", "", "", "01;02", ""}));
}

TEST_F(DispExportTest, BothButtonsWriteTheSameWorkbookAndAnEmptyPeriodGivesTheTemplate)
{
    entry(50, 21, 1, QDate(2026, 2, 1));
    openFor2025();
    editor->BitBtn6->click();
    editor->BitBtn8->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], opened[1]);
    // Nothing begun by "До" and no examinations: the heading on the template, no rows.
    const office::Workbook first = sheet(opened[1], 0);
    EXPECT_EQ(first.lastRow(), 4);
    EXPECT_EQ(first.text("A2"), "2300000001");
    EXPECT_EQ(sheet(opened[1], 1).lastRow(), 1);
    EXPECT_EQ(board(), (Lines{kBoardStartLine, kBoardEndLine}));
}

TEST_F(DispExportTest, MissingTemplateAndUnusableDoctorRecordOpenNothing)
{
    entry(51, 22, 0, QDate(2024, 3, 1));
    openFor2025();
    {
        TempHome other;  // a data folder without the templates
        qputenv("QUORVEL_DATA_DIR", other.path().toUtf8());
        editor->BitBtn8->click();
        qunsetenv("QUORVEL_DATA_DIR");
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(messages.texts(), QStringList{"Източника на файла с диспансерни липсва!"});
    // The checks still report, and the board ends as the export did.
    EXPECT_EQ(board(), (Lines{kBoardStartLine,
                              "Нулев номер за диспансерно досие при пациент:  7003031111и MKB : E11.9! ",
                              kBoardEndLine}));
    EXPECT_FALSE(editor->ExportLabel->isVisible());

    messages.records.clear();
    execute("UPDATE DOCTORS SET UNIC_DOC_ID = '../..'");
    editor->BitBtn6->click();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains("УИН")) << messages.texts()[0].toStdString();
}

TEST_F(DispExportTest, AnotherExportRunningStopsAfterTheFirstLine)
{
    entry(51, 22, 0, QDate(2024, 3, 1));
    openFor2025();
    office::ExportToken other(office::ExportKind::Workbook);
    DispExportTest::editor->BitBtn6->click();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(board(), Lines{kBoardStartLine});
}

}  // namespace
