// The pro-forma invoice (its remembered fields in COMMONDATA, the supplier from the practice data, the page) and the
// specialist's practice-data print (labels, offsets, printer by name, the window that closes when left).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>

#include "fixtures/MainDatabaseTest.h"
#include "fixtures/Timing.h"
#include "platform/report/ReportPainter.h"
#include "platform/ui/LengthLimit.h"
#include "reports/PracticeDataPrint.h"
#include "reports/ProformaInvoice.h"
#include "reports/Registration.h"
#include "platform/core/Folders.h"
#include "shell/FormRegistry.h"
#include "shell/LocUser.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

using namespace quorvel;
using namespace quorvel::reports;

namespace {

// Finds a child widget by its object name and type. A miss is reported with the name and gives
// null, and EXPECT is used because ASSERT cannot leave a function that returns a value. Callers
// use the result at once, so a widget renamed in a form must be renamed in these tests too.
template <class W>
W* named(QWidget* w, const char* name)
{
    W* found = w->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Holds one invoice form on the test database and swaps its preview hook for a recorder. A click
// on the print button then leaves a copy of the finished form in previews instead of opening a
// preview window.
class InvoiceTest : public test::MainDatabaseTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the form is then handed dm.SanvoroDB.
        MainDatabaseTest::SetUp();
        form.setDatabase(&dm.SanvoroDB);
        // The hook is shared by the whole program, not held by the form, so this lambda stays in
        // place until it is replaced. It captures the fixture, which is why TearDown has to
        // install another one.
        TFakturaForm::previewFunction() = [this](const report::ReportForm& f, QWidget*) { previews.push_back(f); };
    }
    void TearDown() override
    {
        // Hidden, not closed: a close stores the remembered fields and can be refused, as the
        // tests below show.
        form.hide();
        // Puts a real preview back before the fixture goes, since the recorder would otherwise
        // write into a destroyed previews vector.
        TFakturaForm::previewFunction() = [](const report::ReportForm& f, QWidget* parent) {
            report::ReportPainter::preview(f, QString(), true, parent);
        };
        MainDatabaseTest::TearDown();
    }
    QLineEdit* edit(const char* name) { return named<QLineEdit>(&form, name); }
    QString printed(const char* name, int preview = -1)
    {
        const report::ReportForm& f = preview < 0 ? previews.back() : previews.at(preview);
        const report::Element* e = f.element(QString::fromLatin1(name));
        return e ? e->text : QStringLiteral("<none>");
    }

    // Built together with the fixture, before SetUp runs, so it gets its database afterwards
    // through setDatabase.
    TFakturaForm form;
    std::vector<report::ReportForm> previews;
};

// Follows the fields from the boxes to COMMONDATA and back. The close does the storing, and a
// second form object does the reading, so its values can only come from the table.
TEST_F(InvoiceTest, RememberedFieldsRoundTripThroughCommonData)
{
    form.show();
    EXPECT_EQ(edit("Edit1")->text(), "");
    edit("Edit1")->setText("Болница \"Св. Анна\" O'Neil");  // an apostrophe is stored as it is
    edit("Edit2")->setText("София");
    edit("Edit9")->setText("BG123456789");
    edit("Edit11")->setText("София");
    named<QPlainTextEdit>(&form, "Memo1")->setPlainText("Консултация\nи изследване");
    edit("Edit17")->setText("бр.");
    edit("Edit18")->setText("2");
    edit("Edit27")->setText("Д-р Иванова");
    edit("Edit12")->setText("0000123");  // typed only: not remembered
    form.close();
    EXPECT_FALSE(form.isVisible());

    EXPECT_EQ(peek("SELECT RECEIVER FROM COMMONDATA"), "Болница \"Св. Анна\" O'Neil");
    // The box holds a bare line feed but the column gets CR LF. Reading turns it back, so the
    // second window shows the text exactly as it was typed.
    EXPECT_EQ(peek("SELECT STOCK FROM COMMONDATA"), "Консултация\r\nи изследване");
    EXPECT_EQ(peek("SELECT DOST_N_VAT FROM COMMONDATA"), "BG123456789");
    EXPECT_EQ(peek("SELECT CREATOR FROM COMMONDATA"), "Д-р Иванова");

    // A fresh window (the next start of the program) reads them back; the typed fields start empty.
    TFakturaForm next;
    next.setDatabase(&dm.SanvoroDB);
    next.show();
    EXPECT_EQ(named<QLineEdit>(&next, "Edit1")->text(), "Болница \"Св. Анна\" O'Neil");
    EXPECT_EQ(named<QPlainTextEdit>(&next, "Memo1")->toPlainText(), "Консултация\nи изследване");
    EXPECT_EQ(named<QLineEdit>(&next, "Edit18")->text(), "2");
    EXPECT_EQ(named<QLineEdit>(&next, "Edit12")->text(), "");

    // An emptied recipient is stored as an empty text and shown empty.
    named<QLineEdit>(&next, "Edit1")->clear();
    next.close();
    EXPECT_EQ(peek("SELECT RECEIVER FROM COMMONDATA"), "");
    next.show();
    EXPECT_EQ(named<QLineEdit>(&next, "Edit1")->text(), "");
    // Hidden so that this second window does not store once more.
    next.hide();
}

