// "Запис" of a prescription: the fund's prescribing rules over the invented drug list and drug files, the
// protocol's expiry, the numbering of the slot (also from two workstations at once and under a commit the
// database refuses), and once the whole road through the editor and the examination window's own save.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <set>
#include <thread>

#include "examination/ExamControls.h"
#include "examination/ExamFixture.h"
#include "examination/PrescriptionHooks.h"
#include "fixtures/DrugFixture.h"
#include "platform/core/Folders.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "prescriptions/DrugFiles.h"
#include "prescriptions/PrescriptionSave.h"
#include "prescriptions/ReceptForm.h"
#include "prescriptions/Registration.h"

namespace quorvel::test {
namespace {

// The two captions differ by one exclamation mark and the tests compare them exactly. In the rules
// table a warning goes with a refusal, while the note goes with a save that continues, except for
// the draft with no complete line, which is refused under the note.
const QString kWarn = QStringLiteral("Внимание!");
const QString kNote = QStringLiteral("Внимание");

// A Drugs.NDU line: the fields the program reads in their places, the rest filled.
QByteArray nduLine(const QString& code, const QString& level)
{
    // Eighteen fields make index 17 the last one. The code sits at index 2 and the payment level
    // at index 14, so shifting either would make the rules read a filler "x".
    QStringList f(18, QStringLiteral("x"));
    f[0] = QStringLiteral("C09AA01");
    f[2] = code;
    f[3] = QStringLiteral("Лекарство");
    f[14] = level;
    f[17] = QStringLiteral("По протокол.");
    // The line holds Cyrillic text, so it is encoded as Windows-1251 before it is written. The
    // CRLF is added after encoding and is not part of the last field.
    return text::toCp1251(f.join(QLatin1Char('|'))) + "\r\n";
}

// A failed ASSERT_TRUE returns from this helper and not from its caller, and it needs the function
// to return void. The file is closed when f goes out of scope, so its bytes are on disk before the
// caller goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each test gets the seeded drugs, patient 40 and both drug list files. The case tables below rest
// on the values set here, so a changed ATC code, level or relation can turn a case into a
// different one.
class PrescriptionSaveTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the statements that follow need its open
        // database. The UPDATEs then come after the seeding, as they change rows that the seeding
        // puts in.
        ExamWindowTestBase::SetUp();
        seedDrugs([this](const QString& sql, const QVariantList& p) { execute(sql, p); });
        seedPracticeWithPatient(QStringLiteral("8001010008"));
        execute("UPDATE DOCTORS SET SIMP_ID = 1 WHERE PROFF_ID = 3");
        execute("UPDATE MEDLIST SET SINGLERP = '1' WHERE MED_ID = 108");
        // 109 and 110 share the first five characters "C09AA" and differ in the last two, so they
        // form one group. 102 and 105 get "N02", shorter than five characters, to show that equal
        // short codes are grouped too.
        execute("UPDATE MEDLIST SET ATC = 'C09AA01' WHERE MED_ID = 109");
        execute("UPDATE MEDLIST SET ATC = 'C09AA05' WHERE MED_ID = 110");
        execute("UPDATE MEDLIST SET ATC = 'N02' WHERE MED_ID IN (102, 105)");
        // This relation lets speciality 2 prescribe drug 101. In the speciality case 106 has no
        // such row here, so 106 is the one named to the doctor.
        execute("INSERT INTO MED_DOC_RELATION (MED_ID, DOCT_ID) VALUES (101, 2)");
        registerPrescriptionsObjects();
        CommonVar.MedControlOn = true;
        // The restrictions: AB101 one-month only; AB102 1 then 2; AB103 3 then 1; a line without an integer.
        writeFile(drugfiles::dpuPath(), "AB101|1\r\nAB102|1\r\nAB102|2\r\nAB103|3\r\nAB103|1\r\nAB106|one\r\nshort\r\n");
        // The first line has too few fields but carries AB102 in the place of the code. It must be
        // skipped, so that the level of AB102 comes from its full line further down, which says
        // 75.
        QByteArray ndu = "too|short|AB102|line\r\n";
        // AB102 and AB105 are at 75 and the others listed are at 100. AB104 is left out on
        // purpose: it is the drug without a level in the rules table.
        const std::pair<const char*, const char*> levels[] = {
            {"AB101", "100"}, {"AB102", "75"},  {"AB103", "100"}, {"AB105", "75"},  {"AB106", "100"},
            {"AB107", "100"}, {"AB108", "100"}, {"AB109", "100"}, {"AB110", "100"}, {"AB111", "100"}};
        for (const auto& [code, level] : levels) ndu += nduLine(QString::fromLatin1(code), QString::fromLatin1(level));
        // Were this second line to count, AB101 would be at 50 and the "equal levels" case, 101
        // with 106 and 109 at 100, would be refused.
        ndu += nduLine("AB101", "50");  // only the first line of a code counts
        writeFile(drugfiles::nduPath(), ndu);
    }
    void TearDown() override
    {
        // The hook is reached through a free function and does not belong to the fixture, so it
        // would outlast this test. It is emptied before the base class takes down what an editor
        // would work on.
        prescriptionhooks::openEditor() = nullptr;
        ExamWindowTestBase::TearDown();
    }

