// The monthly report of the adults' questionnaire cards: the file byte for byte, the cards as a table of edge
// cases, the sheets that count, the register's flags and strike-offs, the decimals and the file name, a file that
// cannot be written, and the mark of every card against a second workstation.

#include "fundreports/InquiryFixture.h"
#include "fundreports/InquiryReport.h"
#include "fundreports/MsgBoard.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace quorvel::test {
namespace {

using fundreports::InquiryReport;
using namespace inquiry;

// Compares the whole text, because the Node tree trims blanks and would hide a lost or added line
// break. The card leaves several fields null and the second patient has no sheet, so the defaults
// and the strike-off section are covered in one file.
TEST_F(InquiryReportTest, TheFileByteForByteWithLineBreaksAfterTheFundsTagsOnly)
{
    seedDoctor();
    const int patient = addPatient({{"EGN", QStringLiteral("8001011234")}});
    // On a card not marked FULLFILLED the null cholesterol, HDL and triglycerides are written as 0
    // without a finding, and so is the null NUMCIGAR. NO_FAMANAM is turned round: 0 here gives
    // afNoData 1. SMOKER and FAMDIABET each set one flag, so a flag taken from the wrong column
    // shows.
    addSheet(patient, addCard({{"HOLESTEROL", QVariant()}, {"HDL", QVariant()}, {"TRIGLICERIDI", QVariant()},
                               {"NUMCIGAR", QVariant()}, {"FULLFILLED", QVariant()}, {"NO_FAMANAM", 0},
                               {"SMOKER", 1}, {"FAMDIABET", 1}}));
    const int struck = addPatient({{"EGN", QStringLiteral("7002021234")}, {"NAME", QStringLiteral("Мара")},
                                   {"SECOND_NAME", QStringLiteral("Петрова")}, {"FAMILI_NAME", QStringLiteral("Иванова")}});
    // Illness 2 becomes purInfactInsult and the reason text becomes code 4. Having no sheet, this
    // patient appears in the strike-off section only.
    strikeOff(struck, 2, QDate(2026, 3, 20), QStringLiteral("Летален изход"));

    ASSERT_EQ(run(), InquiryReport::Outcome::Written) << report->error().toStdString();
    EXPECT_EQ(proposals, QStringList({"AK_2300000001_0123456789_202603.xml"}));

    QString flags;
    // The order of the names is the order expected in the file; 16 of the 17 flags must be 0, each
    // followed by a line break.
    for (const char* f : {"apSmoker", "apLazyLive", "apAlcocholUp", "apDiabetGraviditas", "apBearBigFoetus",
                          "apPolycystosysOvarialis", "apPolyposysColon", "apPostOperationColonRectum", "apMorbusKron",
                          "apColitisUlcerosa", "apLongChemioTherapia", "apDisplasyaGlandullaeMammae",
                          "apSecretionMastopathia", "apSecretionBlood", "apDispHealRR", "apDispDiabetes1", "apDispDiabetes2"})
        flags += QStringLiteral("<%1>%2</%1>\r\n").arg(QLatin1String(f), QLatin1String(f) == QLatin1String("apSmoker") ? "1" : "0");
    QString family;
    for (const char* f : {"afDiabet", "afCaProstata", "afCaColon", "afCaGlanduleMamme", "afCaCancerOther"})
        family += QStringLiteral("<%1>%2</%1>\r\n").arg(QLatin1String(f), QLatin1String(f) == QLatin1String("afDiabet") ? "1" : "0");

    // The line breaks are uneven and part of the expectation: the 0 written for a missing lab
    // value has one before it inside its element, while a recorded value such as 5.4 has none.
    // Card 7 and sheet 345 come out as 0007 and 000345, and the glucose stored as 5,4 gets a
    // point.
    const QString expected =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PracticeInquiry>\r\n"
                       "<PracticeCode>2300000001</PracticeCode><PracticeName>ИППМП Здраве</PracticeName>"
                       "<DateFrom>2026-03-01</DateFrom><DateTo>2026-03-31</DateTo><RZOK>23</RZOK><zdrRajon>05</zdrRajon>\r\n"
                       "<Doctor><FullName>Мария Иванова Петрова</FullName><UIN>0123456789</UIN>"
                       "<InquiryCard><NumberInquiry>0007</NumberInquiry>\r\n<NumberAmbulSheet>000345</NumberAmbulSheet>\r\n"
                       "<DateAmbulSheet>2026-03-10</DateAmbulSheet>\r\n<AgeOld>46</AgeOld>\r\n"
                       "<PatientData><EGN>8001011234</EGN><RZOK>16</RZOK><zdrRajon>02</zdrRajon>\r\n"
                       "<Name><Given>Иван</Given><Sur>Петров</Sur><Family>Иванов</Family></Name></PatientData>"
                       "<InductionData><idHealRR>1</idHealRR>\r\n<idSystolno>140</idSystolno>\r\n"
                       "<idDiastolno>90</idDiastolno>\r\n<idObesitas>0</idObesitas>\r\n<idGirtWaist>95.5</idGirtWaist>\r\n"
                       "<idHeight>178</idHeight>\r\n<idWeight>82</idWeight>\r\n<idTH>\r\n0</idTH>\r\n<idHDL>\r\n0</idHDL>\r\n"
                       "<idTG>\r\n0</idTG>\r\n<idGlucose>5.4</idGlucose>\r\n<idCigarreteDay>0</idCigarreteDay></InductionData>"
                       "<AnamnesisPersonaly><apNoData>1</apNoData>\r\n") +
        flags + QStringLiteral("</AnamnesisPersonaly><AnamnesisFamily><afNoData>1</afNoData>\r\n") + family +
        QStringLiteral("</AnamnesisFamily><RiskGroupRegister><rgrDiabetes>0</rgrDiabetes><rgrInfactInsult>0</rgrInfactInsult>"
                       "<rgrCaProstata>0</rgrCaProstata><rgrCaColon>0</rgrCaColon><rgrCaGlanduleMamme>0</rgrCaGlanduleMamme>"
                       "</RiskGroupRegister>\r\n<IsFull>0</IsFull>\r\n</InquiryCard>"
                       "<RiskGroupUnRegister>\r\n<Patient>\r\n"
                       "<PatientData><EGN>7002021234</EGN><RZOK>16</RZOK><zdrRajon>02</zdrRajon>\r\n"
                       "<Name><Given>Мара</Given><Sur>Петрова</Sur><Family>Иванова</Family></Name></PatientData>"
                       "<PatientUnRegister><purInfactInsult><DateUnregister>2026-03-20</DateUnregister>"
                       "<ReasonUnregister>4</ReasonUnregister></purInfactInsult></PatientUnRegister></Patient>\r\n"
                       "</RiskGroupUnRegister>\r\n</Doctor>\r\n</PracticeInquiry>\r\n");
    EXPECT_EQ(QString::fromUtf8(fileBytes(report->path())), expected);
    // The totals are reported as critical lines too, so this list is not empty even for a file
    // without a complaint.
    EXPECT_EQ(findings->criticalLines(),
              QStringList({"Брой анкетни карти: 1", "Брой отписани от регистър рискови групи: 1"}));
    EXPECT_TRUE(findings->warnings().isEmpty());
}

