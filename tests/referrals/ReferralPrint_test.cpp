// The print buttons of the test and specialist referral slots in the examination window, on a saved sheet: the
// shared print steps as one table over both families (a new, unsaved or half-saved sheet, an empty slot, an open
// preview, help mode, direct print or preview, printer and offsets, the panel locked only while printing
// directly, a failed print), the blanks filled from the database, and the record of a printed specialist referral
// handed to the posting worker only while on line, each print with its own record.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QPrintPreviewDialog>

#include "ReferralFixture.h"
#include "examination/AmbListPrint.h"
#include "platform/core/Folders.h"
#include "platform/os/NetworkProbe.h"
#include "platform/report/ReportPainter.h"
#include "referrals/MedNapReport.h"
#include "referrals/ReferralPrint.h"
#include "referrals/SimpNapReport.h"
#include "shell/ContextHelp.h"
#include "shell/LocUser.h"
#include "shell/Seams.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString kSaveSheet = QStringLiteral("Преди да разпечатате направление, трябва да запишите амбулаторния лист!");
const QString kSaveReferral = QStringLiteral("Преди да разпечатате направление, трябва да го запишите!");

class ReferralPrintTest : public ReferralTest {
protected:
    void SetUp() override
    {
        ReferralTest::SetUp();
        execute("UPDATE DOCTORS SET FIRST_NAME = ?, FAMILI_NAME = ?, UNIC_DOC_ID = '1800000011', "
                "ZAM_DOC_UIN = '1900000022', REPLACE_DOC = 1, CONTRACT_DOC = 0, SEC_DOCNAME = ? WHERE PROFF_ID = 3",
                {QStringLiteral("Георги"), QStringLiteral("Стоянов"), QStringLiteral("Мария Колева")});
        execute("UPDATE PATIENT SET BORN_DATE = ?, TOWN = ?, SEX = 'M', LOC_RZOK = '22' WHERE PATIENT_ID = 40",
                {QDate(1985, 12, 15), QStringLiteral("София")});
        execute("INSERT INTO MEDNAPRAVL (NAP_ID, NAP_NUM, NAP_DATE, PATIENT_ID, DOC_ID, AMBLIST_NUM, MKB_ID, DOC_TYPE, "
                "OBSERV_ID1, OBS_SUB_CODE1, OBSERV_ID2, OBS_SUB_CODE2) VALUES (0, 42, ?, 40, 3, 41, 11, '1', 1, '01', 2, '06')",
                {QDate(2024, 3, 5)});
        labId = peek("SELECT MAX(NAP_ID) FROM MEDNAPRAVL").toInt();
        const auto specialist = [&](int type, const QString& reason) {
            execute("INSERT INTO NAP_TO_SIMP (SIMP_NAP_ID, NAP_DATE, MKB_ID, CONSULT_NO_DISP, DIAGNOSE, SEND_FOR) "
                    "VALUES (0, ?, 12, ?, ?, ?)",
                    {QDate(2024, 3, 5), type, QStringLiteral("Хипертония & <контрол>"), reason});
            return peek("SELECT MAX(SIMP_NAP_ID) FROM NAP_TO_SIMP").toInt();
        };
        simpId = specialist(3, QStringLiteral("Консулт"));
        simpId2 = specialist(1, QStringLiteral("Преглед"));
        // Slot 1 of both groups is saved whole; test slot 2 has a number and no referral, test slot 3 a referral
        // and no number; specialist slot 2 is saved whole too, slot 3 has a number and no referral.
        execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, DOC_ID, CURRENT_ZAM_DOC, AMBULATLIST_NUM, OBSERV_DATA, "
                "OBSERV_YN, CONSULT_SIMP, OBS_MED_NAP1_ID, NAP_OBSERV_1, NAP_OBSERV_2, OBS_MED_NAP3_ID, "
                "SIMP_NUM_1, MED_NAP_1, SIMP_NAP1_ID, SIMP_NUM_2, MED_NAP_2, SIMP_NAP2_ID, SIMP_NUM_5, MED_NAP_5) "
                "VALUES (0, 40, 3, 0, 41, ?, 1, 1, ?, 42, 43, ?, '05', 17, ?, '05', 18, ?, '05', 19)",
                {QDate(2024, 3, 5), labId, labId, simpId, simpId2});
        sheetId = peek("SELECT MAX(AMBULLIST_ID) FROM AMBULATLIST").toInt();