    // One drug line in short form. The defaults make a complete line out of a drug number alone,
    // so a case spells out just what it wants missing or different.
    struct Line {
        // The constructor is not explicit, so {101} and {} work inside a braced list. An empty
        // string stands for a field left blank, except for drugText, where it gives the default
        // name "AB" plus the drug number.
        Line(int med = 0, QString drugText = {}, int mkb = 12, QString packs = QStringLiteral("1"),
             QString signature = QStringLiteral("1x1"), QString days = QStringLiteral("30"))
            : med(med), drugText(std::move(drugText)), mkb(mkb), packs(std::move(packs)), signature(std::move(signature)),
              days(std::move(days))
        {
        }
        int med;  // 0: no drug
        QString drugText;
        int mkb;
        QString packs, signature, days;
    };
    // A draft as the editor hands it over: a new one-month prescription of patient 40 unless changed.
    static PrescriptionDraft draft(const std::vector<Line>& lines, bool threeMonth = false)
    {
        PrescriptionDraft d;
        d.copy = PrescriptionCopy::fresh(threeMonth);
        d.fillDate = QDate(2025, 2, 14);
        d.patientId = 40;
        // A prescription has three line slots, so further entries are ignored. A line without a
        // drug is skipped but keeps its index: {{101}, {}, {109}} fills slots 1 and 3 and leaves
        // slot 2 empty.
        for (size_t i = 0; i < lines.size() && i < 3; ++i) {
            const Line& l = lines[i];
            if (l.med == 0) continue;
            QVariantMap& m = d.copy.lines[i];
            m["MED_ID"] = l.med;
            if (l.mkb) m["MKB_ID"] = l.mkb;
            // A blank field becomes a null value and not 0, as toInt() would give. This is what
            // makes a begun line incomplete: with days "" the rules must see a missing value, not
            // a period of zero days.
            const auto intOrNull = [](const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t.toInt()); };
            m["PACK_NUM"] = intOrNull(l.packs);
            m["SIGNATURE"] = l.signature.isEmpty() ? QVariant() : QVariant(l.signature);
            m["DAYS"] = intOrNull(l.days);
            // The shown texts travel beside the keys in d.copy. The messages and the therapy line
            // use them: drug 107 shown as "Solitar" is named "Solitar" to the doctor.
            d.shown[i] = {l.drugText.isEmpty() ? QStringLiteral("AB%1").arg(l.med) : l.drugText,
                          l.mkb ? QStringLiteral("I10") : QString(), l.packs, l.signature, l.days};
        }
        return d;
    }
    // A table name cannot be bound as a parameter, so it is put into the SQL text. Pass literal
    // names as the tests do.
    int count(const char* table) { return peek(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(); }
    // Gives null when the window has no editor. An editor that has closed is still found until its
    // deferred deletion has run, so the tests flush those events before they look.
    static TRecept* editorOf(TMDIChild* w) { return w->findChild<TRecept*>("Recept"); }
};

