// The month-by-month views ("Диспансеризирани", "Профилактични прегледи" with its details) and the personal
// prophylaxis card: which sheets land in which month column, what a second filling leaves, the double clicks,
// the menu commands, and the card's assembled lines.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include "RegisterFixture.h"
#include "fixtures/FormerPatients.h"
#include "fixtures/RecordReads.h"
#include "fixtures/Timing.h"
#include "registers/DispControlForm.h"
#include "registers/MonthViews.h"
#include "platform/report/ReportPainter.h"
#include "registers/ProfCard.h"
#include "shell/CommonVar.h"
#include "shell/MainForm.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Month n sits in column kJan + n - 1: March is 6 and December is 15, the last of the 16 columns.
// The prophylaxis grid has no diagnosis column, so its January is column 3 and its tests count
// from there.
constexpr int kJan = 4;  // "Януари" in the dispensary grid (after name, ЕГН, МКБ)

// Holds the two diagnoses and two patients the tests below share. Patient 501 has the higher
// personal number and 502 the lower, so a list ordered by number comes out in the reverse of key
// order and the two orders can't be confused.
class MonthViewsTest : public RegisterTest {
protected:
    void SetUp() override
    {
        RegisterTest::SetUp();
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (31, 'I10', 'Д')");
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (32, 'E11', 'Д')");
        patient(501, "5001011111", "АНА");
        patient(502, "4001011111", "БОРИС");
    }
    // The bound values follow the column list, not the argument order: the diagnosis goes in
    // before the date and the sheet number after it. disp and prof are independent flags; prof
    // defaults to 0, so the dispensary tests leave it out.
    void sheet(int patient, int number, const QDate& date, int mkb, int disp, int prof = 0)
    {
        execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, LEAD_MKB, OBSERV_DATA, AMBULATLIST_NUM, DISP_OBS, "
                "PROFILAKT_OBS) VALUES (0, ?, ?, ?, ?, ?, ?)",
                {patient, mkb, date, number, disp, prof});
    }
    static QString at(const monthviews::MonthGridModel* m, int row, int column) { return m->cell(row, column); }
};

