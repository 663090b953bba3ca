// The printed sick-leave sheet as a page model: the day count in words, the boxes and marks filled from a row as a
// table, the empty form of the test print and the filled form as PDFs.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/report/ReportPainter.h"
#include "referrals/ReferralPrint.h"
#include "referrals/SickLeaveReport.h"
#include "shell/TestPrints.h"

using namespace quorvel;

namespace {

// Checks the printed sick-leave sheet through its page model. One complete database-style row is
// copied for each table case, changed by that case's lambda, passed to TBolnichQRep::fill together
// with the marks, and read back label by label through text(). The last test takes an empty blank
// from the shared testprints registry and a filled report, measures both against the page, then
// writes them as PDF and PNG. The text of the PDFs is compared only where the pdftotext tool is
// installed. Null values in the row matter as much as the filled ones, since several expectations
// depend on them staying blank.
QVariantMap sheetRow()
{
    return {{"AMBULATLIST_NUM", 41},
            {"LEADING_DIAG", "Остър бронхит"},
            {"NUMHOSP_DAY", 7},
            {"OBSERV_DATA", QDate(2012, 3, 5)},
            {"BOLLNICH_OT", QDate(2012, 3, 5)},
            {"BOLLNICH_DO", QDate(2012, 3, 11)},
            {"HOSPIT_MKB", 11},
            {"B_LIST_N", 42},
            {"WORK_PLACE", "Завод Изток"},
            {"TOWN_WORK", "София"},
            {"STREET_WORK", "Искър"},
            {"N_WORK", "3"},
            {"HK_WORK", "Дружба"},
            {"SPECIALIST", "стругар"},
            {"SPEC_POS", "оператор"},
            {"REASON", "Общо заболяване"},
            {"REASON_CODE", "1"},
            {"REJIME", "Домашен - стаен"},
            {"REJ_BOLNICH", QVariant()},
            {"REJ_HOME", 5},
            {"REJ_RESORT", 0},
            {"REJ_FREE", QVariant()},
            {"TERMIN_PREGNANT", QVariant()},
            {"BORN", QVariant()},
            {"SEC_VISIT", "12.03.2012"},
            {"BOLNICH_DATA", QDate(2012, 3, 5)},
            {"GLEDAN_EGN", QVariant()},
            {"EGN_ENCH_GLED", QVariant()},
            {"RELATIONSHIP", QVariant()},
            {"BNOT", QVariant()},
            {"DFIRSTNAME", "Георги"},
            {"DSNAME", QVariant()},
            {"DFAMNAME", "Стоянов"},
            {"REG_PROFF_NUM", "2201"},
            {"PRACTIC_NAME", "АИПСМП Здраве"},
            {"DTOWN", "София"},
            {"ADDRESS", "ул. Раковски 5"},
            {"PNAME", "ИВАН"},
            {"PSNAME", "ПЕТРОВ"},
            {"PFNAME", "ИВАНОВ"},
            {"AMB_CARTA", "777"},
            {"PEGN", "8006151234"},
            {"PEGENCH", 0},
            {"PBDATE", QDate(1980, 6, 15)},
            {"PTOWN", "София"},
            {"PSTREET", "Витоша"},
            {"PSTRNUM", "12"},
            {"HOUSE_COMPLEX", QVariant()},
            {"BLOK", "5"},
            {"ENTRANCE", "А"},
            {"FLOOR", 3},
            {"SEX", "M"},
            {"MKB_CODE", "J20.9"}};
}

// Runs the external tool with "-" as its output file, so the text arrives on standard output, and
// asks for UTF-8 to match the decoding below. A process that fails to start or to finish in time
// gives an empty string, which makes the caller's contains checks fail rather than pass unnoticed.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable("pdftotext"), {"-enc", "UTF-8", "-layout", pdf, "-"});
    if (!p.waitForFinished(test::kSlowMachineMs)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST(SickLeaveReport, DayCountsReadInWords)
{
    // Words exist from 0 to 50; 51, 365 and -1 give an empty text. The values cover the places
    // where the wording changes: the teens, the round tens, and the tens joined with "и", as in 21
    // and 44.
    const std::pair<int, const char*> cases[] = {
        {0, "нула"},   {1, "един"},          {4, "четири"},           {7, "седем"},
        {10, "десет"}, {11, "единадесет"},   {14, "четиринадесет"},   {19, "деветнадесет"},
        {20, "двадесет"}, {21, "двадесет и един"}, {24, "двадесет и четири"}, {34, "тридесет и четири"},
        {40, "четиридесет"}, {44, "четиридесет и четири"}, {49, "четиридесет и девет"}, {50, "петдесет"},
        {51, ""},      {-1, ""},             {365, ""}};
    for (const auto& [days, words] : cases) EXPECT_EQ(DaysInWords(days), QString::fromUtf8(words)) << days;
}

TEST(SickLeaveReport, TheBoxesAndMarksAreFilledFromTheRow)
{
    // Each case lists only the labels it is about; labels left out of expected are not compared.
    // The change lambda works on a private copy of the row, so cases can't affect one another.
    struct Case {
        const char* name;
        std::function<void(QVariantMap&)> change;
        TBolnichQRep::Marks marks;
        std::vector<std::pair<const char*, QString>> expected;
    };
    // The expected texts keep the spacing of the printed boxes: a digit is followed by two spaces,
    // in the personal number by three, and the trailing spaces count. Numbers are padded with
    // zeros to their boxes, so sheet number 42 fills eight boxes and 7 days becomes "0  0  7  ". A
    // null count stays blank while a stored 0 prints "0  0  0  ", as REJ_BOLNICH and REJ_RESORT
    // show.
    const Case cases[] = {
        {"the whole row", [](QVariantMap&) {}, {true, false},
         {{"QRLabel15", "0  0  0  0  0  0  4  2  "}, {"QRLabel16", "0  5  0  3  1  2  "}, {"QRLabel17", "X"},
          {"QRLabel18", ""}, {"QRDBText18", "777"}, {"QRLabel1", ""}, {"QRLabel3", "X"}, {"QRLabel4", "X"},
          {"QRLabel2", ""}, {"QRLabel6", "8   0   0   6   1   5   1   2   3   4   "}, {"ALNum", "41"},
          {"QRLabel19", "АИПСМП Здраве"}, {"QRLabel7", "2   2   0   1   "}, {"QRLabel20", "Георги Стоянов"},
          {"QRLabel21", "0  5  0  3  1  2  "}, {"QRLabel22", "София"}, {"QRLabel23", "ул. Раковски 5"},
          {"QRLabel8", "1  1  0  3  1  2  "}, {"QRLabel9", "ИВАН  ПЕТРОВ  ИВАНОВ"}, {"YOld", "3  1  "},
          {"QRLabel24", "0  0  7  "}, {"QRLabel10", "София  Витоша  12  5  А  3"}, {"QRLabel25", "Завод Изток"},
          {"QRLabel29", "Дружба"}, {"QRLabel32", "Остър бронхит"}, {"QRLabel41", "J  2  0  .  9  "},
          {"QRLabel33", "Общо заболяване"}, {"QRLabel42", "1  "}, {"QRLabel34", ""}, {"QRLabel36", "X"},
          {"QRLabel37", ""}, {"QRLabel11", ""}, {"QRLabel12", "0  0  5  "}, {"QRLabel13", "0  0  0  "},
          {"QRLabel14", ""}, {"Days", "седем"}, {"QRLabel49", ""}, {"QRLabel50", ""}, {"QRLabel46", ""},
          {"QRLabel47", ""}, {"QRLabel48", ""}, {"QRLabel43", "1  2  0  3  1  2  "}, {"QRLabel44", "0  5  0  3  1  2  "}}},
        {"a continuation, a woman with an ЕНЧ", [](QVariantMap& r) {
             // A lower-case letter must be recognised for the sex. Both pairs of boxes flip
             // against the whole row: QRLabel4 to QRLabel2 for the sex, QRLabel17 to QRLabel18 for
             // the kind of number.
             r["SEX"] = "ж";
             r["PEGENCH"] = 1;
         }, {false, true}, {{"QRLabel1", "X"}, {"QRLabel3", ""}, {"QRLabel4", ""}, {"QRLabel2", "X"},
                            {"QRLabel17", ""}, {"QRLabel18", "X"}}},
        {"no sex, no kind of number", [](QVariantMap& r) {
             // With a null kind neither box is marked: null must not be read as 0, which would
             // mark QRLabel17.
             r["SEX"] = QVariant();
             r["PEGENCH"] = QVariant();
         }, {}, {{"QRLabel4", ""}, {"QRLabel2", ""}, {"QRLabel17", ""}, {"QRLabel18", ""}}},
        {"long leave: boxes without words", [](QVariantMap& r) { r["NUMHOSP_DAY"] = 51; }, {},
         {{"QRLabel24", "0  5  1  "}, {"Days", ""}}},
        {"twenty-four days", [](QVariantMap& r) { r["NUMHOSP_DAY"] = 24; }, {}, {{"Days", "двадесет и четири"}}},
        {"a free regime typed by hand marks nothing", [](QVariantMap& r) { r["REJIME"] = "Домашен"; }, {},
         {{"QRLabel34", ""}, {"QRLabel35", ""}, {"QRLabel36", ""}, {"QRLabel38", ""}, {"QRLabel40", ""}}},
        {"the last regime", [](QVariantMap& r) { r["REJIME"] = "Свободен - с право да напуска населеното място"; },
         {}, {{"QRLabel40", "X"}, {"QRLabel36", ""}}},
        {"a cared-for child by ЕГН", [](QVariantMap& r) {
             // Kind 0 marks QRLabel47. The next case leaves the kind null and expects QRLabel48
             // instead, unlike the patient's own number, where null marks nothing. Without a
             // cared-for number both boxes stay blank, as the whole row shows.
             r["GLEDAN_EGN"] = "1050101234";
             r["EGN_ENCH_GLED"] = 0;
             r["BNOT"] = "Мария Иванова";
             r["RELATIONSHIP"] = "дъщеря";
         }, {}, {{"QRLabel46", "1   0   5   0   1   0   1   2   3   4   "}, {"QRLabel47", "X"}, {"QRLabel48", ""},
                 {"QRLabel45", "Мария Иванова"}, {"QRLabel5", "дъщеря"}}},
        {"a cared-for person of no stated kind", [](QVariantMap& r) { r["GLEDAN_EGN"] = "1050101234"; }, {},
         {{"QRLabel47", ""}, {"QRLabel48", "X"}}},
        {"pregnancy and birth dates, a check-up that is no date", [](QVariantMap& r) {
             // SEC_VISIT is text, not a date: "12.03.2012" fills the boxes in the whole row, but a
             // word that can't be read as a date has to leave QRLabel43 blank.
             r["TERMIN_PREGNANT"] = QDate(2012, 1, 2);
             r["BORN"] = QDate(2012, 9, 30);
             r["SEC_VISIT"] = "скоро";
         }, {}, {{"QRLabel49", "0  2  0  1  1  2  "}, {"QRLabel50", "3  0  0  9  1  2  "}, {"QRLabel43", ""}}},
        {"the age is completed years on the examination day", [](QVariantMap& r) {
             // Born on 15.06.1980 and examined on 14.06.2010, the patient is one day short of 30,
             // so 29 is printed. The age is taken from OBSERV_DATA, not from today, which keeps
             // the expectation stable.
             r["OBSERV_DATA"] = QDate(2010, 6, 14);
         }, {}, {{"YOld", "2  9  "}}},
        {"the birthday itself completes the year", [](QVariantMap& r) { r["OBSERV_DATA"] = QDate(2010, 6, 15); }, {},
         {{"YOld", "3  0  "}}},
        {"all doctor's names, no floor", [](QVariantMap& r) {
             // Null parts drop out of the joined names and address together with their separator,
             // so no double gap or trailing space remains.
             r["DSNAME"] = "Петров";
             r["FLOOR"] = QVariant();
             r["PSNAME"] = QVariant();
         }, {}, {{"QRLabel20", "Георги Петров Стоянов"}, {"QRLabel10", "София  Витоша  12  5  А"},
                 {"QRLabel9", "ИВАН  ИВАНОВ"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap row = sheetRow();
        c.change(row);
        TBolnichQRep rep;
        rep.fill(row, c.marks);
        for (const auto& [label, text] : c.expected) EXPECT_EQ(rep.text(label), text) << label;
    }

    // A second fill leaves nothing of the first.
    TBolnichQRep rep;
    // Both marks are set first so that the empty second fill has them to clear as well. The report
    // object keeps its texts between fills, so fill has to write a field even when the row has no
    // value for it.
    rep.fill(sheetRow(), {true, true});
    rep.fill({}, {});
    for (const QString& name : rep.fields()) EXPECT_EQ(rep.text(name), "") << name.toStdString();
}

TEST(SickLeaveReport, TheTestPrintAndTheFilledSheetPrintOnThePage)
{
    // The registry of blanks is shared state, so it is reset before registering and again once the
    // blank has been made. The blank itself is held by its own pointer and is still used after
    // that second reset.
    testprints::reset();
    registerReferralBlanks();
    ASSERT_TRUE(testprints::hasBlank(DocKind::Bol));
    EXPECT_EQ(testprints::output(DocKind::Bol), testprints::Output::Preview);
    const auto empty = testprints::makeBlank(DocKind::Bol);
    ASSERT_NE(empty, nullptr);
    // On the test print an element shows its own name as its text, which lets the print identify
    // each place on the sheet.
    EXPECT_EQ(empty->element("QRLabel15")->text, "QRLabel15");
    EXPECT_EQ(empty->element("Days")->text, "Days");
    testprints::reset();

    TBolnichQRep rep;
    QVariantMap row = sheetRow();
    // Fills QRLabel46 and one of its kind boxes, which the plain row leaves blank, so that they
    // take part in the print too.
    row["GLEDAN_EGN"] = "1050101234";
    rep.fill(row, {true, false});
    for (report::ReportForm* f : {empty.get(), &rep.form()}) {
        // The offset is set before measuring, so the limits of 210 by 297, an A4 page in
        // millimetres, must hold for the shifted positions.
        f->setOffset(4, 4);
        for (const auto& e : f->elements(0)) {
            EXPECT_LE(f->placedRect(e).bottom(), 297.0) << e.name.toStdString();
            EXPECT_LE(f->placedRect(e).right(), 210.0) << e.name.toStdString();
        }
    }
    // The output goes to the folder named by the environment variable, or to the temporary folder
    // when it is unset or empty. The files are left there and can be looked at after the run.
    const QByteArray bin = qgetenv("QUORVEL_TEST_BIN_DIR");
    const QString folder = bin.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(bin);
    for (const auto& [form, file] : {std::pair{empty.get(), "sick-leave-blank"}, std::pair{&rep.form(), "sick-leave"}}) {
        SCOPED_TRACE(file);
        const QString pdf = QDir(folder).filePath(QString::fromLatin1(file) + ".pdf");
        ASSERT_TRUE(report::ReportPainter::writePdf(*form, pdf));
        ASSERT_TRUE(report::ReportPainter::renderPage(*form, 0, 110).save(QDir(folder).filePath(QString::fromLatin1(file) + ".png")));
        // A missing tool skips only the text comparison; by this point both files have already
        // been written and asserted.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty()) continue;
        // Collapses runs of whitespace, because the name label holds "ИВАН  ПЕТРОВ  ИВАНОВ" with
        // double spaces and the layout mode adds its own, while the expected text has single ones.
        const QString text = pdfText(pdf).simplified();
        const std::vector<const char*> expected =
            form == empty.get() ? std::vector<const char*>{"QRLabel15", "QRLabel44", "Days"}
                                : std::vector<const char*>{"седем", "ИВАН ПЕТРОВ ИВАНОВ", "Завод Изток", "Остър бронхит"};
        for (const char* t : expected) EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t;
    }
}