// One table over the rules: what the doctor is told, whether the blank is stored and how many drug lines go in.
TEST_F(PrescriptionSaveTest, RulesInTheirOrder)
{
    const QString levels = "На една рецепта не може да има частично и напълно заплащани от НЗОК лекарства! ";
    struct Case {
        const char* what;
        std::vector<Line> lines;
        bool threeMonth;
        bool receptCheck, docMedControl;
        int speciality;  // SIMP_ID of the doctor
        // Caption and text of each message in the order shown. The whole list is compared, so an
        // extra message fails a case just as a missing one does.
        std::vector<std::pair<QString, QString>> told;
        int linesStored;  // -1: refused
    };
    const Case cases[] = {
        {"one-month drug on a three-month blank", {{101}}, true, false, false, 1,
         {{kWarn, "Първо лекарство може да се изписва само на едномесечна рецепта!"}}, -1},
        {"one-month drug on a one-month blank", {{101}}, false, false, false, 1, {}, 1},
        {"1 then 2: the last line decides", {{102}}, true, false, false, 1, {}, 1},
        {"3 then 1: reading ends at 3", {{103}}, true, false, false, 1, {}, 1},
        {"line 2 restricted", {{106}, {101}}, true, false, false, 1,
         {{kWarn, "Второ лекарство може да се изписва само на едномесечна рецепта!"}}, -1},
        {"levels 1-2 differ", {{101}, {102}}, false, false, false, 1,
         {{kWarn, levels + "Първо и второ лекарства се различават по степен на заплащане!"}}, -1},
        {"levels 1-3 differ", {{101}, {106}, {105}}, false, false, false, 1,
         {{kWarn, levels + "Първо и трето лекарства се различават по степен на заплащане!"}}, -1},
        {"line 1 without a level hides nothing", {{104}, {102}, {103}}, false, false, false, 1,
         {{kWarn, levels + "Второ и трето лекарства се различават по степен на заплащане!"}}, -1},
        {"equal levels", {{101}, {106}, {109}}, false, false, false, 1, {}, 3},
        {"drugs without diagnoses: the third is named", {{101, "", 0}, {106}, {109, "", 0}}, false, false, false, 1,
         {{kWarn, "Липсва код на заболяване при трето лекарство!"}}, -1},
        {"a begun line is not dropped", {{101}, {106, "", 12, "1", "1x1", ""}}, false, false, false, 1,
         {{kWarn, "Непълни данни при второ лекарство!"}}, -1},
        {"one own-blank drug: silent", {{107}}, false, false, false, 1, {}, 1},
        {"two own-blank drugs: both named", {{107, "Solitar"}, {101}, {108, "Mentix"}}, false, false, false, 1,
         {{kNote, "Лекарство Solitar се изписва на самостоятелна бланка!"},
          {kNote, "Лекарство Mentix се изписва на самостоятелна бланка!"}}, 3},
        {"one group by the first five ATC characters", {{109}, {110}, {101}}, false, true, false, 1,
         {{kNote, "Първо и второ лекарство са от една лекарствена група!"}}, 3},
        {"short equal codes are one group", {{102}, {104}, {105}}, false, true, false, 1,
         {{kNote, "Първо и трето лекарство са от една лекарствена група!"}}, 3},
        {"two missing codes are no group", {{101}, {106}}, false, true, false, 1, {}, 2},
        {"group check off", {{109}, {110}}, false, false, false, 1, {}, 2},
        {"excluded drug goes on", {{111, "Oldpril"}}, false, false, false, 1,
         {{kNote, "Лекарството: Oldpril е изключено от текущия лекарствен списък!"}}, 1},
        {"a drug the list lacks", {{999, "Nemo"}}, false, true, false, 1,
         {{kNote, "Лекарството: Nemo е изключено от текущия лекарствен списък!"}}, 1},
        {"speciality without the drug", {{101}, {106, "Dolorex"}}, false, false, true, 2,
         {{kNote, "Лекарството: Dolorex не може да бъде изписвано от лекар с вашата специалност!"}}, 2},
        {"a general practitioner is not checked", {{106}}, false, false, true, 1, {}, 1},
        {"nothing complete", {}, false, false, false, 1,
         {{kNote, "Няма напълно попълнени данни за нито едно от предписваните лекарства!"}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both switches and the doctor's speciality are set anew for each case, since they are
        // shared state and a value left from the case before would change which checks run.
        CommonVar.ReceptCheckOn = c.receptCheck;
        CommonVar.DocMedControlOn = c.docMedControl;
        execute("UPDATE DOCTORS SET SIMP_ID = ? WHERE PROFF_ID = 3", {c.speciality});
        messages.records.clear();
        // Rows stored by earlier cases stay in the tables, so the checks below look at the
        // difference and not at the totals.
        const int before = count("RPMED"), forms = count("RPFORM");
        const PrescriptionSaveOutcome out = PrescriptionSaver(dm.SanvoroDB).save(draft(c.lines, c.threeMonth));
        std::vector<std::pair<QString, QString>> told;
        for (const auto& r : messages.records) told.emplace_back(r.caption, r.text);
        EXPECT_EQ(told, c.told);
        if (c.linesStored < 0) {
            EXPECT_EQ(out.result, PrescriptionSaveOutcome::Result::Stopped);
            EXPECT_EQ(count("RPMED"), before);
            EXPECT_EQ(count("RPFORM"), forms);
        } else {
            // A failed ASSERT here ends the whole table, not just this case. The error text is
            // printed because a save can fail in the database after the rules have passed.
            ASSERT_EQ(out.result, PrescriptionSaveOutcome::Result::Saved) << out.error.toStdString();
            EXPECT_EQ(count("RPMED") - before, c.linesStored);
            EXPECT_EQ(count("RPFORM") - forms, 1);
        }
    }
}

// The draft breaks two rules at once: 101 is one-month only but the blank is for three months, and
// levels 100 and 75 differ. Just the restrictions file is removed, yet neither refusal may appear,
// so one missing file turns off both checks and leaves a single note.
TEST_F(PrescriptionSaveTest, MissingDrugFilesAreSaidAndTheSaveGoesOn)
{
    QFile::remove(drugfiles::dpuPath());
    const PrescriptionSaveOutcome out = PrescriptionSaver(dm.SanvoroDB).save(draft({{101}, {102}}, true));
    EXPECT_EQ(out.result, PrescriptionSaveOutcome::Result::Saved);
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, kNote);
    EXPECT_EQ(messages.records[0].text, "Липсват файловете на лекарствения списък! Рецептата не е проверена за "
                                        "едномесечни лекарства и ниво на заплащане.");
}

TEST_F(PrescriptionSaveTest, ProtocolExpiry)
{
    struct Expiry {
        QDate from;
        int months;
        std::optional<QDate> until;
    };
    // Whole calendar months are added, and a day the target month lacks becomes its last day: 31
    // January plus one month is 29 February in 2024 and 28 February in 2023. A duration of zero or
    // less gives no expiry date.
    const Expiry table[] = {
        {QDate(2024, 3, 15), 11, QDate(2025, 2, 15)}, {QDate(2024, 1, 31), 1, QDate(2024, 2, 29)},
        {QDate(2023, 1, 31), 1, QDate(2023, 2, 28)},  {QDate(2024, 8, 31), 6, QDate(2025, 2, 28)},
        {QDate(2024, 5, 10), 0, std::nullopt},         {QDate(2024, 5, 10), -3, std::nullopt},
    };
    for (const Expiry& e : table) EXPECT_EQ(PrescribingRules::protocolExpiry(e.from, e.months), e.until);

    // The patient's earlier prescriptions under protocol 77: the earliest dated one is examined.
    const auto earlier = [&](int sheet, const QDate& date, int months) {
        // The key is read back through RETURNING, because the sheet inserted next must link to the
        // form as it was really stored.
        const int form = execute("INSERT INTO RPFORM (RPFORM_ID, PROTOK_NUM, PROTOK_DATE, PROTOK_DUR) VALUES (0, 77, ?, ?) "
                                 "RETURNING RPFORM_ID",
                                 {date, months})
                             .toInt();
        execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, AMBULATLIST_NUM, FIRSTRC_ID) VALUES (0, 40, ?, ?)",
                {sheet, form});
    };
    // The first protocol runs from 15 March 2024 for 11 months, to 15 February 2025. The second
    // would have ended on 1 August 2024. Silence on 14 February 2025 therefore shows that the
    // earliest one is examined and not the latest.
    earlier(5, QDate(2024, 3, 15), 11);
    earlier(6, QDate(2024, 6, 1), 2);
    const QString expired = "Протоколът е изтекъл! В амбулаторен лист N: 5 има рецепта с този протокол и "
                            "продължителност на протокола : 11 месеца";
    struct Case {
        QDate fill;
        int number;
        QStringList told;
    };
    // The day of expiry already counts as expired: 14 February passes and 15 February is told.
    // Number 78 has no earlier prescription, so the same date brings no message.
    const Case cases[] = {{QDate(2025, 2, 14), 77, {}}, {QDate(2025, 2, 15), 77, {expired}}, {QDate(2025, 2, 15), 78, {}}};
    for (const Case& c : cases) {
        messages.records.clear();
        PrescriptionDraft d = draft({{101}});
        d.protocolTicked = true;
        d.copy.form["PROTOK_NUM"] = c.number;
        // Duration and date are filled in to keep the two warnings about empty fields out of the
        // list. The draft's own protocol, three months from 1 January 2025, is still running on
        // both fill dates.
        d.copy.form["PROTOK_DUR"] = 3;
        d.copy.form["PROTOK_DATE"] = QDate(2025, 1, 1);
        d.fillDate = c.fill;
        // The check returns true for an expired protocol as well: the doctor is told, but the save
        // is not stopped.
        EXPECT_TRUE(PrescribingRules(dm.SanvoroDB, drugfiles::nduPath(), drugfiles::dpuPath()).check(d));
        EXPECT_EQ(messages.texts(), c.told) << c.fill.toString().toStdString();
    }
    // 12 months or more: not checked. An empty duration and date are only warned about.
    execute("UPDATE RPFORM SET PROTOK_DUR = 12 WHERE PROTOK_DATE = ?", {QDate(2024, 3, 15)});
    messages.records.clear();
    PrescriptionDraft d = draft({{101}});
    d.protocolTicked = true;
    d.copy.form["PROTOK_NUM"] = 77;
    // With 12 months the earlier protocol would have ended on 15 March 2025, well before this fill
    // date. No expiry message may come even so, which shows that the length of the protocol turns
    // the check off.
    d.fillDate = QDate(2026, 1, 1);
    EXPECT_TRUE(PrescribingRules(dm.SanvoroDB, drugfiles::nduPath(), drugfiles::dpuPath()).check(d));
    EXPECT_EQ(messages.texts(),
              QStringList({"Не е попълнена подължителноста на протокола",
                           "Не е попълнена датата на протокола! Ако искате да потвърдите, че текущата дата е датата на "
                           "протокола отворете календара и изберете текущата дата!"}));
}

