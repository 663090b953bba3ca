// The printed referral for hospitalisation as a page model: the boxes filled from a row as a table (pathway
// padding, regions, substitute, the name rule, both marks, a general practitioner or a specialist sending, no lead
// diagnosis, no row at all), the empty blank of the test print and the filled blank as a PDF.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/core/Settings.h"
#include "platform/report/ReportPainter.h"
#include "referrals/HospitReport.h"
#include "referrals/ReferralPrint.h"
#include "shell/TestPrints.h"

using namespace quorvel;

namespace {

// The complete row that every case starts from, returned by value so a case can change its own
// copy. The expected texts of the first case and the values looked for in the PDF are derived from
// it, so changing a value here means changing them too.
QVariantMap hospitalRow()
{
    // Short codes are stored without padding, which lets the first case prove it: LOC_RZOK "2" has
    // to print as "0 2 " and CLINIC_PATH "7" as "0 0 7 ".
    return {{"MKB_CODE", "J45.0"},   {"NAME", "ИВАН"},        {"SECOND_NAME", "ПЕТРОВ"},  {"FAMILI_NAME", "ИВАНОВ"},
            {"TOWN", "София"},       {"STREET", "Витоша"},    {"STREET_NUM", "12"},       {"HOUSE_COMPLEX", "Лозенец"},
            {"BLOK", "5"},           {"ENTRANCE", "А"},       {"LOC_RZOK", "2"},          {"EGN", "5811071234"},
            {"SEX", "M"},            {"HELT_REGION", "7"},    {"BORN_DATE", QDate(1958, 11, 7)},
            {"MARRIED_STATUS", "женен"}, {"NATIONALITY", "българско"}, {"REG_PROFF_NUM", "2300000001"},
            {"DOC_NAME", "Георги"},  {"DOC_FAM_NAME", "Стоянов"}, {"UNIC_DOC_ID", "1800000011"}, {"DOC_RZOK", "22"},
            {"DOC_HELT_REG", "3"},   {"ZAM_DOC_UIN", "1900000022"}, {"PRACTIC_NAME", "АИПСМП Здраве"},
            {"SEC_DOCNAME", "Мария Колева"}, {"DOCT_CODE", "00"}, {"OBSERV_DATA", QDate(2024, 3, 5)},
            {"CLINIC_PATH", "7"},    {"EMERG_HOSPIT", 1},     {"PLAN_HOSPIT", 0}};
}

// Gives the text of a PDF by running pdftotext and reading its standard output. If the tool cannot
// start or does not finish in time the result is empty, which the caller's text checks then report
// as missing phrases.
QString pdfText(const QString& pdf)
{
    QProcess p;
    // The final "-" sends the text to standard output instead of a file, and the UTF-8 option has
    // to match the decoding below.
    p.start(QStandardPaths::findExecutable("pdftotext"), {"-enc", "UTF-8", "-layout", pdf, "-"});
    if (!p.waitForFinished(test::kSlowMachineMs)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST(HospitReport, TheBoxesAreFilledFromTheRow)
{
    // Without a substitute's UIN the expected text of QRLabel7 is 31 spaces, not an empty string.
    const QString blanks31(31, QLatin1Char(' '));
    // One table entry: change edits the copy of the base row, substitute goes to fill as its last
    // argument, and expected names only the labels the case is about. Labels not listed are not
    // checked.
    struct Case {
        const char* name;
        std::function<void(QVariantMap&)> change;
        bool substitute;
        std::vector<std::pair<const char*, QString>> expected;
    };
    // Boxed values print with a space after each character, so the birth date 07.11.1958 gives "0
    // 7 ", "1 1 " and "1 9 5 8 ". The diagnosis J45.0 is split at its dot into "J 4 5 " and "0 ".
    const Case cases[] = {
        {"the whole row", [](QVariantMap&) {}, false,
         {{"QRLabel11", "0 2 "}, {"QRLabel12", "0 7 "}, {"QRLabel10", "5 8 1 1 0 7 1 2 3 4 "}, {"QRLabel151", ""},
          {"QRDBText1", "М"}, {"QRLabel3", "ИВАН ПЕТРОВ ИВАНОВ"}, {"QRLabel5", "София"}, {"QRLabel198", "Витоша"},
          {"QRLabel199", "12"}, {"QRLabel6", "Лозенец"}, {"QRLabel202", "5"}, {"QRLabel204", "А"}, {"QRLabel206", ""},
          {"QRLabel73", "B G"}, {"QRLabel218", "0 7 "}, {"QRLabel219", "1 1 "}, {"QRLabel220", "1 9 5 8 "},
          {"QRDBText2", "женен"}, {"QRDBText3", "българско"}, {"QRLabel14", "1"}, {"QRLabel4", "2 3 0 0 0 0 0 0 0 1 "},
          {"QRLabel16", "2 2 "}, {"QRLabel18", "0 3 "}, {"QRLabel8", "1 8 0 0 0 0 0 0 1 1 "}, {"QRLabel7", blanks31},
          {"QRDBText5", "АИПСМП Здраве"}, {"QRLabel9", "Д-р Георги Стоянов"}, {"QRLabel2", "x"}, {"QRLabel15", ""},
          {"QRLabel1", "0 0 7 "}, {"QRLabel19", "J 4 5 "}, {"QRLabel212", "0 "}, {"QRLabel59", ""}, {"QRLabel214", ""},
          {"QRLabel20", "Бронхиална астма"}, {"QRLabel25", "0 5 "}, {"QRLabel26", "0 3 "}, {"QRLabel21", "2 0 2 4 "}}},
        {"a pathway of three or more characters, both marks, a specialist", [](QVariantMap& r) {
             // Four characters are neither padded nor cut.
             r["CLINIC_PATH"] = "1234";
             // EMERG_HOSPIT is still 1 from the base row, so both marks print.
             r["PLAN_HOSPIT"] = 1;
             // Code "00" of the base row gives "1" in QRLabel14, this one gives "2", and a null
             // code in the next case leaves it empty.
             r["DOCT_CODE"] = "05";
         }, false, {{"QRLabel1", "1 2 3 4 "}, {"QRLabel2", "x"}, {"QRLabel15", "x"}, {"QRLabel14", "2"}}},
        {"a two-character pathway, no speciality row", [](QVariantMap& r) {
             r["CLINIC_PATH"] = "42";
             r["DOCT_CODE"] = QVariant();
         }, false, {{"QRLabel1", "0 4 2 "}, {"QRLabel14", ""}}},
        {"an identification number", [](QVariantMap& r) {
             // EGN is still in the row, yet its box must stay empty once an identification number
             // is present. The country code likewise replaces the default "B G".
             r["IDENT_NUM"] = "DE12345";
             r["COUNTRY_NUM"] = "DE";
         }, false, {{"QRLabel10", ""}, {"QRLabel151", "D E 1 2 3 4 5 "}, {"QRLabel73", "D E "}}},
        {"an I code gets its blank", [](QVariantMap& r) { r["MKB_CODE"] = "I10"; }, false,
         {{"QRLabel19", " I 1 0     "}, {"QRLabel212", ""}}},
        {"the substitute", [](QVariantMap&) {}, true,
         {{"QRLabel7", "1 9 0 0 0 0 0 0 2 2 "}, {"QRLabel9", "Мария Колева"}}},
        {"the substitute without UIN or name", [](QVariantMap& r) {
             // With the substitute flag set but no data for one, QRLabel7 falls back to the spaces
             // and the sending doctor's name is printed.
             r["ZAM_DOC_UIN"] = QVariant();
             r["SEC_DOCNAME"] = QVariant();
         }, true, {{"QRLabel7", blanks31}, {"QRLabel9", "Д-р Георги Стоянов"}}},
        {"a name without a second name still prints", [](QVariantMap& r) { r["SECOND_NAME"] = QVariant(); }, false,
         {{"QRLabel3", "ИВАН ИВАНОВ"}}},
        {"no lead diagnosis: the rest prints", [](QVariantMap& r) { r["MKB_CODE"] = QVariant(); }, false,
         {{"QRLabel19", ""}, {"QRLabel212", ""}, {"QRLabel3", "ИВАН ПЕТРОВ ИВАНОВ"}, {"QRDBText5", "АИПСМП Здраве"},
          {"QRLabel25", "0 5 "}}},
        {"no birth date keeps the placeholder", [](QVariantMap& r) { r["BORN_DATE"] = QVariant(); }, false,
         {{"QRLabel218", "0 0"}, {"QRLabel220", "0 0 0 0"}}},
        {"a Cyrillic sex as stored", [](QVariantMap& r) { r["SEX"] = "Ж"; }, false, {{"QRDBText1", "Ж"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh row and a fresh form for each case keep one case's change from reaching the
        // next.
        QVariantMap row = hospitalRow();
        c.change(row);
        THospitRep rep;
        rep.fill(row, QStringLiteral("Бронхиална астма"), c.substitute);
        for (const auto& [label, text] : c.expected) EXPECT_EQ(rep.text(label), text) << label;
    }

    // No row: the boxes are empty but the diagnosis text and the date placeholders.
    THospitRep rep;
    // Filling with a whole row first makes the next call prove that an empty row clears earlier
    // values, including the mark in QRLabel2.
    rep.fill(hospitalRow(), QStringLiteral("x"), true);
    rep.fill({}, QStringLiteral("Бронхиална астма"), false);
    EXPECT_EQ(rep.text("QRLabel3"), "");
    EXPECT_EQ(rep.text("QRLabel2"), "");
    EXPECT_EQ(rep.text("QRLabel20"), "Бронхиална астма");
    // The placeholder has no trailing space, unlike a filled box such as "0 5 ".
    EXPECT_EQ(rep.text("QRLabel25"), "0 0");
    EXPECT_EQ(rep.text("QRLabel21"), "0 0 0 0");
}

TEST(HospitReport, TheBlankIsTheTestPrintAndPrintsWhole)
{
    test::TempHome home;
    // This name is looked for in the text of both PDFs below, so it is set before either form is
    // built.
    Settings::setValue("Product/MakerName", "Кворвел ООД");
    testprints::reset();
    registerReferralBlanks();
    ASSERT_TRUE(testprints::hasBlank(DocKind::Hospit));
    EXPECT_EQ(testprints::output(DocKind::Hospit), testprints::Output::Preview);
    const auto empty = testprints::makeBlank(DocKind::Hospit);
    ASSERT_NE(empty, nullptr);
    for (const auto& e : empty->elements(0)) EXPECT_TRUE(e.enabled) << e.name.toStdString();
    EXPECT_EQ(empty->element("QRLabel3")->text, "");
    EXPECT_EQ(empty->element("QRLabel218")->text, "0 0");
    // The blank made above is still used after this reset, so it must not depend on its
    // registration.
    testprints::reset();

    THospitRep rep;
    rep.fill(hospitalRow(), QStringLiteral("Бронхиална астма"), false);
    // Both go out with the kind's usual offsets, which leave the title above the band its room.
    for (report::ReportForm* f : {empty.get(), &rep.form()}) {
        // The offset stays on the form, so the bounds checked here also hold for the pages written
        // below. The limits are those of a portrait A4 page, 210 by 297 mm.
        f->setOffset(7, 22);
        for (const auto& e : f->elements(0)) {
            EXPECT_GE(f->placedRect(e).top(), 0.0) << e.name.toStdString();
            EXPECT_LE(f->placedRect(e).bottom(), 297.0) << e.name.toStdString();
            EXPECT_LE(f->placedRect(e).right(), 210.0) << e.name.toStdString();
        }
    }
    // The PDF and PNG files go to the folder named by this variable, or to the temporary folder if
    // it is unset, and the test leaves them there.
    const QByteArray bin = qgetenv("QUORVEL_TEST_BIN_DIR");
    const QString folder = bin.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(bin);
    for (const auto& [form, file] : {std::pair{empty.get(), "referral-hospital-blank"},
                                     std::pair{&rep.form(), "referral-hospital"}}) {
        SCOPED_TRACE(file);
        const QString pdf = QDir(folder).filePath(QString::fromLatin1(file) + ".pdf");
        ASSERT_TRUE(report::ReportPainter::writePdf(*form, pdf));
        ASSERT_TRUE(report::ReportPainter::renderPage(*form, 0, 110).save(QDir(folder).filePath(QString::fromLatin1(file) + ".png")));
        // Without pdftotext only the text checks are skipped; writing the PDF and the image has
        // already been asserted.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty()) continue;
        // The layout option pads the text with runs of spaces, and collapsing them lets phrases of
        // several words be found.
        const QString text = pdfText(pdf).simplified();
        for (const char* t : {"НАПРАВЛЕНИЕ ЗА ХОСПИТАЛИЗАЦИЯ", "ИЗПРАЩА СЕ ЗА ПРИЕМ:", "по клинична пътека N:",
                              "Насочваща диагноза:", "ПРИЕМАЩО ЛЕЧЕБНО ЗАВЕДЕНИЕ,", "ПРЕМИНАЛ ПРЕЗ СТАЦИОНАРА",
                              "Статус:", "Кворвел ООД"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t;
        // Only the filled form carries patient and doctor data; the empty blank is checked for the
        // fixed titles and the maker's name alone.
        if (form == &rep.form()) {
            for (const char* t : {"Бронхиална астма", "АИПСМП Здраве", "Д-р Георги Стоянов", "ИВАН ПЕТРОВ ИВАНОВ"})
                EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t;
        }
    }
}