// Each box takes at most what its column holds, the goods' text as it is stored (a line break as CR LF): a longer
// text is refused whole with the box and its width named, never cut.
TEST_F(InvoiceTest, ATextLongerThanItsColumnIsRefusedWhole)
{
    // Memo1 is passed over because edit() looks for a QLineEdit and that box is a QPlainTextEdit.
    // Its limit is checked below by what it accepts.
    for (const InvoiceColumn& c : invoiceColumns()) {
        if (QString::fromLatin1(c.field) == "Memo1") continue;
        EXPECT_EQ(ui::lengthLimit(edit(c.field)), c.width) << c.field;
    }
    auto* memo = named<QPlainTextEdit>(&form, "Memo1");
    form.show();
    // 150 letters, a line break and 248 letters are 399 characters in the box, but the break
    // counts as two when stored, which makes exactly 400. One more letter gives the 401 named in
    // the message.
    const QString fits = QString(150, QChar(u'а')) + "\n" + QString(248, QChar(u'б'));
    memo->setPlainText(fits);
    // The comparison below expects exactly one message, so anything recorded earlier is dropped
    // first.
    messages.records.clear();
    memo->setPlainText(fits + QStringLiteral("б"));
    // Lets waiting events run, so that a refusal or a message that goes through the event loop has
    // arrived before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(memo->toPlainText(), fits);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Полето „Наимен. на стоките“ побира най-много 400 знака. Текст "
                                                           "от 401 знака не е приет: проверете го (например за излишни "
                                                           "интервали) и го въведете отново.")});
    form.close();
    EXPECT_FALSE(form.isVisible());
    // The column is compared with the stored form of the text, CR LF included, because the box's
    // own text is one character shorter.
    EXPECT_EQ(peek("SELECT STOCK FROM COMMONDATA").toString(), memoStoredText(fits));
}

