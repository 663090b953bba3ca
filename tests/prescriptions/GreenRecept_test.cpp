// The green prescription: the packages aid and the therapy line as tables, the opener of the examination window,
// the editor's save over a fresh practice database, and two workstations storing green prescriptions at once.
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <set>
#include <thread>

#include "examination/ExamControls.h"
#include "examination/ExamFixture.h"
#include "examination/PrescriptionHooks.h"
#include "fixtures/DrugFixture.h"
#include "prescriptions/GreenRecept.h"
#include "prescriptions/Registration.h"

namespace quorvel::test {
namespace {

// The aid answers only when the pack field is empty and a digit was typed. Its text leaves the
// digit out, because the keystroke still reaches the field: typing "2" gives " (две) опаковки",
// and the field ends up as "2 (две) опаковки". A letter, an empty input or a field that already
// has text yields no value, so typing goes on as usual.
TEST(GreenRules, PackagesAid)
{
    const struct {
        const char *field, *typed, *result;  // result null: typed as usual
    } cases[] = {
        {"", "3", " (три) опаковки"}, {"", "2", " (две) опаковки"}, {"", "1", " (една) опаковки"},
        {"", "0", " (нула) опаковки"}, {"", "a", nullptr},          {"", "", nullptr},
        {"3 (три) опаковки", "5", nullptr}, {"x", "4", nullptr},
    };
    for (const auto& c : cases) {
        const auto r = greenrx::packagesWords(QString::fromUtf8(c.field), QString::fromUtf8(c.typed));
        if (c.result) {
            // The assertion has to stop the test here, since the next line dereferences the
            // optional.
            ASSERT_TRUE(r) << c.typed;
            EXPECT_EQ(*r, QString::fromUtf8(c.result));
        } else {
            EXPECT_FALSE(r) << c.field << " / " << c.typed;
        }
    }
    // The count and both end names pin the list, so a lost or added drug or a changed first or
    // last entry fails here.
    EXPECT_EQ(greenrx::drugNames().size(), 70);
    EXPECT_EQ(greenrx::drugNames().front(), "ALLOBARBITAL");
    EXPECT_EQ(greenrx::drugNames().back(), "CYCLOBARBITAL");
}

// One space separates the new line from the earlier therapy unless that already ends in a space or
// a line break. Null and empty therapy count as not ending in one, so the result starts with a
// space, which the Save cases expect too.
TEST(GreenRules, TherapyLine)
{
    const QString line = "DIAZEPAM, опак. 2 (две) опаковки, сиг.1x1";
    const struct {
        QVariant before;
        QString after;
    } cases[] = {
        {QVariant(), " " + line},       {QString(), " " + line},          {"Аналгин", "Аналгин " + line},
        {"Аналгин ", "Аналгин " + line}, {"Аналгин\n", "Аналгин\n" + line},
    };
    for (const auto& c : cases)
        EXPECT_EQ(greenrx::appendTherapy(c.before, "DIAZEPAM", "2 (две) опаковки", "1x1"), c.after)
            << c.before.toString().toStdString();
}

class GreenTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        seedDrugs([this](const QString& sql, const QVariantList& p) { execute(sql, p); });
        seedPracticeWithPatient(QStringLiteral("8001010008"));
        registerPrescriptionsObjects();
    }
    void TearDown() override
    {
        // openGreen() hands out a reference to a slot that lives outside the fixture, so it is
        // cleared here to keep this test's opener from reaching later tests.
        prescriptionhooks::openGreen() = nullptr;
        ExamWindowTestBase::TearDown();
    }
    // Builds a sheet that already passes both of the opener's checks, a patient and a diagnosis.
    // It has no parent, so each test deletes it, and an editor still open goes with it as its
    // child.
    TMDIChild* sheet()
    {
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        w->setFieldValue("PATIENT_ID", 40);
        w->setFieldValue("LEAD_MKB", 12);
        return w;
    }
    // Null means that no editor exists, which is how the tests tell a closed window from an open
    // one.
    static TReceptGreen* greenOf(TMDIChild* w) { return w->findChild<TReceptGreen*>("GreenRecept"); }
    int count() { return peek("SELECT COUNT(*) FROM GREENRECEPT").toInt(); }
    // Fills two drugs but gives only the first a pack, signature and days. The pack goes through
    // typeInto so that the packages aid adds its words; the aid needs an empty field, so a caller
    // with a loaded row must clear the pack first.
    void fill(TReceptGreen* g, const QString& drug1, bool diagnosis)
    {
        g->names[0]->setEditText(drug1);
        g->names[1]->setEditText("DIAZEPAM");
        typeInto(g->packs[0], "2");
        g->signatures[0]->setText("1x1");
        g->days[0]->setText("10");
        g->generic[0]->button(1)->setChecked(true);
        if (diagnosis) g->DBLookupComboBox4->acceptKey(12);
    }
};

