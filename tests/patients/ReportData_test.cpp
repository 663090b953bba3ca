// The report data of a doctor and its window "Общи данни за отчетите": a doctor without a row gets a new one with
// his key, the kinds of practice are stored independently, a change another workstation made meanwhile is never
// overwritten, bad numbers store nothing, and the fields switch the keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#include "PracticeFixture.h"
#include "patients/OtchetParam.h"
#include "patients/ReportData.h"
#include "platform/os/KeyboardLayout.h"

using namespace quorvel;

namespace {

class ReportDataTest : public test::PracticeTest {
protected:
    void SetUp() override
    {
        PracticeTest::SetUp();
        execute("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (7, 'doc')");
        doctor = execute("INSERT INTO DOCTORS (PROFF_ID, USER_ID, PROFF_EGN) VALUES (0, 7, '7501010010') "
                         "RETURNING PROFF_ID")
                     .toInt();
        CommonVar.DoctorId = doctor;
    }
    void TearDown() override
    {
        test::deleteTopLevelWindows<TOtchetParam>();
        delete mainWindow;
        PracticeTest::TearDown();
    }
    TOtchetParam* openWindow()
    {
        form = TOtchetParam::open(mainWindow, dm);
        return form;
    }
    QLineEdit* field(const char* name) { return test::child<QLineEdit>(form, name); }
    QCheckBox* box(const char* name) { return test::child<QCheckBox>(form, name); }
    void press(const char* name) { test::child<QPushButton>(form, name)->click(); }

    int doctor = 0;
    QWidget* mainWindow = new QWidget;
    TOtchetParam* form = nullptr;
};

}  // namespace

TEST_F(ReportDataTest, ADoctorWithoutARowGetsANewOneUnderHisKey)
{
    openWindow();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->objectName(), "OtchetParam");
    EXPECT_EQ(form->windowTitle(), "Общи данни за отчетите");
    EXPECT_TRUE(form->record().isNew());
    for (const auto& c : ReportData::columns()) {
        if (c.name == "DOCT_ID") continue;
        QWidget* w = form->findChild<QWidget*>(c.name);
        EXPECT_NE(w, nullptr) << c.name.toStdString();
    }
    field("MEDZAV_NAME")->setText("АИППМП Д-р Петров");
    field("STREET_NUM")->setText("12");
    field("ET")->setText("3");
    field("ACCOUNT_NUM")->setText("BG80BNBG96611020345678");
    press("SaveButton");
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();

    // Committed at once: another workstation sees it.
    EXPECT_EQ(peek("SELECT COUNT(*) FROM REPORTDATA").toInt(), 1);
    EXPECT_EQ(peek("SELECT DOCT_ID FROM REPORTDATA").toInt(), doctor);
    EXPECT_EQ(peek("SELECT MEDZAV_NAME FROM REPORTDATA").toString(), "АИППМП Д-р Петров");
    EXPECT_EQ(peek("SELECT STREET_NUM FROM REPORTDATA").toInt(), 12);
    EXPECT_EQ(peek("SELECT ACCOUNT_NUM FROM REPORTDATA").toString(), "BG80BNBG96611020345678");
    EXPECT_EQ(peek("SELECT VID_PRACT FROM REPORTDATA").toInt(), 0);

    // A second "Запис" changes that row; no second row appears.
    field("STREET_NUM")->setText("14");
    press("SaveButton");
    EXPECT_EQ(peek("SELECT COUNT(*) FROM REPORTDATA").toInt(), 1);
    EXPECT_EQ(peek("SELECT STREET_NUM FROM REPORTDATA").toInt(), 14);

    // The menu command again: the older window goes and the new one shows the stored row.
    QPointer<TOtchetParam> older = form;
    openWindow();
    EXPECT_TRUE(older.isNull());
    EXPECT_EQ(field("STREET_NUM")->text(), "14");
    EXPECT_FALSE(form->record().isNew());
}