TEST_F(InquiryReportTest, HeaderFindingsAndTheProposedName)
{
    // None of these gaps stops the report: document still expects it to be written. The practice
    // number 23/0 1 keeps its slash in PracticeCode but gets an underscore in the file name, where
    // the blank stays.
    seedDoctor({{"REG_PROFF_NUM", QStringLiteral("23/0 1")}, {"PRACTIC_NAME", QVariant()}, {"LOC_RZOK", QVariant()},
                {"HELT_REG", QVariant()}, {"SECOND_NAME", QVariant()}, {"UNIC_DOC_ID", QStringLiteral("12345")}});
    const Node doc = document();
    EXPECT_EQ(proposals, QStringList({"AK_23_0 1_12345_202603.xml"}));
    EXPECT_EQ(doc.at("PracticeCode"), "23/0 1");
    EXPECT_EQ(doc.at("PracticeName"), Node::kMissing);
    // A missing practice name leaves its element out, whereas a missing fund code leaves an empty
    // one.
    EXPECT_EQ(doc.at("RZOK"), "");
    EXPECT_EQ(doc.at("Doctor/FullName"), "Мария Петрова");
    EXPECT_EQ(findings->criticalLines(),
              QStringList({"Номера на практиката не е десет символен!", "Липсва име на практиката!",
                           "Липсва РЗОК код в данните на лекаря!", "Липсва номер на здравен район в данните на лекаря!",
                           "Липсва второто име на лекаря!",
                           "Вашия код за УИН е с брой символи различен от 10. Това е непозволено!",
                           "Брой анкетни карти: 0"}));
    // Without strike-offs the section is left out altogether, and its count line is absent from
    // the findings above as well.
    EXPECT_TRUE(doc.child("Doctor")->all("RiskGroupUnRegister").empty());

    // The two nulls differ: without the practice number the name starts with Error and still
    // carries the rest, without the doctor's number it is just Error, with no date or extension.
    // Slashes of both kinds become underscores and the month has two digits, 1 giving 01.
    struct NameCase {
        QVariant practice, uin;
        int month;
        const char* name;
    } names[] = {{"2300000001", "0123456789", 12, "AK_2300000001_0123456789_202612.xml"},
                 {QVariant(), "0123456789", 3, "Error_0123456789_202603.xml"},
                 {"2300000001", QVariant(), 3, "Error"},
                 {"a\\b", "c/d", 1, "AK_a_b_c_d_202601.xml"}};
    for (const NameCase& c : names)
        EXPECT_EQ(fundreports::inquiryFileName(c.practice, c.uin, 2026, c.month), QString::fromUtf8(c.name));
}