// The opener's refusals in order, then the editor on a new row; a second click keeps the one editor; a link that
// names no row opens a new green prescription.
TEST_F(GreenTest, Opener)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    auto* button = child<QPushButton>(w, "GreenRpBtn");
    button->click();
    EXPECT_EQ(messages.texts(), QStringList{"Първо въведете данните за пациента!"});
    w->setFieldValue("PATIENT_ID", 40);
    messages.records.clear();
    button->click();
    EXPECT_EQ(messages.texts(), QStringList{"Няма въведен МКБ код на нито едно заболяване!"});
    EXPECT_EQ(greenOf(w), nullptr);
    // The lead diagnosis stays unset here: a code in one of the attending fields is enough to pass
    // the opener's second check.
    w->setFieldValue("ATTEND_MKB_4", 12);
    w->setFieldValue("GREENRP_ID", 4242);  // names no row
    messages.records.clear();
    button->click();
    TReceptGreen* g = greenOf(w);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->windowTitle(), "Зелена рецепта");
    EXPECT_TRUE(g->isNewRow());
    EXPECT_EQ(g->names[0]->count(), 70);
    button->click();
    EXPECT_EQ(w->findChildren<TReceptGreen*>().size(), 1);
    EXPECT_TRUE(messages.texts().isEmpty());
    delete w;
}

