// The code-list tab of the update window as a practice uses it: a file of its own is read with the columns
// guessed, previewed database by database, applied after a question, and the diagnosis pickers of this workstation
// find the new codes at once; a bad row is named and nothing is written; the ICD-10 list the maker announces comes
// over HTTPS with its signature checked and goes the same way.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>

#include "fixtures/HttpsTestServer.h"
#include "fixtures/MainDatabaseTest.h"
#include "examination/LocalCodes.h"
#include "fixtures/Timing.h"
#include "online/CodeListTab.h"
#include "online/UpdatesForm.h"
#include "patients/DiagnosisSample.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "shell/ErrorLog.h"
#include "platform/text/Cp1251.h"
#include "shell/FormRegistry.h"
#include "shell/LocalCache.h"
#include "UpdateTestKit.h"

using namespace quorvel;
using namespace quorvel::online;
using namespace quorvel::test;

namespace {

const QByteArray kIcdFile = "G\tX\t\tБолести на дихателната система (J00–J99)\n"
                            "G\tX.3\tX\tДруги остри респираторни инфекции на долните дихателни пътища (J20–J22)\n"
                            "C\tJ20.0\tX.3\tОстър бронхит, причинен от Mycoplasma pneumoniae\n"
                            "C\tJ20.9\tX.3\tОстър бронхит, неуточнен\n";

class CodeListTabTest : public MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        {
            db::Database d;
            d.connect(dbPath);
            DiagnosisSample::loadInto(d);
        }
        writeFile(beside("nastr.txt"), crlf({dbPath}));
        ASSERT_TRUE(localcache::prepareWorkstationTables());
        ASSERT_TRUE(dm.LoadLokalDB());
        key.writePublic(home.file("maker.pem"));
        Settings::setValue(QStringLiteral("Maker/DownloadBaseUrl"), https.url(QStringLiteral("/")));
        Settings::setValue(QStringLiteral("Updates/CaFile"), https.caFile());
        Settings::setValue(QStringLiteral("Updates/PublicKey"), home.file("maker.pem"));
        form = std::make_unique<TUpdatesForm>(&dm);
        form->setEnabled(true);
        tab = form->codeListTab;
    }
    void TearDown() override
    {
        if (tab) {
            EXPECT_TRUE(tab->waitForWorker(test::kSlowMachineMs));
        }
        form.reset();
        CodeListTab::chooseFile() = nullptr;
        FormRegistry::instance().reset();
        releaseOtherWorkstation();
        MainDatabaseTest::TearDown();
    }
    // "Избери файл..." answered with path.
    void choose(const QString& path)
    {
        CodeListTab::chooseFile() = [path](QWidget*) { return path; };
        tab->FileButton->click();
    }
    void press(QPushButton* b)
    {
        ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        b->click();
        ASSERT_TRUE(tab->waitForWorker(test::kSlowMachineMs));
    }
    QString cell(int row, int column) const
    {
        const QTableWidgetItem* item = tab->CountsView->item(row, column);
        return item ? item->text() : QString();
    }

    SigningKey key;
    std::map<std::string, HttpsTestServer::Reply> replies;
    HttpsTestServer https{[this](const HttpsTestServer::Request& r) {
        const auto it = replies.find(r.target);
        return it == replies.end() ? HttpsTestServer::Reply{404, {}} : it->second;
    }};
    std::unique_ptr<TUpdatesForm> form;
    CodeListTab* tab = nullptr;
};