// The steps build on each other and cannot be reordered. The first save takes number 1, the second
// brings its own 55, the third updates the first prescription, and the fourth is refused as
// changed elsewhere.
TEST_F(PrescriptionSaveTest, NumberingOfTheSlot)
{
    PrescriptionSaver saver(dm.SanvoroDB);
    // An empty counter counts as 0.
    PrescriptionSaveOutcome first = saver.save(draft({{101}, {}, {109}}));
    ASSERT_TRUE(first.saved());
    EXPECT_TRUE(first.numberTaken);
    EXPECT_EQ(first.number.toInt(), 1);
    EXPECT_EQ(peek("SELECT RECEPT_COUNT FROM COUNTERS").toInt(), 1);
    const QVariantMap row = db::firstRow(dm.SanvoroDB, "SELECT * FROM RPFORM WHERE RPFORM_ID = ?", {first.rpformId});
    // Lines are not moved together: the empty second slot stays null and the third drug keeps its
    // own column.
    EXPECT_FALSE(row.value("MED1_ID").isNull());
    EXPECT_TRUE(row.value("MED2_ID").isNull());
    EXPECT_FALSE(row.value("MED3_ID").isNull());
    EXPECT_EQ(row.value("FILL_DATE").toDate(), QDate(2025, 2, 14));
    // The prescription carries its number and patient itself, found so even when no sheet names it.
    EXPECT_EQ(row.value("REP_NUM").toInt(), 1);
    EXPECT_EQ(row.value("PATIENT_ID").toInt(), 40);
    // The number comes first, then for each drug its name, diagnosis, packages, signature and
    // days, closed by a semicolon. The empty second line leaves no trace, so AB109 follows AB101
    // directly.
    EXPECT_TRUE(first.therapyLine.startsWith(" RpNum 1, AB101, I10, колич.1, сиг.1x1, за срок 30  ;AB109, I10"))
        << first.therapyLine.toStdString();

    // A slot that holds a number takes none; its line carries that number.
    PrescriptionDraft numbered = draft({{106}});
    numbered.slotNumber = 55;
    const PrescriptionSaveOutcome second = saver.save(numbered);
    ASSERT_TRUE(second.saved());
    EXPECT_FALSE(second.numberTaken);
    EXPECT_EQ(second.number.toInt(), 55);
    EXPECT_TRUE(second.therapyLine.startsWith(" RpNum 55, "));
    EXPECT_EQ(peek("SELECT REP_NUM FROM RPFORM WHERE RPFORM_ID = ?", {second.rpformId}).toInt(), 55);
    EXPECT_EQ(peek("SELECT RECEPT_COUNT FROM COUNTERS").toInt(), 1);
    EXPECT_NE(second.rpformId, first.rpformId);

    // Saved again: the same rows, updated in place; no number, and the line says what the prescription holds now.
    PrescriptionDraft again;
    // asRead is the prescription as it was last known from the database, and copy is the one the
    // doctor edits. Both start from first.stored, which carries the row keys, so the save updates
    // rows and does not insert new ones.
    again.copy = again.asRead = first.stored;
    again.copy.lines[0]["PACK_NUM"] = 3;
    again.copy.lines[2]["MED_ID"] = QVariant();  // line 3 cleared: its row keeps its key with empty values
    again.fillDate = QDate(2025, 2, 20);
    // A changed prescription has to bring the number its slot already holds, or the save would
    // have no reason to leave the counter alone.
    again.slotNumber = 1;
    again.shown[0] = {"AB101", "I10", "3", "1x1", "30"};
    const int lines = count("RPMED");
    const PrescriptionSaveOutcome third = saver.save(again);
    ASSERT_TRUE(third.saved()) << third.error.toStdString();
    EXPECT_FALSE(third.newPrescription);
    EXPECT_EQ(third.rpformId, first.rpformId);
    EXPECT_FALSE(third.numberTaken);
    EXPECT_TRUE(third.therapyLine.startsWith(" RpNum 1, AB101, I10, колич.3, сиг.1x1, за срок 30  ;"))
        << third.therapyLine.toStdString();
    // An equal count covers both sides: the changed line has not been inserted again, and the
    // cleared third line has not been deleted.
    EXPECT_EQ(count("RPMED"), lines);
    EXPECT_EQ(peek("SELECT PACK_NUM FROM RPMED WHERE RPMED_ID = ?", {first.stored.lines[0].value("RPMED_ID")}).toInt(), 3);
    EXPECT_TRUE(peek("SELECT MED_ID FROM RPMED WHERE RPMED_ID = ?", {first.stored.lines[2].value("RPMED_ID")}).isNull());
    EXPECT_EQ(peek("SELECT FILL_DATE FROM RPFORM WHERE RPFORM_ID = ?", {first.rpformId}).toDate(), QDate(2025, 2, 20));
    EXPECT_EQ(peek("SELECT RECEPT_COUNT FROM COUNTERS").toInt(), 1);

    // Another workstation changed the stored prescription since: nothing is overwritten.
    execute("UPDATE RPMED SET DAYS = 10 WHERE RPMED_ID = ?", {first.stored.lines[0].value("RPMED_ID")});
    const PrescriptionSaveOutcome stale = saver.save(again);
    EXPECT_EQ(stale.result, PrescriptionSaveOutcome::Result::ChangedElsewhere);
    // The draft still holds 30 days for this line, so reading back 10 shows that the refused save
    // has not written over it.
    EXPECT_EQ(peek("SELECT DAYS FROM RPMED WHERE RPMED_ID = ?", {first.stored.lines[0].value("RPMED_ID")}).toInt(), 10);
}

