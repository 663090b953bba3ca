// The specialist referrals and the referrals for highly specialised activities a sheet issued, on referral rows
// of a real database as the referral editors leave them: the bytes of each slot and the board lines.

#include <QDir>
#include <QTemporaryDir>

#include "fundreports/IssuedReferrals.h"
#include "fundreports/ReportFile.h"
#include "fundreports/ReportFixture.h"
#include "platform/db/Database.h"
#include "platform/text/Cp1251.h"

namespace quorvel::test {
namespace {

using fundreports::ReferralLookup;
using fundreports::ReportFile;
using fundreports::ReportFindings;

const QVariant null;
const QString kTail = QStringLiteral("8001011234 и амб. лист N: 7!");
QString line(const QString& text) { return text + kTail; }

class IssuedReferralsDb : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        const auto icd = [&](int id, const char* code) {
            execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (?, ?, 'x', 'Д')", {id, code});
        };
        icd(1, "J06.9");
        icd(2, "AB");
        icd(3, "ABCDEFG");
        icd(4, "ABC");
        icd(5, "ABCDEF");
    }
    int simp(const QVariant& type, const QVariant& mkb)
    {
        execute("INSERT INTO NAP_TO_SIMP (SIMP_NAP_ID, MKB_ID, CONSULT_NO_DISP) VALUES (?, ?, ?)", {++lastSimp, mkb, type});
        return lastSimp;
    }
    int vsd(const QVariant& type, const QVariant& mkb, const QVariant& code = "06.01", const QVariant& hospital = 1)
    {
        execute("INSERT INTO NAP_TO_VSD (VSD_NAP_ID, MKB_ID, CONSULT_NO_DISP, OBS_VSDCODE, BOLNICHNA) VALUES (?, ?, ?, ?, ?)",
                {++lastVsd, mkb, type, code, hospital});
        return lastVsd;
    }

    struct Result {
        QString text;
        QStringList critical;
    };
    Result write(const QVariantMap& over)
    {
        QVariantMap sheet{{"AMBULATLIST_NUM", 7}, {"EGN", "8001011234"}};
        for (auto it = over.begin(); it != over.end(); ++it) sheet[it.key()] = it.value();
        Result r;
        ReportFindings findings;
        db::Transaction tra(dm.SanvoroDB, db::TransactionParams::snapshotReport());
        tra.start();
        ReferralLookup lookup(dm.SanvoroDB, tra);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("r.xml"));
        ReportFile file;
        EXPECT_TRUE(file.open(path));
        fundreports::IssuedReferralSection(file, findings, lookup).write([&sheet](const QString& c) { return sheet.value(c); });
        EXPECT_TRUE(file.finish(path));
        tra.rollback();
        r.text = text::fromCp1251(readFile(path));
        r.critical = findings.criticalLines();
        EXPECT_TRUE(findings.warnings().isEmpty());
        return r;
    }
    int lastSimp = 0, lastVsd = 0;
};

struct Case {
    const char* what;
    QVariantMap sheet;
    QString text;
    QStringList critical;
};

