// The patient's registers and programmes reached from one examination window: the summary link places, names,
// fills and starts fading the summary for the sheet's patient (and refuses without one), and a new questionnaire
// card opened from the window takes the patient's age on the examination date and the sex, Latin letter included.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include "RegisterFixture.h"
#include "examination/ExamControls.h"
#include "examination/InformationForm.h"
#include "platform/db/Database.h"
#include "registers/AnketList.h"
#include "registers/AnketRules.h"
#include "shell/CommonVar.h"
#include "shell/MainForm.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString kEgn = QStringLiteral("8512151234");

class ProgrammesFromExamTest : public RegisterTest {
protected:
    void SetUp() override
    {
        RegisterTest::SetUp();
        seedPracticeWithPatient(kEgn);
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (41, 'E10.5', 'Диабет', 'Д')");
        const QString path = home.file(QStringLiteral("docs.gdb"));
        test::createTestDatabase(path, QStringLiteral("documents"));
        docs.connect(path);
        questionnaireDocuments = [this] { return &docs; };
        auto& r = FormRegistry::instance();
        r.registerFactory(QStringLiteral("MainForm"), [] { return new TMainForm; });
        r.registerFactory(QStringLiteral("InformationForm"), [] {
            return new TInformationForm(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
        });
        r.createRow(1);
        r.createRow(56);
        main = r.get<TMainForm>(QStringLiteral("MainForm"));
        summary = r.get<TInformationForm>(QStringLiteral("InformationForm"));
        ASSERT_TRUE(main && summary);
    }
    void TearDown() override
    {
        questionnaireDocuments = nullptr;
        RegisterTest::TearDown();
        docs.disconnect();
    }
    TMDIChild* windowOfPatient(const QDate& examDate = QDate::currentDate())
    {
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        typeInto(child<QLineEdit>(w, "Edit1"), kEgn);
        w->DateTimePicker1->setDate(examDate);
        return w;
    }
    TAnketList* cardOf(TMDIChild* w) const
    {
        return qobject_cast<TAnketList*>(w->findChild<QWidget*>(QStringLiteral("AnketList1"), Qt::FindDirectChildrenOnly));
    }
    db::Database docs;
    TMainForm* main = nullptr;
    TInformationForm* summary = nullptr;
};

TEST_F(ProgrammesFromExamTest, TheSummaryLinkShowsTheSheetsPatientAndStartsFading)
{
    CommonVar.CurrentYear = quint16(QDate::currentDate().year());
    execute("INSERT INTO DISP_PATIENTS (DISP_ID, PATH_ID, MKB_ID, BEGDATE) VALUES (0, 40, 41, '2020-01-01')");
    main->setGeometry(100, 80, 1200, 800);
    main->show();

    // A window without a patient: the message, and the summary stays closed.
    TMDIChild* empty = TMDIChild::CreateExamWindow(nullptr, &dm);
    auto* link = child<TClickLabel>(empty, "ProgrLabel");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), "Извършени прегледи по медицински програми >>");
    emit link->clicked();
    EXPECT_EQ(messages.texts(), QStringList{"Няма избран пациент!"});
    EXPECT_EQ(messages.records.front().caption, "Внимание!");
    EXPECT_FALSE(summary->isVisible());

    messages.records.clear();
    TMDIChild* w = windowOfPatient();
    const int sheetsBefore = peek("SELECT COUNT(*) FROM AMBULATLIST").toInt();
    summary->PageControl1->setCurrentIndex(2);
    emit child<TClickLabel>(w, "ProgrLabel")->clicked();
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(summary->isVisible());
    EXPECT_EQ(summary->Label1->text(), "ИВАН ПЕТРОВ ИВАНОВ");
    EXPECT_EQ(summary->PatientKeyText, "40");
    EXPECT_EQ(summary->Memo1->toPlainText(), "E10.5 - Диабет");
    EXPECT_EQ(summary->PageControl1->currentIndex(), 0);
    EXPECT_TRUE(summary->Timer1->isActive());
    EXPECT_EQ(summary->FadeLevel, 200);
    // At the main window's right edge, 50 below its toolbar's top.
    EXPECT_EQ(summary->x(), 100 + 1200 - summary->width() - 20);
    EXPECT_EQ(summary->y(), main->ToolBar2->mapToGlobal(QPoint(0, 0)).y() + 50);
    // Nothing of the sheet is written.
    EXPECT_EQ(peek("SELECT COUNT(*) FROM AMBULATLIST").toInt(), sheetsBefore);
    EXPECT_EQ(w->sheetId(), 0);

    // Fading half-way, then another click: refilled and back at full opacity.
    for (int i = 0; i < 40; ++i) summary->fadeTick();
    emit child<TClickLabel>(w, "ProgrLabel")->clicked();
    EXPECT_EQ(summary->FadeLevel, 200);
    EXPECT_TRUE(summary->Timer1->isActive());
    EXPECT_EQ(summary->TreeView1->topLevelItemCount(), 1);
}

TEST_F(ProgrammesFromExamTest, ANewCardTakesTheAgeOnTheExaminationDateAndTheSex)
{
    // Born 29 February 1960: in a common year the birthday is 1 March. A Latin "M" is a man.
    execute("UPDATE PATIENT SET BORN_DATE = ?, SEX = 'M' WHERE PATIENT_ID = 40", {QDate(1960, 2, 29)});
    entry(40, 41, 1, QDate(2015, 1, 1));
    const std::pair<QDate, const char*> days[] = {{QDate(2023, 2, 28), "62"}, {QDate(2023, 3, 1), "63"},
                                                  {QDate(2024, 2, 28), "63"}, {QDate(2024, 2, 29), "64"},
                                                  {QDate(2024, 3, 1), "64"}};
    for (auto [day, age] : days) {
        const std::string at = day.toString(Qt::ISODate).toStdString();
        TMDIChild* w = windowOfPatient(day);
        w->AnketLabelClick();
        TAnketList* card = cardOf(w);
        ASSERT_NE(card, nullptr) << at;
        EXPECT_EQ(card->boxes.value("YEARS_OLD")->text(), age) << at;
        for (const char* womanOnly : {"DIABETPREGNANT", "PLODOVER4", "POLIKISTOZA"})
            EXPECT_FALSE(card->flags.value(QLatin1String(womanOnly))->isEnabled()) << womanOnly;
        for (const QString& flag : anketrules::newCardFlags()) {
            if (QCheckBox* box = card->flags.value(flag)) {
                EXPECT_EQ(box->isChecked(), flag == "DIABET") << flag.toStdString() << " " << at;
            }
        }
        deleteTopLevelWindows<TMDIChild>();  // the next date in a window of its own
    }
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
}

}  // namespace