TEST_F(PrescriptionSaveTest, TwoWorkstationsAtOnceGetDistinctNumbersAndKeys)
{
    constexpr int kEach = 6;
    // Each thread writes to the vectors of its own index and the main thread reads them after both
    // joins, so they need no lock.
    std::vector<int> numbers[2], keys[2];
    std::vector<QString> errors[2];
    const auto workstation = [&](int w) {
        // Each thread opens, uses and closes its own connection, as two workstations would.
        // Sharing one would not test competing transactions.
        db::Database db;
        db.connect(dbPath);
        PrescriptionSaver saver(db, 20);
        for (int i = 0; i < kEach; ++i) {
            PrescriptionDraft d = draft({{101}});
            d.shown = {};  // no look-up in this thread's drug cache
            const PrescriptionSaveOutcome out = saver.store(d);
            // Errors are collected here and checked after the joins. The number and key are
            // recorded for each attempt, whether or not it succeeded.
            if (!out.saved()) errors[w].push_back(out.error);
            numbers[w].push_back(out.number.toInt());
            keys[w].push_back(out.rpformId);
        }
        db.disconnect();
    };
    std::thread a(workstation, 0), b(workstation, 1);
    a.join();
    b.join();
    EXPECT_TRUE(errors[0].empty() && errors[1].empty());
    // A set drops duplicates, so twelve entries from two times six saves mean that no number or
    // key was given out twice.
    std::set<int> n(numbers[0].begin(), numbers[0].end()), k(keys[0].begin(), keys[0].end());
    n.insert(numbers[1].begin(), numbers[1].end());
    k.insert(keys[1].begin(), keys[1].end());
    EXPECT_EQ(n.size(), size_t(2 * kEach));
    EXPECT_EQ(k.size(), size_t(2 * kEach));
    // Twelve different whole numbers with 1 as the lowest and 12 as the highest must be exactly 1
    // to 12, so no number was skipped either.
    EXPECT_EQ(*n.begin(), 1);
    EXPECT_EQ(*n.rbegin(), 2 * kEach);
    EXPECT_EQ(peek("SELECT RECEPT_COUNT FROM COUNTERS").toInt(), 2 * kEach);
    EXPECT_EQ(count("RPFORM"), 2 * kEach);
    EXPECT_EQ(count("RPMED"), 2 * kEach);
}

