// The referral form to the expert commission: its form file as a table of round trips and odd files, the form
// counter with two workstations, the number buttons, "Намери", the questions before the print, and the printed
// form as a PDF.
#include <gtest/gtest.h>

#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include "fixtures/MainDatabaseTest.h"
#include "fixtures/Timing.h"
#include "platform/db/Database.h"
#include "platform/report/ReportPainter.h"
#include "platform/text/Cp1251.h"
#include "referrals/TTelkForm.h"
#include "referrals/TelkFile.h"
#include "referrals/TelkNumber.h"
#include "referrals/TelkReport.h"
#include "referrals/Registration.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

using namespace quorvel;

namespace {

// A form with every kind of value the tests need: a text of three lines, one field left empty
// (investigations), and a date at noon, which the file writes as 45356,5. The window test relies
// on its number 18, one above the counter's 17.
TelkForm sample()
{
    TelkForm f;
    f.number = QStringLiteral("18");
    f.egn = QStringLiteral("8512151234");
    f.patient = QStringLiteral("Иван Петров Иванов");
    f.card = QStringLiteral("640123456");
    f.address = QStringLiteral("София ул. Витоша N: 5");
    f.postAddress = QStringLiteral("Перник");
    f.workPlace = QStringLiteral("Завод Изток, стругар");
    f.anamnesis = QStringLiteral("ред едно\nред две\nред три");
    f.findings = QStringLiteral("Добро общо състояние");
    f.investigations = QString();
    f.diagnosis = QStringLiteral("J45.0 Бронхиална астма");
    f.sendFor = QStringLiteral("Определяне на степен на увреждане");
    f.date = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
    return f;
}

// Compares the forms field by field. QString treats a null and an empty string as equal, so an
// empty field that comes back from a file still matches. A field added to the form must be added
// here too, or its loss would go unnoticed.
bool same(const TelkForm& a, const TelkForm& b)
{
    return a.number == b.number && a.egn == b.egn && a.patient == b.patient && a.card == b.card &&
           a.address == b.address && a.postAddress == b.postAddress && a.workPlace == b.workPlace &&
           a.anamnesis == b.anamnesis && a.findings == b.findings && a.investigations == b.investigations &&
           a.diagnosis == b.diagnosis && a.sendFor == b.sendFor && a.date == b.date;
}

// Builds the bytes of a form file from its lines: each one, the last included, ends with CR LF,
// and the whole is turned into Windows-1251.
QByteArray lines(std::initializer_list<const char*> l)
{
    QString s;
    for (const char* line : l) s += QString::fromUtf8(line) + QStringLiteral("\r\n");
    return text::toCp1251(s);
}

}  // namespace

TEST(TelkFile, FormsComeBackAsTheyWereWritten)
{
    // The separator is passed in, so this test does not depend on the locale.
    const QByteArray bytes = telkfile::write(sample(), QLatin1Char(','));
    // Windows-1251, CR LF, the blocks in their order, an empty field as one empty line, the date with a comma.
    EXPECT_TRUE(bytes.startsWith("<NUM>\r\n18\r\n</NUM>\r\n<EGN>\r\n"));
    // The investigations field of the sample is the empty one, and its block must still be there.
    EXPECT_TRUE(bytes.contains("<Observ>\r\n\r\n</Observ>\r\n"));
    // The date is a count of days with the time as a fraction: 5 March 2024 is day 45356, and noon
    // adds a half.
    EXPECT_TRUE(bytes.endsWith("<Date>\r\n45356,5\r\n</Date>\r\n"));
    EXPECT_TRUE(bytes.contains(text::toCp1251(QStringLiteral("<Anamnes>\r\nред едно\r\nред две\r\nред три\r\n</Anamnes>"))));

    const struct {
        const char* name;
        TelkForm form;
        QChar separator;
    } cases[] = {
        {"every field", sample(), QLatin1Char(',')},
        {"a point as the separator", sample(), QLatin1Char('.')},
        {"all empty", [] {
             // The date is set even in the empty form. At midnight it has no fraction, so this
             // also covers a whole number of days.
             TelkForm f;
             f.date = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
             return f;
         }(), QLatin1Char(',')},
        {"a text ending in an empty line", [] {
             TelkForm f = sample();
             // The empty line between the two words is part of the text and must not be dropped in
             // reading.
             f.diagnosis = QStringLiteral("първи\n\nтрети");
             return f;
         }(), QLatin1Char(',')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TelkForm back;
        // The old number must be replaced even when the file holds an empty one; in the case with
        // all fields empty, "stale" would otherwise survive.
        back.number = QStringLiteral("stale");
        telkfile::read(telkfile::write(c.form, c.separator), back);
        EXPECT_TRUE(same(back, c.form));
    }

    // A line break in a one-line box would split its block: it is written as a blank.
    TelkForm broken = sample();
    // Only this field differs from the sample; the line break must come back as one blank between
    // the two words.
    broken.workPlace = QStringLiteral("Завод\nИзток");
    TelkForm back;
    telkfile::read(telkfile::write(broken, QLatin1Char(',')), back);
    EXPECT_EQ(back.workPlace, "Завод Изток");
}

TEST(TelkFile, ASavedFormCarriesTheProgramsDecimalComma)
{
    // The system's locale here writes a point; the program's own, Bulgarian, a comma, as the practices' files have.
    const test::ProgramLocale bulgarian;
    // No separator is given to save(), unlike write(), so the comma can only come from the locale
    // object above, which has to live until the file is written.
    QTemporaryDir dir;
    const QString path = dir.filePath("form.txt");
    ASSERT_TRUE(telkfile::save(path, sample(), nullptr));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().endsWith("<Date>\r\n45356,5\r\n</Date>\r\n"));
}