TEST_F(IssuedReferralsDb, SpecialistSlots)
{
    const QString wrong = line("Грешен тип на направление за СИМП, за пациент с ЕГН: ");
    const QString noType = line("Липсва за какво е изпратен пациента в направление за СИМП, за пациент с ЕГН: ");
    const QString noMkb = line("Липсва МКБ в направление за СИМП за пациент с ЕГН: ");
    const int clean = simp(1, 1);
    const auto typed = [&](int type) {
        const int key = simp(type, 1);
        const bool ok = QList<int>{1, 2, 3, 4, 7, 9, 10, 11, 12}.contains(type);
        return Case{"type", {{"CONSULT_SIMP", 1}, {"SIMP_NAP1_ID", key}, {"SIMP_NUM_1", "05"}, {"MED_NAP_1", 17}},
                    "<SIMPConsult><kodSp>05</kodSp>" + (ok ? "<SpFor>" + QString::number(type) + "</SpFor>" : QString()) +
                        "<NoN>000017</NoN><SIMPMKB>J06.9</SIMPMKB></SIMPConsult>",
                    ok ? QStringList() : QStringList{wrong, noType}};
    };
    std::vector<Case> cases = {
        {"box without keys", {{"CONSULT_SIMP", 1}}, "", {line("Липсва направление за СИМП, а е маркиран консулт със СИМП, за пациент с ЕГН: ")}},
        {"keys without the box", {{"SIMP_NAP1_ID", clean}, {"CONSULT_SIMP", 0}}, "", {}},
        {"keys with a null box", {{"SIMP_NAP1_ID", clean}}, "", {}},
        {"only slot 3: speciality and number of columns 5", {{"CONSULT_SIMP", 1}, {"SIMP_NAP3_ID", clean}, {"SIMP_NUM_3", "99"}, {"MED_NAP_3", 9},
                                                            {"SIMP_NUM_5", "08"}, {"MED_NAP_5", 123456}},
         "<SIMPConsult><kodSp>08</kodSp><SpFor>1</SpFor><NoN>123456</NoN><SIMPMKB>J06.9</SIMPMKB></SIMPConsult>", {}},
        {"slots 2 and 4; a seven-digit number whole", {{"CONSULT_SIMP", 1}, {"SIMP_NAP2_ID", clean}, {"SIMP_NUM_2", "01"}, {"MED_NAP_2", 1234567},
                                                       {"SIMP_NAP4_ID", clean}, {"SIMP_NUM_6", "02"}, {"MED_NAP_6", 0}},
         "<SIMPConsult><kodSp>01</kodSp><SpFor>1</SpFor><NoN>1234567</NoN><SIMPMKB>J06.9</SIMPMKB></SIMPConsult>"
         "<SIMPConsult><kodSp>02</kodSp><SpFor>1</SpFor><NoN>000000</NoN><SIMPMKB>J06.9</SIMPMKB></SIMPConsult>", {}},
        {"speciality and number missing", {{"CONSULT_SIMP", 1}, {"SIMP_NAP1_ID", clean}},
         "<SIMPConsult><SpFor>1</SpFor><SIMPMKB>J06.9</SIMPMKB></SIMPConsult>",
         {line("Липсва код на СИМП в направление за СИМП, за пациент с ЕГН: "), line("Липсва номер на направление за СИМП, за пациент с ЕГН: ")}},
        {"a referral row that no longer exists", {{"CONSULT_SIMP", 1}, {"SIMP_NAP1_ID", 999}, {"SIMP_NUM_1", "05"}, {"MED_NAP_1", 17}},
         "<SIMPConsult><kodSp>05</kodSp><NoN>000017</NoN></SIMPConsult>", {noType, noMkb}},
        {"a referral without a diagnosis is not found", {{"CONSULT_SIMP", 1}, {"SIMP_NAP1_ID", simp(2, null)}, {"SIMP_NUM_1", "05"}, {"MED_NAP_1", 17}},
         "<SIMPConsult><kodSp>05</kodSp><NoN>000017</NoN></SIMPConsult>", {noType, noMkb}},
        {"null type", {{"CONSULT_SIMP", 1}, {"SIMP_NAP1_ID", simp(null, 1)}, {"SIMP_NUM_1", "05"}, {"MED_NAP_1", 17}},
         "<SIMPConsult><kodSp>05</kodSp><NoN>000017</NoN><SIMPMKB>J06.9</SIMPMKB></SIMPConsult>", {noType}},
        {"diagnosis of 2 and 7 characters written with their lines; 3 and 6 pass",
         {{"CONSULT_SIMP", 1}, {"SIMP_NAP1_ID", simp(1, 2)}, {"SIMP_NAP2_ID", simp(1, 3)}, {"SIMP_NAP3_ID", simp(1, 4)}, {"SIMP_NAP4_ID", simp(1, 5)},
          {"SIMP_NUM_1", "05"}, {"SIMP_NUM_2", "05"}, {"SIMP_NUM_5", "05"}, {"SIMP_NUM_6", "05"},
          {"MED_NAP_1", 1}, {"MED_NAP_2", 2}, {"MED_NAP_5", 3}, {"MED_NAP_6", 4}},
         "<SIMPConsult><kodSp>05</kodSp><SpFor>1</SpFor><NoN>000001</NoN><SIMPMKB>AB</SIMPMKB></SIMPConsult>"
         "<SIMPConsult><kodSp>05</kodSp><SpFor>1</SpFor><NoN>000002</NoN><SIMPMKB>ABCDEFG</SIMPMKB></SIMPConsult>"
         "<SIMPConsult><kodSp>05</kodSp><SpFor>1</SpFor><NoN>000003</NoN><SIMPMKB>ABC</SIMPMKB></SIMPConsult>"
         "<SIMPConsult><kodSp>05</kodSp><SpFor>1</SpFor><NoN>000004</NoN><SIMPMKB>ABCDEF</SIMPMKB></SIMPConsult>",
         {line("Невалидно МКБ (брой символи<3) в направление за СИМП за пациент с ЕГН: "),
          line("Невалидно МКБ (брой символи>6) в направление за СИМП за пациент с ЕГН: ")}},
    };
    for (int type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}) cases.push_back(typed(type));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + (c.sheet.contains("SIMP_NAP1_ID") ? " " + c.sheet.value("SIMP_NAP1_ID").toString().toStdString() : ""));
        const Result r = write(c.sheet);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.critical, c.critical);
    }
}

