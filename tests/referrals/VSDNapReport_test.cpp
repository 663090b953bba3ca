// The printed referral for highly specialised activities as a page model: the boxes filled from a row as a table
// (activity codes of four and five characters, each type and one outside, the hospital mark, identification
// number against ЕГН, substitute on and off, "I" codes in the left column only, both slots), and the whole blank
// as a PDF.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/core/Settings.h"
#include "platform/report/ReportPainter.h"
#include "referrals/VSDNapReport.h"

using namespace quorvel;

namespace {

// Builds a fresh row on each call, so a test can change its copy without touching another's. The
// values are picked to show in the boxes: NAPNUM 123 and AMBULATLIST_NUM 77 need padding to six
// digits, OBS_VSDCODE has two digits on each side of its point, and EGN_ENCH 0 leaves the patient
// identified by PATEGN.
QVariantMap vsdRow()
{
    return {{"AMBULLIST_ID", 5},     {"AMBULATLIST_NUM", 77},  {"NAPNUM", 123},            {"VSD_NAP_ID", 9},
            {"NAME", "ИВАН"},        {"PS_NAME", "ПЕТРОВ"},    {"PFAM_NAME", "ИВАНОВ"},    {"PATEGN", "5811071234"},
            {"EGN_ENCH", 0},         {"BORN_DATE", QDate(1958, 11, 7)}, {"TOWN", "София"}, {"STREET", "Витоша"},
            {"STREET_NUM", "12"},    {"HOUSE_COMPLEX", "Лозенец"}, {"BLOK", "5"},          {"ENTRANCE", "А"},
            {"FLOOR", 3},            {"APARTMENT", 9},         {"LOC_RZOK", "02"},         {"HELT_REGION", "17"},
            {"SIMP_ID", 1},          {"CONTRACT_DOC", 0},      {"REPLACE_DOC", 1},         {"UNIC_DOC_ID", "1800000011"},
            {"REG_PROFF_NUM", "2300000001"}, {"DFN", "Георги"}, {"DFAMNAM", "Стоянов"},     {"SEC_DOCNAME", "Мария Колева"},
            {"ZAM_DOC_UIN", "1900000022"}, {"MKB_ID", 12},     {"MKB_SEC_ID", 12},         {"MKB_DOP1_ID", 12},
            {"MKB_SECDOP1_ID", 13},  {"MKB_DOP2_ID", 13},      {"OBS_VSDCODE", "67.32"},   {"BOLNICHNA", 1},
            {"CONSULT_NO_DISP", 4},  {"DIAGNOSE", "Хипертония"}, {"SEND_FOR", "Ехография"}, {"APPLAIED_DOCUM", "ЕКГ"},
            {"NAP_DATE", QDate(2010, 3, 5)}, {"MKB_CODE", "I10"}};
}

// Stands in for the two lookups the report gets from its caller, so no database is needed. The
// first turns a diagnosis id into a code: the row's ids 12 and 13 become "I10" and "E11.9", one
// three characters long and one with a part after the point. An unlisted id gives a null string.
TVSDNapQuRep::Lookups lookups()
{
    return {[](int id) { return id == 12 ? QString("I10") : id == 13 ? QString("E11.9") : QString(); },
            [](int id) { return id == 1 ? QString("00") : QString(); }};
}

// The slot used by most cases. Its code "05" is expected in QRLabel85 as "0 5 " and its name in
// QRLabel7, so both come from the slot and not from the row.
const VSDNapSlot kCardiology{1, "05", "Кардиология"};

// Returns the text of a PDF as pdftotext reads it, or an empty string if the tool does not start
// or finish in time. Callers should check first that the tool is installed, otherwise a missing
// program looks like a page without text.
QString pdfText(const QString& pdf)
{
    QProcess p;
    // The last "-" sends the text to standard output, where it is read below, and the UTF-8 option
    // matches the fromUtf8 decoding of the Cyrillic. With -layout the column spacing is kept, so a
    // phrase may contain runs of blanks until the caller collapses them.
    p.start(QStandardPaths::findExecutable("pdftotext"), {"-enc", "UTF-8", "-layout", pdf, "-"});
    if (!p.waitForFinished(test::kSlowMachineMs)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

// Each case starts from the same full row, changes a few fields and names the boxes that must
// follow. The numbers are spaced for boxes, one blank after each digit: NAPNUM 123 is padded to
// 000123 and prints as "0 0 0 1 2 3 ", trailing blank included.
TEST(VSDNapReport, TheBoxesAreFilledFromTheRow)
{
    struct Case {
        const char* name;
        // Edits the case's own copy of the row before the fill. An empty lambda means the plain
        // row, with only the slot or the substitute differing.
        std::function<void(QVariantMap&)> change;
        VSDNapSlot slot;
        bool substitute;
        // Pairs of label name and exact text, blanks included. Labels not listed are not checked
        // for that case, so a new box needs its own entry here.
        std::vector<std::pair<const char*, QString>> expected;
    };
    // The first case pins the full set of boxes; the later ones list mainly what their change
    // moves. The birth date 7 November 1958 is spread over three labels as "0 7 ", "1 1 " and "1 9
    // 5 8 ", while the referral date 5 March 2010 prints unspaced as "05", "03" and "2010".
    const Case cases[] = {
        {"the whole row", [](QVariantMap&) {}, kCardiology, false,
         {{"QRLabel1", "0 0 0 1 2 3 "}, {"QRLabel2", "0 0 0 0 7 7 "}, {"QRLabel85", "0 5 "}, {"QRLabel7", "Кардиология"},
          {"QRLabel10", "5 8 1 1 0 7 1 2 3 4 "}, {"QRLabel87", ""}, {"QRLabel112", "B G"}, {"QRLabel51", ""},
          {"QRLabel53", "0 7 "}, {"QRLabel209", "1 1 "}, {"QRLabel210", "1 9 5 8 "}, {"QRLabel11", "2 "},
          {"QRLabel12", "1 7 "}, {"QRLabel3", "ИВАН ПЕТРОВ ИВАНОВ"}, {"QRLabel92", "Лозенец"}, {"QRLabel107", "3"},
          {"QRLabel13", "2 3 0 0 0 0 0 0 0 1 "}, {"QRLabel8", "1 8 0 0 0 0 0 0 1 1 "}, {"QRLabel60", "0 0 "},
          {"QRLabel15", "Д-р Георги Стоянов"}, {"QRLabel55", ""}, {"QRLabel14", ""},
          {"QRLabel25", "05"}, {"QRLabel26", "03"}, {"QRLabel21", "2010"},
          // "I" codes get their blank in the left column only.
          {"QRLabel4", " I 1 0     "}, {"QRLabel93", ""}, {"QRLabel61", "I 1 0     "}, {"QRLabel66", " I 1 0     "},
          {"QRLabel49", "E 1 1 "}, {"QRLabel97", "9 "}, {"QRLabel65", "E 1 1 "}, {"QRLabel102", "9 "}, {"QRLabel54", ""},
          {"QRLabel77", "6 7 "}, {"QRLabel91", "3 2 "}, {"QRLabel89", "X"},
          {"QRLabel56", ""}, {"QRLabel64", ""}, {"QRLabel68", "X"}, {"QRLabel69", ""}, {"QRLabel70", ""},
          {"QRDBText1", "Хипертония"}, {"QRDBText2", "Ехография"}, {"QRDBText3", "ЕКГ"}}},
        {"a four-character activity, not in hospital, type 7", [](QVariantMap& r) {
             // The code is split at its point: "85.0" gives "8 5 " and "0 ", so a single digit
             // after the point is neither padded nor dropped. The base row's "67.32" gives "6 7 "
             // and "3 2 ".
             r["OBS_VSDCODE"] = "85.0";
             r["BOLNICHNA"] = 0;
             // The type picks one cell out of five. The base row's 4 marks QRLabel68; 7 must mark
             // QRLabel70 and leave QRLabel68 empty, so both are checked.
             r["CONSULT_NO_DISP"] = 7;
         }, kCardiology, false, {{"QRLabel77", "8 5 "}, {"QRLabel91", "0 "}, {"QRLabel89", ""}, {"QRLabel70", "X"},
                                 {"QRLabel68", ""}}},
        {"a type outside the list marks none", [](QVariantMap& r) { r["CONSULT_NO_DISP"] = 3; }, kCardiology, false,
         {{"QRLabel56", ""}, {"QRLabel64", ""}, {"QRLabel68", ""}, {"QRLabel69", ""}, {"QRLabel70", ""}}},
        {"types 1, 2 and 6", [](QVariantMap& r) { r["CONSULT_NO_DISP"] = 6; }, kCardiology, false,
         {{"QRLabel69", "X"}, {"QRLabel68", ""}}},
        {"an identification number leaves the ЕГН boxes empty", [](QVariantMap& r) {
             // PATEGN is still in the row here, so the empty QRLabel10 shows that the
             // identification number replaces the ЕГН instead of printing beside it. The number is
             // spaced character by character, letters too, and the country changes from the
             // unspaced "B G" to "D E ".
             r["IDENT_NUM"] = "DE12345";
             r["COUNTRY_NUM"] = "DE";
             r["EGN_ENCH"] = 1;
         }, kCardiology, false,
         {{"QRLabel10", ""}, {"QRLabel87", "D E 1 2 3 4 5 "}, {"QRLabel112", "D E "}, {"QRLabel51", "X"}}},
        {"the substitute", [](QVariantMap&) {}, kCardiology, true,
         {{"QRLabel15", "Д-р Мария Колева"}, {"QRLabel55", "X"}, {"QRLabel79", ""}, {"QRLabel14", "1 9 0 0 0 0 0 0 2 2 "}}},
        {"the substitute without a name", [](QVariantMap& r) { r["SEC_DOCNAME"] = QVariant(); }, kCardiology, true,
         {{"QRLabel15", "Д-р "}}},
        {"no first name", [](QVariantMap& r) { r["DFN"] = QVariant(); }, kCardiology, false,
         {{"QRLabel15", "Д-р  Стоянов"}}},
        {"no second name", [](QVariantMap& r) { r["PS_NAME"] = QVariant(); }, kCardiology, false,
         {{"QRLabel3", "ИВАН ИВАНОВ"}}},
        {"no UIN, no date, no numbers: the template texts stay", [](QVariantMap& r) {
             // An invalid QVariant plays the part of a database null. For these fields the fill
             // leaves the zeros of the printed template, ten for the UIN and six for the sheet
             // number, where a missing name or diagnosis gives an empty box.
             r["UNIC_DOC_ID"] = QVariant();
             r["NAP_DATE"] = QVariant();
             r["AMBULATLIST_NUM"] = QVariant();
         }, kCardiology, false,
         {{"QRLabel8", "0 0 0 0 0 0 0 0 0 0 "}, {"QRLabel25", "00"}, {"QRLabel21", "0000"}, {"QRLabel2", "0 0 0 0 0 0 "}}},
        {"slot 2 with a speciality", [](QVariantMap& r) { r["NAPNUM"] = 4; }, VSDNapSlot{2, "1204", "Неврология"}, false,
         {{"QRLabel1", "0 0 0 0 0 4 "}, {"QRLabel85", "1 2 "}, {"QRLabel7", "Неврология"}}},
        {"a slot without a speciality prints those boxes empty", [](QVariantMap&) {}, VSDNapSlot{2, "", "?"}, false,
         {{"QRLabel85", ""}, {"QRLabel7", ""}}},
    };
    for (const Case& c : cases) {
        // Adds the case name to each failure below; without it the label alone would not tell
        // which case broke.
        SCOPED_TRACE(c.name);
        QVariantMap row = vsdRow();
        c.change(row);
        // A new report for each case, so no text from an earlier case can satisfy or spoil an
        // expectation. Filling the same object twice has its own test below.
        TVSDNapQuRep rep;
        rep.fill(row, c.slot, lookups(), c.substitute);
        for (const auto& [label, text] : c.expected) EXPECT_EQ(rep.text(label), text) << label;
    }
}

// Fills one report object three times. The first fill turns on as much as it can, so whatever the
// second does not reset would show as a leftover mark or code.
TEST(VSDNapReport, ASecondFillLeavesNothingOfTheFirst)
{
    TVSDNapQuRep rep;
    // After this fill QRLabel68 and QRLabel89 hold an "X", QRLabel65 holds "E 1 1 " and QRLabel14
    // the substitute's UIN. The changes below take away the reason for each of them.
    rep.fill(vsdRow(), kCardiology, lookups(), true);
    QVariantMap row = vsdRow();
    row["CONSULT_NO_DISP"] = 1;
    // A null hospital mark has to count as not set, the same as the 0 in the table above.
    row["BOLNICHNA"] = QVariant();
    // Without this id QRLabel65 has no code to show and must lose the "E 1 1 " of the first fill.
    row["MKB_DOP2_ID"] = QVariant();
    rep.fill(row, kCardiology, lookups(), false);
    EXPECT_EQ(rep.text("QRLabel68"), "");
    // The mark has moved: type 4 of the first fill marked QRLabel68, type 1 marks QRLabel56.
    EXPECT_EQ(rep.text("QRLabel56"), "X");
    EXPECT_EQ(rep.text("QRLabel89"), "");
    EXPECT_EQ(rep.text("QRLabel65"), "");
    EXPECT_EQ(rep.text("QRLabel14"), "");
    // No row: the boxes not emptied keep their template texts, the speciality is the slot's.
    rep.fill({}, kCardiology, lookups(), false);
    // The earlier fills wrote "0 0 0 0 7 7 " here, so seeing zeros means the template text is put
    // back, not merely left alone.
    EXPECT_EQ(rep.text("QRLabel2"), "0 0 0 0 0 0 ");
    EXPECT_EQ(rep.text("QRLabel8"), "0 0 0 0 0 0 0 0 0 0 ");
    // The name has no zeros to fall back on and goes empty, even though the previous fill had
    // written a full name.
    EXPECT_EQ(rep.text("QRLabel3"), "");
    EXPECT_EQ(rep.text("QRLabel85"), "0 5 ");
}

// Takes the filled form through the whole way to paper: frames, an offset, a PDF and a picture,
// then reads the PDF back as text. The box contents are covered above, so the checks here are
// about placement, frames and fixed wording.
TEST(VSDNapReport, TheWholeBlankPrintsOnA4)
{
    test::TempHome home;
    // The maker name and the booking site set here are looked for in the PDF text at the end, so
    // the list there must change together with these two values.
    Settings::setValue("Product/MakerName", "Кворвел ООД");
    Settings::setValue("Product/BookingSite", "chas.quorvel.example");
    TVSDNapQuRep rep;
    rep.fill(vsdRow(), kCardiology, lookups(), false);
    // The tests above read only texts and do without this call; here the frames themselves are
    // checked and printed.
    rep.VSDNapFrames();
    report::ReportForm& form = rep.form();
    // The usual offset of the specialist blank still keeps the band on the page.
    form.setOffset(22, 7);
    // Runs after setOffset so that placedRect is asked for the shifted positions. The limit 210.0
    // is the width of an A4 sheet in millimetres; an element moved or widened past it fails here
    // under its own name.
    for (const auto& e : form.elements(0)) {
        EXPECT_TRUE(e.enabled) << e.name.toStdString();
        EXPECT_LE(form.placedRect(e).right(), 210.0) << e.name.toStdString();
    }
    // These cells hold an "X" or nothing, and the frame must be there in both cases. With this row
    // QRLabel55, for one, is empty because no substitute is used, yet it still needs its frame.
    for (const char* m : {"QRLabel51", "QRLabel55", "QRLabel56", "QRLabel64", "QRLabel68", "QRLabel69", "QRLabel70",
                          "QRLabel79", "QRLabel89"})
        EXPECT_TRUE(form.element(m)->frame) << m;
    // The empty test print has every part on and no data.
    const auto empty = TVSDNapQuRep::blank();
    EXPECT_EQ(empty->element("QRLabel3")->text, "");
    EXPECT_TRUE(empty->element("QRLabel70")->frame);

    // The folder comes from the environment when it is set and is the system's temporary folder
    // otherwise. Nothing here deletes the PDF and the PNG, so they can be opened after a run; the
    // fixed names mean the next run writes to the same paths.
    const QByteArray bin = qgetenv("QUORVEL_TEST_BIN_DIR");
    const QString folder = bin.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(bin);
    const QString pdf = QDir(folder).filePath("referral-vsd.pdf");
    // An assertion and not an expectation, since the text checks below have nothing to read if the
    // file was not written.
    ASSERT_TRUE(report::ReportPainter::writePdf(form, pdf));
    ASSERT_TRUE(report::ReportPainter::renderPage(form, 0, 110).save(QDir(folder).filePath("referral-vsd.png")));
    // A missing tool fails the test instead of skipping it, so a machine without pdftotext cannot
    // pass with the wording unchecked. FAIL() also leaves the function here.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) FAIL() << "pdftotext is not installed (scripts/install-deps.sh installs poppler-utils)";
    // Collapses the line breaks and the column padding of -layout into single blanks, so that a
    // phrase can be found whatever the spacing on the page.
    const QString text = pdfText(pdf).simplified();
    for (const char* t : {"МЕДИЦИНСКО НАПРАВЛЕНИЕ 3A", "ВИСОКОСПЕЦИАЛИЗИРАНИ ДЕЙНОСТИ No.", "Бл. МЗ-НЗОК N: 3A",
                          "болнична", "7 профилактика на ЗЗОЛ над 18г. - от рискови групи", "Изпраща се за:",
                          "Приложени медицински документи", "/подпис и личен печат/", "Кардиология", "Ехография",
                          "Кворвел ООД", "Запазете си час за преглед на chas.quorvel.example"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t;
}
