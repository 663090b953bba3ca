// The workstation table: the offsets the log-in copies (each empty column giving its default), the printer
// and the shift a printout of each kind takes, and the row without an identifier.
#include <gtest/gtest.h>

#include <QFile>

#include "fixtures/TestEnv.h"
#include "platform/core/Folders.h"
#include "shell/CommonVar.h"
#include "shell/LocUser.h"

using namespace quorvel;

namespace {

class LocUserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCommonVar();
        ASSERT_TRUE(Folders::ensure(Folders::localDir()));
        ASSERT_TRUE(table.create(4711));
    }
    void TearDown() override { ResetCommonVar(); }

    test::TempHome home;
    LocUser table;
};

TEST_F(LocUserTest, EmptyOffsetColumnsGiveTheirDefaults)
{
    // column -> the value the log-in uses for an empty column
    const std::vector<std::pair<const char*, int>> defaults = {
        {"NapObsLeftMargin", 5},   {"NapObsTopMargin", 5},    {"AmbListLeftMargin", 22}, {"AmbListTopMargin", 7},
        {"HospitTopMargin", 22},   {"HospitLeftMargin", 7},   {"ReceptLeftMargin", 12},  {"ReceptTopMargin", 4},
        {"LKKLeftMargin", 0},      {"LKKTopMargin", 0},       {"DocDataTopMargin", 4},   {"DocDataLeftMargin", 4},
        {"MedProtTopMargin", 7},   {"MedProtLeftMargin", 7},  {"SIMPNapLeftMargin", 22}, {"SIMPNapTopMargin", 7},
        {"BolLeftPrinter", 4},     {"BolTopPrinter", 4},      {"GreenLeftMargin", 4},    {"GreenTopMargin", 4},
    };
    ASSERT_TRUE(table.loadIntoCommonVar());
    EXPECT_EQ(CommonVar.WorkstationId, 4711);
    ASSERT_EQ(defaults.size(), CommonVar.PrintOffsets.size());
    for (size_t i = 0; i < defaults.size(); ++i) {
        SCOPED_TRACE(defaults[i].first);
        // The program-wide order is the one listed; each entry is its column's default.
        EXPECT_EQ(LocUser::offsetColumns()[static_cast<int>(i)], QString::fromLatin1(defaults[i].first));
        EXPECT_EQ(CommonVar.PrintOffsets[i], defaults[i].second);
    }
}

TEST_F(LocUserTest, StoredOffsetsTakeEffectAndOnlyEmptyOnesAreDefaulted)
{
    ASSERT_TRUE(table.write({{"ReceptLeftMargin", 15},
                             {"ReceptTopMargin", -3},
                             {"LKKLeftMargin", 9},
                             {"LKKTopMargin", 0},
                             {"DocDataTopMargin", QVariant()},
                             {"GreenTopMargin", 4.6},           // a floating-point column of an older table
                             {"BolLeftPrinter", "не е число"}}));  // holds no number: as if empty
    ASSERT_TRUE(table.loadIntoCommonVar());
    auto at = [](const char* column) { return CommonVar.PrintOffsets[LocUser::offsetIndex(column)]; };
    EXPECT_EQ(at("ReceptLeftMargin"), 15);
    EXPECT_EQ(at("ReceptTopMargin"), -3);
    EXPECT_EQ(at("LKKLeftMargin"), 9);
    EXPECT_EQ(at("LKKTopMargin"), 0);
    EXPECT_EQ(at("DocDataTopMargin"), 4);
    EXPECT_EQ(at("DocDataLeftMargin"), 4);
    EXPECT_EQ(at("GreenTopMargin"), 5);
    EXPECT_EQ(at("BolLeftPrinter"), 4);
}

TEST_F(LocUserTest, APrintoutTakesItsKindsPrinterByNameAndItsOffsets)
{
    ASSERT_TRUE(table.write({{"AmbLPrinter", "Kyocera FS-1020"}, {"HospitPrinter", "Epson LX-350"}, {"AmbListLeftMargin", 20}}));
    ASSERT_TRUE(table.loadIntoCommonVar());

    struct Case {
        DocKind kind;
        const char* printer;
        int left, top;
        bool zeroBottom;
    };
    const Case cases[] = {
        {DocKind::AmbList, "Kyocera FS-1020", 20, 7, true},
        {DocKind::Hospit, "Epson LX-350", 7, 22, true},
        {DocKind::MedProt, "", 7, 7, true},
        {DocKind::Recept, "", 12, 4, false},
        {DocKind::NapObs, "", 5, 5, false},
        {DocKind::LKK, "", 0, 0, false},
        {DocKind::Green, "", 4, 4, false},  // an empty printer column: the system's default printer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(LocUser::info(c.kind).caption);
        const PrintPlacement p = table.placement(c.kind);
        EXPECT_EQ(p.printerName, QString::fromUtf8(c.printer));
        EXPECT_EQ(p.leftMm, c.left);
        EXPECT_EQ(p.topMm, c.top);
        EXPECT_EQ(p.zeroBottomMargin, c.zeroBottom);
    }

    // A printer chosen later applies to the next print at once; the offsets are those of the program-wide state.
    ASSERT_TRUE(table.write({{"ReceptPrinter", "HP LaserJet"}, {"ReceptLeftMargin", 30}}));
    EXPECT_EQ(table.printerName(DocKind::Recept), QStringLiteral("HP LaserJet"));
    EXPECT_EQ(table.placement(DocKind::Recept).leftMm, 12);
}

TEST_F(LocUserTest, SetupChoosesTheDefaultPrinterForNineKindsAndTheNeedlePrinterForSickLeave)
{
    ASSERT_TRUE(table.write({{"GreenPrinter", "Зелен"}, {"LKKTopMargin", 3}}));
    ASSERT_TRUE(table.setInstallPrinters("Office", "Epson LQ"));
    for (const DocKindInfo& k : LocUser::kinds()) {
        SCOPED_TRACE(k.printerColumn);
        const char* expected = k.kind == DocKind::Green ? "Зелен" : k.kind == DocKind::Bol ? "Epson LQ" : "Office";
        EXPECT_EQ(table.printerName(k.kind), QString::fromUtf8(expected));
    }
    EXPECT_EQ(table.readRow()->value("LKKTopMargin").toInt(), 3);

    // Without a needle printer the sick-leave sheet goes to the default printer too.
    ASSERT_TRUE(table.setInstallPrinters("Office", QString()));
    EXPECT_EQ(table.printerName(DocKind::Bol), QStringLiteral("Office"));
}

TEST_F(LocUserTest, WithoutProgIdTheLogInGetsNothing)
{
    CommonVar.WorkstationId = 99;
    CommonVar.PrintOffsets.fill(-1);
    const auto untouched = CommonVar.PrintOffsets;

    ASSERT_TRUE(table.write({{"ProgId", QVariant()}}));
    EXPECT_FALSE(table.progId().has_value());
    EXPECT_FALSE(table.loadIntoCommonVar());

    // A table that is missing or damaged gives no identifier either.
    LocUser missing(Folders::join(Folders::localDir(), "Missing.db"));
    QString error;
    EXPECT_FALSE(missing.loadIntoCommonVar(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(missing.path()));
    QFile f(table.path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("not a table");
    f.close();
    EXPECT_FALSE(table.loadIntoCommonVar());

    EXPECT_EQ(CommonVar.WorkstationId, 99);
    EXPECT_EQ(CommonVar.PrintOffsets, untouched);
}

}  // namespace
