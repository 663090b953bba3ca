// The drug protocol's two pages: the first page's boxes and fields from a fixture of the rows the print reads, the
// buttons of the examination window through the preview, the test print, and both pages read back from PDF.
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include "examination/AmbListPrint.h"
#include "examination/ExamFixture.h"
#include "examination/PrescriptionHooks.h"
#include "fixtures/DrugFixture.h"
#include "fixtures/Timing.h"
#include "platform/report/ReportPainter.h"
#include "prescriptions/ProtocolPrint.h"
#include "prescriptions/ProtocolReport.h"
#include "prescriptions/Registration.h"
#include "shell/TestPrints.h"

namespace quorvel::test {
namespace {

QString textOf(const report::ReportForm& f, const char* name)
{
    const report::Element* e = f.element(QLatin1String(name));
    // A missing element fails the test here, and the empty string lets the remaining checks run.
    // enabled() below gives false for a missing element without reporting it.
    EXPECT_NE(e, nullptr) << name;
    return e ? e->text : QString();
}

bool enabled(const report::ReportForm& f, const char* name)
{
    const report::Element* e = f.element(QLatin1String(name));
    return e && e->enabled;
}

QString pdfText(const report::ReportForm& f, const QString& file)
{
    if (!report::ReportPainter::writePdf(f, file)) return QStringLiteral("<no pdf>");
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), {"-enc", "UTF-8", "-layout", file, "-"});
    // An empty result also covers a tool that could not be started, so the callers check that
    // pdftotext is installed before they call this.
    if (!p.waitForFinished(test::kSlowMachineMs)) return {};
    // pdftotext gives runs of blanks back as one; compare words.
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

protocolprint::ProtocolData fixture()
{
    protocolprint::ProtocolData d;
    d.patient = {{"EGN", "8403054567"}, {"NAME", "ИВАН"}, {"SECOND_NAME", "ПЕТРОВ"}, {"FAMILI_NAME", "ИВАНОВ"},
                 {"LOC_RZOK", "22"}, {"HELT_REGION", "07"}, {"BORN_DATE", QDate(1984, 3, 5)}, {"TOWN", "София"},
                 {"SEX", "М"}, {"RP_BOOK_NUM", "0012345"}};
    d.doctor = {{"FIRST_NAME", "Мария"}, {"SECOND_NAME", "Н."}, {"FAMILI_NAME", "Колева"}, {"REG_PROFF_NUM", "2300000001"},
                {"UNIC_DOC_ID", "0400000123"}, {"ZAM_DOC_UIN", "0400000999"}, {"SEC_DOCNAME", "Д-р Заместник"},
                {"PRACTIC_NAME", "ИППМП Здраве"}};
    // MED2_ID is left out while MED_PERIOD2 is filled, so a test can show that a period's text
    // alone does not switch its field on.
    d.protocol = {{"PROT_ID", 5}, {"PROT_NUM", 17}, {"PROT_DATE", QDate(2024, 3, 5)}, {"FOR_PERIOD", 6},
                  {"MKB_CODE", "J45.0"}, {"DESEAS_NAME", "Астма"}, {"MED1_ID", 101}, {"MED3_ID", 104},
                  {"DAY_DOZE1", "2x1"}, {"MONTH_DOZE1", "60"}, {"MED_PERIOD1", "6 (шест)"}, {"TOTAL_MED_1", "12 оп."},
                  {"MED_PERIOD2", "6 (шест)"}, {"MED_PERIOD3", "6 (шест)"}, {"DAY_DOZE3", "1x1"}, {"ALL_QUALITY", "18 оп."}};
    d.drugs[0] = {{"SELL_NAME", "Zetamol"}, {"MED_FORM", "tabl."}, {"QUANT_MED_MAT", "10 mg"}, {"PACK", "x30"},
                  {"NZOK_COD", "AB101"}};
    // Drug III has no form and no pack; its expected line is "Betapress, 5 mg", with no empty
    // places between commas. drugs[1] stays empty for the missing drug II.
    d.drugs[2] = {{"SELL_NAME", "Betapress"}, {"QUANT_MED_MAT", "5 mg"}, {"NZOK_COD", "AB104"}};
    return d;
}

TEST(ProtocolPrintRules, IcdParts)
{
    // The code is cut at the dot, not at a fixed position: A1.23 gives A1 and 23. A zero after
    // another digit is dropped, so M05.80 gives 8, but the single zero of J45.0 stays.
    const struct {
        const char *code, *before, *after;
    } cases[] = {{"E11", "E11", ""}, {"J45.0", "J45", "0"}, {"M05.80", "M05", "8"}, {"", "", ""}, {"A1.23", "A1", "23"}};
    for (const auto& c : cases) {
        const auto [b, a] = protocolprint::icdParts(QString::fromLatin1(c.code));
        EXPECT_EQ(b, QString::fromLatin1(c.before)) << c.code;
        EXPECT_EQ(a, QString::fromLatin1(c.after)) << c.code;
    }
}

// The first page as a table of its labels, drugs I and III only; then the substitute doctor.
TEST(ProtocolPrintRules, FirstPageFill)
{
    TLekProtRep page;
    protocolprint::fill(page, fixture(), QDate(2024, 3, 5), false);
    const report::ReportForm& f = page.form();
    // Boxed fields carry a blank after each character, so region 22 becomes "2 2 ", while the book
    // number in QRLabel14 stays unspaced. The age in QRLabel4 is 40 because the examination falls
    // on the fortieth birthday. The date is spread over QRLabel100 to 102 as day, month and year,
    // and the diagnosis J45.0 over QRLabel104 and 105.
    const struct {
        const char *name, *text;
    } labels[] = {
        {"QRLabel1", "8 4 0 3 0 5 4 5 6 7 "}, {"QRLabel2", "2 2 "},        {"QRLabel3", "0 7 "},
        {"QRLabel4", "4 0 "},                 {"QRLabel14", "0012345"},    {"QRLabel5", "2 3 0 0 0 0 0 0 0 1 "},
        {"QRLabel6", "0 4 0 0 0 0 0 1 2 3 "}, {"QRLabel100", "0 5 "},      {"QRLabel101", "0 3 "},
        {"QRLabel102", "2 0 2 4 "},           {"QRLabel104", "J 4 5 "},    {"QRLabel105", "0 "},
        {"QRLabel8", "A B 1 0 1 "},           {"QRLabel9", "Zetamol, tabl., 10 mg, x30"},
        {"QRLabel10", ""},                    {"QRLabel11", ""},           {"QRLabel12", "A B 1 0 4 "},
        {"QRLabel13", "Betapress, 5 mg"},     {"QRDBText14", "Мария"},     {"QRDBText16", "Колева"},
        {"QRDBText19", "17"},                 {"QRDBText21", "6 (шест)"},  {"QRDBText22", "Астма"},
        {"QRDBText24", "2x1"},                {"QRDBText13", "12 оп."},    {"QRDBText31", ""},
        {"QRDBText30", "1x1"},                {"QRDBText35", "18 оп."},    {"QRDBText1", "ИВАН"},
        {"QRDBText17", "ИППМП Здраве"},
    };
    for (const auto& l : labels) EXPECT_EQ(textOf(f, l.name), QString::fromUtf8(l.text)) << l.name;
    EXPECT_TRUE(enabled(f, "QRDBText26"));
    EXPECT_FALSE(enabled(f, "QRDBText29")) << "drug II's period stays off";
    EXPECT_TRUE(enabled(f, "QRDBText32"));

    // A second page object, so nothing from the first fill can carry over. With the flag set, the
    // boxes take ZAM_DOC_UIN instead of UNIC_DOC_ID, and SEC_DOCNAME goes whole into the first
    // name field; the two fields after it are therefore off.
    TLekProtRep substitute;
    protocolprint::fill(substitute, fixture(), QDate(2024, 3, 5), true);
    EXPECT_EQ(textOf(substitute.form(), "QRLabel6"), "0 4 0 0 0 0 0 9 9 9 ");
    EXPECT_EQ(textOf(substitute.form(), "QRDBText14"), "Д-р Заместник");
    EXPECT_FALSE(enabled(substitute.form(), "QRDBText15"));
    EXPECT_FALSE(enabled(substitute.form(), "QRDBText16"));

    // A protocol without a diagnosis prints the rest; a patient without a birth date has no age.
    protocolprint::ProtocolData bare = fixture();
    // Removing the keys changes this copy alone, since fixture() returns a new value on each call.
    // The checks below pair the emptied fields with the protocol number and drug I's code, which
    // must still print.
    bare.protocol.remove("MKB_CODE");
    bare.protocol.remove("DESEAS_NAME");
    bare.patient.remove("BORN_DATE");
    TLekProtRep empty;
    protocolprint::fill(empty, bare, QDate(2024, 3, 5), false);
    EXPECT_EQ(textOf(empty.form(), "QRLabel104"), "");
    EXPECT_EQ(textOf(empty.form(), "QRDBText22"), "");
    EXPECT_EQ(textOf(empty.form(), "QRLabel4"), "");
    EXPECT_EQ(textOf(empty.form(), "QRDBText19"), "17");
    EXPECT_EQ(textOf(empty.form(), "QRLabel8"), "A B 1 0 1 ");
}

// The age is the number of full years on the examination date: one day before the birthday gives
// 39, the day itself 40. Someone born on 29 February is still 0 on 28 February 2001 and turns 1 on
// 1 March. Ages below ten take one box, with no leading zero.
TEST(ProtocolPrintRules, AgeOnTheExaminationDate)
{
    const struct {
        QDate born, examined;
        const char* age;
    } cases[] = {
        {QDate(1984, 3, 5), QDate(2024, 3, 5), "4 0 "},  {QDate(1984, 3, 5), QDate(2024, 3, 4), "3 9 "},
        {QDate(2001, 1, 1), QDate(2002, 1, 1), "1 "},    {QDate(2001, 1, 1), QDate(2001, 12, 31), "0 "},
        {QDate(2000, 2, 29), QDate(2001, 2, 28), "0 "},  {QDate(2000, 2, 29), QDate(2001, 3, 1), "1 "},
    };
    for (const auto& c : cases) {
        // Data and page are made anew for each case, so one case's age cannot show in the next.
        protocolprint::ProtocolData d = fixture();
        d.patient["BORN_DATE"] = c.born;
        TLekProtRep page;
        protocolprint::fill(page, d, c.examined, false);
        EXPECT_EQ(textOf(page.form(), "QRLabel4"), QString::fromLatin1(c.age)) << c.examined.toString().toStdString();
    }
}

// Drives the protocol buttons of a real examination window over a seeded database and collects
// each previewed page in previews. The preview function and hooks are shared beyond one test, so
// SetUp saves the former and TearDown restores it and clears the hooks.
class ProtocolPrintTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        // The seeding helper gets its way to the database as a callback, so its statements run
        // through this fixture's execute().
        seedDrugs([this](const QString& sql, const QVariantList& p) { execute(sql, p); });
        seedPracticeWithPatient(QStringLiteral("8403054567"));
        // The updates need patient 40 and doctor 3 to exist already, so they come after the
        // seeding; an UPDATE that matches no row changes nothing. The birth date gives age 40 on
        // the examination date used below.
        execute("UPDATE PATIENT SET BORN_DATE = ?, LOC_RZOK = '22', HELT_REGION = '07' WHERE PATIENT_ID = 40",
                {QDate(1984, 3, 5)});
        execute("UPDATE DOCTORS SET UNIC_DOC_ID = '0400000123', FIRST_NAME = ?, FAMILI_NAME = ? WHERE PROFF_ID = 3",
                {QStringLiteral("Мария"), QStringLiteral("Колева")});
        registerPrescriptionsObjects();
        saved = AmbListPrint::previewFunction();
        AmbListPrint::previewFunction() = [this](const report::ReportForm& f, const QString&, QWidget*) {
            previews.push_back(f);
        };
        // With the substitute flag off, the doctor's own number 0400000123 is expected in the
        // boxes.
        CommonVar.SubstituteDoctor = false;
    }
    void TearDown() override
    {
        // The recorder captures this fixture and must not stay in place after it is gone.
        AmbListPrint::previewFunction() = saved;
        prescriptionhooks::openProtocol() = nullptr;
        prescriptionhooks::printProtocol() = nullptr;
        testprints::reset();
        ExamWindowTestBase::TearDown();
    }
    int protocol(const QVariant& diag, const QVariant& med1, const QVariant& med2, const QVariant& med3)
    {
        // A null QVariant leaves that diagnosis or drug column empty. The three periods are filled
        // even for an absent drug, so whether a period shows must depend on the drug. The id comes
        // from RETURNING, not from the 0 sent in.
        return execute("INSERT INTO MED_PROT (PROT_ID, PROT_NUM, PROT_DATE, FOR_PERIOD, DIAG_ID, MED1_ID, MED2_ID, "
                       "MED3_ID, MED_PERIOD1, MED_PERIOD2, MED_PERIOD3, DAY_DOZE1) VALUES (0, 31, ?, 6, ?, ?, ?, ?, ?, ?, ?, "
                       "'2x1') RETURNING PROT_ID",
                       {QDate(2024, 3, 5), diag, med1, med2, med3, "6 (шест)", "6 (шест)", "6 (шест)"})
            .toInt();
    }
    QString file(const char* name) { return home.file(QLatin1String(name)); }

    AmbListPrint::PreviewFunction saved;
    // One entry for each page, in the order the pages were previewed.
    std::vector<report::ReportForm> previews;
};

