// The drug protocol: the period in words, the save's checks and its unit of work, two workstations at once, and
// the editor over the examination window (opening, the two protocols, the previous protocol), on a fresh practice
// database with the invented drug list.
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <set>
#include <thread>

#include "examination/ExamControls.h"
#include "examination/ExamFixture.h"
#include "examination/PrescriptionHooks.h"
#include "fixtures/DrugFixture.h"
#include "platform/db/Query.h"
#include "prescriptions/DrugProtocol.h"
#include "prescriptions/LekProt.h"
#include "prescriptions/Registration.h"
#include "shell/CommonVarHelpers.h"

namespace quorvel::test {
namespace {

TEST(ProtocolPeriod, TextInWords)
{
    const struct {
        const char* typed;
        const char* stored;  // null: no period
    } cases[] = {
        {"0", "0 (нула)"},
        {"1", "1 (един)"},
        {"2", "2 (два)"},
        {"6", "6 (шест)"},
        {"14", "14 (четиринадесет)"},
        {"21", "21 (двадесет и един)"},
        {"24", "24 (двадесет и четири)"},
        {"40", "40 (четиридесет)"},
        {"41", "41 (четиридесет и един)"},
        {"70", "70 (седемдесет)"},
        {"71", "71 (седемдесет и един)"},
        {"99", "99 (деветдесет и девет)"},
        {" 12 ", "12 (дванадесет)"},
        {"100", nullptr},
        {"-1", nullptr},
        {"-", nullptr},
        {"", nullptr},
        {"6a", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto t = drugprotocol::periodText(QString::fromUtf8(c.typed));
        if (c.stored) {
            ASSERT_TRUE(t.has_value());
            EXPECT_EQ(*t, QString::fromUtf8(c.stored));
        } else {
            EXPECT_FALSE(t.has_value());
        }
    }
    EXPECT_EQ(NumberToWordsMasc(100), QString());
    EXPECT_EQ(NumberToWordsMasc(-3), QString());
}

class DrugProtocolTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        seedDrugs([this](const QString& sql, const QVariantList& p) { execute(sql, p); });
        seedPracticeWithPatient(QStringLiteral("8001010008"));
        execute("UPDATE DOCTORS SET SIMP_ID = 1 WHERE PROFF_ID = 3");
        registerPrescriptionsObjects();
        CommonVar.MedControlOn = true;
        CommonVar.DocMedControlOn = false;
        CommonVar.ProtReady1 = CommonVar.ProtReady2 = true;
    }
    void TearDown() override
    {
        prescriptionhooks::openProtocol() = nullptr;
        prescriptionhooks::printProtocol() = nullptr;
        CommonVar.DocMedControlOn = false;
        ExamWindowTestBase::TearDown();
    }
    // A new protocol with drug I (101, "AB101") and this period.
    static ProtocolDraft draft(const QString& period, QVariantList meds = {101})
    {
        ProtocolDraft d;
        d.copy = ProtocolCopy::fresh();
        d.copy.row["DIAG_ID"] = 12;
        for (int i = 0; i < meds.size(); ++i) {
            d.copy.row[QStringLiteral("MED%1_ID").arg(i + 1)] = meds[i];
            d.drugText[i] = QStringLiteral("AB%1").arg(meds[i].toInt());
        }
        d.copy.row["DAY_DOZE1"] = "1 т.";
        d.periodText = period;
        d.date = QDate(2024, 3, 5);
        return d;
    }
    QVariantMap peekRow(const QString& sql, const QVariantList& params)
    {
        return db::firstRow(dm.SanvoroDB, sql, params);
    }
    int count(const char* table) { return peek(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(); }
    // A new sheet of patient 40 with I10 as its lead diagnosis.
    TMDIChild* sheet()
    {
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        w->setFieldValue("PATIENT_ID", 40);
        w->setFieldValue("LEAD_MKB", 12);
        return w;
    }
    static TLekProt* editorOf(TMDIChild* w) { return w->findChild<TLekProt*>("MedProt"); }
    // A stored examination of patient 40 on that date linking that first protocol (or none).
    void storedSheet(int id, const QDate& date, const QVariant& protocol)
    {
        execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, MED_PROTOK) VALUES (?, 40, ?, ?)",
                {id, date, protocol});
    }
    int storedProtocol(int number, const QVariantMap& columns)
    {
        QStringList names{"PROT_ID", "PROT_NUM", "PROT_DATE"};
        QVariantList values{0, number, QDate(2024, 1, 10)};
        for (auto it = columns.begin(); it != columns.end(); ++it) {
            names << it.key();
            values << it.value();
        }
        QStringList marks;
        for (int i = 0; i < values.size(); ++i) marks << "?";
        return execute(QStringLiteral("INSERT INTO MED_PROT (%1) VALUES (%2) RETURNING PROT_ID").arg(names.join(','), marks.join(',')),
                       values)
            .toInt();
    }
};

