// The record head, the patient and the diagnoses of one sheet, driven without the window: the bytes each writes
// for a sheet's row and the board lines it adds, case by case.

#include <QDir>
#include <QTemporaryDir>

#include "fundreports/DiagnosisSection.h"
#include "fundreports/ReportFixture.h"
#include "fundreports/SheetHeadSection.h"
#include "platform/db/Database.h"
#include "platform/text/Cp1251.h"

namespace quorvel::test {
namespace {

using fundreports::DiagnosisSection;
using fundreports::IcdLookup;
using fundreports::ReportFile;
using fundreports::ReportFindings;
using fundreports::ReportMonth;
using fundreports::SheetField;
using fundreports::SheetHeadSection;

// An invalid QVariant, standing for SQL NULL. fieldsOf gives the same value for a column that is
// not in the map, so overriding a column with null and leaving it out read alike.
const QVariant null;

// What a section wrote into a report file of its own, decoded from the file's code page.
QString written(const std::function<void(ReportFile&)>& write)
{
    // The directory and the report in it are deleted when this function returns, so the text has
    // to be read in the return statement, while dir is still alive.
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("r.xml"));
    ReportFile file;
    // EXPECT_TRUE and not ASSERT_TRUE, because the ASSERT macros return without a value and
    // compile only in functions returning void. After a failed open the callback therefore still
    // runs.
    EXPECT_TRUE(file.open(path));
    write(file);
    // The report is read back only after finish has been called with the same path that open was
    // given.
    EXPECT_TRUE(file.finish(path));
    return text::fromCp1251(readFile(path));
}

// Stands in for a database row: the section asks for a column by name and gets the map's value, or
// an invalid QVariant when the map has no such column. A misspelt column name in a case thus shows
// up as a null, not as an error.
SheetField fieldsOf(const QVariantMap& row)
{
    // The row is captured by value, because callers pass the temporary returned by merged, which
    // is gone before the returned function has served its last lookup if that function is kept.
    return [row](const QString& column) { return row.value(column); };
}

// Lays a case's changes over a base row; where both have a key, over wins. The base is taken by
// value, so the caller's map stays as it was. A null in over replaces the value but leaves the key
// in the map.
QVariantMap merged(QVariantMap base, const QVariantMap& over)
{
    for (auto it = over.begin(); it != over.end(); ++it) base[it.key()] = it.value();
    return base;
}

// Returns the text between the first from and the first to after it, without the two marks. If
// either is absent it returns a marker naming from, even when only to is missing, so the caller's
// comparison fails with a readable text.
QString between(const QString& s, const QString& from, const QString& to)
{
    const qsizetype a = s.indexOf(from);
    // The search begins behind from, so an earlier to is not taken for the end. With from absent
    // it starts at 0, because a negative start would make indexOf count from the end of the
    // string.
    const qsizetype b = s.indexOf(to, a < 0 ? 0 : a + from.size());
    if (a < 0 || b < 0) return QStringLiteral("<missing %1>").arg(from);
    return s.mid(a + from.size(), b - a - from.size());
}

// A registered Bulgarian patient on sheet 7 of 10 March 2026 with every value the checks ask for.
QVariantMap plainSheet()
{
    // The base of the SheetHeadSection cases that write a head. It yields no findings: the EGN has
    // ten characters, the names are filled, and LOC_RZOK 22 equals the region handed to the
    // section. Columns not named here, such as PAY_OBSERV, INCIDENT_VISIT or IDENT_NUM, read as
    // null.
    return {{"AMBULATLIST_NUM", 7},         {"OBSERV_DATA", QDate(2026, 3, 10)}, {"OBSERV_TIME", QTime(9, 5, 7)},
            {"EGN", "8001011234"},          {"NAME", "Иван"},                   {"SECOND_NAME", "Петров"},
            {"FAMILI_NAME", "Иванов"},      {"LOC_RZOK", "22"},                 {"HELT_REGION", "01"},
            {"TOWN", "София"},              {"PAT_ACTIV", 1}};
}

// The expected element for the unchanged names of plainSheet. If a name changes there, this
// constant has to change with it; cases that override a name spell the element out.
const QString kNames = QStringLiteral("<Name><Given>Иван</Given><Sur>Петров</Sur><Family>Иванов</Family></Name>");
// The regions of plainSheet. For a registered patient a null or "3" in LOC_RZOK is written as 03
// and reported as critical, and a null HELT_REGION becomes 05 with a critical line. A foreigner
// with PAT_ACTIV 0 gets both elements empty and no such lines, while a null PAT_ACTIV counts as
// registered.
const QString kRegions = QStringLiteral("<RZOK>22</RZOK><ZdrRajon>01</ZdrRajon>");

// One row of the patient table: the columns changed against plainSheet and what must come out.
// Both lists are compared whole and in order, so an extra line, a missing one or a swapped pair
// fails the case.
struct PatientCase {
    const char* what;
    QVariantMap over;
    QString patient;  // between "<Patient>\r\n" and "</Patient>\r\n"
    QStringList critical, warnings;
};

// Writes a complete head for each case but compares only the part inside the Patient element; the
// lines around it have their own test below.
TEST(SheetHeadSection, PatientRows)
{
    // Both tails hold the same text: for a registered patient the foreigner's elements are added
    // in front, and regions, names and address stay as they are.
    const QString foreignerTail = kRegions + kNames + QStringLiteral("<Address> София</Address>");
    // Each filled address part is written with a blank before it, hence the blank ahead of the
    // town and the empty element when no part is filled. Unlike the names, which get entities, the
    // address has its unsafe signs replaced by blanks: "Рила & Пирин" becomes "Рила   Пирин" with
    // three blanks, one of them the former sign.
    const QString plainTail = kRegions + kNames + QStringLiteral("<Address> София</Address>");
    // The warning that comes with an LNCH element. Cases append the EGN as the sheet stores it,
    // not as it is written: a stored 12 gives the element 0000000000 but the warning ending in
    // "12!". With a null EGN only the exclamation mark follows.
    const QString enc = QStringLiteral("Пациента е с ЕНЧ! ЕГН: ");
    // LNCH appears when IDENT_NUM is filled or EGN_ENCH is 1; a missing birth date or sex is then
    // critical, and the line breaks only after a birth date. An EGN together with IDENT_NUM is
    // written as ten zeros, while EGN_ENCH alone keeps the number. COUNTRY needs COUNTRY_NUM: a
    // code over two characters gives a warning and is written as stored, unless SOCIAL_NUMBER is
    // filled, when BG is written without a warning.
    const std::vector<PatientCase> cases = {
        {"plain", {}, "<EGN>8001011234</EGN>" + plainTail, {}, {}},
        {"no EGN: empty element, no check, nothing where the number stands", {{"EGN", null}, {"NAME", null}},
         "<EGN></EGN>" + kRegions + "<Name><Given></Given><Sur>Петров</Sur><Family>Иванов</Family></Name><Address> София</Address>",
         {"Липсва име за пациент с ЕГН: !"}, {}},
        {"nine-character EGN", {{"EGN", "800101123"}}, "<EGN>800101123</EGN>" + plainTail,
         {"ЕГН на пациента не е десет символно! ЕГН: 800101123!"}, {}},
        {"ten characters, a blank and more pass", {{"EGN", "8001011234 x"}}, "<EGN>8001011234 x</EGN>" + plainTail, {}, {}},
        {"EGN and identification number: ten zeros, no check, LNCH without a birth date stays on one line",
         {{"EGN", "12"}, {"IDENT_NUM", "X1"}, {"SEX", "Ж"}},
         "<EGN>0000000000</EGN><LNCH><Sex>1</Sex></LNCH>" + plainTail, {"Липсва дата на раждане! ЕГН: 12!"}, {enc + "12!"}},
        {"foreigner's number with birth date: the line breaks after dateBirth",
         {{"EGN_ENCH", 1}, {"BORN_DATE", QDate(1990, 5, 6)}, {"SEX", "М"}},
         "<EGN>8001011234</EGN><LNCH><dateBirth>1990-05-06</dateBirth>\r\n<Sex>0</Sex></LNCH>" + plainTail, {},
         {enc + "8001011234!"}},
        {"Latin M counts as male", {{"EGN_ENCH", 1}, {"BORN_DATE", QDate(1990, 5, 6)}, {"SEX", "M"}},
         "<EGN>8001011234</EGN><LNCH><dateBirth>1990-05-06</dateBirth>\r\n<Sex>0</Sex></LNCH>" + plainTail, {},
         {enc + "8001011234!"}},
        {"any other letter is female", {{"EGN_ENCH", 1}, {"BORN_DATE", QDate(1990, 5, 6)}, {"SEX", "м"}},
         "<EGN>8001011234</EGN><LNCH><dateBirth>1990-05-06</dateBirth>\r\n<Sex>1</Sex></LNCH>" + plainTail, {},
         {enc + "8001011234!"}},
        {"LNCH with neither birth date nor sex", {{"EGN_ENCH", 1}},
         "<EGN>8001011234</EGN><LNCH></LNCH>" + plainTail,
         {"Липсва дата на раждане! ЕГН: 8001011234!", "Липсва пол! ЕГН: 8001011234!"}, {enc + "8001011234!"}},
        {"EGN_ENCH 0 and null give no LNCH", {{"EGN_ENCH", 0}, {"BORN_DATE", QDate(1990, 5, 6)}},
         "<EGN>8001011234</EGN>" + plainTail, {}, {}},
        {"insurance number", {{"SOCIAL_NUMBER", "S-77"}}, "<EGN>8001011234</EGN><SS_No>S-77</SS_No>" + plainTail, {}, {}},
        {"full country block of a registered foreigner",
         {{"EGN", null}, {"IDENT_NUM", "AT-991"}, {"COUNTRY_NUM", "AT"}, {"UDOST_DOCUMENT", "S1"}, {"UDOST_DATEIZD", QDate(2025, 1, 2)},
          {"UDOST_VALIDFROM", QDate(2025, 1, 3)}, {"UDOST_VALIDTO", QDate(2027, 1, 4)}, {"EUROP_HEALTHCARD", "E&1"},
          {"PERS_IDNUMBER", "P<2"}, {"BORN_DATE", QDate(1985, 2, 1)}, {"SEX", "Ж"}},
         "<EGN></EGN><LNCH><dateBirth>1985-02-01</dateBirth>\r\n<Sex>1</Sex></LNCH><COUNTRY><COUNTRYCODE>AT</COUNTRYCODE>"
         "<COUNTRYIDNO>AT-991</COUNTRYIDNO><Type_CERTIFICATE>S1</Type_CERTIFICATE><DateIssue>2025-01-02</DateIssue>"
         "<DateFrom>2025-01-03</DateFrom><DateTo>2027-01-04</DateTo><EHIC_No>E&amp;1</EHIC_No><PersID_No>P&lt;2</PersID_No></COUNTRY>" +
             foreignerTail,
         {}, {enc + "!"}},
        {"three-letter country without insurance number", {{"COUNTRY_NUM", "AUT"}, {"IDENT_NUM", "1"}, {"UDOST_DOCUMENT", "S1"}, {"EGN", null}},
         "<EGN></EGN><LNCH></LNCH><COUNTRY><COUNTRYCODE>AUT</COUNTRYCODE><COUNTRYIDNO>1</COUNTRYIDNO><Type_CERTIFICATE>S1</Type_CERTIFICATE></COUNTRY>" +
             foreignerTail,
         {"Липсва дата на раждане! ЕГН: !", "Липсва пол! ЕГН: !"},
         {enc + "!", "Маркиран е код на държава за чужденец, като кода е с големина над 2 символа! Aмб. лист N: 7!"}},
        {"with an insurance number the country is BG and nothing is reported",
         {{"COUNTRY_NUM", "AUT"}, {"SOCIAL_NUMBER", "9"}, {"IDENT_NUM", "1"}, {"UDOST_DOCUMENT", "S1"}, {"EGN_ENCH", 1},
          {"BORN_DATE", QDate(1985, 2, 1)}, {"SEX", "М"}},
         "<EGN>0000000000</EGN><LNCH><dateBirth>1985-02-01</dateBirth>\r\n<Sex>0</Sex></LNCH><SS_No>9</SS_No><COUNTRY><COUNTRYCODE>BG</COUNTRYCODE>"
         "<COUNTRYIDNO>1</COUNTRYIDNO><Type_CERTIFICATE>S1</Type_CERTIFICATE></COUNTRY>" +
             foreignerTail,
         {}, {enc + "8001011234!"}},
        {"country without identification number or document", {{"COUNTRY_NUM", "DE"}},
         "<EGN>8001011234</EGN><COUNTRY><COUNTRYCODE>DE</COUNTRYCODE></COUNTRY>" + plainTail,
         {"Маркиран е код на държава за чужденец, но не е попълнен идентификационен номер! Aмб. лист N: 7!",
          "Маркиран е идентификационен номер на чужденец, но не е маркиран видът на удостоверителния документ! Амб. лист N: 7!"},
         {}},
        {"identification number of 21 characters", {{"COUNTRY_NUM", "DE"}, {"IDENT_NUM", "123456789012345678901"}, {"UDOST_DOCUMENT", "S1"},
          {"EGN", null}, {"BORN_DATE", QDate(1985, 2, 1)}, {"SEX", "М"}},
         "<EGN></EGN><LNCH><dateBirth>1985-02-01</dateBirth>\r\n<Sex>0</Sex></LNCH><COUNTRY><COUNTRYCODE>DE</COUNTRYCODE>"
         "<COUNTRYIDNO>123456789012345678901</COUNTRYIDNO><Type_CERTIFICATE>S1</Type_CERTIFICATE></COUNTRY>" + foreignerTail,
         {}, {enc + "!", "Маркиран е идентификационен номер на чужденец, като кода е с големина над 20 символа! Aмб. лист N: 7!"}},
        {"unregistered foreigner: empty regions, no region checks",
         {{"PAT_ACTIV", 0}, {"COUNTRY_NUM", "DE"}, {"IDENT_NUM", "1"}, {"UDOST_DOCUMENT", "S1"}, {"EGN", null}, {"LOC_RZOK", null},
          {"HELT_REGION", null}, {"BORN_DATE", QDate(1985, 2, 1)}, {"SEX", "М"}},
         "<EGN></EGN><LNCH><dateBirth>1985-02-01</dateBirth>\r\n<Sex>0</Sex></LNCH><COUNTRY><COUNTRYCODE>DE</COUNTRYCODE>"
         "<COUNTRYIDNO>1</COUNTRYIDNO><Type_CERTIFICATE>S1</Type_CERTIFICATE></COUNTRY><RZOK></RZOK><ZdrRajon></ZdrRajon>" + kNames +
             "<Address> София</Address>",
         {}, {enc + "!"}},
        {"the same foreigner registered gets the region rules",
         {{"PAT_ACTIV", null}, {"COUNTRY_NUM", "DE"}, {"IDENT_NUM", "1"}, {"UDOST_DOCUMENT", "S1"}, {"EGN", null}, {"LOC_RZOK", null},
          {"HELT_REGION", null}, {"BORN_DATE", QDate(1985, 2, 1)}, {"SEX", "М"}},
         "<EGN></EGN><LNCH><dateBirth>1985-02-01</dateBirth>\r\n<Sex>0</Sex></LNCH><COUNTRY><COUNTRYCODE>DE</COUNTRYCODE>"
         "<COUNTRYIDNO>1</COUNTRYIDNO><Type_CERTIFICATE>S1</Type_CERTIFICATE></COUNTRY><RZOK>03</RZOK><ZdrRajon>05</ZdrRajon>" + kNames +
             "<Address> София</Address>",
         {"Липсва код на РЗОК за пациент с ЕГН: !", "Липсва код на здравен район за пациент с ЕГН: !"}, {enc + "!"}},
        {"fund region 3 is the default", {{"LOC_RZOK", "3"}},
         "<EGN>8001011234</EGN><RZOK>03</RZOK><ZdrRajon>01</ZdrRajon>" + kNames + "<Address> София</Address>",
         {"Липсва код на РЗОК за пациент с ЕГН: 8001011234!"}, {}},
        {"fund region 03 as stored: no line of its own, but another region than the doctor's", {{"LOC_RZOK", "03"}},
         "<EGN>8001011234</EGN><RZOK>03</RZOK><ZdrRajon>01</ZdrRajon>" + kNames + "<Address> София</Address>", {},
         {"Пациентът е от чужд район, но в листа не е маркирано инцидентно посещение! Амб. лист N: 7!"}},
        {"no names", {{"NAME", null}, {"SECOND_NAME", null}, {"FAMILI_NAME", null}},
         "<EGN>8001011234</EGN>" + kRegions + "<Name><Given></Given><Sur></Sur><Family></Family></Name><Address> София</Address>",
         {"Липсва име за пациент с ЕГН: 8001011234!", "Липсва бащино име за пациент с ЕГН: 8001011234!",
          "Липсва фамилно име за пациент с ЕГН: 8001011234!"},
         {}},
        {"names with & and < reach the file as entities", {{"FAMILI_NAME", "Иванов & <Син>"}},
         "<EGN>8001011234</EGN>" + kRegions +
             "<Name><Given>Иван</Given><Sur>Петров</Sur><Family>Иванов &amp; &lt;Син&gt;</Family></Name><Address> София</Address>",
         {}, {}},
        {"address of a street and a floor", {{"TOWN", null}, {"STREET", "Шипка"}, {"FLOOR", 3}},
         "<EGN>8001011234</EGN>" + kRegions + kNames + "<Address> Шипка 3</Address>", {}, {}},
        {"no address at all", {{"TOWN", null}}, "<EGN>8001011234</EGN>" + kRegions + kNames + "<Address></Address>", {}, {}},
        {"all eight parts, unsafe signs blanked",
         {{"STREET", "Рила & Пирин"}, {"STREET_NUM", "5<А>"}, {"HOUSE_COMPLEX", "\"Лозенец\""}, {"BLOK", "12"},
          {"ENTRANCE", "Б'"}, {"FLOOR", 4}, {"APARTMENT", 17}},
         "<EGN>8001011234</EGN>" + kRegions + kNames + "<Address> София Рила   Пирин 5 А   Лозенец  12 Б  4 17</Address>", {}, {}},
    };
    for (const PatientCase& c : cases) {
        // The expectations below are shared by all rows of the table, so this text is what tells
        // which row failed.
        SCOPED_TRACE(c.what);
        // New findings for each case; with a shared object the lines of earlier cases would appear
        // in the later comparisons.
        ReportFindings findings;
        const QString out = written([&](ReportFile& f) {
            // The third argument is the specialist mode, here off, so the head is checked as for a
            // GP. The fourth is the doctor's region, against which the patient's LOC_RZOK is
            // compared.
            SheetHeadSection head(f, findings, false, QStringLiteral("22"));
            head.write(fieldsOf(merged(plainSheet(), c.over)));
        });
        // The marks include their line ends, so the expected text starts directly with the EGN
        // element and ends with the address.
        EXPECT_EQ(between(out, QStringLiteral("<Patient>\r\n"), QStringLiteral("</Patient>\r\n")), c.patient);
        EXPECT_EQ(findings.criticalLines(), c.critical);
        EXPECT_EQ(findings.warnings(), c.warnings);
        // The flag has to follow the critical list alone. The Latin M case has one warning and no
        // critical line, so the flag must be false there.
        EXPECT_EQ(findings.criticalFound(), !c.critical.isEmpty());
    }
}

// The lines around the patient: number, date, time, payment, hired doctor, the two visit marks.
TEST(SheetHeadSection, HeadLinesAroundThePatient)
{
    // Head and tail together with the patient part make up the whole output, so each is compared
    // up to the end of the text on its side.
    struct Case {
        const char* what;
        QVariantMap over;
        QString head;  // up to "<Patient>"
        QString tail;  // after "</Patient>\r\n"
    };
    // The sheet number is padded with zeros to six digits but not cut: 7 gives 000007 and 1234567
    // stays whole. Pay is the reverse of PAY_OBSERV: a null or 0 writes 1, and 1 writes 0. A null
    // time leaves an empty element instead of dropping it.
    const std::vector<Case> cases = {
        {"plain", {}, "<NoAl>000007</NoAl><dataAl>2026-03-10</dataAl>\r\n<time>09:05:07</time>\r\n<Pay>1</Pay>\r\n",
         "<Disadv>0</Disadv>\r\n<Incidentally>0</Incidentally>\r\n"},
        {"seven-digit number, no time, paid, incidental",
         {{"AMBULATLIST_NUM", 1234567}, {"OBSERV_TIME", null}, {"PAY_OBSERV", 1}, {"INCIDENT_VISIT", 1}},
         "<NoAl>1234567</NoAl><dataAl>2026-03-10</dataAl>\r\n<time></time>\r\n<Pay>0</Pay>\r\n",
         "<Disadv>0</Disadv>\r\n<Incidentally>1</Incidentally>\r\n"},
        {"payment mark 0 and evening time", {{"PAY_OBSERV", 0}, {"OBSERV_TIME", QTime(23, 59, 0)}},
         "<NoAl>000007</NoAl><dataAl>2026-03-10</dataAl>\r\n<time>23:59:00</time>\r\n<Pay>1</Pay>\r\n",
         "<Disadv>0</Disadv>\r\n<Incidentally>0</Incidentally>\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportFindings findings;
        const QString out = written([&](ReportFile& f) {
            SheetHeadSection head(f, findings, false, QStringLiteral("22"));
            head.write(fieldsOf(merged(plainSheet(), c.over)));
        });
        // If the opening tag were absent, indexOf would give -1 and left would return the whole
        // text, so the comparison would fail rather than pass by accident.
        EXPECT_EQ(out.left(out.indexOf(QStringLiteral("<Patient>"))), c.head);
        // 12 is the length of the searched mark: ten characters of the closing tag plus carriage
        // return and line feed. It has to change with the mark.
        EXPECT_EQ(out.mid(out.indexOf(QStringLiteral("</Patient>\r\n")) + 12), c.tail);
        EXPECT_TRUE(findings.criticalLines().isEmpty());
    }
}

// Every combination of the sheet's and the doctor's marks, with and without the other doctor's UIN and name.
TEST(SheetHeadSection, HiredOrSubstituteDoctor)
{
    // The five values go into CURRENT_ZAM_DOC, CONTRACT_DOC, REPLACE_DOC, ZAM_DOC_UIN and
    // SEC_DOCNAME in this order. They are QVariants so that a null can be told from a 0.
    struct Case {
        QVariant current, contract, replace, uin, name;
        QString block;  // empty: no element
        // True when the block is written and a critical line about the UIN is expected as well.
        bool uinLine;
    };
    const QString uin = QStringLiteral("1234567890");
    const QString name = QStringLiteral("Д-р Петров & син");
    // H_S is 0 for the hired doctor, chosen by CONTRACT_DOC, and 1 for the substitute, chosen by
    // REPLACE_DOC. The ampersand in the name shows that it is escaped on the way to the file.
    const QString hired = "<Hired_Subst><H_S>0</H_S><UINH_S>1234567890</UINH_S><FullNameH_S>Д-р Петров &amp; син</FullNameH_S></Hired_Subst>\r\n";
    const QString subst = "<Hired_Subst><H_S>1</H_S><UINH_S>1234567890</UINH_S><FullNameH_S>Д-р Петров &amp; син</FullNameH_S></Hired_Subst>\r\n";
    // A block needs CURRENT_ZAM_DOC equal to 1 (a 2 is not enough), one of the two doctor marks,
    // and both UIN and name. Without the UIN or the name it is left out silently. A UIN of wrong
    // form does not suppress it: the nine digits 123456789 and the eleven characters "12345 67890"
    // are written as stored and reported.
    const std::vector<Case> cases = {
        {1, 1, 0, uin, name, hired, false},
        {1, 1, null, uin, name, hired, false},
        {1, 0, 1, uin, name, subst, false},
        {1, null, 1, uin, name, subst, false},
        {1, 1, 1, uin, name, hired, false},  // both marks: the hired doctor wins
        {1, 0, 0, uin, name, {}, false},
        {1, null, null, uin, name, {}, false},
        {0, 1, 1, uin, name, {}, false},
        {null, 1, 0, uin, name, {}, false},
        {2, 1, 0, uin, name, {}, false},
        {1, 1, 0, null, name, {}, false},
        {1, 0, 1, uin, null, {}, false},
        {1, 1, 0, QStringLiteral("12345 67890"), name,
         "<Hired_Subst><H_S>0</H_S><UINH_S>12345 67890</UINH_S><FullNameH_S>Д-р Петров &amp; син</FullNameH_S></Hired_Subst>\r\n", true},
        {1, 0, 1, QStringLiteral("123456789"), name,
         "<Hired_Subst><H_S>1</H_S><UINH_S>123456789</UINH_S><FullNameH_S>Д-р Петров &amp; син</FullNameH_S></Hired_Subst>\r\n", true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The rows carry no description, so the trace shows their position, counted from 0.
        SCOPED_TRACE(i);
        ReportFindings findings;
        const QString out = written([&](ReportFile& f) {
            SheetHeadSection head(f, findings, false, QStringLiteral("22"));
            head.write(fieldsOf(merged(plainSheet(), {{"CURRENT_ZAM_DOC", c.current}, {"CONTRACT_DOC", c.contract}, {"REPLACE_DOC", c.replace},
                                                      {"ZAM_DOC_UIN", c.uin}, {"SEC_DOCNAME", c.name}})));
        });
        // The block stands between the payment line and the patient. The first mark relies on
        // plainSheet leaving PAY_OBSERV null, which writes Pay as 1; with no block the two marks
        // touch and the result is empty.
        EXPECT_EQ(between(out, QStringLiteral("<Pay>1</Pay>\r\n"), QStringLiteral("<Patient>")), c.block);
        // The EGN and the sheet number in the message come from plainSheet, so they are the same
        // for both malformed UINs.
        EXPECT_EQ(findings.criticalLines(),
                  c.uinLine ? QStringList{"Грешен УИН на заместващ лекар! за пациент с ЕГН: 8001011234 и амб. лист N: 7!"} : QStringList{});
    }
}

// The two checks that depend on the practice mode.
TEST(SheetHeadSection, ModeDependentChecks)
{
    // The flag is handed to the section's constructor, so the same sheet can be run as a
    // specialist's and as a GP's.
    struct Case {
        const char* what;
        bool specialist;
        QVariantMap over;
        QStringList critical, warnings;
    };
    const QString thirty = QStringLiteral("Повече от 30 дена между вторичен и първичен преглед! за пациент с ЕГН: 8001011234 и амб. лист N: 7!");
    const QString foreign = QStringLiteral("Пациентът е от чужд район, но в листа не е маркирано инцидентно посещение! Амб. лист N: 7!");
    // Counted back from the sheet's date: 7 February to 7 March 2026 is 28 days, and 3 more lead
    // to 10 March. The limit itself is allowed, so 8 February, 30 days, gives no line.
    const QVariantMap late{{"AMB_OBS_SUB", "първичен"}, {"KONSULT_OBS", 1}, {"DATE_FIRST_VIS", QDate(2026, 2, 7)}};  // 31 days
    // The 30-day check needs specialist mode, KONSULT_OBS 1, a first date and "първичен" in either
    // AMB_OBS_SUB or DOM_OBS_SUB; the cases take these away one at a time. The region check is the
    // GP's alone and is silenced by INCIDENT_VISIT 1. A region of 3 or null is reported as missing
    // and not compared with the doctor's as well.
    const std::vector<Case> cases = {
        {"specialist, 31 days", true, late, {thirty}, {}},
        {"specialist, 30 days", true, merged(late, {{"DATE_FIRST_VIS", QDate(2026, 2, 8)}}), {}, {}},
        {"specialist, home visit", true, merged(late, {{"AMB_OBS_SUB", null}, {"DOM_OBS_SUB", "първичен"}}), {thirty}, {}},
        {"specialist, secondary", true, merged(late, {{"AMB_OBS_SUB", "вторичен"}}), {}, {}},
        {"specialist, not a consultation", true, merged(late, {{"KONSULT_OBS", 0}}), {}, {}},
        {"specialist, no first date", true, merged(late, {{"DATE_FIRST_VIS", null}}), {}, {}},
        {"GP, 31 days", false, late, {}, {}},
        {"GP, patient of another region", false, {{"LOC_RZOK", "12"}}, {}, {foreign}},
        {"GP, another region, incidental", false, {{"LOC_RZOK", "12"}, {"INCIDENT_VISIT", 1}}, {}, {}},
        {"specialist, another region", true, {{"LOC_RZOK", "12"}}, {}, {}},
        {"GP, region 3 is no region", false, {{"LOC_RZOK", "3"}}, {"Липсва код на РЗОК за пациент с ЕГН: 8001011234!"}, {}},
        {"GP, no region", false, {{"LOC_RZOK", null}}, {"Липсва код на РЗОК за пациент с ЕГН: 8001011234!"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportFindings findings;
        // The returned text is dropped on purpose: only the findings differ by mode here, and the
        // bytes are compared in the tests above.
        written([&](ReportFile& f) {
            SheetHeadSection head(f, findings, c.specialist, QStringLiteral("22"));
            head.write(fieldsOf(merged(plainSheet(), c.over)));
        });
        EXPECT_EQ(findings.criticalLines(), c.critical);
        EXPECT_EQ(findings.warnings(), c.warnings);
    }
}

// The section keeps the number of the sheet before, so all rows must pass through one object; a
// new section for each row would find no duplicate.
TEST(SheetHeadSection, DuplicateNumbersAgainstThePreviousSheet)
{
    ReportFindings findings;
    written([&](ReportFile& f) {
        SheetHeadSection head(f, findings, false, QString());
        // The two nulls add nothing, nor does the first 5. The second and the third 5 each match
        // their predecessor and give one line apiece. The last 5 follows a 6 and passes, because
        // only the sheet directly before is compared, not all earlier ones. That makes two lines
        // in total.
        for (const QVariant& n : {QVariant(), QVariant(), QVariant(5), QVariant(5), QVariant(5), QVariant(6), QVariant(5)})
            head.checkDuplicate(fieldsOf({{"AMBULATLIST_NUM", n}}));
    });
    EXPECT_EQ(findings.criticalLines(), QStringList({"Дублиран амбулаторен лист с номер: 5!", "Дублиран амбулаторен лист с номер: 5!"}));
}

// The age tests of the routine-examination codes, around each boundary, with the reporting month March 2026
// (from 1 March, the next month from 1 April).
TEST(DiagnosisSection, RoutineExaminationAges)
{
    // The month comes first, then the year.
    const ReportMonth march = ReportMonth::of(3, 2026);
    // The texts end where the EGN would follow: routineAgeWarning knows neither patient nor sheet,
    // and DiagnosisSection adds the number and the sheet when it reports the warning.
    const QString young18 = QStringLiteral("Възраст под 18 г., а МКБ код Z00.0 за пациент с ЕГН: ");
    const QString over2 = QStringLiteral("Възраст над 2 г., а МКБ код Z00.1 за пациент с ЕГН: ");
    const QString out27 = QStringLiteral("Възраст извън интервала 2-7 г., а МКБ код Z00.2 за пациент с ЕГН: ");
    const QString out718 = QStringLiteral("Възраст извън интервала 7-18 г., а МКБ код Z00.3 за пациент с ЕГН: ");
    // An empty warning means that the age fits the code or that the code has no age test.
    struct Case {
        const char* code;
        QDate born;
        QString warning;
    };
    // The lower age is measured on the first day of the next month and the upper one on the first
    // day of the reporting month, and a birthday on that very day passes. A patient who reaches
    // either age during the month is therefore accepted. Z00.0 has only a lower limit, Z00.1 only
    // an upper one, Z00.2 and Z00.3 both. The code must match exactly, including case and blanks.
    const std::vector<Case> cases = {
        // 18th birthday before, on and after the first day of the following month.
        {"Z00.0", QDate(2008, 3, 31), {}},
        {"Z00.0", QDate(2008, 4, 1), {}},
        {"Z00.0", QDate(2008, 4, 2), young18},
        {"Z00.0", QDate(1950, 1, 1), {}},
        {"Z00.0", QDate(2026, 3, 5), young18},
        // 2nd birthday before, on and after the first day of the reporting month.
        {"Z00.1", QDate(2024, 2, 29), {}},  // 2nd birthday taken as 1 March 2026, the first day: not too old
        {"Z00.1", QDate(2024, 2, 28), over2},
        {"Z00.1", QDate(2024, 3, 1), {}},
        {"Z00.1", QDate(2024, 3, 2), {}},
        {"Z00.1", QDate(2026, 3, 20), {}},
        // Z00.2: 2nd birthday around 1 April, 7th around 1 March.
        {"Z00.2", QDate(2024, 4, 1), {}},
        {"Z00.2", QDate(2024, 4, 2), out27},
        {"Z00.2", QDate(2019, 3, 1), {}},
        {"Z00.2", QDate(2019, 2, 28), out27},
        {"Z00.2", QDate(2022, 6, 15), {}},
        // Z00.3: 7th birthday around 1 April, 18th around 1 March.
        {"Z00.3", QDate(2019, 4, 1), {}},
        {"Z00.3", QDate(2019, 4, 2), out718},
        {"Z00.3", QDate(2008, 3, 1), {}},
        {"Z00.3", QDate(2008, 2, 29), {}},  // 18th birthday taken as 1 March 2026, the first day: not too old
        {"Z00.3", QDate(2008, 2, 28), out718},
        // Other codes and near misses have no test.
        {"Z00.1 ", QDate(2000, 1, 1), {}},
        {"z00.1", QDate(2000, 1, 1), {}},
        {"J06.9", QDate(2025, 1, 1), {}},
    };
    for (const Case& c : cases) {
        // Codes repeat through the table, so the trace needs the birth date too to single out a
        // row.
        SCOPED_TRACE(std::string(c.code) + " " + c.born.toString(Qt::ISODate).toStdString());
        // QString compares a null string and an empty one as equal, so the braces in the table
        // match either form of "no warning".
        EXPECT_EQ(fundreports::routineAgeWarning(QString::fromLatin1(c.code), c.born, march), c.warning);
    }
}

// Born on 29 February: in a common year the birthday is 1 March, on each side of both ends of the month.
TEST(DiagnosisSection, BornOnTheTwentyNinthOfFebruary)
{
    // Reporting month February 2026: from 1 February, the next month from 1 March.
    const ReportMonth february = ReportMonth::of(2, 2026);
    // 18th birthday of someone born 29.02.2008 is 1 March 2026, the first day of the following month: not too young.
    EXPECT_EQ(fundreports::routineAgeWarning(QStringLiteral("Z00.0"), QDate(2008, 2, 29), february), QString());
    // The 7th birthday of 29.02.2016 is 1 March 2023; the 2nd of 29.02.2024 is 1 March 2026.
    EXPECT_EQ(fundreports::routineAgeWarning(QStringLiteral("Z00.2"), QDate(2024, 2, 29), february), QString());
    // The upper limit for Z00.1 looks at 1 February here, and a birthday on 1 March lies after it.
    EXPECT_EQ(fundreports::routineAgeWarning(QStringLiteral("Z00.1"), QDate(2024, 2, 29), february), QString());
    // March 2026: the 2nd birthday (1 March) is the first day of the month: not too old for Z00.1.
    EXPECT_EQ(fundreports::routineAgeWarning(QStringLiteral("Z00.1"), QDate(2024, 2, 29), ReportMonth::of(3, 2026)), QString());
    // April 2026: the 2nd birthday is now before the month's first day.
    EXPECT_EQ(fundreports::routineAgeWarning(QStringLiteral("Z00.1"), QDate(2024, 2, 29), ReportMonth::of(4, 2026)),
              QStringLiteral("Възраст над 2 г., а МКБ код Z00.1 за пациент с ЕГН: "));
    // 29.02.2012 turns 18 on 1 March 2030: the first day after February 2030, but after the next day of January.
    EXPECT_EQ(fundreports::routineAgeWarning(QStringLiteral("Z00.0"), QDate(2012, 2, 29), ReportMonth::of(2, 2030)), QString());
    // Seen from January the lower limit is measured on 1 February 2030; the birthday on 1 March is
    // still ahead, so the patient counts as 17.
    EXPECT_EQ(fundreports::routineAgeWarning(QStringLiteral("Z00.0"), QDate(2012, 2, 29), ReportMonth::of(1, 2030)),
              QStringLiteral("Възраст под 18 г., а МКБ код Z00.0 за пациент с ЕГН: "));
}

// Fills the MKB_CODE table once for the test and runs a section against it. Cases name a diagnosis
// by its MKB_ID, so the ids below must keep their meaning.
class DiagnosisSectionDb : public ReportTest {
protected:
    void SetUp() override
    {
        // Overriding SetUp replaces the base version, so it has to be called explicitly, and
        // before the inserts that follow.
        ReportTest::SetUp();
        // Code, name and mark are QVariants so that a row can hold nulls, which an ordinary string
        // could not express.
        const auto icd = [&](int id, const QVariant& code, const QVariant& name, const QVariant& active) {
            execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (?, ?, ?, ?)", {id, code, name, active});
        };
        // ACTIVE_MKB allows a code with Д or д; null and N do not. The code's length is counted up
        // to its first blank and must be 3 to 7, so "ABC DEFGH" counts 3 and passes, while " J06"
        // counts 0 and is reported.
        icd(1, "J06.9", "Остра инфекция", "Д");
        icd(2, "I10", "Хипертония", "д");
        icd(3, "E11.9", "Диабет & <тип 2>", null);         // not allowed
        icd(4, "AB", "Къс код", "Д");                    // 2 characters
        icd(5, "ABCDEFGH", "Дълъг код", "Д");            // 8 characters
        icd(6, "ABCDEFG", "Седем", "Д");                 // 7 characters
        icd(7, " J06", "С интервал", "Д");                // leading blank
        icd(8, "Z00.1 ", "Профилактика", "Д");           // trailing blank: 5 before it
        icd(9, null, null, "Д");                          // a row without code and name
        icd(10, "K29.7", QString(150, QChar(u'Б')), "Д");
        icd(11, "A00.0", "Друго", "N");
        icd(12, "ABC DEFGH", "Дълга опашка", "Д");       // 3 before the blank
        icd(13, "Z00.0", "Профилактичен преглед", "Д");
    }

    // Holds copies of the text and of both lists, since the findings object ends with the call
    // that filled it.
    struct Result {
        QString text;
        QStringList critical, warnings;
    };
    // Runs one sheet through a new section with its own findings and transaction, so cases do not
    // influence one another through them.
    Result write(const QVariantMap& sheet)
    {
        Result r;
        ReportFindings findings;
        db::Transaction tra(dm.SanvoroDB, db::TransactionParams::snapshotReport());
        tra.start();
        // The lookup is bound to the transaction, so it is created after start and used up before
        // the rollback. Being declared later than tra, it is also destroyed before it.
        IcdLookup icd(dm.SanvoroDB, tra);
        r.text = written([&](ReportFile& f) {
            // March 2026 fixes the age tests: someone born on 1 January 2010 is 16 and gets the
            // Z00.0 warning.
            DiagnosisSection section(f, findings, icd, ReportMonth::of(3, 2026));
            // The sheet number and the EGN are supplied here because the messages quote them; a
            // case can still override either, as the one with a null EGN does.
            section.write(fieldsOf(merged({{"AMBULATLIST_NUM", 7}, {"EGN", "8001011234"}}, sheet)));
        });
        tra.rollback();
        r.critical = findings.criticalLines();
        r.warnings = findings.warnings();
        return r;
    }
};

// Compares the complete output and not an excerpt, so an unexpected element or line end anywhere
// fails the case.
TEST_F(DiagnosisSectionDb, Cases)
{
    // The common end of the messages, matching the defaults set in write. The case without an EGN
    // spells its line out, since two blanks remain where the number is missing.
    const QString t = QStringLiteral("8001011234 и амб. лист N: 7!");
    const QString noMain = "Липсва МКБ на водещо заболяване за пациент с ЕГН: " + t;
    const QString noName = "Липсва наименование на заболяване за пациент с ЕГН: " + t;
    const QString mainNotAllowed = "Използван е непозволен код за водещо заболяване за пациент с ЕГН: " + t;
    // This text runs straight into the number, without the words about the patient that the others
    // have. The main and the linked code share it, so the line alone does not tell which of them
    // is meant.
    const QString length = "МКБ-то на заболяването може да е с размер от 3 до 7 символа! " + t;
    const QString linkNoName = "Липсва наименование на допълнителен код на заболяване за пациент с ЕГН: " + t;
    const QString linkNotAllowed = "Използван е непозволен код за уточняващ код на водещо заболяване за пациент с ЕГН: " + t;
    const QString diagNoName = "Липсва име на съпътстващо заболяване за пациент с ЕГН: " + t;
    const QString diagNotAllowed = "Използван е непозволен код за съпътстващо заболяване за пациент с ЕГН: " + t;
    const QString diagNoCode = "Липсва МКБ на съпътстващо заболяване за пациент с ЕГН: " + t;
    const QString md = QStringLiteral("<MainDiag>\r\n");
    // The name of row 10 has 150 letters. The main and the accompanying diagnosis write the first
    // 99 of them, the linked one writes all 150.
    const QString b150(150, QChar(u'Б')), b99(99, QChar(u'Б'));
    struct Case {
        const char* what;
        QVariantMap sheet;
        QString text;
        QStringList critical, warnings;
    };
    // A finding never suppresses an element: what the row holds is written, and a key without a
    // row gives empty elements. A main key without a row brings two lines, no name and not
    // allowed; an accompanying one adds a third for the missing code. Empty accompanying slots are
    // skipped without an element. Accompanying codes are cut to six characters, so ABCDEFG becomes
    // ABCDEF, while the main code keeps all seven.
    const std::vector<Case> cases = {
        {"main only", {{"LEAD_MKB", 1}}, md + "<imeMD>Остра инфекция</imeMD><MKB>J06.9</MKB></MainDiag>\r\n", {}, {}},
        {"no main diagnosis: one line for the sheet", {}, md + "<imeMD></imeMD><MKB></MKB></MainDiag>\r\n", {noMain}, {}},
        {"small д is allowed; linked code", {{"LEAD_MKB", 2}, {"SEC_LEAD_MKB", 1}},
         md + "<imeMD>Хипертония</imeMD><MKB>I10</MKB><imeLinkD>Остра инфекция</imeLinkD><MKBLinkD>J06.9</MKBLinkD></MainDiag>\r\n", {}, {}},
        {"null ACTIVE_MKB: reported, still written, name escaped", {{"LEAD_MKB", 3}},
         md + "<imeMD>Диабет &amp; &lt;тип 2&gt;</imeMD><MKB>E11.9</MKB></MainDiag>\r\n", {mainNotAllowed}, {}},
        {"other letter in ACTIVE_MKB", {{"LEAD_MKB", 11}}, md + "<imeMD>Друго</imeMD><MKB>A00.0</MKB></MainDiag>\r\n", {mainNotAllowed}, {}},
        {"2 characters", {{"LEAD_MKB", 4}}, md + "<imeMD>Къс код</imeMD><MKB>AB</MKB></MainDiag>\r\n", {length}, {}},
        {"8 characters", {{"LEAD_MKB", 5}}, md + "<imeMD>Дълъг код</imeMD><MKB>ABCDEFGH</MKB></MainDiag>\r\n", {length}, {}},
        {"7 characters", {{"LEAD_MKB", 6}}, md + "<imeMD>Седем</imeMD><MKB>ABCDEFG</MKB></MainDiag>\r\n", {}, {}},
        {"3 characters before the blank", {{"LEAD_MKB", 12}}, md + "<imeMD>Дълга опашка</imeMD><MKB>ABC DEFGH</MKB></MainDiag>\r\n", {}, {}},
        {"leading blank counts 0", {{"LEAD_MKB", 7}}, md + "<imeMD>С интервал</imeMD><MKB> J06</MKB></MainDiag>\r\n", {length}, {}},
        {"Z00.1 with a blank is not Z00.1 for the age test", {{"LEAD_MKB", 8}, {"BORN_DATE", QDate(1990, 1, 1)}},
         md + "<imeMD>Профилактика</imeMD><MKB>Z00.1 </MKB></MainDiag>\r\n", {}, {}},
        {"age warning with the sheet's tail", {{"LEAD_MKB", 13}, {"BORN_DATE", QDate(2010, 1, 1)}},
         md + "<imeMD>Профилактичен преглед</imeMD><MKB>Z00.0</MKB></MainDiag>\r\n", {},
         {"Възраст под 18 г., а МКБ код Z00.0 за пациент с ЕГН: " + t}},
        {"no birth date, no age test", {{"LEAD_MKB", 13}}, md + "<imeMD>Профилактичен преглед</imeMD><MKB>Z00.0</MKB></MainDiag>\r\n", {}, {}},
        {"main key without a row: no name, not allowed, empty code and nothing more", {{"LEAD_MKB", 999}},
         md + "<imeMD></imeMD><MKB></MKB></MainDiag>\r\n", {noName, mainNotAllowed}, {}},
        {"row without code and name", {{"LEAD_MKB", 9}}, md + "<imeMD></imeMD><MKB></MKB></MainDiag>\r\n", {noName}, {}},
        {"long names: main and accompanying cut to 99, linked whole", {{"LEAD_MKB", 10}, {"SEC_LEAD_MKB", 10}, {"ATTEND_MKB_1", 10}},
         md + "<imeMD>" + b99 + "</imeMD><MKB>K29.7</MKB><imeLinkD>" + b150 + "</imeLinkD><MKBLinkD>K29.7</MKBLinkD></MainDiag>\r\n" +
             "<Diag>\r\n<imeD>" + b99 + "</imeD><MKB>K29.7</MKB></Diag>\r\n",
         {}, {}},
        {"linked code not allowed",
         {{"LEAD_MKB", 1}, {"SEC_LEAD_MKB", 3}}, md + "<imeMD>Остра инфекция</imeMD><MKB>J06.9</MKB><imeLinkD>Диабет &amp; &lt;тип 2&gt;</imeLinkD>"
                                                  "<MKBLinkD>E11.9</MKBLinkD></MainDiag>\r\n",
         {linkNotAllowed}, {}},
        {"linked key without a row", {{"LEAD_MKB", 1}, {"SEC_LEAD_MKB", 999}},
         md + "<imeMD>Остра инфекция</imeMD><MKB>J06.9</MKB><imeLinkD></imeLinkD><MKBLinkD></MKBLinkD></MainDiag>\r\n",
         {linkNoName, linkNotAllowed}, {}},
        {"linked code 8 characters, no age test for it", {{"LEAD_MKB", 1}, {"SEC_LEAD_MKB", 5}, {"BORN_DATE", QDate(2020, 1, 1)}},
         md + "<imeMD>Остра инфекция</imeMD><MKB>J06.9</MKB><imeLinkD>Дълъг код</imeLinkD><MKBLinkD>ABCDEFGH</MKBLinkD></MainDiag>\r\n",
         {length}, {}},
        {"gap between accompanying slots; 7-character code cut to 6", {{"LEAD_MKB", 1}, {"ATTEND_MKB_1", 6}, {"ATTEND_MKB_3", 2}},
         md + "<imeMD>Остра инфекция</imeMD><MKB>J06.9</MKB></MainDiag>\r\n<Diag>\r\n<imeD>Седем</imeD><MKB>ABCDEF</MKB></Diag>\r\n"
              "<Diag>\r\n<imeD>Хипертония</imeD><MKB>I10</MKB></Diag>\r\n",
         {}, {}},
        {"accompanying: no row, not allowed, no code; slot 4 alone", {{"LEAD_MKB", 1}, {"ATTEND_MKB_2", 999}, {"ATTEND_MKB_3", 3}, {"ATTEND_MKB_4", 9}},
         md + "<imeMD>Остра инфекция</imeMD><MKB>J06.9</MKB></MainDiag>\r\n<Diag>\r\n<imeD></imeD><MKB></MKB></Diag>\r\n"
              "<Diag>\r\n<imeD>Диабет &amp; &lt;тип 2&gt;</imeD><MKB>E11.9</MKB></Diag>\r\n<Diag>\r\n<imeD></imeD><MKB></MKB></Diag>\r\n",
         {diagNoName, diagNotAllowed, diagNoCode, diagNotAllowed, diagNoName, diagNoCode}, {}},
        {"no EGN: nothing where the number stands", {{"EGN", null}},
         md + "<imeMD></imeMD><MKB></MKB></MainDiag>\r\n",
         {"Липсва МКБ на водещо заболяване за пациент с ЕГН:  и амб. лист N: 7!"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = write(c.sheet);
        EXPECT_EQ(r.text, c.text);
        // The order counts: main, then linked, then the accompanying slots by number. In the case
        // with slots 2, 3 and 4 they give three, one and two lines, six in all.
        EXPECT_EQ(r.critical, c.critical);
        EXPECT_EQ(r.warnings, c.warnings);
    }
}

}  // namespace
}  // namespace quorvel::test
