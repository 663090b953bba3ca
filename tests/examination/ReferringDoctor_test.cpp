// The referring general practitioner: the rules of the OPL list (search and save checks, one row per UIN and
// registration number), and the window "OPLName" opened from the referral number of an examination window: the
// search in the list and in DocUIN.txt, "Запис" into the list and the record, and a close without it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

#include "examination/ExamFixture.h"
#include "examination/ExamWindow.h"
#include "examination/OPLName.h"
#include "examination/ReferringDoctors.h"
#include "shell/ContextHelp.h"
#include "shell/ControlFileReader.h"
#include "shell/DocUinList.h"
#include "shell/FormRegistry.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

class ReferringDoctorTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        CommonVar.IsSpecialist = true;
    }
    int doctors() { return peek("SELECT COUNT(*) FROM OPL").toInt(); }
    static void writeDocUin(const QString& lines)
    {
        writeFile(ControlFileReader::path(DocUinList::fileName()), text::toCp1251(lines));
    }
    // An examination window whose referral number has been typed up to six digits: the referring-doctor window.
    TOPLName* openReferringDoctor()
    {
        window = TMDIChild::CreateExamWindow(nullptr, &dm);
        auto* number = window->findChild<QLineEdit*>("DBEdit5");
        EXPECT_NE(number, nullptr);
        typeInto(number, "0123456");
        pressDoctor(window);
        QApplication::processEvents();
        return window->findChild<TOPLName*>("OPLName");
    }
    // "Лекар" of the examination window (the referring-doctor window has a "BitBtn3" of its own).
    static void pressDoctor(TMDIChild* w)
    {
        for (QPushButton* b : w->findChildren<QPushButton*>("BitBtn3"))
            if (b->text() == QStringLiteral("Лекар")) return b->click();
        ADD_FAILURE() << "no Лекар";
    }
    static void search(TOPLName* f, const QString& uin, const QString& regNum)
    {
        f->Edit2->setText(uin);
        f->Edit5->setText(regNum);
        f->BitBtn1->click();
    }

    TMDIChild* window = nullptr;
};

}  // namespace

