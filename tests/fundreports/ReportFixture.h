#pragma once
// A practice for the monthly report's tests: a fresh main database with one doctor, patients and sheets made to
// measure, the report's file read back, and a check of the file against our own schema of the report.

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <QDate>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>

#include "BuildInfo.h"
#include "fixtures/MainDatabaseTest.h"
#include "fundreports/MonthReport.h"
#include "fundreports/MsgBoard.h"

namespace quorvel::test {

// The schema of the report file, beside the other fixtures.
inline QString reportSchemaPath()
{
    // From the source folder: __FILE__ may be a path relative to wherever the compiler ran.
    return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/fixtures/MonthReport.xsd");
}

inline void collectSchemaMessage(void* ctx, const char* fmt, ...)
{
    char line[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    *static_cast<QString*>(ctx) += QString::fromUtf8(line);
}

// libxml2's verdict on a report file: empty when it is well-formed and valid, else the parser's messages.
inline QString schemaErrors(const QByteArray& file)
{
    QString errors;
    const QByteArray xsd = QFile::encodeName(reportSchemaPath());
    xmlSchemaParserCtxtPtr pctx = xmlSchemaNewParserCtxt(xsd.constData());
    xmlSchemaSetParserErrors(pctx, collectSchemaMessage, collectSchemaMessage, &errors);
    xmlSchemaPtr schema = xmlSchemaParse(pctx);
    xmlSchemaFreeParserCtxt(pctx);
    if (!schema) return QStringLiteral("schema not read: ") + errors;
    xmlDocPtr doc = xmlReadMemory(file.constData(), static_cast<int>(file.size()), "report.xml", nullptr, XML_PARSE_NONET);
    if (!doc) {
        xmlSchemaFree(schema);
        return QStringLiteral("not well-formed");
    }
    xmlSchemaValidCtxtPtr vctx = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidErrors(vctx, collectSchemaMessage, collectSchemaMessage, &errors);
    const int rc = xmlSchemaValidateDoc(vctx, doc);
    xmlSchemaFreeValidCtxt(vctx);
    xmlFreeDoc(doc);
    xmlSchemaFree(schema);
    if (rc != 0 && errors.isEmpty()) errors = QStringLiteral("invalid (%1)").arg(rc);
    return errors;
}

class ReportTest : public MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE) VALUES (1, '00')");
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE) VALUES (2, '05')");
        folder = home.file(QStringLiteral("reports"));
        QDir().mkpath(folder);
    }

    // The logged-in doctor (key 3), each column given or the fixture's own; a null QVariant stores NULL.
    void seedDoctor(const QVariantMap& over = {})
    {
        QVariantMap d{{"REG_PROFF_NUM", QStringLiteral("2300000001")},
                      {"PRACTIC_NAME", QStringLiteral("ИППМП \"Здраве\" & син <1>")},
                      {"UNIC_DOC_ID", QStringLiteral("0123456789")},
                      {"PROFF_EGN", QStringLiteral("7001011234")},
                      {"FIRST_NAME", QStringLiteral("Мария")},
                      {"SECOND_NAME", QStringLiteral("Иванова")},
                      {"FAMILI_NAME", QStringLiteral("Петрова")},
                      {"SIMP_ID", 1}};
        for (auto it = over.begin(); it != over.end(); ++it) d[it.key()] = it.value();
        insert("DOCTORS", {{"PROFF_ID", 3}}, d);
        CommonVar.DoctorId = 3;
    }

    int addPatient(const QString& egn)
    {
        const int id = ++lastPatient;
        insert("PATIENT", {{"PATIENT_ID", id}, {"EGN", egn}, {"NAME", QStringLiteral("Иван")}}, {});
        return id;
    }

    // A registered patient of the doctor's fund region "22" with every value the record checks ask for, and the
    // code-list row kCleanDiagnosis: a sheet of it with LEAD_MKB = kCleanDiagnosis adds no board line in a general
    // practitioner's month.
    static constexpr int kCleanDiagnosis = 1;
    int addCleanPatient(const QString& egn)
    {
        if (!peekAt(dbPath, QStringLiteral("SELECT COUNT(*) FROM MKB_CODE WHERE MKB_ID = ?"), {kCleanDiagnosis}).toInt())
            execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (?, 'J06.9', ?, ?)",
                    {kCleanDiagnosis, QStringLiteral("Остра инфекция на горните дихателни пътища"), QStringLiteral("Д")});
        CommonVar.DoctorRzok = QStringLiteral("22");
        const int id = ++lastPatient;
        insert("PATIENT", {{"PATIENT_ID", id}, {"EGN", egn}},
               {{"NAME", QStringLiteral("Иван")}, {"SECOND_NAME", QStringLiteral("Петров")}, {"FAMILI_NAME", QStringLiteral("Иванов")},
                {"LOC_RZOK", QStringLiteral("22")}, {"HELT_REGION", QStringLiteral("01")}, {"PAT_ACTIV", 1}});
        return id;
    }

    // A sheet of a clean patient that adds no board line in either mode: the main diagnosis kCleanDiagnosis, a
    // primary consultation in the practice on the referral of kCleanReferrer. The file holds for it, after its
    // diagnoses, sheetTexts(), in a specialist's month cleanReferral(), then cleanVisit().
    static constexpr int kCleanReferrer = 1;
    void addCleanSheet(int patient, int number, const QDate& date, const QVariantMap& extra = {})
    {
        if (!peekAt(dbPath, QStringLiteral("SELECT COUNT(*) FROM OPL WHERE PROFF_ID = ?"), {kCleanReferrer}).toInt())
            execute("INSERT INTO OPL (PROFF_ID, UNIC_PROFF_NUM, REG_PROFF_NUM, CODE_SIMP) VALUES (?, '2000000001', '2200000001', '00')",
                    {kCleanReferrer});
        QVariantMap more{{"LEAD_MKB", kCleanDiagnosis}, {"AMBULAT_OBS", 1}, {"AMB_OBS_SUB", QStringLiteral("първичен")},
                         {"KONSULT_OBS", 1}, {"DOC_TYPE", QStringLiteral("3")}, {"OPL_NUM", QStringLiteral("42")},
                         {"VISIT_TYPE", QStringLiteral("1")}, {"NAPOPLDATA", QDate(2026, 2, 27)}, {"OPL_DOC_ID", kCleanReferrer}};
        for (auto it = extra.begin(); it != extra.end(); ++it) more[it.key()] = it.value();
        addSheet(patient, number, date, more);
    }
    static QString cleanReferral()
    {
        return QStringLiteral("<SIMPList>\r\n<PrimaryVisit>\r\n<VidNapr>1</VidNapr>\r\n<NoNapr>000042</NoNapr>\r\n<NaprFor>1</NaprFor>\r\n"
                              "<dateNapr>2026-02-27</dateNapr>\r\n<SendedFrom><PracticeCode>2200000001</PracticeCode>\r\n"
                              "<UIN>2000000001</UIN>\r\n<SIMPCode>00</SIMPCode>\r\n</SendedFrom>\r\n</PrimaryVisit>\r\n</SIMPList>\r\n");
    }
    static QString cleanVisit()
    {
        return QStringLiteral("<VisitFor>\r\n<Consult>1</Consult><Disp>0</Disp><RpHosp>0</RpHosp><LKKVisit>0</LKKVisit><Telk>0</Telk>"
                              "</VisitFor>\r\n<ExamType>11</ExamType>\r\n");
    }

    // A sheet of the doctor for patient with its anamnesis and objective condition (kSheetTexts in the file);
    // extra columns as given.
    static constexpr const char* kAnamnesis = "Кашлица";
    static constexpr const char* kCondition = "Добро";
    static QString sheetTexts() { return QStringLiteral("<Anamnesa>Кашлица</Anamnesa>\r\n<HState>Добро</HState>\r\n"); }
    void addSheet(int patient, int number, const QDate& date, const QVariantMap& extra = {})
    {
        QVariantMap more{{"ANAMNEZA", QString::fromUtf8(kAnamnesis)}, {"REAL_CONDIT", QString::fromUtf8(kCondition)}};
        for (auto it = extra.begin(); it != extra.end(); ++it) more[it.key()] = it.value();
        insert("AMBULATLIST",
               {{"AMBULLIST_ID", ++lastSheet}, {"PATIENT_ID", patient}, {"DOC_ID", 3}, {"AMBULATLIST_NUM", number},
                {"OBSERV_DATA", date}},
               more);
    }

    void insert(const char* table, QVariantMap row, const QVariantMap& more)
    {
        for (auto it = more.begin(); it != more.end(); ++it) row[it.key()] = it.value();
        QStringList marks(row.size(), QStringLiteral("?"));
        execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(QLatin1String(table), row.keys().join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                row.values());
    }

    // Runs the report of a month of 2026 into the folder under the proposed name (or the name given).
    fundreports::MonthReportWriter::Outcome runReport(int month, const QString& chosenName = {})
    {
        writer = std::make_unique<fundreports::MonthReportWriter>(dm.SanvoroDB, findings);
        return writer->run(fundreports::ReportMonth::of(month, 2026), CommonVar.DoctorId, [&](const QString& proposed) {
            return QDir(folder).filePath(chosenName.isEmpty() ? proposed : chosenName);
        });
    }

    static QByteArray bytes(const QString& path) { return readFile(path); }
    QStringList folderFiles() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QString folder;
    int lastPatient = 40, lastSheet = 100;
    fundreports::ReportFindings findings;
    std::unique_ptr<fundreports::MonthReportWriter> writer;
};

}  // namespace quorvel::test