// Message A for a period that is no number of months, message B above the practice's longest period; the limit
// itself passes, and with no limit any period of 0 to 99 does.
TEST_F(DrugProtocolTest, PeriodChecksAroundTheLimit)
{
    const QString a = drugprotocol::kPeriodNotNumber;
    const struct {
        QVariant limit;
        const char* period;
        bool saved;
        QString message;
    } cases[] = {
        {12, "12", true, {}},
        {12, "13", false, "Грешка!. Максималния срок за действие на протокол е 12!"},
        {12, "0", true, {}},
        {QVariant(), "99", true, {}},
        {QVariant(), "100", false, a},
        {QVariant(), "-2", false, a},
        {QVariant(), "", false, a},
        {QVariant(), "шест", false, a},
        {0, "1", false, "Грешка!. Максималния срок за действие на протокол е 0!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.period) + " / " + c.limit.toString().toStdString());
        execute("UPDATE COMMONDATA SET MAX_PROD_PROTOK = ?", {c.limit});
        const int before = count("MED_PROT");
        messages.records.clear();
        const ProtocolSaveOutcome out = ProtocolSaver(dm.SanvoroDB).save(draft(QString::fromUtf8(c.period)));
        EXPECT_EQ(out.saved(), c.saved);
        EXPECT_EQ(messages.texts().value(0), c.message);
        EXPECT_EQ(count("MED_PROT"), before + (c.saved ? 1 : 0));
    }
}

// The first protocol ever takes 1 and leaves the counter at 1; the next takes 2. A stored protocol keeps its number
// and only its own row changes; one changed elsewhere since it was read is not overwritten.
TEST_F(DrugProtocolTest, NumbersAndEdits)
{
    execute("UPDATE COUNTERS SET MEDPROT_COUNTER = NULL");
    ProtocolSaveOutcome first = ProtocolSaver(dm.SanvoroDB).save(draft("6"));
    ASSERT_TRUE(first.saved());
    EXPECT_EQ(first.number, 1);
    EXPECT_EQ(peek("SELECT MEDPROT_COUNTER FROM COUNTERS").toInt(), 1);
    const ProtocolSaveOutcome second = ProtocolSaver(dm.SanvoroDB).save(draft("3", {102, 0}));
    ASSERT_TRUE(second.saved());
    EXPECT_EQ(second.number, 2);
    EXPECT_NE(second.protId, first.protId);
    const QVariantMap row = peekRow("SELECT * FROM MED_PROT WHERE PROT_ID = ?", {first.protId});
    EXPECT_EQ(row.value("PROT_NUM").toInt(), 1);
    EXPECT_EQ(row.value("FOR_PERIOD").toInt(), 6);
    EXPECT_EQ(row.value("PROT_DATE").toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(row.value("MED1_ID").toInt(), 101);

    auto stored = drugprotocol::load(dm.SanvoroDB, first.protId);
    ASSERT_TRUE(stored);
    ProtocolDraft edit;
    edit.copy = edit.asRead = *stored;
    edit.copy.row["TOTAL_MED_1"] = "6 оп.";
    edit.periodText = "8";
    edit.date = QDate(2024, 3, 9);
    const ProtocolSaveOutcome edited = ProtocolSaver(dm.SanvoroDB).save(edit);
    ASSERT_TRUE(edited.saved());
    EXPECT_FALSE(edited.newProtocol);
    EXPECT_EQ(edited.protId, first.protId);
    EXPECT_EQ(peek("SELECT PROT_NUM FROM MED_PROT WHERE PROT_ID = ?", {first.protId}).toInt(), 1);
    EXPECT_EQ(peek("SELECT TOTAL_MED_1 FROM MED_PROT WHERE PROT_ID = ?", {first.protId}).toString(), "6 оп.");
    EXPECT_EQ(peek("SELECT FOR_PERIOD FROM MED_PROT WHERE PROT_ID = ?", {first.protId}).toInt(), 8);
    EXPECT_EQ(peek("SELECT PROT_DATE FROM MED_PROT WHERE PROT_ID = ?", {first.protId}).toDate(), QDate(2024, 3, 9));
    EXPECT_EQ(peek("SELECT MEDPROT_COUNTER FROM COUNTERS").toInt(), 2) << "an edit takes no number";
    EXPECT_EQ(peek("SELECT FOR_PERIOD FROM MED_PROT WHERE PROT_ID = ?", {second.protId}).toInt(), 3);

    // The same editor's copy, saved again after another workstation changed the row: refused, nothing written.
    execute("UPDATE MED_PROT SET ALL_QUALITY = 'друго' WHERE PROT_ID = ?", {first.protId});
    edit.copy.row["TOTAL_MED_1"] = "7 оп.";
    edit.asRead = *drugprotocol::load(dm.SanvoroDB, first.protId);
    edit.asRead.row["ALL_QUALITY"] = QVariant();
    EXPECT_EQ(ProtocolSaver(dm.SanvoroDB).save(edit).result, ProtocolSaveOutcome::Result::ChangedElsewhere);
    EXPECT_EQ(peek("SELECT TOTAL_MED_1 FROM MED_PROT WHERE PROT_ID = ?", {first.protId}).toString(), "6 оп.");
}

TEST_F(DrugProtocolTest, AFailedSaveBurnsNoNumber)
{
    execute("UPDATE COUNTERS SET MEDPROT_COUNTER = 4");
    ProtocolDraft d = draft("6");
    d.copy.row["DAY_DOZE1"] = QString(60, QLatin1Char('x'));  // longer than the column
    const ProtocolSaveOutcome out = ProtocolSaver(dm.SanvoroDB).save(d);
    EXPECT_EQ(out.result, ProtocolSaveOutcome::Result::Failed);
    EXPECT_EQ(peek("SELECT MEDPROT_COUNTER FROM COUNTERS").toInt(), 4);
    EXPECT_EQ(count("MED_PROT"), 0);
    EXPECT_EQ(ProtocolSaver(dm.SanvoroDB).save(draft("6")).number, 5);
}

TEST_F(DrugProtocolTest, TwoWorkstationsAtOnceGetTheirOwnNumbersAndKeys)
{
    constexpr int kEach = 6;
    std::vector<int> numbers[2], keys[2];
    std::vector<QString> errors[2];
    const auto workstation = [&](int w) {
        db::Database db;
        db.connect(dbPath);
        ProtocolSaver saver(db, 20);
        for (int i = 0; i < kEach; ++i) {
            const ProtocolSaveOutcome out = saver.store(draft("6"));
            if (!out.saved()) errors[w].push_back(out.error);
            numbers[w].push_back(out.number);
            keys[w].push_back(out.protId);
        }
        db.disconnect();
    };
    std::thread a(workstation, 0), b(workstation, 1);
    a.join();
    b.join();
    EXPECT_TRUE(errors[0].empty() && errors[1].empty());
    std::set<int> n(numbers[0].begin(), numbers[0].end()), k(keys[0].begin(), keys[0].end());
    n.insert(numbers[1].begin(), numbers[1].end());
    k.insert(keys[1].begin(), keys[1].end());
    EXPECT_EQ(n.size(), size_t(2 * kEach));
    EXPECT_EQ(k.size(), size_t(2 * kEach));
    EXPECT_EQ(*n.rbegin(), 2 * kEach);
    // Each key is the row holding that workstation's number.
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(peek("SELECT PROT_NUM FROM MED_PROT WHERE PROT_ID = ?", {keys[w][i]}).toInt(), numbers[w][i]);
}

// Warning C for a drug off the current list, D for a specialist's drug his speciality may not prescribe (only while
// the control is on, never for a general practitioner); neither stops the save.
TEST_F(DrugProtocolTest, DrugWarnings)
{
    execute("INSERT INTO MED_DOC_RELATION (MED_ID, DOCT_ID) VALUES (101, 2)");
    const QString c111 = drugprotocol::drugNotActive("AB111");
    const QString d102 = drugprotocol::drugNotForSpeciality("AB102");
    const QString d111 = drugprotocol::drugNotForSpeciality("AB111");
    const struct {
        const char* what;
        int speciality;
        bool control;
        QStringList expected;
    } cases[] = {
        {"general practitioner", 1, true, {c111}},
        {"specialist", 2, true, {d102, c111, d111}},
        {"specialist, control off", 2, false, {c111}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        execute("UPDATE DOCTORS SET SIMP_ID = ? WHERE PROFF_ID = 3", {c.speciality});
        CommonVar.DocMedControlOn = c.control;
        messages.records.clear();
        EXPECT_TRUE(ProtocolSaver(dm.SanvoroDB).save(draft("6", {101, 102, 111})).saved());
        EXPECT_EQ(messages.texts(), c.expected);
    }
}

// The checks of "Лек. Протокол", in order; a refusal leaves the record as it was, and a window has one protocol
// editor, whichever protocol it serves.
TEST_F(DrugProtocolTest, OpeningChecksAndOneEditorAWindow)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    auto* first = child<QPushButton>(w, "BitBtn48");
    auto* second = child<QPushButton>(w, "BitBtn17");
    const auto state = w->AmbList.state();
    CommonVar.ProtReady1 = false;
    first->click();
    EXPECT_EQ(editorOf(w), nullptr);
    EXPECT_TRUE(messages.texts().isEmpty());
    CommonVar.ProtReady1 = true;
    first->click();
    EXPECT_EQ(messages.texts(), QStringList{"Първо въведете данните за пациента!"});
    w->setFieldValue("PATIENT_ID", 40);
    const auto afterPatient = w->AmbList.state();
    messages.records.clear();
    second->click();
    EXPECT_EQ(messages.texts(), QStringList{"Няма въведен МКБ код на нито едно заболяване!"});
    EXPECT_EQ(editorOf(w), nullptr);
    EXPECT_EQ(w->AmbList.state(), afterPatient) << "a refused opening leaves no edit state";
    (void)state;

    w->setFieldValue("ATTEND_MKB_2", 12);
    messages.records.clear();
    second->click();
    TLekProt* e = editorOf(w);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ProtocolSlot(), 2);
    EXPECT_TRUE(e->windowTitle().startsWith("Лекарствен протокол - "));
    EXPECT_EQ(e->DateTimePicker1->date(), QDate::currentDate());
    first->click();
    EXPECT_EQ(w->findChildren<TLekProt*>().size(), 1);
    EXPECT_EQ(editorOf(w)->ProtocolSlot(), 2);
    EXPECT_TRUE(messages.texts().isEmpty());
    delete w;
}

// The second protocol's save writes MED_PROTOK2 only; the first's link stays. A link naming no stored protocol
// opens a new one, and its save makes a new row instead of writing into any other.
TEST_F(DrugProtocolTest, EditorSavesIntoItsOwnSlot)
{
    const int other = storedProtocol(9, {{"FOR_PERIOD", 3}});
    TMDIChild* w = sheet();
    w->setFieldValue("MED_PROTOK", other);
    w->setFieldValue("MED_PROTOK2", 987654);  // names no row
    TLekProt* e = TLekProt::open(*w, 2);
    EXPECT_FALSE(e->copy().stored);
    EXPECT_TRUE(e->DBEdit1->text().isEmpty());
    e->DBLookupComboBox4->acceptKey(12);
    typeInto(e->DBEdit2, "14");
    e->pages[0].drug->acceptKey(103);
    e->pages[0].drug->activated(e->pages[0].drug->currentIndex());
    typeInto(e->pages[0].day, "1x1");
    EXPECT_EQ(e->copy().row.value("MED_PERIOD2").toString(), "14 (четиринадесет)");
    EXPECT_EQ(e->pages[2].period->text(), "14");
    e->BitBtn2->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editorOf(w), nullptr) << "a completed save closes the editor";
    const int key = w->fieldValue("MED_PROTOK2").toInt();
    EXPECT_NE(key, 987654);
    EXPECT_EQ(w->fieldValue("MED_PROTOK").toInt(), other);
    const QVariantMap row = peekRow("SELECT * FROM MED_PROT WHERE PROT_ID = ?", {key});
    EXPECT_EQ(row.value("DIAG_ID").toInt(), 12);
    EXPECT_EQ(row.value("MED1_ID").toInt(), 103);
    EXPECT_EQ(row.value("DAY_DOZE1").toString(), "1x1");
    EXPECT_EQ(row.value("MED_PERIOD3").toString(), "14 (четиринадесет)");
    EXPECT_EQ(peek("SELECT FOR_PERIOD FROM MED_PROT WHERE PROT_ID = ?", {other}).toInt(), 3);

    // The stored protocol opens on its row with its date.
    TLekProt* again = TLekProt::open(*w, 2);
    EXPECT_TRUE(again->copy().stored);
    EXPECT_EQ(again->DBEdit1->text(), row.value("PROT_NUM").toString());
    EXPECT_EQ(again->DBEdit2->text(), "14");
    EXPECT_EQ(again->pages[0].drug->keyValue().toInt(), 103);
    messages.records.clear();
    again->DBEdit2->setText("abc");
    again->BitBtn2->click();
    EXPECT_EQ(messages.texts(), QStringList{drugprotocol::kPeriodNotNumber});
    EXPECT_EQ(editorOf(w), again) << "a refused save keeps the editor open";
    delete w;
}