// Each case: one sheet with one card, changed from a card that gives no finding; the elements named and the
// findings the card gives (the count line aside).
TEST_F(InquiryReportTest, CardsAsATableOfEdgeCases)
{
    struct Case {
        const char* what;
        // Changes laid over the default rows. An IDENT_NUM turns EGN into ten zeros, adds LNCH and
        // COUNTRY, and gives a warning that still quotes the real number. A SOCIAL_NUMBER on top
        // makes the country code BG although COUNTRY_NUM says DE, and PAT_ACTIV 0 empties fund and
        // region. COUNTRY_NUM without IDENT_NUM adds no LNCH or COUNTRYIDNO but gives a critical
        // line.
        QVariantMap card, patient, sheet;
        std::vector<std::pair<const char*, QString>> elements;  // path -> text; a null text: no such element
        // Compared whole and in order. A value can be filled in and reported at once: LOC_RZOK 3
        // is written as 03 and still listed as missing.
        QStringList critical;
        QStringList warnings;
    };
    const QString none = Node::kMissing;
    const QString egn = QStringLiteral("8001011234");
    // The ends of a range belong to it: systolic 360 passes and 361 is reported, though still
    // written. The check uses the number as read, not as written: blood sugar 25.01 appears in the
    // file as 25 and yet is reported as outside 0/25. A text that is no number gives an empty
    // element. A missing cholesterol gives no element and a finding on a card marked FULLFILLED,
    // but a plain 0 and no finding on an unmarked one.
    const std::vector<Case> cases = {
        {"numbers padded", {{"KARDNUM", 7}}, {}, {{"AMBULATLIST_NUM", 345}},
         {{"NumberInquiry", "0007"}, {"NumberAmbulSheet", "000345"}, {"IsFull", "1"}}, {}, {}},
        {"numbers beyond their widths", {{"KARDNUM", 12345}}, {}, {{"AMBULATLIST_NUM", 1234567}},
         {{"NumberInquiry", "12345"}, {"NumberAmbulSheet", "1234567"}},
         {"Много голям номер на анкетна карта при амбулаторен лист N: 1234567!",
          "Много голям номер на амбулаторен лист N: 1234567!"}, {}},
        {"card number missing", {{"KARDNUM", QVariant()}}, {}, {},
         {{"NumberInquiry", none}}, {"Липсва номер на анкетна карта при амбулаторен лист N: 345!"}, {}},
        {"age under 18", {{"YEARS_OLD", 17}}, {}, {},
         {{"AgeOld", "17"}}, {"Възраст на пациент под 18г. при амбулаторен лист N: 345!"}, {}},
        {"systolic at its top", {{"BLOODPRESURE", "360"}}, {}, {}, {{"InductionData/idSystolno", "360"}}, {}, {}},
        {"systolic beyond", {{"BLOODPRESURE", "361"}}, {}, {},
         {{"InductionData/idSystolno", "361"}}, {"Систолично налягане извън интервала 60/360 mmHg! Амб. лист N: 345!"}, {}},
        {"systolic not a number", {{"BLOODPRESURE", "14O"}}, {}, {},
         {{"InductionData/idSystolno", ""}}, {"Некоректна стойност за систолично налягане! Амб. лист N: 345!"}, {}},
        {"systolic missing", {{"BLOODPRESURE", QVariant()}}, {}, {},
         {{"InductionData/idSystolno", none}}, {"Липсва стойност за систолично налягане! Амб. лист N: 345!"}, {}},
        {"weight beyond", {{"PATWEIGHT", 241}}, {}, {},
         {{"InductionData/idWeight", "241"}}, {"Тегло извън интервала 40/240 кг! Амб. лист N: 345!"}, {}},
        {"waist below", {{"TALIA", 39}}, {}, {},
         {{"InductionData/idGirtWaist", "39"}}, {"Обиколка на талията извън интервала 40/224! Амб. лист N: 345!"}, {}},
        {"decimals with either separator, more and fewer digits",
         {{"HOLESTEROL", "5,256"}, {"HDL", "1.2"}, {"TRIGLICERIDI", "12.34"}, {"BLOODSUGAR", " 6 "}}, {}, {},
         {{"InductionData/idTH", "5.26"}, {"InductionData/idHDL", "1.2"}, {"InductionData/idTG", "12.3"},
          {"InductionData/idGlucose", "6"}}, {}, {}},
        {"decimals out of range", {{"HOLESTEROL", "20"}, {"BLOODSUGAR", "25.01"}}, {}, {},
         {{"InductionData/idTH", "20"}, {"InductionData/idGlucose", "25"}},
         {"Общ холестерол извън интервала 0.01/19.9! Амб. лист N: 345!", "Кръвна захар извън интервала 0/25! Амб. лист N: 345!"}, {}},
        {"decimals not numbers", {{"HOLESTEROL", "5,2,1"}, {"HDL", "abc"}}, {}, {},
         {{"InductionData/idTH", ""}, {"InductionData/idHDL", ""}},
         {"Некоректна стойност за общ холестерол!", "Некоректна стойност за HDL! Амб. лист N: 345!"}, {}},
        {"lab values missing on a marked card", {{"HOLESTEROL", QVariant()}, {"TRIGLICERIDI", ""}, {"BLOODSUGAR", QVariant()}}, {}, {},
         {{"InductionData/idTH", none}, {"InductionData/idTG", none}, {"InductionData/idGlucose", none}},
         {"Маркирали сте, че картата е попълнена, а липсва стойност за холестерол!! Амб. лист N: 345!",
          "Маркирали сте, че картата е попълнена, а липсва стойност за триглицериди!! Амб. лист N: 345!",
          "Липсва стойност за кръвна захар! Амб. лист N: 345!"}, {}},
        {"lab values missing on an unmarked card", {{"HOLESTEROL", QVariant()}, {"HDL", QVariant()}, {"FULLFILLED", 0}}, {}, {},
         {{"InductionData/idTH", "0"}, {"InductionData/idHDL", "0"}, {"IsFull", "0"}}, {}, {}},
        {"no family data", {{"NO_FAMANAM", 1}}, {}, {}, {{"AnamnesisFamily/afNoData", "0"}, {"AnamnesisPersonaly/apNoData", "1"}}, {}, {}},
        {"family data", {{"NO_FAMANAM", 0}}, {}, {}, {{"AnamnesisFamily/afNoData", "1"}}, {}, {}},
        {"family data not said", {{"NO_FAMANAM", QVariant()}}, {}, {}, {{"AnamnesisFamily/afNoData", "0"}}, {}, {}},
        {"foreigner without a social number",
         {}, {{"IDENT_NUM", "X123"}, {"COUNTRY_NUM", "DE"}, {"SEX", "M"}, {"UDOST_DOCUMENT", "01"}, {"EUROP_HEALTHCARD", "E1"}}, {},
         {{"PatientData/EGN", "0000000000"}, {"PatientData/LNCH/dateBirth", "1980-01-01"}, {"PatientData/LNCH/Sex", "0"},
          {"PatientData/SS_No", none}, {"PatientData/COUNTRY/COUNTRYCODE", "DE"}, {"PatientData/COUNTRY/COUNTRYIDNO", "X123"},
          {"PatientData/COUNTRY/Type_CERTIFICATE", "01"}, {"PatientData/COUNTRY/EHIC_No", "E1"}, {"PatientData/RZOK", "16"}},
         {}, {"Пациента е с ЕНЧ! ЕГН: 8001011234!"}},
        {"foreigner with a social number, no document, inactive",
         {}, {{"IDENT_NUM", "X123"}, {"COUNTRY_NUM", "DE"}, {"SOCIAL_NUMBER", "S9"}, {"SEX", "Ж"}, {"PAT_ACTIV", 0}}, {},
         {{"PatientData/SS_No", "S9"}, {"PatientData/COUNTRY/COUNTRYCODE", "BG"}, {"PatientData/LNCH/Sex", "1"},
          {"PatientData/RZOK", ""}, {"PatientData/zdrRajon", ""}},
         {"Маркиран е идентификационен номер на чужденец, но не е маркиран видът на удостоверителния документ! Амб. лист N: 345!"},
         {"Пациента е с ЕНЧ! ЕГН: 8001011234!"}},
        {"country without an identity number", {}, {{"COUNTRY_NUM", "DE"}, {"UDOST_DOCUMENT", "01"}}, {},
         {{"PatientData/LNCH", none}, {"PatientData/COUNTRY/COUNTRYIDNO", none}},
         {"Маркиран е идентификационен номер на чужденец, но не е маркиран код на държава! Амб. лист N: 345!"}, {}},
        {"fund and region defaults", {}, {{"LOC_RZOK", "3"}, {"HELT_REGION", QVariant()}, {"SECOND_NAME", QVariant()}}, {},
         {{"PatientData/RZOK", "03"}, {"PatientData/zdrRajon", "05"}, {"PatientData/Name/Sur", ""}},
         {"Липсва код на РЗОК за пациент с ЕГН: 8001011234!", "Липсва код на здравен район за пациент с ЕГН: 8001011234!",
          "Липсва бащино име за пациент с ЕГН: 8001011234!"}, {}},
        {"short personal number", {}, {{"EGN", "12345"}}, {}, {{"PatientData/EGN", "12345"}},
         {"ЕГН на пациента не е десет символно! ЕГН: 12345!"}, {}},
        {"markup in values", {}, {{"NAME", "<Иван & сие>"}}, {}, {{"PatientData/Name/Given", "<Иван & сие>"}}, {}, {}},
    };
    // Once is enough, as clearMonth leaves the doctor. The region 05 seeded here is the value
    // expected where a patient has no HELT_REGION.
    seedDoctor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Leftover sheets would add cards and change the count line, which has to stay at 1.
        clearMonth();
        // Three layers: the default row, the fixed personal number, then the case's changes. C++
        // does not say which of addPatient and addCard runs first, which does not matter since
        // each has its own counter.
        addSheet(addPatient(with({{"EGN", egn}}, c.patient)), addCard(c.card), c.sheet);
        const Node doc = document();
        const auto found = cards(doc);
        // Guards front() below. A failure here ends the whole test, so the remaining cases do not
        // run.
        ASSERT_EQ(found.size(), 1u);
        for (const auto& [path, text] : c.elements) {
            SCOPED_TRACE(path);
            EXPECT_EQ(found.front()->at(QString::fromUtf8(path)), text);
        }
        EXPECT_EQ(findings->criticalLines(), c.critical + QStringList{"Брой анкетни карти: 1"});
        EXPECT_EQ(findings->warnings(), c.warnings);
    }
}

