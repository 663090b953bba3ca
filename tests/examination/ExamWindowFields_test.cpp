// The examination window's field conventions, driven as a user would, by control name: the warning of the
// fields whose number the save assigns, the right click that empties a lookup box, the folding sections, long
// texts in red, the keyboard layout of a field, the icons of the removal labels, the visit-kind boxes and help
// mode. Screenshots of both layouts, folded and unfolded, when QUORVEL_SHOTS names a folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

#include "examination/ExamWindow.h"
#include "examination/MkbChoose.h"
#include "examination/ExamFixture.h"
#include "platform/os/KeyboardLayout.h"
#include "platform/ui/LengthLimit.h"
#include "shell/ContextHelp.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString kKnownEgn = QStringLiteral("8512151234");

class ExamWindowFieldsTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME) VALUES (40, ?, 'ИВАН', 'ПЕТРОВ', "
                "'ИВАНОВ')",
                {kKnownEgn});
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (0, '05', 'Кардиология')");
        refillLocalCache();
    }
    static void enter(QWidget* w)
    {
        QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(w, &e);
    }
    static void focusIn(QWidget* w)
    {
        QFocusEvent e(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(w, &e);
    }
    // A saved sheet of the patient, reopened (in edit mode).
    TMDIChild* reopened(const QString& extraColumns = {}, const QVariantList& extraValues = {})
    {
        QString columns = "AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, OBSERV_TIME";
        QString marks = "0, 40, ?, '09:00'";
        QVariantList values{QDate(2024, 3, 5)};
        if (!extraColumns.isEmpty()) {
            columns += ", " + extraColumns;
            for (int i = 0; i < extraValues.size(); ++i) marks += ", ?";
            values += extraValues;
        }
        execute("INSERT INTO AMBULATLIST (" + columns + ") VALUES (" + marks + ")", values);
        return TMDIChild::OpenSavedSheet(peek("SELECT MAX(AMBULLIST_ID) FROM AMBULATLIST").toInt(), nullptr, &dm);
    }
};

TEST_F(ExamWindowFieldsTest, NumberedFieldsWarnWhileEmptyOnANewSheet)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    const QString sheetMessage = "Номерът на амбулаторния лист се поставя от програмата когато натиснете бутона 'Запис' "
                                 "в амбулаторния лист. Ако желаете да поставите друг номер внимавайте да не дублирате листи!";
    auto* number = child<QLineEdit>(w, "DBEdit16");
    typeInto(number, "12");  // the first key warns and is typed; the field is no longer empty for the second
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, "Внимание!");
    EXPECT_EQ(messages.records[0].text, sheetMessage);
    EXPECT_EQ(number->text(), "12");
    EXPECT_EQ(w->fieldValue("AMBULATLIST_NUM").toInt(), 12);

    struct Case {
        const char* field;
        const char* start;
    } cases[] = {
        {"DBEdit27", "Номерът на направлението за СИМП"}, {"DBEdit20", "Номерът на направлението за СИМП"},
        {"DBEdit17", "Номерът на направлението за МДД"},  {"DBEdit44", "Номерът на направлението за ВСД"},
        {"DBEdit25", "Номерът на направлението за медицинска експретиза"},
        {"DBEdit14", "Номерът на болничния лист"},        {"DBEdit45", "Номерът на рецептата"},
        {"DBEdit48", "Номерът на рецептата"},
    };
    // An experienced user is spared the sheet number's warning only.
    CommonVar.IsOldUser = true;
    number->clear();
    messages.records.clear();
    typeInto(number, "5");
    EXPECT_TRUE(messages.records.empty());
    for (const Case& c : cases) {
        messages.records.clear();
        typeInto(child<QLineEdit>(w, c.field), "7");
        ASSERT_EQ(messages.records.size(), 1u) << c.field;
        EXPECT_TRUE(messages.records[0].text.startsWith(QString::fromUtf8(c.start))) << c.field;
        EXPECT_TRUE(messages.records[0].text.endsWith(QString::fromUtf8(
            strcmp(c.field, "DBEdit45") == 0 || strcmp(c.field, "DBEdit48") == 0 ? "дублирате рецепти!"
                                                                                  : "дублирате листи!")))
            << c.field;
    }

    // A reopened sheet is no new one: only the prescription book warns, at any key while it is empty.
    TMDIChild* saved = reopened();
    messages.records.clear();
    typeInto(child<QLineEdit>(saved, "DBEdit27"), "3");
    EXPECT_TRUE(messages.records.empty());
    typeInto(child<QLineEdit>(saved, "DBEdit1"), "1");
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.startsWith("Номерът на рецептурната книжка се поставя в личните данни"));
}