// The row changes between the form's show and its close. The first close meets a value other than
// the one shown at the start, warns and stores nothing; the second one stores. The last part shows
// that a change to a field this window left alone causes no warning.
TEST_F(InvoiceTest, AnotherWorkstationsChangeIsNotOverwrittenUnseen)
{
    form.show();
    edit("Edit1")->setText("Наш получател");
    edit("Edit27")->setText("Съставил тук");
    // The conflict has to be in RECEIVER, a field this window has changed as well. A change to an
    // untouched field is let through, as the MOL step below shows.
    execute("UPDATE COMMONDATA SET RECEIVER = 'Техен получател'");  // the other workstation, meanwhile

    form.close();
    EXPECT_TRUE(form.isVisible());  // the close waits: nothing stored, the typed text kept
    EXPECT_EQ(edit("Edit1")->text(), "Наш получател");
    EXPECT_EQ(peek("SELECT RECEIVER FROM COMMONDATA"), "Техен получател");
    EXPECT_TRUE(peek("SELECT CREATOR FROM COMMONDATA").isNull());  // one transaction: nothing half-stored
    // ASSERT, because front() on the next line needs a message to be there.
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.texts().front().contains("друго работно място"));

    // Told, the user closes again and stores over it knowingly.
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(peek("SELECT RECEIVER FROM COMMONDATA"), "Наш получател");
    EXPECT_EQ(peek("SELECT CREATOR FROM COMMONDATA"), "Съставил тук");

    // A field this window did not change is left to whoever changed it.
    form.show();
    execute("UPDATE COMMONDATA SET MOL = 'Друг МОЛ'");
    edit("Edit27")->setText("Нов съставил");
    form.close();
    EXPECT_FALSE(form.isVisible());
    // The form still held the older MOL when it closed, so storing every box instead of the
    // changed ones would have put that older value back.
    EXPECT_EQ(peek("SELECT MOL FROM COMMONDATA"), "Друг МОЛ");
    EXPECT_EQ(peek("SELECT CREATOR FROM COMMONDATA"), "Нов съставил");
}

// Reads the supplier from REPORTDATA with readSupplier and hands it to the form. Present values
// replace what is in the boxes, and the address is put together from two columns.
TEST_F(InvoiceTest, SupplierComesFromThePracticeData)
{
    execute("INSERT INTO REPORTDATA (RPDAT_ID, MEDZAV_NAME, TOWN, STREET, MEDZAV_OWNER, BULSTAT, ACCOUNT_NUM, "
            "BANK_CODE, BANK_NAME) VALUES (1, 'АИПСМП Здраве', 'Пловдив', 'ул. Гладстон 5', 'Д-р Петров', "
            "'123456789', 'BG80BNBG96611020345678', 'BNBGBGSD', 'БНБ')");
    SupplierData s = readSupplier(dm.SanvoroDB);
    form.setSupplier(s);
    EXPECT_EQ(edit("Edit6")->text(), "АИПСМП Здраве");
    // Town and street are joined by one space.
    EXPECT_EQ(edit("Edit7")->text(), "Пловдив ул. Гладстон 5");
    EXPECT_EQ(edit("Edit10")->text(), "123456789");
    EXPECT_EQ(edit("Edit24")->text(), "BG80BNBG96611020345678");
    EXPECT_EQ(edit("Edit26")->text(), "БНБ");

    // Without a street the address is the town alone, however often the command runs.
    execute("UPDATE REPORTDATA SET STREET = NULL, BANK_NAME = NULL");
    // Three runs in a row would show an address that is added to the box's earlier text: it would
    // grow with each run instead of staying the town alone.
    for (int i = 0; i < 3; ++i) form.setSupplier(readSupplier(dm.SanvoroDB));
    EXPECT_EQ(edit("Edit7")->text(), "Пловдив");
    EXPECT_EQ(edit("Edit26")->text(), "БНБ");  // a missing value leaves the field as it was
}

