// The report file of a month: its bytes, its reading back, its validity, the header checks, the proposed names,
// the documents element and the ways a run ends without a file under the chosen name.

#include <QTime>
#include <QXmlStreamReader>

#include "fundreports/ReportFixture.h"
#include "platform/text/Cp1251.h"
#include "shell/CommonVar.h"

namespace quorvel::test {
namespace {

using fundreports::DoctorHeader;
using fundreports::MonthReportWriter;
using fundreports::proposedFileName;

// The proposed name for the doctor 0123456789 of practice 2300000001, speciality 00, in March
// 2026: practice, doctor, speciality, then year and two-digit month. Runs with a critical finding
// are expected to put "Error" in front of it.
const QString kName = QStringLiteral("AL_2300000001_0123456789_00_202603.xml");

// Compared byte for byte, so the two spaces after Practice and both CR LF pairs count. The text is
// plain ASCII and needs no conversion to windows-1251.
const char kHead[] =
    "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n"
    "<Practice  xmlns:xdb=\"http://xmlns.oracle.com/xdb\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:noNamespaceSchemaLocation=\"PracticeSchema_NHIF.xsd\">\r\n";

// Adds nothing to the shared fixture. It gives these tests a suite name, while database, folder,
// findings and writer come from ReportTest.
class MonthReportFile : public ReportTest {};

// Seeds one month whose sheets exercise different branches of the writer, then checks the result
// three ways: against hand-built bytes, against the schema, and through an XML parser. The sheets
// go in as 3, 1, 2, 7 but are expected as 1, 2, 3, 7. Sheet 7 is of 15 March and still follows
// sheet 3 of 31 March, so the number decides the order, not the date or the insertion.
TEST_F(MonthReportFile, FixtureMonthIsWrittenByteForByteReadsBackAndIsValid)
{
    // These two are globals, not database rows, so they have to be set before the run. The general
    // practitioner mode goes with the last check of this test, that no SIMPList element is
    // written.
    CommonVar.IsSpecialist = false;
    CommonVar.DoctorRzok = QStringLiteral("22");
    // The substitute's number and name are stored with the doctor, but are expected in sheet 7
    // alone, the one with CURRENT_ZAM_DOC set. The ampersand in the name must come out escaped.
    seedDoctor({{"CONTRACT_DOC", 1}, {"ZAM_DOC_UIN", QStringLiteral("1112223334")}, {"SEC_DOCNAME", QStringLiteral("Д-р Стоянов & син")}});
    execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (1, 'J06.9', ?, 'Д')",
            {QStringLiteral("Остра инфекция на горните дихателни пътища")});
    // The active mark is a lower-case letter here, unlike in the other two rows; the diagnosis
    // must still be written with its name and code.
    execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (2, 'I10', ?, 'д')",
            {QStringLiteral("Есенциална хипертония")});
    // The name holds an ampersand and angle brackets, so it must be escaped both as a main
    // diagnosis (sheet 7) and as an accompanying one (sheet 1).
    execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (3, 'E11.9', ?, ?)",
            {QStringLiteral("Диабет & <тип 2>"), QStringLiteral("Д")});
    // A procedure of the code list, and a three-month prescription of one drug line, as the editors leave them.
    execute("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE, PROCEDURE_NAME) VALUES (1, '89.03', 'x')");
    // The pack size is free text. Its leading number 30 times the PACK_NUM of 2 in the next row
    // gives the expected Quantity of 60.
    execute("INSERT INTO MEDLIST (MED_ID, NZOK_COD, PACK) VALUES (1, '12345', ?)", {QStringLiteral("30 табл.")});
    execute("INSERT INTO RPMED (RPMED_ID, MED_ID, MKB_ID, PACK_NUM, SIGNATURE, DAYS) VALUES (1, 1, 1, 2, '1x1', 30)");
    // With MONTH_RECEPT 1 the expected record repeats the RpDrug block three times under the same
    // prescription number, while the drug stands once under Reimbursible.
    execute("INSERT INTO RPFORM (RPFORM_ID, MONTH_RECEPT, MED1_ID) VALUES (1, 1, 1)");
    execute("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE) VALUES (1, '35')");
    // Sheet 2 refers to this row: MKB_ID 2 becomes the referral's SIMPMKB I10, and CONSULT_NO_DISP
    // 3 becomes its SpFor.
    execute("INSERT INTO NAP_TO_SIMP (SIMP_NAP_ID, MKB_ID, CONSULT_NO_DISP) VALUES (1, 2, 3)");
    // Just the leading "01" of this code is used. Joined with the sub-codes of the next row it
    // gives 01.01 and 01.05.
    execute("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME) VALUES (1, ?, 'x')", {QStringLiteral("01 Кръв")});
    // Slots 1 and 3 are filled and slot 2 is left empty, so the writer has to skip a gap instead
    // of stopping at it.
    execute("INSERT INTO MEDNAPRAVL (NAP_ID, DOC_TYPE, MKB_ID, OBSERV_ID1, OBS_SUB_CODE1, OBSERV_ID3, OBS_SUB_CODE3) "
            "VALUES (1, '1', 2, 1, '01', 1, '05')");
    // The second immunisation of sheet 1. Code 91 is expected in the Mantu element, whereas code
    // 35 goes to CodeImun.
    execute("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE) VALUES (2, '91')");
    // Taking the id from the fixture's counter keeps these directly inserted patients apart from
    // each other.
    const int p = ++lastPatient;
    insert("PATIENT", {{"PATIENT_ID", p}},
           {{"EGN", "8001011234"}, {"NAME", "Иван"}, {"SECOND_NAME", "Петров"}, {"FAMILI_NAME", "Иванов & Син"}, {"LOC_RZOK", "22"},
            {"HELT_REGION", "01"}, {"TOWN", "София"}, {"STREET", "Шипка"}, {"PAT_ACTIV", 1}});
    const int foreigner = ++lastPatient;
    // A patient marked EGN_ENCH: the file must carry 0000000000 as EGN and identify the person by
    // birth date, sex and country document instead, with the sex "Ж" written as 1. The stored
    // number still appears in the warning. No town or street is set, so an empty Address element
    // is expected.
    insert("PATIENT", {{"PATIENT_ID", foreigner}},
           {{"EGN", "1234567890"}, {"EGN_ENCH", 1}, {"IDENT_NUM", "D-77"}, {"COUNTRY_NUM", "DE"}, {"UDOST_DOCUMENT", "S1"},
            {"BORN_DATE", QDate(1980, 2, 3)}, {"SEX", "Ж"}, {"NAME", "Anna"}, {"SECOND_NAME", "Maria"}, {"FAMILI_NAME", "Schmidt"},
            {"LOC_RZOK", "22"}, {"HELT_REGION", "01"}, {"PAT_ACTIV", 1}});
    // PAY_OBSERV 1 turns into Pay 0, as the sheet was paid by the patient. The therapy text is cut
    // at its "Реимбурсна:" heading: the part before it goes to Nonreimburce, and the drug line
    // after it is replaced by data from the prescription tables. The sick leave from 31 March to 4
    // April counts both ends, which makes the 5 days, and may run past the month.
    addSheet(p, 3, QDate(2026, 3, 31), {{"PAY_OBSERV", 1}, {"EPIKRIZ", 1}, {"LEAD_MKB", 1}, {"OBSERV_TIME", QTime(17, 45)},
                                        {"TERAPY", QStringLiteral("Нереимбурсна:\r\nРеимбурсна:\r\n RpNum 15 12345")}, {"RECEPT_VISIT", 1},
                                        {"FIRSTRC_ID", 1}, {"REP_NUM_1", 15}, {"RCBOOK_NUM", "1234567"},
                                        {"ILL_LIST", 1}, {"HOSPLIST_NUM", 555}, {"NUMHOSP_DAY", 5}, {"HOSPIT_MKB", 1},
                                        {"BOLLNICH_OT", QDate(2026, 3, 31)}, {"BOLLNICH_DO", QDate(2026, 4, 4)}, {"SECONDLIST", 1},
                                        {"AMBULAT_OBS", 1}, {"AMB_OBS_SUB", QStringLiteral("вторичен")}, {"WORK_EKSPERT", 1},
                                        {"LKK_MEMBERS", 2}, {"LKK_UIN1", "1111111111"}, {"LKK_SECIALNOST1", "05"},
                                        {"LKK_UIN2", "2222222222"}, {"LKK_SECIALNOST2", "00"}});  // paid: a row all the same
    // Covers diagnoses and texts. LEAD_MKB and SEC_LEAD_MKB share one MainDiag, and the
    // accompanying slots 1 and 3 give two Diag elements despite the gap. The procedure's name
    // comes from the sheet, not from the code list's "x". In the anamnesis quotes become spaces
    // and a bare line feed becomes CR LF. Therapy text without the headings leaves Nonreimburce
    // empty.
    addSheet(p, 1, QDate(2026, 3, 1), {{"LEAD_MKB", 2}, {"SEC_LEAD_MKB", 1}, {"ATTEND_MKB_1", 3}, {"ATTEND_MKB_3", 1},
                                       {"OBSERV_TIME", QTime(8, 0)}, {"C_SIMP_2_ID", 1}, {"PROCED_SIMP_2", QStringLiteral("Инжекция & <и.м.>")},
                                       {"SPROC_NUM2", 2}, {"ANAMNEZA", QStringLiteral("Кашлица \"суха\"\nот 3 дни")},
                                       {"OBSERV_DESCR", QStringLiteral("Хрипове")}, {"TERAPY", QStringLiteral("Чай")},
                                       {"AMBULAT_OBS", 1}, {"AMB_OBS_SUB", QStringLiteral("първичен")}, {"PROFILAKT_OBS", 1},
                                       {"COMMPROG_NUM", "01"}, {"GESTAC_WEEK", 12}, {"IMMUNTYPE_ID", 1}, {"IMMUNTYPE_ID2", 2}});  // signature never set
    // No time is set, so an empty time element is expected. The referral sits in the second slot
    // with the first one unused, and its number 17 is padded to 000017. EPIKRIZ 0 gives EtEpikriza
    // 0 inside documents that FASTIZVEST has opened.
    addSheet(foreigner, 2, QDate(2026, 3, 5), {{"PAT_SIGN", 1}, {"FASTIZVEST", 1}, {"EPIKRIZ", 0}, {"LEAD_MKB", 1}, {"INCIDENT_VISIT", 1},
                                               {"DOMASH_OBS", 1}, {"DOM_OBS_SUB", QStringLiteral("вторичен")}, {"KONSULT_OBS", 1},
                                               {"CONSULT_SIMP", 1}, {"SIMP_NAP2_ID", 1}, {"SIMP_NUM_2", "08"}, {"MED_NAP_2", 17}});
    // A stored 0 means not signed and drops the sheet, while a signature that was not set, as in
    // sheet 1, counts as signed and is written with Sign 1.
    addSheet(p, 4, QDate(2026, 3, 10), {{"PAT_SIGN", 0}, {"FASTIZVEST", 1}});      // unsigned: no row
    // This sheet and the next lie one day outside March on either side, against the sheets of 1
    // and 31 March that must be taken.
    addSheet(p, 5, QDate(2026, 4, 1));                                               // next month
    addSheet(p, 6, QDate(2026, 2, 28));                                              // month before
    // LKK_NUM 0 is a value and not an absence: it is written as 000000. The seconds of the time
    // are kept, and the hospital referral takes its diagnosis from LEAD_MKB and its date from the
    // sheet.
    addSheet(p, 7, QDate(2026, 3, 15), {{"LKK_NUM", 0}, {"LEAD_MKB", 3}, {"CURRENT_ZAM_DOC", 1}, {"OBSERV_TIME", QTime(10, 5, 9)},
                                        {"RECEPT_HOSPIT", 1}, {"OBSERV_YN", 1}, {"OBS_MED_NAP2_ID", 1}, {"NAP_OBSERV_2", 42},
                                        {"TALONTELK", 1}, {"LKK_SIMP_2", "05"}, {"REQUESTLKK", 1}, {"HOSPITALIZ", 1}, {"CLINIC_PATH", "12"}});

    // Stops here on failure, because the checks below read the written file.
    ASSERT_EQ(runReport(3), MonthReportWriter::Outcome::Written) << writer->error().toStdString();
    // Seven sheets were added. Number 4 is unsigned and 5 and 6 are of other months, which leaves
    // 1, 2, 3 and 7.
    EXPECT_EQ(writer->sheetCount(), 4);
    // A critical finding would change the file's name, so the two checks against the plain name
    // below depend on there being none.
    EXPECT_TRUE(findings.criticalLines().isEmpty()) << findings.criticalLines().join('\n').toStdString();
    // The unsigned sheet is left out with a warning of the pre-checks; the paid one is listed and written.
    EXPECT_EQ(findings.warnings(), QStringList({"Не е подписан от пациента амб. лист N: 4!", "Пациента е с ЕНЧ! ЕГН: 1234567890!"}));
    EXPECT_EQ(findings.paidLines(), QStringList{QStringLiteral("Платен преглед амб. лист N: 3!")});
    EXPECT_EQ(writer->writtenPath(), QDir(folder).filePath(kName));
    EXPECT_EQ(folderFiles(), QStringList{kName});  // no temporary file left

    // Shared by the records of sheets 1, 3 and 7. The space that opens the address belongs to the
    // expected bytes.
    const QString ivan = QStringLiteral(
        "<Patient>\r\n<EGN>8001011234</EGN><RZOK>22</RZOK><ZdrRajon>01</ZdrRajon><Name><Given>Иван</Given><Sur>Петров</Sur>"
        "<Family>Иванов &amp; Син</Family></Name><Address> София Шипка</Address></Patient>\r\n");
    // Closes MainDiag itself, so it fits sheets 2 and 3, which have no linked diagnosis. Sheet 1
    // has one and spells the element out.
    const QString j069 = QStringLiteral("<imeMD>Остра инфекция на горните дихателни пътища</imeMD><MKB>J06.9</MKB></MainDiag>\r\n");
    // Stands for the text elements of sheets 2, 3 and 7, which set no anamnesis or examination of
    // their own.
    const QString texts = sheetTexts();
    // The line break after the opening tag is part of the format; the marks and the closing tag
    // follow on one line.
    const auto visitFor = [](const char* marks) { return "<VisitFor>\r\n" + QString::fromUtf8(marks) + "</VisitFor>\r\n"; };
    // Used both under Reimbursible and inside each RpDrug, so the two places cannot drift apart in
    // the expected text.
    const QString drug = QStringLiteral("<DrugCode>12345</DrugCode><DrugMKB>J06.9</DrugMKB><Quantity>60</Quantity><Day>30</Day>");
    const QString rpDrug = "<RpDrug><prescNum>15</prescNum>" + drug + "</RpDrug>\r\n";
    // The head is added as bytes; the rest is put together as one QString and converted to
    // windows-1251 in a single step. Line breaks fall inside records at fixed places, so a new
    // element has to be added here with its exact position and CR LF.
    const QByteArray expected =
        QByteArray(kHead) +
        text::toCp1251(QStringLiteral(
            "<PracticeCode>2300000001</PracticeCode><PracticeName>ИППМП \"Здраве\" &amp; син &lt;1&gt;</PracticeName>"
            "<DateFrom>2026-03-01</DateFrom><DateTo>2026-03-31</DateTo><ContrHA>0</ContrHA><Doctor><UIN>0123456789</UIN>"
            "<EGN>7001011234</EGN><FullName>Мария Иванова Петрова</FullName><SIMPCode>00</SIMPCode>\r\n"
            "<AmbList>\r\n<NoAl>000001</NoAl><dataAl>2026-03-01</dataAl>\r\n<time>08:00:00</time>\r\n<Pay>1</Pay>\r\n") + ivan +
            "<Disadv>0</Disadv>\r\n<Incidentally>0</Incidentally>\r\n<MainDiag>\r\n<imeMD>Есенциална хипертония</imeMD><MKB>I10</MKB>"
            "<imeLinkD>Остра инфекция на горните дихателни пътища</imeLinkD><MKBLinkD>J06.9</MKBLinkD></MainDiag>\r\n"
            "<Diag>\r\n<imeD>Диабет &amp; &lt;тип 2&gt;</imeD><MKB>E11.9</MKB></Diag>\r\n"
            "<Diag>\r\n<imeD>Остра инфекция на горните дихателни пътища</imeD><MKB>J06.9</MKB></Diag>\r\n"
            "<Procedure>\r\n<imeP>Инжекция &amp; &lt;и.м.&gt;</imeP><kodP>89.03</kodP>\r\n<CountP>2</CountP>\r\n</Procedure>\r\n"
            "<Anamnesa>Кашлица  суха \r\nот 3 дни</Anamnesa>\r\n<HState>Добро</HState>\r\n<Examine>Хрипове</Examine>\r\n"
            "<Therapy><Nonreimburce></Nonreimburce>\r\n</Therapy>\r\n"
            "<VisitFor>\r\n<Consult>0</Consult><Profilact><Child>0</Child><Mother>1</Mother><GestWeek>12</GestWeek><Over18>0</Over18>"
            "<Risk>0</Risk></Profilact><Disp>0</Disp><RpHosp>0</RpHosp><LKKVisit>0</LKKVisit><Telk>0</Telk></VisitFor>\r\n"
            "<ExamType>13</ExamType>\r\n<Imun><CodeImun>35</CodeImun><Mantu>91</Mantu></Imun>\r\n"
            "<Sign>1</Sign>\r\n</AmbList>\r\n"
            "<AmbList>\r\n<NoAl>000002</NoAl><dataAl>2026-03-05</dataAl>\r\n<time></time>\r\n<Pay>1</Pay>\r\n"
            "<Patient>\r\n<EGN>0000000000</EGN><LNCH><dateBirth>1980-02-03</dateBirth>\r\n<Sex>1</Sex></LNCH><COUNTRY>"
            "<COUNTRYCODE>DE</COUNTRYCODE><COUNTRYIDNO>D-77</COUNTRYIDNO><Type_CERTIFICATE>S1</Type_CERTIFICATE></COUNTRY><RZOK>22</RZOK>"
            "<ZdrRajon>01</ZdrRajon><Name><Given>Anna</Given><Sur>Maria</Sur><Family>Schmidt</Family></Name><Address></Address></Patient>\r\n"
            "<Disadv>0</Disadv>\r\n<Incidentally>1</Incidentally>\r\n<MainDiag>\r\n" + j069 + texts + visitFor("<Consult>1</Consult><Disp>0</Disp><RpHosp>0</RpHosp><LKKVisit>0</LKKVisit><Telk>0</Telk>") +
            "<ExamType>22</ExamType>\r\n"
            "<Docs><SIMPConsult><kodSp>08</kodSp><SpFor>3</SpFor><NoN>000017</NoN><SIMPMKB>I10</SIMPMKB></SIMPConsult>"
            "<TalonTELK>0</TalonTELK><Izvestie>1</Izvestie><EtEpikriza>0</EtEpikriza></Docs><Sign>1</Sign>\r\n</AmbList>\r\n"
            "<AmbList>\r\n<NoAl>000003</NoAl><dataAl>2026-03-31</dataAl>\r\n<time>17:45:00</time>\r\n<Pay>0</Pay>\r\n" + ivan +
            "<Disadv>0</Disadv>\r\n<Incidentally>0</Incidentally>\r\n<MainDiag>\r\n" + j069 + texts +
            "<Therapy><Nonreimburce>Нереимбурсна:\r\n</Nonreimburce>\r\n<Reimbursible>" + drug + "</Reimbursible>\r\n</Therapy>\r\n" +
            visitFor("<Consult>0</Consult><Disp>0</Disp><RpHosp>0</RpHosp><LKKVisit>1</LKKVisit><CountLKKMembers>2</CountLKKMembers>"
                     "<LKKMember><UIN>1111111111</UIN><SIMPCode>05</SIMPCode></LKKMember>"
                     "<LKKMember><UIN>2222222222</UIN><SIMPCode>00</SIMPCode></LKKMember><Telk>0</Telk>") +
            "<ExamType>12</ExamType>\r\n"
            "<Docs><TalonTELK>0</TalonTELK><HList><NoBl>555</NoBl><days>5</days><HLMKB>J06.9</HLMKB>"
            "<HLFromDate>2026-03-31</HLFromDate><HLToDate>2026-04-04</HLToDate><HLtype>1</HLtype></HList><Rp><RpBook>1234567</RpBook>\r\n" + rpDrug + rpDrug + rpDrug +
            "</Rp><Izvestie>0</Izvestie><EtEpikriza>1</EtEpikriza></Docs><Sign>1</Sign>\r\n</AmbList>\r\n"
            "<AmbList>\r\n<NoAl>000007</NoAl><dataAl>2026-03-15</dataAl>\r\n<time>10:05:09</time>\r\n<Pay>1</Pay>\r\n"
            "<Hired_Subst><H_S>0</H_S><UINH_S>1112223334</UINH_S><FullNameH_S>Д-р Стоянов &amp; син</FullNameH_S></Hired_Subst>\r\n" + ivan +
            "<Disadv>0</Disadv>\r\n<Incidentally>0</Incidentally>\r\n<MainDiag>\r\n"
            "<imeMD>Диабет &amp; &lt;тип 2&gt;</imeMD><MKB>E11.9</MKB></MainDiag>\r\n" + texts +
            visitFor("<Consult>0</Consult><Disp>0</Disp><RpHosp>1</RpHosp><LKKVisit>0</LKKVisit><Telk>0</Telk>") +
            "<Docs><MDD><NoMDD>000042</NoMDD><MDDFor>1</MDDFor><kodMDD>01.01</kodMDD>\r\n<kodMDD>01.05</kodMDD>\r\n"
            "<MDDMKB>I10</MDDMKB></MDD><TalonTELK>1</TalonTELK><LKK><NoLKK>000000</NoLKK><CodeSpec>05</CodeSpec>"
            "<TypeLKK>63</TypeLKK></LKK><HospNapr><HospMKB>E11.9</HospMKB><PathNum>12</PathNum><DateNapr>2026-03-15</DateNapr>"
            "</HospNapr><Izvestie>0</Izvestie><EtEpikriza>0</EtEpikriza></Docs><Sign>1</Sign>\r\n</AmbList>\r\n"
            "</Doctor>\r\n</Practice>\r\n");
    const QByteArray file = bytes(writer->writtenPath());
    // Both sides are decoded the same way, so a mismatch is printed as readable Cyrillic instead
    // of raw bytes.
    EXPECT_EQ(text::fromCp1251(file), text::fromCp1251(expected));
    // An empty result means that the file is valid.
    EXPECT_EQ(schemaErrors(file), QString());
    // Each damaged variant starts from a fresh copy. If a pattern below no longer occurred in the
    // file, the copy would stay valid and the expectation would fail, so these checks cannot pass
    // without having changed something.
    QByteArray broken = file;
    broken.replace("<EtEpikriza>0</EtEpikriza></Docs>", "</Docs>");
    EXPECT_NE(schemaErrors(broken), QString());  // the schema does hold the writer to the element order
    broken = file;
    // Matches the foreign patient alone, whose address is empty; the schema requires the element
    // even then.
    broken.replace("</Name><Address></Address>", "</Name>");
    EXPECT_NE(schemaErrors(broken), QString());
    broken = file;
    // Keeps the markup well-formed and changes only the element's name, so the error has to come
    // from the schema and not from the parser.
    broken.replace("<HState>", "<Examine>").replace("</HState>", "</Examine>");
    EXPECT_NE(schemaErrors(broken), QString());

    // Read back as the fund would: the declared code page, the names and the escaped "&" and "<" as typed.
    QXmlStreamReader xml(file);
    // Values are collected in document order, which lets the lists below check the order of the
    // records too.
    QStringList seen, families, accompanying, anamneses;
    QString procedure;
    QString practiceName, fullName, hiredName;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        // The name is noted before the text is read, because readElementText moves the reader on
        // to the end tag.
        seen << xml.name().toString();
        if (xml.name() == QLatin1String("PracticeName")) practiceName = xml.readElementText();
        else if (xml.name() == QLatin1String("FullName")) fullName = xml.readElementText();
        else if (xml.name() == QLatin1String("Family")) families << xml.readElementText();
        else if (xml.name() == QLatin1String("imeD")) accompanying << xml.readElementText();
        else if (xml.name() == QLatin1String("FullNameH_S")) hiredName = xml.readElementText();
        else if (xml.name() == QLatin1String("Anamnesa")) anamneses << xml.readElementText();
        else if (xml.name() == QLatin1String("imeP")) procedure = xml.readElementText();
    }
    // The loop also ends when the parser meets an error, so without this check a file broken
    // halfway could look fully read.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(practiceName, QStringLiteral("ИППМП \"Здраве\" & син <1>"));
    EXPECT_EQ(fullName, QStringLiteral("Мария Иванова Петрова"));
    // One entry per record in the order 1, 2, 3, 7; the foreign patient has the second.
    EXPECT_EQ(families, QStringList({"Иванов & Син", "Schmidt", "Иванов & Син", "Иванов & Син"}));
    EXPECT_EQ(accompanying, QStringList({"Диабет & <тип 2>", "Остра инфекция на горните дихателни пътища"}));
    EXPECT_EQ(hiredName, QStringLiteral("Д-р Стоянов & син"));
    EXPECT_EQ(seen.count(QStringLiteral("AmbList")), 4);
    // Sheet 1 carries no document mark and therefore has no Docs element.
    EXPECT_EQ(seen.count(QStringLiteral("Docs")), 3);
    EXPECT_EQ(seen.count(QStringLiteral("Diag")), 2);
    // The parser reads the file's CR LF inside a text as one line end.
    EXPECT_EQ(anamneses.value(0), QStringLiteral("Кашлица  суха \nот 3 дни"));
    EXPECT_EQ(procedure, QStringLiteral("Инжекция & <и.м.>"));
    // Sheets 1 and 3 set a therapy text, and just the latter has a reimbursed drug, hence the
    // single Reimbursible below.
    EXPECT_EQ(seen.count(QStringLiteral("Therapy")), 2);
    EXPECT_EQ(seen.count(QStringLiteral("Reimbursible")), 1);
    EXPECT_EQ(seen.count(QStringLiteral("RpDrug")), 3);
    EXPECT_EQ(seen.count(QStringLiteral("VisitFor")), 4);
    EXPECT_EQ(seen.count(QStringLiteral("ExamType")), 3);  // not for prescribing to a hospitalised patient
    EXPECT_EQ(seen.count(QStringLiteral("SIMPList")), 0);  // a general practitioner's month
}

