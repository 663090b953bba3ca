// Choosing diagnoses in the examination window over the shipped ICD-10 sample: the lead diagnosis with its copy
// offers and visit-purpose defaults, primary or secondary visit on leaving the box, accompanying diagnoses, the
// risk-group and maternal-programme checks, the code/name switch of the lists, the clearing labels, the ICD tree
// and the search by name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <QTest>
#include <QTimer>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <QTreeWidget>

#include "examination/ExamControls.h"
#include "examination/ExamWindow.h"
#include "examination/LocalCodes.h"
#include "examination/MkbChoose.h"
#include "examination/MkbSelectForm.h"
#include "examination/TimeRuler.h"
#include "patients/DiagnosisSample.h"
#include "platform/localdb/LocalTable.h"
#include "shell/LocalCache.h"
#include "examination/ExamFixture.h"
#include "fixtures/Timing.h"
#include "shell/FormRegistry.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString kKnownEgn = QStringLiteral("8512151234");

class DiagnosisChoiceTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        const DiagnosisSampleResult loaded = DiagnosisSample::loadInto(dm.SanvoroDB);
        ASSERT_GT(loaded.codes, 300);
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME) VALUES (40, ?, 'МАРИЯ', 'ИВАНОВА', "
                "'ПЕТРОВА')",
                {kKnownEgn});
        execute("INSERT INTO CODECOMMONPROGRAMS (COMMPROG_ID, COMMPROG_CODE, COMMPROG_NAME) VALUES (0, '01', ?)",
                {QStringLiteral("Майчино здравеопазване")});
        execute("INSERT INTO CODECOMMONPROGRAMS (COMMPROG_ID, COMMPROG_CODE, COMMPROG_NAME) VALUES (0, '02', ?)",
                {QStringLiteral("Детско здравеопазване")});
        refillLocalCache();
        CommonVar.DoctorId = 0;
    }
    int mkb(const char* code) { return peek("SELECT MKB_ID FROM MKB_CODE WHERE MKB_CODE = ?", {QString::fromUtf8(code)}).toInt(); }
    QString nameOf(const char* code)
    {
        return peek("SELECT DESEAS_NAME FROM MKB_CODE WHERE MKB_CODE = ?", {QString::fromUtf8(code)}).toString();
    }
    // A new sheet of the known patient.
    TMDIChild* newSheet()
    {
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        typeInto(child<QLineEdit>(w, "Edit1"), kKnownEgn);
        messages.records.clear();
        return w;
    }
    void choose(TMDIChild* w, const char* box, const char* code)
    {
        child<TDBLookupComboBox>(w, box)->acceptKey(mkb(code));
    }
    int savedSheet(const char* code, const QDate& date, int dispensary = 0)
    {
        execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, LEAD_MKB, OBSERV_DATA, OBSERV_TIME, ANAMNEZA, "
                "REAL_CONDIT, TERAPY, OBSERV_DESCR, DISP_OBS, ATTEND_ILL_1, ATTEND_MKB_1) VALUES (0, 40, ?, ?, '09:00', "
                "'главоболие', 'RR 160/100', 'Амлодипин 5 мг', 'ЕКГ', ?, 'диабет', ?)",
                {mkb(code), date, dispensary, mkb("E11.9")});
        return peek("SELECT MAX(AMBULLIST_ID) FROM AMBULATLIST").toInt();
    }
    static void clickAt(QWidget* w)
    {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
};

TEST_F(DiagnosisChoiceTest, ALeadDiagnosisBeforeThePatientIsUndone)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    choose(w, "DBLookupComboBox14", "I10");
    EXPECT_EQ(messages.texts(), QStringList{"Първо въведете данните за пациента!"});
    EXPECT_EQ(messages.records[0].caption, "Внимание");
    EXPECT_TRUE(w->fieldValue("LEAD_MKB").isNull());
    EXPECT_EQ(child<QComboBox>(w, "DBLookupComboBox14")->currentIndex(), 0);
}

TEST_F(DiagnosisChoiceTest, TheLeadCodeFillsTheTextAndTheVisitPurpose)
{
    struct Case {
        const char* code;
        QVariantMap expected;
        QString subKind;
        int prophylaxisChecks;
    } cases[] = {
        {"Z00.0",
         {{"AMBULAT_OBS", 1}, {"PROFILAKT_OBS", 1}, {"KONSULT_OBS", 0}, {"NOT_DISPANS_18", 1}, {"COMMPROG_NUM", "01"}},
         "първичен", 1},
        {"Z00.2",
         {{"AMBULAT_OBS", 1}, {"PROFILAKT_OBS", 1}, {"KONSULT_OBS", 0}, {"NOT_DISPANS_18", 0}, {"COMMPROG_NUM", "02"}},
         "първичен", 1},
        {"J06.9", {{"KONSULT_OBS", 1}, {"PROFILAKT_OBS", 0}, {"NOT_DISPANS_18", 0}, {"COMMPROG_NUM", "01"}}, "", 0},
    };
    for (const Case& c : cases) {
        TMDIChild* w = newSheet();
        w->setFieldValue("COMMPROG_NUM", "01");  // what the doctor marked before stays, unless the code is a child's
        int checks = 0;
        QObject::connect(w, &TMDIChild::prophylaxisCheckDue, [&checks] { ++checks; });
        choose(w, "DBLookupComboBox14", c.code);
        EXPECT_TRUE(messages.records.empty()) << c.code;
        EXPECT_EQ(w->fieldValue("LEAD_MKB").toInt(), mkb(c.code)) << c.code;
        EXPECT_EQ(w->fieldValue("LEADING_DIAG").toString(), nameOf(c.code) + ". ") << c.code;
        EXPECT_EQ(child<QPlainTextEdit>(w, "DBMemo5")->toPlainText(), nameOf(c.code) + ". ") << c.code;
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            EXPECT_EQ(w->fieldValue(it.key()).toString(), it.value().toString()) << c.code << " " << it.key().toStdString();
        EXPECT_EQ(w->fieldValue("AMB_OBS_SUB").toString(), c.subKind) << c.code;
        EXPECT_EQ(child<QComboBox>(w, "DBComboBox2")->currentText(), c.subKind) << c.code;
        EXPECT_EQ(checks, c.prophylaxisChecks) << c.code;
    }
}

