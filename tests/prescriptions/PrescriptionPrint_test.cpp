// Printing a prescription slot: the one-month fields on the pre-printed and the plain-paper blank, the copies and
// sections, the strike-outs, the substitute doctor, a foreign patient, the age, the refusals, and where each blank
// goes (preview, printer, two sheets of the three-month blank). Filled blanks are written as PDF and PNG into the
// build folder to be compared by eye with the fund's.
#include <QPrinterInfo>
#include <QPrinter>
#include <QFileInfo>
#include <QDir>
#include <QFrame>
#include <QTemporaryDir>
#include <cstring>
#include <map>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include "examination/AmbListPrint.h"
#include "examination/AmbSheet.h"
#include "examination/ExamFixture.h"
#include "examination/PrescriptionHooks.h"
#include "fixtures/Timing.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/report/ReportPainter.h"
#include "prescriptions/PrescriptionPrint.h"
#include "prescriptions/PrescriptionRecords.h"
#include "prescriptions/ReceptBlanks.h"
#include "prescriptions/ReceptFreeReport.h"
#include "prescriptions/ReceptReport.h"
#include "prescriptions/Registration.h"
#include "shell/LocUser.h"
#include "shell/TestPrints.h"

namespace quorvel::test {
namespace {

using prescriptionprint::Blank;
using prescriptionprint::SlotData;

QString outputFolder()
{
    const QByteArray bin = qgetenv("QUORVEL_TEST_BIN_DIR");
    return bin.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(bin);
}

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable("pdftotext"), {"-enc", "UTF-8", "-layout", pdf, "-"});
    if (!p.waitForFinished(test::kSlowMachineMs)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString text(const report::ReportForm& f, const QString& name)
{
    const report::Element* e = f.element(name);
    return e ? e->text : QStringLiteral("<missing %1>").arg(name);
}
bool enabled(const report::ReportForm& f, const QString& name)
{
    const report::Element* e = f.element(name);
    return e && e->enabled;
}

// One examination with two drug lines (the third slot empty), the stored rows as the print reads them.
SlotData fixtureData()
{
    SlotData d;
    d.form = {{"FILL_DATE", QDate(2024, 3, 5)}, {"PROTOK_NUM", 7}, {"PROTOK_DATE", QDate(2024, 1, 9)}};
    d.patient = {{"NAME", "ИВАН"}, {"SECOND_NAME", "ПЕТРОВ"}, {"FAMILI_NAME", "ИВАНОВ"}, {"EGN", "8512151234"},
                 {"BORN_DATE", QDate(1985, 12, 15)}, {"TOWN", "Плевен"}, {"STREET", "Дунав"}, {"STREET_NUM", "12"},
                 {"BLOK", QVariant()}, {"FLOOR", 3}, {"APARTMENT", 9}, {"LOC_RZOK", "15"}, {"RP_BOOK_NUM", "123456"}};
    d.sheet = {{"AMBULATLIST_NUM", 42}, {"OBSERV_DATA", QDate(2024, 3, 4)}};
    d.doctor = {{"UNIC_DOC_ID", "2300011111"}, {"FIRST_NAME", "Георги"}, {"FAMILI_NAME", "Стоянов"},
                {"PROFF_EGN", "7001010000"}, {"PHONE", "064800800"}, {"REG_PROFF_NUM", "1522111222"},
                {"DOCT_CODE", "01"}, {"ZAM_DOC_EGN", "6602020000"}};
    d.drugs[0] = {{"SELL_NAME", "ЕНАП 10 mg"}, {"NZOK_COD", "1234"}, {"PACK_NUM", 2}, {"SIGNATURE", "1x1"},
                  {"DAYS", 30}, {"GENZAM", 1}, {"MKB_CODE", "I10"}};
    d.drugs[1] = {{"SELL_NAME", "Метформин"}, {"NZOK_COD", "55012"}, {"PACK_NUM", 100}, {"SIGNATURE", QVariant()},
                  {"DAYS", 400}, {"GENZAM", 0}, {"MKB_CODE", "E11.9"}};
    return d;
}

std::unique_ptr<report::ReportForm> filled(const SlotData& d, Blank b, const QString& number = "123",
                                           bool substitute = false)
{
    return prescriptionprint::fillForm(d, b, number, substitute);
}

class PrescriptionFormTest : public ::testing::Test {
protected:
    ui::RecordingSink messages;
};

}  // namespace

// The one-month fields of one examination on both one-month blanks, label by label.
TEST_F(PrescriptionFormTest, OneMonthFieldsOnBothBlanks)
{
    const SlotData d = fixtureData();
    const auto pre = filled(d, Blank::PrePrinted);
    const auto free = filled(d, Blank::PlainPaper);
    ASSERT_TRUE(pre && free);
    struct Case {
        const char* label;
        const char* pre;   // nullptr: as on plain paper
        const char* free;  // nullptr: the label is the pre-printed form's only
    };
    const Case cases[] = {
        {"QRLabel554", nullptr, "B G"},
        {"QRLabel7", nullptr, "0 5 "},
        {"QRLabel8", nullptr, "0 3 "},
        {"QRLabel9", nullptr, "2 0 2 4 "},
        {"QRLabel50", nullptr, "0 9 "},
        {"QRLabel52", nullptr, "2 0 2 4 "},
        {"QRLabel49", nullptr, "0 0 0 7 "},
        {"QRLabel10", nullptr, "1 2 3 4 5 6 "},
        {"QRLabel40", nullptr, "ИВАН  ПЕТРОВ  ИВАНОВ"},
        {"QRLabel43", nullptr, "Плевен"},
        {"QRLabel44", nullptr, "8 5 1 2 1 5 1 2 3 4 "},
        {"QRLabel45", nullptr, "Дунав  12  3  9"},
        {"QRLabel42", nullptr, "3 8 "},
        {"QRLabel3", nullptr, "1 5 "},
        {"QRLabel35", nullptr, "0 0 0 0 4 2 "},
        {"QRLabel36", "0 4 ", nullptr},
        {"QRLabel38", "2 0 2 4 ", "0 1"},  // the sheet's year on pre-printed paper; the second copy's speciality
        {"QRLabel37", "0 3 ", "0 1"},
        {"QRLabel53", nullptr, "2 3 0 0 0 1 1 1 1 1 "},
        {"QRLabel46", nullptr, "Георги"},
        {"QRLabel47", nullptr, "Стоянов"},
        {"QRLabel6", "7 0 0 1 0 1 0 0 0 0 ", nullptr},
        {"QRLabel48", nullptr, "064800800"},
        {"QRLabel5", nullptr, "1 5 2 2 1 1 1 2 2 2 "},
        {"QRLabel16", nullptr, "ЕНАП 10 mg"},
        {"QRLabel11", nullptr, "0 1 2 3 4 "},
        {"QRLabel17", nullptr, "Да N: 2  две"},
        {"QRLabel18", nullptr, "S 1x1,  30 тридесет дни"},
        {"QRLabel14", nullptr, "x"},
        {"QRLabel15", nullptr, ""},
        {"QRLabel12", nullptr, "I 1 0 "},
        {"QRLabel20", nullptr, "E 1 1 . 9 "},
        {"QRLabel22", nullptr, "Да N: 100  сто"},
        {"QRLabel23", nullptr, ",  400  дни"},  // no words past 399
        {"QRLabel24", nullptr, ""},
        {"QRLabel25", nullptr, "x"},
        {"QRLabel19", nullptr, "5 5 0 1 2 "},
        {"QRLabel30", nullptr, ""},
        {"QRLabel27", nullptr, ""},
        {"QRLabel33", nullptr, " "},  // no line: the substitution marks stay as designed
        {"QRLabel28", nullptr, ""},
        {"QRLabel236", "<missing QRLabel236>", "0 0 0 1 2 3 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString expectPre = QString::fromUtf8(c.pre ? c.pre : c.free);
        EXPECT_EQ(text(*pre, c.label), expectPre);
        if (c.free) {
            // On plain paper the two copies hold the same.
            EXPECT_EQ(text(*free, c.label), QString::fromUtf8(c.free));
        }
    }
    EXPECT_TRUE(messages.records.empty());
    EXPECT_EQ(text(*free, "QRLabel237"), "0 0 0 1 2 3 ");
}

// After copying, every copy and section holds the first one's texts, empty ones included, and an empty drug slot
// is struck out everywhere; a slot with a drug nowhere. A fresh blank of the same kind starts with nothing on.
TEST_F(PrescriptionFormTest, CopiesAndSectionsEqualTheFirstAndEmptySlotsAreStruckOut)
{
    SlotData d = fixtureData();
    for (const bool three : {false, true}) {
        SCOPED_TRACE(three ? "three-month" : "plain paper");
        const auto f = filled(d, three ? Blank::ThreeMonth : Blank::PlainPaper);
        ASSERT_TRUE(f);
        const int copies = three ? 3 : 2;
        const QStringList labels = receptblanks::copiedLabels(three);
        EXPECT_EQ(labels.size(), three ? 44 : 42);
        for (const QString& first : labels)
            for (int c = 1; c < copies; ++c) {
                const QString other = receptblanks::nameInCopy(first, three, c);
                ASSERT_NE(f->element(other), nullptr) << other.toStdString();
                EXPECT_EQ(text(*f, other), text(*f, first)) << first.toStdString() << " / " << other.toStdString();
            }
        for (int c = 0; c < copies; ++c) {
            EXPECT_FALSE(enabled(*f, receptblanks::strikeName(three, c, 1)));
            EXPECT_FALSE(enabled(*f, receptblanks::strikeName(three, c, 2)));
            EXPECT_TRUE(enabled(*f, receptblanks::strikeName(three, c, 3)));
        }
        if (three) {
            EXPECT_EQ(text(*f, "QRLabel122"), "0 1");  // the speciality on every slot
            EXPECT_EQ(text(*f, "QRLabel124"), "0 1");
            EXPECT_EQ(text(*f, "QRLabel465"), "0 0 0 1 2 3 ");
        }
    }
    // One drug only: lines 2 and 3 struck out in both copies.
    d.drugs[1].clear();
    const auto one = filled(d, Blank::PlainPaper);
    for (const char* n : {"QRImage1", "QRImage3", "QRImage5", "QRImage6"}) EXPECT_TRUE(enabled(*one, n)) << n;
    for (const char* n : {"QRImage2", "QRImage4"}) EXPECT_FALSE(enabled(*one, n)) << n;
    EXPECT_EQ(text(*one, "QRLabel127"), "");
    // Nothing one print switched on is on in the next blank.
    const TReceptFreeReport fresh;
    for (const char* n : {"QRImage1", "QRImage3", "QRImage5", "QRImage6", "QRLabelIdentNum1"})
        EXPECT_FALSE(enabled(fresh.form(), n)) << n;
    EXPECT_EQ(text(fresh.form(), "QRLabel16"), "QRLabel16");
    EXPECT_EQ(text(fresh.form(), "QRLabel44"), "0 0 0 0 0 0 0 0 0 0");
}

// A substitute doctor with neither identifier nor name (personal number present): two warnings in order, the print
// goes on with the fields empty; on pre-printed paper a missing personal number is the third warning.
TEST_F(PrescriptionFormTest, SubstituteWarningsComeInOrderAndThePrintGoesOn)
{
    SlotData d = fixtureData();
    d.doctor.insert("SEC_DOCNAME", QVariant());
    const auto f = filled(d, Blank::PlainPaper, "5", true);
    ASSERT_TRUE(f);
    EXPECT_EQ(messages.texts(), QStringList({"Не е въведен УИН на заместващия лекар!",
                                             "Не е въведено името на заместващия лекар!"}));
    for (const auto& m : messages.records) EXPECT_EQ(m.caption, "Внимание!");
    for (const char* n : {"QRLabel53", "QRLabel46", "QRLabel47", "QRLabel161", "QRLabel144", "QRLabel145"})
        EXPECT_EQ(text(*f, n), "") << n;

    messages.records.clear();
    d.doctor.insert("ZAM_DOC_UIN", "2300099999");
    d.doctor.insert("SEC_DOCNAME", "Мария Колева");
    d.doctor.insert("ZAM_DOC_EGN", QVariant());
    const auto pre = filled(d, Blank::PrePrinted, "5", true);
    ASSERT_TRUE(pre);
    EXPECT_EQ(messages.texts(), QStringList({"Не е въведено ЕГН-то на заместващия лекар!"}));
    EXPECT_EQ(text(*pre, "QRLabel53"), "2 3 0 0 0 9 9 9 9 9 ");
    EXPECT_EQ(text(*pre, "QRLabel46"), "Мария Колева");
    EXPECT_EQ(text(*pre, "QRLabel47"), "");
}

// A foreign patient on plain paper and on the three-month blank: the identifier as text in every copy, its boxes
// gone, the country code in place of "B G", the personal-number boxes empty.
TEST_F(PrescriptionFormTest, AForeignPatientOnTheCompleteBlanks)
{
    SlotData d = fixtureData();
    d.patient.insert("EGN", QVariant());
    d.patient.insert("IDENT_NUM", "DE12345678");
    d.patient.insert("COUNTRY_NUM", "DE");
    for (const bool three : {false, true}) {
        SCOPED_TRACE(three ? "three-month" : "plain paper");
        const auto f = filled(d, three ? Blank::ThreeMonth : Blank::PlainPaper);
        ASSERT_TRUE(f);
        for (int c = 0; c < (three ? 3 : 2); ++c) {
            const QString ident = QStringLiteral("QRLabelIdentNum%1").arg(c + 1);
            EXPECT_TRUE(enabled(*f, ident));
            EXPECT_EQ(text(*f, ident), "D E 1 2 3 4 5 6 7 8 ");
            for (const QString& box : receptblanks::identBoxNames(three, c)) EXPECT_FALSE(enabled(*f, box)) << box.toStdString();
            EXPECT_EQ(text(*f, receptblanks::nameInCopy("QRLabel554", three, c)), "D E ");
            EXPECT_EQ(text(*f, receptblanks::nameInCopy("QRLabel44", three, c)), "");
            EXPECT_EQ(text(*f, receptblanks::nameInCopy("QRLabel42", three, c)), "");  // no age without a number
        }
        EXPECT_EQ(receptblanks::identBoxNames(three, 1).size(), 20);
    }
    // Without a country code "B G" stays; without an identifier the boxes stay and the label is empty.
    d.patient.insert("COUNTRY_NUM", QVariant());
    EXPECT_EQ(text(*filled(d, Blank::PlainPaper), "QRLabel166"), "B G");
    d.patient.insert("IDENT_NUM", QVariant());
    const auto plain = filled(d, Blank::PlainPaper);
    EXPECT_FALSE(enabled(*plain, "QRLabelIdentNum2"));
    EXPECT_TRUE(enabled(*plain, "QRShape230"));
}

// The age in completed years on the fill date.
TEST_F(PrescriptionFormTest, AgeOnTheFillDate)
{
    struct Case {
        QDate born, fill;
        const char* age;
    };
    const Case cases[] = {
        {{1980, 6, 15}, {2010, 6, 14}, "2 9 "},  // the day before the birthday
        {{1980, 6, 15}, {2010, 6, 15}, "3 0 "},  // on it
        {{1980, 6, 15}, {2010, 6, 16}, "3 0 "},
        {{1980, 3, 1}, {2010, 3, 1}, "3 0 "},
        {{1999, 6, 15}, {2009, 6, 15}, "1 0 "},
        {{2004, 2, 29}, {2009, 2, 28}, "4 "},   // born 29 February: a common year's birthday is 1 March
        {{2004, 2, 29}, {2009, 3, 1}, "5 "},
        {{2004, 2, 29}, {2008, 2, 29}, "4 "},   // a leap year's own birthday
        {{2010, 5, 5}, {2010, 5, 5}, ""},       // the fill date not after the birth date
        {{2010, 5, 5}, {}, ""},                  // no fill date: warned, the age left empty
    };
    for (const Case& c : cases) {
        SlotData d = fixtureData();
        d.patient.insert("BORN_DATE", c.born);
        d.form.insert("FILL_DATE", c.fill.isValid() ? QVariant(c.fill) : QVariant());
        const auto f = filled(d, Blank::ThreeMonth);
        ASSERT_TRUE(f);
        EXPECT_EQ(text(*f, "QRLabel42"), QString::fromUtf8(c.age)) << c.born.toString().toStdString() << " "
                                                                   << c.fill.toString().toStdString();
        EXPECT_EQ(text(*f, "QRLabel443"), QString::fromUtf8(c.age));
    }
    EXPECT_EQ(messages.texts(), QStringList({prescriptionprint::kNoFillDate}));
}

// A personal number without a birth date stops the print; a missing sheet number and a missing speciality print
// empty, never the design texts.
TEST_F(PrescriptionFormTest, MissingBirthDateStopsAndMissingDataPrintsEmpty)
{
    SlotData d = fixtureData();
    d.patient.insert("BORN_DATE", QVariant());
    EXPECT_EQ(filled(d, Blank::PrePrinted), nullptr);
    EXPECT_EQ(messages.texts(), QStringList({prescriptionprint::kBadBirthDate}));
    EXPECT_EQ(messages.records[0].caption, "Внимание");

    d = fixtureData();
    d.sheet.clear();
    d.doctor.insert("DOCT_CODE", QVariant());
    d.patient.insert("EGN", QVariant());
    const auto f = filled(d, Blank::ThreeMonth, "1234567");
    ASSERT_TRUE(f);
    for (const char* n : {"QRLabel35", "QRLabel435", "QRLabel122", "QRLabel124", "QRLabel42", "QRLabel44"})
        EXPECT_EQ(text(*f, n), "") << n;
    EXPECT_EQ(text(*f, "QRLabel236"), "1 2 3 4 5 6 7 ");  // a longer number is printed whole
}

// The filled blanks and the empty test blanks as PDF and PNG in the build folder, their texts read back.
TEST_F(PrescriptionFormTest, FilledBlanksToPdf)
{
    SlotData d = fixtureData();
    QTemporaryDir home;
    QImage strip(40, 1000, QImage::Format_RGB32);
    strip.fill(Qt::darkGray);
    ASSERT_TRUE(strip.save(home.filePath("strip.png")));
    Settings::setValue(QLatin1String(receptblanks::kStripSetting), home.filePath("strip.png"));
    struct Out {
        const char* file;
        std::unique_ptr<report::ReportForm> form;
        const char* image;
    };
    Out outs[] = {
        {"recept-plain", filled(d, Blank::PlainPaper), "QRImage7"},
        {"recept-three-month", filled(d, Blank::ThreeMonth), "QRImage10"},
        {"recept-preprinted", filled(d, Blank::PrePrinted), nullptr},
        {"recept-green-blank", TGreenReport::blank(), nullptr},
    };
    Settings::setValue(QLatin1String(receptblanks::kStripSetting), QString());
    EXPECT_EQ(TReceptFreeReport().form().element("QRImage7"), nullptr);  // none when unset
    for (Out& o : outs) {
        SCOPED_TRACE(o.file);
        ASSERT_TRUE(o.form);
        if (o.image) {
            EXPECT_TRUE(enabled(*o.form, o.image));
        }
        const QString pdf = QDir(outputFolder()).filePath(QString::fromLatin1(o.file) + ".pdf");
        ASSERT_TRUE(report::ReportPainter::writePdf(*o.form, pdf));
        ASSERT_TRUE(report::ReportPainter::renderPage(*o.form, 0, 150).save(
            QDir(outputFolder()).filePath(QString::fromLatin1(o.file) + ".png")));
        if (QStandardPaths::findExecutable("pdftotext").isEmpty() || !o.image) continue;
        const QString t = pdfText(pdf).simplified();
        for (const char* s : {"РЕЦЕПТУРНА БЛАНКА - НЗОК", "ЕНАП 10 mg", "S 1x1, 30 тридесет дни", "Бл МЗ-НЗОК"})
            EXPECT_EQ(t.count(QString::fromUtf8(s)), std::strcmp(o.file, "recept-plain") == 0 ? 2 : 3) << s;
    }
}

namespace {

struct Job {
    QString printer;
    int copies = 0;
    bool panelEnabled = true;
    bool threeMonth = false;
    bool preprinted = false;
    QString drug;
};

class PrescriptionPrintWindowTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        execute("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (7, 'doc')");
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (1, '01', 'Обща')");
        execute("INSERT INTO DOCTORS (PROFF_ID, USER_ID, FIRST_NAME, FAMILI_NAME, UNIC_DOC_ID, REG_PROFF_NUM, SIMP_ID) "
                "VALUES (3, 7, 'Георги', 'Стоянов', '2300011111', '1522111222', 1)");
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, BORN_DATE, IDENT_NUM, COUNTRY_NUM, PAT_ACTIV, "
                "ZOSL) VALUES (40, NULL, 'JOHN', 'SMITH', ?, 'GB998877', 'GB', 1, 1)",
                {QDate(1970, 1, 2)});
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (12, 'I10', 'Д')");
        execute("INSERT INTO MEDLIST (MED_ID, NZOK_COD, SELL_NAME, ACTIVE_MED) VALUES (901, 'A1234', 'ЕНАП', 'Д')");
        CommonVar.UserId = 7;
        CommonVar.DoctorId = 3;
        CommonVar.DirectPrint = true;
        CommonVar.RpFullForm = false;
        CommonVar.SubstituteDoctor = false;
        ASSERT_TRUE(Folders::ensure(Folders::localDir()));
        ASSERT_TRUE(LocUser().create(1));
        ASSERT_TRUE(LocUser().write({{"ReceptPrinter", QStringLiteral("Рецепти")}}));
        registerPrescriptionsObjects();
        savedPrint = AmbListPrint::printFunction();
        savedPreview = AmbListPrint::previewFunction();
        AmbListPrint::printFunction() = [this](const report::ReportForm& f, const QString& printer, int copies) {
            jobs.push_back(job(f, printer, copies));
            return true;
        };
        AmbListPrint::previewFunction() = [this](const report::ReportForm& f, const QString& printer, QWidget*) {
            previews.push_back(job(f, printer, 0));
        };
    }
    void TearDown() override
    {
        AmbListPrint::printFunction() = savedPrint;
        AmbListPrint::previewFunction() = savedPreview;
        prescriptionhooks::printSlot() = nullptr;
        testprints::reset();
        ExamWindowTestBase::TearDown();
    }
    Job job(const report::ReportForm& f, const QString& printer, int copies)
    {
        Job j;
        j.printer = printer;
        j.copies = copies;
        j.panelEnabled = window ? window->BtnPanel->isEnabled() : true;
        j.threeMonth = f.element("QRImage9") != nullptr;
        j.preprinted = f.paperSize() == report::PaperSize::Letter;
        j.drug = text(f, "QRLabel16");
        lastForm = f;
        return j;
    }
    // A stored sheet whose slots hold these prescriptions (slot -> three-month or not), numbered from 100.
    int storedSheet(const std::map<int, bool>& held)
    {
        PrescriptionStore store(dm.SanvoroDB);
        QString columns, marks;
        QVariantList values{QDate(2024, 3, 5)};
        for (const auto& [slot, three] : held) {
            QVariantMap line{{"MED_ID", 901}, {"MKB_ID", 12}, {"PACK_NUM", 1}, {"SIGNATURE", "1x1"}, {"DAYS", 30}};
            const int lineKey = store.insertDrugLine(line);
            const int key = store.insertPrescription(
                {{"FILL_DATE", QDate(2024, 3, 5)}, {"MONTH_RECEPT", three ? 1 : 0}, {"MED1_ID", lineKey}});
            const auto& s = AmbSheet::kPrescriptionSlots[slot - 1];
            columns += QStringLiteral(", %1, %2").arg(QLatin1String(s.link), QLatin1String(s.number));
            marks += QStringLiteral(", ?, ?");
            values << key << 100 + slot;
        }
        execute(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, DOC_ID, CURRENT_ZAM_DOC, "
                               "AMBULATLIST_NUM, OBSERV_DATA, OBSERV_TIME%1) VALUES (0, 40, 3, 0, 42, ?, '10:30:00'%2)")
                    .arg(columns, marks),
                values);
        return peek("SELECT MAX(AMBULLIST_ID) FROM AMBULATLIST").toInt();
    }
    TMDIChild* open(int sheetId)
    {
        window = TMDIChild::OpenSavedSheet(sheetId, nullptr, &dm);
        return window;
    }
    void click(int slot)
    {
        static const char* const kButtons[] = {"BitBtn6",  "BitBtn7",  "BitBtn38", "BitBtn39", "BitBtn40",
                                               "BitBtn41", "BitBtn58", "BitBtn59", "BitBtn60"};
        auto* b = window->findChild<QPushButton*>(kButtons[slot - 1]);
        ASSERT_NE(b, nullptr);
        b->click();
    }

    TMDIChild* window = nullptr;
    std::vector<Job> jobs, previews;
    report::ReportForm lastForm;
    AmbListPrint::PrintFunction savedPrint;
    AmbListPrint::PreviewFunction savedPreview;
};

}  // namespace

