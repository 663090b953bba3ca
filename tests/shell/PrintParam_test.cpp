// The print settings window on a private workstation table: "Запис" stores the whole row and the twenty offsets
// in force, bad offsets are refused and nothing is stored, printers are stored by name (a removed one stays
// visible), the typing filter of the first three groups, test prints that use what is stored, the one preview,
// and the close with the first-run guidance. The installed printers and the preview are stand-ins here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include "fixtures/TestEnv.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/report/ReportForm.h"
#include "platform/report/ReportPainter.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/LocUser.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "shell/PrintParam.h"
#include "shell/TestPrints.h"

using namespace quorvel;

namespace {

struct Shown {
    QString printer;
    QPointF offset;
    QString marker;  // which blank was shown
};

class PrintParamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCommonVar();
        CommonVar.PrintOffsets = LocUser::printOffsets({});
        ASSERT_TRUE(Folders::ensure(Folders::localDir()));
        ASSERT_TRUE(table.create(1));

        savedPrinters = TPrintParam::printerNames();
        TPrintParam::printerNames() = [this] { return installed; };
        savedPreview = testprints::previewFunction();
        testprints::previewFunction() = [this](const report::ReportForm& form, const QString& printer, QWidget*) {
            const report::Element* e = form.element("Marker");
            shown.push_back({printer, QPointF(form.offsetLeft(), form.offsetTop()), e ? e->text : QString()});
        };
        testprints::reset();
        testprints::registerBlank(DocKind::AmbList, [] {
            auto form = std::make_unique<report::ReportForm>();
            form->addText("Marker", QRectF(10, 10, 50, 5), "ambulatory blank");
            return form;
        });
        mainmenu::resetOpeners();
    }
    void TearDown() override
    {
        report::ReportPainter::closePreview();
        delete window.data();
        delete main;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TPrintParam::printerNames() = savedPrinters;
        testprints::previewFunction() = savedPreview;
        testprints::reset();
        mainmenu::resetOpeners();
        ResetCommonVar();
    }

    TPrintParam* open()
    {
        window = TPrintParam::open(main);
        return window;
    }
    template <class T>
    T* find(const char* name)
    {
        T* w = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit* edit(const char* column) { return find<QLineEdit>(column); }
    QComboBox* printerBox(const char* column) { return find<QComboBox>(column); }
    void click(const char* name) { find<QPushButton>(name)->click(); }
    QVariantMap storedRow() { return *table.readRow(); }
    // Types as the user does, one key at a time at the caret.
    static void type(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->setCursorPosition(int(e->text().size()));
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(e, &press);
        }
    }
    static void pick(QComboBox* box, const QString& printer)
    {
        const int at = box->findData(printer);
        ASSERT_GE(at, 0) << printer.toStdString();
        box->setCurrentIndex(at);
    }
    static qint32 offset(const char* column) { return CommonVar.PrintOffsets[LocUser::offsetIndex(column)]; }

    test::TempHome home;
    ui::RecordingSink messages;
    LocUser table;
    QStringList installed{QStringLiteral("Кабинет"), QStringLiteral("HP LaserJet"), QStringLiteral("Epson LQ")};
    std::vector<Shown> shown;
    QWidget* main = new QWidget;
    QPointer<TPrintParam> window;
    TPrintParam::PrinterList savedPrinters;
    testprints::PreviewFunction savedPreview;
};

// Without a window manager nothing moves a window back onto the screen: centred over a main window smaller than
// itself or near an edge, the window would open with its title bar above the screen's top edge.
TEST_F(PrintParamTest, TheWindowOpensWithinTheScreen)
{
    struct Case {
        const char* what;
        QRect main;
    };
    const Case cases[] = {
        {"a low main window at the top", QRect(0, 0, 700, 80)},
        {"a main window in the bottom right corner", QRect(600, 500, 300, 200)},
        {"no main window shown", QRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.main.isValid()) {
            main->setGeometry(c.main);
            main->show();
        } else {
            main->hide();
        }
        open();
        const QRect room = window->screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        EXPECT_GE(frame.top(), room.top());
        EXPECT_GE(frame.left(), room.left());
        if (frame.height() <= room.height()) {
            EXPECT_LE(frame.bottom(), room.bottom());
        }
        if (frame.width() <= room.width()) {
            EXPECT_LE(frame.right(), room.right());
        }
        delete window.data();
    }
}