TEST(TelkFile, OddFilesReadWhatTheyHold)
{
    TelkForm before = sample();
    // Each case gives a file and the changes it should make to a filled form. In the date case
    // 45000.25 is day 45000, 15 March 2023, plus a quarter of a day, which makes 6:00.
    const struct {
        const char* name;
        QByteArray bytes;
        std::function<void(TelkForm&)> expect;  // the changes from `before`
    } cases[] = {
        {"only the diagnosis", lines({"<Diagnoz>", "нова", "диагноза", "</Diagnoz>"}),
         [](TelkForm& f) { f.diagnosis = QStringLiteral("нова\nдиагноза"); }},
        {"blocks in another order, lines outside blocks", lines({"шум", "<Cart>", "111", "</Cart>", "<NUM>", "7", "</NUM>"}),
         [](TelkForm& f) {
             // The card block comes before the number here, so the reader goes by the tags and not
             // by a fixed order. The line outside the blocks changes nothing.
             f.card = QStringLiteral("111");
             f.number = QStringLiteral("7");
         }},
        {"a bad date line leaves the date and the rest is read",
         lines({"<Date>", "вчера", "</Date>", "<EGN>", "0000000000", "</EGN>"}),
         [](TelkForm& f) { f.egn = QStringLiteral("0000000000"); }},
        {"a date with a point", lines({"<Date>", "45000.25", "</Date>"}),
         [](TelkForm& f) { f.date = QDateTime(QDate(2023, 3, 15), QTime(6, 0)); }},
        {"a block without its end runs to the end of the file", lines({"<Sendfor>", "до края"}),
         [](TelkForm& f) { f.sendFor = QStringLiteral("до края"); }},
        {"another block's tag line inside a text is text", lines({"<Anamnes>", "<NUM>", "</Anamnes>"}),
         [](TelkForm& f) { f.anamnesis = QStringLiteral("<NUM>"); }},
        {"a single-line box's lines are joined", lines({"<Patient>", "Иван", "Петров", "</Patient>"}),
         [](TelkForm& f) { f.patient = QStringLiteral("ИванПетров"); }},
        {"file without a last line end", QByteArray("<NUM>\r\n9\r\n</NUM>"), [](TelkForm& f) { f.number = QStringLiteral("9"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading starts from a filled form, so a field whose block the file lacks must keep its
        // old value.
        TelkForm read = before;
        telkfile::read(c.bytes, read);
        TelkForm expected = before;
        // The expected form is the same start with only the named changes, so the comparison also
        // catches a field changed by mistake.
        c.expect(expected);
        EXPECT_TRUE(same(read, expected));
    }
}

TEST(TelkNumber, TheButtonsStepTheNumber)
{
    // Each row gives the box's text, then the result of one step up and one step down. Blanks
    // around a number are ignored (" 5 " gives 6 and 4), while an empty text or "12а" gives 0 in
    // both directions.
    const struct {
        const char *box, *plus, *minus;
    } cases[] = {{"17", "18", "16"}, {"1", "2", "0"}, {"", "0", "0"}, {"12а", "0", "0"}, {" 5 ", "6", "4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        EXPECT_EQ(telknumber::stepped(QString::fromUtf8(c.box), 1), QString::fromUtf8(c.plus));
        EXPECT_EQ(telknumber::stepped(QString::fromUtf8(c.box), -1), QString::fromUtf8(c.minus));
    }
}

class TelkFormTest : public test::MainDatabaseTest {
protected:
    // Reads the counter from the database on every call, so a check never sees a value kept from
    // before the last save.
    QVariant counter() { return peek("SELECT TELK_NUM FROM COUNTERS"); }
};

TEST_F(TelkFormTest, TheCounterOnlyMovesUp)
{
    // With a null counter there is no number to propose, which is told apart from a proposal of 0
    // by the empty optional.
    execute("UPDATE COUNTERS SET TELK_NUM = NULL");
    EXPECT_FALSE(telknumber::proposed(dm.SanvoroDB).has_value());
    telknumber::formSaved(dm.SanvoroDB, QStringLiteral("18"));
    EXPECT_EQ(counter().toInt(), 1);  // an empty counter starts at 1
    // The steps run in order on one counter, which stands at 1. 18 raises it, 12 is lower and
    // leaves it, texts that are not numbers leave it, and 19 raises it again.
    const struct {
        const char* box;
        int after;
    } steps[] = {{"18", 18}, {"12", 18}, {"абв", 18}, {"", 18}, {"19", 19}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.box);
        telknumber::formSaved(dm.SanvoroDB, QString::fromUtf8(s.box));
        EXPECT_EQ(counter().toInt(), s.after);
    }
    // The proposal is one above the counter, 19 + 1. The fallback of -1 makes a missing proposal
    // fail the comparison.
    EXPECT_EQ(telknumber::proposed(dm.SanvoroDB).value_or(-1), 20);

    // Two workstations saving at once: the higher number stays.
    db::Database second;
    // A separate connection to the same database file plays the other workstation.
    second.connect(dbPath);
    telknumber::formSaved(second, QStringLiteral("25"));
    // 22 is above the 19 this connection last saved but below the 25 the other has stored since.
    // The comparison must therefore use the counter as it is in the database, not a remembered
    // value.
    telknumber::formSaved(dm.SanvoroDB, QStringLiteral("22"));
    EXPECT_EQ(counter().toInt(), 25);
    second.disconnect();
}

TEST_F(TelkFormTest, TheWindowFindsSavesOpensAndPrints)
{
    // The second name is null, so the full name has to come out as "Иван Иванов" with a single
    // blank between the two parts.
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, TOWN, STREET, STREET_NUM, FLOOR, "
            "APARTMENT, PAT_ACTIV) VALUES (40, '8512151234', ?, NULL, ?, ?, ?, '5', 3, 12, 1)",
            {QStringLiteral("Иван"), QStringLiteral("Иванов"), QStringLiteral("София"), QStringLiteral("Витоша")});
    execute("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (7, 'doc')");
    execute("INSERT INTO DOCTORS (PROFF_ID, USER_ID, FIRST_NAME, SECOND_NAME, FAMILI_NAME, ADDRESS, PHONE, REG_PROFF_NUM) "
            "VALUES (3, 7, ?, NULL, ?, ?, '02 123', '2201111111')",
            {QStringLiteral("Георги"), QStringLiteral("Стоянов"), QStringLiteral("София, Лозенец")});
    // Names the doctor whose row supplies the name, address and number on the printed form.
    CommonVar.DoctorId = 3;
    execute("UPDATE COUNTERS SET TELK_NUM = 17");

    TTelkForm form(nullptr, &dm);
    // Old text is put in first, so that openNew() has something to clear.
    form.Edit11->setText(QStringLiteral("стар"));
    form.Memo7->setPlainText(QStringLiteral("стара"));
    form.openNew();
    // 17 + 1. Opening a form only proposes the number; the counter still reads 17 after the
    // cancelled save below.
    EXPECT_EQ(form.Edit77->text(), "18");
    EXPECT_TRUE(form.Edit11->text().isEmpty());
    EXPECT_TRUE(form.Memo7->toPlainText().isEmpty());
    EXPECT_EQ(form.DateTimePicker1->date(), QDate::currentDate());
    form.SpeedButton1->click();
    EXPECT_EQ(form.Edit77->text(), "19");
    // Steps back from 19 to 18.
    form.SpeedButton2->click();

    // "Намери": the names and the permanent address; an unknown number empties both.
    form.Edit12->setText(QStringLiteral("8512151234"));
    form.BitBtn3->click();
    EXPECT_EQ(form.Edit11->text(), "Иван Иванов");
    EXPECT_EQ(form.Edit9->text(), "София ул. Витоша N: 5 ет. 3 ап. 12");
    form.Edit12->setText(QStringLiteral("0000000000"));
    form.BitBtn3->click();
    EXPECT_TRUE(form.Edit11->text().isEmpty());
    EXPECT_TRUE(form.Edit9->text().isEmpty());
    // Fills the whole window with the sample, replacing what the search left, so that the save
    // below writes a known form.
    form.show(sample());

    // "Запис": a cancelled dialog writes nothing and leaves the counter; a chosen file gets the form.
    const QString path = QDir(home.path()).filePath(QStringLiteral("form18.txt"));
    QString dialogFolder;
    // The dialogs are replaceable functions shared by all windows of this type, so the originals
    // are kept here and put back after the last use.
    const TTelkForm::FileDialog savedSave = TTelkForm::saveDialog(), savedOpen = TTelkForm::openDialog();
    TTelkForm::saveDialog() = [&](QWidget*, const QString& folder) {
        dialogFolder = folder;
        // An empty path is what the window takes as a cancelled dialog.
        return QString();
    };
    EXPECT_FALSE(form.BitBtn5Click());
    EXPECT_EQ(counter().toInt(), 17);
    // The dialog is offered the program's own folder for these forms, and that folder must exist
    // by then.
    EXPECT_EQ(dialogFolder, telkfile::folder());
    EXPECT_TRUE(QDir(dialogFolder).exists());
    TTelkForm::saveDialog() = [&](QWidget*, const QString&) { return path; };
    EXPECT_TRUE(form.BitBtn5Click());
    // The counter moves to the form's number 18 only after a file was chosen.
    EXPECT_EQ(counter().toInt(), 18);
    ASSERT_TRUE(QFile::exists(path));

    // "Изчисти" keeps the date; "Отвори" brings the form back.
    form.BitBtn4->click();
    EXPECT_TRUE(form.Edit77->text().isEmpty());
    EXPECT_TRUE(form.Memo10->toPlainText().isEmpty());
    EXPECT_EQ(form.DateTimePicker1->date(), QDate(2024, 3, 5));
    TTelkForm::openDialog() = [&](QWidget*, const QString&) { return path; };
    EXPECT_TRUE(form.BitBtn6Click());
    // The form has gone from the boxes to the file and back. The comparison includes the time, so
    // the noon of the sample must survive the date box as well.
    EXPECT_TRUE(same(form.shown(), sample()));
    // A file that cannot be read is told and changes nothing.
    TTelkForm::openDialog() = [&](QWidget*, const QString&) { return path + QStringLiteral(".gone"); };
    EXPECT_FALSE(form.BitBtn6Click());
    // The messages have not been cleared since the start, so one record also shows that the steps
    // above gave none.
    EXPECT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(same(form.shown(), sample()));
    TTelkForm::saveDialog() = savedSave;
    TTelkForm::openDialog() = savedOpen;
    messages.records.clear();

    // "Печат": a question for each empty field in order; Cancel stops, OK goes on.
    std::vector<report::ReportForm> shown;
    const TTelkQuRep::PreviewFunction savedPreview = TTelkQuRep::previewFunction();
    // The preview is replaced by a function that collects the finished form, so no window opens
    // and the labels can be read below.
    TTelkQuRep::previewFunction() = [&](const report::ReportForm& f, QWidget*) { shown.push_back(f); };
    // Card number, work place and findings are emptied. The investigations are empty in the sample
    // already, and the lists below show that no question is asked about them.
    form.Edit10->clear();
    form.Edit7->clear();
    form.Memo9->clear();
    // OK to the first question and Cancel to the second: the third must not be asked and nothing
    // may reach the preview.
    messages.answers = {true, false};
    EXPECT_FALSE(form.BitBtn2Click());
    EXPECT_EQ(messages.texts(), (QStringList{"Липсва номер на лична карта!", "Липсва месторабота!"}));
    EXPECT_TRUE(shown.empty());
    messages.records.clear();
    // With three times OK all the questions come in order and the form is printed in spite of the
    // empty fields.
    messages.answers = {true, true, true};
    EXPECT_TRUE(form.BitBtn2Click());
    EXPECT_EQ(messages.texts(),
              (QStringList{"Липсва номер на лична карта!", "Липсва месторабота!", "Липсва обективна находка!"}));
    TTelkQuRep::previewFunction() = savedPreview;
    ASSERT_EQ(shown.size(), 1u);
    // The element is used without a null check, so a name passed here must exist in the report.
    const auto label = [&](const char* name) { return shown[0].element(QLatin1String(name))->text; };
    EXPECT_EQ(label("QRLabel3"), "N: 18 / 05.03.2024");
    // This name, the address and the number below come from the row of doctor 3, chosen through
    // CommonVar.DoctorId.
    EXPECT_EQ(label("QRLabel30"), "Георги Стоянов");
    EXPECT_EQ(label("QRLabel31"), "София, Лозенец");
    EXPECT_EQ(label("QRLabel33"), "2201111111");
    EXPECT_EQ(label("QRLabel35"), "");
    EXPECT_EQ(label("QRLabel36"), "8512151234");
    EXPECT_EQ(label("QRLabel40"), "ред едно\nред две\nред три");

    // The PDF and the picture go to the folder named by the variable, or to the temporary folder
    // when it is not set.
    const QByteArray bin = qgetenv("QUORVEL_TEST_BIN_DIR");
    const QString folder = bin.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(bin);
    const QString pdf = QDir(folder).filePath(QStringLiteral("telk-referral.pdf"));
    ASSERT_TRUE(report::ReportPainter::writePdf(shown[0], pdf));
    ASSERT_TRUE(report::ReportPainter::renderPage(shown[0], 0, 100).save(QDir(folder).filePath("telk-referral.png")));
    // Checks how far down each element is placed, so a text that grows too long shows up here with
    // its element's name.
    for (const auto& e : shown[0].elements(0)) EXPECT_LE(shown[0].placedRect(e).bottom(), 297.0) << e.name.toStdString();
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    // A missing tool fails the test instead of skipping it, so the check of the PDF's text cannot
    // drop out unnoticed.
    if (pdftotext.isEmpty()) FAIL() << "pdftotext is not installed (scripts/install-deps.sh installs poppler-utils)";
    QProcess p;
    // The last argument, "-", sends the text to standard output, where it is read below.
    p.start(pdftotext, {"-enc", "UTF-8", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(test::kSlowMachineMs));
    // Runs of blanks and line breaks become single blanks, so a phrase is found even where the
    // page layout breaks it.
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    for (const char* t : {"МЕДИЦИНСКО НАПРАВЛЕНИЕ ЗА ТЕЛК", "ИЗПРАЩА СЕ НА ТЕЛК ЗА:", "N: 18 / 05.03.2024", "Георги Стоянов",
                          "ред две", "Определяне на степен на увреждане"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(t))) << t;
}

TEST_F(TelkFormTest, TheMenuCommandOpensANewForm)
{
    // The form opened from the menu must propose 42, one more than this.
    execute("UPDATE COUNTERS SET TELK_NUM = 41");
    auto main = std::make_unique<TMainForm>();
    main->setDataModules(&dm, nullptr);
    mainmenu::setMainWindow(main.get());
    registerReferralsObjects();
    // The program's form finds the data module in the registry; this one is given it.
    FormRegistry::instance().registerFactory(QStringLiteral("TelkForm"), [this] { return new TTelkForm(nullptr, &dm); });
    // The form is created through the factory just registered, so this has to follow the
    // registration; get() then finds that same form.
    FormRegistry::instance().createRow(39);
    auto* form = FormRegistry::instance().get<TTelkForm>("TelkForm");
    ASSERT_NE(form, nullptr);
    // Text left in a form that already exists must be gone after the menu command, which therefore
    // has to start a new form and not only show the window.
    form->Edit11->setText(QStringLiteral("от преди"));
    ASSERT_TRUE(mainmenu::run("N79"));
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Edit77->text(), "42");
    EXPECT_TRUE(form->Edit11->text().isEmpty());
    form->hide();
    // The menu was given a plain pointer to the main window, so it is taken back before main is
    // destroyed at the end of the test.
    mainmenu::setMainWindow(nullptr);
    mainmenu::resetOpeners();
    FormRegistry::instance().reset();
}
