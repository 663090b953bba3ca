// The referral-standards monitor: what it counts against each standard, its remainders and the main window's
// warning, when it recomputes (shown, doctor switch) and when it does not (a click on the open window).

#include <QLabel>
#include <QToolButton>

#include "fixtures/TestEnv.h"
#include "fundreports/PriceNap.h"
#include "fundreports/ReferralFigures.h"
#include "fundreports/ReportFixture.h"
#include "fundreports/ReportsMainWindow.h"
#include "shell/FormRegistry.h"
#include "shell/Seams.h"

namespace quorvel::test {
namespace {

using fundreports::TPriceNap;

// Drives the monitor on a test database. The fixture builds the main window and takes the monitor
// from the form registry; its helpers store referrals, link them from sheets and set the
// standards. A test then starts a run through RegStand, the seam, show or the tool button, and
// reads the result back as label texts and as the visibility of the main window's panel. Sheets
// and standards have to be stored before the run that is to see them. The far end date keeps the
// default period from being over on the day the tests run.
const QDate kBegin(2024, 1, 1), kEnd(2099, 12, 31);

class PriceNapTest : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        // The expected texts have a decimal comma ("10,3"), so the default locale is set before
        // the windows are built.
        QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
        seedDoctor();
        main = std::make_unique<ReportsMainWindow>(&dm);
        FormRegistry::instance().createRow(12);
        // Taken from the registry rather than constructed here, so the tests read the same
        // instance that the tool button and the RegStand seam act on.
        monitor = FormRegistry::instance().get<TPriceNap>(QStringLiteral("PriceNap"));
        // A fatal failure here makes GoogleTest skip the test body, so no test dereferences a null
        // monitor.
        ASSERT_NE(monitor, nullptr);
        patient = addPatient(QStringLiteral("7001011234"));
    }
    void TearDown() override
    {
        seams::resetAll();
        // The window was built on a pointer to dm, so it is destroyed before the base fixture is
        // taken down.
        main.reset();
        // The default locale is process-wide; left Bulgarian, it would change number formatting in
        // tests that run later.
        QLocale::setDefault(QLocale::c());
        ReportTest::TearDown();
    }
    // Tests ask isVisibleTo(main window) because the main window itself is not shown here, and
    // plain isVisible would then be false whatever the warning's state.
    QFrame* panel() const { return main->main->PanelK; }
    QString label(const char* name) const
    {
        auto* l = monitor->findChild<QLabel*>(QString::fromLatin1(name));
        // A label that can't be found gives a text no expectation uses, so a renamed label fails
        // the comparison instead of crashing the test.
        return l ? l->text() : QStringLiteral("<none>");
    }
    // Standards and period as given; every standard not named is large enough.
    void standards(const QVariantMap& over, const QVariant& begin = kBegin, const QVariant& end = kEnd)
    {
        // Each call writes all eleven standards, so a value set by an earlier call in the same
        // test falls back to its large default unless it is named again. The money standards go in
        // as text, which keeps amounts such as 100.01 free of binary rounding.
        QVariantMap all{{"STANDBL3_1_2", 100},   {"STANDBL3_4", 100},  {"STANDBL3_7", 100},  {"STANDBL4_1_13", "1000"},
                        {"STANDBL4_4", "1000"},  {"STANDBL4_7", "1000"}, {"STANDBL4_9", "1000"}, {"STANDBL4_10", "1000"},
                        {"STANDBL3A_4", 100},    {"STANDBL3A_7", 100}, {"STANDBL3A_DIFF47", 100}};
        for (auto it = over.begin(); it != over.end(); ++it) all[it.key()] = it.value();
        QStringList sets{QStringLiteral("STANDBEGPERIOD = ?"), QStringLiteral("STANDENDPERIOD = ?")};
        QVariantList values{begin, end};
        // Column names can't be bound, so they are joined into the statement. Name and value are
        // appended in the same pass, which keeps the placeholders and the values in step after the
        // two period dates.
        for (auto it = all.begin(); it != all.end(); ++it) {
            sets << it.key() + QStringLiteral(" = ?");
            values << it.value();
        }
        execute(QStringLiteral("UPDATE COMMONDATA SET ") + sets.join(QStringLiteral(", ")), values);
    }
    // Stores a referral and returns its key, the first being 701. The referral counts for nothing
    // until a sheet links that key. The default day lies inside the default period.
    int simp(const QVariant& type, const QDate& date = QDate(2024, 3, 1))
    {
        insert("NAP_TO_SIMP", {{"SIMP_NAP_ID", ++ref}}, {{"CONSULT_NO_DISP", type}, {"NAP_DATE", date}});
        return ref;
    }
    int lab(const QString& type, const QString& price, const QDate& date = QDate(2024, 3, 1))
    {
        insert("MEDNAPRAVL", {{"NAP_ID", ++ref}}, {{"DOC_TYPE", type}, {"PRICE", price}, {"NAP_DATE", date}});
        return ref;
    }
    // The type is a variant so that a test can store a referral with no type at all.
    int vsd(const QVariant& type, const QDate& date = QDate(2024, 3, 1))
    {
        insert("NAP_TO_VSD", {{"VSD_NAP_ID", ++ref}}, {{"CONSULT_NO_DISP", type}, {"NAP_DATE", date}});
        return ref;
    }
    // The sheet is dated 2020, outside the default period. Counting by the sheet's day would
    // therefore find nothing, and the figures only come out if the referral's own day decides.
    void sheet(const QVariantMap& links) { addSheet(patient, lastSheet + 1, QDate(2020, 1, 1), links); }