TEST_F(DiagnosisChoiceTest, TheLastExaminationOfTheDiagnosisIsOfferedQuestionByQuestion)
{
    savedSheet("I10", QDate::currentDate().addDays(-30), 1);
    TMDIChild* w = newSheet();
    w->setFieldValue("ANAMNEZA", "нова анамнеза");
    int dispensary = 0;
    QObject::connect(w, &TMDIChild::dispensaryViewsDue, [&dispensary] { ++dispensary; });
    messages.answers = {true, false, true, true, true, true};
    choose(w, "DBLookupComboBox14", "I10");
    EXPECT_EQ(messages.texts(),
              (QStringList{"Желаете ли да бъде поставена анамнезата от последния преглед?",
                           "Желаете ли да бъде поставено обективното състояние от последния преглед?",
                           "Желаете ли да бъде поставена терапията от последния преглед?",
                           "Желаете ли да бъдат поставени изследванията от последния преглед?",
                           "Желаете ли да бъдат поставени съпътстващите заболявания от последния преглед?",
                           "Желаете ли да бъде поставена опция (диспансерен) от последния преглед?"}));
    for (const auto& r : messages.records) EXPECT_EQ(r.caption, "Внимание");
    EXPECT_EQ(w->fieldValue("ANAMNEZA").toString(), "главоболие");
    EXPECT_TRUE(w->fieldValue("REAL_CONDIT").isNull());
    EXPECT_EQ(w->fieldValue("TERAPY").toString(), "Амлодипин 5 мг");
    EXPECT_EQ(child<QPlainTextEdit>(w, "DBMemo4")->toPlainText(), "Амлодипин 5 мг");
    EXPECT_EQ(w->fieldValue("OBSERV_DESCR").toString(), "ЕКГ");
    EXPECT_EQ(w->fieldValue("ATTEND_ILL_1").toString(), "диабет");
    EXPECT_EQ(w->fieldValue("ATTEND_MKB_1").toInt(), mkb("E11.9"));
    EXPECT_EQ(child<QComboBox>(w, "DBLookupComboBox10")->currentText(), "E11.9");
    EXPECT_EQ(w->fieldValue("DISP_OBS").toInt(), 1);
    EXPECT_EQ(dispensary, 1);

    // With the copy questions switched off only the dispensary offer comes.
    CommonVar.HelpQueryOn = true;
    TMDIChild* quiet = newSheet();
    messages.answers = {false};
    choose(quiet, "DBLookupComboBox14", "I10");
    EXPECT_EQ(messages.texts(), QStringList{"Желаете ли да бъде поставена опция (диспансерен) от последния преглед?"});
    EXPECT_EQ(quiet->fieldValue("DISP_OBS").toInt(), 0);
    // Another diagnosis has no last examination.
    messages.records.clear();
    choose(quiet, "DBLookupComboBox14", "J06.9");
    EXPECT_TRUE(messages.records.empty());
}

TEST_F(DiagnosisChoiceTest, LeavingTheLeadBoxDecidesPrimaryOrSecondary)
{
    CommonVar.HelpQueryOn = true;
    savedSheet("I10", QDate::currentDate().addDays(-30));
    savedSheet("Z00.0", QDate::currentDate().addDays(-400));
    struct Case {
        const char* code;
        const char* kind;
    } cases[] = {{"I10", "вторичен"}, {"J06.9", "първичен"}, {"Z00.0", "първичен"}};
    for (const Case& c : cases) {
        TMDIChild* w = newSheet();
        child<TDBLookupComboBox>(w, "DBLookupComboBox14")->setKeyValue(mkb(c.code));  // chosen, list not yet closed
        w->DBLookupComboBox14Exit();
        EXPECT_EQ(w->fieldValue("AMB_OBS_SUB").toString(), QString::fromUtf8(c.kind)) << c.code;
    }
    // A kind already set stays; a specialist's sheet, or one reopened, is left alone.
    TMDIChild* set = newSheet();
    set->setFieldValue("AMB_OBS_SUB", "първичен");
    set->setFieldValue("LEAD_MKB", mkb("I10"));
    set->DBLookupComboBox14Exit();
    EXPECT_EQ(set->fieldValue("AMB_OBS_SUB").toString(), "първичен");
    CommonVar.IsSpecialist = true;
    TMDIChild* specialist = newSheet();
    specialist->setFieldValue("LEAD_MKB", mkb("I10"));
    specialist->DBLookupComboBox14Exit();
    EXPECT_TRUE(specialist->fieldValue("AMB_OBS_SUB").isNull());
    CommonVar.IsSpecialist = false;

    // Without a code what the doctor typed as the diagnosis stays.
    TMDIChild* typed = newSheet();
    child<QPlainTextEdit>(typed, "DBMemo5")->setPlainText("Хипертония, неуточнена");
    typed->DBLookupComboBox14Exit();
    EXPECT_EQ(typed->fieldValue("LEADING_DIAG").toString(), "Хипертония, неуточнена");
    EXPECT_TRUE(typed->fieldValue("AMB_OBS_SUB").isNull());
}