TEST(ReferringDoctors, TheChecksOfSearchAndSave)
{
    EXPECT_EQ(ReferringDoctors::searchProblem("180000001", "2301234567"), "Некоректен брой символи за УИН");
    EXPECT_EQ(ReferringDoctors::searchProblem("1800000011", "230123456"), "Некоректен брой символи за РЦЗ номер!");
    EXPECT_EQ(ReferringDoctors::searchProblem("1800000011", "2301234567"), "");
    EXPECT_EQ(ReferringDoctors::searchProblem("1800000011", ""), "") << "a UIN alone is a search";

    const OplDoctor ok{0, "1800000011", "2301234567", "Петър", "Димов", "", "05"};
    struct Case {
        const char* what;
        OplDoctor doctor;
        const char* message;
    };
    auto with = [&](auto change) {
        OplDoctor d = ok;
        change(d);
        return d;
    };
    const Case cases[] = {
        {"complete", ok, ""},
        {"no speciality", with([](OplDoctor& d) { d.speciality.clear(); }), "Не е въведена специалност!"},
        {"short UIN", with([](OplDoctor& d) { d.uin.chop(1); }),
         "Въведете коректен регистрационен номер и УИН (по 10 цифри)!"},
        {"short registration number", with([](OplDoctor& d) { d.regNum.chop(1); }),
         "Въведете коректен регистрационен номер и УИН (по 10 цифри)!"},
        {"no first name", with([](OplDoctor& d) { d.firstName.clear(); }),
         "Не е попълнено името или уникалния идентификационен номер!"},
        {"no family name", with([](OplDoctor& d) { d.familyName = "  "; }),
         "Не е попълнено името или уникалния идентификационен номер!"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReferringDoctors::saveProblem(c.doctor), QString::fromUtf8(c.message)) << c.what;
    EXPECT_EQ(ReferringDoctors::specialities().first(), "00");
    EXPECT_EQ(ReferringDoctors::specialities().last(), "56");
    EXPECT_EQ(ReferringDoctors::specialities().size(), 57);
}

TEST_F(ReferringDoctorTest, ADoctorIsOneRowPerUinAndRegistrationNumber)
{
    db::Transaction t(dm.SanvoroDB);
    ReferringDoctors list(dm.SanvoroDB, t);
    const OplDoctor first = list.store({0, "1800000011", "2301234567", "Петър", "Димов", "", "05"});
    EXPECT_GT(first.id, 0);
    EXPECT_EQ(first.egn, "0000000000");
    const OplDoctor again = list.store({0, "1800000011", "2301234567", "Петър", "Димитров", "", "07"});
    EXPECT_EQ(again.id, first.id);  // updated, not added
    const OplDoctor other = list.store({0, "1800000011", "2209876543", "Петър", "Димов", "", "05"});
    EXPECT_NE(other.id, first.id);  // the same UIN at another practice: a second row
    t.commit();

    EXPECT_EQ(doctors(), 2);
    EXPECT_EQ(peek("SELECT FAMILI_NAME FROM OPL WHERE PROFF_ID = ?", {first.id}).toString(), "Димитров");
    EXPECT_EQ(peek("SELECT CODE_SIMP FROM OPL WHERE PROFF_ID = ?", {first.id}).toString(), "07");
    EXPECT_EQ(peek("SELECT CODE_SIMP FROM OPL WHERE PROFF_ID = ?", {other.id}).toString(), "05");
    EXPECT_EQ(peek("SELECT PROFF_EGN FROM OPL WHERE PROFF_ID = ?", {other.id}).toString(), "0000000000");

    db::Transaction r(dm.SanvoroDB, db::TransactionParams::report());
    ReferringDoctors reader(dm.SanvoroDB, r);
    EXPECT_EQ(reader.find("1800000011", "2209876543")->id, other.id);
    EXPECT_FALSE(reader.find("1800000011", "2200000000"));
    EXPECT_EQ(reader.byId(first.id)->regNum, "2301234567");
}

// Typing never opens the window: "Лекар" completes a short number with zeros, and a second press, on the whole
// number, opens it once and makes the visit primary.
TEST_F(ReferringDoctorTest, TheDoctorButtonPadsThenOpensTheWindowOnce)
{
    window = TMDIChild::CreateExamWindow(nullptr, &dm);
    auto* number = window->findChild<QLineEdit*>("DBEdit5");
    ASSERT_NE(number, nullptr);
    typeInto(number, "1234a");
    EXPECT_EQ(number->text(), "1234");  // a letter typed at the end goes at once
    typeInto(number, "56");
    EXPECT_EQ(window->findChild<TOPLName*>("OPLName"), nullptr);
    typeInto(number, "\b\b");
    number->setText("1234");
    pressDoctor(window);
    EXPECT_EQ(window->fieldValue("OPL_NUM").toString(), "0001234");
    EXPECT_EQ(number->text(), "0001234");
    EXPECT_EQ(window->findChild<TOPLName*>("OPLName"), nullptr);
    pressDoctor(window);
    auto* form = window->findChild<TOPLName*>("OPLName");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "ОПЛ - " + window->windowTitle());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->fieldValue("AMB_OBS_SUB").toString(), "първичен");
    pressDoctor(window);
    EXPECT_EQ(window->findChildren<TOPLName*>("OPLName").size(), 1);
    // Until a search, nothing can be written.
    EXPECT_FALSE(form->BitBtn2->isEnabled());
    EXPECT_FALSE(form->Edit3->isEnabled());
}

