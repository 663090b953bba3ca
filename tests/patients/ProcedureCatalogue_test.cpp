// The shipped procedure catalogue of the window "Кодове": its shape, the codes under each speciality with their
// markers, and how one row is taken apart when it is transferred into the practice's list.
#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>
#include <iterator>

#include "fixtures/TestEnv.h"
#include "patients/ProcedureCatalogue.h"

using namespace quorvel;

namespace {

// Each speciality with the codes of its rows in order; "+" after a code marks a row with "ВСД", "*" one with
// "ХИР_ОРТ".
struct Section {
    // Written without the blanks that stand around it in the file, because the test compares it
    // with the trimmed row.
    const char* heading;
    // One string per speciality, separated by a comma and one blank exactly as the test joins the
    // codes it has read. A marker belongs to the row and not to the code: 93.52 is plain under
    // "МАНИПУЛАЦИИ" and carries "*" under "ХИРУРГИЯ".
    const char* codes;
};
// The order of the sections and of the codes within them is part of what is checked. Repeated
// codes are meant to stay, since a code may stand in several rows of one speciality: "Z02.7,
// Z02.7" stands for two rows. A change to the shipped list has to be made here too, along with the
// totals 450, 447 and 417 in the first test.
const Section kSections[] = {
    {"ОБЩОМЕДИЦИНСКИ ДЕЙНОСТИ", "89.03, 89.09, Z02.7, Z02.7"},
    {"МАНИПУЛАЦИИ", "39.97, 38.93, 38.99, 39.97, 39.97, 96.39, 21.01, 98.11, 04.81, 57.94, 96.48, 57.95, 96.59, 97.84, 98.20, 93.53, 93.52, 97.88, 86.59, 86.11, 86.04, 86.39, 96.05, 96.04, 31.99, 93.93, 99.63, 89.52, 96.51, 96.33, 96.07, 93.57, 39.98"},
    {"ПАКЕТ АКУШЕРСТВО И ГИНЕКОЛОГИЯ", "89.36, 89.36, Z32, 91.49, 93.07, 04.81, 96.49, 96.14, 69.7, 97.71, 70.11, 70.76, 71.9, 91.43, 91.46, 98.17, 70.13, 71.3, 67.19, 88.76, 88.78, 70.21, Z04.4, 88.73, Z12.4, Z12.3, 67.32+, 67.11+, 68.16+, 85.0+"},
    {"АНЕСТЕЗИОЛОГИЯ", "89.07+, 05.31+, Z01.5+, 39.96+"},
    {"НЕВРОЛОГИЯ", "89.13, Z50.8, 03.31, 88.77+, 93.08+, 89.14+, 95.23+"},
    {"ВЪТРЕШНИ БОЛЕСТИ", "96.08, 89.37, 90.59, 89.52, 90.39, 88.76, 89.34, 96.3, 96.4, 96.5, 96.6, 89.39, 93.07, 89.05, 34.04, 89.29, 04.81, 57.94, 89.21, Z71.2, 99.99, Z13.6"},
    {"ГАСТРОЕНТЕРОЛОГИЯ", "96.08, 98.05, 96.36, 88.76, 89.34, 96.19, 48.23, Z12.1, 45.13+, 45.23+, 45.24+"},
    {"ГРЪДНА ХИРУРГИЯ", "34.28, 34.04"},
    {"ДЕТСКИ БОЛЕСТИ", "96.07, 89.34, 96.37, 91.93, 89.13, 89.52, 88.76, 88.79+, 88.71+"},
    {"ЕНДОКРИНОЛОГИЯ", "Z50.8, Z71.2, 89.05, 89.05, 93.07, Z71.2, 90.59, Z13.1, 88.98+, 88.77+, 06.11+"},
    {"ИНФЕКЦИОЗНИ БОЛЕСТИ", "Z29.8, Z11, 91.93, 90.53, Z23, Z24, Z25, Z26, Z27, Z01.8"},
    {"КАРДИОЛОГИЯ", "89.52, 89.05, 99.62, 34.04, 37.0, Z13.6, 89.50+, 88.72+, 89.41+, 88.77+, 89.61+, 88.72+"},
    {"АЛЕРГОЛОГИЯ", "89.37, Z01.8, Z51.8, Z51.8, 86.19, Z51.6, Z29.8, Z51.8, Z51.8, Z51.8, Z71.3, Z71.2, Z01.5+, 89.12+, 33.29+, 90.49+, 96.53+"},
    {"ТОКСИКОЛОГИЯ", "96.59, 96.33, 96.56, 90.55, 90.85, 90.95, 90.35, 96.59, 96.33, 96.56, 99.16"},
    {"ХЕМАТОЛОГИЯ", "90.59, Z71.2, Z71.2, Z71.2, Z71.2, Z71.2, Z71.2, Z71.2, 90.59, 90.59, 90.59, Z71.2, 41.31+, 89.01+, 89.04+, 89.06+, 89.08+"},
    {"ВЕНЕРИЧЕСКИ БОЛЕСТИ", "04.81, 86.27, 86.28, 91.63, 91.31, 91.41, 91.41, 86.39, 86.92, 86.24, 99.59, 97.84, 86.3+"},
    {"ПАРАЗИТОЛОГИЯ", "91.94, Z71.2, Z71.2"},
    {"НЕВРОХИРУРГИЯ", "Z71.2, 03.31"},
    {"НЕФРОЛОГИЯ", "Z49.0, 88.76, 57.94, 89.21, 89.29, 89.21, Z71.2, Z71.2, Z71.2, Z04.8, Z49, Z71.2, 88.75+"},
    {"ОНКОЛОГИЯ", "Z71.2, 99.99"},
    {"ОРТОПЕДИЯ И ТРАВМАТОЛОГИЯ", "93.54*, 97.11*, 93.53*, 97.84*, 79.89*, 86.59*, 88.79+, 83.13+, 82.04+, 81.91+"},
    {"ОЧНИ БОЛЕСТИ", "04.81, 95.09, 95.02, 95.01, 14.19, 16.21, 89.11, 95.02, 95.05, 95.06, 95.07, 95.15, 95.02, 16.29, 12.29, 95.05, 16.29, 16.29, 95.34, 97.31, 96.51, 09.42, 87.05, 16.29, 16.29, 97.38, 98.21, 10.91, 14.24+, 95.12+"},
    {"ПНЕВМОЛОГИЯ", "91.83, 89.37, 89.37, 99.59"},
    {"ПСИХИАТРИЯ", "94.11, 94.42, 94.19, Z91.5, 94.08, 94.08, 94.42, 94.25, 94.44, 94.41, 94.35, 94.36, 94.59, 94.42, 94.42, 94.08, 94.11, 94.42, 94.01, 94.02, 94.11, 94.19, Z71.4, Z71.5"},
    {"РЕВМАТОЛОГИЯ", "93.05, 91.59, 91.51"},
    {"СЪДОВА ХИРУРГИЯ", "Z71.2, 39.92, 88.77+, 38.50+, 99.29+"},
    {"УШНО-НОСНО-ГЪРЛЕНИ БОЛЕСТИ", "21.21, 21.03, 97.32, 98.12, 21.21, 29.11, 31.42, 18.11, 95.42, 96.52, 98.11, 18.4, 18.02, 20.09, 97.23, 18.12, 21.1, 20.8, 95.44, 31.48+, 95.47+, 93.75+, 22.01+, 21.22+, 28.0+, 21.29+, 21.31+"},
    {"УРОЛОГИЯ", "55.93, 96.49, 60.18, 97.63, 96.47, 96.45, 57.95, 99.95, 61.41, 57.94, 98.24, 86.22, 91.71, 88.76, 98.19, 64.99, 64.91, 64.0, 58.6, Z12.5, 57.32+, 58.23+, 57.33+, 64.11+, 60.11+, 58.0+"},
    {"ФИЗИКАЛНА И РЕХАБИЛИТАЦИОННА МЕДИЦИНА", "93.39, 93.39, 93.34, 93.39, 99.83, 93.38, 99.82, 00.09, 99.81, 93.35, 93.94, 93.11, 93.23, 93.17, 93.17, 93.12, 93.18, 93.99, 93.12, 93.12, 93.24, 93.85, 99.88+, 93.13+, 93.21+, 93.27+"},
    {"ХИРУРГИЯ", "89.34*, 91.73*, 93.59*, 93.52*, 86.09*, 86.59*, 96.58*, 86.28*, 86.09*, 96.36*, 96.19*, 96.26*, 54.0*, 34.01*, 54.62*, 96.23*, 49.21*, 49.41*, 86.04*, 86.09*, 86.22*, 86.59*, 86.23*, Z12.1*, Z12.3*, Z12.5*, 85.11+, 40.11+, 85.0+"},
};

// Reads the catalogue from its default path and records a failure if the loader reports an error.
// It has to be EXPECT here, because gtest's ASSERT macros work only in functions that return void.
// The rows are therefore returned even after a failure, and a caller that indexes them must check
// their number first.
QStringList shipped()
{
    QString error;
    const QStringList rows = ProcedureCatalogue::load(ProcedureCatalogue::defaultPath(), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return rows;
}

}  // namespace

TEST(ProcedureCatalogueTest, ShipsThirtySpecialitiesWithTheirCodesAndMarkers)
{
    const QStringList rows = shipped();
    // Stops the test on a wrong count, because the loop below reads rows 0 to 446 by index.
    ASSERT_EQ(rows.size(), 450);
    EXPECT_EQ(rows.mid(447), QStringList({QString(), QString(), QString()})) << "three blank rows close the list";

    // Read the file back into sections, the way a reader of the list sees it.
    QStringList headings;
    // Runs parallel to the headings: codes[s] holds the rows found under headings[s], so both
    // lists must grow together.
    QList<QStringList> codes;
    int procedures = 0;
    for (int i = 0; i < 447; ++i) {
        const QString& row = rows[i];
        ASSERT_FALSE(ProcedureCatalogue::isBlank(row)) << "row " << i + 1;
        // Headings are sorted out before parsing, since parse gives no entry for them and the
        // assertion on the entry below would fail.
        if (ProcedureCatalogue::isHeading(row)) {
            headings << row.trimmed();
            codes.append(QStringList());
            // A heading must be unchanged by upper-casing, so one with a small letter in it is
            // reported with its text.
            EXPECT_EQ(row.trimmed(), row.trimmed().toUpper()) << row.toStdString();
            continue;
        }
        // Without a heading there would be no list for codes.last() to append to.
        ASSERT_FALSE(headings.isEmpty()) << "a procedure before the first heading: " << row.toStdString();
        const auto entry = ProcedureCatalogue::parse(row);
        ASSERT_TRUE(entry) << row.toStdString();
        // At least eight blanks must follow the code. A row with nine, such as one for 85.0,
        // passes as well, since only the start is compared.
        EXPECT_TRUE(row.startsWith(entry->code + QString(8, QLatin1Char(' ')))) << row.toStdString();
        // The parser accepts a code without a name, as the "Z32" case further down shows, so the
        // demand that a shipped row has one must be made here.
        EXPECT_FALSE(entry->name.trimmed().isEmpty()) << row.toStdString();
        // Rebuilds the notation of kSections from the parsed kind: 67.32 with "ВСД" becomes
        // "67.32+", 86.04 with "ХИР_ОРТ" becomes "86.04*", and a plain row keeps its bare code.
        QString marked = entry->code;
        if (entry->kind == ProcedureKind::HighlySpecialised) {
            marked += QLatin1Char('+');
            // Looks at the raw row again, so the kind is confirmed by the text itself and not by
            // the parser alone.
            EXPECT_TRUE(row.endsWith(QStringLiteral("        ВСД"))) << row.toStdString();
        } else if (entry->kind == ProcedureKind::SurgeryPackage) {
            marked += QLatin1Char('*');
            EXPECT_TRUE(row.endsWith(QStringLiteral("        ХИР_ОРТ"))) << row.toStdString();
        }
        codes.last() << marked;
        ++procedures;
    }
    // The 417 procedures and 30 headings add up to the 447 rows before the blank ones.
    EXPECT_EQ(procedures, 417);
    // Must hold before the loop, which uses the index of a heading to read kSections too. The cast
    // gives both sides a signed type.
    ASSERT_EQ(headings.size(), int(std::size(kSections)));
    for (int s = 0; s < headings.size(); ++s) {
        SCOPED_TRACE(kSections[s].heading);
        EXPECT_EQ(headings[s], QString::fromUtf8(kSections[s].heading));
        // Comparing the joined text checks order, repeats, markers and number of codes in one
        // step, and a failure prints both lists whole.
        EXPECT_EQ(codes[s].join(QStringLiteral(", ")), QString::fromUtf8(kSections[s].codes));
    }
}

TEST(ProcedureCatalogueTest, HoldsTheFundsOwnWordingOfTheKnownRows)
{
    // The rows are compared whole, blanks included: the one for Z02.7 must keep the single blank
    // at its end.
    const QStringList rows = shipped();
    for (const char* row : {"89.03        Медицински преглед",
                            "Z02.7        Подготвяне на документи за представяне пред ТЕЛК ",
                            "67.32        Деструктивно лечение на доброкачествено изменение на маточната шийка        ВСД",
                            "86.04        Инцизия на подкожен панарициум или паронихия        ХИР_ОРТ"})
        EXPECT_TRUE(rows.contains(QString::fromUtf8(row))) << row;

    // 39.97 is offered under three different names; one practice row serves all of them.
    QStringList names;
    // Headings and blank rows drop out here by themselves, because parse returns no entry for
    // them.
    for (const QString& row : rows)
        if (const auto e = ProcedureCatalogue::parse(row); e && e->code == QLatin1String("39.97")) names << e->name;
    // The list counts the rows and the set counts the different names. Both must be 3, so two rows
    // sharing a name would fail the second check.
    EXPECT_EQ(names.size(), 3);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 3);
}