// A sheet shows in a cell when patient, diagnosis, dispensary flag and period all fit. The sheets
// here mostly miss on one of these, so a dropped condition shows up as an extra number in a cell.
TEST_F(MonthViewsTest, DispensarySheetsLandInTheirMonthsAndOnlyUnderTheirDiagnosis)
{
    entry(501, 31, 1, QDate(2020, 1, 1));
    entry(501, 32, 2, QDate(2020, 1, 1), QDate(2025, 6, 1));  // ended entries are listed too
    entry(502, 31, 3, QDate(2020, 1, 1));
    sheet(501, 11, QDate(2026, 1, 20), 31, 1);
    sheet(501, 12, QDate(2026, 3, 10), 31, 1);
    sheet(501, 13, QDate(2026, 3, 20), 31, 1);   // after the period
    sheet(501, 14, QDate(2026, 1, 14), 31, 1);   // before it
    sheet(501, 15, QDate(2026, 2, 2), 32, 1);    // the other diagnosis: its own row
    sheet(501, 16, QDate(2026, 2, 3), 31, 0);    // not a dispensary sheet
    sheet(501, 17, QDate(2026, 3, 1), 31, 1);    // two in one month
    sheet(502, 21, QDate(2026, 2, 27), 32, 1);   // a diagnosis Борис is not registered with

    TDispansOPL w(nullptr, &dm.SanvoroDB);
    // Both ends of the period fall inside a month. January holds sheet 14 (the 14th, out) and
    // sheet 11 (the 20th, in), March holds 12 (the 10th, in) and 13 (the 20th, out), so filtering
    // by whole months would fail.
    w.DateTimePicker1->setDate(QDate(2026, 1, 15));
    w.DateTimePicker2->setDate(QDate(2026, 3, 14));
    w.BitBtn1Click();
    const auto* m = w.model;
    ASSERT_EQ(m->rowCount(), 3 + 2);  // three entries, two empty rows
    // By personal number: Борис (40...) first, then Ана's two entries.
    EXPECT_EQ(at(m, 0, 2), "4001011111");
    EXPECT_EQ(at(m, 0, 1), "БОРИС ПЕТРОВ ИВАНОВ");
    EXPECT_EQ(at(m, 0, 3), "I10");
    // Patient 502 is registered under I10, while his one sheet so far, 21, is under E11. Matching
    // by patient alone would put 21 in February here.
    for (int c = kJan; c < kJan + 12; ++c) EXPECT_EQ(at(m, 0, c), "") << c;
    struct Row {
        int row;
        const char* code;
        const char* jan;
        const char* feb;
        const char* mar;
    };
    // "17, 12" is date order: sheet 17 is of 1 March and 12 of 10 March, though 12 has the lower
    // number and was inserted first. Sheet 16, with the dispensary flag 0, appears in neither row.
    for (const Row& r : {Row{1, "I10", "11", "", "17, 12"}, Row{2, "E11", "", "15", ""}}) {
        EXPECT_EQ(at(m, r.row, 3), r.code);
        EXPECT_EQ(at(m, r.row, kJan), r.jan) << r.code;
        EXPECT_EQ(at(m, r.row, kJan + 1), r.feb) << r.code;
        EXPECT_EQ(at(m, r.row, kJan + 2), r.mar) << r.code;
    }
    EXPECT_EQ(m->headerData(kJan, Qt::Horizontal, Qt::DisplayRole).toString(), "Януари");
    EXPECT_EQ(m->headerData(kJan + 11, Qt::Horizontal, Qt::DisplayRole).toString(), "Декември");

    // A second filling with another period: nothing of the first is left, the first row included.
    w.DateTimePicker1->setDate(QDate(2025, 1, 1));
    w.DateTimePicker2->setDate(QDate(2026, 1, 31));
    sheet(502, 22, QDate(2025, 1, 5), 31, 1);  // January of the year before shares the column
    w.BitBtn1Click();
    EXPECT_EQ(at(m, 0, kJan), "22");
    // The period now starts in January 2025, so sheet 14, cut off before, comes in and stands
    // ahead of 11 by date.
    EXPECT_EQ(at(m, 1, kJan), "14, 11");
    // These two cells held "17, 12" and "15" after the first filling. The new period ends on 31
    // January 2026, so they have to be blanked and not merely left unwritten.
    EXPECT_EQ(at(m, 1, kJan + 2), "");
    EXPECT_EQ(at(m, 2, kJan + 1), "");
}

// The fixture's two patients exist but have no register entry, so they must not show. The two rows
// are the empty ones that follow the entries in a filled grid too.
TEST_F(MonthViewsTest, AnEmptyRegisterShowsTheHeaderAndTwoEmptyRows)
{
    TDispansOPL w(nullptr, &dm.SanvoroDB);
    w.BitBtn1Click();
    EXPECT_EQ(w.model->rowCount(), 2);
    EXPECT_EQ(w.model->columnCount(), 16);
    EXPECT_EQ(at(w.model, 0, 1), "");
}