TEST_F(CodeListTabTest, AFileIsPreviewedAppliedAndThePickersFindItsCodesAtOnce)
{
    const int codes = peek("SELECT COUNT(*) FROM MKB_CODE").toInt();
    // A list as a text file with a heading: number, code, name.
    const QString path = home.file("mkb.csv");
    writeFile(path, QStringLiteral("Списък на диагнозите\n№;Код;Наименование\n1;J20.0;Остър бронхит, причинен от "
                                   "Mycoplasma pneumoniae\n2;J20.9;\"Остър бронхит, неуточнен\"\n")
                        .toUtf8());
    choose(path);
    EXPECT_EQ(tab->FileLabel->text(), "mkb.csv");
    EXPECT_EQ(tab->CodeColumnBox->currentText(), "B");
    EXPECT_EQ(tab->NameColumnBox->currentText(), "C");
    EXPECT_EQ(tab->FirstRowBox->value(), 3);
    EXPECT_EQ(tab->SheetView->item(2, 1)->text(), "J20.0");
    EXPECT_FALSE(tab->ApplyButton->isEnabled());

    press(tab->PreviewButton);
    ASSERT_EQ(tab->CountsView->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), dbPath);
    EXPECT_EQ(cell(0, 1), "1");                             // J20.0
    EXPECT_EQ(cell(0, 2), "0");                             // J20.9 as it was
    EXPECT_EQ(cell(0, 3), QString::number(codes - 1));  // every other code of the sample
    EXPECT_EQ(peek("SELECT COUNT(*) FROM MKB_CODE").toInt(), codes);
    // Another choice of rows is not what was previewed.
    tab->FirstRowBox->setValue(4);
    EXPECT_FALSE(tab->ApplyButton->isEnabled());
    tab->FirstRowBox->setValue(3);
    press(tab->PreviewButton);

    messages.answers = {false};  // "Продължавате ли?" answered Cancel
    press(tab->ApplyButton);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM MKB_CODE").toInt(), codes);
    messages.records.clear();
    press(tab->ApplyButton);
    ASSERT_EQ(messages.records.size(), 2u);
    EXPECT_TRUE(messages.records[0].text.contains("ще бъде приложен към 1 база данни, както показва прегледът."));
    EXPECT_EQ(messages.records[1].text, "Списъкът е приложен към всички бази данни (1).\nКодовете на това работно място "
                                        "са обновени; другите работни места ги получават при следващото влизане в "
                                        "програмата.");
    EXPECT_EQ(peek("SELECT COUNT(*) FROM MKB_CODE WHERE ACTIVE_MKB = ?", {QStringLiteral("Д")}).toInt(), 2);
    EXPECT_FALSE(tab->ApplyButton->isEnabled());

    // The diagnosis boxes of a new examination window offer the new code, and no longer the dropped ones.
    TMkbQuery list;
    ASSERT_TRUE(list.reopen(TMkbQuery::Order::ByCode));
    EXPECT_EQ(list.keyOfCode("J20.0"), peek("SELECT MKB_ID FROM MKB_CODE WHERE MKB_CODE = 'J20.0'"));
    EXPECT_TRUE(list.keyOfCode("I10").isNull());
    EXPECT_EQ(list.rowCount(), 3);  // the empty row and the two codes
}

TEST_F(CodeListTabTest, ABadRowIsNamedAndNothingIsWritten)
{
    const int codes = peek("SELECT COUNT(*) FROM MKB_CODE WHERE ACTIVE_MKB = 'Д'").toInt();
    const QString path = home.file("mkb.txt");
    writeFile(path, "J20.0\tОстър бронхит\nJ20.9\tОстър бронхит, неуточнен\nJ2O.1\tОстър бронхит с грешка\n");
    choose(path);
    tab->PreviewButton->click();
    EXPECT_FALSE(tab->running());
    EXPECT_EQ(messages.texts().last(), "mkb.txt, ред 3: „J2O.1“ в колона A не е код от МКБ-10\nНищо не е променено.");
    EXPECT_FALSE(tab->ApplyButton->isEnabled());

    // A list of another kind in its own format, with a bad line.
    tab->setKind(codelists::Kind::Specialities);
    writeFile(path, "00\tОПЛ\n01\n");
    choose(path);
    EXPECT_EQ(messages.texts().last(), "mkb.txt, ред 2: очакват се код и име, разделени с табулация");
    EXPECT_FALSE(tab->PreviewButton->isEnabled());
    EXPECT_EQ(peek("SELECT COUNT(*) FROM MKB_CODE WHERE ACTIVE_MKB = 'Д'").toInt(), codes);
}

