// A drug of the sample drug list, known by its code, puts "ОБРАЗЕЦ" across every copy of the printed prescription
// (pre-printed, plain-paper and three-month blanks), across the drug protocol and the prescription-book page; a
// paper without one carries no mark. The sample's code fills the five code boxes of the blank.
#include "PrintPagesFixture.h"

#include "patients/DrugSample.h"
#include "prescriptions/PrescriptionPrint.h"
#include "prescriptions/ProtocolPrint.h"
#include "prescriptions/ProtocolReport.h"
#include "prescriptions/RpBookPage.h"
#include "prescriptions/SampleMark.h"

namespace quorvel::test {
namespace {

class SampleMarkTest : public PrintPagesTest {
protected:
    void SetUp() override
    {
        PrintPagesTest::SetUp();
        // The trade name says nothing of the sample here: the code alone marks the paper.
        execute("INSERT INTO MEDLIST (MED_ID, NZOK_COD, SELL_NAME, MED_FORM, ACTIVE_MED) "
                "VALUES (904, ?, 'ЕНАЛАПРИЛ', 'tabl.', 'Д')",
                {QStringLiteral("ОБ001")});
    }
    static int marks(const report::ReportForm& f)
    {
        int on = 0;
        for (int copy = 0; copy < 3; ++copy) on += enabled(f, samplemark::name(copy)) ? 1 : 0;
        return on;
    }
};

TEST_F(SampleMarkTest, EveryCopyOfAPrescriptionWithASampleDrugIsMarked)
{
    const int sample = prescription(0, {line(), line(904, 12)});
    const int sampleThree = prescription(1, {line(904, 12)});
    const int plain = prescription(0, {line()});
    open(storedSheet({{1, sample}, {2, plain}, {7, sampleThree}}));

    const struct {
        const char* name;
        const char* button;
        bool fullForm;
        int marks;
    } cases[] = {
        {"pre-printed", "BitBtn6", false, 1},  {"plain paper", "BitBtn6", true, 2}, {"three-month", "BitBtn58", false, 3},
        {"no sample, pre-printed", "BitBtn7", false, 0}, {"no sample, plain paper", "BitBtn7", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommonVar.RpFullForm = c.fullForm;
        printed.clear();
        click(c.button);
        ASSERT_EQ(printed.size(), 1u) << messages.texts().join(" / ").toStdString();
        const report::ReportForm& f = printed[0].form;
        EXPECT_EQ(marks(f), c.marks);
        if (c.marks > 0 && c.fullForm) {
            EXPECT_EQ(text(f, "QRLabel19"), "О Б 0 0 1 ") << "five boxes, nothing over \"Rp.\"";
        }
        const QString t = pdfTextOf(f, QStringLiteral("%1.pdf").arg(c.button));
        if (t.isEmpty()) continue;  // no pdftotext here
        EXPECT_EQ(t.count(DrugSample::kMark), c.marks) << t.toStdString();
    }
}

TEST_F(SampleMarkTest, TheProtocolAndTheBookPageAreMarked)
{
    for (const QVariant& code : {QVariant(QStringLiteral("ОБ001")), QVariant(QStringLiteral("SA0001")),
                                 QVariant(QStringLiteral("00123"))}) {
        SCOPED_TRACE(code.toString().toStdString());
        const bool sample = code.toString() != QLatin1String("00123");
        protocolprint::ProtocolData data;
        data.protocol = {{"MED1_ID", 901}, {"MED2_ID", 904}};
        data.drugs[0] = {{"SELL_NAME", "ЕНАП"}, {"NZOK_COD", "00123"}};
        data.drugs[1] = {{"SELL_NAME", "ЕНАЛАПРИЛ"}, {"NZOK_COD", code}};
        TLekProtRep page;
        protocolprint::fill(page, data, QDate(2024, 3, 5), false);
        EXPECT_EQ(marks(page.form()), sample ? 1 : 0);

        rpbook::BookLine l;
        l.slot = l.line = 1;
        l.nzokCod = code;
        l.sellName = QStringLiteral("ЕНАЛАПРИЛ");
        l.packNum = 1;
        const auto book = rpbook::fillPage({l});
        EXPECT_EQ(marks(*book), sample ? 1 : 0);
        const QString t = pdfTextOf(*book, QStringLiteral("book.pdf"));
        if (!t.isEmpty()) {
            EXPECT_EQ(t.contains(DrugSample::kMark), sample);
        }
    }
}

}  // namespace
}  // namespace quorvel::test