TEST_F(PrescriptionSaveTest, ACounterHeldElsewhereFailsCleanly)
{
    // Another workstation holds the counter in a transaction it does not end.
    db::Database other;
    other.connect(dbPath);
    {
        db::Transaction holding(other);
        db::Query q(other, holding);
        // The update is neither committed nor rolled back, so its row stays locked after the query
        // is closed. A save that needs the counter runs into this lock.
        q.setSql("UPDATE COUNTERS SET RECEPT_COUNT = COALESCE(RECEPT_COUNT, 0) + 1");
        q.open();
        q.close();
        const PrescriptionSaveOutcome out = PrescriptionSaver(dm.SanvoroDB, 1).save(draft({{101}}));
        EXPECT_EQ(out.result, PrescriptionSaveOutcome::Result::Failed);
        EXPECT_TRUE(out.lockConflict) << out.error.toStdString();
        // The failed save must leave no part of itself behind, neither drug lines nor a form
        // without a number.
        EXPECT_EQ(count("RPMED"), 0);
        EXPECT_EQ(count("RPFORM"), 0);
        // The rollback frees the counter and undoes the increment. It has to come before the save
        // at the end, which would otherwise meet the same lock.
        holding.rollback();
    }
    other.disconnect();
    EXPECT_TRUE(PrescriptionSaver(dm.SanvoroDB, 1).save(draft({{101}})).saved()) << "nothing was left held";
}

