// The drug protocols list: which protocols the data module's statement takes, the grid kept between windows and
// the export read back.
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"
#include "reports/DrugProtocols.h"
#include "reports/RczFixture.h"

#include <QDateEdit>
#include <QPushButton>
#include <QTableView>

using namespace quorvel;
using namespace quorvel::reports;
using quorvel::test::RczTest;

namespace {

const QDate kFrom(2026, 2, 1), kTo(2026, 2, 28);

// The fixture replaces two things that outlive a test, the workbook opener and the list kept by
// TSprMedProt, and puts both back in TearDown.
class DrugProtocolsTest : public RczTest {
protected:
    void SetUp() override
    {
        RczTest::SetUp();
        // The last list survives its window, so rows from an earlier test would otherwise appear
        // in the export that expects headings only.
        TSprMedProt::forgetLastList();
        // Records the path of an export instead of opening the file, so that a test can read the
        // workbook back.
        office::WorkbookWriter::setOpener([this](const QString& p) {
            opened = p;
            return true;
        });
        run(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME)"
                           " VALUES (1, '0041011234', 'Мария', 'Иванова', 'Колева')"),
            {});
        run(QStringLiteral("INSERT INTO MEDLIST (MED_ID, NZOK_COD, SELL_NAME, ACTIVE_MED) VALUES (1, 'AB123', ?, ?)"),
            {QStringLiteral("Аспирин"), QStringLiteral("Д")});
        diag = codeId(QStringLiteral("J45"));
    }
    void TearDown() override
    {
        // The opener holds a pointer to this fixture. Left in place, it would write into a
        // destroyed object at the next export.
        office::WorkbookWriter::setOpener({});
        TSprMedProt::forgetLastList();
        RczTest::TearDown();
    }
    // The protocol number is 300 plus the key, so protocol 1 appears as 301 and cannot be confused
    // with its key or with a sheet number.
    void protocol(int id, const QDate& day, const QVariant& med, const QVariant& diagnosis)
    {
        run(QStringLiteral("INSERT INTO MED_PROT (PROT_ID, PROT_NUM, PROT_DATE, MED1_ID, DIAG_ID) VALUES (?, ?, ?, ?, ?)"),
            {id, 300 + id, day, med, diagnosis});
    }
    // Each examination falls on kFrom, whatever the dates of its protocols, and its sheet number
    // is 100 plus the key. The two values are the keys of its first and second protocol.
    void exam(int id, const QVariant& first, const QVariant& second)
    {
        run(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, AMBULATLIST_NUM,"
                           " MED_PROTOK, MED_PROTOK2) VALUES (?, 1, ?, ?, ?, ?)"),
            {id, kFrom, 100 + id, first, second});
    }
    std::vector<int> protocolNumbers()
    {
        std::vector<int> out;
        // Column 6 of a row is the protocol number. In the sheet it stands in H, the eighth
        // column, because the running number takes column A.
        for (const auto& r : readDrugProtocols(dm.SanvoroDB, dm.MedPrQu.sql(), kFrom, kTo)) out.push_back(r.at(6).toInt());
        return out;
    }
    QVariant diag;
    QString opened;
    const QVariant none{QMetaType(QMetaType::Int)};
};

TEST_F(DrugProtocolsTest, ListsFirstAndSecondProtocolsWithDrugAndDiagnosis)
{
    protocol(1, kFrom, 1, diag);               // first protocol of an examination
    protocol(2, kTo, 1, diag);                 // second protocol, on the last day
    protocol(3, kFrom, none, diag);            // no drug
    protocol(4, kFrom, 1, none);               // no diagnosis
    protocol(5, kFrom, 1, diag);               // on no examination
    protocol(6, kTo.addDays(1), 1, diag);      // after the range
    exam(1, 1, 2);
    exam(2, 3, 4);
    // This examination lies inside the range while its protocol is dated a day after it. Protocol
    // 306 is still left out, so the range applies to the protocol's date and not to the
    // examination's.
    exam(3, 6, none);
    commit();
    EXPECT_EQ(protocolNumbers(), (std::vector<int>{301, 302}));

    const auto rows = readDrugProtocols(dm.SanvoroDB, dm.MedPrQu.sql(), kFrom, kTo);
    office::WorkbookWriter writer;
    fillDrugProtocolSheet(writer.sheet(0), &rows);
    QString path, error;
    ASSERT_TRUE(writer.saveAsNewExport(QStringLiteral("Протоколи"), &path, &error)) << error.toStdString();
    office::Workbook book;
    ASSERT_TRUE(book.open(path, &error)) << error.toStdString();
    EXPECT_EQ(book.cell("B3"), "Справка за издадени лекарствени протоколи");
    EXPECT_EQ(book.cell("K6"), "МКБ");
    EXPECT_EQ(book.cell("A7"), "1");
    EXPECT_EQ(book.cell("B7"), "0041011234");
    EXPECT_EQ(book.cell("F7"), "101");
    EXPECT_EQ(book.cell("H7"), "301");
    EXPECT_EQ(book.cell("I7"), "AB123");
    EXPECT_EQ(book.cell("J7"), "Аспирин");
    EXPECT_EQ(book.cell("K7"), "J45");  // the code alone, as text
    EXPECT_EQ(book.cell("A8"), "2");
    EXPECT_EQ(book.cell("H8"), "302");
    // The headings stand in row 6 and the two protocols in rows 7 and 8, with nothing written
    // below them.
    EXPECT_EQ(book.lastRow(), 8);
    EXPECT_EQ(writer.sheet(0).text("G7"), "01.02.2026");
}

TEST_F(DrugProtocolsTest, WindowKeepsTheLastListAndExportsHeadingsOnlyBeforeAnyList)
{
    protocol(1, kFrom, 1, diag);
    exam(1, 1, none);
    commit();

    auto* first = new TSprMedProt(dm.SanvoroDB, dm.MedPrQu.sql(), nullptr, kFrom);
    // Exports before any list was made. The heading row 6 must then be the last row of the
    // workbook.
    first->findChild<QPushButton*>("BitBtn3")->click();
    office::Workbook book;
    ASSERT_TRUE(book.open(opened));
    EXPECT_EQ(book.cell("A6"), "Пореден номер");
    EXPECT_EQ(book.lastRow(), 6);

    first->findChild<QDateEdit*>("DateTimePicker2")->setDate(kTo);
    first->findChild<QPushButton*>("BitBtn1")->click();
    EXPECT_EQ(first->findChild<QTableView*>("DBGrid1")->model()->rowCount(), 1);
    // The first window is gone before the second is built, so the rows shown next can only come
    // from what the class keeps, not from a living window.
    delete first;

    // A new window shows the rows of the last list and exports them.
    TSprMedProt second(dm.SanvoroDB, dm.MedPrQu.sql(), nullptr, kFrom);
    const auto* model = second.findChild<QTableView*>("DBGrid1")->model();
    // BitBtn1 has not been pressed in this window; the row is there from construction on.
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->headerData(7, Qt::Horizontal).toString(), "Код лекарство");
    EXPECT_EQ(model->index(0, 5).data().toString(), "01.02.2026");
    second.findChild<QPushButton*>("BitBtn3")->click();
    ASSERT_TRUE(book.open(opened));
    EXPECT_EQ(book.cell("H7"), "301");
}

}  // namespace
