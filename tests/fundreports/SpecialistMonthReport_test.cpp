// A specialist's month holding every element a specialist's report has, written byte for byte, valid against the
// report's schema, and read back.

#include <QTime>
#include <QXmlStreamReader>

#include "fundreports/ReportFixture.h"
#include "platform/text/Cp1251.h"
#include "shell/CommonVar.h"

namespace quorvel::test {
namespace {

using fundreports::MonthReportWriter;

// Runs one March 2026 month of a specialist through the report writer and checks the finished XML
// file in three ways. The test seeds code tables, two patients and three sheets, and runReport
// then writes a file that is read back as raw bytes. Those same bytes are compared with the full
// expected text, checked against the schema and walked with an XML reader. The rows are tied
// together by ids, so changing a seeded id or code also changes the expected text further down.
class SpecialistMonthReport : public ReportTest {};

TEST_F(SpecialistMonthReport, EveryElementByteForByteReadsBackAndIsValid)
{
    // This global flag has to be set before the report runs, because the expected text is the
    // specialist's form of the file.
    CommonVar.IsSpecialist = true;
    seedDoctor({{"SIMP_ID", 2}});
    // Row 2 is the diagnosis of the referrals, not of the sheets: I10 comes out in VSDMKB and
    // MDDMKB, while the sheets keep J06.9 as MainDiag.
    execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (2, 'I10', ?, 'Д')", {QStringLiteral("Есенциална хипертония")});
    // The sheets point at these two rows by id, so sheets 1 and 3 print kodP 89.03 and sheet 2
    // prints 89.09. The name 'x' must not reach the file: imeP holds the text typed on the sheet,
    // or stays empty.
    execute("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE, PROCEDURE_NAME) VALUES (1, '89.03', 'x')");
    execute("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE, PROCEDURE_NAME) VALUES (2, '89.09', 'x')");
    // Sheet 1 reaches this row through VSD_NAP1_ID. It supplies kodVSD 88.77, HospVSD 1 from
    // BOLNICHNA and VSDFor 4 from CONSULT_NO_DISP.
    execute("INSERT INTO NAP_TO_VSD (VSD_NAP_ID, MKB_ID, OBS_VSDCODE, BOLNICHNA, CONSULT_NO_DISP) VALUES (1, 2, '88.77', 1, 4)");
    // Only the leading number of this code is printed. Together with OBS_SUB_CODE1 of the next
    // insert it gives kodMDD: "06 Образна" and "11" become 06.11.
    execute("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME) VALUES (1, ?, 'x')", {QStringLiteral("06 Образна")});
    // Sheet 2 refers to this row through OBS_MED_NAP1_ID. DOC_TYPE 2 becomes MDDFor 2, and the
    // referral number 7 from the sheet is padded to six digits as 000007.
    execute("INSERT INTO MEDNAPRAVL (NAP_ID, DOC_TYPE, MKB_ID, OBSERV_ID1, OBS_SUB_CODE1) VALUES (1, '2', 2, 1, '11')");
    execute("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE) VALUES (1, '35')");
    const int p = addCleanPatient(QStringLiteral("8001011234"));
    // This patient is inserted by hand, so the fixture's counter is advanced here to give an id
    // different from p.
    const int foreigner = ++lastPatient;
    // A patient with an identity number in IDENT_NUM is written differently from p: EGN goes out
    // as ten zeros, followed by the LNCH block with birth date and sex, where Ж becomes 1, and
    // then the COUNTRY block with the document dates and card numbers.
    insert("PATIENT", {{"PATIENT_ID", foreigner}},
           {{"EGN", "7702021234"}, {"IDENT_NUM", "D-77"}, {"COUNTRY_NUM", "DE"}, {"UDOST_DOCUMENT", "S1"}, {"SOCIAL_NUMBER", "SV-9"},
            {"UDOST_DATEIZD", QDate(2025, 1, 2)}, {"UDOST_VALIDFROM", QDate(2025, 1, 3)}, {"UDOST_VALIDTO", QDate(2027, 1, 2)},
            {"EUROP_HEALTHCARD", "80276-1"}, {"PERS_IDNUMBER", "DE-1"}, {"BORN_DATE", QDate(1977, 2, 2)}, {"SEX", "Ж"}, {"NAME", "Anna"}, {"SECOND_NAME", "Maria"},
            {"FAMILI_NAME", "Schmidt"}, {"LOC_RZOK", "22"}, {"HELT_REGION", "01"}, {"PAT_ACTIV", 1}});
    // A primary examination on the referral, a highly specialised activity by a hired doctor, with its procedure
    // and a referral for another one.
    addCleanSheet(p, 1, QDate(2026, 3, 2),
                  {{"OBSERV_TIME", QTime(9, 0)}, {"C_SIMP_1_ID", 1}, {"PROCED_SIMP_1", QStringLiteral("Преглед")}, {"SPROC_NUM1", 1},
                   {"VSD", 1}, {"NAET", 1}, {"ZAM_UIN", "1112223334"}, {"VSD_NAP", 1}, {"VSD_NAP1_ID", 1}, {"SIMP_NUM_3", "05"},
                   {"MED_NAP_3", 12}});
    // The secondary examination of the first, with tests, a commission document and a hospitalisation referral.
    addCleanSheet(foreigner, 2, QDate(2026, 3, 5),
                  {{"OBSERV_TIME", QTime(10, 0)}, {"AMB_OBS_SUB", QStringLiteral("вторичен")}, {"AMBLIST_FIRSTVISIT_NUM", 1},
                   {"DATE_FIRST_VIS", QDate(2026, 3, 2)}, {"C_SIMP_4_ID", 2}, {"OBSERV_YN", 1}, {"OBS_MED_NAP1_ID", 1}, {"NAP_OBSERV_1", 7},
                   {"LKK_NUM", 25}, {"LKK_SIMP_1", "05"}, {"LKK", 1}, {"HOSPITALIZ", 1}, {"CLINIC_PATH", "12"}});
    // A child's prophylaxis of a risk group with an immunisation.
    addCleanSheet(p, 3, QDate(2026, 3, 9),
                  {{"OBSERV_TIME", QTime(11, 0)}, {"C_SIMP_2_ID", 1}, {"PROFILAKT_OBS", 1}, {"COMMPROG_NUM", "02"}, {"RISKGROUP", 1},
                   {"IMMUNTYPE_ID", 1}});

    // The argument is the month, here March. A failure stops the test, because everything below
    // needs the written file, and the writer's own error text is printed with it.
    ASSERT_EQ(runReport(3), MonthReportWriter::Outcome::Written) << writer->error().toStdString();
    EXPECT_EQ(writer->sheetCount(), 3);
    const QByteArray file = bytes(writer->writtenPath());
    EXPECT_TRUE(findings.criticalLines().isEmpty()) << findings.criticalLines().join('\n').toStdString();
    // The warning quotes the EGN as stored in PATIENT, although the file itself carries zeros for
    // this patient. Exactly one warning is allowed, so p and the sheets must raise none.
    EXPECT_EQ(findings.warnings(), QStringList{QStringLiteral("Пациента е с ЕНЧ! ЕГН: 7702021234!")});
    EXPECT_TRUE(findings.paidLines().isEmpty());
    // Every line of the file ends with CR LF.
    const QString expected = QString::fromUtf8(R"(<?xml version="1.0" encoding="windows-1251" standalone="yes"?>
<Practice  xmlns:xdb="http://xmlns.oracle.com/xdb" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:noNamespaceSchemaLocation="PracticeSchema_NHIF.xsd">
<PracticeCode>2300000001</PracticeCode><PracticeName>ИППМП "Здраве" &amp; син &lt;1&gt;</PracticeName><DateFrom>2026-03-01</DateFrom><DateTo>2026-03-31</DateTo><ContrHA>0</ContrHA><Doctor><UIN>0123456789</UIN><EGN>7001011234</EGN><FullName>Мария Иванова Петрова</FullName><SIMPCode>05</SIMPCode>
<AmbList>
<NoAl>000001</NoAl><dataAl>2026-03-02</dataAl>
<time>09:00:00</time>
<Pay>1</Pay>
<Patient>
<EGN>8001011234</EGN><RZOK>22</RZOK><ZdrRajon>01</ZdrRajon><Name><Given>Иван</Given><Sur>Петров</Sur><Family>Иванов</Family></Name><Address></Address></Patient>
<Disadv>0</Disadv>
<Incidentally>0</Incidentally>
<MainDiag>
<imeMD>Остра инфекция на горните дихателни пътища</imeMD><MKB>J06.9</MKB></MainDiag>
<Procedure>
<imeP>Преглед</imeP><kodP>89.03</kodP>
<CountP>1</CountP>
</Procedure>
<Anamnesa>Кашлица</Anamnesa>
<HState>Добро</HState>
<SIMPList>
<PrimaryVisit>
<VidNapr>1</VidNapr>
<NoNapr>000042</NoNapr>
<NaprFor>1</NaprFor>
<dateNapr>2026-02-27</dateNapr>
<SendedFrom><PracticeCode>2200000001</PracticeCode>
<UIN>2000000001</UIN>
<SIMPCode>00</SIMPCode>
<H_S>0</H_S>
<UINH_S>1112223334</UINH_S>
</SendedFrom>
</PrimaryVisit>
</SIMPList>
<VisitFor>
<Consult>1</Consult><Disp>0</Disp><VSDVisit><Hosp>0</Hosp></VSDVisit><RpHosp>0</RpHosp><LKKVisit>0</LKKVisit><Telk>0</Telk></VisitFor>
<Docs><VSDSIMPConsult><kodSpVSD>05</kodSpVSD><VSDFor>4</VSDFor><NoNVSD>000012</NoNVSD><kodVSD>88.77</kodVSD><HospVSD>1</HospVSD><VSDMKB>I10</VSDMKB></VSDSIMPConsult><TalonTELK>0</TalonTELK><Izvestie>0</Izvestie><EtEpikriza>0</EtEpikriza></Docs><Sign>1</Sign>
</AmbList>
<AmbList>
<NoAl>000002</NoAl><dataAl>2026-03-05</dataAl>
<time>10:00:00</time>
<Pay>1</Pay>
<Patient>
<EGN>0000000000</EGN><LNCH><dateBirth>1977-02-02</dateBirth>
<Sex>1</Sex></LNCH><SS_No>SV-9</SS_No><COUNTRY><COUNTRYCODE>BG</COUNTRYCODE><COUNTRYIDNO>D-77</COUNTRYIDNO><Type_CERTIFICATE>S1</Type_CERTIFICATE><DateIssue>2025-01-02</DateIssue><DateFrom>2025-01-03</DateFrom><DateTo>2027-01-02</DateTo><EHIC_No>80276-1</EHIC_No><PersID_No>DE-1</PersID_No></COUNTRY><RZOK>22</RZOK><ZdrRajon>01</ZdrRajon><Name><Given>Anna</Given><Sur>Maria</Sur><Family>Schmidt</Family></Name><Address></Address></Patient>
<Disadv>0</Disadv>
<Incidentally>0</Incidentally>
<MainDiag>
<imeMD>Остра инфекция на горните дихателни пътища</imeMD><MKB>J06.9</MKB></MainDiag>
<Procedure>
<imeP></imeP><kodP>89.09</kodP>
</Procedure>
<Anamnesa>Кашлица</Anamnesa>
<HState>Добро</HState>
<SIMPList>
<SecondaryVisit>
<NoAmbL>000001</NoAmbL>
<dateAmbL>2026-03-02</dateAmbL>
</SecondaryVisit></SIMPList>
<VisitFor>
<Consult>1</Consult><Disp>0</Disp><RpHosp>0</RpHosp><LKKVisit>0</LKKVisit><Telk>0</Telk></VisitFor>
<ExamType>12</ExamType>
<Docs><MDD><NoMDD>000007</NoMDD><MDDFor>2</MDDFor><kodMDD>06.11</kodMDD>
<MDDMKB>I10</MDDMKB></MDD><TalonTELK>0</TalonTELK><LKK><NoLKK>000025</NoLKK><CodeSpec>05</CodeSpec><TypeLKK>62</TypeLKK></LKK><HospNapr><HospMKB>J06.9</HospMKB><PathNum>12</PathNum><DateNapr>2026-03-05</DateNapr></HospNapr><Izvestie>0</Izvestie><EtEpikriza>0</EtEpikriza></Docs><Sign>1</Sign>
</AmbList>
<AmbList>
<NoAl>000003</NoAl><dataAl>2026-03-09</dataAl>
<time>11:00:00</time>
<Pay>1</Pay>
<Patient>
<EGN>8001011234</EGN><RZOK>22</RZOK><ZdrRajon>01</ZdrRajon><Name><Given>Иван</Given><Sur>Петров</Sur><Family>Иванов</Family></Name><Address></Address></Patient>
<Disadv>0</Disadv>
<Incidentally>0</Incidentally>
<MainDiag>
<imeMD>Остра инфекция на горните дихателни пътища</imeMD><MKB>J06.9</MKB></MainDiag>
<Procedure>
<imeP></imeP><kodP>89.03</kodP>
</Procedure>
<Anamnesa>Кашлица</Anamnesa>
<HState>Добро</HState>
<SIMPList>
<PrimaryVisit>
<VidNapr>1</VidNapr>
<NoNapr>000042</NoNapr>
<NaprFor>1</NaprFor>
<dateNapr>2026-02-27</dateNapr>
<SendedFrom><PracticeCode>2200000001</PracticeCode>
<UIN>2000000001</UIN>
<SIMPCode>00</SIMPCode>
</SendedFrom>
</PrimaryVisit>
</SIMPList>
<VisitFor>
<Consult>1</Consult><Profilact><Child>1</Child><Mother>0</Mother><Over18>0</Over18><Risk>1</Risk></Profilact><Disp>0</Disp><RpHosp>0</RpHosp><LKKVisit>0</LKKVisit><Telk>0</Telk></VisitFor>
<ExamType>13</ExamType>
<Imun><CodeImun>35</CodeImun></Imun>
<Sign>1</Sign>
</AmbList>
</Doctor>
</Practice>
)").replace(QLatin1String("\n"), QLatin1String("\r\n"));
    // The file is decoded before comparing, so a mismatch shows readable Cyrillic. Spacing counts
    // as well, including the two blanks after "<Practice", and a bare LF in the file would fail
    // because the expected text was converted to CR LF.
    EXPECT_EQ(text::fromCp1251(file), expected);
    // An empty string means that the schema check found no errors.
    EXPECT_EQ(schemaErrors(file), QString());
    // A damaged copy shows that the check can fail at all. If HospVSD 1 were not in the file,
    // replace would change nothing, the copy would still be valid and the expectation below would
    // fail.
    QByteArray broken = file;
    broken.replace("<HospVSD>1</HospVSD>", "");
    EXPECT_NE(schemaErrors(broken), QString());  // the schema holds the elements of a specialist's month too

    // The reader gets the undecoded bytes, so it has to work out the encoding from the XML
    // declaration, as another program reading the file would.
    QXmlStreamReader xml(file);
    QStringList seen;
    QString hired, card, activity;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        // The name is recorded before any text is read, because readElementText moves the reader
        // on to the closing tag.
        seen << xml.name().toString();
        // These three elements hold plain text and occur once in the month, so keeping the last
        // value found is enough. UINH_S comes from ZAM_UIN of sheet 1.
        if (xml.name() == QLatin1String("UINH_S")) hired = xml.readElementText();
        else if (xml.name() == QLatin1String("EHIC_No")) card = xml.readElementText();
        else if (xml.name() == QLatin1String("kodVSD")) activity = xml.readElementText();
    }
    // atEnd also becomes true after a parse error, so leaving the loop does not yet prove that the
    // whole file was read.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(seen.count(QStringLiteral("AmbList")), 3);
    EXPECT_EQ(seen.count(QStringLiteral("SIMPList")), 3);
    // Sheets 1 and 3 are primary visits. Sheet 2 names sheet 1 as its first visit and is written
    // as SecondaryVisit with NoAmbL 000001 instead.
    EXPECT_EQ(seen.count(QStringLiteral("PrimaryVisit")), 2);
    EXPECT_EQ(hired, QStringLiteral("1112223334"));
    EXPECT_EQ(card, QStringLiteral("80276-1"));
    EXPECT_EQ(activity, QStringLiteral("88.77"));
}

}  // namespace
}  // namespace quorvel::test
