// The printed asthma-programme documents: the patient lines as tables of cases, every data label of each form in
// its place, and one PDF of each kind read back with pdftotext.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "fixtures/Timing.h"
#include "platform/report/ReportPainter.h"
#include "registers/AsthmaPrint.h"

using namespace quorvel;
using asthmaplans::Kind;
using asthmaprint::Patient;

namespace {

// Filled by position: first, middle and family name, town, street, street number, ЕГН. A field
// added to or moved within Patient shifts these values without a compile error wherever the types
// still match.
const Patient kPatient{QStringLiteral("Мария"), QStringLiteral("Иванова"), QStringLiteral("Петрова"),
                       QStringLiteral("Русе"), QStringLiteral("Борисова"), QStringLiteral("7"), QStringLiteral("8001011234")};

// The three texts that the forms below share, plus those a case adds. An extra with the same key
// replaces the common one, because QMap::insert overwrites.
QMap<QString, QString> texts(std::initializer_list<std::pair<QString, QString>> extra)
{
    QMap<QString, QString> t{{"DIAGNOSE", QStringLiteral("Бронхиална астма")}, {"MKB", "J45.0"}, {"DOCDATE", "15.03.2024"}};
    for (const auto& [k, v] : extra) t.insert(k, v);
    return t;
}

QString label(const report::ReportForm& f, int n)
{
    const report::Element* e = f.element(QStringLiteral("QRLabel%1").arg(n));
    return e ? e->text : QStringLiteral("<none>");
}

}  // namespace