// The window names the encoding it read a text file in; a line that is not text in it is named, nothing is taken
// from the file, and the user may read it in the other encoding.
TEST_F(CodeListTabTest, TheEncodingIsShownAndAStrayByteNamesItsLine)
{
    const int active = peek("SELECT COUNT(*) FROM MKB_CODE WHERE ACTIVE_MKB = 'Д'").toInt();
    QByteArray bytes = QStringLiteral("J20.0\tОстър бронхит, причинен от Mycoplasma pneumoniae\n"
                                      "J20.9\tОстър бронхит, неуточнен\n"
                                      "J45.0\tПредимно алергична астма\n"
                                      "J45.9\tАстма, неуточнена\n")
                           .toUtf8();
    bytes.insert(bytes.indexOf("алергична"), '\xFF');
    const QString path = home.file("mkb.txt");
    writeFile(path, bytes);
    choose(path);
    EXPECT_EQ(tab->EncodingBox->currentText(), "UTF-8");
    EXPECT_TRUE(tab->EncodingBox->isEnabled());
    EXPECT_EQ(tab->SheetView->item(1, 1)->text(), "Остър бронхит, неуточнен");
    EXPECT_TRUE(tab->StatusLabel->text().startsWith("Файлът е прочетен в кодиране UTF-8. mkb.txt, ред 3: байтове, които "
                                                    "не са текст в кодиране UTF-8."))
        << tab->StatusLabel->text().toStdString();
    tab->PreviewButton->click();
    EXPECT_FALSE(tab->running());
    EXPECT_EQ(messages.texts().last().toStdString(),
              "mkb.txt, ред 3: байтове, които не са текст в кодиране UTF-8\nНищо не е променено.");
    EXPECT_FALSE(tab->ApplyButton->isEnabled());

    // Read in Windows-1251 on the user's word: the letters come out otherwise, and the UTF-8 "И" has no
    // Windows-1251 form, so nothing is taken either.
    writeFile(path, QByteArray("J20.9\t") + QStringLiteral("Инфекция").toUtf8() + "\n");
    choose(path);
    tab->EncodingBox->setCurrentIndex(tab->EncodingBox->findText("Windows-1251"));
    EXPECT_EQ(tab->EncodingBox->currentText(), "Windows-1251");
    EXPECT_EQ(tab->SheetView->item(0, 1)->text(), text::fromCp1251(QStringLiteral("Инфекция").toUtf8()));
    tab->PreviewButton->click();
    EXPECT_EQ(messages.texts().last().toStdString(),
              "mkb.txt, ред 1: байтове, които не са текст в кодиране Windows-1251\nНищо не е променено.");
    EXPECT_EQ(peek("SELECT COUNT(*) FROM MKB_CODE WHERE ACTIVE_MKB = 'Д'").toInt(), active);
}

// A list that would retire most of the database's codes is warned of in words with examples, and "Приложи" asks with
// the counts; a character the database lacks is named with its code before anything is written, and stored by the
// rule, so that the same file then previews as unchanged.
TEST_F(CodeListTabTest, AListThatRetiresMostCodesIsWarnedOfAndAskedAbout)
{
    const int active = peek("SELECT COUNT(*) FROM MKB_CODE WHERE ACTIVE_MKB = 'Д'").toInt();
    const QString path = home.file("mkb.txt");
    writeFile(path, QStringLiteral("J20.9\tОстър бронхит, неуточнен\nC88.0\tМакроглобулинемия на Waldenström\n").toUtf8());
    choose(path);
    press(tab->PreviewButton);
    const QString retired = QStringLiteral("ще направи неактивни %1 от %2 активни кода").arg(active - 1).arg(active);
    const QString status = tab->StatusLabel->text();
    EXPECT_TRUE(status.contains(retired)) << status.toStdString();
    EXPECT_TRUE(status.contains("например A04.9, A08.4, A09")) << status.toStdString();
    EXPECT_TRUE(status.contains("Това засяга: C88.0 („ö“).")) << status.toStdString();
    EXPECT_TRUE(cell(0, 6).startsWith("Внимание")) << cell(0, 6).toStdString();

    messages.records.clear();
    messages.answers = {false};
    press(tab->ApplyButton);
    ASSERT_EQ(messages.records.size(), 1u);
    const QString question = messages.records[0].text;
    EXPECT_TRUE(question.contains(retired)) << question.toStdString();
    EXPECT_TRUE(question.contains("C88.0 („ö“)")) << question.toStdString();
    EXPECT_TRUE(question.endsWith("Продължавате ли?"));
    EXPECT_EQ(peek("SELECT COUNT(*) FROM MKB_CODE WHERE ACTIVE_MKB = 'Д'").toInt(), active);

    press(tab->ApplyButton);  // gone on with knowingly
    EXPECT_EQ(peek("SELECT COUNT(*) FROM MKB_CODE WHERE ACTIVE_MKB = 'Д'").toInt(), 2);
    EXPECT_EQ(peek("SELECT DESEAS_NAME FROM MKB_CODE WHERE MKB_CODE = 'C88.0'").toString(),
              "Макроглобулинемия на Waldenstrom");
    choose(path);
    press(tab->PreviewButton);
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(cell(0, c), "0") << c;
}