TEST_F(MonthViewsTest, DoubleClicksOpenAndCloseTheActivitiesOverTheGridsPeriod)
{
    entry(501, 31, 1, QDate(2020, 1, 1));
    sheet(501, 11, QDate(2026, 1, 20), 31, 1);
    TDispansOPL w(nullptr, &dm.SanvoroDB);
    w.DateTimePicker1->setDate(QDate(2026, 1, 1));
    w.DateTimePicker2->setDate(QDate(2026, 12, 31));
    w.BitBtn1Click();
    // The window is looked up by name at each use instead of being kept in a pointer, because
    // closing it leads to its deletion. The lookup has to come back null right after the closing
    // click, while the object may still be waiting to be freed.
    const auto open = [&] { return w.findChild<TDispIzsledv*>("Rpl", Qt::FindDirectChildrenOnly); };

    w.StringGrid1->setCurrentIndex(w.model->index(0, 1));
    w.StringGrid1DblClick();
    ASSERT_NE(open(), nullptr);
    // The patient and the diagnosis come from the register entry behind the row, the two dates
    // from the grid's own date boxes.
    EXPECT_EQ(open()->PId, 501);
    EXPECT_EQ(open()->lmkb, 31);
    EXPECT_EQ(open()->BegDate, QDate(2026, 1, 1));
    EXPECT_EQ(open()->EndDate, QDate(2026, 12, 31));
    EXPECT_TRUE(open()->LeadCode.isEmpty());  // no over-limit warning from here
    w.StringGrid1DblClick();
    EXPECT_EQ(open(), nullptr);
    w.StringGrid1DblClick();  // a third opens it again, before the closed one is even freed
    EXPECT_NE(open(), nullptr);
    w.StringGrid1DblClick();

    w.StringGrid1->setCurrentIndex(w.model->index(1, 1));  // an empty row finds nothing
    w.StringGrid1DblClick();
    EXPECT_EQ(open(), nullptr);
}

// The period runs from October to March, across a year's end, while the columns go by month alone:
// the first year's October stands to the right of the second year's March.
TEST_F(MonthViewsTest, TheScheduleListsEveryActivePatientWithTheirProphylacticSheets)
{
    patient(503, "", "БЕЗ");  // no personal number
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, PAT_ACTIV) VALUES (504, '3001011111', 'НЕАКТИВЕН', 0)");
    sheet(501, 31, QDate(2025, 10, 3), 31, 0, 1);
    sheet(501, 32, QDate(2026, 3, 4), 31, 0, 1);
    sheet(501, 33, QDate(2026, 3, 25), 31, 0, 1);
    sheet(501, 34, QDate(2026, 4, 1), 31, 0, 1);   // after
    sheet(502, 35, QDate(2026, 1, 9), 31, 1, 0);   // not prophylactic
    sheet(504, 36, QDate(2026, 1, 9), 31, 0, 1);   // inactive patient
    addFormerPatients(dm.SanvoroDB, 200, 1000, QDate(1960, 1, 1));  // whom the view does not read

    TProfilaktGrafik w(nullptr, &dm.SanvoroDB);
    w.DateTimePicker1->setDate(QDate(2025, 10, 1));
    w.DateTimePicker2->setDate(QDate(2026, 3, 31));
    // The counters are read on either side of the filling and subtracted, so the inserts above
    // don't count. A sequential read of PATIENT would also pass over the 200 former patients; the
    // expected three are 501, 502 and 503.
    const TableReads before = tableReads(dm.SanvoroDB, "PATIENT");
    w.BitBtn1Click();
    const TableReads read = tableReads(dm.SanvoroDB, "PATIENT") - before;
    EXPECT_EQ(read.sequential, 0);
    EXPECT_EQ(read.indexed, 3);  // the registered patients, along their index
    const auto* m = w.model;
    ASSERT_EQ(m->rowCount(), 3 + 2);
    EXPECT_EQ(at(m, 0, 2), "");  // the patient without a number sorts first
    EXPECT_EQ(at(m, 1, 2), "4001011111");
    EXPECT_EQ(at(m, 2, 2), "5001011111");
    // January is column 3 in this grid, so October, nine months on, is column 12.
    EXPECT_EQ(at(m, 2, 3 + 9), "31");       // October of the first year
    EXPECT_EQ(at(m, 2, 3 + 2), "32, 33");   // March of the second
    EXPECT_EQ(at(m, 2, 3 + 3), "");
    // Sheet 35 is from January but carries the dispensary flag and not the prophylactic one, so
    // this cell stays blank.
    EXPECT_EQ(at(m, 1, 3), "");

    // Details: the row's patient over the period; a second double click closes, a row without ЕГН opens nothing.
    const auto open = [&] { return w.findChild<TProfDei*>("Rpm", Qt::FindDirectChildrenOnly); };
    w.StringGrid1->setCurrentIndex(w.model->index(2, 1));
    w.StringGrid1DblClick();
    ASSERT_NE(open(), nullptr);
    // Sheets 31, 32 and 33 are listed; 34, of 1 April, falls outside the grid's period here as
    // well.
    ASSERT_EQ(open()->model->rowCount(), 3);
    EXPECT_EQ(open()->model->item(0, 0)->text(), "31");
    EXPECT_EQ(open()->model->item(0, 1)->text(), "03.10.2025");
    EXPECT_EQ(open()->model->headerData(0, Qt::Horizontal).toString(), "Амбулаторен лист N");
    w.StringGrid1DblClick();
    EXPECT_EQ(open(), nullptr);
    w.StringGrid1->setCurrentIndex(w.model->index(0, 1));
    w.StringGrid1DblClick();
    EXPECT_EQ(open(), nullptr);
}