// Whatever the stored names hold, the file stays well-formed; the checks see the stored values.
TEST_F(MonthReportFile, ForbiddenCharactersInValuesKeepTheFileWellFormed)
{
    // U+0001 is not allowed in XML 1.0 even as a character reference, so escaping cannot save it;
    // it is expected as a space. The angle brackets and the ampersand are legal once escaped.
    seedDoctor({{"FIRST_NAME", QString::fromUtf16(u"Ма\u0001рия")}, {"FAMILI_NAME", QStringLiteral("<Петрова> & Co")}});
    ASSERT_EQ(runReport(3), MonthReportWriter::Outcome::Written);
    const QByteArray file = bytes(writer->writtenPath());
    EXPECT_TRUE(file.contains(text::toCp1251(QStringLiteral("<FullName>Ма рия Иванова &lt;Петрова&gt; &amp; Co</FullName>"))));
    EXPECT_EQ(schemaErrors(file), QString());
}

// With no sheets the file still holds the whole frame and the doctor's header. The five line ends
// are the two of the head, then those after SIMPCode, Doctor and Practice. February 2026 also
// checks a month end of 28.
TEST_F(MonthReportFile, EmptyMonthIsFiveLinesAndValid)
{
    seedDoctor();
    ASSERT_EQ(runReport(2), MonthReportWriter::Outcome::Written);
    EXPECT_EQ(writer->sheetCount(), 0);
    const QByteArray file = bytes(writer->writtenPath());
    EXPECT_EQ(file.count("\r\n"), 5);
    EXPECT_TRUE(file.endsWith("<SIMPCode>00</SIMPCode>\r\n</Doctor>\r\n</Practice>\r\n"));
    EXPECT_TRUE(file.contains("<DateFrom>2026-02-01</DateFrom><DateTo>2026-02-28</DateTo>"));
    EXPECT_EQ(schemaErrors(file), QString());
}