TEST_F(DiagnosisChoiceTest, AccompanyingDiagnosesTakeTheirNameAndClearAsAWhole)
{
    TMDIChild* w = newSheet();
    choose(w, "DBLookupComboBox11", "J44.0");
    const QString name = nameOf("J44.0");
    ASSERT_GT(name.size(), 44);
    EXPECT_EQ(w->fieldValue("ATTEND_MKB_2").toInt(), mkb("J44.0"));
    EXPECT_EQ(w->fieldValue("ATTEND_ILL_2").toString(), name.left(44));  // the column holds 44 characters
    EXPECT_EQ(child<QLineEdit>(w, "DBEdit3")->text(), name.left(44));
    choose(w, "DBLookupComboBox23", "E11.9");
    EXPECT_EQ(w->fieldValue("ATTEND_SECMKB_2").toInt(), mkb("E11.9"));
    EXPECT_TRUE(messages.records.empty());

    child<TClickLabel>(w, "Label66")->clicked();
    for (const char* column : {"ATTEND_MKB_2", "ATTEND_ILL_2", "ATTEND_SECMKB_2"})
        EXPECT_TRUE(w->fieldValue(column).isNull()) << column;
    EXPECT_EQ(child<QComboBox>(w, "DBLookupComboBox11")->currentIndex(), 0);
    EXPECT_TRUE(child<QLineEdit>(w, "DBEdit3")->text().isEmpty());

    w->setFieldValue("SEC_LEAD_MKB", mkb("E11.9"));
    child<TClickLabel>(w, "Label110")->doubleClicked();
    EXPECT_TRUE(w->fieldValue("SEC_LEAD_MKB").isNull());
}

TEST_F(DiagnosisChoiceTest, TheRiskGroupMarkBelongsToAScreeningCode)
{
    struct Case {
        bool specialist;
        const char* lead;  // null: none
        bool warned;
    } cases[] = {{false, "Z13.6", false}, {false, "I10", true}, {false, nullptr, true}, {true, "I10", false}};
    for (const Case& c : cases) {
        CommonVar.IsSpecialist = c.specialist;
        CommonVar.HelpQueryOn = true;
        TMDIChild* w = newSheet();
        w->show();
        if (c.lead) choose(w, "DBLookupComboBox14", c.lead);
        messages.records.clear();
        auto* mark = child<QCheckBox>(w, "DBCheckBox33");
        clickAt(mark);
        EXPECT_TRUE(mark->isChecked());
        EXPECT_EQ(w->fieldValue("RISKGROUP").toInt(), 1);
        EXPECT_EQ(!messages.records.empty(), c.warned) << (c.lead ? c.lead : "none");
        if (c.warned) {
            EXPECT_EQ(messages.records[0].caption, "Внимание!");
            EXPECT_EQ(messages.records[0].text, "Не можете да извършвате профилактичен преглед на лице от рискова група "
                                                "по избраното водещо заболяване!");
        }
        EXPECT_TRUE(w->RiskGroupOffer);  // released over the ticked mark
    }
    // Ticked by the keyboard: no offer of the risk-group workbook.
    CommonVar.IsSpecialist = false;
    TMDIChild* w = newSheet();
    child<QCheckBox>(w, "DBCheckBox33")->click();
    EXPECT_FALSE(w->RiskGroupOffer);
}

TEST_F(DiagnosisChoiceTest, TheMaternalProgrammeBelongsToAPregnancyCode)
{
    execute("INSERT INTO PREGAN (PREG_ID, PATIENT_ID, DATE_REG_PREGAN) VALUES (0, 40, ?)", {QDate(2024, 2, 1)});
    CommonVar.HelpQueryOn = true;
    struct Case {
        bool specialist;
        const char* lead;
        bool warned;
    } cases[] = {{false, "Z34.0", false}, {false, "I10", true}, {true, "Z35.9", false}, {true, "Z00.0", true}};
    for (const Case& c : cases) {
        CommonVar.IsSpecialist = c.specialist;
        TMDIChild* w = newSheet();
        choose(w, "DBLookupComboBox14", c.lead);
        messages.records.clear();
        child<TDBLookupComboBox>(w, "Cbox1")->acceptKey("01");
        EXPECT_EQ(w->fieldValue("COMMPROG_NUM").toString(), "01") << c.lead;
        EXPECT_EQ(!messages.records.empty(), c.warned) << c.lead;
        if (c.warned) {
            EXPECT_EQ(messages.records[0].text,
                      "Не можете да извършвате преглед по програма Майчино здравеопазване по избраното водещо заболяване!");
        }
        // The patient's registered pregnancies are read anew.
        EXPECT_EQ(child<QComboBox>(w, "DBLookupComboBox32")->count(), 1);
        EXPECT_EQ(child<QComboBox>(w, "DBLookupComboBox32")->itemText(0), "01.02.2024");
    }
}

// A key pressed as the doctor presses it: on the box while its list is closed, on the list once it is open.
void pressKey(TDBLookupComboBox* box, int key, const QString& text = {})
{
    QWidget* to = box->view()->isVisible() ? static_cast<QWidget*>(box->view()) : box;
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &up);
}
void typeCode(TDBLookupComboBox* box, const QString& typed)
{
    for (QChar c : typed) pressKey(box, c.toUpper().unicode(), QString(c));
}