TEST_F(ReferringDoctorTest, ADoctorFromDocUinIsRegisteredAndWrittenIntoTheRecord)
{
    writeDocUin(QStringLiteral("1900000017 Мария Колева\r\n1800000011 Петър Иванов Димов\r\n"));
    TOPLName* form = openReferringDoctor();
    ASSERT_NE(form, nullptr);

    form->Edit3->setText(QStringLiteral("старо"));
    search(form, "180000001", "2301234567");  // nine digits
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, "Внимание!");
    EXPECT_EQ(messages.records[0].text, "Некоректен брой символи за УИН");
    EXPECT_EQ(form->Edit3->text(), "старо");  // no field changed
    EXPECT_FALSE(form->BitBtn2->isEnabled());

    messages.records.clear();
    search(form, "1800000011", "2301234567");
    EXPECT_TRUE(messages.records.empty());
    EXPECT_EQ(form->Edit3->text(), "Петър");
    EXPECT_EQ(form->Edit4->text(), "Димов");
    EXPECT_EQ(form->Edit6->text(), "1800000011");
    EXPECT_EQ(form->Edit1->text(), "2301234567");
    EXPECT_TRUE(form->BitBtn2->isEnabled());
    EXPECT_FALSE(form->Edit6->isEnabled());

    form->BitBtn2->click();  // no speciality yet
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].text, "Не е въведена специалност!");
    EXPECT_EQ(doctors(), 0);

    QPointer<TOPLName> watch(form);
    form->ComboBox1->setCurrentText("05");
    form->BitBtn2->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());  // closed and freed
    ASSERT_EQ(doctors(), 1);
    const int id = peek("SELECT PROFF_ID FROM OPL").toInt();
    EXPECT_EQ(peek("SELECT CODE_SIMP FROM OPL").toString(), "05");
    EXPECT_EQ(peek("SELECT PROFF_EGN FROM OPL").toString(), "0000000000");
    EXPECT_EQ(peek("SELECT FIRST_NAME || ' ' || FAMILI_NAME FROM OPL").toString(), "Петър Димов");
    EXPECT_EQ(window->fieldValue("OPL_DOC_ID").toInt(), id);
    EXPECT_EQ(window->fieldValue("COD_SPEC").toString(), "05");
}

TEST_F(ReferringDoctorTest, AKnownDoctorIsFoundUpdatedNotAddedAndAnUnknownOneClearsTheFields)
{
    execute("INSERT INTO OPL (PROFF_ID, UNIC_PROFF_NUM, REG_PROFF_NUM, FIRST_NAME, FAMILI_NAME, PROFF_EGN, CODE_SIMP) "
            "VALUES (8, '1800000011', '2301234567', 'Петър', 'Димов', '0000000000', '00')");
    window = TMDIChild::CreateExamWindow(nullptr, &dm);
    window->setFieldValue("OPL_DOC_ID", 8);
    typeInto(window->findChild<QLineEdit*>("DBEdit5"), "0123456");
    pressDoctor(window);
    TOPLName* form = window->findChild<TOPLName*>("OPLName");
    ASSERT_NE(form, nullptr);
    // The doctor already on the record, shown but not editable until a search.
    EXPECT_EQ(form->Edit1->text(), "2301234567");
    EXPECT_EQ(form->Edit6->text(), "1800000011");
    EXPECT_EQ(form->Edit4->text(), "Димов");
    EXPECT_EQ(form->ComboBox1->currentText(), "00");
    ASSERT_EQ(form->DBGrid1->rowCount(), 1);
    EXPECT_EQ(form->DBGrid1->item(0, 1)->text(), "Димов");

    // Not in the list and not in the file: the names and the speciality are cleared.
    search(form, "1700000005", "2301234567");
    EXPECT_EQ(form->Edit3->text(), "");
    EXPECT_EQ(form->Edit4->text(), "");
    EXPECT_EQ(form->ComboBox1->currentText(), "");
    EXPECT_EQ(form->Edit6->text(), "1700000005");

    search(form, "1800000011", "2301234567");
    EXPECT_EQ(form->Edit3->text(), "Петър");
    EXPECT_EQ(form->ComboBox1->currentText(), "00");
    form->grab().save(QDir::temp().filePath("quorvel-oplname.png"));  // to look at
    form->Edit4->setText(QStringLiteral("Димитров"));
    form->BitBtn2->click();
    EXPECT_EQ(doctors(), 1);
    EXPECT_EQ(peek("SELECT FAMILI_NAME FROM OPL WHERE PROFF_ID = 8").toString(), "Димитров");
    EXPECT_EQ(window->fieldValue("OPL_DOC_ID").toInt(), 8);
    EXPECT_EQ(window->fieldValue("COD_SPEC").toString(), "00");
}

