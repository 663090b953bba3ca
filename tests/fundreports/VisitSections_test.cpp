// The visit kind, the incoming referral, the visit purposes and the immunisations of one sheet, driven without the
// window on the lookups of a real database: the bytes written and the board lines, case by case.

#include <QDir>
#include <QTemporaryDir>

#include "fundreports/ReportFile.h"
#include "fundreports/ReportFixture.h"
#include "fundreports/VisitSections.h"
#include "platform/db/Database.h"
#include "platform/db/StatementPlans.h"
#include "platform/text/Cp1251.h"

namespace quorvel::test {
namespace {

using fundreports::ReportFile;
using fundreports::ReportFindings;
using fundreports::VisitKindSection;
using fundreports::VisitLookups;
using fundreports::VisitPurposeSection;

// An invalid QVariant, put in a case's sheet to blank out a column that its base map fills. It
// reads the same as a column left out of the map, since QVariantMap::value gives an invalid
// QVariant for an unknown key.
const QVariant null;
// Ends the finding lines built with line(). The 8001011234 and the 7 are the EGN and
// AMBULATLIST_NUM of the default sheet in write(), so the two places have to change together.
const QString kTail = QStringLiteral("8001011234 и амб. лист N: 7!");
QString line(const char* text) { return QString::fromUtf8(text) + kTail; }
// Lower case matters: an exam type case gives "Първичен" with a capital and expects it to count as
// no subtype.
const QString kPrimary = QStringLiteral("първичен"), kSecondary = QStringLiteral("вторичен");

// Runs one section method at a time against the lookup rows inserted in SetUp. A test hands
// write() only the columns it cares about and compares the returned text and finding lines, either
// directly or through check() with a table of cases.
class VisitDb : public ReportTest {
public:
    // Public, because the free function check() names it in its signature.
    struct Result {
        QString text;
        QStringList critical, warnings;
    };

protected:
    enum class Part { Visit, ExamType, Purposes, Immunisations };

    void SetUp() override
    {
        ReportTest::SetUp();
        // The complete sending doctor: both numbers have ten characters and no column is null, so
        // a referral pointing here draws no line.
        execute("INSERT INTO OPL (PROFF_ID, UNIC_PROFF_NUM, REG_PROFF_NUM, CODE_SIMP) VALUES (1, '2000000001', '2200000001', '00')");
        // The row exists but holds only nulls. It is expected to draw the same three missing-code
        // lines as an id that has no row.
        execute("INSERT INTO OPL (PROFF_ID, UNIC_PROFF_NUM, REG_PROFF_NUM, CODE_SIMP) VALUES (2, NULL, NULL, NULL)");
        // The nine-character UIN is reported as wrong and still written; the null practice code
        // leaves its element out.
        execute("INSERT INTO OPL (PROFF_ID, UNIC_PROFF_NUM, REG_PROFF_NUM, CODE_SIMP) VALUES (3, '200000001', NULL, '05')");
        // A blank and nine digits make ten characters, yet this UIN is expected to be reported, so
        // plain length is not what counts. The two-character practice code draws no line.
        execute("INSERT INTO OPL (PROFF_ID, UNIC_PROFF_NUM, REG_PROFF_NUM, CODE_SIMP) VALUES (4, ' 200000001', '22', '05')");
        // The codes vary in length around the two characters that get written: 35 fits, 7 stays
        // unpadded, null gives an empty element and 123 is cut to 12. Id 99 has to stay unused
        // here and in OPL, because cases rely on it having no row.
        execute("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE) VALUES (1, '35')");
        execute("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE) VALUES (2, '7')");
        execute("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE) VALUES (3, NULL)");
        execute("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE) VALUES (4, '123')");
    }

