// The dispensary list exchanged with the fund: the cells of both layouts as the imports read them, the three
// imports with their memo lines, a replacing import that fails halfway or finds nothing to import, the comparison
// in both directions, and the export of a period; the window opened from its two menu commands.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "RegisterFixture.h"
#include "fixtures/FormerPatients.h"
#include "fixtures/RecordReads.h"
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"
#include "registers/DispComp.h"
#include "registers/DispExchange.h"
#include "shell/MainForm.h"

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace quorvel;
using namespace quorvel::test;

namespace {

TEST(DispListCells, TheCellsOfBothLayoutsAsTheImportsReadThem)
{
    EXPECT_EQ(dispCheckUncorrectSign("a\nb\rc\"d&e'f<g>h"), "a b c d e f g h");
    EXPECT_EQ(TDispComp::CheckUncorrectSign("I10\r\nE11"), "I10  E11");

    const struct {
        const char* cell;
        const char* code;
        const char* code2;
    } codes[] = {{"I10 E11", "I10", "E11"}, {"I10  E11", "I10", "E11"}, {"I10", "I10", ""},
                 {"I10 E 11 ", "I10", "E11"}, {"", "", ""}};
    for (const auto& c : codes) {
        QString a, b;
        splitDispCodes(QString::fromUtf8(c.cell), &a, &b);
        EXPECT_EQ(a, QString::fromUtf8(c.code)) << c.cell;
        EXPECT_EQ(b, QString::fromUtf8(c.code2)) << c.cell;
    }

    const struct {
        const char* cell;
        const char* egn;
    } egns[] = {{"ЕГН: 7501011234 ", "7501011234"}, {"750101123456", "7501011234"}, {"750101123", "750101123"},
                {"75-01-01 1234", "7501011234"}, {"", ""}};
    for (const auto& c : egns) EXPECT_EQ(firstTenDigits(QString::fromUtf8(c.cell)), QString::fromUtf8(c.egn)) << c.cell;

    const struct {
        const char* text;
        QDate date;
    } dates[] = {{"05.03.2024", QDate(2024, 3, 5)}, {"5.3.2024", QDate(2024, 3, 5)}, {"05.03.2024\t10:00", QDate(2024, 3, 5)},
                 {"31.02.2024", QDate()}, {"2024-03-05", QDate()}, {"вчера", QDate()}, {"", QDate()}};
    for (const auto& c : dates) EXPECT_EQ(dispListDate(QString::fromUtf8(c.text)), c.date) << c.text;
}

TEST(DispListCells, BothLayoutsFromOneWorkbook)
{
    TempHome home;
    office::WorkbookWriter w;
    auto& s = w.sheet(0);
    // Submitted layout (A dossier, B number, E codes, F sheet, G date); returned layout (D, E, H, I).
    s.setNumber("A5", 12);
    s.setText("B5", "0541010002");
    s.setText("D5", "7\"1");
    s.setText("E5", "I10 E11.9");
    s.setNumber("F5", 345);
    s.setDate("G5", QDate(2024, 3, 5));
    s.setText("H5", "I10\nE11.9");
    s.setText("I5", "05.03.2024");
    s.setText("B6", "8501019999");  // E empty: the returned list ends here, the submitted one goes on
    s.setText("G6", "1.13.2024");
    const QString path = home.file("list.xlsx");
    ASSERT_TRUE(w.save(path));
    office::Workbook book;
    ASSERT_TRUE(book.open(path));

    const auto submitted = readDispList(book, DispListLayout::Submitted);
    ASSERT_EQ(submitted.size(), 2u);
    EXPECT_EQ(submitted[0].failNum, "12");
    EXPECT_EQ(submitted[0].egn, "0541010002");
    EXPECT_EQ(submitted[0].code, "I10");
    EXPECT_EQ(submitted[0].code2, "E11.9");
    EXPECT_EQ(submitted[0].ambList, "345");
    EXPECT_EQ(submitted[0].date, "05.03.2024");
    EXPECT_EQ(submitted[1].date, "1.13.2024");
    EXPECT_EQ(submitted[1].code, "");

    const auto returned = readDispList(book, DispListLayout::Returned);
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_EQ(returned[0].failNum, "7 1");  // a quote blanked: no whole number, the import skips the row
    EXPECT_EQ(returned[0].egn, "10119");    // only the digits of the E cell
    EXPECT_EQ(returned[0].code, "I10");
    EXPECT_EQ(returned[0].code2, "E11.9");  // the second code on a line of its own
    EXPECT_EQ(returned[0].ambList, "0");
}

class DispExchangeTest : public RegisterTest {
protected:
    void SetUp() override
    {
        RegisterTest::SetUp();
        for (const auto& [id, code] : std::initializer_list<std::pair<int, const char*>>{
                 {21, "I10"}, {22, "E11"}, {24, "E78.0"}})
            execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (?, ?, 'Д')", {id, code});
        patient(50, "0541010002", "ИВАН");
        patient(51, "7003031111", "МАРИЯ");
        patient(52, "8501019999", "ПЕТЪР");
        execute("UPDATE PATIENT SET DISPANS = 0");
    }
    // A submitted-layout list: rows of A, B, E, F, G.
    QString list(const std::vector<std::array<const char*, 5>>& rows)
    {
        office::WorkbookWriter w;
        auto& s = w.sheet(0);
        int r = 5;
        for (const auto& row : rows) {
            const int columns[] = {0, 1, 4, 5, 6};
            for (int i = 0; i < 5; ++i)
                if (row[size_t(i)]) s.setText(r, columns[i], QString::fromUtf8(row[size_t(i)]));
            ++r;
        }
        const QString path = home.file(QStringLiteral("list%1.xlsx").arg(++files));
        EXPECT_TRUE(w.save(path));
        return path;
    }
    QStringList registerRows()
    {
        QStringList out;
        db::Database other;
        other.connect(dbPath);
        db::Transaction tra(other);
        db::Query q(other, tra);
        q.setSql("SELECT P.EGN, M.MKB_CODE, D.MKB_ID2, D.DISP_FAIL_NUM, D.DISP_AMB_LIST, D.BEGDATE, P.DISPANS FROM "
                 "DISP_PATIENTS D JOIN PATIENT P ON P.PATIENT_ID = D.PATH_ID JOIN MKB_CODE M ON M.MKB_ID = D.MKB_ID "
                 "ORDER BY D.DISP_ID");
        q.open();
        for (; !q.eof(); q.next())
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                       .arg(q.field(0).toString(), q.field(1).toString(), q.field(2).toString(), q.field(3).toString(),
                            q.field(4).toString(), q.field(5).toDate().toString("dd.MM.yyyy"), q.field(6).toString());
        return out;
    }
    TDispComp* window()
    {
        auto* w = new TDispComp(nullptr, &dm.SanvoroDB);
        w->chooseFile = [this] { return chosen; };
        windows.emplace_back(w);
        return w;
    }
    QStringList memo(TDispComp* w) const { return w->Memo1->toPlainText().split('\n'); }

