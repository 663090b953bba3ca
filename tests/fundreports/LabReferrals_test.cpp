// The laboratory-test referrals a sheet issued, on referral rows of a real database as the referral editor leaves
// them: the bytes and lines of each slot and the board lines.

#include <QDir>
#include <QTemporaryDir>

#include "fundreports/LabReferrals.h"
#include "fundreports/ReportFile.h"
#include "fundreports/ReportFixture.h"
#include "platform/db/Database.h"
#include "platform/text/Cp1251.h"

namespace quorvel::test {
namespace {

using fundreports::LabReferralLookup;
using fundreports::ReportFile;
using fundreports::ReportFindings;

const QVariant null;
const QString kTail = QStringLiteral("8001011234 и амб. лист N: 17!");
QString line(const char* text) { return QString::fromUtf8(text) + kTail; }

class LabReferralsDb : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        const auto icd = [&](int id, const char* code) {
            execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (?, ?, 'x', 'Д')", {id, code});
        };
        icd(1, "I10");
        icd(2, "E11");
        icd(3, "AB");
        icd(4, "ABCDEFG");
        const auto group = [&](int id, const QVariant& code) {
            execute("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN) VALUES (?, ?, 'x', 'N')", {id, code});
        };
        group(1, "01");
        group(2, "02 Кръв");  // a name after the blank
        group(3, null);
        group(12, "12");
    }
    // A referral row: purpose, diagnosis and up to six (group, test) pairs.
    int referral(const QVariant& purpose, const QVariant& mkb, const std::vector<std::pair<QVariant, QVariant>>& tests)
    {
        QVariantList values{++lastReferral, purpose, mkb};
        for (size_t t = 0; t < 6; ++t) values << (t < tests.size() ? tests[t].first : QVariant());
        for (size_t t = 0; t < 6; ++t) values << (t < tests.size() ? tests[t].second : QVariant());
        execute("INSERT INTO MEDNAPRAVL (NAP_ID, DOC_TYPE, MKB_ID, OBSERV_ID1, OBSERV_ID2, OBSERV_ID3, OBSERV_ID4, OBSERV_ID5, "
                "OBSERV_ID6, OBS_SUB_CODE1, OBS_SUB_CODE2, OBS_SUB_CODE3, OBS_SUB_CODE4, OBS_SUB_CODE5, OBS_SUB_CODE6) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                values);
        return lastReferral;
    }

    struct Result {
        QString text;
        QStringList critical;
    };
    Result write(const QVariantMap& over)
    {
        QVariantMap sheet{{"AMBULATLIST_NUM", 17}, {"EGN", "8001011234"}, {"OBSERV_YN", 1}};
        for (auto it = over.begin(); it != over.end(); ++it) sheet[it.key()] = it.value();
        Result r;
        ReportFindings findings;
        db::Transaction tra(dm.SanvoroDB, db::TransactionParams::snapshotReport());
        tra.start();
        LabReferralLookup lookup(dm.SanvoroDB, tra);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("r.xml"));
        ReportFile file;
        EXPECT_TRUE(file.open(path));
        fundreports::LabReferralSection(file, findings, lookup).write([&sheet](const QString& c) { return sheet.value(c); });
        EXPECT_TRUE(file.finish(path));
        tra.rollback();
        r.text = text::fromCp1251(readFile(path));
        r.critical = findings.criticalLines();
        EXPECT_TRUE(findings.warnings().isEmpty());
        return r;
    }
    int lastReferral = 0;
};

