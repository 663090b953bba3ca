/*
 * Runs the menu's documents against a test database: the workbook of dispensary patients, the
 * risk-group register and the documents filled from templates. A test fills tables, calls a run
 * function with the shared context ctx, and then looks at the recorded messages, the list of
 * opened paths and the files on disk. The fixture replaces both openers by recorders, so no
 * desktop program starts. The flags excelRunning and wordRunning reach the code through callbacks,
 * so a test can change them after the set-up.
 */
#include "reports/MenuDocuments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include "fixtures/MainDatabaseTest.h"
#include "platform/core/Folders.h"
#include "platform/office/ActiveExports.h"
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"
#include "reports/DispensaryPatients.h"

using namespace quorvel;
using namespace quorvel::reports;

namespace {

// One part of a zip archive (content.xml of an OpenDocument file); empty when there is none.
QByteArray zipPart(const QString& archive, const char* part)
{
    // An archive that cannot be opened gives the same empty result as a missing part, so callers
    // must check for emptiness before they search the text.
    unzFile zip = unzOpen64(QFile::encodeName(archive).constData());
    if (!zip) return {};
    QByteArray data;
    // The 2 makes minizip compare part names without regard to case. A part has to be located
    // before it can be opened, as unzOpenCurrentFile works on the current position in the archive.
    if (unzLocateFile(zip, part, 2) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        char buf[8192];
        // unzReadCurrentFile returns the bytes read, 0 at the end of the part and a negative
        // number on an error; the last two both end the loop.
        int n;
        while ((n = unzReadCurrentFile(zip, buf, sizeof buf)) > 0) data.append(buf, n);
        unzCloseCurrentFile(zip);
    }
    // The archive is closed on the way out even if the part was not found; the part itself is
    // closed above just when it was opened.
    unzClose(zip);
    return data;
}

// The text of an OpenDocument body as a reader sees it: runs of blanks written as <text:s text:c="n"/> count
// as n blanks, each paragraph ends a line.
QString odtText(const QByteArray& content)
{
    // The reader resolves entities, so a value stored as &lt;b&gt; comes out as the literal <b>
    // that the tests look for. At malformed XML atEnd() turns true and the text gathered so far is
    // returned.
    QXmlStreamReader xml(content);
    QString out;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters()) out += xml.text();
        else if (xml.isStartElement() && xml.qualifiedName() == QLatin1String("text:s")) {
            // OpenDocument collapses runs of blanks, so further blanks are written as an element.
            // Without a text:c attribute it stands for a single blank.
            const auto c = xml.attributes().value(QLatin1String("text:c"));
            out += QString(c.isEmpty() ? 1 : c.toInt(), QLatin1Char(' '));
        } else if (xml.isEndElement() && (xml.qualifiedName() == QLatin1String("text:p") || xml.qualifiedName() == QLatin1String("text:h")))
            out += QLatin1Char('\n');
    }
    return out;
}

// Holds the context handed to the run functions and the recorders behind it. The lambdas capture
// the test object, so the openers must be released before it goes away, which TearDown does.
class MenuDocumentsTest : public test::MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        // Workbooks and template documents have separate openers; both record into the same list.
        // Returning true reports the file as opened, so the code does not go on to tell the user
        // where it is.
        office::WorkbookWriter::setOpener([this](const QString& path) {
            opened << path;
            return true;
        });
        setDocumentOpener([this](const QString& path) {
            opened << path;
            return true;
        });
        ctx.database = &dm.SanvoroDB;
        // The callbacks read the flags at the moment of the call, not their values during the
        // set-up.
        ctx.excelRun = [this] { return excelRunning; };
        ctx.wordRun = [this] { return wordRunning; };
        // Templates come from the shipped data, while documents go to a temporary folder that is
        // removed with the test object. The workbooks of this menu go to the user-data folder
        // instead.
        ctx.paths = {Folders::join(Folders::shippedDataDir(), QStringLiteral("templates")), out.path()};
    }
    void TearDown() override
    {
        office::WorkbookWriter::setOpener({});
        setDocumentOpener({});
        MainDatabaseTest::TearDown();
    }
    QStringList texts() const { return messages.texts(); }

    QStringList opened;
    bool excelRunning = false, wordRunning = false;
    QTemporaryDir out;
    MenuDocumentContext ctx;
};