TEST_F(InquiryReportTest, OnlyTheMonthsSignedProphylacticSheetsOfAdultsInSheetOrderAndOnlyCardsThatExist)
{
    seedDoctor();
    const int p = addPatient();
    // Inserted before sheet 10 but expected after it. The two dates are the last and the first day
    // of March, both inside the month, and a null PAT_SIGN counts as signed, unlike the 0 further
    // down.
    addSheet(p, addCard({{"KARDNUM", 2}}), {{"AMBULATLIST_NUM", 20}, {"OBSERV_DATA", QDate(2026, 3, 31)}, {"PAT_SIGN", QVariant()}});
    addSheet(p, addCard({{"KARDNUM", 1}}), {{"AMBULATLIST_NUM", 10}, {"OBSERV_DATA", QDate(2026, 3, 1)}});
    addSheet(p, QVariant(), {{"AMBULATLIST_NUM", 15}});   // no card filled: the finding only
    addSheet(p, 999, {{"AMBULATLIST_NUM", 16}});          // a key that finds no card: nothing
    // From here each sheet fails on exactly one point and is otherwise a sheet that counts, so a
    // dropped condition brings in a third card. 1 April and 28 February are the days next to the
    // month.
    addSheet(p, addCard(), {{"OBSERV_DATA", QDate(2026, 4, 1)}});
    addSheet(p, addCard(), {{"OBSERV_DATA", QDate(2026, 2, 28)}});
    addSheet(p, addCard(), {{"PROFILAKT_OBS", 0}});
    addSheet(p, addCard(), {{"NOT_DISPANS_18", 0}});
    addSheet(p, addCard(), {{"PAT_SIGN", 0}});

    const Node doc = document();
    const auto found = cards(doc);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->at("NumberAmbulSheet"), "000010");
    EXPECT_EQ(found[1]->at("NumberAmbulSheet"), "000020");
    EXPECT_EQ(found[1]->at("NumberInquiry"), "0002");
    EXPECT_EQ(findings->criticalLines(),
              QStringList({"Извършен е профилактичен преглед, но не е попълнена анкетна карта! Амб. лист N: 15!",
                           "Брой анкетни карти: 2"}));
    // Counts the cards written, not the sheets looked at: two of nine.
    EXPECT_EQ(report->cardCount(), 2);
}

