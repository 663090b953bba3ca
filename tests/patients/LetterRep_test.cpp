// The envelope letter of the patient card: its page, what a PDF of it says, and "Писмо" on the card offscreen.
#include "fixtures/Timing.h"
#include "patients/LetterRep.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include "PracticeFixture.h"
#include "patients/PatientForm.h"
#include "platform/report/ReportPainter.h"
#include "platform/report/TextFit.h"
#include "shell/CommonVar.h"

using namespace quorvel;

namespace {

// The father's name is empty and the recipient's post box is never set, so the page test covers
// both gaps: no double blank in the name and an empty post box text. Its expected texts repeat
// these values, so change both together.
PatientCard::EnvelopeLetter sampleLetter()
{
    PatientCard::EnvelopeLetter l;
    l.senderFamilyName = QStringLiteral("Петрова");
    l.senderFirstName = QStringLiteral("Мария");
    l.senderAddress = QStringLiteral("ул. Раковски 1");
    l.senderTown = QStringLiteral("Бургас");
    l.senderPostBox = QStringLiteral("12");
    l.senderPostCode = QStringLiteral("8000");
    l.recipientFirstName = QStringLiteral("ИВАН");
    l.recipientSecondName = QString();  // no father's name: no double blank in the name
    l.recipientFamilyName = QStringLiteral("ИВАНОВ");
    // The arguments are street, number, block, entrance, floor and flat; the page must show them
    // as "Улица : ЦАР СИМЕОН ВЕЛИКИ N: 125 блок 104 вх. Б ет. 3 ап. 12".
    l.streetLine = PatientCard::envelopeStreetLine(QStringLiteral("ЦАР СИМЕОН ВЕЛИКИ"), "125", "104", QStringLiteral("Б"),
                                                   3, 12);
    l.recipientTown = QStringLiteral("БУРГАС");
    l.recipientPostCode = QStringLiteral("8001");
    return l;
}

// A missing element is recorded as a failure here and gives a null string, so the caller's loop
// goes on. Where the expected text is itself empty, as for the recipient's post box, only this
// check notices that the element is gone.
QString textOf(const report::ReportForm& f, const QString& name)
{
    const report::Element* e = f.element(name);
    EXPECT_NE(e, nullptr) << name.toStdString();
    return e ? e->text : QString();
}

}  // namespace

TEST(LetterRepTest, PageHoldsSenderAndRecipientAndItsPdfSaysSo)
{
    TLetterRep rep;
    rep.fill(sampleLetter());
    const report::ReportForm& f = rep.form();
    EXPECT_EQ(f.paperSize(), report::PaperSize::A4);
    EXPECT_EQ(f.orientation(), report::Orientation::Portrait);
    EXPECT_EQ(f.pageCount(), 1);

    // The sender is written family name first, the recipient first name first.
    const std::vector<std::pair<QString, QString>> expected = {
        {QStringLiteral("SenderCaption"), QStringLiteral("Подател")},
        {TLetterRep::kSenderName, QStringLiteral("Петрова Мария")},
        {TLetterRep::kSenderAddress, QStringLiteral("ул. Раковски 1")},
        {TLetterRep::kSenderTown, QStringLiteral("Бургас")},
        {QStringLiteral("SenderPostCaption"), QStringLiteral("П.К")},
        {TLetterRep::kSenderPostBox, QStringLiteral("12")},
        {TLetterRep::kSenderPostCode, QStringLiteral("8000")},
        {QStringLiteral("RecipientCaption"), QStringLiteral("Получател")},
        {TLetterRep::kRecipientName, QStringLiteral("ИВАН ИВАНОВ")},
        {TLetterRep::kStreetLine, QStringLiteral("Улица : ЦАР СИМЕОН ВЕЛИКИ N: 125 блок 104 вх. Б ет. 3 ап. 12")},
        {TLetterRep::kRecipientTown, QStringLiteral("БУРГАС")},
        {QStringLiteral("RecipientPostCaption"), QStringLiteral("П.К")},
        {TLetterRep::kRecipientPostBox, QString()},
        {TLetterRep::kRecipientPostCode, QStringLiteral("8001")},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(textOf(f, name), value) << name.toStdString();

    // Every text lies on the paper and prints whole, the recipient right of and below the sender.
    const QRectF paper(QPointF(0, 0), f.pageSizeMm());
    for (const report::Element& e : f.elements(0)) {
        EXPECT_TRUE(paper.contains(f.placedRect(e))) << e.name.toStdString();
        EXPECT_TRUE(report::printsWhole(e)) << e.name.toStdString();
    }
    // Y grows downwards, so the recipient's name must start below the bottom edge of the sender's
    // town. Sideways only the left edges are compared; the two blocks may share some width.
    EXPECT_GT(f.element(TLetterRep::kRecipientName)->rect.top(), f.element(TLetterRep::kSenderTown)->rect.bottom());
    EXPECT_GT(f.element(TLetterRep::kRecipientName)->rect.left(), f.element(TLetterRep::kSenderName)->rect.left());

    // With the variable set, the page is also saved as a picture in that folder, to be looked at;
    // no check depends on it.
    const QString dir = qEnvironmentVariable("QUORVEL_SHOT_DIR");
    if (!dir.isEmpty()) report::ReportPainter::renderPage(f, 0, 100).save(QDir(dir).filePath("LetterRep.png"));

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // FAIL leaves the test here, so a machine without the tool shows a failed test rather than one
    // that passed without reading the PDF.
    if (pdftotext.isEmpty()) FAIL() << "pdftotext is not installed (scripts/install-deps.sh installs poppler-utils)";
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath(QStringLiteral("letter.pdf"));
    ASSERT_TRUE(report::ReportPainter::writePdf(f, pdf));
    QProcess p;
    // The last argument "-" sends the text to standard output, which is read once the process has
    // ended.
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(test::kSlowMachineMs));
    const QString read = QString::fromUtf8(p.readAllStandardOutput());
    // Each part is looked for on its own, so the order in which the tool writes the two blocks
    // does not matter.
    for (const char* part : {"Подател", "Петрова Мария", "ул. Раковски 1", "Бургас", "8000", "Получател", "ИВАН ИВАНОВ",
                             "ЦАР СИМЕОН ВЕЛИКИ N: 125 блок 104 вх. Б ет. 3 ап. 12", "БУРГАС", "8001"})
        EXPECT_TRUE(read.contains(QString::fromUtf8(part))) << part << "\n" << read.toStdString();
}