TEST_F(PrintParamTest, TheWindowShowsTheStoredRowInTenGroups)
{
    ASSERT_TRUE(table.write({{"AmbLPrinter", "HP LaserJet"}, {"AmbListLeftMargin", 18}, {"BolTopPrinter", -2}}));
    open();
    EXPECT_EQ(window->windowTitle(), "Параметри на разпечатваните форми");
    EXPECT_EQ(window->objectName(), "PrintParam");
    EXPECT_EQ(window->parentWidget(), main);
    EXPECT_TRUE(window->windowFlags() & Qt::Tool);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window->isModal());
    EXPECT_TRUE(find<QPlainTextEdit>("Memo1")->isReadOnly());
    EXPECT_EQ(find<QPushButton>("BitBtn2")->text(), "Изход");

    // The groups in the kinds' order, each with its edits, printer box and buttons under their names.
    const std::map<DocKind, const char*> testButtons = {
        {DocKind::AmbList, "BitBtn3"}, {DocKind::Recept, "BitBtn4"}, {DocKind::NapObs, "BitBtn5"},
        {DocKind::SIMPNap, "BitBtn6"}, {DocKind::Hospit, "BitBtn7"}, {DocKind::MedProt, "BitBtn8"},
        {DocKind::LKK, "BitBtn10"},    {DocKind::Bol, "BitBtn11"},   {DocKind::Green, "BitBtn12"}};
    ASSERT_EQ(window->groups().size(), LocUser::kinds().size());
    for (size_t i = 0; i < LocUser::kinds().size(); ++i) {
        const DocKindInfo& k = LocUser::kinds()[i];
        const TPrintParam::Group& g = window->groups()[i];
        SCOPED_TRACE(k.caption);
        EXPECT_EQ(g.kind, k.kind);
        EXPECT_EQ(g.box->title(), QString::fromUtf8(k.caption));
        EXPECT_EQ(g.top, edit(k.topColumn));
        EXPECT_EQ(g.left, edit(k.leftColumn));
        EXPECT_EQ(g.printer, printerBox(k.printerColumn));
        EXPECT_EQ(g.save->text(), "Запис");
        EXPECT_TRUE(g.save->font().bold());
        EXPECT_EQ(g.save->palette().color(QPalette::ButtonText), QColor(200, 0, 0));
        EXPECT_EQ(g.save->objectName(), i == 0 ? QStringLiteral("BitBtn1") : QStringLiteral("SaveButton_") +
                                                                               g.box->objectName().mid(9));
        const auto t = testButtons.find(k.kind);
        if (t == testButtons.end()) {
            EXPECT_EQ(g.test, nullptr);
        } else {
            ASSERT_NE(g.test, nullptr);
            EXPECT_EQ(g.test->objectName(), t->second);
            EXPECT_EQ(g.test->text(), "Тест печат");
            // Only a kind whose blank is part of the program can be test-printed.
            EXPECT_EQ(g.test->isEnabled(), k.kind == DocKind::AmbList);
        }
        // Every box lists the installed printers in the system's order.
        for (int p = 0; p < installed.size(); ++p) EXPECT_EQ(g.printer->itemData(p).toString(), installed[p]);
    }
    EXPECT_EQ(find<QPushButton>("SaveButton_Green")->objectName(), "SaveButton_Green");

    // Stored values are shown; an empty offset shows the default in force, an empty printer selects nothing.
    EXPECT_EQ(edit("AmbListLeftMargin")->text(), "18");
    EXPECT_EQ(edit("AmbListTopMargin")->text(), "7");
    EXPECT_EQ(edit("BolTopPrinter")->text(), "-2");
    EXPECT_EQ(edit("HospitTopMargin")->text(), "22");
    EXPECT_EQ(printerBox("AmbLPrinter")->currentText(), "HP LaserJet");
    EXPECT_EQ(printerBox("ReceptPrinter")->currentIndex(), -1);

    // Look at it as a user does.
    window->show();
    const QByteArray bin = qgetenv("QUORVEL_TEST_BIN_DIR");
    const QString folder = bin.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(bin);
    EXPECT_TRUE(window->grab().save(QDir(folder).filePath("print-settings-window.png")));
}