    // Lays the overrides on a default sheet, runs the method chosen by part on a new report file,
    // and returns the file decoded from windows-1251 together with the finding lines. The lookups
    // read through a transaction started here, so rows a case depends on have to be inserted
    // before the call.
    Result write(Part part, const QVariantMap& over, bool specialist = true)
    {
        QVariantMap sheet{{"AMBULATLIST_NUM", 7}, {"EGN", "8001011234"}};
        // An override replaces the default of the same name. A case that changed EGN or
        // AMBULATLIST_NUM would no longer match expectations ending in kTail.
        for (auto it = over.begin(); it != over.end(); ++it) sheet[it.key()] = it.value();
        // Captures the sheet by reference, so it is valid only during this call. A column nobody
        // set comes back as an invalid QVariant, which is how the cases express a missing value.
        const fundreports::SheetField field = [&sheet](const QString& c) { return sheet.value(c); };
        Result r;
        ReportFindings findings;
        db::Transaction tra(dm.SanvoroDB, db::TransactionParams::snapshotReport());
        tra.start();
        VisitLookups lookups(dm.SanvoroDB, tra);
        // The folder is deleted with its contents when dir goes out of scope, so the report has to
        // be read into the result before the return.
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("r.xml"));
        ReportFile file;
        EXPECT_TRUE(file.open(path));
        // Both sections are built whichever part runs. The cases that expect an empty text
        // therefore also rely on construction writing nothing.
        VisitKindSection kind(file, findings, lookups, specialist);
        VisitPurposeSection purposes(file, findings, lookups);
        switch (part) {
        case Part::Visit: kind.writeVisit(field); break;
        case Part::ExamType: kind.writeExamType(field); break;
        case Part::Purposes: purposes.writePurposes(field); break;
        case Part::Immunisations: purposes.writeImmunisations(field); break;
        }
        EXPECT_TRUE(file.finish(path));
        tra.rollback();
        r.text = text::fromCp1251(readFile(path));
        r.critical = findings.criticalLines();
        r.warnings = findings.warnings();
        return r;
    }
};

// The expectations are complete: the text has to match to the last line break, and the lists in
// number and order, so a line reported twice is listed twice.
struct Case {
    const char* what;
    QVariantMap sheet;
    QString text;
    QStringList critical, warnings;
};

// Takes the writer as a callback because VisitDb::write is protected and only the tests, which
// derive from the fixture, can call it. EXPECT lets the remaining cases run after a failure, and
// the trace names the case that failed.
void check(const std::vector<Case>& cases, const std::function<VisitDb::Result(const QVariantMap&)>& write)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = write(c.sheet);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.critical, c.critical);
        EXPECT_EQ(r.warnings, c.warnings);
    }
}

// The code is two characters, place then subtype: 1 for the practice or 2 for home, then 1 for
// primary or 2 for secondary, so a secondary home visit is 22. A half that cannot be told is
// written as a blank and adds the missing line, hence two lines for an empty sheet. For a primary
// visit with a risk group, prophylactic programme or dispensary mark, 13 replaces the whole code,
// place included.
TEST_F(VisitDb, ExamTypes)
{
    const QString missing = line("Липсва вид на прегледа за пациент с ЕГН: ");
    const auto t = [](const char* code) { return "<ExamType>" + QString::fromUtf8(code) + "</ExamType>\r\n"; };
    // The risk group mark turns the primary home visit from 21 into 13 but leaves the secondary
    // one at 22. RECEPT_HOSPIT, VSD and TELK_EKSPERT suppress the element together with its
    // checks: the first and the last are run with neither place nor subtype and still expect no
    // line.
    const std::vector<Case> cases = {
        {"practice, primary", {{"AMBULAT_OBS", 1}, {"AMB_OBS_SUB", kPrimary}}, t("11"), {}, {}},
        {"practice, secondary", {{"AMBULAT_OBS", 1}, {"AMB_OBS_SUB", kSecondary}}, t("12"), {}, {}},
        {"home, primary in the home column", {{"DOMASH_OBS", 1}, {"DOM_OBS_SUB", kPrimary}}, t("21"), {}, {}},
        {"home wins over the practice; secondary over primary", {{"AMBULAT_OBS", 1}, {"DOMASH_OBS", 1}, {"AMB_OBS_SUB", kPrimary}, {"DOM_OBS_SUB", kSecondary}},
         t("22"), {}, {}},
        {"nothing: two blanks, the line twice", {}, t("  "), {missing, missing}, {}},
        {"place without subtype", {{"AMBULAT_OBS", 1}}, t("1 "), {missing}, {}},
        {"subtype without place", {{"AMB_OBS_SUB", kSecondary}}, t(" 2"), {missing}, {}},
        {"a mark of 2 is not a place", {{"AMBULAT_OBS", 2}, {"AMB_OBS_SUB", kPrimary}}, t(" 1"), {missing}, {}},
        {"other subtype text", {{"AMBULAT_OBS", 1}, {"AMB_OBS_SUB", "Първичен"}}, t("1 "), {missing}, {}},
        {"primary at home with the risk group", {{"DOMASH_OBS", 1}, {"DOM_OBS_SUB", kPrimary}, {"RISKGROUP", 1}}, t("13"), {}, {}},
        {"the same as a secondary one", {{"DOMASH_OBS", 1}, {"DOM_OBS_SUB", kSecondary}, {"RISKGROUP", 1}}, t("22"), {}, {}},
        {"programme 01, 02, adult, dispensary make a primary visit 13",
         {{"AMBULAT_OBS", 1}, {"AMB_OBS_SUB", kPrimary}, {"COMMPROG_NUM", "02"}}, t("13"), {}, {}},
        {"programme 03 does not", {{"AMBULAT_OBS", 1}, {"AMB_OBS_SUB", kPrimary}, {"COMMPROG_NUM", "03"}}, t("11"), {}, {}},
        {"13 even without a place", {{"AMB_OBS_SUB", kPrimary}, {"NOT_DISPANS_18", 1}}, t("13"), {}, {}},
        {"primary dispensary", {{"AMBULAT_OBS", 1}, {"AMB_OBS_SUB", kPrimary}, {"DISP_OBS", 1}}, t("13"), {}, {}},
        {"prescribing for a hospitalised patient: nothing, no check", {{"RECEPT_HOSPIT", 1}}, "", {}, {}},
        {"highly specialised activity: nothing", {{"VSD", 1}, {"AMBULAT_OBS", 1}}, "", {}, {}},
        {"territorial commission: nothing", {{"TELK_EKSPERT", 1}}, "", {}, {}},
        {"secondary dispensary without a main diagnosis: no lookup, no warning",
         {{"AMBULAT_OBS", 1}, {"AMB_OBS_SUB", kSecondary}, {"DISP_OBS", 1}}, t("12"), {}, {}},
    };
    check(cases, [&](const QVariantMap& s) { return write(Part::ExamType, s); });
    // Both modes alike.
    const Result gp = write(Part::ExamType, {{"AMBULAT_OBS", 1}, {"AMB_OBS_SUB", kSecondary}}, false);
    EXPECT_EQ(gp.text, t("12"));
}