TEST_F(InquiryReportTest, RegisterFlagsAndTheMonthsStrikeOffs)
{
    seedDoctor();
    // An older database may hold two rows of one disease for a patient: the flag is still written once.
    execute("ALTER TABLE RISKREG DROP CONSTRAINT UQ_RISKREG");
    const int registered = addPatient();
    // The 2025 row for illness 1 is closed and the next one is open; the open one decides, giving
    // rgrDiabetes 1. The closed row lies outside March and so must not show among the strike-offs.
    strikeOff(registered, 1, QDate(2025, 6, 1), QStringLiteral("Смяна на лекар"));
    strikeOff(registered, 1, QVariant(), QVariant());
    strikeOff(registered, 3, QVariant(), QVariant());
    addSheet(registered, addCard(), {{"AMBULATLIST_NUM", 1}});
    addSheet(addPatient(), addCard(), {{"AMBULATLIST_NUM", 2}});

    // Struck off twice in the month, one reason with a trailing blank; a foreigner without a document.
    const int twice = addPatient({{"EGN", QStringLiteral("7001011111")}, {"IDENT_NUM", "X1"}, {"COUNTRY_NUM", "DE"}});
    strikeOff(twice, 1, QDate(2026, 3, 1), QStringLiteral("Оздравяване"));
    // Reason texts are matched exactly, so the trailing blank gives a finding and an empty
    // ReasonUnregister.
    strikeOff(twice, 4, QDate(2026, 3, 31), QStringLiteral("Оздравяване "));
    const int once = addPatient({{"EGN", QStringLiteral("7001012222")}});
    // A null reason has a finding of its own and leaves ReasonUnregister out, unlike the unknown
    // text above.
    strikeOff(once, 5, QDate(2026, 3, 15), QVariant());
    // No element belongs to illness 9: the row is passed over without a finding, as only
    // purCaGlanduleMamme is expected for this patient.
    strikeOff(once, 9, QDate(2026, 3, 15), QStringLiteral("Друга причина"));
    strikeOff(addPatient(), 2, QDate(2026, 4, 1), QStringLiteral("Друга причина"));

    const Node doc = document();
    const auto found = cards(doc);
    ASSERT_EQ(found.size(), 2u);
    // The expected order of the elements. Illness 3 is the fourth of them and illness 4 the third,
    // which is why the first card reads 1, 0, 0, 1, 0.
    const QStringList groups = {"rgrDiabetes", "rgrInfactInsult", "rgrCaProstata", "rgrCaColon", "rgrCaGlanduleMamme"};
    QStringList first, second;
    for (const QString& g : groups) {
        first << found[0]->at("RiskGroupRegister/" + g);
        second << found[1]->at("RiskGroupRegister/" + g);
    }
    EXPECT_EQ(first, QStringList({"1", "0", "0", "1", "0"}));
    EXPECT_EQ(second, QStringList({"0", "0", "0", "0", "0"}));
    // Also shows that two rows of illness 1 do not write rgrDiabetes twice, which at would miss.
    EXPECT_EQ(found[0]->child("RiskGroupRegister")->names(), groups);

    const Node* off = doc.child("Doctor")->child("RiskGroupUnRegister");
    ASSERT_NE(off, nullptr);
    const auto patients = off->all("Patient");
    ASSERT_EQ(patients.size(), 2u);
    EXPECT_EQ(patients[0]->at("PatientData/EGN"), "0000000000");
    EXPECT_EQ(patients[0]->child("PatientUnRegister")->names(), QStringList({"purDiabetes", "purCaProstata"}));
    EXPECT_EQ(patients[0]->at("PatientUnRegister/purDiabetes/DateUnregister"), "2026-03-01");
    EXPECT_EQ(patients[0]->at("PatientUnRegister/purDiabetes/ReasonUnregister"), "3");
    EXPECT_EQ(patients[0]->at("PatientUnRegister/purCaProstata/ReasonUnregister"), "");
    EXPECT_EQ(patients[1]->child("PatientUnRegister")->names(), QStringList({"purCaGlanduleMamme"}));
    EXPECT_EQ(patients[1]->at("PatientUnRegister/purCaGlanduleMamme/ReasonUnregister"), Node::kMissing);

    // The findings follow the order of the file, cards and their total first, then the
    // strike-offs. The message about the document ends after "N: " because this patient has no
    // sheet to name. The strike-off messages quote the real personal number although the file
    // holds zeros.
    EXPECT_EQ(findings->criticalLines(),
              QStringList({"Брой анкетни карти: 2",
                           "Маркиран е идентификационен номер на чужденец, но не е маркиран видът на удостоверителния документ! Амб. лист N: ",
                           "Некоректна причина за отписване от регистър рискови групи за пациент с ЕГН: 7001011111!",
                           "Не е попълнена причина за отписване от регистър рискови групи за пациент с ЕГН: 7001012222!",
                           "Брой отписани от регистър рискови групи: 2"}));
    // Patients, not rows: three disease elements were written, but for two patients.
    EXPECT_EQ(report->unregisteredCount(), 2);

    // The match is exact: a lower-case first letter or a trailing blank gives an empty code, as
    // does an empty text.
    struct Reason {
        const char* text;
        const char* code;
    } reasons[] = {{"Преминаване на диспансерно наблюдение", "1"}, {"Смяна на лекар", "2"}, {"Оздравяване", "3"},
                   {"Летален изход", "4"}, {"Служебно изключване", "5"}, {"Изтичане срока на наблюдение", "6"},
                   {"Друга причина", "7"}, {"друга причина", ""}, {"Оздравяване ", ""}, {"", ""}};
    for (const Reason& r : reasons)
        EXPECT_EQ(fundreports::unregisterReasonCode(QString::fromUtf8(r.text)), QString::fromUtf8(r.code)) << r.text;
}