TEST_F(PrintParamTest, SaveInOneGroupStoresAllTenAndPutsTheOffsetsInForce)
{
    open();
    // A value of its own in every field of every group, and a printer picked in each.
    std::map<QString, int> typed;
    int n = 1;
    for (const DocKindInfo& k : LocUser::kinds()) {
        typed[k.topColumn] = n;
        typed[k.leftColumn] = -n - 1;
        edit(k.topColumn)->setText(QString::number(n));
        edit(k.leftColumn)->setText(QString::number(-n - 1));
        pick(printerBox(k.printerColumn), installed[n % installed.size()]);
        n += 2;
    }
    click("SaveButton_LKK");
    EXPECT_TRUE(messages.records.empty());

    const QVariantMap row = storedRow();
    n = 1;
    for (const DocKindInfo& k : LocUser::kinds()) {
        SCOPED_TRACE(k.caption);
        EXPECT_EQ(row.value(k.topColumn).toInt(), typed[k.topColumn]);
        EXPECT_EQ(row.value(k.leftColumn).toInt(), typed[k.leftColumn]);
        EXPECT_EQ(row.value(k.printerColumn).toString(), installed[n % installed.size()]);
        // In force at once, without a new log-in.
        EXPECT_EQ(offset(k.topColumn), typed[k.topColumn]);
        EXPECT_EQ(offset(k.leftColumn), typed[k.leftColumn]);
        n += 2;
    }
    EXPECT_EQ(row.value("ProgId").toInt(), 1);
}

TEST_F(PrintParamTest, AnOffsetThatIsNotAWholeNumberIsRefusedAndNothingIsStored)
{
    struct Case {
        const char* top;
        const char* left;
        const char* badField;  // nullptr: accepted
    };
    // The hospitalisation group has no typing filter, so every text reaches "Запис".
    const Case cases[] = {
        {"25", "9", nullptr},   {"-5", "-12", nullptr}, {"0", " 3 ", nullptr},
        {"1a", "9", "Отгоре"},  {"", "9", "Отгоре"},    {"25", "x", "Ляво"},
        {"25", "", "Ляво"},     {"2.5", "9", "Отгоре"}, {"25", "-", "Ляво"},
        {"25", "4-", "Ляво"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.top) + " / " + c.left);
        ASSERT_TRUE(table.write({{"HospitTopMargin", 30}, {"HospitLeftMargin", 8}, {"LKKTopMargin", 1},
                                 {"MDDPrinter", QVariant()}}));
        CommonVar.PrintOffsets = LocUser::printOffsets(storedRow());
        const auto before = CommonVar.PrintOffsets;
        messages.records.clear();
        open();
        // Other groups changed too: with a bad offset none of it may be stored.
        edit("LKKTopMargin")->setText("6");
        pick(printerBox("MDDPrinter"), "Epson LQ");
        edit("HospitTopMargin")->setText(c.top);
        edit("HospitLeftMargin")->setText(c.left);
        click("BitBtn1");

        const QVariantMap row = storedRow();
        if (!c.badField) {
            EXPECT_TRUE(messages.records.empty());
            EXPECT_EQ(row.value("HospitTopMargin").toInt(), QString(c.top).trimmed().toInt());
            EXPECT_EQ(row.value("HospitLeftMargin").toInt(), QString(c.left).trimmed().toInt());
            EXPECT_EQ(offset("HospitTopMargin"), QString(c.top).trimmed().toInt());
            EXPECT_EQ(offset("HospitLeftMargin"), QString(c.left).trimmed().toInt());
            EXPECT_EQ(offset("LKKTopMargin"), 6);
            continue;
        }
        ASSERT_EQ(messages.records.size(), 1u);
        EXPECT_EQ(messages.records[0].caption, "Внимание");
        EXPECT_EQ(messages.records[0].text,
                  QStringLiteral("Отместването „%1“ в групата „Направление за хоспитализация“ трябва да бъде цяло "
                                 "число милиметри (може и отрицателно). Настройките на печата не са записани.")
                      .arg(QString::fromUtf8(c.badField)));
        EXPECT_EQ(row.value("HospitTopMargin").toInt(), 30);
        EXPECT_EQ(row.value("HospitLeftMargin").toInt(), 8);
        EXPECT_EQ(row.value("LKKTopMargin").toInt(), 1);
        EXPECT_TRUE(row.value("MDDPrinter").isNull());
        EXPECT_EQ(CommonVar.PrintOffsets, before);
    }
}