// The save as a table of cases over one sheet each.
TEST_F(GreenTest, Save)
{
    // Both stored cases share this row, so their order matters: the first leaves ZOLPIDEM in it,
    // and the refused one after it must not change that.
    const int stored = execute("INSERT INTO GREENRECEPT (GRREP_ID, MEDECINE1, PACK1, MKB_ID) VALUES (0, 'TRAMADOL', "
                               "'1', 12) RETURNING GRREP_ID")
                           .toInt();
    // A null link means a new row. An empty message means that none is expected, and "*" stands
    // for exactly one message of any wording. Only new rows extend the therapy, and only with the
    // first drug: DIAZEPAM in the second row never shows up in the ALPRAZOLAM line.
    const struct {
        const char* what;
        QVariant link, terapy;
        const char* drug1;
        bool diagnosis;
        bool editedElsewhere;
        QString message;
        bool closes;
        QVariant terapyAfter;
    } cases[] = {
        {"no drug I", {}, {}, "", true, false, greenrx::kNoFirstDrug, false, {}},
        {"no diagnosis", {}, {}, "DIAZEPAM", false, false, greenrx::kNoDiagnosis, false, {}},
        {"new, therapy null", {}, {}, "DIAZEPAM", true, false, {}, true, " DIAZEPAM, опак. 2 (две) опаковки, сиг.1x1"},
        {"new, therapy filled", {}, "Покой", "ALPRAZOLAM", true, false, {}, true,
         "Покой ALPRAZOLAM, опак. 2 (две) опаковки, сиг.1x1"},
        {"stored, edited", stored, "Покой", "ZOLPIDEM", true, false, {}, true, "Покой"},
        {"stored, changed elsewhere", stored, "Покой", "OXAZEPAM", true, true, "*", false, "Покой"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMDIChild* w = sheet();
        w->setFieldValue("GREENRP_ID", c.link);
        w->setFieldValue("TERAPY", c.terapy);
        w->GreenRpBtnClick();
        TReceptGreen* g = greenOf(w);
        ASSERT_NE(g, nullptr);
        g->names[0]->setEditText(QString());
        // The stored row loads "1" as its pack. Left in place, it would keep the aid silent when
        // fill types "2".
        g->packs[0]->clear();
        fill(g, QString::fromUtf8(c.drug1), c.diagnosis);
        // The row changes after the editor has loaded it. PACK2 is a column fill never touches, so
        // a change there alone must be enough to refuse the save.
        if (c.editedElsewhere) execute("UPDATE GREENRECEPT SET PACK2 = 'друго' WHERE GRREP_ID = ?", {stored});
        const int before = count();
        messages.records.clear();
        g->BitBtn1->click();
        // No event loop runs in the test, so the closed editor's deferred deletion is delivered by
        // hand; otherwise greenOf would still find it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (c.message == "*") EXPECT_EQ(messages.texts().size(), 1);
        else EXPECT_EQ(messages.texts().value(0), c.message);
        EXPECT_EQ(greenOf(w) == nullptr, c.closes);
        EXPECT_EQ(w->fieldValue("TERAPY"), c.terapyAfter);
        const bool added = c.closes && c.link.isNull();
        EXPECT_EQ(count(), before + (added ? 1 : 0));
        if (added) {
            const int key = w->fieldValue("GREENRP_ID").toInt();
            EXPECT_EQ(peek("SELECT MEDECINE1 FROM GREENRECEPT WHERE GRREP_ID = ?", {key}).toString(), c.drug1);
            EXPECT_EQ(peek("SELECT MEDECINE2 FROM GREENRECEPT WHERE GRREP_ID = ?", {key}).toString(), "DIAZEPAM");
            EXPECT_EQ(peek("SELECT GENER_ZAM1 FROM GREENRECEPT WHERE GRREP_ID = ?", {key}).toInt(), 1);
            EXPECT_EQ(peek("SELECT NUMDAYS1 FROM GREENRECEPT WHERE GRREP_ID = ?", {key}).toInt(), 10);
        } else {
            EXPECT_EQ(w->fieldValue("GREENRP_ID"), c.link);
        }
        if (c.link.isValid() && c.closes) {
            EXPECT_EQ(peek("SELECT MEDECINE1 FROM GREENRECEPT WHERE GRREP_ID = ?", {stored}).toString(), c.drug1);
        }
        delete w;
    }
    // The refused OXAZEPAM save came last, so the row must still hold the drug from the case
    // before it.
    EXPECT_EQ(peek("SELECT MEDECINE1 FROM GREENRECEPT WHERE GRREP_ID = ?", {stored}).toString(), "ZOLPIDEM");
}

// "Отказ" drops the changes; a post the database refuses keeps the window and its input and appends nothing, so
// the next "Запис" adds the therapy line once.
TEST_F(GreenTest, CancelAndAFailedPost)
{
    TMDIChild* w = sheet();
    const QVariant therapy = w->fieldValue("TERAPY");  // a new sheet's own start
    w->GreenRpBtnClick();
    TReceptGreen* g = greenOf(w);
    fill(g, "DIAZEPAM", true);
    g->BitBtn2->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(greenOf(w), nullptr);
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(w->fieldValue("GREENRP_ID").isNull());

    // The constraint lets one chosen signature make the database itself reject the post, after the
    // editor's own checks have passed.
    execute("ALTER TABLE GREENRECEPT ADD CONSTRAINT CK_GREEN_TEST CHECK (SIGNATURE1 <> 'refused')");
    w->GreenRpBtnClick();
    g = greenOf(w);
    fill(g, "DIAZEPAM", true);
    g->signatures[0]->setText("refused");
    messages.records.clear();
    g->BitBtn1->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(greenOf(w), g) << "the window stays open";
    EXPECT_EQ(messages.texts().size(), 1);
    // Therapy and link are both unchanged after the failure, so the sheet never points to a row
    // that was not stored.
    EXPECT_EQ(w->fieldValue("TERAPY"), therapy);
    EXPECT_TRUE(w->fieldValue("GREENRP_ID").isNull());
    EXPECT_EQ(g->packs[0]->text(), "2 (две) опаковки");
    g->signatures[0]->setText("1x1");
    g->BitBtn1->click();
    // The expected text is built from the therapy as it was before the failed attempt, so a line
    // appended twice would show.
    EXPECT_EQ(w->fieldValue("TERAPY").toString(),
              greenrx::appendTherapy(therapy, "DIAZEPAM", "2 (две) опаковки", "1x1"));
    EXPECT_EQ(count(), 1);
    delete w;
}

// Two threads insert at the same time, each over its own connection. Every save must return a key
// of its own, and the row under that key must hold the name its own thread wrote, so neither can
// link the other's prescription.
TEST_F(GreenTest, TwoWorkstationsEachLinkTheirOwnRow)
{
    constexpr int kEach = 6;
    // Each thread appends only to its own vector, and the test reads them after both joins, so no
    // lock is needed.
    std::vector<int> keys[2];
    const auto workstation = [&](int w) {
        db::Database db;
        db.connect(dbPath);
        GreenSaver saver(db, 20);
        for (int i = 0; i < kEach; ++i) {
            const GreenSaveOutcome out = saver.store({{"MEDECINE1", QStringLiteral("W%1-%2").arg(w).arg(i)}}, std::nullopt);
            // A failed save is recorded as 0, so it surfaces in the checks after the joins.
            keys[w].push_back(out.saved() ? out.key : 0);
        }
        db.disconnect();
    };
    std::thread a(workstation, 0), b(workstation, 1);
    a.join();
    b.join();
    std::set<int> all(keys[0].begin(), keys[0].end());
    all.insert(keys[1].begin(), keys[1].end());
    // The set drops duplicates, so two threads with six saves each must leave 12 distinct keys; a
    // shared key would make it smaller.
    EXPECT_EQ(all.size(), size_t(2 * kEach));
    EXPECT_EQ(all.count(0), 0u);
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(peek("SELECT MEDECINE1 FROM GREENRECEPT WHERE GRREP_ID = ?", {keys[w][i]}).toString(),
                      QStringLiteral("W%1-%2").arg(w).arg(i));
}

}  // namespace
}  // namespace quorvel::test