TEST_F(MonthViewsTest, TheMenuCommandsOpenTheirWindows)
{
    auto main = std::make_unique<TMainForm>();
    main->setDataModules(&dm, nullptr);
    mainmenu::setMainWindow(main.get());
    FormRegistry::instance().createRow(67);
    const auto shown = [](const char* name) { return mainmenu::findWindow(QString::fromLatin1(name)); };

    ASSERT_TRUE(mainmenu::run("N38"));
    QWidget* gp = shown("DispansOPL");
    ASSERT_NE(gp, nullptr);
    EXPECT_TRUE(gp->isVisible());
    // N85 and N38 lead to the same window, so the pointer has to be the one N38 opened; a second
    // instance would fail the comparison below.
    ASSERT_TRUE(mainmenu::run("N85"));  // the specialist's command shows the open one
    EXPECT_EQ(shown("DispansOPL"), gp);
    ASSERT_TRUE(mainmenu::run("N86"));
    ASSERT_NE(shown("ProfilaktGrafik"), nullptr);
    EXPECT_TRUE(shown("ProfilaktGrafik")->isVisible());
    ASSERT_TRUE(mainmenu::run("N88"));
    auto* card = FormRegistry::instance().get<TProfCard>("ProfCard");
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    card->hide();
    // Pending deletions are carried out while the main window still exists. The menu's pointer to
    // it is then cleared before main goes out of scope, or it would be left pointing at a
    // destroyed window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    mainmenu::setMainWindow(nullptr);
}

// Adds a doctor, two immunisations and a captured preview to the month views' patients. Tests fill
// the card through find(), read its text through line(), and look in previews for what printing
// would have shown.
class ProfCardTest : public MonthViewsTest {
protected:
    void SetUp() override
    {
        MonthViewsTest::SetUp();
        // The preview is a replaceable function shared by the whole class, and this one captures
        // the fixture. TearDown() has to put the real preview back, or a later print would write
        // into a destroyed object.
        TProfCard::previewFunction() = [this](const report::ReportForm& f, QWidget*) { previews.push_back(f); };
        execute("INSERT INTO DOCTORS (PROFF_ID, FIRST_NAME, FAMILI_NAME, ADDRESS, PHONE) VALUES (77, 'Вера', 'Илиева', "
                "'Русе', '082123')");
        CommonVar.DoctorId = 77;
        execute("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_NAME) VALUES (901, 'Морбили')");
        execute("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_NAME) VALUES (902, 'Тетанус')");
    }
    void TearDown() override
    {
        TProfCard::previewFunction() = [](const report::ReportForm& f, QWidget* parent) {
            report::ReportPainter::preview(f, QString(), true, parent);
        };
        MonthViewsTest::TearDown();
    }
    void find(const QString& egn)
    {
        card.Edit12->setText(egn);
        card.BitBtn1Click();
    }
    // A name the card does not hold also reads as an empty string, so comparing with "" can't tell
    // a blank line from a missing one.
    QString line(const char* name) const { return card.lines().value(QString::fromLatin1(name)); }