TEST_F(LabReferralsDb, Slots)
{
    const int first = referral("1", 1, {{1, "01"}, {2, "05"}});
    const int second = referral("2", 2, {{1, "02"}});
    const QString noType = line("Липсва тип на МДД, за пациент с ЕГН: ");
    const QString noTests = line("Липсва изследване в МДД, за пациент с ЕГН: ");
    const QString noCode = line("Липсва код на изследване за МДД за пациент с ЕГН: ");
    const QString noMkb = line("Липсва МКБ в направление за МДД за пациент с ЕГН: ");
    struct Case {
        const char* what;
        QVariantMap sheet;
        QString text;
        QStringList critical;
    };
    const std::vector<Case> cases = {
        {"two referrals: a line ends only after each test code",
         {{"OBS_MED_NAP1_ID", first}, {"NAP_OBSERV_1", 42}, {"OBS_MED_NAP2_ID", second}, {"NAP_OBSERV_2", 43}},
         "<MDD><NoMDD>000042</NoMDD><MDDFor>1</MDDFor><kodMDD>01.01</kodMDD>\r\n<kodMDD>02.05</kodMDD>\r\n"
         "<MDDMKB>I10</MDDMKB></MDD><MDD><NoMDD>000043</NoMDD><MDDFor>2</MDDFor><kodMDD>01.02</kodMDD>\r\n<MDDMKB>E11</MDDMKB></MDD>",
         {}},
        {"the mark unset: nothing", {{"OBSERV_YN", 0}, {"OBS_MED_NAP1_ID", first}}, "", {}},
        {"the mark without links", {}, "", {line("Липсва бланка за МДД, за пациент с ЕГН: ")}},
        {"slots 2 and 5; numbers of six and seven digits; no number",
         {{"OBS_MED_NAP2_ID", second}, {"NAP_OBSERV_2", 123456}, {"OBS_MED_NAP5_ID", second}, {"NAP_OBSERV_5", 1234567},
          {"OBS_MED_NAP6_ID", second}},
         "<MDD><NoMDD>123456</NoMDD><MDDFor>2</MDDFor><kodMDD>01.02</kodMDD>\r\n<MDDMKB>E11</MDDMKB></MDD>"
         "<MDD><NoMDD>1234567</NoMDD><MDDFor>2</MDDFor><kodMDD>01.02</kodMDD>\r\n<MDDMKB>E11</MDDMKB></MDD>"
         "<MDD><MDDFor>2</MDDFor><kodMDD>01.02</kodMDD>\r\n<MDDMKB>E11</MDDMKB></MDD>",
         {line("Липсва номер на МДД, за пациент с ЕГН: ")}},
        {"a referral that no longer exists: three lines, no line end", {{"OBS_MED_NAP1_ID", 999}, {"NAP_OBSERV_1", 1}},
         "<MDD><NoMDD>000001</NoMDD></MDD>", {noType, noTests, noMkb}},
        {"a referral whose diagnosis has no row is not found", {{"OBS_MED_NAP1_ID", referral("1", 99, {{1, "01"}})}, {"NAP_OBSERV_1", 1}},
         "<MDD><NoMDD>000001</NoMDD></MDD>", {noType, noTests, noMkb}},
        {"tests 2 and 4 only, test 2 without its code; a group with a name; a group without a code; duplicates kept",
         {{"OBS_MED_NAP1_ID", referral("13", 1, {{null, null}, {1, null}, {12, "34"}, {2, "07"}, {3, "09"}, {12, "34"}})}, {"NAP_OBSERV_1", 2}},
         "<MDD><NoMDD>000002</NoMDD><MDDFor>13</MDDFor><kodMDD>12.34</kodMDD>\r\n<kodMDD>02.07</kodMDD>\r\n<kodMDD>12.34</kodMDD>\r\n"
         "<MDDMKB>I10</MDDMKB></MDD>",
         {noCode, noCode}},
        {"purpose 3: empty element with the line; null purpose: no element",
         {{"OBS_MED_NAP1_ID", referral("3", 1, {{1, "01"}})}, {"NAP_OBSERV_1", 3}, {"OBS_MED_NAP2_ID", referral(null, 1, {{1, "01"}})},
          {"NAP_OBSERV_2", 4}},
         "<MDD><NoMDD>000003</NoMDD><MDDFor></MDDFor><kodMDD>01.01</kodMDD>\r\n<MDDMKB>I10</MDDMKB></MDD>"
         "<MDD><NoMDD>000004</NoMDD><kodMDD>01.01</kodMDD>\r\n<MDDMKB>I10</MDDMKB></MDD>",
         {noType, noType}},
        {"no test at all", {{"OBS_MED_NAP1_ID", referral("5", 1, {})}, {"NAP_OBSERV_1", 5}},
         "<MDD><NoMDD>000005</NoMDD><MDDFor>5</MDDFor><MDDMKB>I10</MDDMKB></MDD>", {noTests}},
        {"diagnoses of 2 and 7 characters are written and reported",
         {{"OBS_MED_NAP1_ID", referral("1", 3, {{1, "01"}})}, {"NAP_OBSERV_1", 6}, {"OBS_MED_NAP2_ID", referral("1", 4, {{1, "01"}})}, {"NAP_OBSERV_2", 7}},
         "<MDD><NoMDD>000006</NoMDD><MDDFor>1</MDDFor><kodMDD>01.01</kodMDD>\r\n<MDDMKB>AB</MDDMKB></MDD>"
         "<MDD><NoMDD>000007</NoMDD><MDDFor>1</MDDFor><kodMDD>01.01</kodMDD>\r\n<MDDMKB>ABCDEFG</MDDMKB></MDD>",
         {line("Невалидно МКБ (брой символи<3) в направление за МДД за пациент с ЕГН: "),
          line("Невалидно МКБ (брой символи>6) в направление за МДД за пациент с ЕГН: ")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = write(c.sheet);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.critical, c.critical);
    }
}

}  // namespace
}  // namespace quorvel::test
