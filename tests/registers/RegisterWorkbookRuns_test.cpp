// One run of a register workbook export around its rows: refused while another export is written, a missing
// template, a doctor record that cannot name the file, a null source that keeps the template's cell, and the
// windows' buttons, which commit a pending grid edit before the export reads the register.

#include <QDateEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include "RegisterWorkbookFixture.h"
#include "platform/office/ActiveExports.h"
#include "platform/office/WorkbookTemplate.h"
#include "registers/RegChild.h"
#include "registers/RegProfilakt.h"
#include "registers/WomReg.h"
#include "shell/CommonVar.h"

namespace quorvel::test {
namespace {

using registerexports::ChildVariant;
using registerexports::ExportResult;
using registerexports::ExportSetup;
using registerexports::MaternalVariant;
using Status = ExportResult::Status;

// The program's data folder moved to a folder of the test's own for as long as the object lives.
class DataFolder {
public:
    DataFolder() : previous_(qgetenv("QUORVEL_DATA_DIR"))
    {
        QDir(dir_.path()).mkpath(QStringLiteral("templates"));
        qputenv("QUORVEL_DATA_DIR", QFile::encodeName(dir_.path()));
    }
    ~DataFolder()
    {
        if (previous_.isEmpty())
            qunsetenv("QUORVEL_DATA_DIR");
        else
            qputenv("QUORVEL_DATA_DIR", previous_);
    }
    // A shipped template copied in, with some of its cells replaced.
    void copyTemplate(const QString& name, const QString& shippedPath, const QVariantMap& firstSheetCells = {})
    {
        QFile in(shippedPath);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
        QJsonArray sheets = root.value(QStringLiteral("sheets")).toArray();
        QJsonObject first = sheets[0].toObject();
        QJsonObject cells = first.value(QStringLiteral("cells")).toObject();
        for (auto it = firstSheetCells.begin(); it != firstSheetCells.end(); ++it) cells.insert(it.key(), it.value().toString());
        first.insert(QStringLiteral("cells"), cells);
        sheets[0] = first;
        root.insert(QStringLiteral("sheets"), sheets);
        QFile out(QDir(dir_.path()).filePath(QStringLiteral("templates/%1.json").arg(name)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(root).toJson());
    }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

class RegisterWorkbookRunTest : public RegisterWorkbookTest {
protected:
    void SetUp() override
    {
        RegisterWorkbookTest::SetUp();
        person("7001010001", QDate(1970, 1, 1),
               cols({{"NAME", "Асен"}, {"PROFILAK_REG_MKB", "Z00.0"}, {"PROFILAK_REG_DATE", QDate(2025, 5, 1)},
                     {"WOMREG_DATE", QDate(2026, 1, 1)}, {"WOMREG_MKB", "Z34.0"}}));
        person("1851040004", QDate(2018, 11, 4), cols({{"NAME", "Гошо"}}));  // a child outside the register
    }
    // The three registers, one variant each, the child's with its missing children.
    struct Run {
        const char* what;
        std::function<ExportResult(const ExportSetup&)> run;
        QStringList linesWithoutWorkbook;  // between the first and last line when the template is missing
    };
    std::vector<Run> runs()
    {
        const QStringList missing = {
            QStringLiteral("Пациент с ЕГН: 1851040004 не е включен в регистър детско здравеопазване!"),
            registerexports::missingChildrenLines({QStringLiteral("1851040004")}).last()};
        return {
            {"maternal", [](const ExportSetup& s) { return exportMaternal(s, MaternalVariant::Practitioner, kFrom, kTo); }, {}},
            {"child", [](const ExportSetup& s) { return exportChild(s, ChildVariant::Practitioner, kFrom, kTo); }, missing},
            {"prophylaxis", [](const ExportSetup& s) { return exportProphylaxis(s, false, kFrom, kTo); }, {}},
        };
    }
};

TEST_F(RegisterWorkbookRunTest, RefusedWhileAnotherWorkbookIsWrittenWithNothingTouched)
{
    office::ExportToken other(office::ExportKind::Workbook);
    for (const Run& run : runs()) {
        SCOPED_TRACE(run.what);
        messages.records.clear();
        int prepared = 0;
        ExportSetup s = setup();
        s.prepare = [&] { return ++prepared > 0; };
        const ExportResult r = run.run(s);
        EXPECT_EQ(r.status, Status::Refused);
        EXPECT_EQ(prepared, 0);                 // a pending edit stays pending
        EXPECT_TRUE(board.lines().isEmpty());  // not even the first line
        EXPECT_TRUE(label.isHidden());
        ASSERT_EQ(messages.records.size(), 1u);  // the data module's own message
        EXPECT_TRUE(messages.records[0].text.contains(QStringLiteral("MS Excel")));
    }
    EXPECT_TRUE(exportedFiles().isEmpty());
}

TEST_F(RegisterWorkbookRunTest, AMissingTemplateIsSaidAndTheBoardStillGetsItsLines)
{
    DataFolder data;  // no templates in it
    for (const Run& run : runs()) {
        SCOPED_TRACE(run.what);
        const ExportResult r = run.run(setup());
        EXPECT_EQ(r.status, Status::NoTemplate);
        EXPECT_EQ(r.message, "Файлът липсва!");
        EXPECT_EQ(board.lines(), QStringList{kBoardStartLine} + run.linesWithoutWorkbook + QStringList{kBoardEndLine});
        EXPECT_TRUE(label.isHidden());
        EXPECT_FALSE(office::exportRunning(office::ExportKind::Workbook));
    }
    EXPECT_TRUE(exportedFiles().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(RegisterWorkbookRunTest, ADoctorRecordThatCannotNameTheFileRefusesBeforeAnythingIsWritten)
{
    const struct {
        const char* what;
        const char* change;
    } cases[] = {
        {"no UIN", "UPDATE DOCTORS SET UNIC_DOC_ID = NULL"},
        {"no practice number", "UPDATE DOCTORS SET REG_PROFF_NUM = ''"},
        {"no speciality", "UPDATE DOCTORS SET SIMP_ID = NULL"},
        {"no doctor for the user", "UPDATE DOCTORS SET USER_ID = NULL"},
    };
    for (const auto& c : cases) {
        execute("UPDATE DOCTORS SET UNIC_DOC_ID = '1234567890', REG_PROFF_NUM = '2201111111', SIMP_ID = 1, USER_ID = 7");
        execute(QString::fromLatin1(c.change));
        for (const Run& run : runs()) {
            SCOPED_TRACE(std::string(c.what) + " / " + run.what);
            const ExportResult r = run.run(setup());
            EXPECT_EQ(r.status, Status::NoDoctor);
            EXPECT_FALSE(r.message.isEmpty());
            EXPECT_EQ(board.lines(), QStringList{kBoardStartLine});  // no findings, no missing children, no end
            EXPECT_TRUE(label.isHidden());
            EXPECT_FALSE(office::exportRunning(office::ExportKind::Workbook));
        }
    }
    EXPECT_TRUE(exportedFiles().isEmpty());
}

TEST_F(RegisterWorkbookRunTest, ANullSourceKeepsTheTemplatesCell)
{
    const QString shipped = office::workbookTemplatePath(QStringLiteral("prophylaxis"));
    DataFolder data;
    data.copyTemplate(QStringLiteral("prophylaxis"), shipped,
                      cols({{"C3", "без име"}, {"F3", "без заместник"}, {"C7", "няма"}, {"G7", "не е отписан"}}));
    execute("UPDATE DOCTORS SET FAMILI_NAME = NULL");
    const ExportResult r = registerexports::exportProphylaxis(setup(), false, kFrom, kTo);
    ASSERT_EQ(r.status, Status::Written) << r.message.toStdString();
    const office::Workbook reg = read(r, 0);
    EXPECT_EQ(reg.text("A3"), "2201111111");
    EXPECT_EQ(reg.text("C3"), "без име");        // a part of the name missing
    EXPECT_EQ(reg.text("F3"), "без заместник");  // no substitute
    EXPECT_EQ(reg.text("B7"), "7001010001");
    EXPECT_EQ(reg.text("C7"), "няма");           // an ЕГН: no birth date written
    EXPECT_EQ(reg.text("G7"), "не е отписан");   // not struck off
}

// The windows' buttons: a typed, unposted grid edit is committed and exported; a missing template is said with the
// caption the user knows.
TEST_F(RegisterWorkbookRunTest, TheWindowsCommitAPendingEditAndExportIt)
{
    CommonVar.UserId = 7;
    CommonVar.CurrentYear = 2026;
    TRegProfilakt window(nullptr, &dm.SanvoroDB);
    window.open();
    ASSERT_EQ(window.rowCount(), 1);
    window.DateTimePicker1->setDate(kFrom);
    window.DateTimePicker2->setDate(kTo);
    const auto& columns = window.model()->columns();
    const auto mkbColumn = std::find_if(columns.begin(), columns.end(),
                                        [](const RegisterColumn& c) { return qstrcmp(c.field, "PROFILAK_REG_MKB") == 0; });
    ASSERT_NE(mkbColumn, columns.end());
    ASSERT_TRUE(window.model()->setData(window.model()->index(0, int(mkbColumn - columns.begin())), "Z00.8", Qt::EditRole));
    ASSERT_TRUE(window.model()->editing());

    window.BitBtn3->click();
    ASSERT_EQ(opened.size(), 1);
    office::Workbook book;
    ASSERT_TRUE(book.open(opened[0]));
    EXPECT_EQ(book.text("E7"), "Z00.8");
    EXPECT_EQ(peek("SELECT PROFILAK_REG_MKB FROM PATIENT WHERE EGN = '7001010001'").toString(), "Z00.8");
    EXPECT_TRUE(window.Label3->isHidden());

    DataFolder data;
    messages.records.clear();
    TWomReg women(nullptr, &dm.SanvoroDB);
    women.show();
    women.BitBtn2->click();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, "Внимание");
    EXPECT_EQ(messages.records[0].text, "Файлът липсва!");
    EXPECT_TRUE(women.Label3->isHidden());
}

}  // namespace
}  // namespace quorvel::test