// A database of nastr.txt that cannot be opened is named in the window in the program's words, with the engine's in
// the log; "Приложи" counts only the databases the preview read, goes only to them and names the others as unchanged.
TEST_F(CodeListTabTest, ADatabaseThatCannotBeOpenedIsToldInBulgarianAndLeftOut)
{
    const QString missing = home.file("doctor-2/SANVORO.GDB");
    const QString notes = home.file("notes.gdb");
    writeFile(notes, "a text, not a database");
    writeFile(beside("nastr.txt"), crlf({dbPath, missing, notes}));
    const QString path = home.file("mkb.txt");
    writeFile(path, QStringLiteral("J20.0\tОстър бронхит\nJ20.9\tОстър бронхит, неуточнен\n").toUtf8());
    choose(path);
    press(tab->PreviewButton);
    ASSERT_EQ(tab->CountsView->rowCount(), 3);
    EXPECT_EQ(cell(1, 6), "не е променена: файлът не съществува");
    EXPECT_EQ(cell(2, 6), "не е променена: файлът не е база данни на програмата или е повреден");
    const QString status = tab->StatusLabel->text();
    EXPECT_TRUE(status.contains("Така ще се променят само базите данни, които могат да бъдат прегледани: 1 от 3. "
                                "Натиснете „Приложи“, за да бъде записано в тях."))
        << status.toStdString();
    EXPECT_FALSE(status.contains("всяка база данни")) << status.toStdString();
    EXPECT_TRUE(status.contains("Не могат да бъдат прегледани: " + missing + ": файлът не съществува; " + notes +
                                ": файлът не е база данни на програмата или е повреден"))
        << status.toStdString();
    for (const char* english : {"I/O", "error", "file", "open"}) EXPECT_FALSE(status.contains(english)) << english;
    // The notes are whole in their cells, on more lines where the column is narrow.
    form->show();
    form->PageControl1->setCurrentWidget(tab);
    QCoreApplication::processEvents();
    for (int r = 1; r < 3; ++r) {
        const QTableWidgetItem* note = tab->CountsView->item(r, 6);
        const QRect room = tab->CountsView->visualItemRect(note).adjusted(3, 1, -3, -1);
        const QRect needed = QFontMetrics(note->font()).boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap,
                                                                     note->text());
        EXPECT_LE(needed.height(), room.height()) << note->text().toStdString();
        EXPECT_LE(needed.width(), room.width()) << note->text().toStdString();
    }
    // What the engine said is kept for whoever looks after the computer.
    const QString log = text::fromCp1251(readFile(lanErrorPath()));
    EXPECT_TRUE(log.contains(missing)) << log.toStdString();
    EXPECT_TRUE(log.contains("I/O error")) << log.toStdString();

    messages.records.clear();
    press(tab->ApplyButton);
    ASSERT_EQ(messages.records.size(), 2u);
    EXPECT_TRUE(messages.records[0].text.startsWith(
        "Списъкът „МКБ-10 (диагнози)“ ще бъде приложен към 1 база данни, както показва прегледът. Останалите 2 бази данни, които "
        "прегледът не можа да отвори, остават без промяна (вижте колоната „Бележка“)."))
        << messages.records[0].text.toStdString();
    EXPECT_TRUE(messages.records[1].text.startsWith("Списъкът е приложен към 1 от 3 бази данни. Не са променени:\n" +
                                                    missing + ": файлът не съществува\n" + notes))
        << messages.records[1].text.toStdString();
    ASSERT_EQ(tab->CountsView->rowCount(), 1) << "only the database the preview read was opened again";
    EXPECT_EQ(peek("SELECT COUNT(*) FROM MKB_CODE WHERE ACTIVE_MKB = ?", {QStringLiteral("Д")}).toInt(), 2);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// At the window's opening size the counts of four databases show without scrolling.
