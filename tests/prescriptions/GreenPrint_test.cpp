// The green prescription's print: every data label of the green blank from the stored row, the dosage with its
// days in words, the substitution boxes for each stored value, the strike-outs, the patient without a personal
// number and the age around a birthday, the warnings and the stop; then the button over a stored examination, its
// refusals and its preview on the green printer with the green offsets, and the filled blank as PDF.
#include "PrintPagesFixture.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include "fixtures/Timing.h"
#include "platform/report/ReportPainter.h"
#include "prescriptions/GreenPrint.h"
#include "prescriptions/PrescriptionPrint.h"

namespace quorvel::test {
namespace {

using greenprint::GreenData;

QString textOf(const report::ReportForm& f, const char* name)
{
    const report::Element* e = f.element(QLatin1String(name));
    return e ? e->text : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}
bool on(const report::ReportForm& f, const char* name)
{
    const report::Element* e = f.element(QLatin1String(name));
    return e && e->enabled;
}

GreenData fixtureData()
{
    GreenData d;
    d.sheet = {{"AMBULATLIST_NUM", 507}, {"OBSERV_DATA", QDate(2024, 3, 4)}};
    d.patient = {{"NAME", "ИВАН"}, {"SECOND_NAME", QVariant()}, {"FAMILI_NAME", "ИВАНОВ"}, {"EGN", "8512151234"},
                 {"BORN_DATE", QDate(1985, 12, 15)}, {"TOWN", "Плевен"}, {"BLOK", "12"}, {"APARTMENT", 5}};
    d.doctor = {{"UNIC_DOC_ID", "2300011111"}, {"FIRST_NAME", "Георги"}, {"FAMILI_NAME", "Стоянов"},
                {"PHONE", "064800800"}, {"REG_PROFF_NUM", "1522111222"}};
    d.green = {{"GRREP_ID", 5},          {"MKB_CODE", "F41.2"},       {"MEDECINE1", "DIAZEPAM"},
               {"PACK1", "2 (две) опаковки"}, {"SIGNATURE1", "1x1"}, {"NUMDAYS1", 30},
               {"GENER_ZAM1", 1},        {"MEDECINE2", "ALPRAZOLAM"}, {"PACK2", "1"},
               {"SIGNATURE2", QVariant()}, {"NUMDAYS2", 30},         {"GENER_ZAM2", 0},
               {"MEDECINE3", QVariant()}, {"GENER_ZAM3", QVariant()}};
    return d;
}

class GreenFillTest : public ::testing::Test {
protected:
    ui::RecordingSink messages;
};

}  // namespace

// Every label of the blank for one green prescription of two drugs.
TEST_F(GreenFillTest, EveryLabelFromTheStoredRow)
{
    const auto f = greenprint::fillForm(fixtureData(), false);
    ASSERT_TRUE(f);
    const struct {
        const char *label, *text;
    } cases[] = {
        {"QRLabel36", "0 4 "},         {"QRLabel37", "0 3 "},
        {"QRLabel38", "2 0 2 4 "},     {"QRLabel40", "ИВАН  ИВАНОВ"},
        {"QRLabel43", "Плевен"},       {"QRLabel44", "8 5 1 2 1 5 1 2 3 4 "},
        {"QRLabel45", "12  5"},        {"QRLabel42", "3 8 "},
        {"QRLabel53", "2 3 0 0 0 1 1 1 1 1 "}, {"QRLabel46", "Георги"},
        {"QRLabel47", "Стоянов"},      {"QRLabel48", "064800800"},
        {"QRLabel5", "1 5 2 2 1 1 1 2 2 2 "}, {"QRLabel12", "F 4 1 . 2 "},
        {"QRLabel16", "DIAZEPAM"},     {"QRLabel17", "2 (две) опаковки"},
        {"QRLabel18", "1x1 за 30 (тридесет) дни"},
        {"QRLabel14", "X"},            {"QRLabel15", ""},
        {"QRLabel21", "ALPRAZOLAM"},   {"QRLabel22", "1"},
        {"QRLabel23", ""},  // days without a dosage print nothing
        {"QRLabel24", ""},             {"QRLabel25", "X"},
        {"QRLabel30", ""},             {"QRLabel31", ""},
        {"QRLabel32", ""},             {"QRLabel33", ""},
        {"QRLabel34", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(textOf(*f, c.label), QString::fromUtf8(c.text)) << c.label;
    // Only data print: the drug codes stay off, only the empty third row is struck out.
    for (const char* n : {"QRLabel11", "QRLabel19", "QRLabel27", "QRImage2", "QRImage1"}) EXPECT_FALSE(on(*f, n)) << n;
    EXPECT_TRUE(on(*f, "QRImage3"));
    EXPECT_TRUE(messages.records.empty());
}

// The substitution boxes for each value a drug may hold, and the strike-out of a row without a name.
TEST_F(GreenFillTest, SubstitutionBoxesAndStrikeOuts)
{
    const struct {
        QVariant value;
        const char *yes, *no;
    } cases[] = {{1, "X", ""}, {0, "", "X"}, {2, "", "X"}, {QVariant(), "", ""}};
    for (const auto& c : cases) {
        GreenData d = fixtureData();
        for (int k = 1; k <= 3; ++k) d.green.insert(QStringLiteral("GENER_ZAM%1").arg(k), c.value);
        d.green.insert("MEDECINE1", QVariant());
        d.green.insert("MEDECINE3", "TRAMADOL");
        const auto f = greenprint::fillForm(d, false);
        ASSERT_TRUE(f);
        for (const auto& [yes, no] : {std::pair{"QRLabel14", "QRLabel15"}, {"QRLabel24", "QRLabel25"},
                                      {"QRLabel33", "QRLabel34"}}) {
            EXPECT_EQ(textOf(*f, yes), c.yes) << c.value.toString().toStdString();
            EXPECT_EQ(textOf(*f, no), c.no) << c.value.toString().toStdString();
        }
        EXPECT_TRUE(on(*f, "QRImage2"));
        EXPECT_FALSE(on(*f, "QRImage1"));
        EXPECT_FALSE(on(*f, "QRImage3"));
    }
}

// The age in completed years on the examination's date; no personal number prints neither number nor age; a
// number without a birth date stops; a missing date is told and its boxes print empty.
TEST_F(GreenFillTest, AgePersonalNumberAndDate)
{
    const struct {
        QVariant egn;
        QDate born;
        QDate on;
        const char* age;
    } cases[] = {
        {"8506151234", {1985, 6, 15}, {2024, 6, 14}, "3 8 "},
        {"8506151234", {1985, 6, 15}, {2024, 6, 15}, "3 9 "},
        {"0442291234", {2004, 2, 29}, {2023, 2, 28}, "1 8 "},  // a common year: the birthday is 1 March
        {"0442291234", {2004, 2, 29}, {2023, 3, 1}, "1 9 "},
        {QVariant(), {1985, 6, 15}, {2024, 6, 15}, ""},
    };
    for (const auto& c : cases) {
        GreenData d = fixtureData();
        d.patient.insert("EGN", c.egn);
        d.patient.insert("BORN_DATE", c.born);
        d.sheet.insert("OBSERV_DATA", c.on);
        const auto f = greenprint::fillForm(d, false);
        ASSERT_TRUE(f);
        EXPECT_EQ(textOf(*f, "QRLabel42"), QString::fromUtf8(c.age)) << c.on.toString().toStdString();
        if (c.egn.isNull()) {
            EXPECT_EQ(textOf(*f, "QRLabel44"), "");
        }
    }
    EXPECT_TRUE(messages.records.empty());

    GreenData d = fixtureData();
    d.sheet.insert("OBSERV_DATA", QVariant());
    const auto undated = greenprint::fillForm(d, false);
    ASSERT_TRUE(undated);
    EXPECT_EQ(messages.texts(), QStringList({greenprint::kNoSheetDate}));
    EXPECT_EQ(messages.records[0].caption, "Внимание!");
    for (const char* n : {"QRLabel36", "QRLabel37", "QRLabel38", "QRLabel42"}) EXPECT_EQ(textOf(*undated, n), "") << n;

    messages.records.clear();
    d = fixtureData();
    d.patient.insert("BORN_DATE", QVariant());
    EXPECT_EQ(greenprint::fillForm(d, false), nullptr);
    EXPECT_EQ(messages.texts(), QStringList({prescriptionprint::kBadBirthDate}));
}

// A substitute doctor without his details: both warnings, the print goes on with the boxes empty.
TEST_F(GreenFillTest, SubstituteDoctor)
{
    GreenData d = fixtureData();
    const auto warned = greenprint::fillForm(d, true);
    ASSERT_TRUE(warned);
    EXPECT_EQ(messages.texts(), QStringList({"Не е въведен УИН на заместващия лекар!",
                                             "Не е въведено името на заместващия лекар!"}));
    for (const char* n : {"QRLabel53", "QRLabel46", "QRLabel47"}) EXPECT_EQ(textOf(*warned, n), "") << n;
    messages.records.clear();
    d.doctor.insert("ZAM_DOC_UIN", "2300099999");
    d.doctor.insert("SEC_DOCNAME", "Мария Колева");
    const auto f = greenprint::fillForm(d, true);
    EXPECT_TRUE(messages.records.empty());
    EXPECT_EQ(textOf(*f, "QRLabel53"), "2 3 0 0 0 9 9 9 9 9 ");
    EXPECT_EQ(textOf(*f, "QRLabel46"), "Мария Колева");
    EXPECT_EQ(textOf(*f, "QRLabel47"), "");
}

namespace {

class GreenPrintTest : public PrintPagesTest {
protected:
    int greenRow(const QVariantMap& values)
    {
        QStringList columns{"GRREP_ID"}, marks{"?"};
        QVariantList params{0};
        for (auto it = values.begin(); it != values.end(); ++it) {
            columns << it.key();
            marks << "?";
            params << it.value();
        }
        return execute(QStringLiteral("INSERT INTO GREENRECEPT (%1) VALUES (%2) RETURNING GRREP_ID")
                           .arg(columns.join(", "), marks.join(", ")),
                       params)
            .toInt();
    }
};

QString outputFolder()
{
    const QByteArray bin = qgetenv("QUORVEL_TEST_BIN_DIR");
    return bin.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(bin);
}

}  // namespace

// The button previews the stored green row on the green printer with the green offsets, and the filled blank
// reads back from its PDF.
TEST_F(GreenPrintTest, PreviewOfTheStoredRow)
{
    const int green = greenRow({{"MEDECINE1", "DIAZEPAM"}, {"PACK1", "2 (две) опаковки"}, {"SIGNATURE1", "1x1"},
                                {"NUMDAYS1", 30}, {"GENER_ZAM1", 1}, {"MKB_ID", 12}});
    open(storedSheet({}, {{"GREENRP_ID", green}}));
    click("GreenPrnBtn");
    ASSERT_EQ(previews.size(), 1u) << messages.texts().join(" / ").toStdString();
    const report::ReportForm& f = previews[0].form;
    EXPECT_EQ(previews[0].printer, "Зелени");
    EXPECT_EQ(f.offsetLeft(), 4);
    EXPECT_EQ(f.offsetTop(), 4);
    EXPECT_EQ(text(f, "QRLabel16"), "DIAZEPAM");
    EXPECT_EQ(text(f, "QRLabel18"), "1x1 за 30 (тридесет) дни");
    EXPECT_EQ(text(f, "QRLabel12"), "I 1 0 ");
    EXPECT_EQ(text(f, "QRLabel36"), "0 4 ");
    EXPECT_TRUE(enabled(f, "QRImage1"));
    EXPECT_TRUE(enabled(f, "QRImage3"));
    EXPECT_TRUE(printed.empty());
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();

    const QString pdf = QDir(outputFolder()).filePath("recept-green-filled.pdf");
    ASSERT_TRUE(report::ReportPainter::writePdf(f, pdf));
    ASSERT_TRUE(report::ReportPainter::renderPage(f, 0, 150).save(QDir(outputFolder()).filePath("recept-green-filled.png")));
    const QString tool = QStandardPaths::findExecutable("pdftotext");
    if (tool.isEmpty()) FAIL() << "pdftotext is not installed (scripts/install-deps.sh installs poppler-utils)";
    QProcess p;
    p.start(tool, {"-enc", "UTF-8", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(test::kSlowMachineMs));
    const QString t = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    for (const char* s : {"DIAZEPAM", "1x1 за 30 (тридесет) дни", "ИВАН ПЕТРОВ ИВАНОВ", "Георги"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s << " in " << t.toStdString();
    // Only data: none of the layout's own captions or design texts.
    for (const char* s : {"ЗЕЛЕНА РЕЦЕПТА", "QRLabel", "0 0 0 0"}) EXPECT_FALSE(t.contains(QString::fromUtf8(s))) << s;
}

// No green prescription, a link given and not saved, a new sheet, and a link to a row that is gone: told, nothing
// previewed.
TEST_F(GreenPrintTest, Refusals)
{
    const int green = greenRow({{"MEDECINE1", "DIAZEPAM"}});
    open(storedSheet({}));
    click("GreenPrnBtn");
    EXPECT_EQ(messages.texts(), QStringList({greenprint::kNotCreated}));
    EXPECT_EQ(messages.records[0].caption, "Внимание");

    messages.records.clear();
    ASSERT_TRUE(window->setFieldValue("GREENRP_ID", green));
    click("GreenPrnBtn");
    EXPECT_EQ(messages.texts(), QStringList({prescriptionprint::kMustSave}));

    messages.records.clear();
    window = TMDIChild::CreateExamWindow(nullptr, &dm);
    window->setFieldValue("GREENRP_ID", green);
    click("GreenPrnBtn");
    EXPECT_EQ(messages.texts(), QStringList({prescriptionprint::kMustSave}));

    messages.records.clear();
    open(storedSheet({}, {{"GREENRP_ID", green + 100}}));
    click("GreenPrnBtn");
    EXPECT_EQ(messages.texts(), QStringList({greenprint::kNotCreated}));
    EXPECT_TRUE(previews.empty());
}

}  // namespace quorvel::test

namespace quorvel::test {

// In help mode "Зелена Rp П-т" only plays its help; "Рецептурна кн." has none and builds its page as ever.
TEST_F(PrintPagesTest, HelpModeHelpsOnlyOnTheGreenButton)
{
    const int green = execute("INSERT INTO GREENRECEPT (GRREP_ID, MEDECINE1) VALUES (0, 'DIAZEPAM') RETURNING GRREP_ID").toInt();
    open(storedSheet({}, {{"GREENRP_ID", green}}));
    setHelpMode(true);
    click("GreenPrnBtn");
    EXPECT_TRUE(previews.empty());
    click("BitBtn71");
    setHelpMode(false);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].printer, "Листи");
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
}

}  // namespace quorvel::test