// The month after December lies in the next year. The sheet of 31 December must be taken and the
// one of 1 January 2027 left out.
TEST_F(MonthReportFile, DecemberEndsOnTheThirtyFirstAndTakesNoSheetOfJanuary)
{
    seedDoctor();
    const int p = addPatient(QStringLiteral("8001011234"));
    addSheet(p, 1, QDate(2026, 12, 31));
    addSheet(p, 2, QDate(2027, 1, 1));
    ASSERT_EQ(runReport(12), MonthReportWriter::Outcome::Written);
    EXPECT_EQ(writer->sheetCount(), 1);
    EXPECT_TRUE(bytes(writer->writtenPath()).contains("<DateFrom>2026-12-01</DateFrom><DateTo>2026-12-31</DateTo>"));
}

// Sheet numbers are not a key for the report: a repeated number must neither merge nor drop a
// record.
TEST_F(MonthReportFile, TwoSheetsOfOneNumberAreBothWritten)
{
    seedDoctor();
    const int p = addPatient(QStringLiteral("8001011234"));
    addSheet(p, 9, QDate(2026, 3, 2));
    addSheet(p, 9, QDate(2026, 3, 3));
    ASSERT_EQ(runReport(3), MonthReportWriter::Outcome::Written);
    EXPECT_EQ(writer->sheetCount(), 2);
    EXPECT_EQ(bytes(writer->writtenPath()).count("<AmbList>"), 2);
}

