#pragma once
// The practice of the log-in and of the fund's patient list, from the benchmarks' one generator of a practice's
// data (PracticeData.h): `patients` patients of a long history, of whom one in kRegisteredEvery is registered
// with the practice today (about 3,000 at 400,000), complete, so that no log-in repair has anything to mend; the
// code lists (the twelve tables the workstation cache mirrors) of a few thousand rows each; one experienced
// doctor user "doctor" with the password "2859", a GP record and an active period, the start windows switched off.
// Made with forced writes, as a practice's database is, once, and kept between runs (cachedDatabase).

#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

#include "PracticeData.h"
#include "fixtures/TestEnv.h"
#include "platform/core/PasswordHash.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"

namespace quorvel::bench {

inline constexpr int kLoginPracticeVersion = 4;  // raise when fillLoginPractice writes something else
inline constexpr int kLoginCodes = 3000;         // rows of each larger code list
inline constexpr int kRegisteredEvery = 133;
// Patient i (personal number patientEgn(i)) is registered with the practice; every other one left it long ago.
inline constexpr bool loginPatientRegistered(int i) { return i % kRegisteredEvery == 0; }
inline constexpr int loginPracticeRegistered(int patients) { return (patients + kRegisteredEvery - 1) / kRegisteredEvery; }

namespace detail {

inline QString listCode(const char* prefix, int i, int width)
{
    return QString::fromLatin1(prefix) + QStringLiteral("%1").arg(i, width, 10, QLatin1Char('0'));
}

// Inserts rows with one prepared statement; values(i) gives row i.
inline void fillTable(db::Database& db, db::Transaction& tra, const QString& sql, int rows,
                      const std::function<QVariantList(int)>& values)
{
    db::Query q(db, tra);
    q.setSql(sql);
    for (int i = 0; i < rows; ++i) {
        q.setParams(values(i));
        q.open();
    }
    q.close();
}

}  // namespace detail

// beforeFill changes the fresh database before any row is written (an older version's structure, say).
inline void fillLoginPractice(const QString& path, int patients, const std::function<void(db::Database&)>& beforeFill = {})
{
    using detail::fillTable;
    using detail::listCode;
    // In capitals, as the program stores names (and as the examination window's name search looks them up).
    static const char* const kNames[] = {"ИВАН", "МАРИЯ", "ГЕОРГИ", "ЕЛЕНА", "ДИМИТЪР", "ЙОРДАНКА", "ПЕТЪР", "НАДЕЖДА"};
    static const char* const kFamilies[] = {"ПЕТРОВ", "ИВАНОВА", "ГЕОРГИЕВ", "ДИМИТРОВА", "СТОЯНОВ", "НИКОЛОВА"};
    db::createDatabaseFromScript(path, test::schemaScript(QStringLiteral("main")));
    db::Database db;
    db.connect(path);
    if (beforeFill) beforeFill(db);
    db::Transaction tra(db);
    const QDate reg(2015, 3, 1);
    fillTable(db, tra,
              "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, SEX, BORN_DATE, REG_DATE, PAT_ACTIV, ZOSL) "
              "VALUES (0, ?, ?, ?, ?, ?, ?, ?, 1)",
              patients, [&](int i) {
                  const QDate born = QDate(1940, 1, 1).addDays(i % 25000);
                  return QVariantList{patientEgn(i), QString::fromUtf8(kNames[i % 8]),
                                      QString::fromUtf8(kFamilies[i % 6]), i % 2 ? QStringLiteral("Ж") : QStringLiteral("М"),
                                      born, reg, loginPatientRegistered(i) ? 1 : 0};
              });
    fillTable(db, tra, "INSERT INTO MKB_GROUP (GROUP_ID, GROUP_NAME, IN_GROUP, ACTIVE_GR) VALUES (0, ?, 0, 'Д')", 100,
              [](int i) { return QVariantList{QStringLiteral("Група %1").arg(i)}; });
    fillTable(db, tra,
              "INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, GROUP_ID, ACTIVE_MKB) "
              "VALUES (0, ?, ?, (SELECT MIN(GROUP_ID) FROM MKB_GROUP), 'Д')",
              kLoginCodes, [](int i) {
                  return QVariantList{listCode("A", i, 4), QStringLiteral("Заболяване с дълго описателно име номер %1").arg(i)};
              });
    fillDrugs(db, tra, kLoginCodes);
    fillTable(db, tra,
              "INSERT INTO MKB_MED_RELATION (MKB_ID, MED_ID, MKB, NZOK_COD) VALUES ("
              "(SELECT MKB_ID FROM MKB_CODE WHERE MKB_CODE = ?), (SELECT MED_ID FROM MEDLIST WHERE NZOK_COD = ?), ?, ?)",
              kLoginCodes,
              [](int i) { return QVariantList{listCode("A", i, 4), listCode("M", i, 5), listCode("A", i, 4), listCode("M", i, 5)}; });
    fillTable(db, tra, "INSERT INTO CODECOMMONPROGRAMS (COMMPROG_ID, COMMPROG_CODE, COMMPROG_NAME) VALUES (0, ?, ?)",
              kLoginCodes, [](int i) { return QVariantList{listCode("C", i, 5), QStringLiteral("Програма %1").arg(i)}; });
    fillTable(db, tra,
              "INSERT INTO CODESPECIALPROGRAMS (SPECIALPROG_ID, SPECIALPROG_CODE, SPECIALPROG_NAME, SPECIALPROG_MKB) "
              "VALUES (0, ?, ?, ?)",
              kLoginCodes, [](int i) {
                  return QVariantList{listCode("S", i, 5), QStringLiteral("Специална програма %1").arg(i), listCode("A", i, 4)};
              });
    fillTable(db, tra,
              "INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE, IMMUNPROG_NAME, ENABLED_YN) VALUES (0, ?, ?, 'Д')",
              kLoginCodes, [](int i) { return QVariantList{listCode("I", i, 5), QStringLiteral("Имунизация %1").arg(i)}; });
    fillTable(db, tra, "INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE, PROCEDURE_NAME) VALUES (0, ?, ?)",
              kLoginCodes, [](int i) { return QVariantList{listCode("P", i, 5), QStringLiteral("Процедура %1").arg(i)}; });
    fillTable(db, tra, "INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (0, ?, ?)", kLoginCodes,
              [](int i) { return QVariantList{listCode("", i, 6), QStringLiteral("Специалност %1").arg(i)}; });
    fillTable(db, tra, "INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN) VALUES (0, ?, ?, 'Д')",
              kLoginCodes, [](int i) { return QVariantList{listCode("O", i, 5), QStringLiteral("Изследване %1").arg(i)}; });
    fillTable(db, tra, "INSERT INTO RZOKCODES (RZOK_ID, RZOK_COD, RZOK_NAME) VALUES (0, ?, ?)", 100,
              [](int i) { return QVariantList{listCode("", i, 2), QStringLiteral("РЗОК %1").arg(i)}; });
    fillTable(db, tra, "INSERT INTO HEALTREGCODES (HELT_REG_ID, HELT_REG_COD, HELT_REG_NAME) VALUES (0, ?, ?)", 100,
              [](int i) { return QVariantList{listCode("", i, 2), QStringLiteral("Здравен район %1").arg(i)}; });

    db::Query q(db, tra);
    q.setSql("INSERT INTO USERS (USER_ID, USER_NAME, U_PASSWORD) VALUES (0, ?, ?) RETURNING USER_ID");
    q.setParams({QStringLiteral("doctor"), hashPassword(QStringLiteral("2859"))});
    q.open();
    const int user = q.field(0).toInt();
    q.close();
    q.setSql("INSERT INTO DOCTORS (PROFF_ID, USER_ID, FIRST_NAME, SECOND_NAME, FAMILI_NAME, UNIC_DOC_ID, SIMP_ID) "
             "VALUES (0, ?, ?, ?, ?, ?, (SELECT DOCT_ID FROM CODEDOCTORS WHERE DOCT_CODE = ?))");
    q.setParams({user, QStringLiteral("Мария"), QStringLiteral("Иванова"), QStringLiteral("Петрова"), QVariant(),
                 QStringLiteral("000000")});
    q.open();
    q.close();
    q.setSql("INSERT INTO PERIODS (PERIOD_ID, PERIOD_STATUS) VALUES (0, ?)");
    q.setParams({QStringLiteral("активен")});
    q.open();
    q.close();
    q.setSql("UPDATE COMMONDATA SET OLD_USER = NULL, StopShowWindow = 1");
    q.open();
    q.close();
    tra.commit();
    db.disconnect();
}

// A copy of the practice of that size kept in the bench cache, at path, readable by its owner only, for a
// benchmark to change as it likes.
inline void copyLoginPractice(int patients, const QString& path)
{
    const QString cached = cachedDatabase(QStringLiteral("login-%1").arg(patients), kLoginPracticeVersion,
                                          [patients](const QString& p) { fillLoginPractice(p, patients); });
    QFile::remove(path);
    if (!QFile::copy(cached, path)) throw std::runtime_error("cannot copy the generated practice");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// The objects on PATIENT that the previous versions of the program did not make yet, newest last: the first names
// as the examination window searches them (the column, the function that makes a name so, the trigger that keeps the
// column) and the indexes of the searched names and of the month's lists. An older practice's database lacks them all;
// the log-in's upgrade makes them.
inline const QStringList& olderPracticeIndexes()
{
    static const QStringList names{QStringLiteral("IX_PATIENT_NAME_NORM"),       QStringLiteral("IX_PATIENT_BORN_DATE"),
                                   QStringLiteral("IX_PATIENT_OSCHECK_TRY"),     QStringLiteral("IX_PATIENT_DISPANS_SET"),
                                   QStringLiteral("IX_PATIENT_REGISTERED_BORN"), QStringLiteral("IX_PATIENT_REGISTERED_SINCE"),
                                   QStringLiteral("IX_PATIENT_MATERNAL_OPEN"),   QStringLiteral("IX_PATIENT_CHILD_OPEN")};
    return names;
}
inline void dropNewerPatientObjects(db::Database& db)
{
    QStringList drops;
    for (const QString& index : olderPracticeIndexes()) drops << QStringLiteral("DROP INDEX ") + index;
    drops << QStringLiteral("DROP TRIGGER PATIENT_NAME_NORM") << QStringLiteral("DROP FUNCTION NORMAL_NAME")
          << QStringLiteral("ALTER TABLE PATIENT DROP NAME_NORM");
    for (const QString& sql : drops) {
        db::Transaction tra(db);
        db.executeImmediate(tra, sql);
        tra.commit();
    }
}

inline constexpr int kOlderPracticeVersion = 1;  // raise when the older practice is made otherwise

// The log-in's practice of that size as an older version of the program left it: its patients written into a
// database without the newer objects on PATIENT (dropNewerPatientObjects), forced writes on; made once and kept.
inline QString olderPracticeFile(int patients)
{
    return cachedDatabase(QStringLiteral("older-%1").arg(patients), kOlderPracticeVersion,
                          [patients](const QString& p) { fillLoginPractice(p, patients, dropNewerPatientObjects); });
}

// A copy of it at path, for a benchmark to upgrade.
inline void copyOlderPractice(int patients, const QString& path)
{
    const QString cached = olderPracticeFile(patients);
    QFile::remove(path);
    if (!QFile::copy(cached, path)) throw std::runtime_error("cannot copy the generated practice");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace quorvel::bench