        CommonVar.PrintOffsets[LocUser::offsetIndex("NapObsLeftMargin")] = 7;
        CommonVar.PrintOffsets[LocUser::offsetIndex("NapObsTopMargin")] = 9;
        CommonVar.PrintOffsets[LocUser::offsetIndex("SIMPNapLeftMargin")] = 20;
        CommonVar.PrintOffsets[LocUser::offsetIndex("SIMPNapTopMargin")] = -2;
        ASSERT_TRUE(Folders::ensure(Folders::localDir()));
        ASSERT_TRUE(LocUser().create(1));
        ASSERT_TRUE(LocUser().write({{"MDDPrinter", QStringLiteral("Лаборатория")},
                                     {"SIMPPrinter", QStringLiteral("Направления")}}));

        savedPrint = AmbListPrint::printFunction();
        savedPreview = AmbListPrint::previewFunction();
        AmbListPrint::printFunction() = [this](const report::ReportForm& form, const QString& printer, int copies) {
            jobs.push_back({true, printer, copies, form, window && window->BtnPanel->isEnabled(), static_cast<size_t>(posted.size())});
            return printerWorks;
        };
        AmbListPrint::previewFunction() = [this](const report::ReportForm& form, const QString& printer, QWidget* parent) {
            jobs.push_back({false, printer, 1, form, window && window->BtnPanel->isEnabled(), static_cast<size_t>(posted.size())});
            previewParent = parent;
        };
        seams::PostSimpNapRecord = [this](const QString& record) { posted << record; };
        os::NetworkProbe::setOverride(true);
    }
    void TearDown() override
    {
        AmbListPrint::printFunction() = savedPrint;
        AmbListPrint::previewFunction() = savedPreview;
        seams::PostSimpNapRecord = nullptr;
        os::NetworkProbe::setOverride(std::nullopt);
        report::ReportPainter::closePreview();
        ReferralTest::TearDown();
    }
    TMDIChild* saved()
    {
        window = TMDIChild::OpenSavedSheet(sheetId, nullptr, &dm);
        return window;
    }
    void click(const char* button) { child<QPushButton>(window, button)->click(); }

    struct Job {
        bool direct;
        QString printer;
        int copies;
        report::ReportForm form;
        bool panelEnabled;
        size_t postedBefore;
    };
    int labId = 0, simpId = 0, simpId2 = 0, sheetId = 0;
    TMDIChild* window = nullptr;
    bool printerWorks = true;
    QWidget* previewParent = nullptr;
    std::vector<Job> jobs;
    QStringList posted;
    AmbListPrint::PrintFunction savedPrint;
    AmbListPrint::PreviewFunction savedPreview;
};

struct Family {
    const char* name;
    const char* printButton;     // slot 1, saved whole
    const char* noLinkButton;    // a slot with a number and no referral
    const char* noNumberButton;  // a slot without a number
    const char* linkColumn;
    const char* printer;
    QPointF offset;
    const char* reportName;
};
const Family kFamilies[] = {
    {"tests", "BitBtn21", "BitBtn22", "BitBtn51", "OBS_MED_NAP1_ID", "Лаборатория", {7, 9}, "NapF"},
    {"specialists", "BitBtn27", "BitBtn66", "BitBtn67", "SIMP_NAP1_ID", "Направления", {20, -2}, "SIMPNapQ"},
};

}  // namespace

TEST_F(ReferralPrintTest, TheButtonsSitOnTheButtonPanelWithTheirCaptions)
{
    saved();
    const std::pair<const char*, const char*> buttons[] = {
        {"BitBtn21", "П-т МДД 1"}, {"BitBtn22", "П-т МДД 2"}, {"BitBtn51", "П-т МДД 3"},   {"BitBtn52", "П-т МДД 4"},
        {"BitBtn53", "П-т МДД 5"}, {"BitBtn54", "П-т МДД 6"},   {"BitBtn27", "П-т СИМП 1"},  {"BitBtn28", "П-т СИМП 2"},
        {"BitBtn66", "П-т СИМП 3"}, {"BitBtn67", "П-т СИМП 4"}};
    for (const auto& [name, caption] : buttons) {
        auto* b = child<QPushButton>(window, name);
        EXPECT_EQ(b->text(), QString::fromUtf8(caption));
        EXPECT_EQ(b->parentWidget(), window->BtnPanel) << name;
    }
    EXPECT_EQ(child<QPushButton>(window, "BitBtn21")->toolTip(), "Печат на направление за МДД - едно");
    // The misspelt "направеление" of the hints is mended.
    EXPECT_EQ(child<QPushButton>(window, "BitBtn67")->toolTip(), "Печат на направление за симп - четири");
}