// ---- "Диспансерни" ----

TEST_F(MenuDocumentsTest, TheDispensaryListHasOneLinePerLeadDiagnosisWithItsEarliestExamination)
{
    execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME) VALUES (9001, 'I10', 'Есенциална хипертония')");
    execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME) VALUES (9002, 'E11', 'Диабет тип 2')");
    // A null second name is stored as SQL NULL, which lets the list show that a missing name
    // leaves no double blank: "Анна Димова".
    auto patient = [&](int id, const char* egn, const char* name, const char* second, const char* family, int disp) {
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, DISPANS) VALUES (?, ?, ?, ?, ?, ?)",
                {id, QString::fromUtf8(egn), QString::fromUtf8(name), second ? QVariant(QString::fromUtf8(second)) : QVariant(),
                 QString::fromUtf8(family), disp});
    };
    // Keys rise in the order of the calls, whatever the sheet number. That is what makes "the
    // first entered" of two examinations on one day decidable: 21 gets a lower key than 22.
    int sheet = 100;
    auto exam = [&](int patientId, int num, const QDate& date, int mkb, int disp) {
        execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, AMBULATLIST_NUM, OBSERV_DATA, LEAD_MKB, DISP_OBS) "
                "VALUES (?, ?, ?, ?, ?, ?)",
                {++sheet, patientId, num, date, mkb, disp});
    };
    patient(1, "5001010006", "Петър", "Иванов", "Петров", 1);
    // The later examination is entered first, so taking the first row found for I10 would give
    // sheet 31. The right answer is 12, because sheet 5 is older still but has DISP_OBS 0.
    exam(1, 31, QDate(2025, 2, 1), 9001, 1);
    exam(1, 12, QDate(2025, 1, 10), 9001, 1);  // the earliest with I10
    exam(1, 5, QDate(2024, 12, 1), 9001, 0);   // earlier, but no dispensary examination
    exam(1, 21, QDate(2025, 3, 5), 9002, 1);   // two on the earliest day with E11: the first entered
    exam(1, 22, QDate(2025, 3, 5), 9002, 1);
    patient(2, "6002020007", "Анна", nullptr, "Димова", 1);
    exam(2, 40, QDate(2025, 4, 4), 9002, 1);
    patient(3, "7003030008", "Борис", "Б", "Борисов", 1);  // on observation without dispensary sheets
    exam(3, 50, QDate(2025, 4, 4), 9001, 0);
    patient(4, "8004040009", "Георги", "Г", "Георгиев", 0);  // not on observation
    exam(4, 60, QDate(2025, 4, 4), 9001, 1);

    runDispensaryPatients(ctx);
    // The messages are checked before the opened file, so a failed run shows its own text in the
    // test output.
    ASSERT_TRUE(texts().isEmpty()) << texts().join('\n').toStdString();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened[0]).absolutePath(), QFileInfo(Folders::userDataDir()).absoluteFilePath());

    office::Workbook book;
    ASSERT_TRUE(book.open(opened[0]));
    EXPECT_EQ(book.cell("B3"), QStringLiteral("Пациенти водени на диспансерен отчет"));
    EXPECT_EQ(book.cell("B2"), QString());
    const QStringList headings = {"Пореден номер", "ЕГН", "Име", "Амб. лист N:", "Амб. лист дата", "Диагноза", "MKB"};
    // cell(row, column) takes the row as numbered in the sheet but the column from 0, so cell(6,
    // 0) is A6.
    for (int c = 0; c < 7; ++c) EXPECT_EQ(book.cell(6, c), headings[c]);
    // Анна comes before Петър although her key is higher, and Петър's I10 comes before his E11.
    // The lines thus follow neither the patient key nor the diagnosis code.
    const QStringList expected[] = {
        {"1", "6002020007", "Анна Димова", "40", "04.04.2025", "Диабет тип 2", "E11"},
        {"2", "5001010006", "Петър Иванов Петров", "12", "10.01.2025", "Есенциална хипертония", "I10"},
        {"3", "5001010006", "Петър Иванов Петров", "21", "05.03.2025", "Диабет тип 2", "E11"},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 7; ++c) EXPECT_EQ(book.cell(7 + r, c), expected[r][c]) << "row " << 7 + r << " col " << c;
    EXPECT_EQ(book.lastRow(), 9);

    // Every cell is text: the code keeps its form without apostrophes, the number is no number.
    office::WorkbookWriter writer;
    // Filling a writer directly gives access to formats and value types, which the cell texts
    // compared above do not show.
    fillDispensaryPatients(writer, readDispensaryPatients(dm.SanvoroDB));
    EXPECT_EQ(writer.sheet(0).effectiveStyle("G7").numberFormat, QStringLiteral("@"));
    EXPECT_TRUE(std::holds_alternative<QString>(writer.sheet(0).value("A7")));
}