// The whole road: the editor on slot 3, the days computed on entering "Бр. дни", "Запис", and the examination's
// own "Запис" storing link, number and therapy. A commit the database refuses first leaves everything as it was.
TEST_F(PrescriptionSaveTest, EditorToExaminationSave)
{
    // Starting at 40 makes the expected number 41, which cannot be mistaken for a default value or
    // for the number of a first prescription.
    execute("UPDATE COUNTERS SET RECEPT_COUNT = 40");
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    w->setFieldValue("PATIENT_ID", 40);
    w->setFieldValue("LEAD_MKB", 12);
    w->setFieldValue("ANAMNEZA", QStringLiteral("Главоболие"));
    w->setFieldValue("REAL_CONDIT", QStringLiteral("Добро"));
    w->DBCheckBox16->setChecked(true);
    // The therapy is kept from before the editor opens, to compare with after the refused save and
    // to build the text expected after the good one.
    const QVariant terapy = w->fieldValue("TERAPY");
    w->BitBtn33->click();
    TRecept* r = editorOf(w);
    ASSERT_NE(r, nullptr);
    r->show();
    TRecept::Page& p = r->pages[0];
    p.diagnosis->acceptKey(12);
    QCoreApplication::processEvents();
    p.drug->acceptKey(101);
    typeInto(p.packs, "2");
    typeInto(p.signature, QStringLiteral("1-0-1"));
    p.days->setFocus();
    // The focus event is sent by hand, because setFocus() alone delivers none while the window is
    // not active. The days are computed on entering the field, so without the event it would stay
    // empty.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(p.days, &in);
    // Two packages of 30 make 60, and "1-0-1" is one in the morning and one in the evening, two a
    // day: 60 / 2 = 30 days.
    EXPECT_EQ(p.days->text(), "30") << "2 packages of 30 at 2 a day";
    EXPECT_EQ(r->copy().lines[0].value("DAYS").toInt(), 30);
    QApplication::sendEvent(p.days, &in);
    EXPECT_EQ(p.days->text(), "30") << "a value there is kept";
    r->grab().save(home.file("recept.png"));

    // The server refuses the commit: counter, rows and TERAPY stay; the editor stays open with its input.
    executeImmediate(dm.SanvoroDB, "CREATE EXCEPTION E_RP_REFUSED 'the server refuses the prescription'");
    // The trigger fires at the commit, when the counter and the rows have already been written
    // inside the transaction. It refuses just when a line with this signature exists, so the
    // statement that creates it can itself be committed.
    executeImmediate(dm.SanvoroDB, "CREATE TRIGGER T_REFUSE_RP ON TRANSACTION COMMIT AS BEGIN "
                                   "IF (EXISTS(SELECT 1 FROM RPMED WHERE SIGNATURE = '1-0-1')) THEN "
                                   "EXCEPTION E_RP_REFUSED; END");
    messages.records.clear();
    r->BitBtn1->click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith("Рецептата не е записана: "));
    EXPECT_TRUE(messages.texts()[0].contains("the server refuses the prescription"));
    EXPECT_EQ(editorOf(w), r);
    EXPECT_EQ(p.days->text(), "30");
    EXPECT_EQ(count("RPMED"), 0);
    EXPECT_EQ(count("RPFORM"), 0);
    // The number taken inside the refused transaction goes back with it. A counter at 41 here
    // would mean a number lost without a prescription.
    EXPECT_EQ(peek("SELECT RECEPT_COUNT FROM COUNTERS").toInt(), 40);
    EXPECT_EQ(w->fieldValue("TERAPY"), terapy);
    EXPECT_TRUE(w->fieldValue("THIRDRC_ID").isNull());
    EXPECT_TRUE(w->fieldValue("REP_NUM_3").isNull());

    executeImmediate(dm.SanvoroDB, "DROP TRIGGER T_REFUSE_RP");
    messages.records.clear();
    // The same editor is used again without retyping, so this also shows that the refused save
    // left its input fit to be stored.
    r->BitBtn1->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    // The closed editor is deleted later, and this call carries that deletion out now. From here
    // on r and p point to a destroyed object and must not be used until r is set again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editorOf(w), nullptr) << "the editor closes";
    const int key = peek("SELECT RPFORM_ID FROM RPFORM").toInt();
    EXPECT_EQ(w->fieldValue("THIRDRC_ID").toInt(), key);
    EXPECT_EQ(w->fieldValue("REP_NUM_3").toInt(), 41);
    const QString line = " RpNum 41, AB101, I10, колич.2, сиг.1-0-1, за срок 30  ;";
    // An empty therapy gets a single space before the line, as replaceTherapy() does with a null
    // value. Other text is followed by the line directly.
    EXPECT_EQ(w->fieldValue("TERAPY").toString(), (terapy.toString().isEmpty() ? " " : terapy.toString()) + line);

    // "Отказ" on a second editor of the same slot: nothing changes.
    w->BitBtn33->click();
    r = editorOf(w);
    ASSERT_NE(r, nullptr);
    // The slot now has a link, so the editor must open the stored prescription and not a blank
    // one.
    EXPECT_TRUE(r->copy().formStored);
    typeInto(r->pages[0].packs, "9");
    r->BitBtn2->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editorOf(w), nullptr);
    EXPECT_EQ(peek("SELECT PACK_NUM FROM RPMED").toInt(), 2);

    // The examination's own save stores link, number and therapy.
    messages.records.clear();
    // Until now the link, number and therapy were held by the examination window alone. This save
    // writes them to the sheet's row.
    w->BitBtn1Click();
    const QVariantMap sheet = db::firstRow(dm.SanvoroDB, "SELECT THIRDRC_ID, REP_NUM_3, TERAPY FROM AMBULATLIST");
    EXPECT_EQ(sheet.value("THIRDRC_ID").toInt(), key) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(sheet.value("REP_NUM_3").toInt(), 41);
    EXPECT_TRUE(sheet.value("TERAPY").toString().endsWith(line));
    EXPECT_EQ(peek("SELECT RECEPT_COUNT FROM COUNTERS").toInt(), 41) << "the slot was numbered once";

    // The prescription changed to three packages: the sheet's therapy line says three, what the doctor wrote around
    // it stays, and the sheet stores it.
    w->setFieldValue("TERAPY", QStringLiteral("Почивка.") + line + QStringLiteral(" Контрол след 7 дни."));
    w->BitBtn33->click();
    r = editorOf(w);
    ASSERT_NE(r, nullptr);
    // Without selecting the old value first, the typed 3 would be added to the 2 already in the
    // field.
    r->pages[0].packs->selectAll();
    typeInto(r->pages[0].packs, "3");
    messages.records.clear();
    r->BitBtn1->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(peek("SELECT PACK_NUM FROM RPMED").toInt(), 3);
    const QString three = " RpNum 41, AB101, I10, колич.3, сиг.1-0-1, за срок 30  ;";
    EXPECT_EQ(w->fieldValue("TERAPY").toString(),
              QStringLiteral("Почивка.") + three + QStringLiteral(" Контрол след 7 дни."));
    w->BitBtn1Click();
    EXPECT_TRUE(peek("SELECT TERAPY FROM AMBULATLIST").toString().contains(three));
    // Finding the new line is not enough: the old one must be gone too, or the sheet would state
    // two different quantities for one prescription.
    EXPECT_FALSE(peek("SELECT TERAPY FROM AMBULATLIST").toString().contains("колич.2"));
}

// A changed prescription's line takes the place of its earlier line in the therapy, whatever stands around it and
// whichever other prescription's line the therapy holds; a therapy without that number's line gets it appended.
TEST(PrescriptionTherapy, AChangedPrescriptionsLineReplacesItsEarlierLine)
{
    // The earlier line is harder to cut out than a simple one: it has two drugs, so a semicolon
    // stands in its middle, the second signature contains a comma, and spaces follow the last
    // semicolon. All of it must go, up to the next prescription's line.
    const QString one =
        " RpNum 7, AB101, I10, колич.1, сиг.1x1, за срок 30  ;AB109, I10, колич.2, сиг.2x1, след ядене, за срок 20;  ";
    // 70 begins with the digit 7, so a search for "RpNum 7" that did not check where the number
    // ends would hit this line.
    const QString seventy = " RpNum 70, AB101, I10, колич.1, сиг.1x1, за срок 30  ;";
    const QString now = " RpNum 7, AB101, I10, колич.3, сиг.1x1, за срок 90  ;";
    EXPECT_EQ(PrescriptionSaver::replaceTherapy(QStringLiteral("Почивка.") + one + seventy + " Контрол.", 7, now),
              QStringLiteral("Почивка.") + now + seventy + " Контрол.");
    EXPECT_EQ(PrescriptionSaver::replaceTherapy(seventy, 7, now), seventy + now);
    EXPECT_EQ(PrescriptionSaver::replaceTherapy(QVariant(), 7, now), QStringLiteral(" ") + now);
}

