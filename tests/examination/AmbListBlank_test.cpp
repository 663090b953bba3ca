// The empty ambulatory sheet of the test print: the whole form (every caption, line and box, the check boxes
// framed) and nothing in the data labels, neither a record's values nor the layout's placeholders; its
// registration for the print settings window, where it prints with the stored settings; and what comes out on
// paper, read back from a PDF.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include "examination/AmbListReport.h"
#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/core/Folders.h"
#include "platform/report/ReportPainter.h"
#include "shell/CommonVar.h"
#include "shell/LocUser.h"
#include "shell/PrintParam.h"
#include "shell/TestPrints.h"

using namespace quorvel;
using report::Element;

namespace {

// The form's own captions that a blank must carry, section by section.
const char* const kCaptions[] = {
    "Пациент", "Лекар", "ЕГН (ЛНЧ) на пациента", "АМБУЛАТОРЕН ЛИСТ No.", "Попълва се от лекар специалист",
    "Посещение за :", "Вид преглед", "Основна диагноза", "Придружаващи заболявания и усложнения", "Имунизации",
    "Издадени документи", "Анамнеза", "Обективно състояние", "Изследвания", "Терапия",
    "Информиран съм за необходимите медицински дейности", "(подпис и личен печат)"};

// Matches a part of the text, so a caption inside a longer text counts, but one that is switched
// off and would not print does not.
bool hasEnabledText(const report::ReportForm& f, const QString& text)
{
    for (const Element& e : f.elements(0))
        if (e.enabled && e.kind == Element::Kind::Text && e.text.contains(text)) return true;
    return false;
}

TEST(AmbListBlank, TheWholeFormWithNothingInItsDataLabels)
{
    // Asked only for the names of the elements; the form that blank() returns is looked up by
    // them.
    TAmbListReport layout;
    const std::unique_ptr<report::ReportForm> blank = TAmbListReport::blank();
    ASSERT_NE(blank, nullptr);
    // The blank comes without offsets, and whoever prints it sets the workstation's own.
    EXPECT_EQ(blank->offsetLeft(), 0);
    EXPECT_EQ(blank->offsetTop(), 0);

    for (const QString& name : layout.fixedElements()) {
        const Element* e = blank->element(name);
        ASSERT_NE(e, nullptr) << name.toStdString();
        EXPECT_TRUE(e->enabled) << name.toStdString();
    }
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(layout.checkBoxes().isEmpty());
    for (const QString& name : layout.checkBoxes()) EXPECT_TRUE(blank->element(name)->frame) << name.toStdString();
    for (const QString& name : layout.dataLabels()) {
        const Element* e = blank->element(name);
        ASSERT_NE(e, nullptr) << name.toStdString();
        EXPECT_TRUE(e->text.isEmpty()) << name.toStdString() << ": " << e->text.toStdString();
    }
    for (const char* caption : kCaptions) EXPECT_TRUE(hasEnabledText(*blank, QString::fromUtf8(caption))) << caption;

    // The same through the report form itself.
    TAmbListReport r;
    r.showBlank();
    // Compares the number of elements only; the emptied labels are checked one by one below.
    EXPECT_EQ(r.form().elements(0).size(), blank->elements(0).size());
    for (const QString& name : r.dataLabels()) EXPECT_TRUE(r.form().element(name)->text.isEmpty());
}

class AmbListTestPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCommonVar();
        testprints::reset();
        // The folder has to exist before the workstation's settings are created, and the test
        // later writes a printer name into them.
        ASSERT_TRUE(Folders::ensure(Folders::localDir()));
        ASSERT_TRUE(LocUser().create(1));
        savedPreview = testprints::previewFunction();
        // Stands in for the preview and keeps what it was given. The form is copied because the
        // reference need not outlive the call, and the lambda holds this, so TearDown must put the
        // old function back.
        testprints::previewFunction() = [this](const report::ReportForm& form, const QString& printer, QWidget*) {
            shownPrinter = printer;
            shown = std::make_unique<report::ReportForm>(form);
        };
    }
    void TearDown() override
    {
        // The pointer is null if the window has already been destroyed, and deleting null does
        // nothing.
        delete window.data();
        testprints::previewFunction() = savedPreview;
        testprints::reset();
        ResetCommonVar();
    }

    test::TempHome home;
    testprints::PreviewFunction savedPreview;
    // Stays null until a preview is asked for, which is how the test tells that the click led to
    // one.
    std::unique_ptr<report::ReportForm> shown;
    QString shownPrinter;
    QPointer<TPrintParam> window;
};

