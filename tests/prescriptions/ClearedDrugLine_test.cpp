// A drug cleared from a stored prescription (the right click on its drug box) is gone from the prescription: the
// save takes its link off the blank, so neither the three-month blank nor the prescription-book page prints a
// trace of it, read back from the PDF; a line that an older save left linked without a drug prints nothing
// either; and a prescription left with no drug is purged at the next connects as any other.
#include <QTemporaryDir>

#include "PrintPagesFixture.h"

#include "prescriptions/PrescriptionSave.h"
#include "prescriptions/ReceptBlanks.h"
#include "shell/SchemaUpgrade.h"

namespace quorvel::test {
namespace {

class ClearedDrugLineTest : public PrintPagesTest {
protected:
    void SetUp() override
    {
        PrintPagesTest::SetUp();
        execute("INSERT INTO MEDLIST (MED_ID, NZOK_COD, SELL_NAME, MED_FORM, ACTIVE_MED) "
                "VALUES (903, '456', 'ГЛИКОН', 'tabl.', 'Д')");
    }
    // "Запис" of the stored prescription with these lines cleared as the right click clears them.
    PrescriptionSaveOutcome saveCleared(int form, std::initializer_list<int> cleared)
    {
        const std::optional<PrescriptionCopy> read = PrescriptionStore(dm.SanvoroDB).load(form);
        EXPECT_TRUE(read.has_value());
        PrescriptionDraft d;
        d.copy = d.asRead = *read;
        for (int line = 1; line <= 3; ++line) {
            const QVariantMap& l = d.copy.lines[line - 1];
            d.shown[line - 1] = {l.value("MED_ID").isNull() ? QString() : QStringLiteral("drug"), QStringLiteral("I10"),
                                 l.value("PACK_NUM").toString(), l.value("SIGNATURE").toString(),
                                 l.value("DAYS").toString()};
        }
        for (int line : cleared) {
            d.copy.lines[line - 1]["MED_ID"] = QVariant();
            d.copy.form[QLatin1String(drugLineLink(line))] = QVariant();
            d.shown[line - 1].drugText.clear();
        }
        d.fillDate = QDate(2024, 3, 5);
        d.patientId = 40;
        d.slotNumber = 107;
        return PrescriptionSaver(dm.SanvoroDB).store(d);
    }
};

TEST_F(ClearedDrugLineTest, AClearedDrugIsUnlinkedAndPrintsOnNoBlankOrBookPage)
{
    // A three-month prescription of two drugs in slot 7; the second, 3 packages of 2x1 for E11.9, is cleared.
    const int form = prescription(1, {line(), line(903, 13, 3, "2x1", 45, 0)});
    const QVariant clearedLine = peek("SELECT MED2_ID FROM RPFORM WHERE RPFORM_ID = ?", {form});
    const PrescriptionSaveOutcome out = saveCleared(form, {2});
    ASSERT_TRUE(out.saved()) << out.error.toStdString();
    EXPECT_TRUE(peek("SELECT MED2_ID FROM RPFORM WHERE RPFORM_ID = ?", {form}).isNull());
    EXPECT_FALSE(peek("SELECT MED1_ID FROM RPFORM WHERE RPFORM_ID = ?", {form}).isNull());
    EXPECT_TRUE(peek("SELECT MED_ID FROM RPMED WHERE RPMED_ID = ?", {clearedLine}).isNull()) << "its row stays, empty";
    EXPECT_FALSE(out.stored.lineStored[1]);

    // Slot 9 holds a prescription an older save left linking a line without a drug.
    const int older = prescription(1, {{{"MKB_ID", 13}, {"PACK_NUM", 4}, {"SIGNATURE", "3x1"}, {"DAYS", 10}}, line()});
    open(storedSheet({{7, form}, {9, older}}));

    const struct {
        const char* button;
        int slot;
    } blanks[] = {{"BitBtn58", 7}, {"BitBtn60", 9}};
    for (const auto& b : blanks) {
        SCOPED_TRACE(b.slot);
        printed.clear();
        click(b.button);
        ASSERT_EQ(printed.size(), 1u) << messages.texts().join(" / ").toStdString();
        const report::ReportForm& blank = printed[0].form;
        const int emptyLine = b.slot == 7 ? 2 : 1;
        for (int section = 0; section < 3; ++section)
            EXPECT_TRUE(enabled(blank, receptblanks::strikeName(true, section, emptyLine))) << section;
        const QString t = pdfTextOf(blank, QStringLiteral("slot%1.pdf").arg(b.slot));
        if (t.isEmpty()) FAIL() << "pdftotext is not installed (scripts/install-deps.sh installs poppler-utils)";
        EXPECT_EQ(t.count("ЕНАП"), 3) << "the drug that stays, in the three sections";
        EXPECT_EQ(t.count("Да N: 2 две"), 3);
        for (const char* gone : {"ГЛИКОН", "Да N: 3", "Да N: 4", "2x1", "3x1", "четиридесет"})
            EXPECT_FALSE(t.contains(QString::fromUtf8(gone))) << gone;
        EXPECT_FALSE(QString(t).remove(' ').contains("E11.9"));
    }

    // The book page: one row for each prescription's remaining drug.
    click("BitBtn71");
    ASSERT_EQ(previews.size(), 1u) << messages.texts().join(" / ").toStdString();
    const report::ReportForm& page = previews[0].form;
    EXPECT_NE(page.element("Row2Name"), nullptr);
    EXPECT_EQ(page.element("Row3Name"), nullptr);
    EXPECT_EQ(page.element("Row3Quantity"), nullptr);
    const QString t = pdfTextOf(page, "book.pdf");
    if (t.isEmpty()) FAIL() << "pdftotext is not installed (scripts/install-deps.sh installs poppler-utils)";
    EXPECT_EQ(t.count("ЕНАП 1x1"), 2);
    for (const char* gone : {"ГЛИКОН", "2x1", "3x1", "E11.9", " 9 ", " 12 "})
        EXPECT_FALSE(t.contains(QString::fromUtf8(gone))) << gone;
}

// A prescription whose every drug is cleared keeps its slot until the next connect lets go of it, and goes at the
// connect after.
TEST_F(ClearedDrugLineTest, APrescriptionLeftWithoutDrugsIsPurged)
{
    const int form = prescription(0, {line(), {}, line(903, 13)});
    const int sheet = storedSheet({{8, form}});
    ASSERT_TRUE(saveCleared(form, {1, 3}).saved());
    EXPECT_EQ(peek("SELECT COUNT(*) FROM RPFORM WHERE RPFORM_ID = ? AND MED1_ID IS NULL AND MED2_ID IS NULL AND "
                   "MED3_ID IS NULL",
                   {form})
                  .toInt(),
              1);

    QTemporaryDir units;
    EnvVar unitDir{"QUORVEL_SYSTEMD_USER_DIR", units.filePath("systemd-user")};
    const auto connect = [&] {
        SchemaUpgrade up(dm);
        up.registration.serviceProgram.clear();
        up.run();
    };
    connect();
    EXPECT_TRUE(peek("SELECT EITHRC_ID FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {sheet}).isNull());
    EXPECT_EQ(peek("SELECT REP_NUM_8 FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {sheet}).toInt(), 108);
    connect();
    EXPECT_EQ(peek("SELECT COUNT(*) FROM RPFORM WHERE RPFORM_ID = ?", {form}).toInt(), 0);
}

}  // namespace
}  // namespace quorvel::test