    std::unique_ptr<ReportsMainWindow> main;
    // Not owned: the pointer comes from the registry and is not deleted here.
    TPriceNap* monitor = nullptr;
    // ref is the last key given out, shared by the three referral tables, so a key is not repeated
    // from one table to another within a test.
    int patient = 0, ref = 700;
};

TEST_F(PriceNapTest, CountsEachReferralOncePerSheetByItsOwnDay)
{
    // The first is linked from two sheets and counts 2; the second is linked twice from one sheet
    // and counts 1. Together they make the 3 expected for types 1 and 2.
    const int twice = simp(1), once = simp(2);
    simp(1);  // linked from no sheet
    sheet({{"SIMP_NAP1_ID", twice}, {"SIMP_NAP3_ID", once}, {"SIMP_NAP4_ID", once}});
    sheet({{"SIMP_NAP3_ID", twice}});
    sheet({{"SIMP_NAP2_ID", simp(4, QDate(2023, 12, 31))}});  // before the period
    // Type 7 gives the third figure its 1; type 3 belongs to none of the three.
    sheet({{"SIMP_NAP2_ID", simp(7)}, {"SIMP_NAP1_ID", simp(3)}});
    // Types 8 and 13 go into the same sum and type 10 into another; the 99 of type 3 must not turn
    // up in either.
    sheet({{"OBS_MED_NAP1_ID", lab(QStringLiteral("8"), QStringLiteral("10.25"))},
           {"OBS_MED_NAP2_ID", lab(QStringLiteral("3"), QStringLiteral("99"))},
           {"OBS_MED_NAP6_ID", lab(QStringLiteral("10"), QStringLiteral("3071.63"))}});
    const int shared = lab(QStringLiteral("13"), QStringLiteral("0.05"));
    sheet({{"OBS_MED_NAP3_ID", shared}, {"OBS_MED_NAP4_ID", shared}});
    sheet({{"VSD_NAP1_ID", vsd(QVariant())}, {"VSD_NAP2_ID", vsd(2)}});
    // The second one is dated on the period's last day and still counts.
    sheet({{"VSD_NAP1_ID", vsd(4)}, {"VSD_NAP2_ID", vsd(7, kEnd)}});
    standards({});

    // Asked directly first, so that a wrong count can be told from a wrong display.
    const fundreports::StandardsUsed u = fundreports::ReferralFigures(dm.SanvoroDB).used(kBegin, kEnd);
    EXPECT_EQ(u.specialist, (std::array<qint64, 3>{3, 0, 1}));
    EXPECT_EQ(u.specialised, (std::array<qint64, 3>{1, 1, 1}));  // the one without a type in none

    // Showing the window is what starts the calculation; RegStand is not called here.
    monitor->show();
    EXPECT_EQ(label("Label27"), QStringLiteral("3"));
    EXPECT_EQ(label("Label28"), QStringLiteral("97"));
    EXPECT_EQ(label("Label42"), QStringLiteral("10,3"));  // 10.25 + 0.05 once: the sheet's two links are one pair
    EXPECT_EQ(label("Label45"), QStringLiteral("989,7"));
    EXPECT_EQ(label("Label49"), QStringLiteral("3071,63"));
    EXPECT_EQ(label("Label51"), QStringLiteral("-2071,63"));
    EXPECT_EQ(label("Label43"), QStringLiteral("0"));
    EXPECT_EQ(label("STANDBEGPERIOD"), QStringLiteral("01.01.2024"));
    EXPECT_EQ(label("STANDENDPERIOD"), QStringLiteral("31.12.2099"));
    // Only the type 10 sum is over its standard (1000 - 3071,63), and that one row is enough for
    // the warning.
    EXPECT_TRUE(panel()->isVisibleTo(main->main.get()));
}

