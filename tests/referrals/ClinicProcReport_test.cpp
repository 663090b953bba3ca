// The printed referral for a clinical procedure as a page model: the boxes filled from the sender and the talon as
// a table (marks, identity, kinds of personal number, sex, the sender's kind, no speciality row, the substitute,
// the blank entry), and the whole form as a PDF.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/core/Settings.h"
#include "platform/report/ReportPainter.h"
#include "referrals/ClinicProcReport.h"

using namespace quorvel;

namespace {

// A sender row and a talon row, keyed by column name, are turned into the printed form and
// compared label by label. Each table case starts from fresh copies of both rows, changes a few
// values and then calls fill() on a new report, so the cases share no state. The second test takes
// the unchanged rows through the whole chain: fill, page geometry, PDF and PNG files, and finally
// the text extracted from the PDF.
QVariantMap doctor()
{
    return {{"HELT_REG", "07"},       {"REG_PROFF_NUM", "2300000001"}, {"UNIC_DOC_ID", "1800000011"},
            {"ZAM_DOC_UIN", "1900000022"}, {"FIRST_NAME", "Георги"},   {"FAMILI_NAME", "Стоянов"},
            {"PRACTIC_NAME", "АИПСМП Здраве"}};
}

QVariantMap talon()
{
    // The starting talon is planned, has kind 0 for its personal number and a null EMERGENCY.
    // Cases list only their differences from it, so a changed value here shifts the expectations
    // of several cases.
    return {{"EGN_ENCH", 0},          {"NAME", "ИВАН"},         {"SECOND_NAME", "ПЕТРОВ"}, {"FAMILI_NAME", "ИВАНОВ"},
            {"TOWN", "София"},        {"STREET", "Витоша"},     {"STREET_NUM", "12"},      {"HOUSE_COMPLEX", "Лозенец"},
            {"BLOK", "5"},            {"ENTRANCE", "А"},        {"FLOOR", 3},              {"APARTMENT", 9},
            {"EGN", "5811071234"},    {"SEX", "Ж"},             {"HELT_REGION", "17"},     {"LOC_RZOK", "02"},
            {"BORN_DATE", QDate(1958, 11, 7)}, {"TALON_DATE", QDate(2024, 5, 20)}, {"PROCED_NUM", "03"},
            {"PLANED", 1},            {"EMERGENCY", QVariant()}};
}

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable("pdftotext"), {"-enc", "UTF-8", "-layout", pdf, "-"});
    // A program that fails to start or does not finish in time gives an empty text, on which the
    // caller's caption checks then fail.
    if (!p.waitForFinished(test::kSlowMachineMs)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST(ClinicProcReport, TheBoxesAreFilledFromTheSenderAndTheTalon)
{
    struct Case {
        const char* name;
        // Receives both inputs by reference and edits them before fill() sees them.
        std::function<void(TClinicProcQuRep::Sender&, QVariantMap&)> change;
        // Only the labels listed here are compared, so a case names what its change affects and a
        // few neighbours that must stay as they were.
        std::vector<std::pair<const char*, QString>> expected;
    };
    // Boxed values print with a space after each character, the last one included: region "17"
    // becomes "1 7 " and the birth date 7.11.1958 becomes "0 7 ", "1 1 " and "1 9 5 8 ". An unset
    // mark is a single space, while a missing text such as the identification number is an empty
    // string, so the two are not interchangeable in the expectations.
    const Case cases[] = {
        {"a planned talon of a general practitioner", [](auto&, auto&) {},
         {{"QRLabel10", "5 8 1 1 0 7 1 2 3 4 "}, {"QRLabel11", "2 "}, {"QRLabel12", "1 7 "}, {"QRLabel4", "Ж"},
          {"QRLabel3", ""}, {"QRLabel351", ""}, {"QRLabel7", "X"}, {"QRLabel194", " "}, {"QRLabel9", " "},
          {"QRLabel15", " "}, {"QRLabel214", "0 7 "}, {"QRLabel215", "1 1 "}, {"QRLabel216", "1 9 5 8 "},
          {"QRLabel17", "ИВАН ПЕТРОВ ИВАНОВ"}, {"QRLabel19", "София"}, {"QRLabel258", "3"}, {"QRLabel27", "1"},
          {"QRLabel24", "0 7 "}, {"QRLabel25", "2 3 0 0 0 0 0 0 0 1 "}, {"QRLabel160", "1 8 0 0 0 0 0 0 1 1 "},
          {"QRLabel26", ""}, {"QRLabel32", "АИПСМП Здраве"}, {"QRLabel22", "Георги Стоянов"}, {"QRLabel34", "0 3 "},
          {"QRLabel35", "Диализно лечение при бъбречна недостатъчност"}, {"QRLabel36", " "}, {"QRLabel37", "X"},
          {"QRLabel41", "2 0 "}, {"QRLabel42", "0 5 "}, {"QRLabel43", "2 0 2 4 "}}},
        {"an emergency, a specialist's practice, the substitute", [](auto& s, auto& t) {
             // The mark moves from one column to the other, and the two boxes swap: QRLabel36 gets
             // the X and QRLabel37 the blank.
             t["PLANED"] = QVariant();
             t["EMERGENCY"] = 1;
             // Changes QRLabel27 from "1" to "2".
             s.specialist = true;
             // Fills QRLabel26 from ZAM_DOC_UIN, while the printed name remains that of the doctor
             // in the row.
             s.substitute = true;
         },
         {{"QRLabel36", "X"}, {"QRLabel37", " "}, {"QRLabel27", "2"}, {"QRLabel26", "1 9 0 0 0 0 0 0 2 2 "},
          {"QRLabel22", "Георги Стоянов"}}},
        {"neither mark", [](auto&, auto& t) { t["PLANED"] = QVariant(); },
         {{"QRLabel36", " "}, {"QRLabel37", " "}}},
        {"an identification number and a ЛНЧ", [](auto&, auto& t) {
             // This number is spread over boxes but its country code is not: "DE12345" gives "D E
             // 1 2 3 4 5 " and "DE" stays "DE". The EGN column still prints beside them.
             t["IDENT_NUM"] = "DE12345";
             t["COUNTRY_NUM"] = "DE";
             t["EGN_ENCH"] = 1;
         },
         {{"QRLabel3", "D E 1 2 3 4 5 "}, {"QRLabel351", "DE"}, {"QRLabel9", "X"}, {"QRLabel10", "5 8 1 1 0 7 1 2 3 4 "},
          {"QRLabel7", " "}, {"QRLabel194", "X"}}},
        {"no kind and no sex print blanks, a Latin M the Cyrillic one", [](auto&, auto& t) {
             t["EGN_ENCH"] = QVariant();
             // A lower-case Latin letter is given on purpose. The expected "М" is the Cyrillic
             // capital, which looks the same but is a different character.
             t["SEX"] = "m";
         },
         {{"QRLabel7", " "}, {"QRLabel194", " "}, {"QRLabel4", "М"}}},
        {"no sex", [](auto&, auto& t) { t["SEX"] = QVariant(); }, {{"QRLabel4", ""}}},
        {"no speciality row: the sender prints empty but his kind", [](auto& s, auto&) { s.doctor.clear(); },
         {{"QRLabel24", ""}, {"QRLabel25", ""}, {"QRLabel160", ""}, {"QRLabel32", ""}, {"QRLabel22", ""},
          {"QRLabel27", "1"}}},
        {"the blank entry prints no name", [](auto&, auto& t) { t["PROCED_NUM"] = "08"; },
         {{"QRLabel34", "0 8 "}, {"QRLabel35", ""}}},
        {"the seventh procedure", [](auto&, auto& t) { t["PROCED_NUM"] = "07"; },
         {{"QRLabel35", "Лечение на новородени деца с асистирано дишане със или без прилагане на сърфактант"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClinicProcQuRep::Sender sender{doctor(), false, false};
        QVariantMap t = talon();
        c.change(sender, t);
        TClinicProcQuRep rep;
        rep.fill(sender, t);
        for (const auto& [label, text] : c.expected) EXPECT_EQ(rep.text(label), text) << label;
    }
}

TEST(ClinicProcReport, TheWholeFormPrintsWithItsOwnMargins)
{
    test::TempHome home;
    // Set before the report is built, because the maker's name is among the texts looked for in
    // the PDF at the end.
    Settings::setValue("Product/MakerName", "Кворвел ООД");
    TClinicProcQuRep rep;
    rep.fill({doctor(), false, false}, talon());
    const report::ReportForm& form = rep.form();
    EXPECT_EQ(QPointF(form.offsetLeft(), form.offsetTop()), QPointF(10, 10));
    for (const auto& e : form.elements(0)) {
        EXPECT_TRUE(e.enabled) << e.name.toStdString();
        // 297 is the height of an A4 page in millimetres, measured after the form's offsets have
        // been applied.
        EXPECT_LE(form.placedRect(e).bottom(), 297.0) << e.name.toStdString();
    }
    EXPECT_EQ(TClinicProcQuRep::blank()->element("QRLabel35")->text, "Име на процедура");

    const QByteArray bin = qgetenv("QUORVEL_TEST_BIN_DIR");
    // Without the environment variable the output goes to the system's temporary folder.
    const QString folder = bin.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(bin);
    const QString pdf = QDir(folder).filePath("referral-clinic-procedure.pdf");
    ASSERT_TRUE(report::ReportPainter::writePdf(form, pdf));
    ASSERT_TRUE(report::ReportPainter::renderPage(form, 0, 110).save(QDir(folder).filePath("referral-clinic-procedure.png")));
    // Tested before pdfText(), which would otherwise start a process with an empty program path. A
    // missing tool fails the test here instead of passing unnoticed.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) FAIL() << "pdftotext is not installed (scripts/install-deps.sh installs poppler-utils)";
    // The layout option pads the text with runs of spaces and line breaks. simplified() reduces
    // each run to one space, so captions of several words can be found.
    const QString text = pdfText(pdf).simplified();
    for (const char* t : {"МЕДИЦИНСКО НАПРАВЛЕНИЕ ЗА КЛИНИЧНА ПРОЦЕДУРА / ПРОЦЕДУРА ЗА ИНТЕНЗИВНО ЛЕЧЕНИЕ",
                          "НАСОЧЕН ЗА ПРОЦЕДУРА ОТ:", "НАСОЧВА СЕ ЗА ПРОЦЕДУРА", "ЛЕЧЕБНО ЗАВЕДЕНИЕ, ИЗПЪЛНИТЕЛ НА ПРОЦЕДУРАТА",
                          "ИЗВЪРШЕНИ ПРОЦЕДУРИ", "Фамилия и подпис на лекаря, извършил процедурата",
                          "Директор на лечебното заведение:", "Диализно лечение при бъбречна недостатъчност",
                          "АИПСМП Здраве", "ИВАН ПЕТРОВ ИВАНОВ", "Кворвел ООД"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t;
}
