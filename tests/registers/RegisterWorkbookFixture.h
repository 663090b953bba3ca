#pragma once
// A practice for the register workbooks: the logged-in doctor with his speciality, code rows made on demand,
// patients and ambulatory sheets written by another workstation, and the export run with the board and the red
// label of a window, its workbook read back sheet by sheet.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStringList>

#include "fixtures/MainDatabaseTest.h"
#include "platform/core/Folders.h"
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"
#include "registers/RegisterWorkbooks.h"
#include "shell/BordMessage.h"

namespace quorvel::test {

inline QVariantMap cols(std::initializer_list<std::pair<const char*, QVariant>> l)
{
    QVariantMap m;
    for (const auto& [k, v] : l) m.insert(QString::fromLatin1(k), v);
    return m;
}

class RegisterWorkbookTest : public MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        execute("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (7, 'doctor')");
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (1, '0012', 'Обща медицина')");
        execute("INSERT INTO DOCTORS (PROFF_ID, USER_ID, FIRST_NAME, SECOND_NAME, FAMILI_NAME, UNIC_DOC_ID, "
                "REG_PROFF_NUM, SIMP_ID) VALUES (1, 7, 'Иван', 'Петров', 'Иванов', '1234567890', '2201111111', 1)");
        office::WorkbookWriter::setOpener([this](const QString& path) {
            opened << path;
            return true;
        });
        label.hide();
    }
    void TearDown() override
    {
        office::WorkbookWriter::setOpener({});
        MainDatabaseTest::TearDown();
    }

    registerexports::ExportSetup setup()
    {
        registerexports::ExportSetup s;
        s.db = &dm.SanvoroDB;
        s.userId = 7;
        s.workingYear = 2026;
        s.fund = QStringLiteral("22");
        s.board = &board;
        s.label = &label;
        s.excelRun = [this] { return dm.ExcelRun(); };
        return s;
    }

    // The key of a diagnosis code, made on first use.
    int mkb(const QString& code)
    {
        if (!mkbIds.contains(code))
            mkbIds.insert(code, execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (?, ?, 'Д') "
                                        "RETURNING MKB_ID",
                                        {9000 + int(mkbIds.size()), code})
                                    .toInt());
        return mkbIds.value(code);
    }
    // A row of a table with the given columns, every value bound; the key it got.
    QVariant insert(const QString& table, const QString& key, QVariantMap columns)
    {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
        return execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                           .arg(table, columns.keys().join(u','), marks.join(u','), key),
                       columns.values());
    }
    int person(const QString& egn, const QDate& born, QVariantMap columns = {})
    {
        columns.insert(QStringLiteral("PATIENT_ID"), nextPatient++);
        columns.insert(QStringLiteral("EGN"), egn);
        columns.insert(QStringLiteral("BORN_DATE"), born);
        if (!columns.contains(QStringLiteral("PAT_ACTIV"))) columns.insert(QStringLiteral("PAT_ACTIV"), 1);
        if (!columns.contains(QStringLiteral("LOC_RZOK"))) columns.insert(QStringLiteral("LOC_RZOK"), QStringLiteral("22"));
        return insert(QStringLiteral("PATIENT"), QStringLiteral("PATIENT_ID"), columns).toInt();
    }
    // An ambulatory sheet with its lead diagnosis (none for an empty code).
    int sheet(int patient, const QDate& date, int number, const QString& lead, QVariantMap columns = {})
    {
        columns.insert(QStringLiteral("AMBULLIST_ID"), nextSheet++);
        columns.insert(QStringLiteral("PATIENT_ID"), patient);
        columns.insert(QStringLiteral("OBSERV_DATA"), date);
        columns.insert(QStringLiteral("AMBULATLIST_NUM"), number);
        if (!lead.isEmpty()) columns.insert(QStringLiteral("LEAD_MKB"), mkb(lead));
        return insert(QStringLiteral("AMBULATLIST"), QStringLiteral("AMBULLIST_ID"), columns).toInt();
    }
    // A lab referral whose test slots hold (group code, sub-code) pairs; an empty pair leaves its slot empty.
    int labReferral(const std::vector<std::pair<QString, QString>>& tests)
    {
        QVariantMap columns{{QStringLiteral("NAP_ID"), nextReferral++}};
        for (size_t j = 0; j < tests.size(); ++j) {
            const auto& [group, sub] = tests[j];
            if (group.isEmpty() && sub.isEmpty()) continue;
            if (!group.isEmpty()) {
                const int id = insert(QStringLiteral("CODEOBSERVPACKET"), QStringLiteral("OBSERV_ID"),
                                      {{QStringLiteral("OBSERV_ID"), nextGroup++}, {QStringLiteral("OBSERV_CODE"), group}})
                                   .toInt();
                columns.insert(QStringLiteral("OBSERV_ID%1").arg(j + 1), id);
            }
            if (!sub.isEmpty()) columns.insert(QStringLiteral("OBS_SUB_CODE%1").arg(j + 1), sub);
        }
        return insert(QStringLiteral("MEDNAPRAVL"), QStringLiteral("NAP_ID"), columns).toInt();
    }

    // A sheet of the last written workbook, read back.
    office::Workbook read(const registerexports::ExportResult& r, int sheetIndex)
    {
        office::Workbook book;
        QString error;
        EXPECT_TRUE(book.open(r.path, sheetIndex, &error)) << error.toStdString();
        return book;
    }
    // Texts of one column from a row down to the last row of the sheet.
    static QStringList column(const office::Workbook& book, const char* letter, int from)
    {
        QStringList out;
        for (int r = from; r <= book.lastRow(); ++r) out << book.text(QString::fromLatin1(letter) + QString::number(r));
        return out;
    }
    // The files the exports left in the user-data folder.
    static QStringList exportedFiles()
    {
        return QDir(Folders::userDataDir()).entryList({QStringLiteral("*.xlsx"), QStringLiteral("*.tmp*")}, QDir::Files);
    }

    TBordMessage board;
    QLabel label;
    QStringList opened;
    QHash<QString, int> mkbIds;
    int nextPatient = 1, nextSheet = 1, nextReferral = 1, nextGroup = 1;
};

// The period of the examples: March 2026, working year 2026.
inline const QDate kFrom(2026, 3, 1);
inline const QDate kTo(2026, 3, 31);

}  // namespace quorvel::test