TEST_F(PriceNapTest, EveryKindOfStandardRaisesTheWarningOnlyWhenExceeded)
{
    // Six referrals of each type share one standard: 12 used against 12 leaves 0, against 10
    // leaves -2.
    for (int i = 0; i < 12; ++i) sheet({{"SIMP_NAP1_ID", simp(i % 2 ? 1 : 2)}});
    sheet({{"OBS_MED_NAP1_ID", lab(QStringLiteral("4"), QStringLiteral("100.01"))}});
    sheet({{"VSD_NAP1_ID", vsd(6)}});
    struct Case {
        const char* column;
        QVariant under, over;
        const char* remainder;  // its label
        const char* overText;
    } cases[] = {{"STANDBL3_1_2", 12, 10, "Label28", "-2"},
                 {"STANDBL4_4", "100.01", "100.00", "Label46", "-0,01"},
                 {"STANDBL3A_DIFF47", 1, 0, "Label61", "-1"}};
    // One standard is tried from each group: a referral count, a money sum and a specialised
    // count. A remainder of exactly 0 is not yet exceeded, while a single hundredth over is. Going
    // from exceeded in one case to met in the next also checks that the warning is taken down
    // again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        standards({{c.column, c.under}});
        monitor->RegStand();
        EXPECT_EQ(label(c.remainder), QStringLiteral("0"));
        EXPECT_FALSE(panel()->isVisibleTo(main->main.get()));
        standards({{c.column, c.over}});
        monitor->RegStand();
        EXPECT_EQ(label(c.remainder), QString::fromUtf8(c.overText));
        EXPECT_TRUE(panel()->isVisibleTo(main->main.get()));
    }
    // With a complete period that is not over, even an exceeded standard brings no message box,
    // only the panel.
    EXPECT_TRUE(messages.records.empty());
}

TEST_F(PriceNapTest, AnEmptyStandardSpoilsOnlyItsOwnRow)
{
    sheet({{"OBS_MED_NAP1_ID", lab(QStringLiteral("1"), QStringLiteral("50"))}});
    sheet({{"VSD_NAP1_ID", vsd(4)}, {"VSD_NAP2_ID", vsd(7)}});
    // Exceeded before and after the empty one, and then only after it.
    standards({{"STANDBL4_1_13", "40"}, {"STANDBL4_4", QVariant()}, {"STANDBL3A_7", 0}});
    // The first row has 50 used of 40, the empty one shows the word for "invalid", and the row
    // after it has 1 used of 0. A run that stopped at the empty standard would miss the last.
    monitor->RegStand();
    EXPECT_EQ(label("Label45"), QStringLiteral("-10"));
    EXPECT_EQ(label("Label46"), QStringLiteral("невалидна"));
    EXPECT_EQ(label("Label43"), QStringLiteral("0"));
    EXPECT_EQ(label("Label60"), QStringLiteral("-1"));
    EXPECT_TRUE(panel()->isVisibleTo(main->main.get()));

    standards({{"STANDBL4_4", QVariant()}, {"STANDBL3A_7", 0}});
    monitor->RegStand();
    EXPECT_EQ(label("Label45"), QStringLiteral("950"));
    EXPECT_EQ(label("Label59"), QStringLiteral("99"));
    EXPECT_TRUE(panel()->isVisibleTo(main->main.get()));

    // Nothing is exceeded now, so an empty standard must not be taken for zero or raise the
    // warning by itself.
    standards({{"STANDBL4_4", QVariant()}});
    monitor->RegStand();
    EXPECT_FALSE(panel()->isVisibleTo(main->main.get()));
}