TEST(InquiryDecimals, ReadWithEitherSeparatorAndWrittenWithoutExponent)
{
    struct Case {
        const char* in;
        std::optional<double> read;
        const char* written;
    } cases[] = {{"5,256", 5.256, "5.26"}, {"5.256", 5.256, "5.26"}, {"12.34", 12.34, "12.3"}, {"6", 6, "6"},
                 {" 0,5 ", 0.5, "0.5"}, {"9.996", 9.996, "10"}, {"1234.5", 1234.5, "1230"}, {"0.00001234", 0.00001234, "0.0000123"},
                 {"-1,5", -1.5, "-1.5"}, {"0", 0, "0"}, {"", std::nullopt, ""}, {"1,2,3", std::nullopt, ""},
                 {"abc", std::nullopt, ""}, {"inf", std::nullopt, ""}, {"nan", std::nullopt, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const std::optional<double> v = fundreports::readDecimal(QString::fromUtf8(c.in));
        // ASSERT, because *c.read below must not be reached when only v has a value.
        ASSERT_EQ(v.has_value(), c.read.has_value());
        if (!v) continue;
        EXPECT_DOUBLE_EQ(*v, *c.read);
        EXPECT_EQ(fundreports::significantText(*v), QString::fromUtf8(c.written));
    }
    EXPECT_EQ(fundreports::readWhole(QStringLiteral(" 120 ")), 120);
    EXPECT_FALSE(fundreports::readWhole(QStringLiteral("120.5")));
    // The last character is the letter O, not a zero.
    EXPECT_FALSE(fundreports::readWhole(QStringLiteral("12O")));
    // The waist is a FLOAT column: its value keeps the digits a float holds, not the double's tail.
    EXPECT_EQ(fundreports::significantText(double(72.3f), 7), "72.3");
}

TEST_F(InquiryReportTest, AFileThatCannotBeWrittenLeavesNothingAndACancelWritesNothing)
{
    seedDoctor();
    addSheet(addPatient(), addCard());
    // The folders on this path are never created, so the file cannot be opened for writing.
    const QString missing = home.file(QStringLiteral("no/such/folder/AK.xml"));
    EXPECT_EQ(run(3, missing), InquiryReport::Outcome::Failed);
    EXPECT_FALSE(report->error().isEmpty());
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(run(3, QStringLiteral("")), InquiryReport::Outcome::Cancelled);
    // The cancelled run had a card to count, yet not even the count line is there; findings is new
    // for each run, so nothing is left from the failed one either.
    EXPECT_TRUE(findings->criticalLines().isEmpty());
    // Hidden files are listed as well, so a leftover temporary file would be noticed.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(InquiryReportTest, TheMarkChangesEveryUnmarkedCardAtOnceOrNoneWhileAnotherWorkstationHoldsOne)
{
    // Null and 0 both count as unmarked, so two of the three cards are to be changed.
    const int unmarked = addCard({{"FULLFILLED", QVariant()}});
    const int unticked = addCard({{"FULLFILLED", 0}});
    addCard({{"FULLFILLED", 1}});

    // A second workstation has a card open in an unfinished change.
    db::Database other;
    other.connect(docsPath);
    {
        // The mark below runs in this same thread, so it has to fail on the lock; waiting for held
        // to end would never finish. The inner block ends the query and held before other is
        // disconnected.
        db::Transaction held(other, db::TransactionParams::writer());
        db::Query q(other, held);
        q.setSql(QStringLiteral("UPDATE ANKETA SET YEARS_OLD = ? WHERE ANKETA_ID = ?"));
        // Changes YEARS_OLD, not FULLFILLED: any uncommitted change to the row is enough to hold
        // it.
        q.setParams({50, unticked});
        q.open();
        try {
            fundreports::markAllCardsFull(docs, 1);
            ADD_FAILURE() << "the mark went past a card another workstation holds";
        } catch (const db::DbError& e) {
            EXPECT_TRUE(e.isLockConflict()) << e.message().toStdString();
        }
        // This card was not the one held, so a null here shows that the failed mark left no change
        // behind on the cards it could have reached.
        EXPECT_TRUE(db::scalar(other, QStringLiteral("SELECT FULLFILLED FROM ANKETA WHERE ANKETA_ID = ?"), {unmarked}).isNull());
        // Releases the card and drops the age of 50; without it the mark below would meet the same
        // conflict.
        held.rollback();
    }
    other.disconnect();

    // The null card and the 0 card; the third, already 1, is not counted, which is also why the
    // repeat below returns 0.
    EXPECT_EQ(fundreports::markAllCardsFull(docs, 1), 2);
    EXPECT_EQ(db::scalar(docs, QStringLiteral("SELECT COUNT(*) FROM ANKETA WHERE FULLFILLED = 1")).toInt(), 3);
    EXPECT_EQ(fundreports::markAllCardsFull(docs, 1), 0);
}

}  // namespace
}  // namespace quorvel::test