// Prints twice with the debit box ticked and then cleared, and compares the recorded forms. It
// then checks the layout positions and finally the text of a real PDF.
TEST_F(InvoiceTest, PrintCopiesTheFieldsAndTheMarksAsTyped)
{
    form.show();
    edit("Edit1")->setText("O'Brien ООД");
    edit("Edit20")->setText("120,00");
    edit("Edit21")->setText("сто и двадесет лева");
    named<QPlainTextEdit>(&form, "Memo1")->setPlainText("Първи ред\nВтори ред, който е доста по-дълъг и ще трябва да се пренесе в полето");
    named<QCheckBox>(&form, "CheckBox1")->setChecked(true);
    named<QPushButton>(&form, "BitBtn1")->click();
    named<QCheckBox>(&form, "CheckBox1")->setChecked(false);
    named<QPushButton>(&form, "BitBtn1")->click();
    // Stops here if a click gave no preview, because the checks below index into the vector.
    ASSERT_EQ(previews.size(), 2u);

    EXPECT_EQ(printed("DebitMark", 0), "X");
    EXPECT_EQ(printed("DebitMark", 1), "");  // cleared, printed again: no mark
    EXPECT_EQ(printed("CreditMark", 1), "");
    EXPECT_EQ(printed("Edit1"), "O'Brien ООД");
    EXPECT_EQ(printed("Edit20"), "120,00");
    EXPECT_EQ(printed("Edit21"), "сто и двадесет лева");
    // Points into the last recorded form. A further click would add to previews and could move its
    // elements, so nothing may be printed while this pointer is in use.
    const report::Element* memo = previews.back().element("Memo1");
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->wordWrap);
    // The line break typed by the user stays, and the long second line is left whole in the text;
    // wrapping is left to the painter through wordWrap.
    EXPECT_TRUE(memo->text.contains("Първи ред\nВтори ред"));

    // A few positions of the layout (band at the 10 mm margins): recipient at (17, 21), supplier VAT at (39, 159),
    // the goods line at (86, 174), the maker at (170, 110).
    struct Pos {
        // The top comes first and the left second, as in the pairs listed above.
        const char* name;
        double top, left;
    };
    for (const Pos& p : {Pos{"Edit1", 17, 21}, Pos{"Edit9", 39, 159}, Pos{"Edit20", 86, 174}, Pos{"Edit27", 170, 110},
                         Pos{"Memo1", 85, 21}}) {
        // placedRect includes the 10 mm margins: Edit1 at (17, 21) is expected at top 27 and left
        // 31. The element's own rect, used below for the width and height, is only read for its
        // size.
        const QRectF r = previews.back().placedRect(*previews.back().element(p.name));
        EXPECT_DOUBLE_EQ(r.top(), 10 + p.top) << p.name;
        EXPECT_DOUBLE_EQ(r.left(), 10 + p.left) << p.name;
    }
    EXPECT_DOUBLE_EQ(memo->rect.width(), 70);
    EXPECT_DOUBLE_EQ(memo->rect.height(), 19);

    const QByteArray bin = qgetenv("QUORVEL_TEST_BIN_DIR");
    // The PDF goes to the folder named by the environment variable, or to the temporary folder
    // when it is unset or empty.
    const QString pdf = QDir(bin.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(bin)).filePath("proforma-invoice.pdf");
    ASSERT_TRUE(report::ReportPainter::writePdf(previews.back(), pdf));
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    // A missing tool fails the test instead of skipping it, so the PDF check cannot drop out
    // unnoticed.
    if (pdftotext.isEmpty()) FAIL() << "pdftotext is not installed (scripts/install-deps.sh installs poppler-utils)";
    QProcess p;
    // The last argument, a dash, makes pdftotext write to standard output, and the encoding has to
    // match the fromUtf8 below.
    p.start(pdftotext, {"-enc", "UTF-8", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(test::kSlowMachineMs));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // Fixed captions are looked for as well as typed values. Finding Cyrillic text here also shows
    // that the PDF's fonts can be mapped back to Unicode, not just drawn.
    for (const char* t : {"ПРОФОРМА", "ФАКТУРА N:", "Получател", "Доставчик", "Единична цена", "O'Brien ООД",
                          "сто и двадесет лева", "Основание за неначисляване на ДДС: чл. 113. ал. 9 от ЗДДС"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(t))) << t;
}