// Each button prints its own protocol, needs no saved sheet, and does nothing while its link is empty. Both pages
// come out in order, on fresh pages: a drug's period switched on by one print does not show on the next.
TEST_F(ProtocolPrintTest, ButtonsPrintBothPagesOfTheirProtocol)
{
    // The protocol with three drugs is printed first and the one without drug II second; in this
    // order, a page reused between prints would still show drug II.
    const int full = protocol(12, 101, 103, 104);
    const int partial = protocol(12, 101, QVariant(), 104);
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    w->setFieldValue("PATIENT_ID", 40);
    w->setFieldValue("OBSERV_DATA", QDate(2024, 3, 5));
    w->setFieldValue("MED_PROTOK", full);
    // This button belongs to MED_PROTOK2, which is not set yet; the click must not fall back to
    // the protocol in MED_PROTOK.
    child<QPushButton>(w, "BitBtn18")->click();
    EXPECT_TRUE(previews.empty()) << "protocol 2 is empty";
    child<QPushButton>(w, "BitBtn49")->click();
    // The assertion stops the test here, because the lines below read both entries by index.
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(textOf(previews[0], "QRLabel10"), "A B 1 0 3 ");
    EXPECT_TRUE(enabled(previews[0], "QRDBText29"));
    // Asks the form directly, since textOf() would report the missing element as a failure.
    EXPECT_EQ(previews[1].element("QRLabel1"), nullptr) << "the second page carries printed text only";
    w->setFieldValue("MED_PROTOK2", partial);
    // Cleared so that the next count covers the second click alone. MED_PROTOK still holds the
    // full protocol, so the pages also show which link the button reads.
    previews.clear();
    child<QPushButton>(w, "BitBtn18")->click();
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(textOf(previews[0], "QRLabel10"), "");
    EXPECT_FALSE(enabled(previews[0], "QRDBText29"));
    EXPECT_EQ(textOf(previews[0], "QRLabel4"), "4 0 ");
    EXPECT_EQ(textOf(previews[0], "QRLabel6"), "0 4 0 0 0 0 0 1 2 3 ");

    // Checked before the first pdfText() call, which would otherwise return an empty string and
    // make the text checks below fail without saying why. A machine without the tool fails the
    // test instead of skipping it.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) FAIL() << "pdftotext is not installed (scripts/install-deps.sh installs poppler-utils)";
    const QString one = pdfText(previews[0], file("protocol1.pdf"));
    for (const char* t : {"ПРОТОКОЛ ЗА ПРЕДПИСВАНЕ НА ЛЕКАРСТВА, ЗАПЛАЩАНИ ОТ НЗОК/РЗОК", "ЕГН(ЛНЧ) на пациента",
                          "Zetamol", "Betapress", "Есенциална хипертония", "РЕШЕНИЕ НА КОМИСИЯ ЗА ЕКСПЕРТИЗА",
                          "Мария", "6 (шест)", "2x1"})
        EXPECT_TRUE(one.contains(QString::fromUtf8(t))) << t << "\n" << one.toStdString();
    // The page read here is that of the partial protocol, whose second drug is empty.
    EXPECT_FALSE(one.contains("Cardiox"));
    const QString two = pdfText(previews[1], file("protocol2.pdf"));
    for (const char* t : {"Становище:", "Външен експерт:", "Членове", "Заверка от РЗОК при получена заповед от НЗОК:",
                          "номерът е \"30\"", "(подпис и печат на аптеката)"})
        EXPECT_TRUE(two.contains(QString::fromUtf8(t))) << t << "\n" << two.toStdString();
    // count() is case-sensitive, so the lower-case word in the signature line checked above is not
    // counted among the six.
    EXPECT_EQ(two.count("АПТЕКА"), 6);
    // The test deletes the window itself, while the data module it was opened with still exists.
    delete w;
}

