// A stored drug protocol or green prescription that cannot be read when its editor opens (here a database
// account whose grant on its table is withheld) opens nothing: the doctor is told, and no new protocol, number,
// therapy line or link is made in its place.
#include <QPlainTextEdit>
#include <QPushButton>

#include "examination/ExamFixture.h"
#include "examination/PrescriptionHooks.h"
#include "fixtures/DrugFixture.h"
#include "fixtures/WithheldTables.h"
#include "prescriptions/GreenRecept.h"
#include "prescriptions/LekProt.h"
#include "prescriptions/Registration.h"

namespace quorvel::test {
namespace {

// The test stores one protocol and one green prescription, links both to an examination window
// that works through a data module denied access to those two tables, and presses each editor
// button. Each press has to give one message and no editor. The row counts, the protocol counter,
// the window's links and its therapy text are read before and after to show that nothing was made
// in place of the unreadable document.
class UnreadableStoredDocumentTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        seedDrugs([this](const QString& sql, const QVariantList& p) { execute(sql, p); });
        seedPracticeWithPatient(QStringLiteral("8001010008"));
        registerPrescriptionsObjects();
        CommonVar.ProtReady1 = CommonVar.ProtReady2 = true;
    }
    void TearDown() override
    {
        // These hooks are assigned through returned references, so their values outlive the test.
        // Clearing them keeps the openers registered in SetUp() from reaching the next test.
        prescriptionhooks::openProtocol() = nullptr;
        prescriptionhooks::openGreen() = nullptr;
        ExamWindowTestBase::TearDown();
    }
    QString state()
    {
        // Joins two row counts and the counter into one comparable string, for instance "1/1/9".
        // COALESCE matters because one null operand would make the whole concatenation null.
        return peek("SELECT (SELECT COUNT(*) FROM MED_PROT) || '/' || (SELECT COUNT(*) FROM GREENRECEPT) || '/' || "
                    "COALESCE((SELECT MEDPROT_COUNTER FROM COUNTERS), -1) FROM RDB$DATABASE")
            .toString();
    }
};

TEST_F(UnreadableStoredDocumentTest, AProtocolOrGreenPrescriptionThatCannotBeReadOpensNothing)
{
    const int protocol =
        execute("INSERT INTO MED_PROT (PROT_ID, PROT_NUM, PROT_DATE) VALUES (0, 9, DATE '2024-01-10') RETURNING PROT_ID")
            .toInt();
    const int green =
        execute("INSERT INTO GREENRECEPT (GRREP_ID, MEDECINE1) VALUES (0, 'DIAZEPAM') RETURNING GRREP_ID").toInt();
    execute("UPDATE COUNTERS SET MEDPROT_COUNTER = 9");
    const QString before = state();

    // The withheld tables concern only this second data module, so state() can still count their
    // rows through the fixture's own connection.
    TDataModule1 clerk;
    connectWithheld(clerk, dbPath, {"MED_PROT", "GREENRECEPT"});
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &clerk);
    w->setFieldValue("PATIENT_ID", 40);
    w->setFieldValue("LEAD_MKB", 12);
    w->setFieldValue("MED_PROTOK", protocol);
    w->setFieldValue("GREENRP_ID", green);
    const QString therapy = child<QPlainTextEdit>(w, "DBMemo4")->toPlainText();

    const struct {
        const char* button;
        const char* editor;
        const char* told;
    } documents[] = {
        {"BitBtn48", "MedProt", "Лекарственият протокол не може да бъде прочетен от базата данни и не е отворен."},
        {"GreenRpBtn", "GreenRecept", "Зелената рецепта не може да бъде прочетена от базата данни и не е отворена."},
    };
    for (const auto& d : documents) {
        SCOPED_TRACE(d.button);
        // Cleared for each button, so the count of one below covers that press alone.
        messages.records.clear();
        child<QPushButton>(w, d.button)->click();
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts()[0].startsWith(QString::fromUtf8(d.told))) << messages.texts()[0].toStdString();
        EXPECT_EQ(w->findChild<QWidget*>(QLatin1String(d.editor)), nullptr);
    }
    EXPECT_EQ(w->fieldValue("MED_PROTOK").toInt(), protocol);
    EXPECT_EQ(w->fieldValue("GREENRP_ID").toInt(), green);
    EXPECT_EQ(child<QPlainTextEdit>(w, "DBMemo4")->toPlainText(), therapy);
    EXPECT_EQ(state(), before);
    // The window was created on clerk, a local object, so it has to go before clerk leaves scope.
    delete w;
}

}  // namespace
}  // namespace quorvel::test