// A code typed into a diagnosis box is the code chosen, or the box says why not and keeps what it held: a code no
// longer in force is named as such, one never listed as not in the list, and no neighbour is ever taken in its place,
// however slowly the code is typed.
TEST_F(DiagnosisChoiceTest, ATypedCodeIsTakenAsTypedOrRefusedWithAWord)
{
    execute("UPDATE MKB_CODE SET ACTIVE_MKB = ? WHERE MKB_CODE = 'J20.9'", {QStringLiteral("Н")});
    refillLocalCache();
    const QString retired = QStringLiteral("Кодът J20.9 е неактивен: списъкът МКБ-10 в сила вече не го съдържа (%1). "
                                           "Изберете активен код.")
                                .arg(nameOf("J20.9"));
    struct Case {
        const char* what;
        const char* box;
        QString typed;
        const char* chosen;  // null: refused, the box keeps I10
        QString message;
    };
    const Case cases[] = {
        {"a listed code", "DBLookupComboBox14", "J06.9", "J06.9", {}},
        {"in small letters", "DBLookupComboBox14", "j06.9", "J06.9", {}},
        {"a code no longer in force", "DBLookupComboBox14", "J20.9", nullptr, retired},
        {"a code never listed", "DBLookupComboBox14", "J20.8",  nullptr,
         QStringLiteral("Кодът J20.8 не е в списъка на диагнозите (МКБ-10).")},
        {"an accompanying diagnosis", "DBLookupComboBox10", "J20.8", nullptr,
         QStringLiteral("Кодът J20.8 не е в списъка на диагнозите (МКБ-10).")},
        {"typed, taken back and typed again", "DBLookupComboBox14", "J20.8", "J21.9", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMDIChild* w = newSheet();
        auto* box = child<TDBLookupComboBox>(w, c.box);
        box->acceptKey(mkb("I10"));
        QApplication::sendPostedEvents();
        messages.records.clear();
        box->setFocus();
        typeCode(box, c.typed);
        if (QLatin1String(c.what).startsWith(QLatin1String("typed, taken back"))) {
            pressKey(box, Qt::Key_Backspace);
            pressKey(box, Qt::Key_Backspace);
            pressKey(box, Qt::Key_Backspace);
            typeCode(box, "1.9");
        }
        pressKey(box, Qt::Key_Return);
        QApplication::sendPostedEvents();
        EXPECT_FALSE(box->view()->isVisible());
        EXPECT_EQ(box->keyValue().toInt(), mkb(c.chosen ? c.chosen : "I10"));
        EXPECT_EQ(box->currentText().toStdString(), c.chosen ? c.chosen : "I10");
        EXPECT_EQ(messages.texts().join('\n').toStdString(), c.message.toStdString());
    }
}

// The list a typed code opens lies below its box, above it, or beside it, wherever the box stands on the screen;
// never over it: a click where the box was hits no row, and the box keeps what it held.
TEST_F(DiagnosisChoiceTest, TheCodeListOpensOffItsBoxAndAClickWhereTheBoxWasPicksNothing)
{
    TMDIChild* w = newSheet();
    w->resize(1000, 700);
    w->show();
    auto* box = child<TDBLookupComboBox>(w, "DBLookupComboBox14");
    box->acceptKey(mkb("I10"));
    QApplication::sendPostedEvents();
    const QRect screen = box->screen()->availableGeometry();
    // The box near the top, in the middle and near the bottom of the screen.
    for (const int boxTop : {screen.top() + 20, screen.center().y(), screen.bottom() - 40}) {
        SCOPED_TRACE(boxTop);
        w->move(w->pos() + QPoint(0, boxTop - box->mapToGlobal(QPoint(0, 0)).y()));
        QApplication::processEvents();
        box->setFocus();
        typeCode(box, "J06");
        ASSERT_TRUE(box->view()->isVisible());
        const QRect boxArea(box->mapToGlobal(QPoint(0, 0)), box->size());
        const QRect list = box->view()->window()->geometry();
        EXPECT_FALSE(list.intersects(boxArea)) << "list " << list.top() << "-" << list.bottom() << ", box "
                                               << boxArea.top() << "-" << boxArea.bottom();
        EXPECT_GE(list.height(), box->view()->sizeHintForRow(0) * 4);
        const QPoint where = box->view()->viewport()->mapFromGlobal(boxArea.center());
        EXPECT_FALSE(box->view()->viewport()->rect().contains(where));
        QTest::mouseClick(box->view()->viewport(), Qt::LeftButton, {}, where);
        QApplication::sendPostedEvents();
        pressKey(box, Qt::Key_Escape);
        QApplication::sendPostedEvents();
        EXPECT_FALSE(box->view()->isVisible());
        EXPECT_EQ(box->currentText(), "I10");
        EXPECT_EQ(w->fieldValue("LEAD_MKB").toInt(), mkb("I10"));
    }
}

TEST_F(DiagnosisChoiceTest, TheListsShowCodesOrNames)
{
    TMDIChild* w = newSheet();
    choose(w, "DBLookupComboBox11", "I10");
    choose(w, "DBLookupComboBox14", "J06.9");
    auto* label = child<QLabel>(w, "Label46");
    EXPECT_EQ(label->text(), "МКБ");
    child<TClickLabel>(w, "Label46")->clicked();
    EXPECT_EQ(label->text(), "Забол.");
    EXPECT_EQ(w->MKBQu->order(), TMkbQuery::Order::ByName);
    EXPECT_EQ(child<QComboBox>(w, "DBLookupComboBox11")->currentText(), nameOf("I10"));
    // Every box follows the new order and still shows its own diagnosis; the lead box shows its code.
    EXPECT_EQ(child<QComboBox>(w, "DBLookupComboBox14")->currentText(), "J06.9");
    EXPECT_EQ(w->fieldValue("LEAD_MKB").toInt(), mkb("J06.9"));
    EXPECT_TRUE(w->MKBQu->rowAt(1).name <= w->MKBQu->rowAt(2).name);
    EXPECT_TRUE(child(w, "DBLookupComboBox11")->isEnabled());
    child<TClickLabel>(w, "Label46")->clicked();
    EXPECT_EQ(label->text(), "Код");
    EXPECT_EQ(child<QComboBox>(w, "DBLookupComboBox11")->currentText(), "I10");
    EXPECT_EQ(w->MKBQu->order(), TMkbQuery::Order::ByCode);
}

TEST_F(DiagnosisChoiceTest, TheTreeFillsTheBoxItWasOpenedFor)
{
    CommonVar.HelpQueryOn = true;
    execute("UPDATE COMMONDATA SET DEFAULT_MKB_GROUP = ?", {QStringLiteral("Болести на органите на кръвообращението (I00–I99)")});
    TMDIChild* w = newSheet();
    child<TClickLabel>(w, "Image28")->clicked();
    TMKBChoose* tree = TMKBChoose::shared();
    ASSERT_TRUE(tree->isVisible());
    EXPECT_EQ(CommonVar.MkbTargetName, "DBLookupComboBox14");
    EXPECT_EQ(tree->TreeView1->topLevelItemCount(), 22);  // the sample's chapters: every chapter of the list
    // The practice's group is open with its blocks read; the others are closed.
    const auto open = tree->TreeView1->findItems("Болести на органите на кръвообращението (I00–I99)", Qt::MatchExactly);
    ASSERT_EQ(open.size(), 1);
    EXPECT_TRUE(open[0]->isExpanded());
    EXPECT_GT(open[0]->childCount(), 5);
    QTreeWidgetItem* hypertension = nullptr;
    for (int i = 0; i < open[0]->childCount(); ++i)
        if (open[0]->child(i)->text(0).startsWith("Хипертонична болест")) hypertension = open[0]->child(i);
    ASSERT_NE(hypertension, nullptr);
    EXPECT_EQ(hypertension->childCount(), 0);  // read at its first click
    tree->TreeView1Click(hypertension);
    ASSERT_GT(hypertension->childCount(), 3);
    QTreeWidgetItem* code = hypertension->child(0);
    EXPECT_EQ(code->text(0), "Есенциална (първична) хипертония I10");
    EXPECT_EQ(code->data(0, TMKBChoose::KindRole).toInt(), TMKBChoose::CodeNode);

    // A group closes the tree and changes nothing.
    tree->TreeView1DblClick(hypertension);
    EXPECT_FALSE(tree->isVisible());
    EXPECT_TRUE(w->fieldValue("LEAD_MKB").isNull());
    // A code fills the box and runs its close-up.
    child<TClickLabel>(w, "Image28")->clicked();
    tree->TreeView1DblClick(code);
    EXPECT_FALSE(tree->isVisible());
    EXPECT_EQ(w->fieldValue("LEAD_MKB").toInt(), mkb("I10"));
    EXPECT_EQ(w->fieldValue("LEADING_DIAG").toString(), "Есенциална (първична) хипертония. ");

    // An accompanying box's tree fills that box.
    w->OpenTree("DBLookupComboBox13");
    tree->TreeView1DblClick(code);
    EXPECT_EQ(w->fieldValue("ATTEND_MKB_4").toInt(), mkb("I10"));
    EXPECT_EQ(w->fieldValue("ATTEND_ILL_4").toString(), "Есенциална (първична) хипертония");
}

TEST_F(DiagnosisChoiceTest, TheSearchByNameMatchesFromTheSecondLetterOn)
{
    CommonVar.HelpQueryOn = true;
    TMDIChild* w = newSheet();
    child<TClickLabel>(w, "Label93")->clicked();
    auto* form = w->findChild<TMKBSelectForm*>("SelMKBByName");
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->TargetKind, 1);
    auto* edit = child<QLineEdit>(form, "Edit1");
    edit->setText("Х");
    EXPECT_EQ(form->searches(), 0);
    EXPECT_EQ(child<QTreeWidget>(form, "DBLookupListBox1")->topLevelItemCount(), 0);
    edit->setText("Хипер тония");
    EXPECT_EQ(form->searches(), 1);
    ASSERT_FALSE(form->rows().empty());
    int hypertension = -1;
    for (int i = 0; i < static_cast<int>(form->rows().size()); ++i) {
        const MkbRow& r = form->rows()[static_cast<size_t>(i)];
        EXPECT_TRUE(r.name.contains("ипер")) << r.name.toStdString();
        EXPECT_GT(r.name.indexOf("тония"), r.name.indexOf("ипер")) << r.name.toStdString();
        if (r.code == "I10") hypertension = i;
    }
    ASSERT_GE(hypertension, 0);
    const QTreeWidgetItem* shown = child<QTreeWidget>(form, "DBLookupListBox1")->topLevelItem(hypertension);
    EXPECT_EQ(shown->text(0), "I10");
    EXPECT_EQ(shown->text(1), "Есенциална (първична) хипертония");
    QPointer<TMKBSelectForm> guard(form);
    form->DBLookupListBox1Click(hypertension);
    QApplication::sendPostedEvents();  // the window takes the code once the click has returned
    EXPECT_EQ(w->fieldValue("LEAD_MKB").toInt(), mkb("I10"));
    EXPECT_EQ(child<QComboBox>(w, "DBLookupComboBox14")->currentText(), "I10");
    EXPECT_EQ(w->fieldValue("LEADING_DIAG").toString(), "Есенциална (първична) хипертония. ");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());

    // The third accompanying field's label fills that field and its text.
    child<TClickLabel>(w, "Label47")->clicked();
    form = w->findChild<TMKBSelectForm*>("SelMKBByName");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->TargetKind, 5);
    child<QLineEdit>(form, "Edit1")->setText("захарен диабет без");
    ASSERT_FALSE(form->rows().empty());
    form->DBLookupListBox1Click(0);
    QApplication::sendPostedEvents();
    EXPECT_FALSE(w->fieldValue("ATTEND_MKB_3").isNull());
    EXPECT_TRUE(w->fieldValue("ATTEND_ILL_3").toString().contains("диабет"));
}