// Holds the practice-data window and a print hook that records each form with its printer's name.
// The hook answers with printResult, so a test can play a failed print.
class PracticeDataTest : public test::MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        window.setDatabase(&dm.SanvoroDB);
        window.setEnabled(true);  // as the toolbar button does before showing it
        TTimeSpecPrint::printFunction() = [this](const report::ReportForm& f, const QString& printer) {
            prints.push_back({f, printer});
            // Read through the captured fixture at the moment of printing, so a test may change it
            // after SetUp.
            return printResult;
        };
    }
    void TearDown() override
    {
        // Replaces the recorder, which captures this fixture, with real printing. The painter's
        // result becomes true only for Printed.
        TTimeSpecPrint::printFunction() = [](const report::ReportForm& f, const QString& printer) {
            return report::ReportPainter::print(f, printer) == report::ReportPainter::PrintResult::Printed;
        };
        MainDatabaseTest::TearDown();
    }
    // Adds one doctor under fixed keys: DOCTORS row 3 points through SIMP_ID to CODEDOCTORS row 7.
    // A second call in one test therefore needs both rows deleted first. It also makes this doctor
    // the current user through the global CommonVar.
    void addDoctor(const char* code, const QVariant& regNum, const QVariant& uin, const QVariant& family)
    {
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (7, ?, 'Кардиология')", {code});
        // The family name is bound first, then the two numbers, which is not the order of this
        // method's parameters.
        execute("INSERT INTO DOCTORS (PROFF_ID, FIRST_NAME, FAMILI_NAME, REG_PROFF_NUM, UNIC_DOC_ID, SIMP_ID) "
                "VALUES (3, 'Мария', ?, ?, ?, 7)",
                {family, regNum, uin});
        CommonVar.DoctorId = 3;
    }
    // Reads from the latest print, so a print must have been recorded and the label must exist in
    // it.
    QString label(const char* name) { return prints.back().first.element(QString::fromLatin1(name))->text; }

    TTimeSpecPrint window;
    std::vector<std::pair<report::ReportForm, QString>> prints;
    bool printResult = true;
};

TEST_F(PracticeDataTest, PrintsTheSpacedNumbersNameAndDateAtTheOffsetsOnThePrinterByName)
{
    addDoctor("05", "2203123456", "1234567890", "Петрова");
    ASSERT_TRUE(Folders::ensure(Folders::localDir()));
    LocUser table;
    ASSERT_TRUE(table.create(1));
    // The printer's name is read from this table, while the offsets below are taken from
    // CommonVar.
    ASSERT_TRUE(table.write({{"DocPrinter", "Epson LQ-590"}}));
    // The two offsets differ in size and sign, so swapping left and top, or losing the minus,
    // would show in the checks.
    CommonVar.PrintOffsets[LocUser::offsetIndex("DocDataLeftMargin")] = 6;
    CommonVar.PrintOffsets[LocUser::offsetIndex("DocDataTopMargin")] = -2;

    named<QDateEdit>(&window, "DateTimePicker1")->setDate(QDate(2026, 3, 5));
    named<QPushButton>(&window, "BitBtn1")->click();
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints.back().second, "Epson LQ-590");
    // A space follows every digit, the last one too, so the trailing space belongs to the expected
    // text.
    EXPECT_EQ(label("QRLabel1"), "2 2 0 3 1 2 3 4 5 6 ");  // ten digits, twenty characters
    EXPECT_EQ(label("QRLabel1").size(), 20);
    EXPECT_EQ(label("QRLabel2"), "05");
    EXPECT_EQ(label("QRLabel3"), "1 2 3 4 5 6 7 8 9 0 ");
    EXPECT_EQ(label("QRLabel4"), "Мария Петрова");
    EXPECT_EQ(label("QRLabel6"), "05");
    EXPECT_EQ(label("QRLabel5"), "03");
    EXPECT_EQ(label("QRLabel7"), "2026");
    const report::ReportForm& f = prints.back().first;
    EXPECT_EQ(f.offsetLeft(), 6);
    EXPECT_EQ(f.offsetTop(), -2);
    const QRectF r = f.placedRect(*f.element("QRLabel1"));
    // The label's own place, 63.5 from the left and 7.9 from the top, is moved to 69.5 and 5.9.
    EXPECT_DOUBLE_EQ(r.left(), 63.5 + 6);
    EXPECT_DOUBLE_EQ(r.top(), 7.9 - 2);
}