// The refusals: an empty slot with its own message, a sheet never saved, a link the stored sheet has not got yet.
TEST_F(PrescriptionPrintWindowTest, RefusalsPrintNothing)
{
    open(storedSheet({{1, false}}));
    click(8);
    EXPECT_EQ(messages.texts(), QStringList({"Осма рецепта не е създадена!"}));
    EXPECT_EQ(messages.records[0].caption, "Внимание");

    messages.records.clear();
    ASSERT_TRUE(window->setFieldValue("SECONDRC_ID", peek("SELECT MAX(RPFORM_ID) FROM RPFORM")));
    click(2);
    EXPECT_EQ(messages.texts(), QStringList({prescriptionprint::kMustSave}));

    messages.records.clear();
    TMDIChild* fresh = TMDIChild::CreateExamWindow(nullptr, &dm);
    fresh->setFieldValue("FIRSTRC_ID", peek("SELECT MAX(RPFORM_ID) FROM RPFORM"));
    window = fresh;
    click(1);
    EXPECT_EQ(messages.texts(), QStringList({prescriptionprint::kMustSave}));
    EXPECT_TRUE(jobs.empty());
    EXPECT_TRUE(previews.empty());
}

// With the preview setting the pre-printed blank is previewed only; the plain-paper blank still prints at once.
TEST_F(PrescriptionPrintWindowTest, PreviewOnlyForThePrePrintedBlank)
{
    CommonVar.DirectPrint = false;
    open(storedSheet({{9, false}}));
    click(9);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_TRUE(previews[0].preprinted);
    EXPECT_EQ(previews[0].printer, "Рецепти");
    EXPECT_EQ(previews[0].drug, "ЕНАП");
    EXPECT_TRUE(jobs.empty());

    CommonVar.RpFullForm = true;
    click(9);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_FALSE(jobs[0].preprinted);
    EXPECT_FALSE(jobs[0].threeMonth);
    EXPECT_EQ(jobs[0].copies, 1);
    EXPECT_FALSE(jobs[0].panelEnabled);
    EXPECT_EQ(previews.size(), 1u);
    EXPECT_EQ(text(lastForm, "QRLabel237"), "0 0 0 1 0 9 ");
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
}

