// The measurements window as a doctor uses it: the latest values beside their captions, the two groups, the inputs
// that keep a decimal number, "Запис" with its messages and the height into the owner's findings, the frame flash
// and the charts that widen the window.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QChartView>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include "patients/PersDataForm.h"
#include "patients/PracticeFixture.h"
#include "platform/ui/LengthLimit.h"

using namespace quorvel;
using test::child;

namespace {

// Fixture around one patient, number 40. A test seeds PATHVALUES with row() before it calls
// open(), because the window reads its values when it is shown; text(), legend() and findings then
// give back what the window displayed or passed on.
class PersDataFormTest : public test::PracticeTest {
protected:
    // The base class goes first, since the insert runs through its database. The Bulgarian locale
    // makes the decimal comma the expected sign, so 176.5 must show as "176,5" on whatever machine
    // runs the tests.
    void SetUp() override
    {
        PracticeTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (40, '8001011234', 'ИВАН')");
    }
    // The owner is deleted while the database still exists, because the windows from open() were
    // created with it and hold a reference to that database. The default locale is process-wide,
    // so it has to be put back for the tests that follow.
    void TearDown() override
    {
        delete owner;
        QLocale::setDefault(previousLocale_);
        PracticeTest::TearDown();
    }
    // Patient, date and callback are set before show(), which is the moment the window reads the
    // values. The callback adds to findings instead of replacing it, so an unwanted second call
    // would be noticed.
    TPersDataForm* open(const QString& date = QStringLiteral("12.03.2026"))
    {
        auto* f = new TPersDataForm(dm.SanvoroDB, owner);
        f->PatientId = QStringLiteral("40");
        f->ObservDate = date;
        f->appendFindings = [this](const QString& text) { findings += text; };
        f->show();
        return f;
    }
    // Stores one measurement row for patient 40. The columns must match the values in number and
    // order, and there must be at least one: "WEIGHT, RR_DOWN" with two values gives the markers
    // ", ?, ?" after the one for the date.
    void row(const QDate& d, const QString& columns, const QVariantList& values)
    {
        QString markers;
        for (int i = 0; i < values.size(); ++i) markers += QStringLiteral(", ?");
        execute(QStringLiteral("INSERT INTO PATHVALUES (PATHVALUES_ID, PATIENT_ID, OBSERV_DATA, %1) VALUES (0, 40, ?%2)")
                    .arg(columns, markers),
                QVariantList{d} + values);
    }
    static QString text(QWidget* w, const char* name) { return child<QLabel>(w, name)->text(); }
    static QStringList legend(TPersDataForm* f)
    {
        QStringList items;
        for (int i = 0; i < f->ChartLegend->count(); ++i) items << f->ChartLegend->item(i)->text();
        return items;
    }