// Runs the print with null, empty and overlong values. An absent value must give an empty label
// and must not stop the print.
TEST_F(PracticeDataTest, MissingValuesLeaveTheirLabelsEmpty)
{
    struct Case {
        const char* code;
        QVariant family;
        const char* code2;
        const char* name;
    };
    // A one-character code prints without padding and "123" is cut to "12". A null and an empty
    // family name both leave the first name with no trailing space.
    const Case cases[] = {{"7", QVariant(), "7", "Мария"}, {"", QString("Петрова"), "", "Мария Петрова"},
                          {"123", QString(""), "12", "Мария"}};
    for (const Case& c : cases) {
        // addDoctor reuses its keys, so the old rows go first, the referring DOCTORS row before
        // the code it points to.
        execute("DELETE FROM DOCTORS");
        execute("DELETE FROM CODEDOCTORS");
        addDoctor(c.code, QVariant(), QVariant(), c.family);
        named<QPushButton>(&window, "BitBtn1")->click();
        EXPECT_EQ(label("QRLabel2"), c.code2) << c.code;
        EXPECT_EQ(label("QRLabel4"), c.name) << c.code;
        EXPECT_EQ(label("QRLabel1"), "");
        EXPECT_EQ(label("QRLabel3"), "");
    }

    // No doctor record for the user: the date alone prints.
    CommonVar.DoctorId = 99;
    named<QDateEdit>(&window, "DateTimePicker1")->setDate(QDate(2026, 12, 31));
    named<QPushButton>(&window, "BitBtn1")->click();
    EXPECT_EQ(label("QRLabel4"), "");
    EXPECT_EQ(label("QRLabel6"), "31");
    EXPECT_EQ(label("QRLabel5"), "12");

    // A print that fails is told.
    printResult = false;
    // The hook still records the form but now returns false, which the window has to turn into a
    // message.
    named<QPushButton>(&window, "BitBtn1")->click();
    ASSERT_FALSE(messages.records.empty());
    EXPECT_TRUE(messages.texts().back().contains("Отпечатването не беше успешно"));
}

// Drives the window the way a user does, through the main window's button and the form registry,
// then opens the invoice through its menu command.
TEST_F(PracticeDataTest, TheToolbarOpensTheWindowWithTodayAndLeavingItClosesWithoutPrinting)
{
    auto main = std::make_unique<TMainForm>();
    main->setDataModules(&dm, nullptr);
    mainmenu::setMainWindow(main.get());
    // The reports' objects are registered before the rows are created, and the windows fetched
    // below come out of the registry.
    registerReportsObjects();
    FormRegistry::instance().createRows(19, 19);
    FormRegistry::instance().createRows(33, 33);
    FormRegistry::instance().createRows(69, 70);
    main->setMenusEnabled(true);
    auto* tool = main->findChild<QToolButton*>("ToolButton12");
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->isEnabled());
    auto* w = FormRegistry::instance().get<TTimeSpecPrint>("TimeSpecPrint");
    ASSERT_NE(w, nullptr);
    // The window starts disabled; the button both enables and shows it, and closing undoes both.
    EXPECT_FALSE(w->isEnabled());
    tool->click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(named<QDateEdit>(w, "DateTimePicker1")->date(), QDate::currentDate());
    w->close();  // what losing the focus does
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(prints.empty());

    // "Проформа Фактура" fills the supplier and shows the window.
    execute("INSERT INTO REPORTDATA (RPDAT_ID, MEDZAV_NAME, TOWN) VALUES (1, 'Практика', 'Варна')");
    // Runs the command by its menu name, without a click; the result tells whether it was carried
    // out.
    ASSERT_TRUE(mainmenu::run("N91"));
    auto* invoice = FormRegistry::instance().get<TFakturaForm>("FakturaForm");
    ASSERT_NE(invoice, nullptr);
    EXPECT_TRUE(invoice->isVisible());
    EXPECT_EQ(named<QLineEdit>(invoice, "Edit6")->text(), "Практика");
    // There is no street in the row, so the address is the town with no trailing space.
    EXPECT_EQ(named<QLineEdit>(invoice, "Edit7")->text(), "Варна");
    invoice->hide();

    // The global pointer is cleared before the main window is destroyed, so it is not left
    // dangling. The openers and the registry are shared by the whole program, and are reset so
    // that later tests start without them.
    mainmenu::setMainWindow(nullptr);
    main.reset();
    mainmenu::resetOpeners();
    FormRegistry::instance().reset();
}

}  // namespace
