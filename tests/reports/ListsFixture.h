#pragma once
// A main database with a logged-in doctor, patients and examination sheets given column by column, for the
// workbooks of the regional health centre, the fund and the ambulatory journal. Written files are opened with
// the program's reader; the desktop's spreadsheet program is replaced by a recorder.

#include <QDir>
#include <QVariantMap>

#include "platform/core/Folders.h"
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"
#include "reports/RczFixture.h"

namespace quorvel::test {

class ListsTest : public RczTest {
protected:
    void SetUp() override
    {
        RczTest::SetUp();
        office::WorkbookWriter::setOpener([this](const QString& p) {
            opened << p;
            return true;
        });
        run(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (7, 'doc')"), {});
    }
    void TearDown() override
    {
        office::WorkbookWriter::setOpener({});
        RczTest::TearDown();
    }

    // The doctor of user 7 (PROFF_ID 1) with the given columns besides the names; speciality by its code.
    void doctor(const QVariantMap& columns = {}, const QString& speciality = QStringLiteral("0105"))
    {
        QVariantMap c{{"PROFF_ID", 1},
                      {"USER_ID", 7},
                      {"FIRST_NAME", QStringLiteral("Иван")},
                      {"SECOND_NAME", QStringLiteral("Петров")},
                      {"FAMILI_NAME", QStringLiteral("Иванов")},
                      {"PROFF_EGN", QStringLiteral("7001011234")},
                      {"UNIC_DOC_ID", QStringLiteral("1234567890")},
                      {"REG_PROFF_NUM", QStringLiteral("2201123456")}};
        if (!speciality.isEmpty()) {
            run(QStringLiteral("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE) VALUES (99901, ?)"), {speciality});
            c.insert("SIMP_ID", 99901);
        }
        for (auto it = columns.begin(); it != columns.end(); ++it) c.insert(it.key(), it.value());
        insert(QStringLiteral("DOCTORS"), c);
    }

    int person(const QVariantMap& columns = {})
    {
        ++patients;
        QVariantMap c{{"PATIENT_ID", patients},
                      {"EGN", QStringLiteral("85010112%1").arg(patients, 2, 10, QLatin1Char('0'))},
                      {"NAME", QStringLiteral("Мария")},
                      {"SECOND_NAME", QStringLiteral("Петрова")},
                      {"FAMILI_NAME", QStringLiteral("Иванова")},
                      {"SEX", QStringLiteral("Ж")},
                      {"BORN_DATE", QDate(1985, 1, 1)}};
        for (auto it = columns.begin(); it != columns.end(); ++it) c.insert(it.key(), it.value());
        insert(QStringLiteral("PATIENT"), c);
        return patients;
    }

    // A sheet of the patient on the day; its number is 100 + its key unless given.
    int sheet(int patientId, const QDate& day, const QVariantMap& columns = {})
    {
        ++sheets;
        QVariantMap c{{"AMBULLIST_ID", sheets}, {"PATIENT_ID", patientId}, {"OBSERV_DATA", day},
                      {"AMBULATLIST_NUM", 100 + sheets}};
        for (auto it = columns.begin(); it != columns.end(); ++it) c.insert(it.key(), it.value());
        insert(QStringLiteral("AMBULATLIST"), c);
        return sheets;
    }

    void insert(const QString& table, const QVariantMap& columns)
    {
        QStringList names, marks;
        QVariantList values;
        for (auto it = columns.begin(); it != columns.end(); ++it) {
            names << it.key();
            marks << QStringLiteral("?");
            values << it.value();
        }
        run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(", "), marks.join(", ")), values);
    }

    office::Workbook readBack(const QString& path)
    {
        office::Workbook book;
        QString error;
        EXPECT_TRUE(book.open(path, &error)) << error.toStdString();
        return book;
    }

    // Every file in the export folder (the user-data folder).
    QStringList exportedFiles() const
    {
        return QDir(Folders::userDataDir()).entryList(QDir::Files | QDir::Hidden);
    }

    static QVariant nullInt() { return QVariant(QMetaType(QMetaType::Int)); }
    static QVariant nullText() { return QVariant(QMetaType(QMetaType::QString)); }

    QStringList opened;
};

}  // namespace quorvel::test
