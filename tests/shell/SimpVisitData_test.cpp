// The specialists' examinations window over a fresh main and documents database: the search by personal number,
// the lines of the stored examinations with the specialist's names from DocUIN.txt, and one examination shown.
#include <gtest/gtest.h>

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QApplication>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include "fixtures/MainDatabaseTest.h"
#include "platform/text/Cp1251.h"
#include "platform/ui/LengthLimit.h"
#include "shell/ControlFileReader.h"
#include "shell/DataModule2.h"
#include "shell/DocUinList.h"
#include "shell/SimpVisitData.h"

using namespace quorvel;

namespace {

// The text Label13 shows when there is no patient name to give. It stands both when the number is
// unknown and when the patient is found but has no family name.
const QString kNoPatient = QStringLiteral("<--- Няма избран пациент!");

// Each test starts with the main database of the base fixture, a separate documents database and a
// DocUIN.txt with two specialists. Patients go into the main database and their examinations into
// the documents one, so a search has to bring both together by PATIENT_ID. The helpers store rows,
// open the window, run a search and read back the list; what the window tells the user is checked
// through the recorded messages.
class SimpVisitDataTest : public test::MainDatabaseTest {
protected:
    void SetUp() override
    {
        test::MainDatabaseTest::SetUp();
        test::createTestDatabase(docsPath, QStringLiteral("documents"));
        docs.connectDatabase(docsPath);
        // Each line of the list is a ten-digit number, a space and the name, in the Cyrillic code
        // page 1251. The second name has two spaces after "Петър" on purpose: the tests expect it
        // with a single one, "Петър Иванов Димов".
        test::writeFile(ControlFileReader::path(DocUinList::fileName()),
                        text::toCp1251(QStringLiteral("1900000017 Мария Колева\r\n"
                                                      "1800000011 Петър  Иванов Димов\r\n")));
    }

    // The insert passes 0 as the key and reads the stored one back with RETURNING, so tests must
    // use the result and not assume a number. Name and family are QVariant so that a test can
    // store NULL.
    int patient(const QString& egn, const QVariant& name, const QVariant& family)
    {
        return execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME) VALUES (0, ?, ?, ?) RETURNING PATIENT_ID",
                       {egn, name, family})
            .toInt();
    }
    // An empty lead also leaves ATTEND_MKB_1 and TERAPY as NULL, which gives a row with nothing
    // but its key columns. With a lead such as "I10" the row gets "J06.9" and the paracetamol text
    // as well. The anamnesis is set on its own.
    int examination(const QVariant& patientId, const QVariant& uin, const QVariant& date, const QString& lead = {},
                    const QVariant& anamnesis = {})
    {
        return test::executeAt(docsPath,
                               "INSERT INTO AMBLFROMSIMP (AMBL_ID, PATIENT_ID, WHO_SEND_UIN, OBSERV_DATA, LEAD_MKB, "
                               "ATTEND_MKB_1, ANAMNEZA, TERAPY) VALUES (0, ?, ?, ?, ?, ?, ?, ?) RETURNING AMBL_ID",
                               {patientId, uin, date, lead, lead.isEmpty() ? QVariant() : QVariant("J06.9"), anamnesis,
                                lead.isEmpty() ? QVariant() : QVariant(QStringLiteral("Парацетамол 500 мг"))})
            .toInt();
    }
    TSimpVisitData* window(TDataModule2* documents)
    {
        auto* form = new TSimpVisitData(dm, documents, &main);
        form->show();
        return form;
    }
    // The text is set directly, not typed, so a number of the wrong length can reach the check.
    // The button is found by its object name, and a renamed button would give a null pointer here.
    // The click runs its handler before returning, so the results can be checked at once.
    void search(TSimpVisitData* form, const QString& egn)
    {
        form->Edit1->setText(egn);
        form->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    }
    static QStringList lines(TSimpVisitData* form)
    {
        QStringList out;
        for (int i = 0; i < form->CheckListBox1->count(); ++i) out << form->CheckListBox1->item(i)->text();
        return out;
    }

    QString docsPath = home.file(QStringLiteral("Anketa.gdb"));
    TDataModule2 docs;
    // Members are destroyed in reverse order, so this goes before docs. A window that it owns as
    // Qt parent is thus deleted while the documents module still exists.
    QWidget main;
};

}  // namespace

TEST_F(SimpVisitDataTest, APersonalNumberOfOtherThanTenCharactersIsRefused)
{
    TSimpVisitData* form = window(&docs);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Прегледи извършени от СИМП"));
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
    EXPECT_EQ(ui::lengthLimit(form->Edit1), 10);
    for (const char* egn : {"123456789", "", "12345"}) {
        // Messages add up over the searches, so they are cleared to let each number be compared
        // with a list of exactly one text.
        messages.records.clear();
        search(form, QString::fromLatin1(egn));
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("ЕГН - то на пациента трябва да е от 10 символа!")}) << egn;
    }
    // Eleven characters cannot even be typed; put there by other means they are refused all the same.
    messages.records.clear();
    search(form, "12345678901");
    EXPECT_EQ(messages.texts().size(), 1);
}

