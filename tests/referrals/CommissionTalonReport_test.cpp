// The printed talon for medical expertise as a page model: the split of diagnosis codes and the fill from a row
// as tables, the empty talon of the test print (registered for the print settings window), and both as PDFs.
#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/report/ReportPainter.h"
#include "referrals/LKKReport.h"
#include "referrals/ReferralPrint.h"
#include "shell/CommonVar.h"
#include "shell/LocUser.h"
#include "shell/PrintParam.h"
#include "shell/TestPrints.h"

using namespace quorvel;

namespace {

// A database row, a talon number, a sheet number and a substitute flag go into fill(), and the
// tests read the result back by label name. The first tests check the splitting of diagnosis codes
// and the filling of labels without drawing anything. The third follows the empty form from its
// registration through the print settings window to the preview, then draws both the empty and a
// filled form to files. The last one builds two reports around a change of settings and compares
// their footer and picture.
QVariantMap talonRow()
{
    // Several values are edge cases on purpose: a null second name, a null REQUESTLKK, and no
    // LKK_SIMP_2 between its two neighbours. REPLACE_DOC is 1, yet the first case expects the
    // regular doctor, because the substitute flag given to fill() decides whose name prints.
    return {{"LEAD_MKB", 11},
            {"LEAD_CODE", "J45.0"},
            {"SEC_LEAD_MKB", 12},
            {"SEC_LEAD_CODE", "I10"},
            {"ATTEND_MKB_1", QVariant()},
            {"ATTEND_CODE_1", QVariant()},
            {"ATTEND_MKB_2", 99},  // a key whose code row is gone
            {"ATTEND_CODE_2", QVariant()},
            {"OBSERV_DATA", QDate(2013, 4, 9)},
            {"LKK", 1},
            {"LKK_OSTRO_ZAB", 0},
            {"REQUESTLKK", QVariant()},
            {"PREPARELKK", 0},
            {"LKK_SIMP_1", "05"},
            {"LKK_SIMP_3", "12"},
            {"NAME", "Иван"},
            {"SECOND_NAME", QVariant()},
            {"FAMILI_NAME", "Иванов"},
            {"EGN", "8512151234"},
            {"EGN_ENCH", 0},
            {"BORN_DATE", QDate(1985, 12, 5)},
            {"TOWN", "София"},
            {"STREET", "Витоша"},
            {"STREET_NUM", "12"},
            {"HOUSE_COMPLEX", "Лозенец"},
            {"BLOK", "7"},
            {"ENTRANCE", "Б"},
            {"FLOOR", 3},
            {"APARTMENT", 14},
            {"LOC_RZOK", "22"},
            {"HELT_REGION", "05"},
            {"DOC_FIRST_NAME", "Георги"},
            {"DOC_FAMILY_NAME", "Стоянов"},
            {"SEC_DOCNAME", "Мария Петрова"},
            {"ZAM_DOC_UIN", "1111111111"},
            {"UNIC_DOC_ID", "2300012345"},
            {"REG_PROFF_NUM", "2201111111"},
            {"REPLACE_DOC", 1},
            {"CONTRACT_DOC", 0}};
}

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable("pdftotext"), {"-enc", "UTF-8", "-layout", pdf, "-"});
    // The empty result covers both a program that never started and one that ran out of time.
    if (!p.waitForFinished(test::kSlowMachineMs)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Picks the folder for the PDF and PNG files: the one named by the environment variable, or the
// system's temporary folder when the variable is unset or empty.
QString outputFolder()
{
    const QByteArray bin = qgetenv("QUORVEL_TEST_BIN_DIR");
    return bin.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(bin);
}

}  // namespace

