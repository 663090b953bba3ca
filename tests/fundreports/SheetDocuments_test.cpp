// The commission coupon and document, the hospitalisation referral and the sick-leave sheet inside a sheet's
// documents, with the diagnosis codes looked up in a real code list: the bytes written and the board lines.

#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include "fundreports/DiagnosisSection.h"
#include "fundreports/ReportFile.h"
#include "fundreports/ReportFixture.h"
#include "fundreports/SheetDocuments.h"
#include "platform/db/Database.h"
#include "platform/text/Cp1251.h"

namespace quorvel::test {
namespace {

using fundreports::IcdLookup;
using fundreports::ReportFile;
using fundreports::ReportFindings;

// Writes the documents section of one sheet into a temporary report file and compares the whole
// text and the critical board lines. A case is a map of sheet columns laid over the sheet number
// and patient that write() supplies, which is why the expected board lines end in kTail. Diagnosis
// keys are resolved against the code-list rows that SetUp inserts. Three tests run tables of cases
// for one group of elements at a time, and the last fills all the groups at once to fix their
// order.
const QString kTail = QStringLiteral("8001011234 и амб. лист N: 7!");
QString line(const QString& text) { return text + kTail; }
// The coupon mark is written even when the sheet holds nothing else, so the expected texts begin
// with it. Only the value 1 turns it on: 2 still gives 0.
const QString kNoCoupon = QStringLiteral("<TalonTELK>0</TalonTELK>");

class SheetDocumentsDb : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        // The cases name these rows by key, 1 for J06.9 and 2 for I10, through LEAD_MKB and
        // HOSPIT_MKB. Key 99 must stay unused, as it stands for a diagnosis whose row does not
        // exist.
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (1, 'J06.9', 'x', 'Д')");
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (2, 'I10', 'x', 'Д')");
    }
    struct Result {
        QString text;
        QStringList critical;
    };
    // Runs the section once for a sheet with the given columns. Findings, transaction and folder
    // are made anew on each call, so the lines of one case cannot show up in the next.
    Result write(const QVariantMap& over)
    {
        QVariantMap sheet{{"AMBULATLIST_NUM", 7}, {"EGN", "8001011234"}};
        for (auto it = over.begin(); it != over.end(); ++it) sheet[it.key()] = it.value();
        Result r;
        ReportFindings findings;
        db::Transaction tra(dm.SanvoroDB, db::TransactionParams::snapshotReport());
        tra.start();
        IcdLookup icd(dm.SanvoroDB, tra);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("r.xml"));
        ReportFile file;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns a Result.
        EXPECT_TRUE(file.open(path));
        // The section asks for columns by name through this callback. A column absent from the map
        // comes back as an invalid QVariant, so leaving it out of a case stands for a missing
        // value.
        fundreports::SheetDocumentsSection(file, findings, icd).write([&sheet](const QString& c) { return sheet.value(c); });
        EXPECT_TRUE(file.finish(path));
        // The lookup reads inside this transaction, so it may end only after the section is
        // written. There is nothing to commit.
        tra.rollback();
        // The file is made with the writer's default encoding and decoded here as CP1251, so the
        // cases can be compared as Unicode text.
        r.text = text::fromCp1251(readFile(path));
        r.critical = findings.criticalLines();
        // Holds for the cases of all the tests: what this section reports goes to the critical
        // lines, never to the warnings.
        EXPECT_TRUE(findings.warnings().isEmpty());
        return r;
    }
};

struct Case {
    const char* what;
    QVariantMap sheet;
    QString text;
    QStringList critical;
};