TEST_F(DiagnosisChoiceTest, TheSearchByNameFindsTheSameWhateverTheCase)
{
    CommonVar.HelpQueryOn = true;
    TMDIChild* w = newSheet();
    child<TClickLabel>(w, "Label93")->clicked();
    auto* form = w->findChild<TMKBSelectForm*>("SelMKBByName");
    ASSERT_NE(form, nullptr);
    auto* edit = child<QLineEdit>(form, "Edit1");
    const auto codes = [form] {
        QStringList found;
        for (const MkbRow& r : form->rows()) found << r.code;
        return found;
    };
    edit->setText("Хипертония");
    const QStringList hypertension = codes();
    EXPECT_EQ(hypertension.size(), 5) << hypertension.join(' ').toStdString();
    EXPECT_TRUE(hypertension.contains("I10"));
    for (const char* typed : {"ХИПЕРТОНИЯ", "хипертония", "ХиПеРтОнИя", "xИПЕРТОНИЯ"}) {
        edit->setText(QString::fromUtf8(typed));
        EXPECT_EQ(codes(), hypertension) << typed;
        EXPECT_EQ(child<QTreeWidget>(form, "DBLookupListBox1")->topLevelItemCount(), hypertension.size()) << typed;
    }
    // A typed "%" or "_" is text: no name of the list holds one, so nothing is found, where a wildcard would
    // have listed every code.
    for (const char* typed : {"х%", "х_", "х%%", "хипер%тония"}) {
        edit->setText(QString::fromUtf8(typed));
        EXPECT_TRUE(form->rows().empty()) << typed;
        EXPECT_EQ(child<QTreeWidget>(form, "DBLookupListBox1")->topLevelItemCount(), 0) << typed;
    }
    // A space still stands for any text.
    edit->setText("ХИПЕР ТОНИЯ");
    EXPECT_TRUE(codes().contains("I10"));
    form->close();
}