TEST_F(PrintParamTest, PrintersAreStoredByNameAndARemovedOneStaysVisible)
{
    ASSERT_TRUE(table.write({{"SIMPPrinter", "Стар принтер"}, {"BolPrinter", "Epson LQ"}}));
    open();
    // A printer picked alone is a change that "Запис" stores.
    pick(printerBox("ReceptPrinter"), "HP LaserJet");
    click("BitBtn1");
    QVariantMap row = storedRow();
    EXPECT_EQ(row.value("ReceptPrinter").toString(), "HP LaserJet");
    EXPECT_EQ(row.value("BolPrinter").toString(), "Epson LQ");
    EXPECT_TRUE(row.value("AmbLPrinter").isNull());  // nothing picked: the default printer still

    // The printer list changes order: the name still names the same printer.
    installed = {QStringLiteral("Epson LQ"), QStringLiteral("HP LaserJet")};
    open();
    EXPECT_EQ(printerBox("ReceptPrinter")->currentText(), "HP LaserJet");
    EXPECT_EQ(printerBox("BolPrinter")->currentText(), "Epson LQ");
    // A stored printer that is no longer installed is shown as such and kept until another one is picked.
    QComboBox* simp = printerBox("SIMPPrinter");
    EXPECT_EQ(simp->currentText(), TPrintParam::missingPrinterText("Стар принтер"));
    EXPECT_EQ(simp->currentText(), "Стар принтер (не е инсталиран)");
    EXPECT_EQ(simp->count(), 3);
    click("SaveButton_Bol");
    EXPECT_EQ(storedRow().value("SIMPPrinter").toString(), "Стар принтер");
    pick(simp, "Epson LQ");
    click("SaveButton_SIMPNap");
    EXPECT_EQ(storedRow().value("SIMPPrinter").toString(), "Epson LQ");

    // A workstation without printers still opens and saves its offsets.
    installed.clear();
    open();
    EXPECT_EQ(printerBox("ReceptPrinter")->currentText(), TPrintParam::missingPrinterText("HP LaserJet"));
    edit("GreenTopMargin")->setText("9");
    click("SaveButton_Green");
    row = storedRow();
    EXPECT_EQ(row.value("GreenTopMargin").toInt(), 9);
    EXPECT_EQ(row.value("ReceptPrinter").toString(), "HP LaserJet");
}