TEST_F(SheetDocumentsDb, CouponAndCommission)
{
    const QString noMember = line("Липсва код на специалист в ЛКК за пациент с ЕГН: ");
    const QString noType = line("Липсва тип на ЛКК за пациент с ЕГН: ");
    // The presence of LKK_NUM opens the group, not its value: 0 is written as 000000, 25 is padded
    // to 000025 and seven digits stay whole. One type is written however many boxes are ticked:
    // PREPARELKK with LKK gives 64, LKK with REQUESTLKK gives 62, REQUESTLKK with LKK_OSTRO_ZAB
    // gives 63, and LKK_OSTRO_ZAB alone gives 61.
    const std::vector<Case> cases = {
        {"nothing else: the coupon mark alone", {}, kNoCoupon, {}},
        {"coupon 0", {{"TALONTELK", 0}}, kNoCoupon, {}},
        {"coupon 1", {{"TALONTELK", 1}}, "<TalonTELK>1</TalonTELK>", {}},
        {"coupon 2 is not ticked", {{"TALONTELK", 2}}, kNoCoupon, {}},
        {"no commission number: members and boxes ignored", {{"LKK_SIMP_1", "05"}, {"LKK", 1}}, kNoCoupon, {}},
        {"number 25, members 2 and 4, first two boxes", {{"LKK_NUM", 25}, {"LKK_SIMP_2", "05"}, {"LKK_SIMP_4", "12"}, {"PREPARELKK", 1}, {"LKK", 1}},
         kNoCoupon + "<LKK><NoLKK>000025</NoLKK><CodeSpec>05</CodeSpec><CodeSpec>12</CodeSpec><TypeLKK>64</TypeLKK></LKK>", {}},
        {"number of seven digits whole; no members, no type", {{"LKK_NUM", 1234567}},
         kNoCoupon + "<LKK><NoLKK>1234567</NoLKK></LKK>", {noMember, noType}},
        {"number 0, all five members", {{"LKK_NUM", 0}, {"LKK_SIMP_1", "01"}, {"LKK_SIMP_2", "02"}, {"LKK_SIMP_3", "03"}, {"LKK_SIMP_4", "04"},
                                        {"LKK_SIMP_5", "05"}, {"LKK_OSTRO_ZAB", 1}},
         kNoCoupon + "<LKK><NoLKK>000000</NoLKK><CodeSpec>01</CodeSpec><CodeSpec>02</CodeSpec><CodeSpec>03</CodeSpec><CodeSpec>04</CodeSpec>"
                     "<CodeSpec>05</CodeSpec><TypeLKK>61</TypeLKK></LKK>", {}},
        {"commission and request boxes", {{"LKK_NUM", 3}, {"LKK_SIMP_5", "&"}, {"LKK", 1}, {"REQUESTLKK", 1}},
         kNoCoupon + "<LKK><NoLKK>000003</NoLKK><CodeSpec>&amp;</CodeSpec><TypeLKK>62</TypeLKK></LKK>", {}},
        {"request and preparation-for-commission boxes", {{"LKK_NUM", 3}, {"LKK_SIMP_1", "05"}, {"REQUESTLKK", 1}, {"LKK_OSTRO_ZAB", 1}, {"LKK", 0}},
         kNoCoupon + "<LKK><NoLKK>000003</NoLKK><CodeSpec>05</CodeSpec><TypeLKK>63</TypeLKK></LKK>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = write(c.sheet);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.critical, c.critical);
    }
}

TEST_F(SheetDocumentsDb, Hospitalisation)
{
    const QString noPath = line("Липсва номер на клинична пътека за пациент с ЕГН: ");
    // A complete referral; with() changes a copy of it, so a case shows just the column it is
    // about. An empty QVariant in the change removes the value.
    const QVariantMap full{{"HOSPITALIZ", 1}, {"CLINIC_PATH", "12345"}, {"LEAD_MKB", 2}, {"OBSERV_DATA", QDate(2011, 3, 3)}};
    const auto with = [&](const QVariantMap& over) {
        QVariantMap m = full;
        for (auto it = over.begin(); it != over.end(); ++it) m[it.key()] = it.value();
        return m;
    };
    const QString written = kNoCoupon + "<HospNapr><HospMKB>I10</HospMKB><PathNum>12345</PathNum><DateNapr>2011-03-03</DateNapr></HospNapr>";
    // A missing source drops the whole element and leaves one line, for the first gap found: the
    // pathway is checked before the main diagnosis. A pathway longer than five characters is
    // reported and still written uncut.
    const std::vector<Case> cases = {
        {"all sources, five characters pass", full, written, {}},
        {"box not ticked", with({{"HOSPITALIZ", 0}}), kNoCoupon, {}},
        {"box null", with({{"HOSPITALIZ", QVariant()}}), kNoCoupon, {}},
        {"pathway and main diagnosis missing: the first stop only", with({{"CLINIC_PATH", QVariant()}, {"LEAD_MKB", QVariant()}}), kNoCoupon, {noPath}},
        {"main diagnosis missing", with({{"LEAD_MKB", QVariant()}}), kNoCoupon, {line("Липсва код на водещо заболяване за пациент с ЕГН: ")}},
        {"date missing", with({{"OBSERV_DATA", QVariant()}}), kNoCoupon, {line("Липсва дата на амбулаторния лист за пациент с ЕГН: ")}},
        {"a main diagnosis key without a row: no element, no line", with({{"LEAD_MKB", 99}}), kNoCoupon, {}},
        {"six characters written whole with the length line", with({{"CLINIC_PATH", "123456"}}),
         kNoCoupon + "<HospNapr><HospMKB>I10</HospMKB><PathNum>123456</PathNum><DateNapr>2011-03-03</DateNapr></HospNapr>",
         {line("Код на клинична пътека >5 символа. Грешка! При пациент с ЕГН: ")}},
        {"pathway text escaped", with({{"CLINIC_PATH", "1<2"}}),
         kNoCoupon + "<HospNapr><HospMKB>I10</HospMKB><PathNum>1&lt;2</PathNum><DateNapr>2011-03-03</DateNapr></HospNapr>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = write(c.sheet);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.critical, c.critical);
    }
}

TEST_F(SheetDocumentsDb, SickLeave)
{
    const QVariantMap full{{"ILL_LIST", 1}, {"HOSPLIST_NUM", 1234}, {"NUMHOSP_DAY", 7}, {"HOSPIT_MKB", 1},
                           {"BOLLNICH_OT", QDate(2011, 3, 3)}, {"BOLLNICH_DO", QDate(2011, 3, 9)}, {"FIRSTLIST", 1}};
    const auto with = [&](const QVariantMap& over) {
        QVariantMap m = full;
        for (auto it = over.begin(); it != over.end(); ++it) m[it.key()] = it.value();
        return m;
    };
    // The part before the sheet's kind, with key 1 resolved to J06.9. The cases that use it differ
    // in HLtype alone: FIRSTLIST gives 0 and wins when SECONDLIST is ticked too.
    const QString head = kNoCoupon + "<HList><NoBl>1234</NoBl><days>7</days><HLMKB>J06.9</HLMKB>"
                                     "<HLFromDate>2011-03-03</HLFromDate><HLToDate>2011-03-09</HLToDate>";
    // Unlike the hospitalisation referral, a gap here drops only its own element and the rest of
    // HList is still written, each gap with its own line. A diagnosis key without a row gets a
    // different line from a missing key.
    const std::vector<Case> cases = {
        {"a first sheet", full, head + "<HLtype>0</HLtype></HList>", {}},
        {"both kind boxes: a first sheet", with({{"SECONDLIST", 1}}), head + "<HLtype>0</HLtype></HList>", {}},
        {"a continuation", with({{"FIRSTLIST", 0}, {"SECONDLIST", 1}}), head + "<HLtype>1</HLtype></HList>", {}},
        {"box not ticked", with({{"ILL_LIST", 0}}), kNoCoupon, {}},
        {"a diagnosis key without a row", with({{"HOSPIT_MKB", 99}}),
         kNoCoupon + "<HList><NoBl>1234</NoBl><days>7</days><HLFromDate>2011-03-03</HLFromDate><HLToDate>2011-03-09</HLToDate>"
                     "<HLtype>0</HLtype></HList>",
         {line("Липсва код за заболяване в болничен лист за пациент с ЕГН: ")}},
        {"every column missing: six lines in order", {{"ILL_LIST", 1}}, kNoCoupon + "<HList></HList>",
         {line("Липсва номер на болничен лист за пациент с ЕГН: "), line("Липсва брой дни в болничен лист за пациент с ЕГН: "),
          line("Липсва заболяване в болничен лист за пациент с ЕГН: "), line("Липсва начална дата в болничен лист за пациент с ЕГН: "),
          line("Липсва крайна дата в болничен лист за пациент с ЕГН: "), line("Липсва тип на болничен лист за пациент с ЕГН: ")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = write(c.sheet);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.critical, c.critical);
    }
}

TEST_F(SheetDocumentsDb, AllFourGroupsInOrder)
{
    // LEAD_MKB and HOSPIT_MKB point to different rows, so a mix-up of the two lookups would show:
    // the referral must carry J06.9 and the sick-leave sheet I10.
    const Result r = write({{"TALONTELK", 1}, {"LKK_NUM", 5}, {"LKK_SIMP_1", "05"}, {"LKK", 1}, {"HOSPITALIZ", 1}, {"CLINIC_PATH", "7"},
                            {"LEAD_MKB", 1}, {"OBSERV_DATA", QDate(2011, 3, 3)}, {"ILL_LIST", 1}, {"HOSPLIST_NUM", 9}, {"NUMHOSP_DAY", 2},
                            {"HOSPIT_MKB", 2}, {"BOLLNICH_OT", QDate(2011, 3, 3)}, {"BOLLNICH_DO", QDate(2011, 3, 4)}, {"SECONDLIST", 1}});
    EXPECT_EQ(r.text, "<TalonTELK>1</TalonTELK><LKK><NoLKK>000005</NoLKK><CodeSpec>05</CodeSpec><TypeLKK>62</TypeLKK></LKK>"
                      "<HospNapr><HospMKB>J06.9</HospMKB><PathNum>7</PathNum><DateNapr>2011-03-03</DateNapr></HospNapr>"
                      "<HList><NoBl>9</NoBl><days>2</days><HLMKB>I10</HLMKB><HLFromDate>2011-03-03</HLFromDate>"
                      "<HLToDate>2011-03-04</HLToDate><HLtype>1</HLtype></HList>");
    EXPECT_TRUE(r.critical.isEmpty());
}

}  // namespace
}  // namespace quorvel::test