    // Built together with the fixture object, so before SetUp() runs; the preview hook and the
    // doctor's row are put in place after the card already exists.
    TProfCard card{nullptr, &dm.SanvoroDB};
    std::vector<report::ReportForm> previews;
};

TEST_F(ProfCardTest, AddressAndDoctorLinesArePutTogetherFromThePartsThatAreSet)
{
    struct Case {
        const char* egn;
        QVariant town, complex, street, number, blok, entrance, floor, apartment;
        const char* address;
    };
    // An empty {} is stored as NULL and its part disappears together with its label. The parts
    // bring their own leading space, so without a town the third address begins with one, and
    // floor 0 is printed because zero is a value, not a missing one.
    const Case cases[] = {
        {"1111111111", "София", "Младост", "Бор", "7", "12", "А", 3, 14, "София Младост ул. Бор N: 7 бл. 12 вх. А ет. 3 ап. 14"},
        {"2222222222", "Варна", {}, "Липа", {}, {}, {}, {}, {}, "Варна ул. Липа"},  // no street number: no " N: "
        {"3333333333", {}, {}, {}, {}, "5", {}, 0, {}, " бл. 5 ет. 0"},
    };
    int id = 600;
    for (const Case& c : cases) {
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, TOWN, HOUSE_COMPLEX, STREET, STREET_NUM, BLOK, ENTRANCE, "
                "FLOOR, APARTMENT, PAT_ACTIV) VALUES (?, ?, 'Х', ?, ?, ?, ?, ?, ?, ?, ?, 1)",
                {++id, c.egn, c.town, c.complex, c.street, c.number, c.blok, c.entrance, c.floor, c.apartment});
        find(c.egn);
        EXPECT_EQ(line(profcard::kAddress), c.address) << c.egn;
        EXPECT_EQ(line(profcard::kNumber), c.egn);
    }
    EXPECT_EQ(line(profcard::kDoctor), "Вера Илиева адр. Русе  тел. 082123");
    execute("UPDATE DOCTORS SET ADDRESS = NULL, FIRST_NAME = NULL");
    find("");  // an empty number changes only the doctor line
    // The space after the missing first name stays, while "адр." goes together with the address it
    // labels.
    EXPECT_EQ(line(profcard::kDoctor), " Илиева  тел. 082123");
    EXPECT_EQ(line(profcard::kNumber), "3333333333");
}

// The three dates lie in three different columns of three sheets: the newest in IMMUNTYPE_ID, the
// middle one in IMMUNTYPE_ID3, the oldest in IMMUNTYPE_ID2. The expected list below runs in that
// order.
TEST_F(ProfCardTest, ImmunisationsGoSlotBySlotWhateverTheirDates)
{
    execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, IMMUNTYPE_ID2) VALUES (0, 501, ?, 901)",
            {QDate(2020, 1, 1)});
    execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, IMMUNTYPE_ID3) VALUES (0, 501, ?, 902)",
            {QDate(2024, 5, 6)});
    execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, IMMUNTYPE_ID) VALUES (0, 501, ?, 902)",
            {QDate(2025, 2, 3)});
    find("5001011111");
    EXPECT_EQ(card.Edit11->text(), "АНА ПЕТРОВ ИВАНОВ");
    EXPECT_EQ(card.Memo1->toPlainText(), "03.02.2025 - Тетанус; \n06.05.2024 - Тетанус; \n01.01.2020 - Морбили; ");
    // The printed line runs on where the memo breaks: two spaces follow an entry instead of a
    // space and a line break, and the heading stands in front.
    EXPECT_EQ(line(profcard::kImmunisations), "Проведени имунизации и реимунизации по дати : 03.02.2025 - Тетанус;  "
                                              "06.05.2024 - Тетанус;  01.01.2020 - Морбили;  ");
}

