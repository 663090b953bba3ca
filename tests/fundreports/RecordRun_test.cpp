// The record head and the diagnoses in a whole run: sheets of one number, the checks that depend on the practice
// mode, the hired or substitute doctor as the doctor's row and the sheet mark it, and a file with every finding
// still valid.

#include "fundreports/ReportFixture.h"
#include "platform/db/StatementPlans.h"
#include "platform/text/Cp1251.h"

namespace quorvel::test {
namespace {

using fundreports::MonthReportWriter;

// Runs the whole monthly report over seeded doctors, patients and sheets and checks the written
// file together with the findings. A test seeds first, sets the practice mode if it matters, calls
// runReport, and then reads the file at the writer's path. Findings and files are shared state of
// the fixture, so a test that runs the report more than once clears both between runs. The last
// test writes no report and looks only at the plan of the record query.
class RecordRun : public ReportTest {
protected:
    // Follows the path of the latest run, so it is to be called after runReport and before
    // clearFolder deletes that file.
    QString file() const { return text::fromCp1251(bytes(writer->writtenPath())); }
    void clearFolder()
    {
        for (const QString& f : folderFiles()) QFile::remove(QDir(folder).filePath(f));
        // Reset along with the files, so that the lists checked after the next run hold only that
        // run's lines.
        findings = fundreports::ReportFindings();
    }
};

TEST_F(RecordRun, ThreeSheetsOfOneNumberGiveTwoDuplicateLines)
{
    seedDoctor();
    const int p = addCleanPatient(QStringLiteral("8001011234"));
    // Three sheets share number 12 and 13 occurs once. The first 12 is no duplicate and the two
    // after it give one line each, hence two identical lines.
    for (int day : {2, 3, 4}) addCleanSheet(p, 12, QDate(2026, 3, day), {{"LEAD_MKB", kCleanDiagnosis}});
    addCleanSheet(p, 13, QDate(2026, 3, 5), {{"LEAD_MKB", kCleanDiagnosis}});
    ASSERT_EQ(runReport(3), MonthReportWriter::Outcome::Written);
    EXPECT_EQ(findings.criticalLines(),
              QStringList({"Дублиран амбулаторен лист с номер: 12!", "Дублиран амбулаторен лист с номер: 12!"}));
    const QString f = file();
    // A duplicate is reported but not dropped: all three are in the file, their number padded to
    // six digits.
    EXPECT_EQ(f.count(QStringLiteral("<NoAl>000012</NoAl>")), 3);
    EXPECT_EQ(f.count(QStringLiteral("<NoAl>000013</NoAl>")), 1);
    // Critical findings change the file's name, not its validity, which the next check confirms.
    EXPECT_TRUE(QFileInfo(writer->writtenPath()).fileName().startsWith(QLatin1String("Error")));
    EXPECT_EQ(schemaErrors(bytes(writer->writtenPath())), QString());
}

// The 30-day check is the specialist's, the foreign-region warning the general practitioner's.
TEST_F(RecordRun, PracticeModeDecidesTheThirtyDayAndForeignRegionChecks)
{
    seedDoctor();
    const int p = addCleanPatient(QStringLiteral("8001011234"));
    // The patient's region is 12. With a doctor in region 22 he is a foreigner to the practice,
    // with a doctor in region 12 he is not.
    execute("UPDATE PATIENT SET LOC_RZOK = '12' WHERE PATIENT_ID = ?", {p});
    // From 1 February to 20 March 2026 are 47 days, over the limit of 30. The sheet also lacks the
    // incident mark, so it can set off either check, depending on the mode.
    addCleanSheet(p, 1, QDate(2026, 3, 20), {{"LEAD_MKB", kCleanDiagnosis}, {"AMB_OBS_SUB", QStringLiteral("първичен")}, {"KONSULT_OBS", 1},
                                        {"DATE_FIRST_VIS", QDate(2026, 2, 1)}});
    // Marked as an incident visit and without a first-visit date, so neither check may name sheet
    // 2.
    addCleanSheet(p, 2, QDate(2026, 3, 21), {{"LEAD_MKB", kCleanDiagnosis}, {"INCIDENT_VISIT", 1}});
    const QString thirty = QStringLiteral("Повече от 30 дена между вторичен и първичен преглед! за пациент с ЕГН: 8001011234 и амб. лист N: 1!");
    const QString foreign = QStringLiteral("Пациентът е от чужд район, но в листа не е маркирано инцидентно посещение! Амб. лист N: 1!");

    // The mode and the doctor's region are global settings, so they are set before each run that
    // depends on them.
    CommonVar.IsSpecialist = false;
    CommonVar.DoctorRzok = QStringLiteral("22");
    ASSERT_EQ(runReport(3), MonthReportWriter::Outcome::Written);
    EXPECT_TRUE(findings.criticalLines().isEmpty());
    EXPECT_EQ(findings.warnings(), QStringList{foreign});
    // Kept in memory because clearFolder is about to delete the file, and the specialist's file is
    // compared with it further down.
    const QString gpFile = file();
    clearFolder();

    // The region is still 22, so the missing foreign-region warning in this run comes from the
    // mode alone.
    CommonVar.IsSpecialist = true;
    ASSERT_EQ(runReport(3), MonthReportWriter::Outcome::Written);
    EXPECT_EQ(findings.criticalLines(), QStringList{thirty});
    // Only the month's pre-checks warn: the specialist's sheets name no procedure.
    EXPECT_EQ(findings.warnings(), QStringList({"Не е попълнен вида на извършената процедура за СИМП за амб. лист N: 1!",
                                                "Не е попълнен вида на извършената процедура за СИМП за амб. лист N: 2!"}));
    // Both modes write the same elements but for the specialist's referral block.
    EXPECT_EQ(file(), QString(gpFile).replace(cleanVisit(), cleanReferral() + cleanVisit()));
    clearFolder();

    // The same doctor's region as the patient's: no warning.
    CommonVar.IsSpecialist = false;
    // Sheet 1 still has no incident mark; equal regions alone are enough to silence the warning.
    CommonVar.DoctorRzok = QStringLiteral("12");
    ASSERT_EQ(runReport(3), MonthReportWriter::Outcome::Written);
    EXPECT_TRUE(findings.warnings().isEmpty());
}

// The doctor's two marks in each combination, for a sheet marked as the other doctor's and one that is not.
TEST_F(RecordRun, HiredDoctorBlockForEachCombinationOfTheDoctorsMarks)
{
    struct Case {
        QVariant contract, replace;
        const char* block;  // of the marked sheet; nullptr: none
    };
    const QVariant null;
    // The contract mark wins: with both marks set H_S is 0, and it is 1 only when the replacement
    // mark stands alone. A null mark counts like 0, so two nulls give no block.
    const std::vector<Case> cases = {
        {1, 0, "<Hired_Subst><H_S>0</H_S>"}, {0, 1, "<Hired_Subst><H_S>1</H_S>"}, {1, 1, "<Hired_Subst><H_S>0</H_S>"},
        {0, 0, nullptr},                     {null, null, nullptr},           {null, 1, "<Hired_Subst><H_S>1</H_S>"},
    };
    const int p = addCleanPatient(QStringLiteral("8001011234"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contract.toString().toStdString() + "/" + c.replace.toString().toStdString());
        // The patient is kept for all cases; sheets and doctor are rebuilt so that each case sees
        // one doctor with its own marks. The sheets are deleted before the doctor they were
        // written for.
        execute("DELETE FROM AMBULATLIST");
        execute("DELETE FROM DOCTORS");
        clearFolder();
        seedDoctor({{"CONTRACT_DOC", c.contract}, {"REPLACE_DOC", c.replace}, {"ZAM_DOC_UIN", QStringLiteral("1112223334")},
                    {"SEC_DOCNAME", QStringLiteral("Д-р Стоянов")}});
        // The two sheets differ in this mark. One block in the file, not two, shows that the
        // doctor's marks alone don't produce it.
        addCleanSheet(p, 1, QDate(2026, 3, 2), {{"LEAD_MKB", kCleanDiagnosis}, {"CURRENT_ZAM_DOC", 1}});
        addCleanSheet(p, 2, QDate(2026, 3, 3), {{"LEAD_MKB", kCleanDiagnosis}, {"CURRENT_ZAM_DOC", 0}});
        ASSERT_EQ(runReport(3), MonthReportWriter::Outcome::Written);
        const QString f = file();
        const QString expected = c.block ? QString::fromUtf8(c.block) + "<UINH_S>1112223334</UINH_S><FullNameH_S>Д-р Стоянов</FullNameH_S></Hired_Subst>\r\n" : QString();
        EXPECT_EQ(f.count(QStringLiteral("<Hired_Subst>")), c.block ? 1 : 0);
        if (c.block) {
            // Position matters as well as content: the block stands between the Pay element and
            // the patient.
            EXPECT_TRUE(f.contains(QStringLiteral("<Pay>1</Pay>\r\n") + expected + QStringLiteral("<Patient>"))) << f.toStdString();
        }
        EXPECT_TRUE(findings.criticalLines().isEmpty());
        EXPECT_EQ(schemaErrors(bytes(writer->writtenPath())), QString());
    }
}

// A month of every kind of finding: each sheet is written, the file is named "Error..." and stays valid.
TEST_F(RecordRun, SheetsWithFindingsAreAllWrittenAndTheFileStaysValid)
{
    // The short number 123 brings the wrong-UIN line, and the name holds the characters that would
    // break the XML if they were not escaped.
    seedDoctor({{"CONTRACT_DOC", 1}, {"ZAM_DOC_UIN", QStringLiteral("123")}, {"SEC_DOCNAME", QStringLiteral("<Д-р> & Co")}});
    // The name is 122 characters long, 120 letters and then two that need escaping, so that a cut
    // and an uncut use of it can be told apart.
    execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (5, 'Z00.0', ?, NULL)",
            {QString(120, QChar(u'Ж')) + QStringLiteral("&<")});
    const int bare = ++lastPatient;
    insert("PATIENT", {{"PATIENT_ID", bare}}, {});  // nothing but the key
    const int foreigner = ++lastPatient;
    insert("PATIENT", {{"PATIENT_ID", foreigner}},
           {{"COUNTRY_NUM", QStringLiteral("DE")}, {"IDENT_NUM", QStringLiteral("99-77")}, {"PAT_ACTIV", 0},
            {"BORN_DATE", QDate(2012, 2, 29)}, {"SEX", QStringLiteral("M")}, {"NAME", QStringLiteral("Hans & Grete")}});
    // A patient with nothing but a key and a sheet without a diagnosis: the run must get past the
    // nulls and still write the sheet.
    addSheet(bare, 1, QDate(2026, 3, 2));
    // The same diagnosis is used as leading, linked and attending one, so its long name passes
    // through elements with different limits.
    addSheet(foreigner, 2, QDate(2026, 3, 3), {{"LEAD_MKB", 5}, {"SEC_LEAD_MKB", 5}, {"ATTEND_MKB_4", 5}, {"CURRENT_ZAM_DOC", 1},
                                                {"OBSERV_TIME", QTime(7, 1, 2)}});
    ASSERT_EQ(runReport(3), MonthReportWriter::Outcome::Written);
    EXPECT_EQ(writer->sheetCount(), 2);
    EXPECT_TRUE(findings.criticalFound());
    EXPECT_TRUE(QFileInfo(writer->writtenPath()).fileName().startsWith(QLatin1String("Error")));
    const QByteArray bytesWritten = bytes(writer->writtenPath());
    EXPECT_EQ(schemaErrors(bytesWritten), QString());
    const QString f = file();
    EXPECT_TRUE(f.contains(QStringLiteral("<FullNameH_S>&lt;Д-р&gt; &amp; Co</FullNameH_S>")));
    EXPECT_TRUE(f.contains(QStringLiteral("<Given>Hans &amp; Grete</Given>")));
    // Cut to 99 letters, so the two special characters at the end are gone; the linked diagnosis
    // below keeps all 122, escaped.
    EXPECT_TRUE(f.contains(QStringLiteral("<imeMD>") + QString(99, QChar(u'Ж')) + QStringLiteral("</imeMD>")));
    EXPECT_TRUE(f.contains(QStringLiteral("<imeLinkD>") + QString(120, QChar(u'Ж')) + QStringLiteral("&amp;&lt;</imeLinkD>")));
    EXPECT_TRUE(f.contains(QStringLiteral("<LNCH><dateBirth>2012-02-29</dateBirth>\r\n<Sex>0</Sex></LNCH>")));
    // Born 29.02.2012 turns 18 only in 2030: the routine-examination warning for an adult is given.
    EXPECT_TRUE(findings.warnings().contains(QStringLiteral("Възраст под 18 г., а МКБ код Z00.0 за пациент с ЕГН:  и амб. лист N: 2!")));
    // This patient has no EGN, so the line has two blanks where the number would be.
    EXPECT_TRUE(findings.criticalLines().contains(QStringLiteral("Грешен УИН на заместващ лекар! за пациент с ЕГН:  и амб. лист N: 2!")));
}

TEST_F(RecordRun, TheMonthsSheetsAreFoundByTheirDateNotThroughTheDoctorsWholeHistory)
{
    db::Transaction tra(dm.SanvoroDB, db::TransactionParams::report());
    // The plan is asked for the writer's own statement, not a copy of it, so a change to that
    // query is checked here too.
    const QString plan = db::planOf(tra, fundreports::MonthReportWriter::recordQuerySql(tra));
    // The sheets, alias A, must be reached through the index on their date. The checks below rule
    // out the other ways in: through the doctor's key, which would walk every sheet that doctor
    // ever wrote, by a full scan of the table, or in the order of the sheet numbers.
    EXPECT_TRUE(plan.contains(QLatin1String("A INDEX (IX_AMBULATLIST_OBSERV_DATA)"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QLatin1String("FK_AMBL_DOC_ID"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QLatin1String("A NATURAL"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QLatin1String("ORDER IX_AMBULATLIST_NUM"))) << plan.toStdString();
}

}  // namespace
}  // namespace quorvel::test