TEST_F(ExamWindowFieldsTest, ARightClickEmptiesALookupBoxAndOnlyItsOwnColumns)
{
    TMDIChild* w = reopened("SIMP_NUM_5, SIMP_NUM_3, OPL_NUM, COMMPROG_NUM, AMBLIST_FIRSTVISIT_NUM",
                            {"05", "05", "1234", "01", 17});
    auto* third = child<QComboBox>(w, "DBLookupComboBox19");
    EXPECT_EQ(third->currentText(), "Кардиология");
    press(third, Qt::RightButton);
    EXPECT_TRUE(w->fieldValue("SIMP_NUM_5").isNull());
    EXPECT_TRUE(w->fieldValue("SIMP_NAP3_ID").isNull());
    EXPECT_EQ(w->fieldValue("SIMP_NUM_3").toString(), "05");  // the VSD referral's speciality stays
    EXPECT_EQ(third->currentIndex(), 0);

    press(child(w, "DBEdit5"), Qt::RightButton);
    EXPECT_TRUE(w->fieldValue("OPL_NUM").isNull());
    EXPECT_TRUE(child<QLineEdit>(w, "DBEdit5")->text().isEmpty());
    press(child(w, "DBEdit6"), Qt::RightButton);
    EXPECT_TRUE(w->fieldValue("AMBLIST_FIRSTVISIT_NUM").isNull());
    press(child(w, "Cbox1"), Qt::RightButton);
    EXPECT_TRUE(w->fieldValue("COMMPROG_NUM").isNull());
    // A left click is no clearing.
    w->setFieldValue("COMMPROG_NUM", "02");
    press(child(w, "Cbox1"), Qt::LeftButton);
    child<QComboBox>(w, "Cbox1")->hidePopup();
    EXPECT_EQ(w->fieldValue("COMMPROG_NUM").toString(), "02");

    // The diagnosis boxes open the ICD tree instead.
    press(child(w, "DBLookupComboBox12"), Qt::RightButton);
    EXPECT_TRUE(TMKBChoose::shared()->isVisible());
    EXPECT_EQ(CommonVar.MkbTargetName, "DBLookupComboBox12");
    EXPECT_EQ(CommonVar.MkbTargetForm, w);

    // The immunisations' "X" buttons empty one column each.
    w->setFieldValue("IMMUNTYPE_ID2", 3);
    w->setFieldValue("IMMUNTYPE_ID3", 4);
    child<QPushButton>(w, "ImunDel4")->click();
    EXPECT_TRUE(w->fieldValue("IMMUNTYPE_ID2").isNull());
    EXPECT_EQ(w->fieldValue("IMMUNTYPE_ID3").toInt(), 4);
}

TEST_F(ExamWindowFieldsTest, TheSectionsFoldAndWhatFollowsMovesUp)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    w->resize(1060, 900);
    w->show();
    QApplication::processEvents();
    auto* header = child(w, "PanelPridZabol");
    auto* box = child(w, "GroupBox14");
    auto* anamnesis = child(w, "PanelAnamnez");
    const auto settle = [&] {
        w->findChild<QWidget*>("SheetContent")->layout()->activate();
        QApplication::processEvents();
    };
    EXPECT_EQ(anamnesis->y(), box->y() + box->height() + 2);
    press(header, Qt::LeftButton);
    settle();
    EXPECT_TRUE(w->sectionFolded("PanelPridZabol"));
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(anamnesis->y(), header->y() + header->height() + 2);
    press(header, Qt::LeftButton);
    settle();
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(box->y(), header->y() + header->height() + 2);
    EXPECT_EQ(anamnesis->y(), box->y() + box->height() + 2);

    // The commissions' fold, the last section, moves nothing: the buttons stay below the sheet, outside it.
    auto* telk = child(w, "PanelTELK");
    auto* buttons = child(w, "BtnPanel");
    const int telkTop = telk->y();
    const int buttonsTop = buttons->y();
    press(telk, Qt::LeftButton);
    settle();
    EXPECT_EQ(telk->y(), telkTop);
    EXPECT_FALSE(child(w, "GroupBox8")->isVisible());
    EXPECT_EQ(buttons->y(), buttonsTop);
    // The referrals' fold takes all three boxes.
    press(child(w, "PanelNaprawlenia"), Qt::LeftButton);
    for (const char* name : {"GroupBox16", "GroupBox18", "GroupBox17"}) EXPECT_FALSE(child(w, name)->isVisible()) << name;
}