namespace {

// Puts a recorder in place of the preview, so a click on the card's button opens no window and
// leaves what it would have shown in the fields below. The doctor number and the preview function
// outlive a test, so both are saved and put back.
class LetterButtonTest : public test::PracticeTest {
protected:
    void SetUp() override
    {
        PracticeTest::SetUp();
        savedDoctor_ = CommonVar.DoctorId;
        // The number matches the PROFF_ID of the doctor inserted below, whose name the letter must
        // show as its sender.
        CommonVar.DoctorId = 5;
        savedPreview_ = TLetterRep::previewFunction();
        // The texts are copied out because the next click replaces the letter that owns the form.
        TLetterRep::previewFunction() = [this](const report::ReportForm& f, const QString& printer, QWidget* parent) {
            ++previews;
            shownName = f.element(TLetterRep::kRecipientName)->text;
            shownStreet = f.element(TLetterRep::kStreetLine)->text;
            shownSender = f.element(TLetterRep::kSenderName)->text;
            printerName = printer;
            shownParent = parent;
        };
        execute("INSERT INTO DOCTORS (PROFF_ID, FIRST_NAME, FAMILI_NAME, ADDRESS, TOWN, DOC_POSTE_CODE) "
                "VALUES (5, 'Мария', 'Петрова', 'ул. Раковски 1', 'Бургас', '8000')");
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, TOWN, STREET, STREET_NUM) "
                "VALUES (0, '7501020018', 'ИВАН', 'ПЕТРОВ', 'ИВАНОВ', 'БУРГАС', 'ЦАР СИМЕОН', '5')");
        // The key is read back, not taken to be the 0 inserted. The query has no condition, so it
        // counts on this being the only patient.
        patientId = peek("SELECT PATIENT_ID FROM PATIENT").toInt();
        form = std::make_unique<TPatientForm>(&dm);
    }
    void TearDown() override
    {
        // The card was given the address of the base fixture's data module, so it goes before the
        // base is torn down.
        form.reset();
        TLetterRep::previewFunction() = savedPreview_;
        CommonVar.DoctorId = savedDoctor_;
        PracticeTest::TearDown();
    }
    void clickLetter() { test::child<QPushButton>(form.get(), "LetterButton")->click(); }

    std::unique_ptr<TPatientForm> form;
    int patientId = 0;
    int previews = 0;
    // "unset" tells a preview that was never called from one called with an empty printer name,
    // which stands for the default printer.
    QString shownName, shownStreet, shownSender, printerName = QStringLiteral("unset");
    QWidget* shownParent = nullptr;

private:
    int savedDoctor_ = 0;
    TLetterRep::PreviewFunction savedPreview_;
};

}  // namespace

TEST_F(LetterButtonTest, StoredPatientGetsOneLetterInPreviewOnTheDefaultPrinter)
{
    ASSERT_TRUE(form->openPatient(patientId));
    clickLetter();
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(shownName, QStringLiteral("ИВАН ПЕТРОВ ИВАНОВ"));
    // Only street and number are stored for this patient, so the line ends after "N: 5", with no
    // words for block, entrance, floor or flat.
    EXPECT_EQ(shownStreet, QStringLiteral("Улица : ЦАР СИМЕОН N: 5"));
    EXPECT_EQ(shownSender, QStringLiteral("Петрова Мария"));
    EXPECT_TRUE(printerName.isEmpty());
    EXPECT_EQ(shownParent, form.get());

    // A second letter replaces the first: the card owns one, named "Letter".
    clickLetter();
    EXPECT_EQ(previews, 2);
    // No events are processed between the click and this count, so an old letter only queued for
    // deletion would still be found and make it two.
    EXPECT_EQ(form->findChildren<TLetterRep*>(QStringLiteral("Letter"), Qt::FindDirectChildrenOnly).size(), 1);
    EXPECT_TRUE(messages.records.empty());
}

TEST_F(LetterButtonTest, NewRowGivesNoLetterAndAVanishedRowIsTold)
{
    form->openNewPatient();
    clickLetter();  // the row is not stored yet
    EXPECT_EQ(previews, 0);
    EXPECT_TRUE(messages.records.empty());
    form->close();

    ASSERT_TRUE(form->openPatient(patientId));
    // The row goes after the card has opened it, so the card still shows a patient the database no
    // longer has; the click must notice that and say so instead of previewing.
    execute("DELETE FROM PATIENT WHERE PATIENT_ID = ?", {patientId});  // another workstation
    clickLetter();
    EXPECT_EQ(previews, 0);
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, QStringLiteral("Внимание"));
    EXPECT_TRUE(messages.records[0].text.contains(QStringLiteral("не е намерен")));
}