    // Initialised when the fixture is constructed, before SetUp() changes the default, so it holds
    // the locale to restore.
    const QLocale previousLocale_;
    QWidget* owner = new QWidget;
    QString findings;
};

TEST_F(PersDataFormTest, OpensWithTheInitialTextsAndSwitchesBetweenTheGroups)
{
    TPersDataForm* f = open();
    EXPECT_EQ(f->windowTitle(), "Данни от изследвания");
    EXPECT_EQ(f->width(), TPersDataForm::NormalWidth);
    EXPECT_EQ(text(f, "Outant1"), "0 см.");
    EXPECT_EQ(text(f, "Outant2"), "0 кг.");
    EXPECT_EQ(text(f, "Outant5"), "0 см.");
    EXPECT_EQ(text(f, "Outizsl1"), "0 ");
    EXPECT_EQ(text(f, "Outizsl42"), "0 ");
    EXPECT_EQ(text(f, "Outant6"), "0/0");
    for (QScrollArea* box : {f->ScrollBox1, f->ScrollBox2, f->ScrollBox3, f->ScrollBox4}) EXPECT_FALSE(box->isVisible());
    // The limits differ by group: a laboratory input takes six characters, while Iant1 is
    // practically unlimited.
    EXPECT_EQ(ui::lengthLimit(child<QLineEdit>(f, "Ize1")), 6);
    EXPECT_GT(ui::lengthLimit(child<QLineEdit>(f, "Iant1")), 1000);

    f->BitBtn1->click();
    EXPECT_TRUE(f->ScrollBox1->isVisible() && f->ScrollBox2->isVisible());
    EXPECT_FALSE(f->ScrollBox3->isVisible() || f->ScrollBox4->isVisible());
    f->BitBtn2->click();
    EXPECT_TRUE(f->ScrollBox3->isVisible() && f->ScrollBox4->isVisible());
    EXPECT_FALSE(f->ScrollBox1->isVisible() || f->ScrollBox2->isVisible());
}

// Each single value comes from the newest row that has it: the height 176,5 from 2025, the weight
// 78,5 from 2026. Pressure is a pair and must not be mixed: 85 from 2026 has no partner, and
// neither the 120 nor the whole 80/120 of the older row is used instead.
TEST_F(PersDataFormTest, ShowsTheLatestValuesAndThePressureOnlyFromOneRow)
{
    row({2025, 1, 10}, "HEIGHT, WEIGHT, HDL, RR_DOWN, RR_UP", {176.5, 80, 1.1, 80, 120});
    row({2026, 2, 1}, "WEIGHT, RR_DOWN", {78.5, 85});
    TPersDataForm* f = open();
    EXPECT_EQ(text(f, "Outant1"), "176,5");
    EXPECT_EQ(text(f, "Outant2"), "78,5");
    EXPECT_EQ(text(f, "Outizsl2"), "1,1");
    EXPECT_EQ(text(f, "Outizsl3"), "0 ");
    EXPECT_EQ(text(f, "Outant6"), "0/0");  // the newest diastolic value has no systolic one

    row({2026, 3, 1}, "RR_DOWN, RR_UP", {90, 140});
    f->hide();
    f->show();  // shown again: read again
    EXPECT_EQ(text(f, "Outant6"), "90/140");
}

// The typed point becomes the locale's comma and the letter is dropped. In the laboratory input
// the limit of six cuts 12345678 to 123456.
TEST_F(PersDataFormTest, InputsKeepADecimalNumberOfTheWorkstation)
{
    TPersDataForm* f = open();
    f->BitBtn1->click();
    auto* height = child<QLineEdit>(f, "Iant1");
    test::typeInto(height, "36.6x");
    EXPECT_EQ(height->text(), "36,6");
    auto* lab = child<QLineEdit>(f, "Ize1");
    test::typeInto(lab, "12345678");
    EXPECT_EQ(lab->text(), "123456");
}

// Each input is judged by itself: "8a1" and "1,2,0" bring one message each, while 176 and 5,4 are
// still stored.
TEST_F(PersDataFormTest, SaveStoresTheGoodValuesNamesTheBadOnesAndAppendsANewDatesHeight)
{
    TPersDataForm* f = open();
    child<QLineEdit>(f, "Iant1")->setText("176");
    child<QLineEdit>(f, "Iant2")->setText("8a1");  // pasted with a letter inside
    child<QLineEdit>(f, "Ize4")->setText("5,4");
    child<QLineEdit>(f, "Iant7")->setText("1,2,0");
    f->BitBtn3->click();
    EXPECT_EQ(messages.texts(), (QStringList{"Невалидна стойност за тегло!", "Невалидна стойност за систолично кръвно!"}));
    EXPECT_EQ(messages.records.front().caption, "Внимание!");
    EXPECT_EQ(findings, " Ръст :176");
    EXPECT_FLOAT_EQ(peek("SELECT BLOOD_SHUGAR FROM PATHVALUES WHERE PATIENT_ID = 40").toFloat(), 5.4f);
    // A refused value leaves its column NULL, not 0, so it cannot pass for a measurement.
    EXPECT_TRUE(peek("SELECT WEIGHT FROM PATHVALUES WHERE PATIENT_ID = 40").isNull());
    EXPECT_EQ(child<QLineEdit>(f, "Iant2")->text(), "8a1");  // the inputs keep their text
    EXPECT_EQ(text(f, "Outant1"), "0 см.");                  // the labels change at the next show

    // The row of that date is there now: a height saved again only updates it.
    messages.records.clear();
    // The two bad inputs are emptied because an empty input counts as not entered and brings no
    // message.
    child<QLineEdit>(f, "Iant2")->clear();
    child<QLineEdit>(f, "Iant7")->clear();
    child<QLineEdit>(f, "Iant1")->setText("177");
    f->BitBtn3->click();
    EXPECT_TRUE(messages.records.empty());
    // Still 176: only the save that creates the date's row reports the height.
    EXPECT_EQ(findings, " Ръст :176");
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PATHVALUES").toInt(), 1);
}

// Without an owner the callback is not called, although it is set and a new date's height is
// saved; the height is stored all the same. This window has no owner to delete it, so the test
// does.
TEST_F(PersDataFormTest, AnOwnerGoneMeanwhileGetsNothingAndNothingFails)
{
    TPersDataForm* f = new TPersDataForm(dm.SanvoroDB, nullptr);
    f->PatientId = QStringLiteral("40");
    f->ObservDate = QStringLiteral("12.03.2026");
    f->appendFindings = [this](const QString& text) { findings += text; };
    f->show();
    child<QLineEdit>(f, "Iant1")->setText("150");
    f->BitBtn3->click();
    EXPECT_TRUE(findings.isEmpty());
    EXPECT_TRUE(messages.records.empty());
    EXPECT_FLOAT_EQ(peek("SELECT HEIGHT FROM PATHVALUES WHERE PATIENT_ID = 40").toFloat(), 150.f);
    delete f;

    // Every input empty: nothing said, nothing written.
    TPersDataForm* g = open(QStringLiteral("13.03.2026"));
    g->BitBtn3->click();
    EXPECT_TRUE(messages.records.empty());
    // The one row is from the first window's save; 13.03.2026 got none.
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PATHVALUES").toInt(), 1);
}

TEST_F(PersDataFormTest, TheFrameFlashesThreeTimesWhileAnInputGroupShows)
{
    TPersDataForm* f = open();
    // The counter is static and shared by all windows, so a known start is needed.
    TPersDataForm::FlashCount = 0;
    f->Label2MouseMove();
    EXPECT_FALSE(f->BevelFlashTimer->isActive());  // no inputs shown yet
    f->BitBtn2->click();
    f->Label2MouseMove();
    EXPECT_TRUE(f->BevelFlashTimer->isActive());
    QStringList states;
    for (int i = 0; i < 6; ++i) {
        // The handler is called directly and no event loop runs here, so the timer adds no ticks
        // of its own. Six calls make three flashes, and the last one stops the timer and resets
        // the counter.
        f->BevelFlashTimerTimer();
        states << (f->Bevel1->isVisible() ? "shown" : "hidden");
    }
    EXPECT_EQ(states, (QStringList{"shown", "hidden", "shown", "hidden", "shown", "hidden"}));
    EXPECT_FALSE(f->BevelFlashTimer->isActive());
    EXPECT_EQ(TPersDataForm::FlashCount, 0);
}

// The rows are inserted out of date order on purpose, and the one of 07.01.2025 has no weight. The
// weight chart must sort them, skip that row and number the points 0, 1, 2 instead of spacing them
// by date.
TEST_F(PersDataFormTest, ChartsDrawTheHistoryOldestFirstAndWidenTheWindow)
{
    row({2026, 3, 1}, "WEIGHT, RR_DOWN, RR_UP", {79, 85, 135});
    row({2024, 5, 2}, "WEIGHT, RR_DOWN", {82, 90});
    row({2025, 1, 7}, "HEIGHT", {170});
    row({2025, 1, 8}, "WEIGHT, RR_DOWN, RR_UP", {81.5, 80, 125});
    TPersDataForm* f = open();
    f->BitBtn1->click();
    child<QPushButton>(f, "BitBtn45")->click();  // weight
    EXPECT_EQ(f->width(), TPersDataForm::ChartWidth);
    ASSERT_NE(f->Chart1, nullptr);
    EXPECT_TRUE(f->Chart1->isVisible());
    EXPECT_TRUE(f->BitBtn42->isVisible());
    EXPECT_EQ(f->Chart1->chart()->title(), "Тегло");
    ASSERT_EQ(f->Series1->count(), 3);
    EXPECT_EQ(f->Series1->at(0), QPointF(0, 82));
    EXPECT_EQ(f->Series1->at(1), QPointF(1, 81.5));
    EXPECT_EQ(f->Series1->at(2), QPointF(2, 79));
    EXPECT_EQ(legend(f), (QStringList{"02.05.2024   82", "08.01.2025   81,5", "01.03.2026   79"}));

    // Blood pressure: two lines, only the rows with both values.
    child<QPushButton>(f, "BitBtn43")->click();
    EXPECT_EQ(f->Chart1->chart()->title(), "Кръвно налягане");
    // The row of 02.05.2024 has no systolic value and drops out, leaving 80/125 and 85/135.
    EXPECT_EQ(f->Series1->count(), 2);
    EXPECT_EQ(f->Series2->count(), 2);
    EXPECT_EQ(f->Series2->at(1), QPointF(1, 135));
    EXPECT_EQ(legend(f).size(), 2);
    EXPECT_TRUE(legend(f).back().endsWith("85/135"));

    // Another value after it: one line only.
    child<QPushButton>(f, "BitBtn44")->click();  // height
    EXPECT_EQ(f->Series1->count(), 1);
    // The second line must be emptied, or the pressure points would stay beside the height.
    EXPECT_EQ(f->Series2->count(), 0);

    // A value never measured: the title and no points.
    child<QPushButton>(f, "BitBtn41")->click();
    EXPECT_EQ(f->Chart1->chart()->title(), "Фибриноген");
    EXPECT_EQ(f->Series1->count(), 0);

    f->BitBtn42->click();
    EXPECT_EQ(f->width(), TPersDataForm::NormalWidth);
    EXPECT_FALSE(f->Chart1->isVisible());
    EXPECT_TRUE(child<QLabel>(f, "Outant2")->isVisible());
}

}  // namespace