TEST_F(ExamWindowFieldsTest, APracticeThatAsksForSmallSheetsGetsThemFolded)
{
    execute("UPDATE COMMONDATA SET SMALL_ALIST = 1");
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    for (const char* header : {"PanelPridZabol", "PanelNaprawlenia", "PanelTELK"}) EXPECT_TRUE(w->sectionFolded(header));
    execute("UPDATE COMMONDATA SET SMALL_ALIST = 0");
    EXPECT_FALSE(TMDIChild::CreateExamWindow(nullptr, &dm)->sectionFolded("PanelTELK"));
}

TEST_F(ExamWindowFieldsTest, LongTextsTurnRedFrom276Characters)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    for (const char* name : {"DBMemo1", "DBMemo2", "DBMemo3", "DBMemo4"}) {
        auto* memo = child<QPlainTextEdit>(w, name);
        memo->setPlainText(QString(275, QLatin1Char('a')));
        EXPECT_EQ(memo->palette().color(QPalette::Text), QColor(Qt::black)) << name;
        memo->setPlainText(QString(276, QLatin1Char('a')));
        EXPECT_EQ(memo->palette().color(QPalette::Text), QColor(Qt::red)) << name;
        memo->setPlainText(QStringLiteral("кратко"));
        EXPECT_EQ(memo->palette().color(QPalette::Text), QColor(Qt::black)) << name;
    }
}

// Every long text of the sheet takes whole what fits its column and refuses whole, with the box and its width named,
// a key or a paste that does not (line breaks counted as one character): the text and the sheet's field stay as they
// were, never cut; as long a text is taken whole. A letter the database cannot hold goes in as its plain form, said.
TEST_F(ExamWindowFieldsTest, AMemoTakesWholeWhatItsColumnHoldsAndRefusesMoreWithAWord)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    w->show();
    struct Case {
        const char* memo;
        const char* column;
        const char* caption;
        int length;
    } cases[] = {{"DBMemo1", "ANAMNEZA", "Анамнеза", 348},
                 {"DBMemo2", "REAL_CONDIT", "Обективно състояние", 348},
                 {"DBMemo3", "OBSERV_DESCR", "Изследвания", 348},
                 {"DBMemo4", "TERAPY", "Терапия", 348},
                 {"DBMemo5", "LEADING_DIAG", "Основна диагноза", 264}};
    const auto paste = [](QPlainTextEdit* memo, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
        QApplication::processEvents();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memo);
        auto* memo = child<QPlainTextEdit>(w, c.memo);
        const QString caption = QString::fromUtf8(c.caption);

        // One character more than the column, pasted in front of a short text: refused whole.
        memo->setPlainText(QStringLiteral("кратък текст"));
        memo->moveCursor(QTextCursor::Start);
        messages.records.clear();
        const QString longer = QStringLiteral("ред\n") + QString(c.length - 12 - 4 + 1, QChar(0x431));
        paste(memo, longer);
        EXPECT_EQ(memo->toPlainText(), QStringLiteral("кратък текст"));
        EXPECT_EQ(memo->textCursor().position(), 0);
        EXPECT_EQ(w->fieldValue(c.column).toString(), QStringLiteral("кратък текст"));
        EXPECT_EQ(messages.texts(), QStringList{ui::tooLongMessage(caption, c.length, c.length + 1)});

        // As long a paste is taken whole, the caret after it.
        messages.records.clear();
        paste(memo, longer.chopped(1));
        const QString full = longer.chopped(1) + QStringLiteral("кратък текст");
        EXPECT_EQ(memo->toPlainText(), full);
        EXPECT_EQ(memo->textCursor().position(), c.length - 12);
        EXPECT_EQ(w->fieldValue(c.column).toString(), full);
        EXPECT_TRUE(messages.records.empty()) << messages.texts().join('|').toStdString();

        // A key into the full text is refused with the same message.
        memo->moveCursor(QTextCursor::End);
        typeInto(memo, QStringLiteral("я"));
        QApplication::processEvents();
        EXPECT_EQ(memo->toPlainText(), full);
        EXPECT_EQ(messages.texts(), QStringList{ui::tooLongMessage(caption, c.length, c.length + 1)});

        // A foreigner's letters: the plain forms are what the box shows and the field holds.
        memo->setPlainText(QStringLiteral("Dr. "));
        memo->moveCursor(QTextCursor::End);
        messages.records.clear();
        paste(memo, QStringLiteral("Müller"));
        EXPECT_EQ(memo->toPlainText(), QStringLiteral("Dr. Muller"));
        EXPECT_EQ(w->fieldValue(c.column).toString(), QStringLiteral("Dr. Muller"));
        EXPECT_EQ(messages.texts(), QStringList{ui::plainFormMessage(caption, {QStringLiteral("ü")}, {QStringLiteral("u")})});
    }
    // Long texts still turn red before the column is full.
    auto* anamnesis = child<QPlainTextEdit>(w, "DBMemo1");
    anamnesis->setPlainText(QString(348, QChar(0x430)));
    EXPECT_EQ(anamnesis->palette().color(QPalette::Text), QColor(Qt::red));
}