TEST_F(SimpVisitDataTest, AnUnknownPatientSaysSoAndAPatientWithoutANameShowsNone)
{
    TSimpVisitData* form = window(&docs);
    search(form, "7501011234");
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Липсват данни за прегледи при СИМП за пациент с ЕГН: 7501011234")});
    EXPECT_EQ(form->Label13->text(), kNoPatient);

    // The patient is stored while the window is already open, so the next search must read the
    // database again and not rely on what the first one found.
    const int id = patient("7501011234", QStringLiteral("Иван"), QVariant());
    examination(id, "1800000011", QDate(2024, 3, 5));
    messages.records.clear();
    search(form, "7501011234");
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(form->Label13->text(), kNoPatient) << "no family name";
    EXPECT_EQ(lines(form).size(), 1);

    // A search for someone unknown leaves nothing of the patient searched before.
    form->CheckListBox1->item(0)->setCheckState(Qt::Checked);
    messages.records.clear();
    search(form, "7501019999");
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(form->Label13->text(), kNoPatient);
    EXPECT_EQ(lines(form).size(), 0);
    EXPECT_TRUE(form->keys().isEmpty());
    // The second page is emptied as well, although a line of the earlier patient was ticked just
    // before this search.
    EXPECT_EQ(form->Edit7->text(), "");
}

// Of the six rows stored, three are listed. The rows without a specialist or a date and the other
// patient's row drop out, while a specialist number missing from DocUIN.txt keeps its line with an
// empty name.
TEST_F(SimpVisitDataTest, TheLinesNameTheSpecialistAndLeaveOutIncompleteRows)
{
    const int id = patient("8002024567", QStringLiteral("Елена"), QStringLiteral("Стоянова"));
    const int other = patient("8002024568", QStringLiteral("Друг"), QStringLiteral("Пациент"));
    const int first = examination(id, "1800000011", QDate(2024, 3, 5));
    examination(id, QVariant(), QDate(2024, 3, 6));           // no specialist
    examination(id, "1800000011", QVariant());                // no date
    const int unknown = examination(id, "1700000005", QDate(2024, 4, 1));  // not in DocUIN.txt
    const int two = examination(id, "1900000017", QDate(2023, 12, 31));
    examination(other, "1800000011", QDate(2024, 1, 1));

    TSimpVisitData* form = window(&docs);
    search(form, "8002024567");
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
    EXPECT_EQ(form->Label13->text(), QStringLiteral("Елена Стоянова"));
    // The lines follow the order in which the rows were stored, not their dates: 31.12.2023 comes
    // last. Where the name is empty, two spaces stand between the colon and the dash.
    EXPECT_EQ(lines(form), QStringList({QStringLiteral("СИМП извършил прегледа : Петър Иванов Димов - 05.03.2024"),
                                        QStringLiteral("СИМП извършил прегледа :  - 01.04.2024"),
                                        QStringLiteral("СИМП извършил прегледа : Мария Колева - 31.12.2023")}));
    // Keys and lines share one index, so a row left out of the list must add no key; otherwise a
    // later line would point to another examination.
    EXPECT_EQ(form->keys(), QStringList({QString::number(first), QString::number(unknown), QString::number(two)}));
    for (int i = 0; i < form->CheckListBox1->count(); ++i)
        EXPECT_EQ(form->CheckListBox1->item(i)->checkState(), Qt::Unchecked);

    // A new search starts the list afresh.
    search(form, "8002024568");
    EXPECT_EQ(lines(form), QStringList{QStringLiteral("СИМП извършил прегледа : Петър Иванов Димов - 01.01.2024")});
}

