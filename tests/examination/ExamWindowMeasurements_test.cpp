// "Данни от изследванията и антропометрични данни" in the examination window: without a patient it says so; with
// one it opens the measurements window for the sheet's patient and date, a new one at each press, and a height
// that starts the date's row lands in the sheet's findings.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "examination/ExamFixture.h"
#include "examination/ExamWindow.h"
#include "patients/PersDataForm.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString kEgn = QStringLiteral("8512151234");

class ExamWindowMeasurementsTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
        seedPracticeWithPatient(kEgn);
    }
    void TearDown() override
    {
        ExamWindowTestBase::TearDown();
        QLocale::setDefault(previousLocale_);
    }
    const QLocale previousLocale_;
    static TPersDataForm* measurements(TMDIChild* w)
    {
        return w->findChild<TPersDataForm*>(QStringLiteral("PathIzslData"), Qt::FindDirectChildrenOnly);
    }
};

TEST_F(ExamWindowMeasurementsTest, WithoutAPatientTheButtonSaysSo)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    child<QPushButton>(w, "BitBtn61")->click();
    EXPECT_EQ(messages.texts(), QStringList{"Не е въведен кой е пациента!"});
    EXPECT_EQ(messages.records.front().caption, "Внимание!");
    EXPECT_EQ(measurements(w), nullptr);
}

TEST_F(ExamWindowMeasurementsTest, OpensForTheSheetsPatientAndDateAndTheHeightReachesTheFindings)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    typeInto(child<QLineEdit>(w, "Edit1"), kEgn);
    child<QPlainTextEdit>(w, "DBMemo3")->setPlainText(QStringLiteral("ПКК в норма."));
    child<QDateEdit>(w, "DateTimePicker1")->setDate(QDate(2026, 3, 12));
    auto* button = child<QPushButton>(w, "BitBtn61");
    EXPECT_EQ(button->text(), "Данни от изследванията и антропометрични данни");
    button->click();

    QPointer<TPersDataForm> first = measurements(w);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->PatientId, "40");
    EXPECT_EQ(first->ObservDate, "12.03.2026");
    EXPECT_EQ(first->Owner.data(), w);
    EXPECT_EQ(first->Label149->text(), "ИВАН ПЕТРОВ ИВАНОВ");

    // Rebuilt at each press: the older window goes with what was typed into it.
    child<QLineEdit>(first, "Iant2")->setText("99");
    button->click();
    EXPECT_TRUE(first.isNull());
    TPersDataForm* f = measurements(w);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(child<QLineEdit>(f, "Iant2")->text().isEmpty());

    child<QLineEdit>(f, "Iant1")->setText("176,5");
    f->BitBtn3->click();
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(w->fieldValue("OBSERV_DESCR").toString(), "ПКК в норма. Ръст :176,5");
    EXPECT_EQ(child<QPlainTextEdit>(w, "DBMemo3")->toPlainText(), "ПКК в норма. Ръст :176,5");
    EXPECT_EQ(peek("SELECT OBSERV_DATA FROM PATHVALUES WHERE PATIENT_ID = 40").toDate(), QDate(2026, 3, 12));

    // The examination window takes its measurements window with it.
    QPointer<TPersDataForm> last = f;
    delete w;
    EXPECT_TRUE(last.isNull());
}

}  // namespace