// "Предходен": the latest earlier examination holding a first protocol, even when another examination of that
// date holds none; today's are not searched. A double click on its row copies the protocol's fields, not its
// number, key or date; on the heading row it does nothing.
TEST_F(DrugProtocolTest, PreviousProtocol)
{
    const QDate today = QDate::currentDate();
    const int old = storedProtocol(1, {{"DIAG_ID", 13}, {"MED1_ID", 102}, {"FOR_PERIOD", 2}});
    const int latest = storedProtocol(2, {{"DIAG_ID", 12}, {"MED1_ID", 101}, {"MED3_ID", 104}, {"FOR_PERIOD", 6},
                                          {"MED_PERIOD1", "6 (шест)"}, {"DAY_DOZE3", "2 т."}, {"ALL_QUALITY", "12 оп."}});
    const int todays = storedProtocol(3, {{"DIAG_ID", 12}, {"MED1_ID", 103}});
    storedSheet(501, today.addDays(-40), old);
    storedSheet(502, today.addDays(-10), latest);
    storedSheet(503, today.addDays(-10), QVariant());  // same date, a later key, no protocol
    storedSheet(504, today, todays);

    auto found = drugprotocol::previous(dm.SanvoroDB, 40, today);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->protId.toInt(), latest);
    EXPECT_EQ(found->mkbCode, "I10");
    EXPECT_EQ(found->drugNames[0], "Zetamol");
    EXPECT_EQ(found->drugNames[2], "Betapress");
    EXPECT_FALSE(drugprotocol::previous(dm.SanvoroDB, 40, today.addDays(-40)));

    TMDIChild* w = sheet();
    TLekProt* e = TLekProt::open(*w, 1);
    e->BitBtn6->click();
    e->BitBtn6->click();
    const auto lists = e->findChildren<TLastMedProt*>("LastMedProt");
    ASSERT_EQ(lists.size(), 1);
    TLastMedProt* last = lists.front();
    EXPECT_EQ(last->windowTitle(), "Последен лекарствен протокол");
    QTableWidget* g = last->StringGrid1;
    const QStringList row1{"Протокол 1", "I10", "Zetamol", "I10", "", "I10", "Betapress"};
    for (int c = 0; c < 7; ++c) EXPECT_EQ(g->item(1, c)->text(), row1[c]) << c;
    EXPECT_EQ(g->item(0, 1)->text(), "МКБ");
    EXPECT_EQ(g->item(0, 2)->text(), "Лекарство");

    last->StringGrid1DblClick(0);
    EXPECT_TRUE(e->copy().row.value("MED1_ID").isNull());
    last->StringGrid1DblClick(1);
    const QVariantMap& r = e->copy().row;
    EXPECT_EQ(r.value("MED1_ID").toInt(), 101);
    EXPECT_EQ(r.value("MED3_ID").toInt(), 104);
    EXPECT_EQ(r.value("DIAG_ID").toInt(), 12);
    EXPECT_EQ(r.value("DAY_DOZE3").toString(), "2 т.");
    EXPECT_EQ(r.value("ALL_QUALITY").toString(), "12 оп.");
    EXPECT_EQ(r.value("PROT_ID").toInt(), 0) << "the copy stays a new protocol";
    EXPECT_TRUE(r.value("PROT_NUM").isNull());
    EXPECT_EQ(e->DBEdit2->text(), "6");
    EXPECT_EQ(e->pages[0].drug->keyValue().toInt(), 101);
    EXPECT_EQ(e->DBEdit15->text(), "12 оп.");
    EXPECT_NE(e->findChild<TLastMedProt*>("LastMedProt"), nullptr) << "the list stays open";
    delete w;
}

}  // namespace
}  // namespace quorvel::test