// Real modal boxes, each answered with OK once it has become the active window and the event loop under it has
// turned a few more times: what a doctor's click does, with the box's own event loop running meanwhile.
class AnsweredBoxes : public ui::MessageSink {
public:
    AnsweredBoxes() : previous_(&ui::messageSink()) { ui::setMessageSink(this); }
    ~AnsweredBoxes() override { ui::setMessageSink(previous_ == this ? nullptr : previous_); }
    void message(const QString& caption, const QString& text) override { run(QMessageBox::Warning, caption, text); }
    bool question(const QString& caption, const QString& text) override
    {
        return run(QMessageBox::Question, caption, text);
    }
    QStringList texts;

private:
    bool run(QMessageBox::Icon icon, const QString& caption, const QString& text)
    {
        texts << text;
        QMessageBox box(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
        int ticks = 0;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, &box, [&box, &ticks] {
            if (box.isActiveWindow()) ++ticks;
            if (ticks > 3 || box.isHidden()) box.done(QMessageBox::Ok);
        });
        answer.start(5);
        return box.exec() == QMessageBox::Ok;
    }
    ui::MessageSink* previous_;
};

bool waitFor(const std::function<bool()>& done) { return test::waitUntil(done); }

TEST_F(DiagnosisChoiceTest, ChoosingByNameSurvivesTheMessagesOfTheChoice)
{
    // The doctor's walk: a new sheet, "търси заболяване", "есенциална", a click on I10; the window's checks of
    // the diagnosis open message boxes while the list is still in its click. With a patient whose last sheet
    // has I10 the copy questions come; without a patient the window asks for the patient first.
    savedSheet("I10", QDate::currentDate().addDays(-30));
    struct Case {
        const char* egn;
        QString firstMessage;
        bool takesCode;
    } cases[] = {
        {"8512151234", "Желаете ли да бъде поставена анамнезата от последния преглед?", true},
        {"", "Първо въведете данните за пациента!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.egn);
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        if (*c.egn) typeInto(child<QLineEdit>(w, "Edit1"), QString::fromUtf8(c.egn));
        w->resize(1000, 800);
        w->show();
        w->activateWindow();
        ASSERT_TRUE(waitFor([w] { return w->isActiveWindow(); }));

        AnsweredBoxes boxes;
        child<TClickLabel>(w, "Label93")->clicked();
        QPointer<TMKBSelectForm> form = w->findChild<TMKBSelectForm*>("SelMKBByName");
        ASSERT_FALSE(form.isNull());
        ASSERT_TRUE(waitFor([&form] { return form && form->isActiveWindow(); }));
        typeInto(child<QLineEdit>(form, "Edit1"), QStringLiteral("есенциална"));
        auto* list = child<QTreeWidget>(form, "DBLookupListBox1");
        const QList<QTreeWidgetItem*> found = list->findItems("I10", Qt::MatchExactly, 0);
        ASSERT_EQ(found.size(), 1);
        list->scrollToItem(found[0]);
        const QPoint at = list->visualItemRect(found[0]).center();
        QWidget* viewport = list->viewport();
        QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
        ASSERT_TRUE(waitFor([&boxes] { return !boxes.texts.isEmpty(); }));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();

        EXPECT_TRUE(form.isNull());
        EXPECT_EQ(boxes.texts.value(0), c.firstMessage);
        if (c.takesCode) {
            EXPECT_EQ(w->fieldValue("LEAD_MKB").toInt(), mkb("I10"));
            EXPECT_EQ(w->fieldValue("ANAMNEZA").toString(), "главоболие");  // the first copy question was answered OK
        } else {
            EXPECT_TRUE(w->fieldValue("LEAD_MKB").isNull());
        }
        w->close();
    }
}

TEST_F(DiagnosisChoiceTest, TheListByNameFollowsTheAlphabetWhateverTheCase)
{
    // SQLite alone would put every capital before every small letter.
    execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (0, 'X91.1', ?, ?)",
            {QStringLiteral("Болест на Паркинсон, опитна"), kActiveFlag});
    execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (0, 'X91.2', ?, ?)",
            {QStringLiteral("Болест на аортата, опитна"), kActiveFlag});
    execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (0, 'X91.3', ?, ?)",
            {QStringLiteral("болест на Яков, опитна"), kActiveFlag});
    refillLocalCache();
    TMkbQuery list;
    ASSERT_TRUE(list.reopen(TMkbQuery::Order::ByName));
    int aorta = -1, parkinson = -1, yakov = -1;
    for (int i = 1; i < list.rowCount(); ++i) {
        const MkbRow& r = list.rowAt(i);
        if (r.code == "X91.1") parkinson = i;
        if (r.code == "X91.2") aorta = i;
        if (r.code == "X91.3") yakov = i;
        if (i > 1) {
            EXPECT_LE(list.rowAt(i - 1).name.compare(r.name, Qt::CaseInsensitive), 0) << r.name.toStdString();
        }
        EXPECT_EQ(list.rowOfKey(r.id), i);  // the key still finds its row after the sort
    }
    ASSERT_GT(aorta, 0);
    EXPECT_LT(aorta, parkinson);
    EXPECT_LT(parkinson, yakov);
    EXPECT_EQ(list.rowAt(yakov).name, "болест на Яков, опитна");
}