// A UIN typed without the registration number finds the doctor whom the list knows with one practice, whose number
// comes into the window; a doctor the list does not know, or knows with several practices, is told, and the window
// asks for the registration number, with nothing of the search's fields opened.
TEST_F(ReferringDoctorTest, AUinAloneFindsTheDoctorTheListKnowsWithOnePractice)
{
    execute("INSERT INTO OPL (PROFF_ID, UNIC_PROFF_NUM, REG_PROFF_NUM, FIRST_NAME, FAMILI_NAME, PROFF_EGN, CODE_SIMP) "
            "VALUES (8, '1800000011', '2301234567', 'Петър', 'Димов', '0000000000', '00')");
    for (const char* reg : {"2301234567", "2301234568"})
        execute("INSERT INTO OPL (PROFF_ID, UNIC_PROFF_NUM, REG_PROFF_NUM, FIRST_NAME, FAMILI_NAME, PROFF_EGN, "
                "CODE_SIMP) VALUES (0, '1900000012', ?, 'Иван', 'Колев', '0000000000', '05')",
                {QString::fromLatin1(reg)});
    TOPLName* form = openReferringDoctor();
    ASSERT_NE(form, nullptr);
    search(form, "1800000011", "");
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(form->Edit6->text(), "1800000011");
    EXPECT_EQ(form->Edit1->text(), "2301234567");
    EXPECT_EQ(form->Edit4->text(), "Димов");
    EXPECT_TRUE(form->BitBtn2->isEnabled());
    form->BitBtn2->click();
    EXPECT_EQ(window->fieldValue("OPL_DOC_ID").toInt(), 8);

    const struct {
        const char* uin;
        const char* told;
    } refused[] = {
        {"1900000012", "Лекарят с УИН 1900000012 е в списъка с повече от един регистрационен номер на лечебно заведение. "
                       "Въведете и РЦЗ номера на лечебното заведение и натиснете „>>“."},
        {"1700000005", "Лекар с УИН 1700000005 няма в списъка на изпращащите лекари. Въведете и РЦЗ номера на лечебното "
                       "заведение и натиснете „>>“."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.uin);
        form = openReferringDoctor();
        ASSERT_NE(form, nullptr);
        messages.records.clear();
        search(form, QString::fromLatin1(c.uin), "");
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.told)});
        EXPECT_FALSE(form->BitBtn2->isEnabled()) << "a search that found nobody opens no field";
        EXPECT_EQ(doctors(), 3);
    }
}

TEST_F(ReferringDoctorTest, ClosingWithoutSavingKeepsTheRecordButKeepsTheGridsChangesAndNoneIsCut)
{
    execute("INSERT INTO OPL (PROFF_ID, UNIC_PROFF_NUM, REG_PROFF_NUM, FIRST_NAME, FAMILI_NAME, PROFF_EGN, CODE_SIMP) "
            "VALUES (8, '1800000011', '2301234567', 'Петър', 'Димов', '0000000000', '00')");
    TOPLName* form = openReferringDoctor();
    ASSERT_NE(form, nullptr);
    search(form, "1800000011", "2301234567");
    // A name longer than its column is refused whole: the cell shows what the row holds, and a message says why.
    messages.records.clear();
    form->DBGrid1->item(0, 1)->setText(QStringLiteral("Димова-Константинова-"));
    QCoreApplication::processEvents();
    EXPECT_EQ(form->DBGrid1->item(0, 1)->text(), "Димов");
    EXPECT_EQ(messages.texts(), QStringList{"Полето „Фамилия“ побира най-много 20 знака. Текст от 21 знака не е приет: "
                                            "проверете го (например за излишни интервали) и го въведете отново."});
    form->DBGrid1->item(0, 0)->setText(QStringLiteral("Петко"));  // a correction typed into the grid
    QPointer<TOPLName> watch(form);
    form->BitBtn3->click();  // "Изход"
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(window->fieldValue("OPL_DOC_ID").isNull());
    EXPECT_TRUE(window->fieldValue("COD_SPEC").isNull());
    EXPECT_EQ(peek("SELECT FIRST_NAME FROM OPL WHERE PROFF_ID = 8").toString(), "Петко");
    EXPECT_EQ(peek("SELECT FAMILI_NAME FROM OPL WHERE PROFF_ID = 8").toString(), "Димов");
}

TEST_F(ReferringDoctorTest, InHelpModeTheWindowsControlsOnlyPlayTheirHelp)
{
    TOPLName* form = openReferringDoctor();
    ASSERT_NE(form, nullptr);
    setHelpMode(true);
    search(form, "1", "2");  // a wrong search: no message, nothing changes
    form->BitBtn2->setEnabled(true);
    form->BitBtn2->click();  // "Запис" with nothing filled: no message either
    setHelpMode(false);
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(doctors(), 0);

    // "Изход" plays its help and closes all the same.
    QPointer<TOPLName> watch(form);
    setHelpMode(true);
    form->BitBtn3->click();
    setHelpMode(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}