// A primary visit writes the referral's blank, number, purpose, date and sender; a secondary one
// writes only the number and date of the first sheet. Most cases start from a complete referral
// and change a column or two, so a difference in the output can be traced to that change.
TEST_F(VisitDb, IncomingReferral)
{
    // OPL_DOC_ID 1 is the complete OPL row from SetUp. The number 42 is shorter than six digits,
    // so the unchanged sheet already exercises the padding to 000042.
    const QVariantMap full{{"AMB_OBS_SUB", kPrimary}, {"DOC_TYPE", "3"}, {"OPL_NUM", "42"}, {"VISIT_TYPE", "1"},
                           {"NAPOPLDATA", QDate(2026, 3, 2)}, {"OPL_DOC_ID", 1}};
    // Copies the complete sheet and replaces the given columns. A column can be blanked with null
    // but not removed, which makes no difference to the section.
    const auto with = [&](const QVariantMap& over) {
        QVariantMap m = full;
        for (auto it = over.begin(); it != over.end(); ++it) m[it.key()] = it.value();
        return m;
    };
    // Only primary visits close this way. The secondary cases spell out their own frame, because
    // there no line break stands between the closing SecondaryVisit and SIMPList tags.
    const QString open = "<SIMPList>\r\n<PrimaryVisit>\r\n", close = "</PrimaryVisit>\r\n</SIMPList>\r\n";
    // Fixes the order of the elements; an empty argument stands for an element that is left out.
    // The date is always written here, so the case without a date is put together by hand.
    const auto body = [&](const QString& blank, const QString& number, const QString& purpose, const QString& sender) {
        return open + blank + number + purpose + "<dateNapr>2026-03-02</dateNapr>\r\n" + sender + close;
    };
    const QString b1 = "<VidNapr>1</VidNapr>\r\n", n42 = "<NoNapr>000042</NoNapr>\r\n", p1 = "<NaprFor>1</NaprFor>\r\n";
    // PracticeCode comes from REG_PROFF_NUM and UIN from UNIC_PROFF_NUM of OPL row 1. The two
    // values differ only in the second digit, so take care not to swap them.
    const QString doctor = "<PracticeCode>2200000001</PracticeCode>\r\n<UIN>2000000001</UIN>\r\n<SIMPCode>00</SIMPCode>\r\n";
    // The first child follows the start tag without a line break, whichever child that is: UIN
    // when the practice code is missing, H_S when the row holds nothing. H_S is 0 for NAET and 1
    // for ZAMESTVASH, and 0 when both are marked; without either mark ZAM_UIN is ignored.
    const QString sender = "<SendedFrom>" + doctor + "</SendedFrom>\r\n";
    // Builds a case from VISIT_TYPE alone. 9 and 12 pass unchanged, 61 and 63 become 6, and 64
    // becomes 8. For 13 and 01 the element is written empty and no line is drawn, unlike a null
    // type, which drops the element and reports it.
    const auto purpose = [&](const char* v, const char* written) {
        return Case{v, with({{"VISIT_TYPE", v}}), body(b1, n42, "<NaprFor>" + QString::fromUtf8(written) + "</NaprFor>\r\n", sender), {}, {}};
    };
    // DOC_TYPE 3, 3A and 6 give 1, 2 and 3; 4 gives an empty element without a line, while null
    // leaves the element out and reports it. Digits are padded to six, so both 42 and 0042 become
    // 000042. A number with other characters is not padded, only escaped, and the length check
    // counts all characters: 12-3456 has seven and draws the line about more than six digits.
    std::vector<Case> cases = {
        {"complete", full, body(b1, n42, p1, sender), {}, {}},
        {"null subtype is primary too", with({{"AMB_OBS_SUB", null}, {"DOM_OBS_SUB", kSecondary}}), body(b1, n42, p1, sender), {}, {}},
        {"blank 3A", with({{"DOC_TYPE", "3A"}}), body("<VidNapr>2</VidNapr>\r\n", n42, p1, sender), {}, {}},
        {"blank 6", with({{"DOC_TYPE", "6"}}), body("<VidNapr>3</VidNapr>\r\n", n42, p1, sender), {}, {}},
        {"blank 4: empty, no line", with({{"DOC_TYPE", "4"}}), body("<VidNapr></VidNapr>\r\n", n42, p1, sender), {}, {}},
        {"blank missing", with({{"DOC_TYPE", null}}), body("", n42, p1, sender), {line("Липсва вид на направление от ОПЛ за пациент с ЕГН: ")}, {}},
        {"number of six digits", with({{"OPL_NUM", "123456"}}), body(b1, "<NoNapr>123456</NoNapr>\r\n", p1, sender), {}, {}},
        {"number with leading zeros", with({{"OPL_NUM", "0042"}}), body(b1, n42, p1, sender), {}, {}},
        {"seven digits: whole, with the line", with({{"OPL_NUM", "1234567"}}), body(b1, "<NoNapr>1234567</NoNapr>\r\n", p1, sender),
         {line("Номера на направление  от ОПЛ е с повече от 6 цифри за пациент с ЕГН: ")}, {}},
        {"a number typed with other characters is written as it stands", with({{"OPL_NUM", "A&12"}}),
         body(b1, "<NoNapr>A&amp;12</NoNapr>\r\n", p1, sender), {}, {}},
        {"seven other characters draw the line", with({{"OPL_NUM", "12-3456"}}), body(b1, "<NoNapr>12-3456</NoNapr>\r\n", p1, sender),
         {line("Номера на направление  от ОПЛ е с повече от 6 цифри за пациент с ЕГН: ")}, {}},
        {"number missing", with({{"OPL_NUM", null}}), body(b1, "", p1, sender), {line("Липсва номер на ОПЛ за пациент с ЕГН: ")}, {}},
        purpose("9", "9"), purpose("12", "12"), purpose("61", "6"), purpose("63", "6"), purpose("64", "8"), purpose("13", ""), purpose("01", ""),
        {"purpose missing", with({{"VISIT_TYPE", null}}), body(b1, n42, "", sender), {line("Липсва тип на направлението от ОПЛ за пациент с ЕГН: ")}, {}},
        {"date missing", with({{"NAPOPLDATA", null}}), open + b1 + n42 + p1 + sender + close,
         {line("Липсва дата на направлението от ОПЛ за пациент с ЕГН: ")}, {}},
        {"no sending doctor", with({{"OPL_DOC_ID", null}}), body(b1, n42, p1, ""),
         {line("Не са попълнени данните за изпращащ лекар за пациент с ЕГН: ")}, {}},
        {"OPL row missing: three lines, an empty sender", with({{"OPL_DOC_ID", 99}}), body(b1, n42, p1, "<SendedFrom></SendedFrom>\r\n"),
         {line("Липсва код на практиката в направление от ОПЛ за пациент с ЕГН: "), line("Липсва код на УИН в направление от ОПЛ за пациент с ЕГН: "),
          line("Липсва код на специалноста в направление от ОПЛ за пациент с ЕГН: ")}, {}},
        {"OPL row without values, hired doctor: H_S on the start tag's line", with({{"OPL_DOC_ID", 2}, {"NAET", 1}, {"ZAM_UIN", "1112223334"}}),
         body(b1, n42, p1, "<SendedFrom><H_S>0</H_S>\r\n<UINH_S>1112223334</UINH_S>\r\n</SendedFrom>\r\n"),
         {line("Липсва код на практиката в направление от ОПЛ за пациент с ЕГН: "), line("Липсва код на УИН в направление от ОПЛ за пациент с ЕГН: "),
          line("Липсва код на специалноста в направление от ОПЛ за пациент с ЕГН: ")}, {}},
        {"no practice code: UIN on the start tag's line; nine-character UIN written and reported", with({{"OPL_DOC_ID", 3}}),
         body(b1, n42, p1, "<SendedFrom><UIN>200000001</UIN>\r\n<SIMPCode>05</SIMPCode>\r\n</SendedFrom>\r\n"),
         {line("Липсва код на практиката в направление от ОПЛ за пациент с ЕГН: "), line("Грешен УИН в направление от ОПЛ за пациент с ЕГН: ")}, {}},
        {"a UIN that begins with a blank counts 0 characters; a short practice code is not tested", with({{"OPL_DOC_ID", 4}}),
         body(b1, n42, p1, "<SendedFrom><PracticeCode>22</PracticeCode>\r\n<UIN> 200000001</UIN>\r\n<SIMPCode>05</SIMPCode>\r\n</SendedFrom>\r\n"),
         {line("Грешен УИН в направление от ОПЛ за пациент с ЕГН: ")}, {}},
        {"hired and substitute both: 0", with({{"NAET", 1}, {"ZAMESTVASH", 1}, {"ZAM_UIN", "1112223334"}}),
         body(b1, n42, p1, "<SendedFrom>" + doctor + "<H_S>0</H_S>\r\n<UINH_S>1112223334</UINH_S>\r\n</SendedFrom>\r\n"), {}, {}},
        {"substitute without UIN", with({{"ZAMESTVASH", 1}}), body(b1, n42, p1, "<SendedFrom>" + doctor + "<H_S>1</H_S>\r\n</SendedFrom>\r\n"),
         {line("Не е попълнен УИН на заместващ лекар за пациент с ЕГН: ")}, {}},
        {"substitute with a nine-character UIN", with({{"ZAMESTVASH", 1}, {"ZAM_UIN", "111222333"}}),
         body(b1, n42, p1, "<SendedFrom>" + doctor + "<H_S>1</H_S>\r\n<UINH_S>111222333</UINH_S>\r\n</SendedFrom>\r\n"),
         {line("Грешен УИН за заместващ лекар за пациент с ЕГН: ")}, {}},
        {"neither mark: no H_S even with a UIN", with({{"ZAM_UIN", "x"}, {"NAET", 0}}), body(b1, n42, p1, sender), {}, {}},
        {"secondary visit", {{"AMB_OBS_SUB", kSecondary}, {"AMBLIST_FIRSTVISIT_NUM", 1234567}, {"DATE_FIRST_VIS", QDate(2026, 2, 3)}, {"DOC_TYPE", null}},
         "<SIMPList>\r\n<SecondaryVisit>\r\n<NoAmbL>1234567</NoAmbL>\r\n<dateAmbL>2026-02-03</dateAmbL>\r\n</SecondaryVisit></SIMPList>\r\n", {}, {}},
        {"secondary visit without its primary sheet", {{"AMB_OBS_SUB", kSecondary}, {"AMBLIST_FIRSTVISIT_NUM", null}},
         "<SIMPList>\r\n<SecondaryVisit>\r\n</SecondaryVisit></SIMPList>\r\n",
         {line("Липсва номер на лист от първично посещение за пациент с ЕГН: "), line("Липсва дата на първично посещение за пациент с ЕГН: ")}, {}},
    };
    check(cases, [&](const QVariantMap& s) { return write(Part::Visit, s); });
    // A general practitioner's report has none of it.
    const Result gp = write(Part::Visit, {}, false);
    // The empty sheet would give the missing-value checks plenty to report, so no text and no
    // lines together show that this mode skips the checks as well as the output.
    EXPECT_EQ(gp.text, QString());
    EXPECT_TRUE(gp.critical.isEmpty());
}