// Each of the nine marks alone gives the documents element; a mark of 0 or 2 does not, nor does none at all.
TEST_F(MonthReportFile, EachDocumentMarkAloneOpensTheDocumentsElement)
{
    seedDoctor();
    const int p = addPatient(QStringLiteral("8001011234"));
    // The LKK_NUM case looks like an exception but follows its own rule: it is a number, so being
    // set at all opens the documents, even with 0. The other marks have to be exactly 1.
    const std::vector<std::pair<QVariantMap, bool>> cases = {
        {{{"EPIKRIZ", 1}}, true},      {{{"FASTIZVEST", 1}}, true},  {{{"ILL_LIST", 1}}, true},
        {{{"RECEPT_VISIT", 1}}, true}, {{{"CONSULT_SIMP", 1}}, true}, {{{"OBSERV_YN", 1}}, true},
        {{{"VSD_NAP", 1}}, true},      {{{"LKK_NUM", 0}}, true},     {{{"HOSPITALIZ", 1}}, true},
        {{}, false},                   {{{"EPIKRIZ", 0}}, false},    {{{"HOSPITALIZ", 2}}, false},
    };
    // The number is the index plus one. As records are written by number, line i of the result
    // belongs to case i.
    for (size_t i = 0; i < cases.size(); ++i) addSheet(p, int(i) + 1, QDate(2026, 3, 1), cases[i].first);
    ASSERT_EQ(runReport(3), MonthReportWriter::Outcome::Written);
    const QList<QByteArray> records = bytes(writer->writtenPath()).split('\n');
    // Each record's documents open the line that ends with its Sign.
    QList<QByteArray> signLines;
    // This works while a case's documents hold no line break of their own. A prescription book
    // number or an examination code adds a CR LF inside Docs, and the Sign line would then no
    // longer start with it.
    for (const QByteArray& line : records)
        if (line.contains("<Sign>")) signLines << line;
    // Must stop the test on a mismatch, since the loop below indexes signLines by case.
    ASSERT_EQ(signLines.size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(signLines[qsizetype(i)].startsWith("<Docs>"), cases[i].second) << "case " << i << ": " << signLines[qsizetype(i)].toStdString();
}

// A sheet whose documents are opened by its sick-leave mark alone keeps them on one line up to its Sign.
TEST_F(MonthReportFile, SickLeaveAloneKeepsTheDocumentsOnOneLine)
{
    seedDoctor();
    const int p = addPatient(QStringLiteral("8001011234"));
    // The mark is set without number, days, diagnosis or dates. The expected HList is therefore
    // empty, and six critical lines report on the sick leave.
    addSheet(p, 1, QDate(2026, 3, 1), {{"ILL_LIST", 1}});
    ASSERT_EQ(runReport(3), MonthReportWriter::Outcome::Written);
    QByteArray docs;
    for (const QByteArray& line : bytes(writer->writtenPath()).split('\n'))
        if (line.contains("<Docs>")) docs = line;
    // The trailing CR remains because the file was split at the line feed alone.
    EXPECT_EQ(docs, "<Docs><TalonTELK>0</TalonTELK><HList></HList><Izvestie>0</Izvestie><EtEpikriza>0</EtEpikriza></Docs><Sign>1</Sign>\r");
    EXPECT_EQ(findings.criticalLines().filter(QStringLiteral("болничен лист")).size(), 6);
}

TEST_F(MonthReportFile, ProposedNames)
{
    // The parts are QVariants so that a database null can be told from an empty string.
    struct Case {
        QVariant practice, uin, code;
        int month;
        QString name;
    };
    const QVariant null;
    // A null practice number gives "Error" in place of "AL" and the number, while an empty one
    // leaves an empty part, as in "AL__". A null doctor's number reduces the name to "Error", and
    // a null speciality just leaves its part empty. "05 " is trimmed, and slashes and backslashes
    // turn into underscores so that a value cannot change the path.
    const std::vector<Case> cases = {
        {QStringLiteral("2300000001"), QStringLiteral("0123456789"), QStringLiteral("00"), 3, "AL_2300000001_0123456789_00_202603.xml"},
        {QStringLiteral("2300000001"), QStringLiteral("0123456789"), QStringLiteral("05 "), 11, "AL_2300000001_0123456789_05_202611.xml"},
        {null, QStringLiteral("0123456789"), QStringLiteral("00"), 1, "Error_0123456789_00_202601.xml"},
        {QString(), QStringLiteral("0123456789"), QStringLiteral("00"), 1, "AL__0123456789_00_202601.xml"},
        {QStringLiteral("2300000001"), null, QStringLiteral("00"), 1, "Error"},
        {QStringLiteral("23/00\\01"), QStringLiteral("01/3"), QStringLiteral("0"), 7, "AL_23_00_01_01_3_0_202607.xml"},
        {QStringLiteral("2300000001"), QStringLiteral("0123456789"), null, 7, "AL_2300000001_0123456789__202607.xml"},
    };
    for (const Case& c : cases) {
        // The header is filled by hand, so the naming rule is tested without a database or a run.
        DoctorHeader d;
        d.practiceNumber = c.practice;
        d.uin = c.uin;
        d.specialityCode = c.code;
        EXPECT_EQ(proposedFileName(d, 2026, c.month), c.name);
    }
}

// The header's checks: which lines, in which order, whether the run is marked critical, and what is written.
TEST_F(MonthReportFile, HeaderChecks)
{
    // Holds the columns to override in the seeded doctor and what the run must then report and
    // write. The bytes in "written" are UTF-8 and are converted before the comparison.
    struct Case {
        const char* what;
        QVariantMap doctor;
        QStringList lines;
        bool critical;
        QByteArray written;  // a piece of the header line
    };
    const QVariant null;
    // Not every reported line is critical: missing second and family names are listed but leave
    // the flag off. An absent value also differs by field, since a null practice name omits its
    // element while a null UIN or EGN leaves an empty one. Without a speciality the whole header
    // counts as missing, which gives eight lines at once.
    const std::vector<Case> cases = {
        {"nine-character practice number", {{"REG_PROFF_NUM", "230000001"}},
         {"Номера на практиката не е десет символен!"}, true, "<PracticeCode>230000001</PracticeCode>"},
        {"empty practice number", {{"REG_PROFF_NUM", ""}}, {"Липсва номер на практиката!"}, true,
         "<PracticeCode></PracticeCode><PracticeName>"},
        {"no practice name", {{"PRACTIC_NAME", null}}, {"Липсва име на практиката!"}, true,
         "</PracticeCode><DateFrom>"},
        {"no UIN", {{"UNIC_DOC_ID", null}}, {"Липсва уникалния номер на лекаря!"}, true, "<UIN></UIN>"},
        {"short UIN", {{"UNIC_DOC_ID", "12345"}},
         {"Вашия код за УИН е с брой символи различен от 10. Това е непозволено!"}, true, "<UIN>12345</UIN>"},
        {"no EGN", {{"PROFF_EGN", null}}, {"Липсва ЕГН на лекаря!"}, true, "<EGN></EGN>"},
        {"short EGN", {{"PROFF_EGN", "700101"}}, {"ЕГН на лекаря не е десет символен!"}, true, "<EGN>700101</EGN>"},
        {"no first name", {{"FIRST_NAME", null}}, {"Липсва първото име на лекаря!"}, true, "<FullName> "},
        {"no second and family names", {{"SECOND_NAME", null}, {"FAMILI_NAME", null}},
         {"Липсва второто име на лекаря!", "Липсва фамилията на лекаря!"}, false, "<FullName>"},
        {"three-character speciality", {{"SIMP_ID", 9}}, {"Кода на специалноста на лекаря не е дву - символен!"}, true,
         "<SIMPCode>123</SIMPCode>"},
        {"no speciality row", {{"SIMP_ID", null}},
         {"Липсва номер на практиката!", "Липсва име на практиката!", "Липсва уникалния номер на лекаря!",
          "Липсва ЕГН на лекаря!", "Липсва първото име на лекаря!", "Липсва второто име на лекаря!",
          "Липсва фамилията на лекаря!", "Липсва код на специалноста!"},
         true, "<PracticeCode></PracticeCode><DateFrom>"},
    };
    // Used by the three-character case through SIMP_ID 9. The stored "123 4" is expected in the
    // file as 123, which is still not two characters.
    execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE) VALUES (9, '123 4')");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves the row seeded below as the one doctor, so a case does not see the values of the
        // case before it.
        execute("DELETE FROM DOCTORS");
        QVariantMap doctor;
        // Byte arrays are turned into strings as UTF-8; other values, nulls included, pass through
        // unchanged, because a null has to reach the database as null.
        for (auto it = c.doctor.begin(); it != c.doctor.end(); ++it)
            doctor[it.key()] = it.value().typeId() == QMetaType::QByteArray ? QVariant(QString::fromUtf8(it.value().toByteArray()))
                                                                             : it.value();
        seedDoctor(doctor);
        // Starts from empty findings, so that lines and the critical flag of an earlier case do
        // not enter this comparison.
        findings = fundreports::ReportFindings();
        ASSERT_EQ(runReport(3), MonthReportWriter::Outcome::Written);
        EXPECT_EQ(findings.criticalLines(), c.lines);
        EXPECT_EQ(findings.criticalFound(), c.critical);
        const QByteArray file = bytes(writer->writtenPath());
        EXPECT_TRUE(file.contains(text::toCp1251(QString::fromUtf8(c.written)))) << file.toStdString();
        EXPECT_EQ(schemaErrors(file), QString());
        // The file name has to agree with the flag and not with the number of lines: the case
        // without second and family names has two lines and keeps its normal name.
        EXPECT_EQ(QFileInfo(writer->writtenPath()).fileName().startsWith(QLatin1String("Error")), c.critical);
        // Empties the folder between cases, as several of them produce the same file name.
        for (const QString& f : folderFiles()) QFile::remove(QDir(folder).filePath(f));
    }
}