TEST_F(IssuedReferralsDb, HighlySpecialisedSlots)
{
    const QString noType = line("Липсва за какво е изпратен пациента в направление за ВСД, за пациент с ЕГН: ");
    const QString wrong = line("Грешен тип на направление за ВСД, за пациент с ЕГН: ");
    const QString full = "<kodSpVSD>05</kodSpVSD>";
    std::vector<Case> cases = {
        {"box without keys", {{"VSD_NAP", 1}}, "", {line("Липсва бланка за ВСД, за пациент с ЕГН: ")}},
        {"keys without the box", {{"VSD_NAP1_ID", vsd(1, 1)}}, "", {}},
        {"only the second slot: columns 4 and its own missing-number line", {{"VSD_NAP", 1}, {"VSD_NAP2_ID", vsd(13, 1)}, {"SIMP_NUM_4", "05"}},
         "<VSDSIMPConsult>" + full + "<VSDFor>13</VSDFor><kodVSD>06.01</kodVSD><HospVSD>1</HospVSD><VSDMKB>J06.9</VSDMKB></VSDSIMPConsult>",
         {line("Липсва номер на второ направление за ВСД, за пациент с ЕГН: ")}},
        {"type 3 is wrong here; hospital 0; both slots", {{"VSD_NAP", 1}, {"VSD_NAP1_ID", vsd(3, 1, "A&1", 0)}, {"SIMP_NUM_3", "05"}, {"MED_NAP_3", 42},
                                                          {"VSD_NAP2_ID", vsd(6, 4, "B", null)}, {"SIMP_NUM_4", "07"}, {"MED_NAP_4", 43}},
         "<VSDSIMPConsult>" + full + "<NoNVSD>000042</NoNVSD><kodVSD>A&amp;1</kodVSD><HospVSD>0</HospVSD><VSDMKB>J06.9</VSDMKB></VSDSIMPConsult>"
         "<VSDSIMPConsult><kodSpVSD>07</kodSpVSD><VSDFor>6</VSDFor><NoNVSD>000043</NoNVSD><kodVSD>B</kodVSD><HospVSD>0</HospVSD>"
         "<VSDMKB>ABC</VSDMKB></VSDSIMPConsult>",
         {wrong, noType}},
        {"a missing row: hospital 0 and four lines", {{"VSD_NAP", 1}, {"VSD_NAP1_ID", 999}},
         "<VSDSIMPConsult><HospVSD>0</HospVSD></VSDSIMPConsult>",
         {line("Липсва код на СИМП в направление за ВСД, за пациент с ЕГН: "), noType,
          line("Липсва номер на първо направление за ВСД, за пациент с ЕГН: "),
          line("Липсва код на изследване в направление за ВСД, за пациент с ЕГН: "), line("Липсва МКБ в направление за ВСД за пациент с ЕГН: ")}},
        {"diagnosis too long", {{"VSD_NAP", 1}, {"VSD_NAP1_ID", vsd(1, 3)}, {"SIMP_NUM_3", "05"}, {"MED_NAP_3", 1}},
         "<VSDSIMPConsult>" + full + "<VSDFor>1</VSDFor><NoNVSD>000001</NoNVSD><kodVSD>06.01</kodVSD><HospVSD>1</HospVSD>"
         "<VSDMKB>ABCDEFG</VSDMKB></VSDSIMPConsult>",
         {line("Невалидно МКБ (брой символи>6) в направление за ВСД за пациент с ЕГН: ")}},
        {"specialist and activity referrals on one line, specialist first",
         {{"VSD_NAP", 1}, {"VSD_NAP1_ID", vsd(2, 1)}, {"SIMP_NUM_3", "05"}, {"MED_NAP_3", 5}, {"CONSULT_SIMP", 1}, {"SIMP_NAP1_ID", simp(7, 1)},
          {"SIMP_NUM_1", "09"}, {"MED_NAP_1", 6}},
         "<SIMPConsult><kodSp>09</kodSp><SpFor>7</SpFor><NoN>000006</NoN><SIMPMKB>J06.9</SIMPMKB></SIMPConsult>"
         "<VSDSIMPConsult>" + full + "<VSDFor>2</VSDFor><NoNVSD>000005</NoNVSD><kodVSD>06.01</kodVSD><HospVSD>1</HospVSD>"
         "<VSDMKB>J06.9</VSDMKB></VSDSIMPConsult>", {}},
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