TEST_F(PrintParamTest, AWorkstationTableThatCannotBeReadOrWrittenIsToldAndNothingTakesEffect)
{
    QFile f(table.path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("not a table");
    f.close();
    const auto before = CommonVar.PrintOffsets;
    open();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.startsWith("Настройките на печата на работното място не могат да бъдат "
                                                    "прочетени!"));
    // The defaults in force are shown.
    EXPECT_EQ(edit("AmbListLeftMargin")->text(), "22");

    edit("AmbListLeftMargin")->setText("30");
    click("BitBtn1");
    ASSERT_EQ(messages.records.size(), 2u);
    EXPECT_TRUE(messages.records[1].text.startsWith("Настройките на печата не могат да бъдат записани!"));
    EXPECT_EQ(CommonVar.PrintOffsets, before);
}

TEST_F(PrintParamTest, TheFirstThreeGroupsDropACharacterThatIsNeitherDigitNorMinus)
{
    open();
    for (const char* column : {"AmbListTopMargin", "AmbListLeftMargin", "ReceptTopMargin", "ReceptLeftMargin",
                               "NapObsTopMargin", "NapObsLeftMargin"}) {
        SCOPED_TRACE(column);
        QLineEdit* e = edit(column);
        e->clear();
        type(e, "1a");
        EXPECT_EQ(e->text(), "1");
        EXPECT_EQ(e->cursorPosition(), 1);
        type(e, "2 ");
        EXPECT_EQ(e->text(), "12");
        e->clear();
        type(e, "-12");
        EXPECT_EQ(e->text(), "-12");
        type(e, "3456");  // six characters at most
        EXPECT_EQ(e->text(), "-12345");
    }
    // The other groups take the text as typed; "Запис" is what refuses it.
    QLineEdit* lkk = edit("LKKTopMargin");
    lkk->clear();
    type(lkk, "1a");
    EXPECT_EQ(lkk->text(), "1a");
}

TEST_F(PrintParamTest, ATestPrintUsesWhatIsStoredNotWhatIsTyped)
{
    ASSERT_TRUE(table.write({{"AmbLPrinter", "Кабинет"}, {"AmbListLeftMargin", 20}, {"AmbListTopMargin", 5}}));
    CommonVar.PrintOffsets = LocUser::printOffsets(storedRow());
    open();
    pick(printerBox("AmbLPrinter"), "HP LaserJet");
    edit("AmbListLeftMargin")->setText("-3");
    edit("AmbListTopMargin")->setText("11");
    click("BitBtn3");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].marker, "ambulatory blank");
    EXPECT_EQ(shown[0].printer, "Кабинет");
    EXPECT_EQ(shown[0].offset, QPointF(20, 5));

    click("BitBtn1");
    click("BitBtn3");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].printer, "HP LaserJet");
    EXPECT_EQ(shown[1].offset, QPointF(-3, 11));

    // An empty printer column: the system's default printer.
    ASSERT_TRUE(table.write({{"AmbLPrinter", QVariant()}}));
    click("BitBtn3");
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].printer, "");
    EXPECT_TRUE(messages.records.empty());

    // A blank printed at once goes to the kind's stored printer; a failing printer is told.
    std::vector<QString> printed;
    const testprints::PrintFunction savedPrint = testprints::printFunction();
    bool works = false;
    testprints::printFunction() = [&](const report::ReportForm&, const QString& printer) {
        printed.push_back(printer);
        return works;
    };
    testprints::registerBlank(DocKind::Recept, [] { return std::make_unique<report::ReportForm>(); },
                              testprints::Output::Print);
    ASSERT_TRUE(table.write({{"ReceptPrinter", "Epson LQ"}}));
    open();
    ASSERT_TRUE(find<QPushButton>("BitBtn4")->isEnabled());
    click("BitBtn4");
    testprints::printFunction() = savedPrint;
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], "Epson LQ");
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.startsWith("Грешка при печат!"));
}