TEST_F(ReferralPrintTest, ThePrintStepsOfBothFamilies)
{
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        const auto expectRefused = [&](const char* what, const QString& message) {
            SCOPED_TRACE(what);
            EXPECT_EQ(messages.texts(), QStringList{message});
            EXPECT_TRUE(jobs.empty());
            EXPECT_EQ(window->findChild<QObject*>(f.reportName), nullptr);
            messages.records.clear();
        };
        // A new sheet that was never saved.
        window = sheet();
        click(f.printButton);
        expectRefused("new sheet", kSaveSheet);
        delete window;

        saved();
        click(f.noLinkButton);
        expectRefused("a number and no referral", kSaveReferral);
        click(f.noNumberButton);
        expectRefused("no number", kSaveSheet);
        // A link the window shows but the stored sheet has not got yet.
        ASSERT_TRUE(window->setFieldValue(f.linkColumn, 999));
        click(f.printButton);
        expectRefused("a link not saved", kSaveSheet);
        delete window;

        // Help mode plays the video and does nothing else.
        saved();
        setHelpMode(true);
        click(f.printButton);
        setHelpMode(false);
        EXPECT_TRUE(messages.texts().isEmpty());
        EXPECT_TRUE(jobs.empty());

        // A click while a preview is open only closes it.
        report::ReportPainter::preview(report::ReportForm(), {}, false, window);
        ASSERT_NE(report::ReportPainter::openPreview(), nullptr);
        click(f.printButton);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed preview goes
        EXPECT_EQ(report::ReportPainter::openPreview(), nullptr);
        EXPECT_TRUE(jobs.empty());

        // Direct: the kind's printer and offsets, the panel locked while printing, the report freed afterwards.
        CommonVar.DirectPrint = true;
        click(f.printButton);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_TRUE(jobs[0].direct);
        EXPECT_EQ(jobs[0].printer, QString::fromUtf8(f.printer));
        EXPECT_EQ(jobs[0].copies, 1);
        EXPECT_EQ(QPointF(jobs[0].form.offsetLeft(), jobs[0].form.offsetTop()), f.offset);
        EXPECT_FALSE(jobs[0].panelEnabled);
        EXPECT_TRUE(window->BtnPanel->isEnabled());
        EXPECT_EQ(window->findChild<QObject*>(f.reportName), nullptr);

        // A failed print is told and the panel is usable again.
        printerWorks = false;
        click(f.printButton);
        EXPECT_EQ(messages.texts(), QStringList{AmbListPrint::kPrintError});
        EXPECT_TRUE(window->BtnPanel->isEnabled());
        printerWorks = true;
        messages.records.clear();

        // Preview: over the window, the panel untouched, the report stays with the window until the next print.
        CommonVar.DirectPrint = false;
        click(f.printButton);
        ASSERT_EQ(jobs.size(), 3u);
        EXPECT_FALSE(jobs[2].direct);
        EXPECT_TRUE(jobs[2].panelEnabled);
        EXPECT_EQ(previewParent, window);
        QObject* report = window->findChild<QObject*>(f.reportName);
        ASSERT_NE(report, nullptr);
        click(f.printButton);
        EXPECT_EQ(window->findChildren<QObject*>(f.reportName).size(), 1);
        EXPECT_TRUE(messages.texts().isEmpty());
        delete window;
        window = nullptr;
        jobs.clear();
    }
}