// "Запис" in the editor shows the slot's number and the therapy line in the examination window at once; a sheet
// then left unsaved names the prescription that stays issued, and only the one no stored sheet names.
TEST_F(PrescriptionSaveTest, TheNumberShowsAtOnceAndAnUnsavedSheetNamesThePrescriptionLeftIssued)
{
    execute("UPDATE COUNTERS SET RECEPT_COUNT = 40");
    const QString question =
        QStringLiteral("Последните корекции в амбулаторния лист не са записани. Желаете ли да ги запишете?");
    // Fills one drug line through the given slot button, saves it and waits until the editor is
    // gone. A failed ASSERT leaves just this lambda, and the test itself goes on.
    const auto prescribe = [&](TMDIChild* w, QPushButton* slot) {
        slot->click();
        TRecept* r = editorOf(w);
        ASSERT_NE(r, nullptr);
        TRecept::Page& p = r->pages[0];
        p.diagnosis->acceptKey(12);
        QCoreApplication::processEvents();
        p.drug->acceptKey(101);
        typeInto(p.packs, "2");
        typeInto(p.signature, QStringLiteral("1-0-1"));
        typeInto(p.days, "30");
        messages.records.clear();
        r->BitBtn1->click();
        ASSERT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
        // The old editor must really be deleted here, or the next editorOf() on this window could
        // still find it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    // A new sheet: the number and the line show before the sheet is saved.
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    // The window deletes itself when it closes. The guarded pointer turns null at that moment,
    // which lets the test see the closing without touching a dead object.
    QPointer<TMDIChild> guard(w);
    w->setFieldValue("PATIENT_ID", 40);
    w->setFieldValue("LEAD_MKB", 12);
    w->DBCheckBox16->setChecked(true);
    prescribe(w, w->BitBtn8);
    // The text is read from the controls and not from the fields, since a field could hold the
    // number while the screen still shows the old value.
    EXPECT_EQ(child<QLineEdit>(w, "DBEdit33")->text(), "41");
    EXPECT_TRUE(child<QPlainTextEdit>(w, "DBMemo4")->toPlainText().contains("RpNum 41, AB101")) 
        << child<QPlainTextEdit>(w, "DBMemo4")->toPlainText().toStdString();

    // Closed without saving: the doctor is told which prescription stays issued; it stays, the sheet does not.
    messages.records.clear();
    // The question whether to save the sheet is answered with no. The message about the
    // prescription left behind must come after that answer.
    messages.answers = {false};
    w->BitBtn5->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(messages.texts(),
              QStringList({question, "Рецепта № 41 остава издадена и номерът ѝ е използван, но амбулаторният лист не "
                                     "я посочва, защото не е записан."}));
    // The editor has committed the prescription in its own save, so dropping the sheet does not
    // take it back.
    EXPECT_EQ(count("RPFORM"), 1);
    EXPECT_EQ(count("AMBULATLIST"), 0);

    // A stored sheet that names prescription 41 gets prescription 42 in its second slot, then "Отказ": only 42
    // is named.
    const int named = peek("SELECT RPFORM_ID FROM RPFORM").toInt();
    // The first slot links to prescription 41, so this one is named by a stored sheet and must not
    // be mentioned when the window closes.
    execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, AMBULATLIST_NUM, LEAD_MKB, RECEPT_VISIT, "
            "FIRSTRC_ID, REP_NUM_1) VALUES (0, 40, CURRENT_DATE, 5, 12, 1, ?, 41)",
            {named});
    const int sheetId = peek("SELECT AMBULLIST_ID FROM AMBULATLIST").toInt();
    w = TMDIChild::OpenSavedSheet(sheetId, nullptr, &dm);
    guard = w;
    w->DBCheckBox16->setChecked(true);
    prescribe(w, w->BitBtn9);
    EXPECT_EQ(child<QLineEdit>(w, "DBEdit34")->text(), "42");
    messages.records.clear();
    // This button closes without the question about saving, so the message about number 42 is the
    // only one expected, with no answer prepared.
    w->BitBtn2->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(messages.texts(),
              QStringList({"Рецепта № 42 остава издадена и номерът ѝ е използван, но амбулаторният лист не я "
                           "посочва, защото не е записан."}));
    EXPECT_EQ(count("RPFORM"), 2);
    // The stored row still has no link in its second slot, although the window showed 42 there.
    // This is why 42 has to be named to the doctor.
    EXPECT_TRUE(peek("SELECT SECONDRC_ID FROM AMBULATLIST").isNull());
}

}  // namespace
}  // namespace quorvel::test