// Covers the VisitFor element with its nested prophylaxis and commission parts, then the
// immunisation codes. The expected texts are assembled from the fragments below, so the order in
// which they are joined is the order of the elements in the report.
TEST_F(VisitDb, PurposesMembersAndImmunisations)
{
    // Consultation, prophylaxis or the commission box alone is enough to avoid this line.
    // TELK_EKSPERT alone is not, although its own mark is still written as 1.
    const QString none = line("Липсва за какво е прегледът за пациент с ЕГН: ");
    // Expected among the warnings, not the critical lines, and only when prophylaxis has neither a
    // programme nor the NOT_DISPANS_18 mark.
    const QString programme = line("Маркиран е профилактичен преглед, но не е уточнено по коя програма, за пациентка с ЕГН: ");
    const QString range = line("Гестационната седмица може да е в интервала от 1 до 43, за пациентка с ЕГН: ");
    const auto v = [](const QString& inner) { return "<VisitFor>\r\n" + inner + "</VisitFor>\r\n"; };
    // The marks that follow Consult when none of them is set. Cases that set one, or that write
    // commission members before Telk, spell out their own sequence.
    const QString rest = "<Disp>0</Disp><RpHosp>0</RpHosp><LKKVisit>0</LKKVisit><Telk>0</Telk>";
    const auto proph = [&](const QString& group) { return v("<Consult>0</Consult><Profilact>" + group + "</Profilact>" + rest); };
    // Tries both edges of the range: 1 and 43 pass, 0 and 44 draw the range line but are still
    // written. A null week leaves GestWeek out and has a line of its own.
    const auto week = [&](const QVariant& w, const QString& written, const QStringList& critical) {
        return Case{"mother's week", {{"PROFILAKT_OBS", 1}, {"COMMPROG_NUM", "01"}, {"GESTAC_WEEK", w}},
                    proph("<Child>0</Child><Mother>1</Mother>" + written + "<Over18>0</Over18><Risk>0</Risk>"), critical, {}};
    };
    // Stops before Telk, because the member count and the members are written between LKKVisit and
    // Telk.
    const QString lkk = "<Consult>0</Consult><Disp>0</Disp><RpHosp>0</RpHosp><LKKVisit>1</LKKVisit>";
    const QString m1 = "<LKKMember><UIN>111</UIN><SIMPCode>05</SIMPCode></LKKMember>";
    const QString m2 = "<LKKMember><UIN>222</UIN><SIMPCode>07</SIMPCode></LKKMember>";
    // Member 1 has a UIN but no LKK_SECIALNOST1 and so counts as incomplete; member 2 has both
    // values. Adding the missing column makes both complete.
    const QVariantMap member2{{"WORK_EKSPERT", 1}, {"LKK_UIN2", "222"}, {"LKK_SECIALNOST2", "07"}, {"LKK_UIN1", "111"}};
    // Sets how many members the sheet claims. With 1, the first complete member is written, here
    // member 2. With 2, both must be complete, but a single complete one is still written beside
    // the line. With 3 there is a line and neither count nor members, and with 0 nothing at all.
    const auto members = [&](const QVariant& n) {
        QVariantMap m = member2;
        m["LKK_MEMBERS"] = n;
        return m;
    };
    // Programme 01 without PROFILAKT_OBS writes no Profilact group, and its week of 99 goes
    // unreported. LKK_MEMBERS is likewise ignored while WORK_EKSPERT is not set.
    const std::vector<Case> cases = {
        {"nothing: all marks 0 and the missing-purpose line", {}, v("<Consult>0</Consult>" + rest), {none}, {}},
        {"territorial commission alone does not count", {{"TELK_EKSPERT", 1}},
         v("<Consult>0</Consult><Disp>0</Disp><RpHosp>0</RpHosp><LKKVisit>0</LKKVisit><Telk>1</Telk>"), {none}, {}},
        {"prophylaxis alone counts; no programme warns", {{"PROFILAKT_OBS", 1}},
         proph("<Child>0</Child><Mother>0</Mother><Over18>0</Over18><Risk>0</Risk>"), {}, {programme}},
        {"adult prophylaxis does not warn", {{"PROFILAKT_OBS", 1}, {"NOT_DISPANS_18", 1}, {"RISKGROUP", 1}},
         proph("<Child>0</Child><Mother>0</Mother><Over18>1</Over18><Risk>1</Risk>"), {}, {}},
        {"programme 01 without prophylaxis writes no group", {{"COMMPROG_NUM", "01"}, {"KONSULT_OBS", 1}, {"GESTAC_WEEK", 99}},
         v("<Consult>1</Consult>" + rest), {}, {}},
        week(0, "<GestWeek>0</GestWeek>", {range}), week(1, "<GestWeek>1</GestWeek>", {}), week(43, "<GestWeek>43</GestWeek>", {}),
        week(44, "<GestWeek>44</GestWeek>", {range}),
        week(null, "", {line("Не е попълнена гестационната седмица за пациентка с ЕГН: ")}),
        {"child of a registered dispensary patient", {{"PROFILAKT_OBS", 1}, {"COMMPROG_NUM", "02"}, {"EGN", "8001011234"}},
         proph("<Child>1</Child><Mother>0</Mother><Over18>0</Over18><Risk>0</Risk>"),
         {line("Профилактичен преглед за диспансеризиран пациент с ЕГН: ")}, {}},
        {"the other purposes", {{"DISP_OBS", 1}, {"VSD", 1}, {"RECEPT_HOSPIT", 1}},
         v("<Consult>0</Consult><Disp>1</Disp><VSDVisit><Hosp>0</Hosp></VSDVisit><RpHosp>1</RpHosp><LKKVisit>0</LKKVisit><Telk>0</Telk>"), {}, {}},
        {"one member: member 2 when member 1 is incomplete", members(1),
         v(lkk + "<CountLKKMembers>1</CountLKKMembers>" + m2 + "<Telk>0</Telk>"), {}, {}},
        {"one member, none complete", {{"WORK_EKSPERT", 1}, {"LKK_MEMBERS", 1}, {"LKK_UIN1", "111"}},
         v(lkk + "<CountLKKMembers>1</CountLKKMembers><Telk>0</Telk>"), {line("Не са попълнени данните за членът на ЛКК за пациент с ЕГН: ")}, {}},
        {"two members, only member 2 complete", members(2), v(lkk + "<CountLKKMembers>2</CountLKKMembers>" + m2 + "<Telk>0</Telk>"),
         {line("Не са попълнени данните за членовете на ЛКК за пациент с ЕГН: ")}, {}},
        {"two complete members", [&] { QVariantMap m = members(2); m["LKK_SECIALNOST1"] = "05"; return m; }(),
         v(lkk + "<CountLKKMembers>2</CountLKKMembers>" + m1 + m2 + "<Telk>0</Telk>"), {}, {}},
        {"three members", members(3), v(lkk + "<Telk>0</Telk>"), {line("Маркирали сте повече от двама члена на ЛКК за пациент с ЕГН: ")}, {}},
        {"no members", members(0), v(lkk + "<Telk>0</Telk>"), {}, {}},
        {"members without the commission box", {{"LKK_MEMBERS", 3}, {"KONSULT_OBS", 1}}, v("<Consult>1</Consult>" + rest), {}, {}},
    };
    // Carries the EGN of the default sheet, so it is present for all the purpose cases. Only the
    // programme 02 case expects the dispensary line; the mother and adult cases run against the
    // same row without it.
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, DISPANS) VALUES (1, '8001011234', 1)");
    check(cases, [&](const QVariantMap& s) { return write(Part::Purposes, s); });

    // IMMUNTYPE_ID and IMMUNTYPE_ID1 each give a CodeImun and IMMUNTYPE_ID2 gives Mantu, while
    // IMMUNTYPE_ID3 alone does not even open Imun. An id that is set but has no code still gets
    // its element, left empty.
    const std::vector<Case> immunisations = {
        {"none", {}, "", {}, {}},
        {"only the further immunisation", {{"IMMUNTYPE_ID3", 1}}, "", {}, {}},
        {"only the Mantoux test", {{"IMMUNTYPE_ID2", 1}}, "<Imun><Mantu>35</Mantu></Imun>\r\n", {}, {}},
        {"all three; a short code as it stands, a long one cut, a missing row and a null code empty",
         {{"IMMUNTYPE_ID", 2}, {"IMMUNTYPE_ID1", 4}, {"IMMUNTYPE_ID2", 99}},
         "<Imun><CodeImun>7</CodeImun><CodeImun>12</CodeImun><Mantu></Mantu></Imun>\r\n", {}, {}},
        {"second alone with a null code", {{"IMMUNTYPE_ID1", 3}}, "<Imun><CodeImun></CodeImun></Imun>\r\n", {}, {}},
    };
    check(immunisations, [&](const QVariantMap& s) { return write(Part::Immunisations, s); });
}