TEST_F(ExamWindowFieldsTest, EnteringAFieldSwitchesTheKeyboardWhenThePracticeAsks)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    CommonVar.KbLayout = 2;  // BDS
    const quint32 bulgarian = os::makeKeyboardLayout(0x0402, 0x0402);
    os::activateKeyboardLayout(os::UsEnglishKeyboardLayout);
    os::clearKeyboardLayoutActivations();
    focusIn(child(w, "DBMemo1"));
    EXPECT_TRUE(os::keyboardLayoutActivations().isEmpty());  // switching is off

    CommonVar.AutoKeyboardOn = true;
    struct Case {
        const char* field;
        quint32 layout;
    } cases[] = {
        {"DBMemo1", bulgarian}, {"DBLookupComboBox14", os::UsEnglishKeyboardLayout}, {"Edit2", bulgarian},
        {"DBLookupComboBox12", os::UsEnglishKeyboardLayout}, {"DBLookupComboBox19", bulgarian},
        {"DBLookupComboBox20", os::UsEnglishKeyboardLayout}, {"DBLookupComboBox3", bulgarian},
    };
    for (const Case& c : cases) {
        focusIn(child(w, c.field));
        EXPECT_EQ(os::currentKeyboardLayout(), c.layout) << c.field;
    }
    // A field of neither kind leaves the layout alone.
    os::clearKeyboardLayoutActivations();
    focusIn(child(w, "DBEdit16"));
    EXPECT_TRUE(os::keyboardLayoutActivations().isEmpty());
}

TEST_F(ExamWindowFieldsTest, RemovalLabelsShowTheirIconWhileThePointerIsOverThem)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    w->show();
    for (const auto& [label, icon] : std::vector<std::pair<const char*, const char*>>{
             {"Label65", "Image1"}, {"Label96", "Image13"}, {"Label60", "Image15"}, {"Label51", "Image25"}}) {
        EXPECT_FALSE(child(w, icon)->isVisible()) << icon;
        enter(child(w, label));
        EXPECT_TRUE(child(w, icon)->isVisible()) << icon;
        enter(child(w, icon));
        EXPECT_FALSE(child(w, icon)->isVisible()) << icon;
    }
}