TEST_F(SimpVisitDataTest, TickingALineFillsTheSecondPageFromThatExamination)
{
    const int id = patient("8002024567", QStringLiteral("Елена"), QStringLiteral("Стоянова"));
    examination(id, "1900000017", QDate(2023, 12, 31), QStringLiteral("I10"), QStringLiteral("Главоболие от седмица"));
    examination(id, "1800000011", QDate(2024, 3, 5));  // everything but the key columns empty
    TSimpVisitData* form = window(&docs);
    search(form, "8002024567");
    // An assertion that stops the test, since the steps below use items 0 and 1 without checking
    // for null.
    ASSERT_EQ(form->CheckListBox1->count(), 2);

    // The user clicks the first line's box: the press unticks every line, the release ticks this one.
    form->CheckListBox1->item(1)->setCheckState(Qt::Checked);
    form->CheckListBox1->setCurrentRow(0);
    // Back to the first page, so that the switch to the second one checked below can only come
    // from the tick that follows.
    form->PageControl1->setCurrentWidget(form->TabSheet1);
    form->CheckListBox1MouseDown();
    EXPECT_EQ(form->CheckListBox1->item(1)->checkState(), Qt::Unchecked);
    form->CheckListBox1->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
    EXPECT_EQ(form->Edit7->text(), QStringLiteral("СИМП извършил прегледа : Мария Колева - 31.12.2023"));
    EXPECT_EQ(form->Edit2->text(), "I10");
    EXPECT_EQ(form->Edit3->text(), "J06.9");
    // No second attending code is stored by the helper, so this field stays empty even for a
    // filled examination.
    EXPECT_EQ(form->Edit4->text(), "");
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("Главоболие от седмица"));
    EXPECT_EQ(form->Memo4->toPlainText(), QStringLiteral("Парацетамол 500 мг"));
    EXPECT_TRUE(form->Edit2->isReadOnly() && form->Memo1->isReadOnly());

    // The second examination has empty columns: nothing of the first one stays behind.
    form->CheckListBox1MouseDown();
    // The row is made current before the tick, because the page is filled for the selected line;
    // with no line selected it comes out empty.
    form->CheckListBox1->setCurrentRow(1);
    form->CheckListBox1->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(form->Edit7->text(), QStringLiteral("СИМП извършил прегледа : Петър Иванов Димов - 05.03.2024"));
    EXPECT_EQ(form->Edit2->text(), "");
    EXPECT_EQ(form->Edit3->text(), "");
    EXPECT_EQ(form->Memo1->toPlainText(), "");

    // No line selected: the second page, empty.
    form->CheckListBox1->clearSelection();
    form->PageControl1->setCurrentWidget(form->TabSheet1);
    form->CheckListBox1ClickCheck();
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
    EXPECT_EQ(form->Edit7->text(), "");
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
}

TEST_F(SimpVisitDataTest, AMouseClickOnALineBoxTicksOnlyThatLine)
{
    const int id = patient("8002024567", QStringLiteral("Елена"), QStringLiteral("Стоянова"));
    examination(id, "1900000017", QDate(2023, 12, 31), QStringLiteral("I10"));
    examination(id, "1800000011", QDate(2024, 3, 5), QStringLiteral("E11"));
    TSimpVisitData* form = window(&docs);
    search(form, "8002024567");
    form->CheckListBox1->item(0)->setCheckState(Qt::Checked);
    form->PageControl1->setCurrentWidget(form->TabSheet1);

    QListWidget* list = form->CheckListBox1;
    QStyleOptionViewItem opt;
    opt.initFrom(list);
    opt.rect = list->visualItemRect(list->item(1));
    // The style works out a place for the check box only when the option says that the item has
    // one.
    opt.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    const QPoint box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, list).center();
    // Item views receive mouse events through their viewport, and visualItemRect gives its
    // coordinates, so the events are sent there and not to the list itself.
    QWidget* vp = list->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, box, vp->mapToGlobal(box), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &press);
    // On release no button is held any more, hence NoButton for the buttons state, while
    // LeftButton still names the one that changed.
    QMouseEvent release(QEvent::MouseButtonRelease, box, vp->mapToGlobal(box), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(vp, &release);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
    EXPECT_EQ(form->Edit2->text(), "E11");
}

// The patient's name comes from the main database and is still shown. Only the examinations are
// missing, and a module that is not connected gives the same single message as no module at all.
TEST_F(SimpVisitDataTest, ADocumentsDatabaseThatIsNotConnectedIsSaidClearly)
{
    patient("8002024567", QStringLiteral("Елена"), QStringLiteral("Стоянова"));
    TDataModule2 disconnected;
    for (TDataModule2* documents : {&disconnected, static_cast<TDataModule2*>(nullptr)}) {
        messages.records.clear();
        TSimpVisitData* form = window(documents);
        search(form, "8002024567");
        EXPECT_EQ(form->Label13->text(), QStringLiteral("Елена Стоянова"));
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(TSimpVisitData::kNoDocumentsText)});
        EXPECT_EQ(form->CheckListBox1->count(), 0);
        form->close();
    }
}

TEST_F(SimpVisitDataTest, WithoutDocUinTheLinesCarryNoName)
{
    QFile::remove(ControlFileReader::path(DocUinList::fileName()));
    // A missing list gives an empty name and not an error, so the examination below is still
    // listed with its date.
    EXPECT_EQ(SimpVisits::FindDocByUIN("1800000011"), "");
    const int id = patient("8002024567", QStringLiteral("Елена"), QStringLiteral("Стоянова"));
    examination(id, "1800000011", QDate(2024, 3, 5));
    TSimpVisitData* form = window(&docs);
    search(form, "8002024567");
    EXPECT_EQ(lines(form), QStringList{QStringLiteral("СИМП извършил прегледа :  - 05.03.2024")});
}