TEST_F(DiagnosisChoiceTest, TheListHoldsTheActiveCodesAsShownWithoutPadding)
{
    execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB, GROUP_ID) VALUES (0, ?, ?, ?, NULL)",
            {QStringLiteral("X92.1  "), QStringLiteral("  Опитна болест\t"), kActiveFlag});
    execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (0, 'X92.2', ?, ?)",
            {QStringLiteral("Спряна опитна болест"), QStringLiteral("Н")});
    refillLocalCache();
    TMkbQuery list;
    ASSERT_TRUE(list.reopen(TMkbQuery::Order::ByCode));
    EXPECT_TRUE(list.rowAt(0).id.isNull());  // the empty entry first
    const int row = list.rowOfKey(list.keyOfCode(QStringLiteral("X92.1")));
    ASSERT_GT(row, 0);
    EXPECT_EQ(list.rowAt(row).code, QStringLiteral("X92.1"));
    EXPECT_EQ(list.rowAt(row).name, QStringLiteral("Опитна болест"));
    EXPECT_TRUE(list.rowAt(row).groupId.isNull());
    EXPECT_TRUE(list.keyOfCode(QStringLiteral("X92.2")).isNull());  // inactive codes are not offered
    for (int i = 2; i < list.rowCount(); ++i) EXPECT_LE(list.rowAt(i - 1).code, list.rowAt(i).code);
}

// Writes the code list's cache file as a refill would, with these names (key, code, name; all active).
void writeCodeCache(const std::vector<std::tuple<int, QString, QVariant>>& codes)
{
    const localcache::Mirror& m = *localcache::mirror(QStringLiteral("LockMkb.db"));
    localdb::LocalTable table;
    QString why;
    ASSERT_TRUE(table.open(localcache::cachePath(m.fileName()), m.local, localdb::OpenMode::Exclusive, &why))
        << why.toStdString();
    size_t i = 0;
    table.replaceRows([&](QVariantList& row) {
        if (i == codes.size()) return false;
        const auto& [id, code, name] = codes[i++];
        row = {id, name, code, QVariant(), kActiveFlag};
        return true;
    });
    table.close();
    // The list tells a refill by the file's modification time. At a desk refills are minutes apart; here they follow
    // each other within one tick of the file system's clock, so each gets a time of its own, after the last one.
    static QDateTime last;
    const QString path = localcache::cachePath(m.fileName());
    QDateTime at = QFileInfo(path).lastModified();
    if (last.isValid() && at <= last) at = last.addSecs(1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(at, QFileDevice::FileModificationTime))
        << file.errorString().toStdString();
    last = at;
}