TEST_F(ExamWindowFieldsTest, TheVisitKindBoxesKeepTheirDetailsInStep)
{
    TMDIChild* w = reopened("AMBULAT_OBS, AMB_OBS_SUB, DOMASH_OBS, DOM_OBS_SUB, VSD_YN", {1, "първичен", 0, "вторичен", 0});
    EXPECT_EQ(child<QComboBox>(w, "DBComboBox2")->currentText(), "първичен");
    child<QCheckBox>(w, "DBCheckBox6")->click();
    EXPECT_EQ(w->fieldValue("AMBULAT_OBS").toInt(), 0);
    EXPECT_TRUE(w->fieldValue("AMB_OBS_SUB").isNull());
    EXPECT_TRUE(child<QComboBox>(w, "DBComboBox2")->currentText().isEmpty());
    // "инцидентно посещение" also clears the home visit's kind while "домашен" is not ticked.
    child<QCheckBox>(w, "DBCheckBox36")->click();
    EXPECT_TRUE(w->fieldValue("DOM_OBS_SUB").isNull());

    // The VSD code of a specialist's received referral is typed only for a referral marked VSD.
    CommonVar.IsSpecialist = true;
    w = reopened("VSD_YN", {0});
    EXPECT_FALSE(child(w, "DBEdit41")->isEnabled());
    child<QCheckBox>(w, "DBCheckBox29")->click();
    EXPECT_TRUE(child(w, "DBEdit41")->isEnabled());
    child<QCheckBox>(w, "DBCheckBox29")->click();
    EXPECT_FALSE(child(w, "DBEdit41")->isEnabled());
}

TEST_F(ExamWindowFieldsTest, InHelpModeAClickPlaysTheVideoAndDoesNothingElse)
{
    TMDIChild* w = reopened("COMMPROG_NUM", {"01"});
    setHelpMode(true);
    press(child(w, "Cbox1"), Qt::RightButton);  // help 64 instead of clearing
    EXPECT_EQ(w->fieldValue("COMMPROG_NUM").toString(), "01");
    press(child(w, "PanelPridZabol"), Qt::LeftButton);  // help 220 instead of folding
    EXPECT_FALSE(w->sectionFolded("PanelPridZabol"));
    press(child(w, "Image28"), Qt::LeftButton);  // help 32 instead of the tree
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(child(w, "Image28"), &release);
    EXPECT_FALSE(TMKBChoose::shared()->isVisible());
    setHelpMode(false);
    press(child(w, "PanelPridZabol"), Qt::LeftButton);
    EXPECT_TRUE(w->sectionFolded("PanelPridZabol"));
}

TEST_F(ExamWindowFieldsTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("QUORVEL_SHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "QUORVEL_SHOTS names no folder";
    for (bool specialist : {false, true}) {
        CommonVar.IsSpecialist = specialist;
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        typeInto(child<QLineEdit>(w, "Edit1"), kKnownEgn);
        w->resize(1060, 1400);
        w->show();
        QApplication::processEvents();
        const QString kind = specialist ? "specialist" : "gp";
        w->grab().save(QDir(folder).filePath("exam-" + kind + "-open.png"));
        for (const char* header : {"PanelPridZabol", "PanelNaprawlenia", "PanelTELK"}) w->FoldSection(header);
        w->findChild<QWidget*>("SheetContent")->layout()->activate();
        QApplication::processEvents();
        w->grab().save(QDir(folder).filePath("exam-" + kind + "-folded.png"));
    }
}

}  // namespace

TEST_F(ExamWindowFieldsTest, TheEditCommandsOfTheMainMenuWorkOnTheSheetsField)
{
    TMainForm main;
    main.setGeometry(0, 0, 1200, 900);
    main.show();
    TMDIChild* w = TMDIChild::CreateExamWindow(main.workspace(), &dm);
    QApplication::setActiveWindow(&main);
    auto* memo = child<QPlainTextEdit>(w, "DBMemo1");
    auto* sheetDate = child<QDateEdit>(w, "DateTimePicker1");
    auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_NE(sub, nullptr);
    const auto focusOn = [](QWidget* field) {
        field->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    };
    QClipboard* clipboard = QApplication::clipboard();

    // The text of a memo, cut and pasted back.
    memo->setPlainText(QStringLiteral("Кашлица от три дни"));
    memo->selectAll();
    focusOn(memo);
    main.EditCut1->trigger();
    EXPECT_EQ(clipboard->text(), QStringLiteral("Кашлица от три дни"));
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    main.EditPaste1->trigger();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Кашлица от три дни"));

    // The text of a date box.
    clipboard->clear();
    focusOn(sheetDate);
    sheetDate->selectAll();
    main.EditCopy1->trigger();
    EXPECT_EQ(clipboard->text(), sheetDate->text());

    // The document window itself holds the focus (its title was clicked): the field last focused in it.
    memo->selectAll();
    focusOn(memo);
    focusOn(sub);
    clipboard->clear();
    main.EditCopy1->trigger();
    EXPECT_EQ(clipboard->text(), QStringLiteral("Кашлица от три дни"));
}

