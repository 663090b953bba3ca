// The therapy and the prescriptions of one sheet on a real embedded database: the blanks and drug lines stored as
// the prescription editor leaves them, read once for the sheet, and the bytes and board lines of both elements.

#include <QDir>
#include <QTemporaryDir>

#include "fundreports/PrescriptionSections.h"
#include "fundreports/PrescriptionSlots.h"
#include "fundreports/ReportFile.h"
#include "fundreports/ReportFixture.h"
#include "platform/db/Database.h"
#include "platform/text/Cp1251.h"

namespace quorvel::test {
namespace {

using fundreports::PrescriptionReader;
using fundreports::ReportFile;
using fundreports::ReportFindings;
using fundreports::RpSection;
using fundreports::TherapySection;

// An invalid QVariant stands for SQL NULL when bound to an insert and for an unset column when
// placed in a sheet.
const QVariant null;
// The patient and sheet number that close the expected board lines. They repeat the EGN and
// AMBULATLIST_NUM that write() puts in its base sheet, so the two places must change together.
const QString kTail = QStringLiteral("8001011234 и амб. лист N: 7!");
QString line(const char* text) { return QString::fromUtf8(text) + kTail; }

// Tests store their rows with addLine and addBlank, link the blank ids from a sheet, and pass that
// sheet to write(), which returns both elements and the findings.
class PrescriptionsDb : public ReportTest {
protected:
    // The drugs and diagnoses have fixed ids that the case tables below refer to by number. The
    // base set-up goes first because the inserts need its database.
    void SetUp() override
    {
        ReportTest::SetUp();
        icd(1, "J06.9");
        icd(2, "AB");        // 2 characters
        icd(3, "ABC");       // 3
        icd(4, "ABCDEF");    // 6
        icd(5, "ABCDEFG");   // 7
        icd(6, "");          // empty
        // The number in the pack text multiplies the packages: 2 packages of this drug are
        // expected as a quantity of 60.
        drug(1, "12345", "30 табл.");
        drug(2, "1234", "блистер");  // 4 characters; a pack text without digits
        drug(3, "123456", null);     // 6 characters; no pack text
        // This pack size still fits in 32 bits, but 2000000000 packages of it make
        // 4000000000000000000, which only a 64-bit product can hold.
        drug(4, "", "2000000000");  // empty code; a very large pack
        drug(5, null, "10 бр.");     // no code
    }

    void icd(int id, const QVariant& code)
    {
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (?, ?, 'x', ?)", {id, code, QStringLiteral("Д")});
    }
    void drug(int id, const QVariant& code, const QVariant& pack)
    {
        execute("INSERT INTO MEDLIST (MED_ID, NZOK_COD, PACK) VALUES (?, ?, ?)", {id, code, pack});
    }
    // A drug line as the editor saves it: drug, diagnosis, packages, days.
    int addLine(const QVariant& med, const QVariant& mkb, const QVariant& packs, const QVariant& days)
    {
        // The id is raised inside the parameter list, so the value returned afterwards is the one
        // just stored. Ids start at 1, which lets a test use a high id such as 999 for a row that
        // does not exist.
        execute("INSERT INTO RPMED (RPMED_ID, MED_ID, MKB_ID, PACK_NUM, SIGNATURE, DAYS) VALUES (?, ?, ?, ?, '1x1', ?)",
                {++lastLine, med, mkb, packs, days});
        return lastLine;
    }
    // Arguments left out are invalid QVariants and are stored as NULL, meaning an empty position
    // on the blank. In the expectations below, a monthRecept of 0 or null gives one pass over the
    // drug lines and 1 gives three.
    int addBlank(const QVariant& monthRecept, const QVariant& m1, const QVariant& m2 = {}, const QVariant& m3 = {})
    {
        execute("INSERT INTO RPFORM (RPFORM_ID, MONTH_RECEPT, MED1_ID, MED2_ID, MED3_ID) VALUES (?, ?, ?, ?, ?)",
                {++lastBlank, monthRecept, m1, m2, m3});
        return lastBlank;
    }