TEST_F(ReferralPrintTest, TheBlanksAreFilledFromTheDatabase)
{
    saved();
    CommonVar.DirectPrint = true;
    CommonVar.MddAnsOn = true;
    click("BitBtn21");
    ASSERT_EQ(jobs.size(), 1u);
    const auto text = [&](const char* label) {
        const report::Element* e = jobs.back().form.element(QString::fromUtf8(label));
        return e ? e->text : QStringLiteral("<none>");
    };
    EXPECT_EQ(text("QRLabel1"), "0 0 0 0 4 2 ");
    EXPECT_EQ(text("QRLabel2"), "0 0 0 0 4 1 ");
    EXPECT_EQ(text("QRLabel3"), "8 5 1 2 1 5 1 2 3 4 ");
    EXPECT_EQ(text("QRLabel18"), "J 0 6 ");
    EXPECT_EQ(text("QRLabel20"), "0 1 ");
    EXPECT_EQ(text("QRLabel21"), "0 2 ");
    EXPECT_EQ(text("QRLabel26"), "0 6 ");
    EXPECT_EQ(text("QRLabel22"), "x x ");
    EXPECT_EQ(text("QRLabel15"), "Георги  Стоянов");
    EXPECT_EQ(text("QRLabel6"), "0 0 ");
    EXPECT_EQ(text("QRLabel14"), "05.03.2024");
    EXPECT_EQ(text("QRLabel212"), "8 5 1 2 1 5 1 2 3 4 ");
    EXPECT_TRUE(jobs.back().form.element("QRLabel212")->enabled);
    // Every printed part of the blank is on.
    for (const auto& e : jobs.back().form.elements(0))
        if (e.name.startsWith("Caption") || e.name.startsWith("Rule")) {
            EXPECT_TRUE(e.enabled) << e.name.toStdString();
        }

    click("BitBtn27");
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(text("QRLabel1"), "0 0 0 0 1 7 ");
    EXPECT_EQ(text("QRLabel2"), "0 0 0 0 4 1 ");
    EXPECT_EQ(text("QRLabel82"), "0 5 ");
    EXPECT_EQ(text("QRLabel7"), "Кардиология");
    EXPECT_EQ(text("QRLabel4"), " I 1 0     ");
    EXPECT_EQ(text("QRLabel68"), "X");
    EXPECT_EQ(text("QRLabel60"), "0 0 ");
    EXPECT_EQ(text("QRLabel3"), "ИВАН ПЕТРОВ ИВАНОВ");
    EXPECT_EQ(text("QRDBText1"), "Хипертония & <контрол>");
    EXPECT_EQ(text("QRLabel15"), "Д-р Георги Стоянов");
    EXPECT_EQ(text("QRLabel25"), "05");
    EXPECT_EQ(text("QRLabel21"), "2024");

    // The toolbar's substitute box is read at the click.
    CommonVar.SubstituteDoctor = true;
    click("BitBtn27");
    EXPECT_EQ(text("QRLabel15"), "Д-р Мария Колева");
    EXPECT_EQ(text("QRLabel55"), "X");
    EXPECT_EQ(text("QRLabel14"), "1 9 0 0 0 0 0 0 2 2 ");
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(ReferralPrintTest, APrintedSpecialistReferralIsPostedWithItsOwnRecordOnlyWhileOnLine)
{
    saved();
    CommonVar.DirectPrint = true;
    // Two prints in a row: two records, each of its own referral.
    click("BitBtn27");
    click("BitBtn28");
    ASSERT_EQ(posted.size(), 2);
    EXPECT_TRUE(posted[0].contains("<NAPNUM>17</NAPNUM>"));
    EXPECT_TRUE(posted[0].contains("<SENDTYPE>3</SENDTYPE>"));
    EXPECT_TRUE(posted[1].contains("<NAPNUM>18</NAPNUM>"));
    EXPECT_TRUE(posted[1].contains("<SENDTYPE>1</SENDTYPE>"));
    EXPECT_EQ(SimpNapXml, posted[1]);
    EXPECT_EQ(jobs[0].postedBefore, 0u);  // the record goes after the print

    // A test referral posts nothing.
    click("BitBtn21");
    EXPECT_EQ(posted.size(), 2);

    // Off line: no record and no post, and never the earlier record in its place.
    os::NetworkProbe::setOverride(false);
    click("BitBtn27");
    EXPECT_EQ(posted.size(), 2);
    EXPECT_EQ(jobs.size(), 4u);

    // On line only after the print: this print built no record, so nothing goes.
    AmbListPrint::printFunction() = [this](const report::ReportForm& form, const QString& printer, int copies) {
        jobs.push_back({true, printer, copies, form, false, size_t(posted.size())});
        os::NetworkProbe::setOverride(true);
        return true;
    };
    click("BitBtn27");
    EXPECT_EQ(posted.size(), 2);

    // Preview: the record goes once the preview has closed.
    CommonVar.DirectPrint = false;
    click("BitBtn27");
    EXPECT_EQ(jobs.back().postedBefore, 2u);
    EXPECT_EQ(posted.size(), 3);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(ReferralPrintTest, ADatabaseErrorIsToldAndTheWindowStaysUsable)
{
    saved();
    CommonVar.DirectPrint = true;
    // Another program's change has left the referral table without a column the print reads.
    execute("ALTER TABLE NAP_TO_SIMP DROP APPLAIED_DOCUM");
    click("BitBtn27");
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith("Направлението не може да бъде прочетено от базата данни!"));
    EXPECT_TRUE(jobs.empty());
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_EQ(window->findChild<QObject*>("SIMPNapQ"), nullptr);
    EXPECT_TRUE(window->BtnPanel->isEnabled());
    // The other family still prints.
    messages.records.clear();
    click("BitBtn21");
    EXPECT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(messages.texts().isEmpty());
}
