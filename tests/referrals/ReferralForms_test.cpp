// The printed test and specialist referrals as page models: the boxed-field rules, every field of both blanks
// filled from a row (substitute doctor on and off, identification number against ЕГН, a missing row, the results
// strip), both empty blanks as the test prints register them, and both blanks as PDFs in the build folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/core/Settings.h"
#include "platform/report/ReportPainter.h"
#include "referrals/MedNapReport.h"
#include "referrals/ReferralPrint.h"
#include "referrals/ReferralPrintFormat.h"
#include "referrals/SimpNapReport.h"
#include "shell/TestPrints.h"

using namespace quorvel;

namespace {

// Compares the text of each printed field with values worked out from fixed rows, without a
// database: the rows and the lookups are built here in place of the query and the code tables. The
// formatting functions are tested first, since both report forms show their results in boxes. Each
// form is then filled from a row and read back by label name, and filled a second time with a
// changed row to show that nothing of the first referral stays. The last test goes through the
// registry of test prints, writes both empty forms to disk and reads the PDF's text back where the
// tool for it is installed.
QString outputFolder()
{
    // An unset variable and an empty one both lead to the temporary folder.
    const QByteArray bin = qgetenv("QUORVEL_TEST_BIN_DIR");
    return bin.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(bin);
}

QString pdfText(const QString& pdf)
{
    // The last argument sends the text to standard output, and UTF-8 is needed for the Cyrillic
    // captions. waitForFinished also returns false when the program can't be started; the empty
    // text returned then fails each caption check of the caller.
    QProcess p;
    p.start(QStandardPaths::findExecutable("pdftotext"), {"-enc", "UTF-8", "-layout", pdf, "-"});
    if (!p.waitForFinished(test::kSlowMachineMs)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A lab-test referral with its patient and doctor as the print's query returns it.
QVariantMap labRow()
{
    // Only two of the test slots are filled, so the others must show their placeholder. LOC_RZOK
    // and HELT_REGION have one digit here to make the padding to two visible, and there is no
    // IDENT_NUM, so the ЕГН is printed.
    return {{"NAP_ID", 7},          {"NAP_NUM", 42},           {"AMBLIST_NUM", 1234},      {"NAP_DATE", QDate(2024, 3, 5)},
            {"DOC_TYPE", "1"},      {"MKB_ID", 11},            {"MKB_SEC_ID", 12},         {"OBSERV_ID1", 1},
            {"OBS_SUB_CODE1", "01"}, {"OBSERV_ID2", 2},         {"OBS_SUB_CODE2", "06"},    {"NAME", "ИВАН"},
            {"PS_NAME", "ПЕТРОВ"},  {"PFAM_NAME", "ИВАНОВ"},   {"PATEGN", "6103051234"},   {"BORN_DATE", QDate(1961, 3, 5)},
            {"TOWN", "София"},      {"STREET", "Витоша"},      {"STREET_NUM", "12"},       {"BLOK", "5"},
            {"FLOOR", 3},           {"APARTMENT", 9},          {"LOC_RZOK", "2"},          {"HELT_REGION", "7"},
            {"UNIC_DOC_ID", "1800000011"}, {"REG_PROFF_NUM", "2300000001"}, {"DFN", "Георги"},
            {"DFAMNAM", "Стоянов"}, {"ZAM_DOC_UIN", "1900000022"}, {"REPLACE_DOC", 1},     {"CONTRACT_DOC", 0},
            {"DOCOD", "00"}};
}

// The first function turns a diagnosis id into its code, the second a test group's id into the
// group code. An unknown id gives an empty string.
TNapDiagRep::Lookups labLookups()
{
    return {[](int id) { return id == 11 ? QString("J06.9") : id == 12 ? QString("I10") : QString(); },
            [](int id) { return id == 1 ? QString("01") : id == 2 ? QString("02") : QString(); }};
}

QVariantMap specialistRow()
{
    // MKB_ID 12 comes with its code I10 in MKB_CODE, while the two further diagnoses have only ids
    // and need the lookup. The region codes already have two digits here.
    return {{"AMBULLIST_ID", 5},  {"AMBULATLIST_NUM", 77},   {"NAPNUM", 42},             {"SIMP_NAP_ID", 9},
            {"NAME", "ИВАН"},     {"PS_NAME", "ПЕТРОВ"},     {"PFAM_NAME", "ИВАНОВ"},    {"PATEGN", "6103051234"},
            {"EGN_ENCH", 0},      {"BORN_DATE", QDate(1961, 3, 5)}, {"SEX", "М"},        {"TOWN", "София"},
            {"STREET", "Витоша"}, {"STREET_NUM", "12"},       {"FLOOR", 3},               {"APARTMENT", 9},
            {"LOC_RZOK", "22"},   {"HELT_REGION", "07"},      {"SIMP_ID", 1},             {"CONTRACT_DOC", 1},
            {"REPLACE_DOC", 1},   {"UNIC_DOC_ID", "1800000011"}, {"REG_PROFF_NUM", "2300000001"},
            {"DFN", "Георги"},    {"DFAMNAM", "Стоянов"},     {"SEC_DOCNAME", "Мария Колева"},
            {"ZAM_DOC_UIN", "1900000022"}, {"MKB_ID", 12},    {"MKB_SEC_ID", 11},         {"MKB_DOP1_ID", 13},
            {"CONSULT_NO_DISP", 3}, {"DIAGNOSE", "Хипертония"}, {"SEND_FOR", "Консулт"},  {"APPLAIED_DOCUM", "ЕКГ"},
            {"NAP_DATE", QDate(2024, 6, 3)}, {"MKB_CODE", "I10"}};
}

// Id 12 is left out of the diagnoses, so the lead code I10 expected on the form can only come from
// the row's own MKB_CODE. The second function gives the referring doctor's speciality code.
TSimpNapQuRep::Lookups specialistLookups()
{
    return {[](int id) { return id == 11 ? QString("J06.9") : id == 13 ? QString("E11") : QString(); },
            [](int id) { return id == 1 ? QString("00") : QString(); }};
}

// The speciality the patient is sent to comes from this slot and not from the row, which is why it
// still prints when the row is empty.
SimpNapSlot cardiology() { return {1, "05", "Кардиология"}; }

}  // namespace

TEST(ReferralFormat, BoxedFieldsFollowTheirRules)
{
    using namespace ReferralFormat;
    // A blank follows each character, the last one too, so the expected strings here end in a
    // blank.
    EXPECT_EQ(spaced("123"), "1 2 3 ");
    EXPECT_EQ(spaced(""), "");
    EXPECT_EQ(spacedNumber(42, 6), "0 0 0 0 4 2 ");
    EXPECT_EQ(spacedNumber(1234567, 6), "1 2 3 4 5 6 7 ");  // a longer number is not cut
    EXPECT_EQ(spacedNumber("2", 2), "0 2 ");
    // A null number leaves the boxes empty; it is not padded to six zeros.
    EXPECT_EQ(spacedNumber(QVariant(), 6), "");
    // The parts come as day, month, year, the first two padded to two digits; a null date gives
    // three empty parts.
    EXPECT_EQ(spacedDate(QDate(1961, 3, 5)), (std::array<QString, 3>{"0 5 ", "0 3 ", "1 9 6 1 "}));
    EXPECT_EQ(spacedDate(QVariant()), (std::array<QString, 3>{}));

    const struct {
        const char* code;
        bool left;
        const char *main, *sub;
    } codes[] = {
        {"J06.9", true, "J 0 6 ", "9 "},
        {"I10", true, " I 1 0     ", ""},  // one blank in front, then the five characters of the padded code
        {"I10", false, "I 1 0     ", ""},
        {"I25.1", true, " I 2 5 ", "1 "},
        {"E11", false, "E 1 1     ", ""},
        {"", true, "", ""},
    };
    for (const auto& c : codes) {
        const auto parts = diagnosis(QString::fromUtf8(c.code), c.left);
        EXPECT_EQ(parts.first, QString::fromUtf8(c.main)) << c.code << c.left;
        EXPECT_EQ(parts.second, QString::fromUtf8(c.sub)) << c.code << c.left;
    }

    // The two separating blanks belong to the family name: they stay when the first name is null
    // and go when the family name is null.
    EXPECT_EQ(doctorName("Георги", "Стоянов"), "Георги  Стоянов");
    EXPECT_EQ(doctorName(QVariant(), "Стоянов"), "  Стоянов");
    EXPECT_EQ(doctorName("Георги", QVariant()), "Георги");

    // The default country \"B G\" has no blank at its end, unlike a code from the row, which
    // passes through the spacing and gives \"D E \".
    const Identity byEgn = identity({{"PATEGN", "6103051234"}});
    EXPECT_EQ(byEgn.egn, "6 1 0 3 0 5 1 2 3 4 ");
    EXPECT_EQ(byEgn.identNum, "");
    EXPECT_EQ(byEgn.country, "B G");
    // An identification number takes the place of the ЕГН: PATEGN is still in the row, yet its
    // boxes must be empty.
    const Identity foreigner = identity({{"PATEGN", "6103051234"}, {"IDENT_NUM", "AB12"}, {"COUNTRY_NUM", "DE"}});
    EXPECT_EQ(foreigner.egn, "");
    EXPECT_EQ(foreigner.identNum, "A B 1 2 ");
    EXPECT_EQ(foreigner.country, "D E ");
}

TEST(ReferralFormat, TheMakersLinesComeFromTheSettings)
{
    test::TempHome home;
    // Nothing is stored yet, so the line must end after the product's name with no stray comma,
    // and the advert must be empty.
    EXPECT_EQ(ReferralFormat::permissionLine(true), "Отпечатано с разрешение на НЗОК. Програмен продукт 'Quorvel'");
    EXPECT_EQ(ReferralFormat::advertLine(), "");
    Settings::setValue("Product/MakerName", "Кворвел ООД");
    Settings::setValue("Product/MakerWebSite", "www.quorvel.example");
    Settings::setValue("Product/MakerEmail", "office@quorvel.example");
    Settings::setValue("Product/BookingSite", "chas.quorvel.example");
    // The argument decides whether the web site and the e-mail follow the maker's name; both are
    // stored at this point, and false still leaves them out.
    EXPECT_EQ(ReferralFormat::permissionLine(false),
              "Отпечатано с разрешение на НЗОК. Програмен продукт 'Quorvel' Кворвел ООД");
    EXPECT_EQ(ReferralFormat::permissionLine(true), "Отпечатано с разрешение на НЗОК. Програмен продукт 'Quorvel' "
                                                    "Кворвел ООД, www.quorvel.example, office@quorvel.example");
    EXPECT_EQ(ReferralFormat::advertLine(), "Запазете си час за преглед на chas.quorvel.example");
}

TEST(MedNapReport, EveryFieldOfTheBlankIsFilledFromTheRow)
{
    TNapDiagRep r;
    // Default flags mean neither substitute nor strip.
    r.fill(labRow(), labLookups(), {});
    // Traced from the row: NAP_NUM 42 fills six boxes as 000042, and MKB_ID 11 goes through the
    // lookup to J06.9, split over QRLabel18 and QRLabel220. Group id 2 becomes \"0 2 \" with its
    // sub-code \"0 6 \" beside it, and the empty test slots show \"x x \". I10 has no blank in
    // front here, unlike the lead diagnosis on the specialist form.
    const std::map<QString, QString> expected = {
        {"QRLabel1", "0 0 0 0 4 2 "},  {"QRLabel2", "0 0 1 2 3 4 "}, {"QRLabel3", "6 1 0 3 0 5 1 2 3 4 "},
        {"QRLabel4", "0 2 "},          {"QRLabel5", "0 7 "},         {"QRLabel236", ""},
        {"QRLabel234", "B G"},         {"QRLabel135", ""},           {"QRLabel61", "0 5 "},
        {"QRLabel82", "0 3 "},         {"QRLabel83", "1 9 6 1 "},    {"QRDBText1", "ИВАН"},
        {"QRDBText12", "ПЕТРОВ"},      {"QRDBText13", "ИВАНОВ"},     {"QRDBText3", "София"},
        {"QRDBText2", "Витоша"},       {"QRDBText14", "12"},         {"QRDBText5", "5"},
        {"QRDBText7", "3"},            {"QRDBText8", "9"},           {"QRLabel7", "2 3 0 0 0 0 0 0 0 1 "},
        {"QRLabel8", "1 8 0 0 0 0 0 0 1 1 "}, {"QRLabel18", "J 0 6 "}, {"QRLabel220", "9 "},
        {"QRLabel11", "I 1 0     "},   {"QRLabel221", ""},           {"QRDBText25", "1"},
        {"QRLabel20", "0 1 "},         {"QRLabel25", "0 1 "},        {"QRLabel21", "0 2 "},
        {"QRLabel26", "0 6 "},         {"QRLabel22", "x x "},        {"QRLabel27", "x x "},
        {"QRLabel53", "x x "},         {"QRLabel54", "x x "},        {"QRLabel6", "0 0 "},
        {"QRLabel15", "Георги  Стоянов"}, {"QRLabel14", "05.03.2024"}, {"QRLabel12", "Дата"},
        {"QRLabel13", "Лекар"}};
    for (const auto& [label, text] : expected) EXPECT_EQ(r.text(label), text) << label.toStdString();
}

TEST(MedNapReport, SubstituteIdentityMissingRowAndStripCases)
{
    // change edits a copy of the full row, and expected lists just the labels that the case is
    // about. The first flag turns the substitute doctor on, the second the results strip.
    struct Case {
        const char* name;
        std::function<void(QVariantMap&)> change;
        TNapDiagRep::Flags flags;
        std::map<QString, QString> expected;
        bool stripShown;
    };
    // The row names a substitute throughout, REPLACE_DOC being 1, so the first two cases differ
    // only in the flag: it decides whether his number and the x are printed. With the row cleared,
    // his fields stay empty even though the flag is on, but the strip is still shown, because that
    // depends on the flag alone. Group and sub-code of a test are filled independently, as the
    // last case shows: \"x x \" stands beside \"0 6 \".
    const Case cases[] = {
        {"substitute off: no UIN and no marks whatever the doctor's row says",
         [](QVariantMap&) {}, {false, false},
         {{"QRLabel19", ""}, {"QRLabel150", ""}, {"QRLabel151", ""}}, false},
        {"substitute on: his UIN and the marks of the row",
         [](QVariantMap&) {}, {true, false},
         {{"QRLabel19", "1 9 0 0 0 0 0 0 2 2 "}, {"QRLabel150", "x"}, {"QRLabel151", ""}}, false},
        {"identification number: the twenty boxes, no ЕГН, the country's code",
         [](QVariantMap& r) { r["IDENT_NUM"] = "1234567890AB"; r["COUNTRY_NUM"] = "DE"; }, {false, true},
         {{"QRLabel3", ""}, {"QRLabel236", "1 2 3 4 5 6 7 8 9 0 A B "}, {"QRLabel234", "D E "},
          {"QRLabel212", ""}, {"QRLabel193", "0 1 "}, {"QRLabel198", "0 6 "}, {"QRLabel201", "x x "},
          {"QRLabel204", "x x "}}, true},
        {"the strip repeats the codes and the ЕГН",
         [](QVariantMap&) {}, {false, true},
         {{"QRLabel212", "6 1 0 3 0 5 1 2 3 4 "}, {"QRDBText27", "ИВАН"}, {"QRDBText31", "Витоша"}}, true},
        {"a missing row: empty fields, the country's and the tests' placeholders",
         [](QVariantMap& r) { r.clear(); }, {true, true},
         {{"QRLabel1", ""}, {"QRLabel3", ""}, {"QRLabel234", "B G"}, {"QRLabel20", "x x "}, {"QRLabel54", "x x "},
          {"QRLabel15", ""}, {"QRLabel14", ""}, {"QRLabel12", ""}, {"QRLabel13", ""}, {"QRLabel19", ""},
          {"QRLabel193", "x x "}}, true},
        {"no date: the date line prints empty, captions included; no first name",
         [](QVariantMap& r) { r.remove("NAP_DATE"); r.remove("DFN"); }, {false, false},
         {{"QRLabel14", ""}, {"QRLabel12", ""}, {"QRLabel13", ""}, {"QRLabel15", "  Стоянов"}}, false},
        {"a sub-code without its group keeps the group's x x",
         [](QVariantMap& r) { r.remove("OBSERV_ID2"); }, {false, false},
         {{"QRLabel21", "x x "}, {"QRLabel26", "0 6 "}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap row = labRow();
        c.change(row);
        TNapDiagRep r;
        // A form filled before keeps nothing of the earlier referral.
        r.fill(labRow(), labLookups(), {true, true});
        // The fill before this one had both flags on, so in the first case it wrote the
        // substitute's number and the x mark, and this one has to empty them again.
        r.fill(row, labLookups(), c.flags);
        for (const auto& [label, text] : c.expected) EXPECT_EQ(r.text(label), text) << label.toStdString();
        // The strip is switched through the enabled state of its elements; a case without it must
        // turn off what the earlier fill turned on.
        for (const QString& part : r.stripElements())
            EXPECT_EQ(r.form().element(part)->enabled, c.stripShown) << part.toStdString();
    }
}

TEST(SimpNapReport, EveryFieldOfTheFormIsFilledFromTheRowAndTheSlot)
{
    TSimpNapQuRep r;
    r.fill(specialistRow(), cardiology(), specialistLookups(), false);
    // With the substitute off, QRLabel55 and QRLabel79 hold a single blank, not an empty text. The
    // referral's date is printed without spacing as 03, 06 and 2024, while the birth date is
    // spaced for boxes. The doctor's name has one blank between its parts, where the lab form has
    // two. CONSULT_NO_DISP 3 puts the X in QRLabel68.
    const std::map<QString, QString> expected = {
        {"QRLabel10", "6 1 0 3 0 5 1 2 3 4 "}, {"QRLabel11", "2 2 "}, {"QRLabel12", "0 7 "},
        {"QRLabel13", "2 3 0 0 0 0 0 0 0 1 "}, {"QRLabel123", ""},    {"QRLabel122", "B G"},
        {"QRLabel8", "1 8 0 0 0 0 0 0 1 1 "},  {"QRLabel51", ""},     {"QRLabel53", "0 5 "},
        {"QRLabel103", "0 3 "},  {"QRLabel104", "1 9 6 1 "},          {"QRLabel55", " "},
        {"QRLabel79", " "},      {"QRLabel14", ""},                  {"QRLabel3", "ИВАН ПЕТРОВ ИВАНОВ"},
        {"QRLabel60", "0 0 "},   {"QRLabel15", "Д-р Георги Стоянов"}, {"QRLabel5", "София"},
        {"QRLabel6", "Витоша"},  {"QRLabel114", "12"},               {"QRLabel118", "3"},
        {"QRLabel119", "9"},     {"QRLabel25", "03"},                {"QRLabel26", "06"},
        {"QRLabel21", "2024"},   {"QRLabel1", "0 0 0 0 4 2 "},       {"QRLabel82", "0 5 "},
        {"QRLabel7", "Кардиология"}, {"QRLabel2", "0 0 0 0 7 7 "},   {"QRLabel4", " I 1 0     "},
        {"QRLabel96", ""},       {"QRLabel61", "J 0 6 "},            {"QRLabel70", "9 "},
        {"QRLabel66", "E 1 1     "}, {"QRLabel67", ""},              {"QRLabel65", ""},
        {"QRDBText1", "Хипертония"}, {"QRDBText2", "Консулт"},       {"QRDBText3", "ЕКГ"},
        {"QRLabel68", "X"},      {"QRLabel56", ""}};
    for (const auto& [label, text] : expected) EXPECT_EQ(r.text(label), text) << label.toStdString();
    // The same code that QRLabel60 shows spaced is returned here unspaced; it comes from SIMP_ID 1
    // through the second lookup.
    EXPECT_EQ(r.doctorSpeciality(), "00");
}

TEST(SimpNapReport, TypesSubstituteAndMissingValues)
{
    // Each type marks its own box; the others, and 0, 5, 6, 8, 13 and -1, mark none.
    const std::map<int, QString> marks = {{1, "QRLabel56"}, {2, "QRLabel64"}, {3, "QRLabel68"}, {4, "QRLabel69"},
                                          {7, "QRLabel71"}, {9, "QRLabel84"}, {10, "QRLabel85"}, {11, "QRLabel88"},
                                          {12, "QRLabel89"}, {0, ""}, {5, ""}, {6, ""}, {8, ""}, {13, ""}, {-1, ""}};
    // A new form for each type keeps a mark of one type from being taken for that of the next.
    for (const auto& [type, label] : marks) {
        QVariantMap row = specialistRow();
        row["CONSULT_NO_DISP"] = type;
        TSimpNapQuRep r;
        r.fill(row, cardiology(), specialistLookups(), false);
        for (const auto& [other, otherLabel] : marks)
            if (!otherLabel.isEmpty()) {
                // Each of the fifteen types is checked against all nine boxes. For type 5 the
                // expected label is empty and equals none of them, so the nine boxes must be
                // empty; for type 7 only QRLabel71 may hold the X.
                EXPECT_EQ(r.text(otherLabel), otherLabel == label ? "X" : "") << type << " " << other;
            }
    }

    struct Case {
        const char* name;
        std::function<void(QVariantMap&)> change;
        bool substitute;
        std::map<QString, QString> expected;
    };
    // A missing value has three outcomes on this form: zeros for the referral's date, the doctor's
    // number and the month and year of birth, an empty text for the floor and the day of birth,
    // and B G for the country. With no row at all, the substitute's marks stay empty although he
    // is switched on.
    const Case cases[] = {
        {"substitute on: both marks, his UIN and his name", [](QVariantMap&) {}, true,
         {{"QRLabel55", "X"}, {"QRLabel79", "X"}, {"QRLabel14", "1 9 0 0 0 0 0 0 2 2 "},
          {"QRLabel15", "Д-р Мария Колева"}}},
        {"a foreigner: the twenty boxes, the ЛНЧ mark, the country", [](QVariantMap& r) {
             // The ЛНЧ mark follows EGN_ENCH, while the move to the long boxes follows IDENT_NUM;
             // the case sets both.
             r["IDENT_NUM"] = "X123";
             r["EGN_ENCH"] = 1;
             r["COUNTRY_NUM"] = "DE";
         }, false, {{"QRLabel10", ""}, {"QRLabel123", "X 1 2 3 "}, {"QRLabel51", "X"}, {"QRLabel122", "D E "}}},
        {"no dates and no UIN: the placeholders stay", [](QVariantMap& r) {
             r.remove("NAP_DATE");
             r.remove("BORN_DATE");
             r.remove("UNIC_DOC_ID");
             r.remove("FLOOR");
         }, false, {{"QRLabel25", "00"}, {"QRLabel26", "00"}, {"QRLabel21", "0000"}, {"QRLabel53", ""},
                    {"QRLabel103", "0 0 "}, {"QRLabel104", "0 0 0 0 "}, {"QRLabel8", "0 0 0 0 0 0 0 0 0 0 "},
                    {"QRLabel118", ""}}},
        {"no row: the slot's speciality, B G and the placeholders", [](QVariantMap& r) { r.clear(); }, true,
         {{"QRLabel82", "0 5 "}, {"QRLabel7", "Кардиология"}, {"QRLabel122", "B G"}, {"QRLabel1", "0 0 0 0 0 0 "},
          {"QRLabel2", "0 0 0 0 0 0 "}, {"QRLabel3", ""}, {"QRLabel15", ""}, {"QRLabel55", ""}, {"QRLabel68", ""},
          {"QRLabel4", ""}, {"QRDBText1", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap row = specialistRow();
        c.change(row);
        TSimpNapQuRep r;
        // The substitute is on in this fill, so the X marks and his name are there to be removed
        // by the cases that switch him off. The zero placeholders must also come back after real
        // dates and numbers have overwritten them.
        r.fill(specialistRow(), cardiology(), specialistLookups(), true);  // nothing of it may stay
        r.fill(row, cardiology(), specialistLookups(), c.substitute);
        for (const auto& [label, text] : c.expected) EXPECT_EQ(r.text(label), text) << label.toStdString();
    }
}

TEST(ReferralBlanks, BothBlanksAreRegisteredForTheTestPrintAndPrintWholeOnPlainPaper)
{
    test::TempHome home;
    Settings::setValue("Product/MakerName", "Кворвел ООД");
    Settings::setValue("Product/BookingSite", "chas.quorvel.example");
    // Emptied first, so that what hasBlank finds below was put there by registerReferralBlanks.
    testprints::reset();
    registerReferralBlanks();
    ASSERT_TRUE(testprints::hasBlank(DocKind::NapObs));
    ASSERT_TRUE(testprints::hasBlank(DocKind::SIMPNap));
    EXPECT_EQ(testprints::output(DocKind::NapObs), testprints::Output::Preview);

    struct Blank {
        DocKind kind;
        const char* file;
        std::vector<const char*> texts;
    };
    // \"Кворвел ООД\" and the booking line come from the settings stored above, so those must be
    // set before the forms are made. The other texts are captions of the forms.
    const Blank blanks[] = {
        {DocKind::NapObs, "referral-tests-blank", {"НАПРАВЛЕНИЕ ЗА  МЕДИКО - ДИАГНОСТИЧНА ДЕЙНОСТ", "амбулаторен лист No.",
                                                   "ЕГН (ЛНЧ) на пациента", "Идентификационен номер", "Изпращащ",
                                                   "назначени МДД", "Кодове на извършени МДД", "извършени.",
                                                   "Бл. МЗ - НЗОК N: 4", "Кворвел ООД"}},
        {DocKind::SIMPNap, "referral-specialist-blank", {"МЕДИЦИНСКО НАПРАВЛЕНИЕ No.", "ИЗПРАЩАЩ ЛЕКАР", "КОД СПЕЦИАЛНОСТ",
                                                         "Амбулаторен лист: No", "основна диагноза", "Тип",
                                                         "Приложени медицински документи", "Детско здравеопазване",
                                                         "Бл. МЗ-НЗОК N: 3",
                                                         "Запазете си час за преглед на chas.quorvel.example"}},
    };
    for (const Blank& b : blanks) {
        SCOPED_TRACE(b.file);
        const auto form = testprints::makeBlank(b.kind);
        ASSERT_NE(form, nullptr);
        // Everything the blank draws is on, but the results strip, which only a print for a practice that wants it
        // shows.
        const QStringList strip = b.kind == DocKind::NapObs ? TNapDiagRep().stripElements() : QStringList();
        // The specialist form has no strip, so its list is empty and each element of its first
        // page must be enabled.
        for (const auto& e : form->elements(0)) EXPECT_EQ(e.enabled, !strip.contains(e.name)) << e.name.toStdString();
        const QString pdf = QDir(outputFolder()).filePath(QString::fromLatin1(b.file) + ".pdf");
        // A failed write ends the test here, before an older file of the same name could be read
        // as the result.
        ASSERT_TRUE(report::ReportPainter::writePdf(*form, pdf));
        ASSERT_TRUE(report::ReportPainter::renderPage(*form, 0, 110).save(
            QDir(outputFolder()).filePath(QString::fromLatin1(b.file) + ".png")));
        // Without pdftotext the captions go unchecked, but the PDF and the picture have still been
        // written.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty()) continue;
        // pdftotext gives runs of blanks back as one.
        const QString text = pdfText(pdf).simplified();
        // Both sides are simplified because some captions contain double blanks themselves, such
        // as the one after \"ЗА\" in the first title.
        for (const char* t : b.texts) EXPECT_TRUE(text.contains(QString::fromUtf8(t).simplified())) << t;
    }
    // The registry outlives this test, so it is emptied again for the tests that run after it in
    // the same process.
    testprints::reset();
}