// The "ул." prefix belongs to the street, and the comma appears only between a town and a street.
// A number follows whatever stands before it after one blank, so a town with a number alone reads
// "Русе 7".
TEST(AsthmaPrint, TheAddressLine)
{
    struct Case {
        const char* name;
        QString town, street, number, expected;
    };
    const Case cases[] = {
        {"none", {}, {}, {}, {}},
        {"town only", "Русе", {}, {}, "Русе"},
        {"town, street and number", "Русе", "Борисова", "7", "Русе, ул.Борисова 7"},
        {"town and number", "Русе", {}, "7", "Русе 7"},
        {"street without a town", {}, "Борисова", "7", "ул.Борисова 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh patient for each case, so no part of the address is carried over from the case
        // before.
        Patient p;
        p.town = c.town;
        p.street = c.street;
        p.streetNum = c.number;
        EXPECT_EQ(asthmaprint::addressLine(p), c.expected);
    }
}

// An empty middle name must not leave two blanks in a row, and the caption "ЕГН:" goes away
// together with its number.
TEST(AsthmaPrint, TheDeclarationsLineOfNames)
{
    struct Case {
        const char* name;
        Patient p;
        QString expected;
    };
    const Case cases[] = {
        {"all", kPatient, "Долуподписаният/а : Мария Иванова Петрова ЕГН: 8001011234"},
        {"no middle name", Patient{"Мария", {}, "Петрова", {}, {}, {}, "8001011234"},
         "Долуподписаният/а : Мария Петрова ЕГН: 8001011234"},
        {"no ЕГН", Patient{"Мария", "Иванова", "Петрова", {}, {}, {}, {}}, "Долуподписаният/а : Мария Иванова Петрова"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(asthmaprint::declarantLine(c.p), c.expected);
        // The line is checked again on the form itself, where QRLabel1 holds this whole sentence
        // and not the "Име:" caption of the plan.
        EXPECT_EQ(label(asthmaprint::form(Kind::Declaration, c.p, texts({})), 1), c.expected);
    }
}

TEST(AsthmaPrint, EveryDataLabelOfEachForm)
{
    // For the longer runs of fields only the first and the last are filled, which is enough to
    // show a run that starts or ends at the wrong label.
    const auto plan = asthmaprint::form(
        Kind::Plan, kPatient,
        texts({{"BEGIN_ILLNES", "2019"}, {"MEDECINE1", "m1"}, {"MEDECINE4", "m4"}, {"DAYDOSE1", "d1"}, {"DAYDOSE4", "d4"},
               {"MED_ZADUH1", "z1"}, {"MED_ZADUH2", "z2"}, {"DOSE_ZADUH1", "zd1"}, {"DOSE_ZADUH2", "zd2"},
               {"EMPTYFIELD1", "e1"}, {"EMPTYFIELD2", "e2"}}));
    // The label numbers do not always follow the field numbers: DOSE_ZADUH1 goes to label 24 and
    // DOSE_ZADUH2 to label 23. The blank before "ЕГН" is part of the caption.
    const std::pair<int, QString> planLabels[] = {
        {1, "Име: Мария"}, {2, "Презиме: Иванова"}, {3, "Фамилия: Петрова"}, {4, " ЕГН: 8001011234"},
        {5, "Русе, ул.Борисова 7"}, {6, "Диагноза: Бронхиална астма   МКБ: J45.0"}, {7, "Начало на заболяването: 2019"},
        {11, "m1"}, {14, "m4"}, {15, "d1"}, {18, "d4"}, {21, "z1"}, {22, "z2"}, {24, "zd1"}, {23, "zd2"}, {26, "e1"},
        {27, "e2"}, {30, "Дата: 15.03.2024"}};
    for (const auto& [n, text] : planLabels) EXPECT_EQ(label(plan, n), text) << "plan QRLabel" << n;

    const auto route = asthmaprint::form(
        Kind::Route, kPatient,
        texts({{"MEDECINE1", "m1"}, {"MEDECINE3", "m3"}, {"DATEBIGIN1", "01.11.2023"}, {"DATEBIGIN3", "02.01.2024"},
               {"DAYDOSE2", "d2"}, {"DATEEND1", "28.02.2024"}, {"DATEEND3", "01.03.2024"}, {"REASON1", "r1"},
               {"REASON2", "r2"}, {"REASON3", "r3"}}));
    // The reasons are not in one run: the first two are in labels 26 and 27, the third in 31,
    // after the date in 30.
    const std::pair<int, QString> routeLabels[] = {{11, "m1"}, {13, "m3"}, {33, "01.11.2023"}, {35, "02.01.2024"},
                                                   {16, "d2"}, {22, "28.02.2024"}, {24, "01.03.2024"}, {26, "r1"},
                                                   {27, "r2"}, {31, "r3"}, {30, "Дата: 15.03.2024"}};
    for (const auto& [n, text] : routeLabels) EXPECT_EQ(label(route, n), text) << "route QRLabel" << n;

    const auto epicrisis = asthmaprint::form(
        Kind::Epicrisis, kPatient, texts({{"ANAMNEZA", "a"}, {"OBECTIVNA", "o"}, {"ZAKLIUCH", "z"}}));
    // A label number means something only within its own form: 15 is the conclusion here but the
    // first daily dose on the plan, and 33 is the objective finding here but a start date on the
    // route.
    const std::pair<int, QString> epicrisisLabels[] = {{11, "a"}, {33, "o"}, {15, "z"}, {1, "Име: Мария"}};
    for (const auto& [n, text] : epicrisisLabels) EXPECT_EQ(label(epicrisis, n), text) << "epicrisis QRLabel" << n;

    const auto declaration = asthmaprint::form(Kind::Declaration, kPatient, texts({}));
    EXPECT_EQ(label(declaration, 2), "Диагноза: Бронхиална астма   МКБ: J45.0");
    EXPECT_EQ(label(declaration, 30), "Дата: 15.03.2024");
    // Asked of the form directly, because the point is that the element does not exist, not what
    // text it holds.
    EXPECT_EQ(declaration.element("QRLabel5"), nullptr);  // no address on the declaration

    // Long texts are not covered here: one page is expected with the short values above.
    for (const auto* f : {&plan, &route, &epicrisis, &declaration}) {
        EXPECT_EQ(f->paperSize(), report::PaperSize::A4);
        EXPECT_EQ(f->orientation(), report::Orientation::Portrait);
        EXPECT_EQ(f->pageCount(), 1);
    }
    // A patient without names, ЕГН or address: the captions alone, an empty address line.
    const auto bare = asthmaprint::form(Kind::Plan, Patient{}, texts({}));
    EXPECT_EQ(label(bare, 1), "Име: ");
    EXPECT_EQ(label(bare, 4), " ЕГН: ");
    EXPECT_EQ(label(bare, 5), "");
}

TEST(AsthmaPrint, OnePdfOfEachKind)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // A missing tool fails the test and does not skip it, so a machine without pdftotext cannot
    // pass with the PDFs unread. FAIL also returns, so nothing below runs with an empty program
    // path.
    if (pdftotext.isEmpty()) FAIL() << "pdftotext is not installed (scripts/install-deps.sh installs poppler-utils)";
    // Removed with the PDFs in it when the test ends, whichever way it ends.
    QTemporaryDir dir;
    struct Case {
        Kind kind;
        QMap<QString, QString> texts;
        QStringList expected;
    };
    // Each kind is looked up by its fixed wording and, on the first three, by values given only in
    // that case. A PDF of the wrong kind or one printed without its data therefore fails.
    const Case cases[] = {
        {Kind::Plan, texts({{"MEDECINE1", "Салбутамол"}, {"DOSE_ZADUH1", "2 впръсквания"}}),
         {"Индивидуален лечебен план", "Салбутамол", "2 впръсквания", "Индивидуален план за действие при пристъп от задух",
          "Пациент : ", "Русе, ул.Борисова 7"}},
        {Kind::Route, texts({{"MEDECINE2", "Будезонид"}, {"REASON2", "Подобрение"}}),
         {"Карта фармакологичен маршрут на болен от Астма", "Будезонид", "Подобрение",
          "Картата се съхранява в досието на болния."}},
        {Kind::Epicrisis, texts({{"ZAKLIUCH", "Контролирана астма"}}),
         {"Етапна епикриза", "Обективна находка", "Контролирана астма", "Д-р: "}},
        {Kind::Declaration, texts({}),
         {"ДЕКЛАРАЦИЯ", "Д Е К Л А Р И Р А М", "Долуподписаният/а : Мария Иванова Петрова ЕГН: 8001011234",
          "инхалаторните устройства.", "подпис:", "Дата: 15.03.2024"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        const QString pdf = dir.filePath(QStringLiteral("kind%1.pdf").arg(int(c.kind)));
        // Without a written file there is nothing for pdftotext to read, so the test stops here.
        ASSERT_TRUE(report::ReportPainter::writePdf(asthmaprint::form(c.kind, kPatient, c.texts), pdf));
        QProcess p;
        // The last argument, "-", sends the text to standard output, and the encoding is named
        // because the Cyrillic is decoded as UTF-8 below.
        p.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        // False when the time runs out and also when the program could not be started.
        ASSERT_TRUE(p.waitForFinished(test::kSlowMachineMs));
        // Compared without blanks: pdftotext joins letters set apart ("Д Е К Л А Р И Р А М") and splits cells.
        const auto bare = [](QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s"))); };
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (const QString& e : c.expected)
            EXPECT_TRUE(bare(text).contains(bare(e))) << e.toStdString() << "\n" << text.toStdString();
    }
}
