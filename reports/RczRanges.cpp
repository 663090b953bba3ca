/*
 * Turns three tables of printed range labels into CodeRange rows and compares diagnosis codes in
 * the database's text order. Each label is split at its hyphen by build, which also marks the rows
 * that appear in a list of chapter labels. appendixRanges keeps the finished rows in static
 * vectors and hands out references, so the splitting is done once per run. The tables carry
 * meaning in their order, because a row's position decides where its counts go in the grid.
 * compareCodes stands apart from the tables and works on any two code strings.
 */
#include "reports/RczRanges.h"

#include <QStringList>

#include "platform/text/Cp1251.h"

namespace quorvel::reports {

namespace {

// The labels as the form prints them: lower code, hyphen, upper code.
const char* const kAdultRows[] = {
    "A00-B99", "A00-A09", "A02-A02", "A03-A03", "A15-A19", "A50-A53", "B15-B19", "C00-D48", "C00-C97", "D10-D36",
    "D50-D89", "D50-D53", "D50-D50", "D55-D59", "D60-D64", "D62-D62", "D65-D69", "D70-D77", "E00-E90", "E00-E02",
    "E03-E03", "E04-E04", "E05-E05", "E10-E14", "E10-E10", "E11-E11", "E22-E22", "E23-E23", "E25-E27", "E40-E64",
    "E66-E66", "F00-F99", "F00-F03", "F05-F05", "F06-F09", "F10-F10", "F11-F19", "F20-F29", "F20-F20", "F23-F23",
    "F30-F39", "F30-F30", "F31-F31", "F32-F33", "F40-F48", "F50-F52", "F60-F69", "F70-F79", "G00-G99", "G00-G03",
    "G04-G04", "G20-G20", "G30-G30", "G35-G35", "G40-G41", "G43-G43", "G45-G45", "G50-G50", "G51-G51", "G54-G56",
    "G57-G57", "G60-G64", "G80-G83", "G90-G90", "H00-H59", "H00-H06", "H00-H00", "H10-H13", "H15-H22", "H16-H16",
    "H20-H20", "H25-H26", "H33-H33", "H40-H42", "H43-H45", "H46-H48", "H49-H50", "H54-H54", "H60-H95", "H65-H75",
    "H65-H65", "H66-H66", "H71-H71", "H72-H72", "H80-H83", "H80-H80", "H90-H91", "H93-H93", "I00-I99", "I00-I02",
    "I05-I09", "I10-I15", "I10-I10", "I20-I25", "I20-I20", "I21-I22", "I26-I26", "I44-I49", "I47-I47", "I48-I48",
    "I50-I50", "I60-I69", "I60-I60", "I61-I62", "I63-I63", "I64-I64", "I65-I66", "I80-I82", "I83-I83", "I84-I84",
    "J00-J99", "J00-J06", "J10-J11", "J12-J12", "J13-J18", "J20-J21", "J30-J39", "J30-J30", "J31-J32", "J35-J35",
    "J41-J42", "J43-J43", "J44-J44", "J45-J46", "J47-J47", "J60-J70", "J84-J84", "J90-J94", "K00-K93", "K25-K27",
    "K29-K29", "K35-K38", "K40-K46", "K40-K40", "K50-K51", "K56-K56", "K60-K60", "K65-K65", "K70-K77", "K70-K70",
    "K74-K74", "K80-K81", "L00-L99", "L00-L08", "L20-L30", "L23-L23", "L40-L40", "L50-L54", "L50-L50", "M00-M99",
    "M00-M03", "M00-M00", "M05-M14", "M05-M05", "M15-M19", "M16-M16", "M17-M17", "M30-M36", "M40-M54", "M41-M41",
    "M60-M79", "M80-M85", "M86-M90", "M86-M86", "M87-M87", "N00-N99", "N00-N39", "N00-N08", "N00-N00", "N10-N16",
    "N10-N12", "N10-N10", "N11-N11", "N13-N13", "N17-N17", "N18-N19", "N20-N23", "N30-N30", "N34-N34", "N40-N40",
    "N43-N43", "N60-N64", "N70-N70", "N72-N72", "N81-N81", "N86-N88", "O00-O99", "O00-O08", "O08-O08", "O10-O16",
    "O15-O15", "O20-O29", "O21-O21", "O30-O48", "O44-O46", "O85-O92", "Q00-Q99", "Q03-Q05", "Q20-Q28", "Q65-Q79",
    "Q65-Q65", "Q66-Q66", "R00-R99", "R10-R10", "R11-R11", "R51-R51", "R55-R55", "R90-R94", "S00-T98", "S00-S19",
    "S02-S12", "S06.0-S06.0", "S20-S39", "S22-S32", "S40-S69", "S42-S62", "S70-S99", "S72-S92", "T00-T07",
    "T15-T19", "T20-T32", "T33-T35", "T36-T65", "T54-T54", "T62-T62", "T67.0-T67.0", "T74-T74", "Z00-Z99",
    "Z00-Z13", "Z00-Z00", "Z01-Z01", "Z02-Z02", "Z30-Z39", "Z30-Z30", "Z34-Z34", "Z43-Z43", "Z50-Z50",
    "Z50.0-Z50.0", "Z50.1-Z50.1", "Z50.2-Z50.2", "Z50.3-Z50.3", "Z65.4-Z65.4", "V01-Y98", "V01-X59", "V01-V99",
    "V01-V19", "V20-V99", "W00-X59", "W00-W19", "W20-W64", "W65-W84", "W85-W99", "X00-X19", "X20-X29", "X40-X49",
    "X60-X84", "X85-Y09", "Y35-Y36",
};

// The order is that of the form, not alphabetical: "Q03-Q05" comes before "Q00-Q07". Sorting the
// table, or slipping a label into its alphabetical place, would move the following rows to other
// grid rows. Ranges also nest, so one code can belong to several rows: A02 lies in "A00-B99",
// "A00-A09" and "A02-A02".
const char* const kChildRows[] = {
    "A00-B99", "A00-A09", "A02-A02", "A03-A03", "A15-A19", "A50-A53", "B15-B19", "B77-B77", "B80-B80", "C00-D48",
    "C00-C97", "D10-D36", "D50-D89", "D50-D53", "D50-D50", "D55-D59", "D60-D64", "D62-D62", "D65-D69", "D70-D77",
    "E00-E90", "E00-E02", "E03-E03", "E04-E04", "E05-E05", "E10-E14", "E10-E10", "E11-E11", "E22-E22", "E23-E23",
    "E25-E27", "E40-E64", "E66-E66", "F00-F99", "F06-F09", "F10-F10", "F11-F19", "F20-F29", "F20-F20", "F23-F23",
    "F30-F39", "F30-F30", "F31-F31", "F32-F33", "F70-F79", "F80-F83", "F84-F84", "F90-F90", "F91-F95",
    "F98.0-F98.0", "G00-G99", "G00-G03", "G04-G04", "G35-G35", "G40-G41", "G43-G43", "G45-G45", "G50-G50",
    "G51-G51", "G54-G56", "G57-G57", "G60-G64", "G80-G83", "G90-G90", "H00-H59", "H00-H06", "H00-H00", "H10-H13",
    "H15-H22", "H16-H16", "H20-H20", "H25-H26", "H33-H33", "H40-H42", "H43-H45", "H46-H48", "H49-H50", "H54-H54",
    "H60-H95", "H65-H75", "H65-H65", "H66-H66", "H71-H71", "H72-H72", "H80-H83", "H80-H80", "H90-H91", "H93-H93",
    "I00-I99", "I00-I02", "I10-I15", "I10-I10", "I26-I26", "I44-I49", "I47-I47", "I48-I48", "I50-I50", "I60-I69",
    "I60-I60", "I61-I62", "I80-I82", "I83-I83", "I84-I84", "J00-J99", "J00-J06", "J10-J11", "J12-J12", "J13-J18",
    "J20-J21", "J30-J39", "J30-J30", "J31-J32", "J35-J35", "J41-J42", "J43-J43", "J44-J44", "J45-J46", "J47-J47",
    "J84-J84", "J90-J94", "K00-K93", "K25-K27", "K29-K29", "K35-K38", "K40-K46", "K40-K40", "K56-K56", "K60-K60",
    "K65-K65", "K70-K77", "K80-K81", "L00-L99", "L00-L08", "L20-L30", "L23-L23", "L40-L40", "L50-L54", "L50-L50",
    "M00-M99", "M00-M03", "M00-M00", "M05-M14", "M08-M08", "M15-M19", "M30-M36", "M40-M54", "M41-M41", "M60-M79",
    "M86-M90", "M86-M86", "M91-M92", "N00-N99", "N00-N39", "N00-N08", "N00-N00", "N10-N16", "N10-N12", "N10-N10",
    "N11-N11", "N13-N13", "N17-N17", "N18-N19", "N20-N23", "N30-N30", "N34-N34", "N43-N43", "N60-N64", "N70-N70",
    "N72-N72", "N86-N88", "O00-O99", "O00-O08", "O08-O08", "O10-O16", "O15-O15", "O20-O29", "O21-O21", "O30-O48",
    "O44-O46", "O85-O92", "P00-P96", "P00-P04", "P05-P07", "P10-P15", "P20-P21", "P22-P28", "P24-P24", "P35-P39",
    "P50-P54", "P55-P55", "Q00-Q99", "Q03-Q05", "Q00-Q07", "Q20-Q28", "Q35-Q37", "Q41-Q41", "Q53-Q53", "Q65-Q79",
    "Q65-Q65", "Q66-Q66", "Q90-Q90", "R00-R99", "R10-R10", "R11-R11", "R51-R51", "R55-R55", "R90-R94", "S00-T98",
    "S00-S19", "S02-S12", "S06.0-S06.0", "S20-S39", "S22-S32", "S40-S69", "S42-S62", "S70-S99", "S72-S92",
    "T00-T07", "T15-T19", "T20-T32", "T33-T35", "T36-T65", "T54-T54", "T62-T62", "T67.0-T67.0", "T74-T74",
    "Z00-Z99", "Z00-Z13", "Z00-Z00", "Z01-Z01", "Z02-Z02", "Z30-Z39", "Z30-Z30", "Z34-Z34", "Z43-Z43", "Z50-Z50",
    "Z50.0-Z50.0", "Z50.1-Z50.1", "Z50.2-Z50.2", "Z50.3-Z50.3", "Z65.4-Z65.4", "V01-Y98", "V01-X59", "V01-V99",
    "V01-V19", "V20-V99", "W00-X59", "W00-W19", "W20-W64", "W65-W84", "W85-W99", "X00-X19", "X20-X29", "X40-X49",
    "X60-X84", "X85-Y09", "Y35-Y36",
};

// Here too position counts and the labels are not sorted: "F50-F50" follows "F70-F79", and
// "J12-J18" follows "J35-J35". Some labels, such as "D50-D89" and "Q00-Q99", also occur in the
// chapter lists below, but this table is built without such a list, since its appendix has no
// summary row made from chapters.
const char* const kProphylacticRows[] = {
    "A15-A19", "C00-C97", "D50-D89", "D50-D50", "E00-E07", "E10-E14", "E66-E66", "F70-F79", "F50-F50", "F80-F83",
    "F90-F98", "F95-F95", "F98.0-F98.0", "F98.4-F98.4", "F98.5-F98.5", "G40-G40", "G80-G80", "H49-H50", "H52-H52",
    "H53-H53", "H54-H54", "H60-H95", "H90-H91", "I00-I02", "I05-I09", "I10-I15", "J30-J30", "J35-J35", "J12-J18",
    "J41-J42", "J44-J44", "J45-J46", "K25-K27", "K29-K29", "K40-K46", "K73-K73", "M00-M25", "M21.4-M21.4",
    "M40-M43", "M40-M41", "N00-N08", "N10-N16", "N10-N12", "N20-N20", "N91-N92", "Q00-Q99", "Q20-Q28", "Q53-Q53",
    "Q65-Q79", "T90-T98",
};

// Chapters of the classification whose counts are summed into row 1; the groups Z00-Z99 and V01-Y98 are not.
static const char* const kAdultChapters[] = {"A00-B99", "C00-D48", "D50-D89", "E00-E90", "F00-F99", "G00-G99",
                                             "H00-H59", "H60-H95", "I00-I99", "J00-J99", "K00-K93", "L00-L99",
                                             "M00-M99", "N00-N99", "O00-O99", "Q00-Q99", "R00-R99", "S00-T98"};
// Differs from the adult list by "P00-P96", a row that the adult table does not have. Entries are
// matched with the row labels as whole text, so a chapter must be spelled here exactly as in
// kChildRows; a differing spelling would raise no error and would just leave that row out of the
// sum.
static const char* const kChildChapters[] = {"A00-B99", "C00-D48", "D50-D89", "E00-E90", "F00-F99",
                                             "G00-G99", "H00-H59", "H60-H95", "I00-I99", "J00-J99",
                                             "K00-K93", "L00-L99", "M00-M99", "N00-N99", "O00-O99",
                                             "P00-P96", "Q00-Q99", "R00-R99", "S00-T98"};

// Both array lengths are deduced from the arguments, so a label can be added to a table without
// changing a count anywhere. The result has one CodeRange per label, in table order.
template <size_t N, size_t C>
std::vector<CodeRange> build(const char* const (&labels)[N], const char* const (&chapters)[C])
{
    // Converted to QString once, up front, so that the loop below can test a label with contains,
    // which compares text; the raw literals would be compared as pointers.
    QStringList chapterLabels;
    for (const char* c : chapters) chapterLabels << QString::fromLatin1(c);
    std::vector<CodeRange> rows;
    rows.reserve(N);
    for (const char* l : labels) {
        const QString label = QString::fromLatin1(l);
        // The first hyphen is the separator, and a dot stays part of the code: "S06.0-S06.0" gives
        // lower "S06.0" and upper "S06.0". A label needs its hyphen, because with an index of -1
        // both left and mid would return the whole label.
        const qsizetype dash = label.indexOf(QLatin1Char('-'));
        // For the adult table "A00-B99" becomes {"A00", "B99", true}, because the label is in the
        // chapter list, while "A00-A09" becomes {"A00", "A09", false}.
        rows.push_back(CodeRange{label.left(dash), label.mid(dash + 1), chapterLabels.contains(label)});
    }
    return rows;
}

// Overload for a table that has no chapter rows to mark.
template <size_t N>
std::vector<CodeRange> build(const char* const (&labels)[N])
{
    // Standard C++ has no zero-length arrays, and the other overload deduces C from a real array,
    // so the list holds one element.
    static const char* const none[] = {""};
    return build(labels, none);
}

}  // namespace

// The returned reference points to a static vector and stays valid for the rest of the run, so
// callers can keep it without copying the rows. The enum values 4, 5 and 6 are appendix numbers
// and cannot serve as indexes from zero.
const std::vector<CodeRange>& appendixRanges(Appendix which)
{
    // The first call builds all three vectors, whichever appendix it asks for. C++ guarantees that
    // the initialisation of local statics happens once, even if several threads arrive together.
    static const std::vector<CodeRange> adults = build(kAdultRows, kAdultChapters);
    static const std::vector<CodeRange> children = build(kChildRows, kChildChapters);
    static const std::vector<CodeRange> prophylactic = build(kProphylacticRows);
    switch (which) {
    case Appendix::Adults: return adults;
    case Appendix::Children: return children;
    // Leaves the switch for the return below it, which gives the function a result on every path,
    // including for a value outside the enumeration.
    case Appendix::Prophylactic: break;
    }
    return prophylactic;
}

// Returns -1, 0 or 1. For "B99" and "B99.1" the first three bytes agree; at index 3 the padding
// space (0x20) meets the dot (0x2E), so the result is -1. It follows that "B99.1" is greater than
// the upper bound "B99" of its range, which a range test built on this function has to take into
// account.
int compareCodes(const QString& a, const QString& b)
{
    // Compared as Windows-1251 bytes, not as UTF-16 units, so that letters outside ASCII take
    // their place by the code page.
    const QByteArray x = text::toCp1251(a);
    const QByteArray y = text::toCp1251(b);
    // Runs to the longer length, so the tail of the longer code still counts. Stopping at the
    // shorter one would make "B99" equal to "B99.1".
    const qsizetype n = std::max(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Plain char is signed on many platforms, and there a Cyrillic byte of 0x80 or more would
        // be negative and sort before the digits. The cast keeps the order from 0 to 255.
        const auto cx = static_cast<unsigned char>(i < x.size() ? x[i] : ' ');
        const auto cy = static_cast<unsigned char>(i < y.size() ? y[i] : ' ');
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    // Reached when no position differed, which includes codes that differ in trailing spaces
    // alone.
    return 0;
}

}  // namespace quorvel::reports