// "Тест печат" of "Лекарствен протокол": the empty first page in the preview, with no drug period switched on.
TEST_F(ProtocolPrintTest, TestPrintIsTheEmptyFirstPage)
{
    ASSERT_TRUE(testprints::hasBlank(DocKind::MedProt));
    EXPECT_EQ(testprints::output(DocKind::MedProt), testprints::Output::Preview);
    const auto blank = testprints::makeBlank(DocKind::MedProt);
    // The blank is dereferenced from here on, so a null result has to end the test.
    ASSERT_NE(blank, nullptr);
    for (const char* n : {"QRDBText26", "QRDBText29", "QRDBText32"}) EXPECT_FALSE(enabled(*blank, n)) << n;
    // textOf() also fails when the element is missing. The second page has no QRLabel1, so this
    // shows that the blank is the first page and that its boxes are empty.
    EXPECT_EQ(textOf(*blank, "QRLabel1"), "");
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) FAIL() << "pdftotext is not installed (scripts/install-deps.sh installs poppler-utils)";
    const QString t = pdfText(*blank, file("blank.pdf"));
    // The form's printed wording must be there even though no protocol was filled in.
    EXPECT_TRUE(t.contains("УТОЧНЕНА ТЕРАПИЯ (вид, схема и срок на лечение)")) << t.toStdString();
    EXPECT_TRUE(t.contains("Общо количество за срока на действие на протокола"));
}

}  // namespace
}  // namespace quorvel::test