TEST(CommissionTalonReport, DiagnosisCodesSplitIntoTheirBoxes)
{
    const struct {
        // The expected halves agree with taking the first five characters, padded with blanks, and
        // cutting them at the dot. "A01.12" is cut to "A01.1" and gives "A 0 1 " and "1 ", while
        // "E1.23" fits and keeps "2 3 ". "I10" has no dot, so its two padding blanks add four
        // spaces to the first half. An empty code stays empty without padding.
        const char *code, *main, *second;
    } cases[] = {
        {"J45.0", "J 4 5 ", "0 "},     {"I10", "I 1 0     ", ""},      {"", "", ""},
        {"A01.12", "A 0 1 ", "1 "},    {"E1.23", "E 1 ", "2 3 "},    {"ABCDEFG", "A B C D E ", ""},
        {"ABCD.E", "A B C D ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto [main, second] = TLKKRep::codeParts(QString::fromUtf8(c.code));
        EXPECT_EQ(main, QString::fromUtf8(c.main));
        EXPECT_EQ(second, QString::fromUtf8(c.second));
    }
}

TEST(CommissionTalonReport, TheTalonFillsFromTheRecord)
{
    struct Case {
        const char* name;
        // Laid over talonRow(), so a case names only the columns it alters.
        QVariantMap changes;
        // The talon number as text. Shorter numbers are filled with zeros to six digits, so "37"
        // prints as "0 0 0 0 3 7 "; seven digits print uncut, and an empty text prints nothing
        // instead of zeros.
        QString talonBox;
        bool substitute;
        std::vector<std::pair<const char*, const char*>> expected;
    };
    // The first case covers nearly the whole form and the others check what their change moves.
    // The birth date 5.12.1985 is spread over three labels as "0 5 ", "1 2 " and "1 9 8 5 ", while
    // the examination date stays whole as "09.04.2013". The missing middle LKK_SIMP code leaves
    // its own box empty, and the third code does not move up. A null name part leaves no double
    // space: "Иван Иванов".
    const Case cases[] = {
        {"own doctor",
         {},
         "37",
         false,
         {{"QRLabel2", "0 0 0 0 3 7 "}, {"QRLabel4", "0 0 0 0 4 1 "}, {"QRLabel136", "8 5 1 2 1 5 1 2 3 4 "},
          {"QRLabel137", "2 2 "}, {"QRLabel138", "0 5 "}, {"QRLabel7", ""}, {"QRLabel9", "0 5 "},
          {"QRLabel63", "1 2 "}, {"QRLabel64", "1 9 8 5 "}, {"QRLabel10", "Иван Иванов"}, {"QRLabel15", "София"},
          {"QRLabel16", "Витоша"}, {"QRLabel17", "12"}, {"QRLabel27", "Лозенец"}, {"QRLabel23", "7"},
          {"QRLabel24", "Б"}, {"QRLabel25", "3"}, {"QRLabel26", "14"}, {"QRLabel142", "2 2 0 1 1 1 1 1 1 1 "},
          {"QRLabel144", "2 3 0 0 0 1 2 3 4 5 "}, {"QRLabel32", ""}, {"QRLabel33", ""}, {"QRLabel146", ""},
          {"QRLabel35", "Георги Стоянов"}, {"QRLabel36", ""}, {"QRLabel38", "X"}, {"QRLabel37", ""},
          {"QRLabel61", ""}, {"QRLabel44", "J 4 5 "}, {"QRLabel67", "0 "}, {"QRLabel45", "I 1 0     "},
          {"QRLabel70", ""}, {"QRLabel47", ""}, {"QRLabel72", ""}, {"QRLabel48", ""}, {"QRLabel74", ""},
          {"QRLabel50", "0 5 "}, {"QRLabel51", ""}, {"QRLabel52", "1 2 "}, {"QRLabel53", ""}, {"QRLabel54", ""},
          {"QRLabel59", "09.04.2013"}}},
        {"substitute examining",
         {},
         "",
         true,
         {{"QRLabel2", ""}, {"QRLabel32", "X"}, {"QRLabel33", ""}, {"QRLabel146", "1 1 1 1 1 1 1 1 1 1 "},
          {"QRLabel35", "Мария Петрова"}}},
        {"foreigner's number, all reasons, seven-digit talon",
         {{"EGN_ENCH", 1}, {"LKK_OSTRO_ZAB", 1}, {"REQUESTLKK", 1}, {"PREPARELKK", 1}, {"LKK", 0}},
         "1234567",
         false,
         {{"QRLabel7", "X"}, {"QRLabel36", "X"}, {"QRLabel38", ""}, {"QRLabel37", "X"}, {"QRLabel61", "X"},
          {"QRLabel2", "1 2 3 4 5 6 7 "}}},
        {"no birth date, no date, no names",
         {{"BORN_DATE", QVariant()}, {"OBSERV_DATA", QVariant()}, {"NAME", QVariant()}, {"SECOND_NAME", "Петров"},
          {"EGN_ENCH", QVariant()}},
         "5",
         false,
         {{"QRLabel9", ""}, {"QRLabel63", ""}, {"QRLabel64", ""}, {"QRLabel59", ""}, {"QRLabel10", "Петров Иванов"},
          {"QRLabel7", ""}, {"QRLabel2", "0 0 0 0 0 5 "}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap row = talonRow();
        // Assignment replaces the value even with a null, which is how the cases remove a date or
        // a name.
        for (auto it = c.changes.begin(); it != c.changes.end(); ++it) row[it.key()] = it.value();
        // A new report for each case, so a label left over from the previous one cannot satisfy an
        // expectation.
        TLKKRep rep;
        rep.fill(row, c.talonBox, QStringLiteral("41"), c.substitute);
        for (const auto& [label, text] : c.expected)
            EXPECT_EQ(rep.text(QLatin1String(label)), QString::fromUtf8(text)) << label;
    }

    // A second fill leaves nothing of the first.
    TLKKRep rep;
    // The substitute flag is set here so that the labels used only for a substitute also hold
    // something for the second fill to clear.
    rep.fill(talonRow(), QStringLiteral("37"), QStringLiteral("41"), true);
    rep.fill({}, QString(), QString(), false);
    for (const QString& name : rep.dataLabels()) EXPECT_TRUE(rep.text(name).isEmpty()) << name.toStdString();
}

TEST(CommissionTalonReport, TheTalonAndItsTestPrintComeOutOnPaper)
{
    test::TempHome home;
    ResetCommonVar();
    testprints::reset();
    // Has to come after the reset, since the check below asks the registry for this very blank.
    registerReferralBlanks();
    ASSERT_TRUE(testprints::hasBlank(DocKind::LKK));
    std::unique_ptr<report::ReportForm> empty = testprints::makeBlank(DocKind::LKK);
    ASSERT_NE(empty, nullptr);
    // Used only for its list of data labels; the form under test is the registered one.
    TLKKRep layout;
    for (const QString& name : layout.dataLabels()) EXPECT_TRUE(empty->element(name)->text.isEmpty()) << name.toStdString();

    // The print settings window shows it with the commission printer and offsets.
    ASSERT_TRUE(Folders::ensure(Folders::localDir()));
    ASSERT_TRUE(LocUser().create(1));
    // Written before the settings window opens, and expected back as the printer name handed to
    // the preview.
    ASSERT_TRUE(LocUser().write({{"LKKPrinter", "Лазерен"}}));
    // The two offsets differ, so exchanging left and top would show in the check below.
    CommonVar.PrintOffsets[LocUser::offsetIndex("LKKLeftMargin")] = 7;
    CommonVar.PrintOffsets[LocUser::offsetIndex("LKKTopMargin")] = 3;
    std::unique_ptr<report::ReportForm> shown;
    QString printer;
    const testprints::PreviewFunction saved = testprints::previewFunction();
    // Takes the place of the real preview and keeps a copy of the form, because the reference it
    // receives need not outlive the call. It captures local variables by reference, so it must not
    // stay installed after this test.
    testprints::previewFunction() = [&](const report::ReportForm& form, const QString& p, QWidget*) {
        printer = p;
        shown = std::make_unique<report::ReportForm>(form);
    };
    // The guarded pointer turns null if the window destroys itself, which makes the delete further
    // down harmless in that case.
    QPointer<TPrintParam> settings = TPrintParam::open(nullptr);
    auto* button = settings->findChild<QPushButton*>("BitBtn10");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    button->click();
    testprints::previewFunction() = saved;
    delete settings.data();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(printer, "Лазерен");
    EXPECT_EQ(QPointF(shown->offsetLeft(), shown->offsetTop()), QPointF(7, 3));

    TLKKRep rep;
    rep.fill(talonRow(), QStringLiteral("37"), QStringLiteral("41"), false);
    // With the largest offsets a workstation sensibly sets, everything stays on the A4 page.
    for (report::ReportForm* f : {empty.get(), &rep.form()}) {
        // Offsets push the whole form right and down, so the fit is tested against the page's 210
        // by 297 millimetres with both at 10.
        f->setOffset(10, 10);
        for (const auto& e : f->elements(0)) {
            EXPECT_LE(f->placedRect(e).bottom(), 297.0) << e.name.toStdString();
            EXPECT_LE(f->placedRect(e).right(), 210.0) << e.name.toStdString();
        }
    }
    testprints::reset();

    const QString folder = outputFolder();
    // Both forms pass the same caption checks, and the file name tells them apart in the trace.
    for (const auto& [form, file] : {std::pair{empty.get(), "commission-talon-blank"}, std::pair{&rep.form(), "commission-talon"}}) {
        SCOPED_TRACE(file);
        const QString pdf = QDir(folder).filePath(QString::fromLatin1(file) + ".pdf");
        ASSERT_TRUE(report::ReportPainter::writePdf(*form, pdf));
        ASSERT_TRUE(report::ReportPainter::renderPage(*form, 0, 110).save(QDir(folder).filePath(QString::fromLatin1(file) + ".png")));
        // Without the tool only the text checks are left out; the files have been written by then.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty()) continue;
        const QString text = pdfText(pdf).simplified();
        for (const char* caption : {"ТАЛОН ЗА МЕ No.", "Бл. МЗ-НЗОК No. 6", "Подготовка за ТЕЛК/НЕЛК", "(кодове специалисти)",
                                    "Отпечатано с разрешение на НЗОК"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(caption))) << caption;
        // The count is case-sensitive, so the heading in capitals is not one of the five.
        EXPECT_EQ(text.count(QStringLiteral("талон за МЕ No.")), 5) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("лекар/стоматолог-специалист")), 4);
        // Comparing addresses tells the filled form from the empty one, which must show no patient
        // name.
        if (form == &rep.form())
            for (const char* value : {"Иван Иванов", "Георги Стоянов", "09.04.2013", "Витоша"})
                EXPECT_TRUE(text.contains(QString::fromUtf8(value))) << value;
        else
            EXPECT_FALSE(text.contains(QStringLiteral("Иван")));
    }
}

TEST(CommissionTalonReport, TheMakersLinesFollowTheirSettings)
{
    test::TempHome home;
    // Finds the footer by how it begins and returns an empty text when no element matches.
    const auto footer = [](const TLKKRep& rep) {
        for (const auto& e : rep.form().elements(0))
            if (e.text.startsWith(QStringLiteral("Отпечатано с разрешение"))) return e.text;
        return QString();
    };
    // Both settings are emptied explicitly, so the first report shows the footer without a maker:
    // it ends at the product name with no trailing space.
    Settings::setValue("Product/MakerName", "");
    Settings::setValue("Product/BookingSite", "");
    TLKKRep before;
    EXPECT_EQ(footer(before), "Отпечатано с разрешение на НЗОК. Програмен продукт 'Quorvel'");
    EXPECT_EQ(before.form().element("AdvertImage"), nullptr);

    // A talon made after the settings change carries the new lines.
    Settings::setValue("Product/MakerName", "Кворвел ООД");
    Settings::setValue("Product/BookingSite", "chas.quorvel.example");
    TLKKRep after;
    EXPECT_EQ(footer(after), "Отпечатано с разрешение на НЗОК. Програмен продукт 'Quorvel' Кворвел ООД");
    // Absent in the first report, so the picture is added to the form only under the right
    // settings and is no fixed part of the layout.
    const report::Element* advert = after.form().element("AdvertImage");
    ASSERT_NE(advert, nullptr);
    EXPECT_FALSE(advert->image.isNull());
    EXPECT_EQ(advert->rect.topLeft(), QPointF(146.1, 80.4));
    // The added picture must not count as a data label, because a fill with an empty row is
    // expected to empty the labels in that list.
    EXPECT_EQ(after.dataLabels(), before.dataLabels());
}