    int files = 0;
    QString chosen;
    std::vector<std::unique_ptr<TDispComp>> windows;
};

const QString kHeader = QStringLiteral("Обновяване на диспансеризираните в програмата и подадени от външен носител!");

TEST_F(DispExchangeTest, ReplacingAndAddingImportsWithTheirFindings)
{
    entry(52, 24, 9, QDate(2020, 1, 1));
    execute("UPDATE PATIENT SET DISPANS = 1 WHERE PATIENT_ID = 52");
    chosen = list({
        {"1", "0541010002", "I10 E11", "100", "05.03.2024"},   // both codes
        {"2", "7003031111", "I10  Z99", "101", "06.03.2024"},  // a second code the program lacks: left out silently
        {"3", "9999999999", "I10", "102", "07.03.2024"},       // no such patient
        {"4", "7003031111", "X99", "103", "08.03.2024"},       // no such code
        {"5", "7003031111", "E11", "104", "31.02.2024"},       // no such date
        {"6", "7003031111", "E11", "", "09.03.2024"},          // no sheet number
        {"7", "7003031111", "E11", "12.5", "09.03.2024"},      // a sheet number that is not whole
        {"x", "7003031111", "E11", "105", "09.03.2024"},       // a dossier number that is not whole
    });
    TDispComp* w = window();
    w->BitBtn3->click();
    EXPECT_EQ(memo(w), (QStringList{
                           kHeader, " ",
                           "В програмата няма пациент с ЕГН: 9999999999 диспансеризацията му се пропуска!", " ",
                           "В програмата липсва МКБ: X99!", " ",
                           "Невалиден формат на дата: 31.02.2024!", " ",
                           "Невалиден номер на амбулаторен лист за пациент с ЕГН: 7003031111!", " ",
                           "Невалиден номер на амбулаторен лист за пациент с ЕГН: 7003031111!", " ",
                           "Невалиден номер на диспансерно досие за пациент с ЕГН: 7003031111!", " ",
                       }));
    EXPECT_EQ(w->Label3->text(), "Обработката приключи!");
    // The old entry and its patient's flag are gone; the two accepted rows are in, their patients flagged.
    EXPECT_EQ(registerRows(), (QStringList{"0541010002 I10 22 1 100 05.03.2024 1", "7003031111 I10  2 101 06.03.2024 1"}));
    EXPECT_EQ(peek("SELECT DISPANS FROM PATIENT WHERE PATIENT_ID = 52").toInt(), 0);

    // Adding the same list twice doubles its entries and keeps the others.
    chosen = list({{"8", "8501019999", "E78.0", "200", "01.04.2024"}});
    w->BitBtn5->click();
    w->BitBtn5->click();
    EXPECT_EQ(memo(w), (QStringList{kHeader, " "}));
    EXPECT_EQ(registerRows().size(), 4);
    EXPECT_EQ(registerRows().last(), "8501019999 E78.0  8 200 01.04.2024 1");

    // The fund's returned list: D, E, H, I; sheet number 0.
    office::WorkbookWriter fund;
    fund.sheet(0).setText("D5", "31");
    fund.sheet(0).setText("E5", "ЕГН 8501019999 ");
    fund.sheet(0).setText("H5", "E78.0\nI10");
    fund.sheet(0).setText("I5", "02.02.2022");
    chosen = home.file("fund.xlsx");
    ASSERT_TRUE(fund.save(chosen));
    w->BitBtn6->click();
    EXPECT_EQ(registerRows(), QStringList{"8501019999 E78.0 21 31 0 02.02.2022 1"});
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PATIENT WHERE DISPANS = 1").toInt(), 1);
}

// A number cell with a character the database cannot hold (it keeps text in Windows-1251), such as a name put in the
// number's column, names no patient: its row is named and left out and the other rows go in, whether the import
// replaces the register or adds to it. Before, the database refused the look-up and nothing of the list went in.
TEST_F(DispExchangeTest, ANumberWithACharacterTheDatabaseCannotHoldNamesNobody)
{
    const struct {
        const char* import;
        QPushButton* TDispComp::*button;
    } cases[] = {{"replacing", &TDispComp::BitBtn3}, {"adding", &TDispComp::BitBtn5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.import);
        execute("DELETE FROM DISP_PATIENTS");
        chosen = list({{"1", "0541010002", "I10", "100", "05.03.2024"},
                       {"2", "Jürgen Müller", "E11", "101", "06.03.2024"},
                       {"3", "7003031111 ✓", "E11", "102", "07.03.2024"}});
        TDispComp* w = window();
        (w->*c.button)->click();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
        EXPECT_EQ(memo(w), (QStringList{kHeader, " ",
                                        "В програмата няма пациент с ЕГН: Jürgen Müller диспансеризацията му се пропуска!",
                                        " ",
                                        "В програмата няма пациент с ЕГН: 7003031111 ✓ диспансеризацията му се пропуска!",
                                        " "}));
        EXPECT_EQ(w->Label3->text(), "Обработката приключи!");
        EXPECT_EQ(registerRows(), QStringList{"0541010002 I10  1 100 05.03.2024 1"});
    }
}

// An import reads the patients of the list's numbers and, when it replaces the register, those whose mark it
// clears, each along an index: not the practice's whole history.
TEST_F(DispExchangeTest, AnImportReadsTheListsPatientsAndTheMarkedOnes)
{
    addFormerPatients(dm.SanvoroDB, 200, 1000, QDate(1960, 1, 1));
    execute("UPDATE PATIENT SET DISPANS = NULL WHERE PATIENT_ID = 51");  // a null counts as marked
    execute("UPDATE PATIENT SET DISPANS = 1 WHERE PATIENT_ID = 52");
    const auto row = [](const char* egn, const char* code) {
        DispListRow r;
        r.failNum = QStringLiteral("7");
        r.egn = QString::fromLatin1(egn);
        r.code = QString::fromLatin1(code);
        r.date = QStringLiteral("05.03.2024");
        r.ambList = QStringLiteral("100");
        return r;
    };
    const struct {
        const char* what;
        bool replace;
        std::vector<DispListRow> rows;
        qint64 read;  // PATIENT rows, those whose flag is written again for the writing
        QStringList flags;  // DISPANS of patients 50, 51, 52 after it
    } cases[] = {
        {"added", false, {row("0541010002", "I10"), row("9999999999", "I10")}, 1 + 1, {"1", "", "1"}},
        {"replacing", true, {row("7003031111", "E11")}, 1 + 3 + 3, {"0", "1", "0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TableReads before = tableReads(dm.SanvoroDB, "PATIENT");
        DispExchange(dm.SanvoroDB).importRows(c.rows, c.replace);
        const TableReads read = tableReads(dm.SanvoroDB, "PATIENT") - before;
        EXPECT_EQ(read.sequential, 0);
        EXPECT_EQ(read.indexed, c.read);
        QStringList flags;
        for (int id : {50, 51, 52}) flags << peek("SELECT DISPANS FROM PATIENT WHERE PATIENT_ID = ?", {id}).toString();
        EXPECT_EQ(flags, c.flags);
    }
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PATIENT WHERE DISPANS <> 0").toInt(), 1);
}

TEST_F(DispExchangeTest, AReplacingImportThatFailsOrFindsNothingLeavesTheRegister)
{
    entry(52, 24, 9, QDate(2020, 1, 1));
    execute("UPDATE PATIENT SET DISPANS = 1 WHERE PATIENT_ID = 52");
    const QStringList before = registerRows();
    ASSERT_EQ(before.size(), 1);

    // The database refuses the third row.
    execute("CREATE EXCEPTION E_REFUSED 'refused'");
    execute("CREATE TRIGGER T_REFUSE FOR DISP_PATIENTS BEFORE INSERT AS BEGIN IF (NEW.DISP_FAIL_NUM = 666) THEN "
            "EXCEPTION E_REFUSED; END");
    chosen = list({{"1", "0541010002", "I10", "100", "05.03.2024"},
                   {"2", "7003031111", "E11", "101", "06.03.2024"},
                   {"666", "7003031111", "I10", "102", "07.03.2024"}});
    TDispComp* w = window();
    w->BitBtn3->click();
    EXPECT_EQ(registerRows(), before);
    EXPECT_EQ(peek("SELECT LIST(PATIENT_ID) FROM PATIENT WHERE DISPANS = 1").toString(), "52");
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains("не е променен")) << messages.texts()[0].toStdString();

    // A list without one acceptable row does not empty the register.
    chosen = list({{"1", "1111111111", "I10", "100", "05.03.2024"}});
    w->BitBtn3->click();
    EXPECT_EQ(registerRows(), before);
    EXPECT_EQ(memo(w).mid(4), (QStringList{"Във файла няма запис, който може да бъде внесен. Диспансерният регистър в "
                                           "програмата не е променен!",
                                           " "}));

    // A cancelled choice begins nothing: the window keeps what the last import wrote, and the status says that
    // nothing was done.
    const QStringList shown = memo(w);
    chosen.clear();
    w->BitBtn3->click();
    EXPECT_EQ(memo(w), shown);
    EXPECT_EQ(w->Label3->text(), "Не е избран файл. Нищо не е обработено.");
    EXPECT_EQ(registerRows(), before);
}

TEST_F(DispExchangeTest, ComparisonBothWays)
{
    entry(50, 21, 1, QDate(2024, 1, 1));
    entry(51, 22, 2, QDate(2024, 1, 1));
    entry(51, 22, 3, QDate(2024, 1, 1), QDate(2024, 6, 1), QStringLiteral("Други"));  // ended entries count too
    entry(52, 24, 4, QDate(2024, 1, 1));
    chosen = list({
        {"1", "0541010002", "I10 E11", "1", "01.01.2024"},  // in both (the second code does not count)
        {"2", "7003031111", "E11", "1", "01.01.2024"},      // twice in the program
        {"3", "8501019999", "I10", "1", "01.01.2024"},      // another code than in the program
        {"4", "8501019999", "", "1", "01.01.2024"},         // no code
    });
    TDispComp* w = window();
    w->BitBtn4->click();
    EXPECT_EQ(memo(w), (QStringList{
                           "В програмата пациент с ЕГН: 7003031111 и заболяване : E11 е диспансеризиран повече от веднъж!",
                           " ",
                           "В указания файл е диспансеризиран пациент с ЕГН: 8501019999 и заболяване : I10 но той не е "
                           "диспансеризиран в програмата!",
                           " ",
                           "В указания файл не е попълнено заболяване за пациент с ЕГН: 8501019999",
                           " ",
                           "В програмата пациент с ЕГН: 8501019999 е диспансеризиран с МКБ E78.0 , но това не е отразено "
                           "във файла!",
                           " ",
                           "Проверени са :4 записа от файла с диспансерни!",
                           " ",
                       }));
    EXPECT_EQ(w->Label3->text(), "Обработката приключи!");

    const QString compared = w->Memo1->toPlainText();
    chosen.clear();
    w->BitBtn4->click();
    EXPECT_EQ(w->Memo1->toPlainText(), compared);
    EXPECT_EQ(w->Label3->text(), "Не е избран файл. Нищо не е обработено.");
}

TEST_F(DispExchangeTest, ExportOfAPeriodInTheSubmittedLayout)
{
    QStringList opened;
    office::WorkbookWriter::setOpener([&opened](const QString& p) {
        opened << p;
        return true;
    });
    execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (4, '0012', 'ОПЛ')");
    execute("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (7, 'doc')");
    execute("INSERT INTO DOCTORS (PROFF_ID, USER_ID, REG_PROFF_NUM, UNIC_DOC_ID, SIMP_ID) VALUES (3, 7, '2300000001', "
            "'0100000002', 4)");
    CommonVar.UserId = 7;
    execute("UPDATE PATIENT SET EGN_ENCH = 1, BORN_DATE = ? WHERE PATIENT_ID = 50", {QDate(1990, 6, 7)});
    entry(50, 21, 1, QDate(2024, 2, 1), {}, {}, 22);
    entry(51, 22, 2, QDate(2024, 3, 1), QDate(2024, 4, 1), QStringLiteral("Други"));  // begun and ended inside
    entry(52, 24, 3, QDate(2023, 12, 31));                                           // before the period
    TDispComp* w = window();
    w->DateTimePicker1->setDate(QDate(2024, 1, 1));
    w->DateTimePicker2->setDate(QDate(2024, 12, 31));
    w->BitBtn1->click();
    ASSERT_EQ(opened.size(), 1) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(opened[0].endsWith("/2300000001_0100000002_00.xlsx"));
    office::Workbook book;
    ASSERT_TRUE(book.open(opened[0]));
    QStringList rows;
    for (int r = 5; r <= book.lastRow(); ++r) {
        QStringList cells;
        for (int c = 0; c <= 10; ++c) cells << book.text(r, c);
        rows << cells.join('|');
    }
    EXPECT_EQ(rows, (QStringList{"1|0541010002|07.06.1990|ИВАН ПЕТРОВ ИВАНОВ|I10 E11|100|01.02.2024||||",
                                 "2|7003031111||МАРИЯ ПЕТРОВ ИВАНОВ|E11|100|01.03.2024|01.04.2024|||Други"}));
    EXPECT_EQ(w->Label3->text(), "Обработката приключи!");

    // A period without a begin date: the template without rows.
    w->DateTimePicker1->setDate(QDate(2025, 1, 1));
    w->DateTimePicker2->setDate(QDate(2025, 12, 31));
    w->BitBtn1->click();
    ASSERT_EQ(opened.size(), 2);
    ASSERT_TRUE(book.open(opened[1]));
    EXPECT_EQ(book.lastRow(), 4);
    EXPECT_EQ(book.text("B4"), "ЕГН / ЛНЧ");
    office::WorkbookWriter::setOpener({});
}

TEST_F(DispExchangeTest, BothMenuCommandsOpenOneWindow)
{
    auto main = std::make_unique<TMainForm>();
    main->setDataModules(&dm, nullptr);
    mainmenu::setMainWindow(main.get());
    ASSERT_TRUE(mainmenu::run("N58"));
    QWidget* first = mainmenu::findWindow("DispComp");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "Сравняване на диспансерните списъци");
    for (const char* name : {"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4", "BitBtn5", "BitBtn6", "Memo1", "Memo2",
                             "Label3", "DateTimePicker1", "DateTimePicker2"})
        EXPECT_NE(first->findChild<QWidget*>(name), nullptr) << name;
    EXPECT_TRUE(first->findChild<QPlainTextEdit*>("Memo2")->isReadOnly());
    ASSERT_TRUE(mainmenu::run("N78"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* second = mainmenu::findWindow("DispComp");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(main->findChildren<TDispComp*>().size(), 1);
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(mainmenu::findWindow("DispComp"), nullptr);
    mainmenu::setMainWindow(nullptr);
}

}  // namespace