// The earlier dispensary sheet of the same patient and diagnosis, looked for in the database.
TEST_F(VisitDb, DispensaryContinuation)
{
    seedDoctor();
    // The three diagnoses share the code I10 and differ only in id. The case with another
    // diagnosis uses 3 against 2, so it holds only if sheets are matched by MKB_ID and not by the
    // code text.
    for (int id : {1, 2, 3}) execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (?, 'I10', 'x', 'Д')", {id});
    const int patient = addPatient(QStringLiteral("8001011234")), other = addPatient(QStringLiteral("8001011235"));
    // Names the sheet number but not the EGN, so it cannot be built with line(). The 7 is again
    // the default of write().
    const QString warning = QStringLiteral(
        "Отбелязали сте вторичен диспансерен, но в програмата липсват данни за предходен диспансерен по това заболяване! "
        "Не забравяйте, че можете да диспансеризирате само при първичен преглед! Амб. лист N: 7!");
    const QDate today(2026, 3, 10);
    // Handed to write() as columns and never stored in AMBULATLIST, so the earlier sheet of each
    // case is the only one the lookup can find.
    const QVariantMap current{{"AMBULAT_OBS", 1}, {"AMB_OBS_SUB", kSecondary}, {"DISP_OBS", 1}, {"LEAD_MKB", 2},
                              {"PATIENT_ID", patient}, {"OBSERV_DATA", today}};
    // One stored sheet, and whether it should pass as the earlier dispensary one; if not, the
    // warning is expected.
    struct Earlier {
        const char* what;
        int patient;
        QDate date;
        QVariantMap columns;
        bool found;
    };
    std::vector<Earlier> cases;
    // The diagnosis counts in any of these five columns, each tried alone on a sheet dated
    // 2026-02-08, thirty days before.
    for (const char* c : {"LEAD_MKB", "ATTEND_MKB_1", "ATTEND_MKB_2", "ATTEND_MKB_3", "ATTEND_MKB_4"})
        cases.push_back({c, patient, today.addDays(-30), {{"DISP_OBS", 1}, {QString::fromLatin1(c), 2}}, true});
    // Each of the remaining cases breaks a single condition. This one shows that the earlier sheet
    // needs an earlier date, not merely a different record.
    cases.push_back({"the same day", patient, today, {{"DISP_OBS", 1}, {"LEAD_MKB", 2}}, false});
    cases.push_back({"another patient", other, today.addDays(-30), {{"DISP_OBS", 1}, {"LEAD_MKB", 2}}, false});
    cases.push_back({"not a dispensary sheet", patient, today.addDays(-30), {{"DISP_OBS", 0}, {"LEAD_MKB", 2}}, false});
    cases.push_back({"another diagnosis", patient, today.addDays(-30), {{"DISP_OBS", 1}, {"LEAD_MKB", 3}}, false});
    for (const Earlier& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves a single stored sheet for each case. A matching one kept from a previous case
        // would silence the warning that the later cases expect.
        execute("DELETE FROM AMBULATLIST");
        addSheet(c.patient, 1, c.date, c.columns);
        const Result r = write(Part::ExamType, current);
        // The code stays 12 whether or not an earlier sheet is found; the search affects only the
        // warnings.
        EXPECT_EQ(r.text, QStringLiteral("<ExamType>12</ExamType>\r\n"));
        EXPECT_EQ(r.warnings, c.found ? QStringList() : QStringList{warning});
        EXPECT_TRUE(r.critical.isEmpty());
    }
    // A secondary dispensary visit at home is never looked up.
    const Result home = write(Part::ExamType, {{"DOMASH_OBS", 1}, {"DOM_OBS_SUB", kSecondary}, {"DISP_OBS", 1}, {"LEAD_MKB", 2},
                                              {"PATIENT_ID", patient}, {"OBSERV_DATA", today}});
    EXPECT_EQ(home.text, QStringLiteral("<ExamType>22</ExamType>\r\n"));
    // The table still holds the sheet of the last case, which has another diagnosis. A search
    // would find no match and warn, so the absence of a warning shows that none was made.
    EXPECT_TRUE(home.warnings.isEmpty());

    // Found through the patient's own sheets, never through every sheet of a date range or a diagnosis.
    db::Transaction tra(dm.SanvoroDB, db::TransactionParams::report());
    // Takes the statement from VisitLookups itself, so the plan checked here follows any change to
    // the query.
    const QString plan = db::planOf(tra, VisitLookups::continuationSql());
    EXPECT_TRUE(plan.contains(QLatin1String("FK_AMBL_PATIENT_ID"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QLatin1String("IX_AMBULATLIST_OBSERV_DATA"))) << plan.toStdString();
    // NATURAL in a plan means that a table is read from end to end without an index.
    EXPECT_FALSE(plan.contains(QLatin1String("NATURAL"))) << plan.toStdString();
}

}  // namespace
}  // namespace quorvel::test