TEST_F(ReportDataTest, TheKindsOfPracticeAreStoredIndependently)
{
    const char* kinds[] = {"VID_PRACT", "GR_PRACTIC", "MED_CENTER", "DIAG_CONSULT_CENTER"};
    openWindow();
    for (int mask = 0; mask < 16; ++mask) {
        for (int i = 0; i < 4; ++i) box(kinds[i])->setChecked(mask & (1 << i));
        press("SaveButton");
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(peek(QStringLiteral("SELECT %1 FROM REPORTDATA WHERE DOCT_ID = ?").arg(kinds[i]), {doctor}).toInt(),
                      (mask >> i) & 1)
                << "mask " << mask << " " << kinds[i];
    }
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(ReportDataTest, AChangeByAnotherWorkstationIsNeverOverwritten)
{
    execute("INSERT INTO REPORTDATA (RPDAT_ID, DOCT_ID, BANK_NAME, STREET_NUM) VALUES (0, ?, 'ОББ', 5)", {doctor});
    openWindow();
    EXPECT_EQ(field("BANK_NAME")->text(), "ОББ");
    execute("UPDATE REPORTDATA SET BANK_NAME = 'ДСК' WHERE DOCT_ID = ?", {doctor});

    field("STREET_NUM")->setText("6");
    press("SaveButton");
    EXPECT_EQ(messages.texts(), QStringList{ReportData::changedElsewhereText()});
    EXPECT_EQ(peek("SELECT BANK_NAME FROM REPORTDATA").toString(), "ДСК");
    EXPECT_EQ(peek("SELECT STREET_NUM FROM REPORTDATA").toInt(), 5);
    // The window now shows what is stored; a save from here goes through.
    EXPECT_EQ(field("BANK_NAME")->text(), "ДСК");
    field("STREET_NUM")->setText("6");
    press("SaveButton");
    EXPECT_EQ(peek("SELECT STREET_NUM FROM REPORTDATA").toInt(), 6);
    EXPECT_EQ(peek("SELECT BANK_NAME FROM REPORTDATA").toString(), "ДСК");
}

TEST_F(ReportDataTest, ARowAnotherWorkstationEnteredForTheSameDoctorIsNotDoubled)
{
    ReportData mine(dm.SanvoroDB);
    mine.readForDoctor(doctor);
    ASSERT_TRUE(mine.isNew());
    execute("INSERT INTO REPORTDATA (RPDAT_ID, DOCT_ID, BANK_NAME) VALUES (0, ?, 'ОББ')", {doctor});
    mine.setValue("BANK_NAME", QStringLiteral("ДСК"));
    EXPECT_EQ(mine.save(), ReportData::Outcome::ChangedElsewhere);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM REPORTDATA").toInt(), 1);
    EXPECT_EQ(peek("SELECT BANK_NAME FROM REPORTDATA").toString(), "ОББ");
}

TEST_F(ReportDataTest, BadInputStoresNothing)
{
    openWindow();
    struct Case {
        const char* field;
        const char* text;
    } cases[] = {{"STREET_NUM", "12а"}, {"ET", "-1"}, {"ET", "3.5"}, {"STREET_NUM", "1 2"}};
    for (const Case& c : cases) {
        messages.records.clear();
        field("STREET_NUM")->setText("1");
        field("ET")->setText("1");
        field(c.field)->setText(QString::fromUtf8(c.text));
        press("SaveButton");
        ASSERT_EQ(messages.records.size(), 1u) << c.field << " " << c.text;
        EXPECT_TRUE(messages.records[0].text.contains("цяло число")) << c.text;
        EXPECT_EQ(peek("SELECT COUNT(*) FROM REPORTDATA").toInt(), 0) << c.text;
    }

    // A number wider than the column, and a text longer than it, are refused before anything is written.
    EXPECT_FALSE(form->record().setFromText("STREET_NUM", "1234567890"));
    EXPECT_FALSE(form->record().setFromText("BLOK", "1234567"));

    // Without a doctor record the row would belong to nobody.
    messages.records.clear();
    CommonVar.DoctorId = 0;
    field("STREET_NUM")->setText("1");
    field("ET")->setText("1");
    press("SaveButton");
    EXPECT_EQ(messages.texts(), QStringList{"Нямате регистрация като лекар в програмата!"});
    EXPECT_EQ(peek("SELECT COUNT(*) FROM REPORTDATA").toInt(), 0);
}

TEST_F(ReportDataTest, AVatNumberIsStoredWholeAndNothingTypedOrPastedIsCutShort)
{
    openWindow();
    QLineEdit* vat = field("DAN_NUM");
    // "BG" and ten digits, typed key by key.
    test::typeInto(vat, "BG1234567890");
    EXPECT_EQ(vat->text(), "BG1234567890");
    // One character more, typed or pasted, is refused whole; so is a longer text pasted into the box. Each refusal
    // says which field takes how much, once the field has finished with the key or the paste.
    const auto told = [this] {
        QApplication::sendPostedEvents();
        const QString t = messages.texts().join("|");
        messages.records.clear();
        return t.toStdString();
    };
    test::typeInto(vat, "1");
    EXPECT_EQ(vat->text(), "BG1234567890");
    EXPECT_EQ(told(), "Полето „Данъчен N“ побира най-много 12 знака. Текст от 13 знака не е приет: проверете го "
                      "(например за излишни интервали) и го въведете отново.");
    vat->clear();
    QApplication::clipboard()->setText("BG 1234567890");
    vat->paste();
    EXPECT_EQ(vat->text(), "") << "a paste longer than the column is not cut to its beginning";
    EXPECT_EQ(told(), "Полето „Данъчен N“ побира най-много 12 знака. Текст от 13 знака не е приет: проверете го "
                      "(например за излишни интервали) и го въведете отново.");
    QApplication::clipboard()->setText("BG123456789");
    vat->paste();
    EXPECT_EQ(vat->text(), "BG123456789");
    EXPECT_EQ(told(), "");
    // Other text columns alike: a bank code of more than ten characters is not cut to ten.
    QApplication::clipboard()->setText("UBBSBGSFXXX1");
    field("BANK_CODE")->paste();
    EXPECT_EQ(field("BANK_CODE")->text(), "");
    EXPECT_EQ(told(), "Полето „Банков код“ побира най-много 10 знака. Текст от 12 знака не е приет: проверете го "
                      "(например за излишни интервали) и го въведете отново.");

    vat->setText("BG1234567890");
    press("SaveButton");
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
    EXPECT_EQ(peek("SELECT DAN_NUM FROM REPORTDATA").toString(), "BG1234567890");
}

TEST_F(ReportDataTest, EnteringAFieldSwitchesTheKeyboard)
{
    openWindow();
    CommonVar.AutoKeyboardOn = true;
    CommonVar.KbLayout = 2;
    const quint32 bulgarian = os::makeKeyboardLayout(0x0402, 0x0402);
    struct Case {
        const char* field;
        quint32 layout;
    } cases[] = {{"MEDZAV_NAME", bulgarian},  {"ACCOUNT_NUM", os::UsEnglishKeyboardLayout},
                 {"OBLAST", bulgarian},       {"BANK_CODE", os::UsEnglishKeyboardLayout},
                 {"MEDZAV_OWNER", bulgarian}, {"HOUSE_COMPLEX", bulgarian}};
    for (const Case& c : cases) {
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(field(c.field), &in);
        EXPECT_EQ(os::currentKeyboardLayout(), c.layout) << c.field;
    }
    // A field of neither kind leaves the layout alone.
    os::clearKeyboardLayoutActivations();
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(field("BULSTAT"), &in);
    EXPECT_TRUE(os::keyboardLayoutActivations().isEmpty());
}

TEST_F(ReportDataTest, RenderedForALook)
{
    execute("INSERT INTO REPORTDATA (RPDAT_ID, DOCT_ID, MEDZAV_NAME, OBLAST, OBSHTINA, TOWN, STREET, STREET_NUM, "
            "BANK_NAME, MEDZAV_OWNER, MED_CENTER) VALUES (0, ?, 'АИППМП Д-р Петров', 'Пловдив', 'Пловдив', 'Пловдив', "
            "'бул. Шести септември', 12, 'Банка ДСК', 'Петър Петров', 1)",
            {doctor});
    openWindow();
    const QString out = qEnvironmentVariable("QUORVEL_RENDER_DIR");
    if (!out.isEmpty()) form->grab().save(out + "/OtchetParam.png");
    EXPECT_TRUE(box("MED_CENTER")->isChecked());
    EXPECT_GE(form->width(), form->minimumSizeHint().width());
}

TEST_F(ReportDataTest, StoredValuesAreShownWholeFromTheirStart)
{
    execute("INSERT INTO REPORTDATA (RPDAT_ID, DOCT_ID, MEDZAV_NAME, BANK_NAME, BANK_CODE, ACCOUNT_NUM, MEDZAV_OWNER) "
            "VALUES (0, ?, 'АИППМП Д-р Петров', 'Обединена българска банка', 'UBBSBGSF', 'BG80BNBG96611020345678', "
            "'Д-р Петър Иванов Петров-Маринов')",
            {doctor});
    openWindow();
    form->show();
    QCoreApplication::processEvents();
    for (const char* name : {"MEDZAV_NAME", "BANK_NAME", "BANK_CODE", "ACCOUNT_NUM", "MEDZAV_OWNER"}) {
        QLineEdit* e = field(name);
        // The text fits the box as it is drawn (the box's frame and margins aside), and its start is in view.
        const int room = e->width() - 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 6;
        EXPECT_LE(e->fontMetrics().horizontalAdvance(e->text()), room) << name;
        EXPECT_EQ(e->cursorPosition(), 0) << name;
    }
}