TEST_F(DiagnosisChoiceTest, TheListReadsEveryNameAsQtReadsItAndItsTextsStandAlone)
{
    // The list decodes and trims the cache's texts itself; every kind of text must come out as QString::fromUtf8
    // and QString::trimmed make it of what the cache holds, and a text taken from the list must live and change on its own. The practice's
    // database holds Cyrillic in one byte, so the rarer characters are written into the cache directly.
    const struct {
        int id;
        QString stored;
    } cases[] = {
        {1, QStringLiteral("\u00A0 Болест с твърд интервал\u00A0")},    // white space other than ASCII's
        {2, QStringLiteral("\u2003\tСиндром „Х“ – опитен\u3000 ")},       // three-byte letters and spaces
        {3, QStringLiteral(" Опитна болест \U0001D538 ")},               // a letter outside the BMP
        {4, QStringLiteral("\uFEFFОпитна болест със знак в началото")},  // a byte order mark goes, as Qt drops it
        {5, QStringLiteral("   ")},
        {6, QStringLiteral("Z")},
        {7, QStringLiteral("\u00A0\u00A0")},
    };
    std::vector<std::tuple<int, QString, QVariant>> codes;
    for (const auto& c : cases) codes.emplace_back(c.id, QStringLiteral(" X93.%1 ").arg(c.id), c.stored);
    codes.emplace_back(8, QStringLiteral("X93.8"), QVariant());
    writeCodeCache(codes);

    QString kept;
    {
        TMkbQuery list;
        ASSERT_TRUE(list.reopen(TMkbQuery::Order::ByCode));
        ASSERT_EQ(list.rowCount(), 9);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.id);
            const MkbRow& r = list.rowAt(list.rowOfKey(c.id));
            EXPECT_EQ(r.code, QStringLiteral("X93.%1").arg(c.id));
            EXPECT_EQ(r.name, QString::fromUtf8(c.stored.toUtf8()).trimmed());
            EXPECT_FALSE(r.name.isNull());
            EXPECT_EQ(r.name.utf16()[r.name.size()], 0);  // terminated, as C interfaces expect
            EXPECT_EQ(r.code.utf16()[r.code.size()], 0);
        }
        EXPECT_TRUE(list.rowAt(list.rowOfKey(8)).name.isNull());

        // A copy changed in place leaves the list and the texts beside it as they were.
        QString changed = list.rowAt(list.rowOfKey(1)).name;
        changed[0] = QLatin1Char('#');
        changed += QStringLiteral(" и още");
        EXPECT_EQ(list.rowAt(list.rowOfKey(1)).name, QStringLiteral("Болест с твърд интервал"));
        EXPECT_EQ(list.rowAt(list.rowOfKey(2)).name, QStringLiteral("Синдром „Х“ – опитен"));
        kept = list.rowAt(list.rowOfKey(2)).name;
    }
    // A refill replaces the shared reading; a text kept from the old one stays whole and can grow.
    codes[1] = {2, QStringLiteral("X93.2"), QStringLiteral("Нов текст")};
    writeCodeCache(codes);
    TMkbQuery again;
    ASSERT_TRUE(again.reopen(TMkbQuery::Order::ByCode));
    EXPECT_EQ(again.rowAt(again.rowOfKey(2)).name, QStringLiteral("Нов текст"));
    EXPECT_EQ(kept, QStringLiteral("Синдром „Х“ – опитен"));
    kept += QStringLiteral(" (стар)");
    EXPECT_EQ(kept, QStringLiteral("Синдром „Х“ – опитен (стар)"));
    kept += QString(100000, QChar(u'я'));  // beyond the block it was read into
    EXPECT_TRUE(kept.startsWith(QStringLiteral("Синдром „Х“ – опитен (стар)яя")));
    EXPECT_EQ(kept.size(), 27 + 100000);
    kept.squeeze();
    EXPECT_TRUE(kept.endsWith(QStringLiteral("яя")));
}

TEST_F(DiagnosisChoiceTest, EveryKeyFindsItsRowWhateverTheKeysAre)
{
    // Keys handed out in turn and keys far apart are looked up in different ways.
    const std::vector<std::vector<int>> keySets = {{1, 2, 3, 10}, {3, 7, 2000000000}, {-5, 4, 9}};
    for (const auto& keys : keySets) {
        std::vector<std::tuple<int, QString, QVariant>> codes;
        for (size_t i = 0; i < keys.size(); ++i)
            codes.emplace_back(keys[i], QStringLiteral("X94.%1").arg(i), QStringLiteral("Опитна болест %1").arg(i));
        writeCodeCache(codes);
        TMkbQuery list;
        ASSERT_TRUE(list.reopen(TMkbQuery::Order::ByCode));
        for (size_t i = 0; i < keys.size(); ++i) {
            const int row = list.rowOfKey(keys[i]);
            ASSERT_GT(row, 0) << keys[i];
            EXPECT_EQ(list.rowAt(row).code, QStringLiteral("X94.%1").arg(i));
        }
        for (const int unknown : {0, 5, 11, -1, 1999999999}) EXPECT_EQ(list.rowOfKey(unknown), 0) << unknown;
        EXPECT_EQ(list.rowOfKey(QVariant()), 0);
    }
}

}  // namespace

namespace {

TEST_F(DiagnosisChoiceTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("QUORVEL_SHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "QUORVEL_SHOTS names no folder";
    for (int i = 0; i < 4; ++i)
        execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, OBSERV_DATA, OBSERV_TIME, AMBULATLIST_NUM, AMB_OBS_SUB) "
                "VALUES (0, ?, ?, ?, ?)",
                {QDate::currentDate(), QTime(8, 30).addSecs(i * 1200), 101 + i, QStringLiteral("първичен")});
    execute("UPDATE COMMONDATA SET DEFAULT_MKB_GROUP = ?", {QStringLiteral("Болести на органите на кръвообращението (I00–I99)")});
    TMDIChild* w = newSheet();
    w->resize(1060, 900);
    w->show();
    choose(w, "DBLookupComboBox14", "I10");

    child<TClickLabel>(w, "Image28")->clicked();
    TMKBChoose* tree = TMKBChoose::shared();
    for (QTreeWidgetItem* n : tree->TreeView1->findItems("Хипертонична болест (I10–I15)", Qt::MatchExactly | Qt::MatchRecursive)) {
        tree->TreeView1Click(n);
        n->setExpanded(true);
    }
    QApplication::processEvents();
    tree->grab().save(QDir(folder).filePath("mkb-tree.png"));
    tree->close();

    child<TClickLabel>(w, "Label93")->clicked();
    auto* form = w->findChild<TMKBSelectForm*>("SelMKBByName");
    child<QLineEdit>(form, "Edit1")->setText("хронич");
    QApplication::processEvents();
    form->grab().save(QDir(folder).filePath("mkb-search.png"));
    form->close();

    auto* time = child<QTimeEdit>(w, "DateTimePicker2");
    time->setTime(QTime(9, 40));
    w->DateTimePicker2Click();
    QApplication::processEvents();
    TTimeRuller::shared()->grab().save(QDir(folder).filePath("time-ruler.png"));
    w->DateTimePicker2Exit();
}

}  // namespace
