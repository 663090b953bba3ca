// Three-month prescriptions of held 6 to 9 from the stored records to the two sheets on the prescription printer:
// every box of the three sections, the strike-outs, the warnings that let the print go on, the stops and the
// refusals, and the filled page with the workstation's default offsets kept on the paper.
#include "PrintPagesFixture.h"

#include "prescriptions/PrescriptionPrint.h"
#include "prescriptions/ReceptBlanks.h"
#include "prescriptions/ReceptFreeReport.h"

namespace quorvel::test {
namespace {

const char* const kPrintButtons[] = {"BitBtn41", "BitBtn58", "BitBtn59", "BitBtn60"};  // held 6 to 9

class ThreeMonthSlotsTest : public PrintPagesTest {
protected:
    // Line 1 a full drug line, line 2 empty, line 3 a drug without the fund's code, dosage or days.
    int threeDrugPrescription(const QVariant& fillDate = QDate(2024, 3, 5))
    {
        return prescription(1, {line(), {}, line(902, 13, 1, QVariant(), QVariant(), 0)}, fillDate,
                            {{"PROTOK_NUM", 7}, {"PROTOK_DATE", QDate(2024, 1, 9)}});
    }
};

}  // namespace

// Each of held 6 to 9 prints its own stored prescription alike in the three sections, twice, with the panel locked.
TEST_F(ThreeMonthSlotsTest, EverySectionOfSlotsSixToNine)
{
    std::map<int, int> held;
    for (int slot = 6; slot <= 9; ++slot) held[slot] = threeDrugPrescription();
    open(storedSheet(held));
    const struct {
        const char* label;
        const char* text;  // %1: the slot
    } boxes[] = {
        {"QRLabel554", "B G"},
        {"QRLabel236", "0 0 0 1 0 %1 "},
        {"QRLabel7", "0 5 "},
        {"QRLabel8", "0 3 "},
        {"QRLabel9", "2 0 2 4 "},
        {"QRLabel50", "0 9 "},
        {"QRLabel51", "0 1 "},
        {"QRLabel52", "2 0 2 4 "},
        {"QRLabel49", "0 0 0 7 "},
        {"QRLabel10", "1 2 3 4 5 6 7 "},
        {"QRLabel40", "ИВАН  ПЕТРОВ  ИВАНОВ"},
        {"QRLabel43", "Плевен"},
        {"QRLabel44", "8 5 1 2 1 5 1 2 3 4 "},
        {"QRLabel45", "Дунав  12  "},
        {"QRLabel42", "3 8 "},
        {"QRLabel3", "1 5 "},
        {"QRLabel35", "0 0 0 5 0 7 "},
        {"QRLabel53", "2 3 0 0 0 1 1 1 1 1 "},
        {"QRLabel46", "Георги"},
        {"QRLabel47", "Стоянов"},
        {"QRLabel48", "064800800"},
        {"QRLabel5", "1 5 2 2 1 1 1 2 2 2 "},
        {"QRLabel16", "ЕНАП"},
        {"QRLabel11", "0 0 1 2 3 "},
        {"QRLabel17", "Да N: 2  две"},
        {"QRLabel18", "S 1x1,  30 тридесет дни"},
        {"QRLabel14", "x"},
        {"QRLabel15", ""},
        {"QRLabel12", "I 1 0 "},
        {"QRLabel21", ""},  // line 2 empty
        {"QRLabel19", ""},
        {"QRLabel22", ""},
        {"QRLabel23", ""},
        {"QRLabel20", ""},
        {"QRLabel30", "МАГИСТРАЛНА"},  // line 3: no code, dosage or days
        {"QRLabel27", ""},
        {"QRLabel31", "Да N: 1  една"},
        {"QRLabel32", ""},
        {"QRLabel33", ""},
        {"QRLabel34", "x"},
        {"QRLabel28", "E 1 1 . 9 "},
        {"QRLabel122", "0 1"},
    };
    for (int slot = 6; slot <= 9; ++slot) {
        SCOPED_TRACE(slot);
        printed.clear();
        click(kPrintButtons[slot - 6]);
        ASSERT_EQ(printed.size(), 1u);
        const RecordedOutput& out = printed[0];
        EXPECT_EQ(out.copies, 2);
        EXPECT_FALSE(out.panelEnabled);
        EXPECT_EQ(out.printer, "Рецепти");
        EXPECT_EQ(out.form.offsetLeft(), 12);
        EXPECT_EQ(out.form.offsetTop(), 4);
        for (const auto& b : boxes)
            for (int section = 0; section < 3; ++section) {
                const QString name = receptblanks::nameInCopy(QLatin1String(b.label), true, section);
                const QString expected = QString::fromUtf8(b.text).replace("%1", QString::number(slot));
                EXPECT_EQ(text(out.form, name), expected) << b.label << " section " << section;
            }
        for (int section = 0; section < 3; ++section) {
            EXPECT_FALSE(enabled(out.form, receptblanks::strikeName(true, section, 1)));
            EXPECT_TRUE(enabled(out.form, receptblanks::strikeName(true, section, 2)));
            EXPECT_FALSE(enabled(out.form, receptblanks::strikeName(true, section, 3)));
        }
    }
    EXPECT_TRUE(window->BtnPanel->isEnabled());
    EXPECT_TRUE(previews.empty());
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
}

// What a slot's stored data lacks: a warning lets the print go on with the boxes empty, a stop prints nothing, and
// a slot's one-month prescription is not printed as a three-month one.
TEST_F(ThreeMonthSlotsTest, WarningsGoOnStopsPrintNothing)
{
    const struct {
        int slot;
        bool substitute;
        bool noBirthDate;
        QVariant fillDate;
        QVariant monthRecept;
        QStringList messages;
        bool threeMonthPrinted;
        const char* emptied;  // a label left empty in every section
    } cases[] = {
        {6, false, false, QVariant(), 1, {prescriptionprint::kNoFillDate}, true, "QRLabel7"},
        {7, true, false, QDate(2024, 3, 5), 1,
         {"Не е въведен УИН на заместващия лекар!", "Не е въведено името на заместващия лекар!"}, true, "QRLabel47"},
        {8, false, true, QDate(2024, 3, 5), 1, {prescriptionprint::kBadBirthDate}, false, nullptr},
        {9, false, false, QDate(2024, 3, 5), 0, {}, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        CommonVar.SubstituteDoctor = c.substitute;
        execute("UPDATE PATIENT SET BORN_DATE = ? WHERE PATIENT_ID = 40",
                {c.noBirthDate ? QVariant() : QVariant(QDate(1985, 12, 15))});
        const int form = prescription(c.monthRecept, {line()}, c.fillDate);
        open(storedSheet({{c.slot, form}}));
        printed.clear();
        previews.clear();
        messages.records.clear();
        click(kPrintButtons[c.slot - 6]);
        EXPECT_EQ(messages.texts(), c.messages);
        const bool three = !printed.empty() && printed[0].form.element("QRImage9");
        EXPECT_EQ(three, c.threeMonthPrinted);
        if (c.threeMonthPrinted) {
            EXPECT_EQ(printed[0].copies, 2);
            for (int section = 0; section < 3; ++section)
                EXPECT_EQ(text(printed[0].form, receptblanks::nameInCopy(QLatin1String(c.emptied), true, section)), "");
        }
        if (c.noBirthDate) {
            EXPECT_TRUE(printed.empty());
            EXPECT_TRUE(previews.empty());
        }
        if (c.monthRecept == 0) {
            EXPECT_FALSE(printed.empty() && previews.empty());  // the one-month blank
        }
        window->close();
    }
}

// An empty slot has its own message; a slot linked in the window and not yet saved, and a sheet never saved, are
// refused with the request to save first. Nothing prints.
TEST_F(ThreeMonthSlotsTest, Refusals)
{
    const int form = threeDrugPrescription();
    open(storedSheet({}));
    const char* const ordinals[] = {"Шеста", "Седма", "Осма", "Девета"};
    for (int slot = 6; slot <= 9; ++slot) {
        messages.records.clear();
        click(kPrintButtons[slot - 6]);
        EXPECT_EQ(messages.texts(), QStringList({QString::fromUtf8(ordinals[slot - 6]) + " рецепта не е създадена!"}));
        ASSERT_FALSE(messages.records.empty());
        EXPECT_EQ(messages.records[0].caption, "Внимание");
        messages.records.clear();
        ASSERT_TRUE(window->setFieldValue(QLatin1String(AmbSheet::kPrescriptionSlots[slot - 1].link), form));
        click(kPrintButtons[slot - 6]);
        EXPECT_EQ(messages.texts(), QStringList({prescriptionprint::kMustSave})) << slot;
    }
    window = TMDIChild::CreateExamWindow(nullptr, &dm);
    window->setFieldValue("EITHRC_ID", form);
    messages.records.clear();
    click("BitBtn59");
    EXPECT_EQ(messages.texts(), QStringList({prescriptionprint::kMustSave}));
    EXPECT_TRUE(printed.empty());
}

// With the workstation's default offsets every element of the filled three-month page still lies on the paper.
TEST_F(ThreeMonthSlotsTest, FilledPageStaysOnThePaperWithDefaultOffsets)
{
    open(storedSheet({{8, threeDrugPrescription()}}));
    click("BitBtn59");
    ASSERT_EQ(printed.size(), 1u);
    const report::ReportForm& f = printed[0].form;
    const QRectF paper(QPointF(0, 0), f.pageSizeMm());
    for (int page = 0; page < f.pageCount(); ++page)
        for (const report::Element& e : f.elements(page)) {
            if (!e.enabled) continue;
            const QRectF r = f.placedRect(e).normalized();
            const bool inside = r.left() >= 0 && r.top() >= 0 && r.right() <= paper.right() && r.bottom() <= paper.bottom();
            EXPECT_TRUE(inside) << e.name.toStdString() << " '" << e.text.toStdString() << "' at "
                                           << r.left() << "," << r.top() << " " << r.right() << "," << r.bottom();
        }
}

}  // namespace quorvel::test