// Both the older error file and the file the user agreed to replace are gone afterwards. The name
// that remains is built from the proposed name, not from the chosen "mine.xml".
TEST_F(MonthReportFile, CriticalFindingLeavesOnlyTheErrorFileReplacingAnOlderOne)
{
    seedDoctor({{"PROFF_EGN", QVariant()}});
    writeFile(QDir(folder).filePath(QStringLiteral("Error") + kName), "older report");
    writeFile(QDir(folder).filePath(QStringLiteral("mine.xml")), "older file the user chose to replace");
    ASSERT_EQ(runReport(3, QStringLiteral("mine.xml")), MonthReportWriter::Outcome::Written);
    EXPECT_EQ(folderFiles(), QStringList{QStringLiteral("Error") + kName});
    EXPECT_TRUE(bytes(writer->writtenPath()).startsWith("<?xml"));
}

// Two rules meet here: a null UIN makes the proposed name "Error", and the critical finding puts
// another "Error" in front. The result has no extension.
TEST_F(MonthReportFile, NullUinEndsAsErrorError)
{
    seedDoctor({{"UNIC_DOC_ID", QVariant()}});
    ASSERT_EQ(runReport(3), MonthReportWriter::Outcome::Written);
    EXPECT_EQ(writer->proposedName(), QStringLiteral("Error"));
    EXPECT_EQ(folderFiles(), QStringList{QStringLiteral("ErrorError")});
}