TEST_F(CodeListTabTest, TheCountsOfFourDatabasesShowWithoutScrolling)
{
    form->show();
    form->PageControl1->setCurrentWidget(tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->size(), QSize(1100, 640));
    std::vector<DatabaseOutcome> outcomes;
    for (int i = 1; i <= 4; ++i) {
        DatabaseOutcome o;
        o.path = QStringLiteral("/srv/quorvel/practice/doctor-%1/SANVORO.GDB").arg(i);
        o.ok = true;
        o.counts = {14321, 415, 3, 0, 186};
        outcomes.push_back(o);
    }
    tab->workerDone(false, outcomes);
    QCoreApplication::processEvents();
    QTableWidget* counts = tab->CountsView;
    EXPECT_FALSE(counts->verticalScrollBar()->isVisible());
    for (int r = 0; r < 4; ++r) {
        const QRect row = counts->visualRect(counts->model()->index(r, 0));
        EXPECT_TRUE(counts->viewport()->rect().contains(row)) << r;
    }
}

TEST_F(CodeListTabTest, TheMakersListComesOverHttpsWithItsSignatureAndGoesTheSameWay)
{
    form->names.icd = QStringLiteral("ICD15032025.tsv");
    // A signature that does not match: the file goes, nothing is read.
    replies["/quorveldown/ICD15032025.tsv"] = {200, kIcdFile};
    replies["/quorveldown/ICD15032025.tsv.sig"] = {200, key.sign("another file")};
    tab->BitBtn14->click();
    ASSERT_TRUE(form->waitForDownload(test::kSlowMachineMs));
    EXPECT_EQ(messages.texts().last(),
              "Изтегленият файл не носи валиден подпис на производителя и е изтрит. Актуализацията не е извършена.");
    EXPECT_FALSE(QFile::exists(Folders::join(Folders::aktualizDir(), "ICD15032025.tsv")));
    EXPECT_FALSE(tab->running());

    replies["/quorveldown/ICD15032025.tsv.sig"] = {200, key.sign(kIcdFile)};
    tab->BitBtn14->click();
    ASSERT_TRUE(form->waitForDownload(test::kSlowMachineMs));
    ASSERT_TRUE(tab->waitForWorker(test::kSlowMachineMs));
    EXPECT_EQ(tab->kind(), codelists::Kind::Icd);
    EXPECT_EQ(cell(0, 1), "1");
    press(tab->ApplyButton);
    EXPECT_EQ(peek("SELECT MKB_VER FROM COMMONDATA").toString(), "15.03.2025");
    EXPECT_EQ(tab->DBText6->text(), "15.03.2025");
    EXPECT_EQ(form->findChild<QLabel*>("Label24")->text(), "Списъкът на диагнозите (МКБ-10) е актуализиран");
    EXPECT_FALSE(QFile::exists(Folders::join(Folders::aktualizDir(), "ICD15032025.tsv")));
    EXPECT_EQ(peek("SELECT COUNT(*) FROM MKB_CODE WHERE ACTIVE_MKB = 'Д'").toInt(), 2);
}

}  // namespace