// A three-month prescription goes straight to the printer in two copies, whatever the settings, with the panel
// locked; a foreign patient's identifier and the speciality print on slots 1, 4 and 8 alike.
TEST_F(PrescriptionPrintWindowTest, ThreeMonthGoesStraightToThePrinter)
{
    CommonVar.DirectPrint = false;
    open(storedSheet({{1, true}, {4, true}, {8, true}}));
    for (int slot : {1, 4, 8}) {
        SCOPED_TRACE(slot);
        jobs.clear();
        click(slot);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_TRUE(jobs[0].threeMonth);
        EXPECT_EQ(jobs[0].copies, 2);
        EXPECT_FALSE(jobs[0].panelEnabled);
        EXPECT_EQ(jobs[0].printer, "Рецепти");
        EXPECT_EQ(text(lastForm, "QRLabelIdentNum3"), "G B 9 9 8 8 7 7 ");
        EXPECT_FALSE(enabled(lastForm, "QRShape621"));
        EXPECT_EQ(text(lastForm, "QRLabel402"), "G B ");
        EXPECT_EQ(text(lastForm, "QRLabel124"), "0 1");
        EXPECT_EQ(text(lastForm, "QRLabel465"), QStringLiteral("0 0 0 1 0 %1 ").arg(slot));
    }
    EXPECT_TRUE(window->BtnPanel->isEnabled());
    EXPECT_TRUE(previews.empty());
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
}