    struct Result {
        QString therapy, rp;
        QStringList critical, warnings;
    };
    // Runs the reader and both sections over one sheet, in the order therapy then prescriptions,
    // and returns the decoded text of each with the shared findings. Rows must be stored before
    // the call, since the reader works inside the transaction started here.
    Result write(const QVariantMap& over)
    {
        QVariantMap sheet{{"AMBULATLIST_NUM", 7}, {"EGN", "8001011234"}};
        // The caller's values win over the base sheet, so a case names just the columns it cares
        // about.
        for (auto it = over.begin(); it != over.end(); ++it) sheet[it.key()] = it.value();
        // A column that is not in the map comes back as an invalid QVariant, the same as a null
        // one. A misspelled column name therefore looks like an unset field and does not fail by
        // itself.
        const fundreports::SheetField field = [&sheet](const QString& c) { return sheet.value(c); };
        Result r;
        ReportFindings findings;
        db::Transaction tra(dm.SanvoroDB, db::TransactionParams::snapshotReport());
        tra.start();
        PrescriptionReader reader(dm.SanvoroDB, tra);
        // The directory is removed when this object goes out of scope, so the report has to be
        // read back before the return. It is declared ahead of the file object, which is therefore
        // destroyed first.
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("r.xml"));
        ReportFile file;
        // EXPECT is needed here because the ASSERT macros return without a value and cannot be
        // used in a function that returns a Result.
        EXPECT_TRUE(file.open(path));
        // One read serves both sections, so they work from the same rows. Sharing the findings as
        // well is what puts therapy's lines ahead of those of the prescriptions.
        const fundreports::SheetPrescriptions rx = reader.read(field);
        TherapySection(file, findings).write(field, rx);
        // The mark separates the two elements for the split below. Test data must not contain this
        // character, or the parts would shift.
        file.raw("#");
        RpSection(file, findings).write(field, rx);
        EXPECT_TRUE(file.finish(path));
        tra.rollback();
        // The file holds Cp1251 bytes, so they are decoded before being compared with Unicode
        // text. An element that wrote nothing leaves an empty part.
        const QStringList parts = text::fromCp1251(readFile(path)).split(QLatin1Char('#'));
        r.therapy = parts.value(0);
        r.rp = parts.value(1);
        r.critical = findings.criticalLines();
        r.warnings = findings.warnings();
        return r;
    }