TEST(ProcedureCatalogueTest, TakesARowApartIntoCodeNameAndKind)
{
    struct Case {
        const char* row;
        // Whether parse should give an entry at all. When this is false, the code, name and kind
        // of the case are fillers that are not compared.
        bool entry;
        const char* code;
        const char* name;
        ProcedureKind kind;
    };
    // Eight blanks are the limit these cases test from both sides: seven at the end of "Медицински
    // преглед" all stay in the name, while eight after "Консултация" shrink to one. With both
    // markers present, the name ends before the first of them, so "Шев        ВСД        ХИР_ОРТ"
    // gives "Шев " and no trace of "ВСД".
    const Case cases[] = {
        // A marked row: the name keeps the first blank of the run before the marker.
        {"67.32        Деструктивно лечение на доброкачествено изменение на маточната шийка        ВСД", true, "67.32",
         "Деструктивно лечение на доброкачествено изменение на маточната шийка ", ProcedureKind::HighlySpecialised},
        {"86.04        Инцизия на подкожен панарициум или паронихия        ХИР_ОРТ", true, "86.04",
         "Инцизия на подкожен панарициум или паронихия ", ProcedureKind::SurgeryPackage},
        // Nine blanks before the name, and a marker after nine blanks.
        {"85.0         Мастотомия         ВСД", true, "85.0", "Мастотомия ", ProcedureKind::HighlySpecialised},
        // An unmarked row ending with eight blanks: one of them stays.
        {"89.09        Консултация        ", true, "89.09", "Консултация ", ProcedureKind::Plain},
        // Fewer than eight blanks at the end are all kept.
        {"Z02.7        Подготвяне на документи за представяне пред ТЕЛК ", true, "Z02.7",
         "Подготвяне на документи за представяне пред ТЕЛК ", ProcedureKind::Plain},
        {"89.03        Медицински преглед       ", true, "89.03", "Медицински преглед       ", ProcedureKind::Plain},
        {"89.03        Медицински преглед", true, "89.03", "Медицински преглед", ProcedureKind::Plain},
        // Both markers: the surgery package wins.
        {"86.59        Шев        ВСД        ХИР_ОРТ", true, "86.59", "Шев ", ProcedureKind::SurgeryPackage},
        // A code alone.
        {"Z32", true, "Z32", "", ProcedureKind::Plain},
        // Headings (also one that ends with blanks) and blank rows give nothing.
        {"        ОЧНИ БОЛЕСТИ", false, "", "", ProcedureKind::Plain},
        {"        ХИРУРГИЯ   ", false, "", "", ProcedureKind::Plain},
        {"", false, "", "", ProcedureKind::Plain},
        {"          ", false, "", "", ProcedureKind::Plain},
        // A row that starts with a blank names no code.
        {" 89.03        Медицински преглед", false, "", "", ProcedureKind::Plain},
    };
    for (const Case& c : cases) {
        // Puts the row into the message of a failure, since the checks below are the same for all
        // cases.
        SCOPED_TRACE(c.row);
        const auto e = ProcedureCatalogue::parse(QString::fromUtf8(c.row));
        // Ends the whole test on a mismatch, so the cases after it do not run.
        ASSERT_EQ(e.has_value(), c.entry);
        if (!e) continue;
        EXPECT_EQ(e->code, QString::fromUtf8(c.code));
        // Compared untrimmed, because the blanks left at the end of the name are part of the
        // expected result.
        EXPECT_EQ(e->name, QString::fromUtf8(c.name));
        EXPECT_EQ(e->kind, c.kind);
    }
}

TEST(ProcedureCatalogueTest, AMissingFileGivesNoRowsAndSaysWhy)
{
    test::TempHome home;
    QString error;
    // Only the path is formed here and no file is written to it, so the loader meets a missing
    // file in a temporary folder.
    const QString path = home.file(QStringLiteral("none.txt"));
    EXPECT_TRUE(ProcedureCatalogue::load(path, &error).isEmpty());
    // The message has to name the full path, so the user can tell which file was looked for.
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
}