// The three-month prescription goes straight to the printer "Рецепти" of the settings; on a workstation without it
// the print dialog is offered (here answered with a PDF file) instead of "Грешка при печат!".
TEST_F(PrescriptionPrintWindowTest, ThreeMonthOnAWorkstationWithoutThePrinterOffersThePrintDialog)
{
    if (!QPrinterInfo::printerInfo(QStringLiteral("Рецепти")).isNull()) GTEST_SKIP() << "the printer exists here";
    AmbListPrint::printFunction() = savedPrint;  // the real printing
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("recept.pdf"));
    auto& dialog = report::ReportPainter::printDialog();
    const auto savedDialog = dialog;
    int asked = 0;
    bool answer = true;
    dialog = [&](QPrinter& printer, QWidget*) {
        ++asked;
        if (answer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
        }
        return answer;
    };
    open(storedSheet({{1, true}}));
    click(1);
    EXPECT_EQ(asked, 1);
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    // Cancelled in the dialog: nothing printed, and no failure to report.
    answer = false;
    click(1);
    dialog = savedDialog;
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(window->BtnPanel->isEnabled());
}

// The prescription and green test prints are registered by kind.
TEST_F(PrescriptionPrintWindowTest, TestPrintsRegisteredByKind)
{
    ASSERT_TRUE(testprints::hasBlank(DocKind::Recept));
    EXPECT_EQ(testprints::output(DocKind::Recept), testprints::Output::Print);
    EXPECT_EQ(testprints::output(DocKind::Green), testprints::Output::Preview);
    const auto blank = testprints::makeBlank(DocKind::Recept);
    EXPECT_EQ(text(*blank, "QRLabel124"), "QRLabel124");
    EXPECT_EQ(blank->orientation(), report::Orientation::Landscape);
}

}  // namespace quorvel::test