    // GoogleTest builds a new fixture object for each test, so both counters start from zero every
    // time.
    int lastLine = 0, lastBlank = 0;
};

TEST_F(PrescriptionsDb, TherapyText)
{
    struct Case {
        const char* what;
        QVariant therapy;
        QString text;
    };
    // The rule behind the table: the text is kept up to the first capitalised "Реимбурсна", and
    // without that word the element is empty. The match is case-sensitive, otherwise the tail of
    // "Нереимбурсна" would cut the text. A lone LF comes out as CRLF, and each of the five XML
    // special characters becomes one blank, so the length of the kept text does not change: "Чай &
    // " followed by a quote gives four blanks before "мед".
    const std::vector<Case> cases = {
        {"null text and no slot: nothing at all", null, ""},
        {"empty text opens the element", "", "<Therapy><Nonreimburce></Nonreimburce>\r\n</Therapy>\r\n"},
        {"the new sheet's text", "Нереимбурсна:\r\nРеимбурсна:\r\n",
         "<Therapy><Nonreimburce>Нереимбурсна:\r\n</Nonreimburce>\r\n</Therapy>\r\n"},
        {"stored with LF", "Нереимбурсна:\nАналгин\nРеимбурсна:\n RpNum 5",
         "<Therapy><Nonreimburce>Нереимбурсна:\r\nАналгин\r\n</Nonreimburce>\r\n</Therapy>\r\n"},
        {"without the heading: empty", "Аналгин 3x1", "<Therapy><Nonreimburce></Nonreimburce>\r\n</Therapy>\r\n"},
        {"only the lower-case form inside Нереимбурсна", "Нереимбурсна: чай", "<Therapy><Nonreimburce></Nonreimburce>\r\n</Therapy>\r\n"},
        {"cut at the first of two; the five characters become blanks, those after the cut never appear",
         "Чай & \"мед\" <2> 'x' Реимбурсна: & Реимбурсна:",
         "<Therapy><Nonreimburce>Чай    мед   2   x  </Nonreimburce>\r\n</Therapy>\r\n"},
        {"text that begins with the word", "Реимбурсна: 1", "<Therapy><Nonreimburce></Nonreimburce>\r\n</Therapy>\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = write({{"TERAPY", c.therapy}});
        EXPECT_EQ(r.therapy, c.text);
        // The sheet has no RECEPT_VISIT, so the prescriptions element must be absent altogether,
        // not merely empty.
        EXPECT_EQ(r.rp, QString());
        EXPECT_TRUE(r.critical.isEmpty()) << r.critical.join('\n').toStdString();
    }
}

// Drug lines of every kind, one at a time in slot 1 of a one-month blank: the entry in both elements and the
// board lines of each, therapy's first.
TEST_F(PrescriptionsDb, DrugLines)
{
    struct Case {
        const char* what;
        QVariant med, mkb, packs, days;
        QString values;  // the children both elements share
        QStringList therapyCritical, rpCritical, warnings;
    };
    const QString noCode = line("Липсва код на лекарство в рецепта за пациент с ЕГН: ");
    const QString badCode = line("Невалиден код на лекарство (брой символи<>5) в рецепта за пациент с ЕГН: ");
    const QString noQty = line("Липсва количество на лекарство в рецепта за пациент с ЕГН: ");
    const QString large = line("Голямо количество на лекарство в рецепта за пациент с ЕГН: ");
    // The prescriptions element names the slot in its diagnosis and days lines, here the first,
    // while therapy's diagnosis line names none.
    const QString rpNoMkb = line("Липсва МКБ в първа рецепта за пациент с ЕГН: ");
    const QString rpNoDays = line("Липсва брой дни в първа рецепта за пациент с ЕГН: ");
    const QString thNoMkb = line("Липсва МКБ в рецепта за пациент с ЕГН: ");
    const QString mkbLong = line("Невалидно МКБ (брой символи>6) в рецепта за пациент с ЕГН: ");
    const QString mkbShort = line("Невалидно МКБ (брой символи<3) в рецепта за пациент с ЕГН: ");
    // Findings do not hold back the values: a code of the wrong length or an oversized count is
    // reported and still written. Both elements check the code and the quantity, but the length of
    // the diagnosis (3 to 6 characters) is checked by therapy alone and missing days by the
    // prescriptions alone. In the last two cases the missing diagnosis or drug row empties the
    // whole entry, so even the stored 2 packages and 30 days are reported as missing or left out.
    const std::vector<Case> cases = {
        {"clean: 2 packages of 30", 1, 1, 2, 30, "<DrugCode>12345</DrugCode><DrugMKB>J06.9</DrugMKB><Quantity>60</Quantity><Day>30</Day>",
         {}, {}, {}},
        {"7 packages pass", 1, 1, 7, 10, "<DrugCode>12345</DrugCode><DrugMKB>J06.9</DrugMKB><Quantity>210</Quantity><Day>10</Day>",
         {}, {}, {}},
        {"8 packages warn in each element; written all the same", 1, 1, 8, 10,
         "<DrugCode>12345</DrugCode><DrugMKB>J06.9</DrugMKB><Quantity>240</Quantity><Day>10</Day>", {}, {}, {large, large}},
        {"0 packages: 0 without a line", 1, 1, 0, 10, "<DrugCode>12345</DrugCode><DrugMKB>J06.9</DrugMKB><Quantity>0</Quantity><Day>10</Day>",
         {}, {}, {}},
        {"null packages and days", 1, 1, null, null, "<DrugCode>12345</DrugCode><DrugMKB>J06.9</DrugMKB>", {noQty}, {noQty, rpNoDays}, {}},
        {"pack text without digits: the packages; 4-character code", 2, 3, 2, 5,
         "<DrugCode>1234</DrugCode><DrugMKB>ABC</DrugMKB><Quantity>2</Quantity><Day>5</Day>", {badCode}, {badCode}, {}},
        {"no pack text counts as one; 6-character code and diagnosis", 3, 4, 3, 5,
         "<DrugCode>123456</DrugCode><DrugMKB>ABCDEF</DrugMKB><Quantity>3</Quantity><Day>5</Day>", {badCode}, {badCode}, {}},
        {"a large count of large packs does not wrap; empty code; 7-character diagnosis", 4, 5, 2000000000, 5,
         "<DrugCode></DrugCode><DrugMKB>ABCDEFG</DrugMKB><Quantity>4000000000000000000</Quantity><Day>5</Day>", {badCode, mkbLong},
         {badCode}, {large, large}},
        {"2-character and empty diagnoses draw the short line in therapy only", 1, 2, 1, 5,
         "<DrugCode>12345</DrugCode><DrugMKB>AB</DrugMKB><Quantity>30</Quantity><Day>5</Day>", {mkbShort}, {}, {}},
        {"empty diagnosis", 1, 6, 1, 5, "<DrugCode>12345</DrugCode><DrugMKB></DrugMKB><Quantity>30</Quantity><Day>5</Day>", {mkbShort}, {}, {}},
        {"null drug code", 5, 1, 1, 5, "<DrugMKB>J06.9</DrugMKB><Quantity>10</Quantity><Day>5</Day>", {noCode}, {noCode}, {}},
        {"a line without a diagnosis finds nothing", 1, null, 2, 30, "", {noCode, thNoMkb, noQty}, {noCode, rpNoMkb, noQty, rpNoDays}, {}},
        {"a line whose drug has no row finds nothing", 99, 1, 2, 30, "", {noCode, thNoMkb, noQty}, {noCode, rpNoMkb, noQty, rpNoDays}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int blank = addBlank(0, addLine(c.med, c.mkb, c.packs, c.days));
        // The prescription number is given so that no missing-number line mixes with those of the
        // drug. With no RCBOOK_NUM, the expected element has no book entry.
        const Result r = write({{"FIRSTRC_ID", blank}, {"REP_NUM_1", 41}, {"RECEPT_VISIT", 1}});
        EXPECT_EQ(r.therapy, "<Therapy><Reimbursible>" + c.values + "</Reimbursible>\r\n</Therapy>\r\n");
        EXPECT_EQ(r.rp, "<Rp><RpDrug><prescNum>41</prescNum>" + c.values + "</RpDrug>\r\n</Rp>");
        EXPECT_EQ(r.critical, c.therapyCritical + c.rpCritical);
        // Both elements give the same warning text, so 8 packages show up as two equal entries.
        EXPECT_EQ(r.warnings, c.warnings);
    }
}

// A one-month and a three-month blank: therapy lists each drug line once, the prescriptions element a three-month
// blank three times over, pass after pass; gaps between slots and between positions are passed over silently.
TEST_F(PrescriptionsDb, OneAndThreeMonthBlanksWithGaps)
{
    // Expected quantities are packages times pack size: 2 x 30 = 60 for a, 1 x 1 = 1 for b, whose
    // drug has no pack text, and 1 x 30 = 30 for c.
    const int a = addLine(1, 1, 2, 30), b = addLine(3, 3, 1, 10), c = addLine(1, 4, 1, 20);
    const int oneMonth = addBlank(0, null, a, null);     // position 2 only
    const int threeMonth = addBlank(1, b, null, c);      // positions 1 and 3
    // Slots 2 and 9 are filled and those between them are empty. The number "0009" is expected as
    // 9, so its leading zeros are dropped.
    const Result r = write({{"TERAPY", "Нереимбурсна:\r\nРеимбурсна:\r\n"}, {"SECONDRC_ID", oneMonth}, {"REP_NUM_2", 8},
                            {"NINERC_ID", threeMonth}, {"REP_NUM_9", "0009"}, {"RECEPT_VISIT", 1}, {"RCBOOK_NUM", "1234567"}});
    const QString ea = "<DrugCode>12345</DrugCode><DrugMKB>J06.9</DrugMKB><Quantity>60</Quantity><Day>30</Day>";
    const QString eb = "<DrugCode>123456</DrugCode><DrugMKB>ABC</DrugMKB><Quantity>1</Quantity><Day>10</Day>";
    const QString ec = "<DrugCode>12345</DrugCode><DrugMKB>ABCDEF</DrugMKB><Quantity>30</Quantity><Day>20</Day>";
    EXPECT_EQ(r.therapy, "<Therapy><Nonreimburce>Нереимбурсна:\r\n</Nonreimburce>\r\n<Reimbursible>" + ea + "</Reimbursible>\r\n"
                         "<Reimbursible>" + eb + "</Reimbursible>\r\n<Reimbursible>" + ec + "</Reimbursible>\r\n</Therapy>\r\n");
    const QString nine = "<RpDrug><prescNum>9</prescNum>";
    // The three passes run over the whole blank, giving b, c, b, c, b, c and not b three times
    // followed by c. With the single entry of slot 2 that makes seven.
    EXPECT_EQ(r.rp, "<Rp><RpBook>1234567</RpBook>\r\n<RpDrug><prescNum>8</prescNum>" + ea + "</RpDrug>\r\n" +
                        nine + eb + "</RpDrug>\r\n" + nine + ec + "</RpDrug>\r\n" + nine + eb + "</RpDrug>\r\n" + nine + ec +
                        "</RpDrug>\r\n" + nine + eb + "</RpDrug>\r\n" + nine + ec + "</RpDrug>\r\n</Rp>");
    // The 6-character code of drug 3: once in therapy, once per pass in the prescriptions.
    const QString badCode = line("Невалиден код на лекарство (брой символи<>5) в рецепта за пациент с ЕГН: ");
    // One line comes from therapy and three from the passes of the prescriptions; the code of drug
    // 1 has five characters and adds none.
    EXPECT_EQ(r.critical, QStringList({badCode, badCode, badCode, badCode}));
}

TEST_F(PrescriptionsDb, PrescriptionElementAroundItsMarkBookAndSlots)
{
    // This blank is shared by most of the cases below. One package keeps it below the
    // large-quantity warning, so the warnings can be expected empty throughout.
    const int full = addBlank(0, addLine(1, 1, 1, 5));
    const int empty = addBlank(1, null);  // a blank without drug lines
    // The text ends with the closing tag of the prescriptions entry; therapyOf cuts it off there
    // to reuse the same children under therapy's own tags.
    const QString entry = "<DrugCode>12345</DrugCode><DrugMKB>J06.9</DrugMKB><Quantity>30</Quantity><Day>5</Day></RpDrug>\r\n";
    const QString therapyOf = "<Therapy><Reimbursible>" + entry.left(entry.indexOf("</RpDrug>")) + "</Reimbursible>\r\n</Therapy>\r\n";
    const QString noBlank = line("Не е попълнена нито една бланка, а е маркирано, че има издадена рецепта за пациент с ЕГН: ");
    const QString book = line("Номера на рецептурната книжка е с брой цифри различен от 7 за пациент с ЕГН: ");
    const QString gone = line("Липсва бланка на рецепта за пациент с ЕГН: ");
    struct Case {
        const char* what;
        QVariantMap sheet;
        QString therapy, rp;
        QStringList critical;
    };
    // Only a mark of exactly 1 opens the prescriptions element; therapy does not depend on it. The
    // book number is padded with zeros on the left to seven digits, "12345" becoming "0012345",
    // but the line is drawn by the length before padding. A linked blank that is gone or has no
    // drug lines draws no missing-number line, although neither of those slots has a number here,
    // and the slots after it are still written.
    const std::vector<Case> cases = {
        {"mark unset with a filled slot: therapy only", {{"FIRSTRC_ID", full}, {"RECEPT_VISIT", 0}}, therapyOf, "", {}},
        {"mark null likewise", {{"FIRSTRC_ID", full}}, therapyOf, "", {}},
        {"mark 2 is not set", {{"FIRSTRC_ID", full}, {"RECEPT_VISIT", 2}}, therapyOf, "", {}},
        {"marked, no slot, a book number: no book, one line", {{"RECEPT_VISIT", 1}, {"RCBOOK_NUM", "1234567"}}, "", "<Rp></Rp>", {noBlank}},
        {"only slot 7: book and its drugs, the slot's own number line",
         {{"RECEPT_VISIT", 1}, {"SEVENRC_ID", full}, {"RCBOOK_NUM", "12345"}}, therapyOf,
         "<Rp><RpBook>0012345</RpBook>\r\n<RpDrug>" + entry + "</Rp>",
         {book, line("Липсва номер на седма рецепта за пациент с ЕГН: ")}},
        {"empty book number: seven zeros", {{"RECEPT_VISIT", 1}, {"FIRSTRC_ID", full}, {"REP_NUM_1", 3}, {"RCBOOK_NUM", ""}}, therapyOf,
         "<Rp><RpBook>0000000</RpBook>\r\n<RpDrug><prescNum>3</prescNum>" + entry + "</Rp>", {book}},
        {"a longer book number is written as it stands, with the line",
         {{"RECEPT_VISIT", 1}, {"FIRSTRC_ID", full}, {"REP_NUM_1", 3}, {"RCBOOK_NUM", "12345678"}}, therapyOf,
         "<Rp><RpBook>12345678</RpBook>\r\n<RpDrug><prescNum>3</prescNum>" + entry + "</Rp>", {book}},
        {"a blank without drug lines gives nothing; the book stays", {{"RECEPT_VISIT", 1}, {"THIRDRC_ID", empty}, {"RCBOOK_NUM", "7654321"}},
         "<Therapy></Therapy>\r\n", "<Rp><RpBook>7654321</RpBook>\r\n</Rp>", {}},
        {"a link whose blank is gone: reported once by the prescriptions, therapy silent",
         {{"RECEPT_VISIT", 1}, {"SECONDRC_ID", 999}, {"FIFTHRC_ID", full}, {"REP_NUM_5", 12}}, therapyOf,
         "<Rp><RpDrug><prescNum>12</prescNum>" + entry + "</Rp>", {gone}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = write(c.sheet);
        EXPECT_EQ(r.therapy, c.therapy);
        EXPECT_EQ(r.rp, c.rp);
        EXPECT_EQ(r.critical, c.critical);
        EXPECT_TRUE(r.warnings.isEmpty());
    }
}

// The slot words of the number, diagnosis and days lines, second slot's "във" included.
TEST_F(PrescriptionsDb, EachSlotNamesItself)
{
    const char* ordinals[] = {"първа", "втора", "трета", "четвърта", "пета", "шеста", "седма", "осма", "девета"};
    // Runs parallel to the ordinals, index 0 being slot 1. The names must match the columns the
    // reader asks for letter by letter, since write() answers an unknown name with an empty value
    // and the slot would seem unfilled.
    const char* links[] = {"FIRSTRC_ID", "SECONDRC_ID", "THIRDRC_ID", "FORTHRC_ID", "FIFTHRC_ID", "SIXTRC_ID", "SEVENRC_ID", "EITHRC_ID", "NINERC_ID"};
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(k + 1);
        // The line has no diagnosis, so nothing is found for it and its quantity is reported
        // missing despite the 1 package. Together with the number left out of the sheet, this
        // draws every missing-value line of a slot at once. The null month gives a single pass,
        // hence one set of lines.
        const int blank = addBlank(null, addLine(5, null, 1, null));
        const Result r = write({{"RECEPT_VISIT", 1}, {QString::fromLatin1(links[k]), blank}});
        const QString o = QString::fromUtf8(ordinals[k]);
        const QString noCode = line("Липсва код на лекарство в рецепта за пациент с ЕГН: ");
        const QString noQty = line("Липсва количество на лекарство в рецепта за пациент с ЕГН: ");
        // The order is part of the expectation: number, code, diagnosis, quantity, days. Only the
        // days line of slot 2 takes "във"; the diagnosis line has "в" for all nine.
        const QStringList rp = {"Липсва номер на " + o + " рецепта за пациент с ЕГН: " + kTail, noCode,
                                "Липсва МКБ в " + o + " рецепта за пациент с ЕГН: " + kTail, noQty,
                                (k == 1 ? QStringLiteral("Липсва брой дни във втора рецепта за пациент с ЕГН: ")
                                        : "Липсва брой дни в " + o + " рецепта за пациент с ЕГН: ") + kTail};
        EXPECT_EQ(r.critical, QStringList({noCode, line("Липсва МКБ в рецепта за пациент с ЕГН: "), noQty}) + rp);
        // The entry is opened and closed even when it has neither a number nor any children.
        EXPECT_EQ(r.rp, QStringLiteral("<Rp><RpDrug></RpDrug>\r\n</Rp>"));
    }
}

}  // namespace
}  // namespace quorvel::test
