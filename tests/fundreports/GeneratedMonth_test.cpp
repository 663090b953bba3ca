// The whole report on the benchmark's generated practice, made small: both months written, valid against the
// report's schema and read back with one record per signed sheet, its values as stored.

#include <QXmlStreamReader>

#include "bench/PracticeData.h"
#include "fundreports/ReportFixture.h"
#include "platform/text/Cp1251.h"

namespace quorvel::test {
namespace {

using bench::ReportPractice;
using fundreports::MonthReportWriter;
using fundreports::ReportFindings;
using fundreports::ReportMonth;

// Fills a fresh database with a small generated practice and gives the test an empty folder for
// the reports. The expected values come from the test's own query, not from the report code, so
// the two can disagree.
class GeneratedMonth : public MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        ReportPractice size;
        size.patients = 60;
        size.icdCodes = 300;
        size.drugs = 80;
        size.gpSheets = 240;
        size.specialistSheets = 120;
        bench::fillReportPractice(dm.SanvoroDB, size);
        folder = home.file(QStringLiteral("reports"));
        QDir().mkpath(folder);
        // Has to be the year the generated sheets are dated in, the same one the test passes to
        // ReportMonth::of.
        CommonVar.CurrentYear = ReportPractice::reportYear;
        CommonVar.DoctorRzok = QStringLiteral("22");
    }

    struct Sheet {
        QString number, egn, lead;
    };
    // The month's signed sheets as the database holds them, by number.
    QList<Sheet> storedSheets(const ReportMonth& month)
    {
        QList<Sheet> out;
        db::Transaction tra(dm.SanvoroDB, db::TransactionParams::report());
        db::Query q(dm.SanvoroDB, tra);
        // The date range is half open: the first day of the month is in, the first day of the next
        // is out. A sheet with PAT_SIGN NULL counts as signed, and the LEFT JOIN keeps sheets
        // without a leading diagnosis, whose lead then reads back empty. The order by number is
        // what lets the test compare by position.
        q.setSql(QStringLiteral("SELECT A.AMBULATLIST_NUM, P.EGN, K.MKB_CODE FROM AMBULATLIST A JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID "
                                "LEFT JOIN MKB_CODE K ON K.MKB_ID = A.LEAD_MKB WHERE A.OBSERV_DATA >= ? AND A.OBSERV_DATA < ? "
                                "AND (A.PAT_SIGN = 1 OR A.PAT_SIGN IS NULL) ORDER BY A.AMBULATLIST_NUM"));
        q.setParams({month.first, month.next});
        q.open();
        // Numbers are padded to six digits, 7 becoming "000007", because they are compared as text
        // with the file's NoAl.
        for (; !q.eof(); q.next())
            out.push_back({QStringLiteral("%1").arg(q.field(0).toInt(), 6, 10, QLatin1Char('0')), q.field(1).toString(), q.field(2).toString()});
        return out;
    }

    QString folder;
};

// Writes one month as a general practitioner and one as a specialist, checks each file against the
// schema, then reads it into Sheet records and compares them with the stored ones.
TEST_F(GeneratedMonth, BothMonthsAreValidAndReadBackSheetBySheet)
{
    struct Mode {
        bool specialist;
        int doctor, month;
    } modes[] = {{false, ReportPractice::gpDoctor, ReportPractice::gpMonth}, {true, ReportPractice::specialistDoctor, ReportPractice::specialistMonth}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.specialist ? "specialist" : "general practitioner");
        CommonVar.IsSpecialist = m.specialist;
        const ReportMonth month = ReportMonth::of(m.month, ReportPractice::reportYear);
        ReportFindings findings;
        MonthReportWriter writer(dm.SanvoroDB, findings);
        // The callback accepts the proposed name inside the test folder. Any other outcome ends
        // the test here, since everything below reads the written file.
        ASSERT_EQ(writer.run(month, m.doctor, [&](const QString& p) { return QDir(folder).filePath(p); }), MonthReportWriter::Outcome::Written)
            << writer.error().toStdString();
        const QByteArray file = readFile(writer.writtenPath());
        EXPECT_EQ(schemaErrors(file), QString());

        const QList<Sheet> stored = storedSheets(month);
        // Without this, a month with no sheets would let the comparison loop pass without
        // comparing anything.
        ASSERT_FALSE(stored.isEmpty());
        EXPECT_EQ(writer.sheetCount(), stored.size());
        QList<Sheet> read;
        QStringList elements;
        // EGN and MKB are taken only inside Patient and MainDiag; the same element names elsewhere
        // in a sheet must not overwrite the values.
        bool inPatient = false, inMainDiag = false;
        QXmlStreamReader xml(file);
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement) {
                if (xml.name() == QLatin1String("Patient")) inPatient = false;
                if (xml.name() == QLatin1String("MainDiag")) inMainDiag = false;
                continue;
            }
            if (token != QXmlStreamReader::StartElement) continue;
            const QString name = xml.name().toString();
            elements << name;
            // Each AmbList opens a new record and the later elements fill the last one, so the
            // reading relies on NoAl, EGN and MKB coming inside an AmbList. readElementText also
            // consumes the closing tag, so the loop does not meet it again.
            if (name == QLatin1String("AmbList")) read.push_back({});
            else if (name == QLatin1String("Patient")) inPatient = true;
            else if (name == QLatin1String("MainDiag")) inMainDiag = true;
            else if (name == QLatin1String("NoAl")) read.back().number = xml.readElementText();
            else if (inPatient && name == QLatin1String("EGN")) read.back().egn = xml.readElementText();
            else if (inMainDiag && name == QLatin1String("MKB")) read.back().lead = xml.readElementText();
        }
        // atEnd() is also true after a parse error, so a broken file would otherwise look like a
        // short one.
        ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        ASSERT_EQ(read.size(), stored.size());
        // Records are paired by position, which holds only if the file lists its sheets in
        // ascending number, as the query does.
        for (qsizetype i = 0; i < read.size(); ++i) {
            SCOPED_TRACE(stored[i].number.toStdString());
            EXPECT_EQ(read[i].number, stored[i].number);
            EXPECT_EQ(read[i].egn, stored[i].egn);
            EXPECT_EQ(read[i].lead, stored[i].lead);
        }
        // The generated month holds every kind of issued document the practice's sheets carry.
        for (const char* e : {"VSDSIMPConsult", "LKK", "TalonTELK", "HospNapr", "MDD", "Imun"})
            EXPECT_TRUE(elements.contains(QLatin1String(e))) << e;
        // These elements must appear for the general practitioner and be absent for the
        // specialist; the next loop expects the reverse.
        for (const char* e : {"SIMPConsult", "HList", "Rp"})
            EXPECT_EQ(elements.contains(QLatin1String(e)), !m.specialist) << e;
        for (const char* e : {"SIMPList", "Procedure"})
            EXPECT_EQ(elements.contains(QLatin1String(e)), m.specialist) << e;
    }
}

}  // namespace
}  // namespace quorvel::test