TEST_F(ProfCardTest, MeasuresFollowTheirBoxesAndStayWithTheirPatient)
{
    find("5001011111");
    // The lines are rebuilt as soon as a box changes, with no new search. A line whose boxes are
    // all empty keeps its blank form, to be filled in by hand.
    card.Edit2->setText("31");  // the weight alone
    EXPECT_EQ(line(profcard::kWeight), "Телесна маса :  31 кг.");
    EXPECT_EQ(line(profcard::kHeight), profcard::blankLines().value(profcard::kHeight));
    card.Edit1->setText("134");
    card.Edit3->setText("52");
    EXPECT_EQ(line(profcard::kHeight), "Ръст:  134 см.          Менархе.............");
    // One filled box is enough to replace the whole blank line; the chest measure, not given,
    // keeps its label with nothing before "см.".
    EXPECT_EQ(line(profcard::kCircumference), "Обиколка на тяло: глава :  52см.   гръдна обиколка :   см.");

    find("5001011111");  // the same patient again keeps them
    EXPECT_EQ(card.Edit2->text(), "31");
    find("4001011111");  // another patient's card starts without them
    EXPECT_EQ(card.Edit2->text(), "");
    EXPECT_EQ(line(profcard::kWeight), profcard::blankLines().value(profcard::kWeight));

    card.BitBtn2Click();
    ASSERT_EQ(previews.size(), 1u);
    const report::Element* name = previews.back().element(profcard::kName);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text, "БОРИС ПЕТРОВ ИВАНОВ");
    const report::Element* box = previews.back().element(profcard::kImmunisations);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->wordWrap);
    EXPECT_DOUBLE_EQ(box->rect.width(), 177.5);
    EXPECT_DOUBLE_EQ(box->rect.height(), 29.1);
    EXPECT_EQ(box->font.pointSize, 9);

    const QByteArray bin = qgetenv("QUORVEL_TEST_BIN_DIR");
    const QString pdf = QDir(bin.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(bin)).filePath("prophylaxis-card.pdf");
    // The captured form is written to a real PDF and its text read back, which shows that the
    // Cyrillic ends up in the file as text and not just as shapes. A missing pdftotext fails the
    // test rather than skipping it.
    ASSERT_TRUE(report::ReportPainter::writePdf(previews.back(), pdf));
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty()) FAIL() << "pdftotext is not installed (scripts/install-deps.sh installs poppler-utils)";
    QProcess p;
    p.start(pdftotext, {"-enc", "UTF-8", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(test::kSlowMachineMs));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* t : {"Лична здравно-профилактична карта", "БОРИС ПЕТРОВ ИВАНОВ", "4001011111", "Вера Илиева",
                          "Проведени имунизации и реимунизации по дати", "Индивидуална работа за предотвратяването им"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(t))) << t;
}

TEST_F(ProfCardTest, AnUnknownNumberIsSaidAndNoEmptyCardPrints)
{
    // Printing before any search gives one message and no preview. After an unknown number the
    // card does hold that number, yet the second attempt below must still print nothing.
    card.BitBtn2Click();
    EXPECT_TRUE(previews.empty());
    ASSERT_EQ(messages.records.size(), 1u);
    find("9999999999");
    EXPECT_EQ(messages.records.size(), 2u);
    EXPECT_TRUE(messages.texts().back().contains("9999999999"));
    EXPECT_EQ(line(profcard::kNumber), "9999999999");
    EXPECT_EQ(line(profcard::kName), "");
    EXPECT_EQ(line(profcard::kImmunisations), "Проведени имунизации и реимунизации по дати : ");
    card.BitBtn2Click();
    EXPECT_TRUE(previews.empty());
}

}  // namespace