TEST_F(PriceNapTest, PeriodMissingStopsAndPeriodOverWarnsThenCounts)
{
    const QString text = QStringLiteral("Не сте си въвели регулативните стандарти! Можете да го направите от меню "
                                        "Служебни данни/Настройки/Регулативни стандарти");
    sheet({{"SIMP_NAP1_ID", simp(1, QDate(2020, 6, 1))}});
    // One referral against a standard of 0 would raise the warning if the run went on; the missing
    // end date stops it before any figure, so the labels keep their starting text.
    standards({{"STANDBL3_1_2", 0}}, QDate(2020, 1, 1), QVariant());
    monitor->RegStand();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, QStringLiteral("Внимание!"));
    EXPECT_EQ(messages.records[0].text, text);
    EXPECT_EQ(label("Label27"), QStringLiteral("невалидна"));
    EXPECT_FALSE(panel()->isVisibleTo(main->main.get()));

    // Over since yesterday: the message, then the old period's figures.
    standards({{"STANDBL3_1_2", 0}}, QDate(2020, 1, 1), QDate::currentDate().addDays(-1));
    monitor->RegStand();
    ASSERT_EQ(messages.records.size(), 2u);
    EXPECT_EQ(messages.records[1].text, text);
    EXPECT_EQ(label("Label27"), QStringLiteral("1"));
    EXPECT_EQ(label("Label28"), QStringLiteral("-1"));
    EXPECT_TRUE(panel()->isVisibleTo(main->main.get()));

    // Its last day counts whole.
    standards({{"STANDBL3_1_2", 0}}, QDate(2020, 1, 1), QDate::currentDate());
    monitor->RegStand();
    EXPECT_EQ(messages.records.size(), 2u);

    // A period missing keeps what the last run showed.
    standards({}, QVariant(), QDate::currentDate());
    // The standard is back at 100, so a recalculation would change the remainder; the unchanged -1
    // shows that the run stopped at the missing begin date.
    monitor->RegStand();
    EXPECT_EQ(messages.records.size(), 3u);
    EXPECT_EQ(label("Label28"), QStringLiteral("-1"));
    EXPECT_TRUE(panel()->isVisibleTo(main->main.get()));
}

TEST_F(PriceNapTest, ToolButtonShowsAndAnOpenWindowComputesNothing)
{
    standards({{"STANDBL3_4", 0}});
    auto* button = main->main->findChild<QToolButton*>(QStringLiteral("ToolButton1"));
    ASSERT_NE(button, nullptr);
    main->main->setMenusEnabled(true);  // as after log-in: the button follows the registered monitor
    ASSERT_TRUE(button->isEnabled());
    EXPECT_EQ(label("Label29"), QStringLiteral("невалидна"));  // nothing at start
    button->click();
    EXPECT_TRUE(monitor->isVisible());
    EXPECT_EQ(monitor->windowTitle(), QStringLiteral("Направления за МДД/СИМП/ВСД"));
    EXPECT_EQ(label("Label29"), QStringLiteral("0"));
    // Stored while the window is open. The next click must leave the 0 standing, and only closing
    // and reopening brings the 1 and the remainder 0 - 1 = -1.
    sheet({{"SIMP_NAP1_ID", simp(4)}});
    button->click();
    EXPECT_EQ(label("Label29"), QStringLiteral("0"));
    monitor->close();
    button->click();
    EXPECT_EQ(label("Label29"), QStringLiteral("1"));
    EXPECT_EQ(label("Label31"), QStringLiteral("-1"));
    monitor->close();
}

TEST_F(PriceNapTest, DoctorSwitchRecomputesForTheNewDatabase)
{
    standards({{"STANDBL3_7", 0}});
    sheet({{"SIMP_NAP1_ID", simp(7)}});
    seams::call(seams::RegStand);
    EXPECT_EQ(label("Label32"), QStringLiteral("-1"));
    EXPECT_TRUE(panel()->isVisibleTo(main->main.get()));

    const QString second = home.file(QStringLiteral("Second.gdb"));
    createTestDatabase(second);
    // The period is needed as well: without it the run would stop and leave the first database's
    // figures on display.
    executeAt(second, "UPDATE COMMONDATA SET STANDBEGPERIOD = '2024-01-01', STANDENDPERIOD = '2099-12-31', STANDBL3_7 = 5");
    dm.connectDatabase(second);
    seams::call(seams::RegStand);
    // The seam recalculates without opening the monitor. The new database has no sheets, so the
    // remainder is the whole standard, 5 - 0, and the warning goes off.
    EXPECT_FALSE(monitor->isVisible());
    EXPECT_EQ(label("Label30"), QStringLiteral("0"));
    EXPECT_EQ(label("Label32"), QStringLiteral("5"));
    EXPECT_FALSE(panel()->isVisibleTo(main->main.get()));
}

}  // namespace
}  // namespace quorvel::test