TEST_F(PrintParamTest, AClickWhileAPreviewIsOpenOnlyClosesIt)
{
    open();
    report::ReportForm other;
    ASSERT_NE(report::ReportPainter::preview(other, QString(), false), nullptr);
    click("BitBtn3");
    EXPECT_TRUE(shown.empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(report::ReportPainter::openPreview(), nullptr);

    click("BitBtn3");
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(PrintParamTest, ClosingWhileAPreviewIsOpenClosesThePreviewAndOnlyHidesTheWindow)
{
    CommonVar.FirstSetup = true;
    bool patientList = false;
    mainmenu::registerOpener("N71", [&] { patientList = true; });
    open();
    report::ReportForm other;
    ASSERT_NE(report::ReportPainter::preview(other, QString(), false), nullptr);
    click("BitBtn2");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window.isNull());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(report::ReportPainter::openPreview(), nullptr);
    EXPECT_TRUE(messages.records.empty());
    EXPECT_FALSE(patientList);
    EXPECT_TRUE(CommonVar.FirstSetup);

    // Opening again frees the hidden window.
    QPointer<TPrintParam> hidden = window;
    open();
    EXPECT_TRUE(hidden.isNull());
    EXPECT_EQ(main->findChildren<TPrintParam*>().size(), 1);
}

TEST_F(PrintParamTest, ClosingDuringTheFirstRunSetUpShowsTheNextStep)
{
    const QString gpText =
        QStringLiteral("От прозореца, който ще се появи след малко, можете да поставите вашата пациентска листа в "
                       "програмата.");
    // Outside the set-up the window just closes and is freed.
    open();
    click("BitBtn2");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(messages.records.empty());

    // A general practitioner goes on to the patient list, which reads FirstSetup when it closes.
    CommonVar.FirstSetup = true;
    bool patientList = false;
    mainmenu::registerOpener("N71", [&] {
        // The guidance comes first.
        EXPECT_EQ(messages.records.size(), 1u);
        patientList = true;
    });
    open();
    click("BitBtn2");
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, "Внимание!");
    EXPECT_EQ(messages.records[0].text, gpText);
    EXPECT_TRUE(patientList);
    EXPECT_TRUE(CommonVar.FirstSetup);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());

    // Without the patient-list window the set-up ends here.
    mainmenu::resetOpeners();
    messages.records.clear();
    open();
    click("BitBtn2");
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].text, gpText);
    EXPECT_FALSE(CommonVar.FirstSetup);

    // A specialist is told where the rest of the set-up is, with the support contact of the installation.
    const QString specialist = QStringLiteral(
        "След като сте поставили номерата на документите, можете да поставите диспансерния регистър в програмата и да "
        "прехвърлите амбулаторни прегледи от други програми. За поставяне на диспансерен регистър отидете в меню "
        "„Служебни данни“/„Поставяне на диспансерен регистър“. За да прехвърлите данните от прегледите, отидете в "
        "меню „Служебни данни“/„Прехвърляне на данни от други програми“. За повече информация ползвайте меню "
        "„Помощ“");
    for (const QString& contact : {QStringLiteral("quorvel.support"), QString()}) {
        SCOPED_TRACE(contact.toStdString());
        Settings::setValue(QLatin1String(TMainForm::SupportSkypeKey), contact);
        CommonVar.FirstSetup = true;
        CommonVar.SetupSpecialist = true;
        patientList = false;
        mainmenu::registerOpener("N71", [&] { patientList = true; });
        messages.records.clear();
        open();
        click("BitBtn2");
        ASSERT_EQ(messages.records.size(), 1u);
        EXPECT_EQ(messages.records[0].caption, "Внимание!");
        EXPECT_EQ(messages.records[0].text,
                  contact.isEmpty() ? specialist + "."
                                    : specialist + " или се свържете с нас чрез Skype на адрес: quorvel.support");
        EXPECT_FALSE(patientList);
        EXPECT_FALSE(CommonVar.FirstSetup);
        EXPECT_TRUE(CommonVar.SetupSpecialist);
    }
}

}  // namespace