TEST_F(MenuDocumentsTest, ADispensaryListThatCannotBeReadLeavesNoFile)
{
    // A database that works but lacks the tables makes the query fail, as opposed to a lost
    // connection. One message must result, with nothing opened.
    test::TestDatabase other(QStringLiteral("documents"));  // without the practice's tables
    ctx.database = &other.db();
    runDispensaryPatients(ctx);
    EXPECT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(opened.isEmpty());
    // The trailing star in the pattern also catches names that go on after .xlsx, so a leftover
    // with an added ending would be noticed.
    EXPECT_TRUE(QDir(Folders::userDataDir()).entryList({QStringLiteral("*.xlsx*")}, QDir::Files).isEmpty());
}

// ---- risk-group registers ----

TEST_F(MenuDocumentsTest, RiskRegisterExportNames)
{
    // The practice picks GP or SPEC, and the source gives the ending in lower case, or .xls if it
    // has none. An empty number keeps its place, hence the double underscore. Dots and slashes in
    // the numbers become underscores: "../../etc" turns into six of them and "etc", so a number
    // cannot lead out of the folder.
    struct Case {
        RiskPractice practice;
        const char *reg, *uin, *source, *expected;
    } cases[] = {
        {RiskPractice::GeneralPractitioner, "2201123456", "0500000123", "/x/RISK.xls", "RISK_GP_2201123456_0500000123.xls"},
        {RiskPractice::GeneralPractitioner, "", "0500000123", "/x/RISK.xls", "RISK_GP__0500000123.xls"},
        {RiskPractice::Specialist, "2201123456", "0500000123", "/x/RISK.XLSX", "RISK_SPEC_2201123456_0500000123.xlsx"},
        {RiskPractice::Specialist, "../../etc", "a/b", "/x/reg", "RISK_SPEC_______etc_a_b.xls"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(riskExportName(c.practice, QString::fromUtf8(c.reg), QString::fromUtf8(c.uin), QString::fromUtf8(c.source)),
                  QString::fromUtf8(c.expected));
}

TEST_F(MenuDocumentsTest, RiskRegisterOpensTheSetWorkbookOrOurs)
{
    // The export name is built from the doctor's two numbers, and the doctor is reached from
    // ctx.userId through USER_ID; the row's own key is 5.
    execute("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (3, 'doctor3')");
    execute("INSERT INTO CODEDOCTORS (DOCT_ID) VALUES (77)");
    execute("INSERT INTO DOCTORS (PROFF_ID, USER_ID, SIMP_ID, REG_PROFF_NUM, UNIC_DOC_ID) VALUES (5, 3, 77, '2201123456', '0500000123')");
    ctx.userId = 3;
    const QString fundBook = out.filePath(QStringLiteral("fund-register.xls"));
    // These bytes are no real workbook. An export that read and rewrote the file would fail on
    // them, so the comparison further down proves a plain copy.
    test::writeFile(fundBook, QByteArray("fund workbook bytes"));
    const QString userDir = Folders::userDataDir();

    // The table crosses the state of RISKGR_PATH with editing and exporting. A null and an empty
    // path both fall back to the program's own register, whose copy ends in .xlsx, while a path
    // that is set but leads nowhere does not fall back and opens nothing.
    struct Case {
        const char* name;
        QVariant riskGrPath;
        RiskPractice practice;
        bool exportCopy;
        QString opens;  // empty: nothing is opened
    } cases[] = {
        {"not set, edit", QVariant(), RiskPractice::GeneralPractitioner, false, riskTemplateFile(RiskPractice::GeneralPractitioner)},
        {"empty, export", QString(), RiskPractice::GeneralPractitioner, true,
         Folders::join(userDir, "RISK_GP_2201123456_0500000123.xlsx")},
        {"set, export", fundBook, RiskPractice::Specialist, true, Folders::join(userDir, "RISK_SPEC_2201123456_0500000123.xls")},
        {"set, edit", fundBook, RiskPractice::Specialist, false, fundBook},
        {"missing, edit", out.filePath("none.xls"), RiskPractice::GeneralPractitioner, false, QString()},
        {"missing, export", out.filePath("none.xls"), RiskPractice::GeneralPractitioner, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's records live through the whole test, so they are emptied before each case;
        // otherwise the exact comparisons would see the earlier ones.
        opened.clear();
        messages.records.clear();
        execute("UPDATE COMMONDATA SET RISKGR_PATH = ?", {c.riskGrPath});
        runRiskRegister(ctx, c.practice, c.exportCopy);
        // The warning comes first, and a missing workbook adds nothing to it.
        ASSERT_EQ(texts(), QStringList{kStopExcelText});
        EXPECT_EQ(opened, c.opens.isEmpty() ? QStringList() : QStringList{c.opens});
    }
    // Ours was made once, holds the register's headings, and the export is a copy of the set workbook.
    office::Workbook ours;
    ASSERT_TRUE(ours.open(riskTemplateFile(RiskPractice::GeneralPractitioner)));
    EXPECT_EQ(ours.cell("C4"), QStringLiteral("Име, презиме, фамилия"));
    EXPECT_EQ(test::readFile(Folders::join(userDir, "RISK_SPEC_2201123456_0500000123.xls")), QByteArray("fund workbook bytes"));

    // On a computer without a spreadsheet program the register is told as what it is, in its folder: no "written" file
    // under a name with the template's placeholders.
    execute("UPDATE COMMONDATA SET RISKGR_PATH = NULL");
    // An opener that returns false stands for a computer where no program takes the file. That
    // brings a second message after the warning, and the answer queued below is for it.
    office::WorkbookWriter::setOpener([](const QString&) { return false; });
    messages.records.clear();
    messages.answers = {false};  // "Затвори"
    runRiskRegister(ctx, RiskPractice::Specialist, false);
    ASSERT_EQ(texts().size(), 2);
    EXPECT_TRUE(texts()[1].startsWith(QStringLiteral("Регистърът на рисковите групи е\nв папката\n") +
                                      QDir::toNativeSeparators(QFileInfo(riskTemplateFile(RiskPractice::Specialist)).absolutePath())))
        << texts()[1].toStdString();
    EXPECT_FALSE(texts()[1].contains(QStringLiteral("XXXXXXXXXX"))) << texts()[1].toStdString();
    EXPECT_FALSE(texts()[1].contains(QStringLiteral("записан"))) << texts()[1].toStdString();
    // The recorder has to be back before the last step, since without it an empty list would prove
    // nothing.
    office::WorkbookWriter::setOpener([this](const QString& path) {
        opened << path;
        return true;
    });

    // While an export of ours is being written the command stops after the warning.
    opened.clear();
    excelRunning = true;
    runRiskRegister(ctx, RiskPractice::GeneralPractitioner, false);
    EXPECT_TRUE(opened.isEmpty());
}

// ---- documents ----

TEST_F(MenuDocumentsTest, DocumentsCarryTheirValuesAsText)
{
    // The missing second name and the markup in the family name test two things at once: how gaps
    // are joined and whether a value can be taken for tags.
    execute("INSERT INTO DOCTORS (PROFF_ID, FIRST_NAME, SECOND_NAME, FAMILI_NAME, UNIC_DOC_ID) VALUES "
            "(8, 'Мария', NULL, '<b>Иванова</b> & Co', '0500000888')");
    // These documents take the doctor by ctx.doctorId, which is the PROFF_ID, where the register
    // goes by the user.
    ctx.doctorId = 8;
    const test::ProgramLocale bulgarian;
    // In the certificate the name has two blanks after "Мария", since the missing second name
    // leaves the blanks on both its sides. The line breaks in the expected texts show that a value
    // runs to the end of its paragraph. The absent words are the template's placeholders, which
    // must be gone.
    struct Case {
        TemplateDocument doc;
        const char* file;
        QStringList present, absent;
    } cases[] = {
        {TemplateDocument::ForeignDeclaration, "EUSpec/ForeignDecl.odt", {"ДЕКЛАРАЦИЯ"}, {}},
        {TemplateDocument::ForeignStatement, "EUSpec/Foreign.odt", {"СПЕЦИФИКАЦИЯ"}, {}},
        {TemplateDocument::DriverCertificate, "MPS-Current.odt",
         {"Лекар: Мария  <b>Иванова</b> & Co\n", "УИН: 0500000888\n",
          "Дата: " + QDate::currentDate().toString("dd.MM.yyyy") + "\n"},
         {"DName", "DUIN", "DData"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        opened.clear();
        messages.records.clear();
        runTemplateDocument(ctx, c.doc);
        EXPECT_EQ(texts(), QStringList{kStopWordText});
        // The file names include the subfolder EUSpec for two of the documents, so the run also
        // has to create that folder below the empty output folder.
        const QString path = out.filePath(QString::fromUtf8(c.file));
        ASSERT_EQ(opened, QStringList{path});
        const QString content = odtText(zipPart(path, "content.xml"));
        // An empty text would pass all the checks for absent words, so the test stops here if the
        // part could not be read.
        ASSERT_FALSE(content.isEmpty());
        for (const QString& s : c.present) EXPECT_TRUE(content.contains(s)) << s.toStdString();
        for (const QString& s : c.absent) EXPECT_FALSE(content.contains(s)) << s.toStdString();
    }
}

TEST_F(MenuDocumentsTest, AMissingTemplateOrARunningExportStopsTheDocument)
{
    QTemporaryDir empty;
    struct Case {
        TemplateDocument doc;
        const char* message;
    } cases[] = {
        {TemplateDocument::ForeignDeclaration, "Липсва файла ForeignDecl.html!"},
        {TemplateDocument::ForeignStatement, "Липсва файла Foreign.html!"},
        {TemplateDocument::DriverCertificate, "Липсва файла MPS.html!"},
    };
    // A copy of the context with just the template folder changed leaves ctx fit for the second
    // half, where the templates must be found.
    MenuDocumentContext missing = ctx;
    missing.paths.templateDir = empty.path();
    for (const Case& c : cases) {
        messages.records.clear();
        runTemplateDocument(missing, c.doc);
        // The comparison is with the whole list of messages: a missing template is reported alone,
        // so it is noticed before the warning that otherwise comes first.
        EXPECT_EQ(texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_FALSE(QFileInfo::exists(documentOutputPath(c.doc, missing.paths)));
    }
    EXPECT_TRUE(opened.isEmpty());

    // An earlier document stays as it was while another is being written.
    wordRunning = true;
    // With the templates in place the warning does appear, and the running export stops the
    // command after it, before a file is written or opened.
    messages.records.clear();
    runTemplateDocument(ctx, TemplateDocument::ForeignDeclaration);
    EXPECT_EQ(texts(), QStringList{kStopWordText});
    EXPECT_FALSE(QFileInfo::exists(documentOutputPath(TemplateDocument::ForeignDeclaration, ctx.paths)));
    EXPECT_TRUE(opened.isEmpty());
}

}  // namespace