TEST_F(AmbListTestPrintTest, TheRegisteredBlankPrintsFromTheSettingsWindowWithTheStoredSettings)
{
    // Shows that the reset in SetUp left no registration, so the one found below comes from the
    // call in between.
    EXPECT_FALSE(testprints::hasBlank(DocKind::AmbList));
    registerAmbListTestPrint();
    ASSERT_TRUE(testprints::hasBlank(DocKind::AmbList));
    // The output must be the preview: only then does the click end in the function replaced in
    // SetUp.
    EXPECT_EQ(testprints::output(DocKind::AmbList), testprints::Output::Preview);

    ASSERT_TRUE(LocUser().write({{"AmbLPrinter", "Кабинет"}}));
    // Two different values, one of them negative, so that swapped margins or a lost sign would
    // show below.
    CommonVar.PrintOffsets[LocUser::offsetIndex("AmbListLeftMargin")] = 19;
    CommonVar.PrintOffsets[LocUser::offsetIndex("AmbListTopMargin")] = -2;
    window = TPrintParam::open(nullptr);
    auto* button = window->findChild<QPushButton*>("BitBtn3");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    // click() runs the connected slots before it returns, so the result can be checked at once
    // without turning the event loop.
    button->click();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shownPrinter, "Кабинет");
    EXPECT_EQ(shown->offsetLeft(), 19);
    EXPECT_EQ(shown->offsetTop(), -2);
    EXPECT_TRUE(hasEnabledText(*shown, "АМБУЛАТОРЕН ЛИСТ No."));
    TAmbListReport layout;
    // The stored settings move the form and choose the printer, but must not bring back a
    // placeholder.
    for (const QString& name : layout.dataLabels()) EXPECT_TRUE(shown->element(name)->text.isEmpty());
}

TEST(AmbListBlank, OnPaperTheFormPrintsWithoutAnyPlaceholder)
{
    std::unique_ptr<report::ReportForm> blank = TAmbListReport::blank();
    blank->setOffset(22, 7);
    // The files go to the folder named by the environment, or to the temporary folder when it
    // names none, and stay there to be looked at.
    const QByteArray bin = qgetenv("QUORVEL_TEST_BIN_DIR");
    const QString folder = bin.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(bin);
    const QString pdf = QDir(folder).filePath("ambulatory-sheet-blank.pdf");
    ASSERT_TRUE(report::ReportPainter::writePdf(*blank, pdf));
    // The picture is for the eye; the test checks only that it could be drawn and saved.
    ASSERT_TRUE(report::ReportPainter::renderPage(*blank, 0, 150).save(QDir(folder).filePath("ambulatory-sheet-blank.png")));

    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    // A missing tool fails the test rather than skipping it, so the reading back cannot drop out
    // unnoticed.
    if (pdftotext.isEmpty()) FAIL() << "pdftotext is not installed (scripts/install-deps.sh installs poppler-utils)";
    QProcess p;
    // The last argument, a dash, sends the text to standard output instead of a file beside the
    // PDF.
    p.start(pdftotext, {"-enc", "UTF-8", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(test::kSlowMachineMs));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // Only captions that reach the page as readable text are found here, which the page model
    // alone cannot show.
    for (const char* caption : kCaptions) EXPECT_TRUE(out.contains(QString::fromUtf8(caption))) << caption;
    // Nothing of the layout's placeholders: no sample digits in the boxes, no names of columns or labels.
    for (const char* placeholder : {"0 0", "00.00.0000", "PatNames", "DocName", "HOSPLIST_NUM", "PROCED_SIMP",
                                    "DiagLeadText", "TextAnamnesis"})
        EXPECT_FALSE(out.contains(QLatin1String(placeholder))) << placeholder;
}

}  // namespace