TEST_F(MonthReportFile, UnwritableFolderFailsWithoutAFile)
{
    seedDoctor();
    writeFile(QDir(folder).filePath(QStringLiteral("plainfile")), "x");
    // A path below a plain file cannot be created, which makes the failure independent of user
    // rights. The fixture's folder is redirected before the run so that the chosen path uses it.
    folder = QDir(folder).filePath(QStringLiteral("plainfile"));  // a file where the folder should be
    EXPECT_EQ(runReport(3), MonthReportWriter::Outcome::Failed);
    EXPECT_FALSE(writer->error().isEmpty());
    EXPECT_TRUE(writer->writtenPath().isEmpty());
}

TEST_F(MonthReportFile, DatabaseErrorEndsTheRunAndRemovesTheTemporaryFile)
{
    seedDoctor();
    const int p = addPatient(QStringLiteral("8001011234"));
    addSheet(p, 1, QDate(2026, 3, 1));
    int asked = 0;
    writer = std::make_unique<MonthReportWriter>(dm.SanvoroDB, findings);
    // ReportMonth::of takes the month first and then the year, the reverse of proposedFileName.
    // The callback stands in for the file dialog and returns the chosen path.
    const auto outcome = writer->run(fundreports::ReportMonth::of(3, 2026), 3, [&](const QString& proposed) {
        ++asked;
        dm.SanvoroDB.forceClose();  // the connection goes away between the dialog and the records
        return QDir(folder).filePath(proposed);
    });
    // Shows that the run got as far as asking for the name, so the failure belongs to the reading
    // of the records after it.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(outcome, MonthReportWriter::Outcome::Failed);
    EXPECT_TRUE(writer->error().startsWith(QStringLiteral("Грешка при четене от базата данни")));
    // The folder must be empty: neither a partial report nor a temporary file may outlive the
    // failed run.
    EXPECT_TRUE(folderFiles().isEmpty()) << folderFiles().join(' ').toStdString();
}

TEST_F(MonthReportFile, TheRunReadsOneSnapshotWhileOthersSave)
{
    seedDoctor();
    const int p = addPatient(QStringLiteral("8001011234"));
    addSheet(p, 1, QDate(2026, 3, 1));
    writer = std::make_unique<MonthReportWriter>(dm.SanvoroDB, findings);
    // The callback runs between the reading of the doctor's row and that of the sheets, which is
    // the moment a change by someone else could slip in.
    const auto outcome = writer->run(fundreports::ReportMonth::of(3, 2026), 3, [&](const QString& proposed) {
        // Another workstation saves a sheet of the month after the doctor's row was read.
        addSheet(p, 2, QDate(2026, 3, 2));
        return QDir(folder).filePath(proposed);
    });
    ASSERT_EQ(outcome, MonthReportWriter::Outcome::Written);
    // Sheet 2 is dated within the month, so a run that read the current state after the dialog
    // would count 2.
    EXPECT_EQ(writer->sheetCount(), 1);
}

}  // namespace
}  // namespace quorvel::test
