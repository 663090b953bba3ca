#pragma once
// The one generator of a practice's data that the benchmarks fill their databases from: the ICD-10 codes with
// names made of real words, in the order and grouping of the real list, so that searches and cache refills meet
// text of realistic length and spread.

#include "BuildInfo.h"
#include <QChar>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLatin1Char>
#include <QString>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <iterator>
#include <vector>

#include <QDate>
#include <QElapsedTimer>
#include <QTime>

#include "fixtures/TestEnv.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel::bench {

inline constexpr int kFullIcdCodes = 12000;

// The fund's drug list as the benchmarks write it, every column filled: row i is drug number i (codes "M" and
// "N" with five digits, a numbered trade name); every tenth row, from row 0, is no longer active.
inline constexpr const char* kDrugInsert =
    "INSERT INTO MEDLIST (MED_ID, NZOK_COD, ATC, INTER_NAME, SELL_NAME, QUANT_MED_MAT, PACK, MED_FORM, "
    "PAY_NZOK_LEVEL, PREDPIS, MAX_PRICE, ACTIVE_MED, SINGLERP, PREDPIS_GROUP) VALUES (0, ?, ?, ?, ?, '500 mg', '30', "
    "'таблетки', '100', 'по 1 таблетка 3 пъти дневно', '12.50', ?, '0', NULL)";
inline QString drugCode(int i) { return QStringLiteral("M%1").arg(i, 5, 10, QLatin1Char('0')); }
inline QVariantList drugRow(int i)
{
    return {drugCode(i), QStringLiteral("N%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("Вещество %1").arg(i),
            QStringLiteral("Търговско име на лекарство %1").arg(i), i % 10 ? QStringLiteral("Д") : QStringLiteral("Н")};
}
// The rows that hold this many active drugs.
inline constexpr int drugRowsFor(int active) { return active + (active + 8) / 9; }
// Writes rows drugs in tra.
inline void fillDrugs(db::Database& db, db::Transaction& tra, int rows)
{
    db::Query q(db, tra);
    q.setSql(QString::fromUtf8(kDrugInsert));
    for (int i = 0; i < rows; ++i) {
        q.setParams(drugRow(i));
        q.open();
    }
    q.close();
}

inline const char* const kNouns[] = {"Хипертония", "Бронхит",   "Артроза",  "Гастрит",   "Дерматит",  "Колит",  "Нефрит",
                                     "Миокардит",  "Тонзилит",  "Синузит",  "Пневмония", "Анемия",    "Язва",   "Невралгия",
                                     "Мигрена",    "Тиреоидит", "Хепатит",  "Цистит",    "Фарингит",  "Отит",   "Конюнктивит",
                                     "Остеопороза", "Кардиомиопатия", "Полиневропатия", "Стенокардия", "Тахикардия"};
inline const char* const kAdjectives[] = {"остър", "хроничен", "вторичен", "първичен", "рецидивиращ", "алергичен", "вирусен",
                                          "бактериален", "токсичен", "дегенеративен", "есенциален", "вроден"};
inline const char* const kQualifiers[] = {"неуточнен", "с усложнения", "без усложнения", "на лявата страна",
                                          "на дясната страна", "двустранен", "при деца", "в бременността", "с обостряне",
                                          "некласифициран другаде"};

struct IcdCode {
    QString code;  // A00.0 ... in order
    QString name;
    int group;     // 0 for the codes of letter A, 1 for B ...
};

// The i-th code of the generated list: a thousand codes a letter.
inline IcdCode icdCode(int i)
{
    const int letter = i / 1000, number = (i / 10) % 100, sub = i % 10;
    return {QStringLiteral("%1%2.%3").arg(QChar(u'A' + letter)).arg(number, 2, 10, QLatin1Char('0')).arg(sub),
            QString::fromUtf8(kNouns[(i / 7) % std::size(kNouns)]) + QLatin1Char(' ') +
                QString::fromUtf8(kAdjectives[(i / 3) % std::size(kAdjectives)]) + QStringLiteral(", ") +
                QString::fromUtf8(kQualifiers[i % std::size(kQualifiers)]),
            letter};
}

// The i-th patient's personal number: distinct for every i below 100,000,000.
inline QString patientEgn(int i) { return QStringLiteral("%1").arg(7000000000LL + i * 7LL, 10, 10, QLatin1Char('0')); }

// A generated database kept between runs, so that a large practice is filled once:
// <folder>/<name>-g<version>-<schema>.fdb, the folder being QUORVEL_BENCH_CACHE, else the build folder's
// bench-cache, and <schema> a digest of the main schema script, so that a changed schema makes a new file. fill makes it at the path it is given
// when it is missing; the file takes its name only once fill returned, so a broken-off fill is never reused, and
// one that failed is removed. Raise
// version whenever the generator changes what it writes. The caller copies the file before changing it.
inline QString cachedDatabase(const QString& name, int version, const std::function<void(const QString&)>& fill)
{
    const QByteArray own = qgetenv("QUORVEL_BENCH_CACHE");
#ifdef QUORVEL_BENCH_CACHE_DIR
    const QString fallback = QStringLiteral(QUORVEL_BENCH_CACHE_DIR);
#else
    const QString fallback = QDir::tempPath() + QStringLiteral("/quorvel-bench");
#endif
    const QString folder = own.isEmpty() ? fallback : QString::fromLocal8Bit(own);
    QDir().mkpath(folder);
    QFile schema(QStringLiteral(QUORVEL_SOURCE_DIR "/data/schema/main.sql"));
    if (!schema.open(QIODevice::ReadOnly)) throw std::runtime_error("the main schema script cannot be read");
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(schema.readAll(), QCryptographicHash::Sha1).toHex().left(12));
    const QString path = QStringLiteral("%1/%2-g%3-%4.fdb").arg(folder, name).arg(version).arg(digest);
    if (QFileInfo::exists(path)) return path;
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    try {
        fill(partial);
    } catch (...) {
        QFile::remove(partial);  // a fill that failed leaves nothing behind (its attachments ended with it)
        throw;
    }
    if (!QFile::rename(partial, path)) return partial;
    return path;
}

// Copies the practice kept as name (made once: a fresh database from the schema scripts, filled by fill and
// timed) to path, readable by its owner only, for a benchmark to change as it likes.
inline void copyPractice(const QString& name, int version, const std::function<void(db::Database&)>& fill,
                         const QString& path)
{
    const QString cached = cachedDatabase(name, version, [&fill](const QString& p) {
        QElapsedTimer t;
        t.start();
        test::createTestDatabase(p);
        db::Database d;
        d.connect(p);
        fill(d);
        d.disconnect();
        std::printf("generated the practice in %.1f s\n", t.elapsed() / 1000.0);
    });
    if (!QFile::copy(cached, path)) throw std::runtime_error("cannot copy the generated practice");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// The first column of the first row the statement gives; nothing when it gives none.
inline QVariant firstValueOf(db::Database& db, db::Transaction& tra, const QString& sql, const QVariantList& params = {})
{
    db::Query q(db, tra);
    q.setSql(sql);
    q.setParams(params);
    q.open();
    const QVariant v = q.eof() || q.fieldCount() == 0 ? QVariant() : q.field(0);
    q.close();
    return v;
}

// The patients a practice of many years had who left it long ago: count of them, none registered (PAT_ACTIV 0), with
// no sheet and on no register, keys from firstKey on and personal numbers patientEgn(firstKey + i), names, birth dates
// from 1930 to 1989 (adults: no count of a report over every child born lately, registered or not, takes them in),
// addresses and registration dates of ordinary length. A list that reads the registered patients along an index
// passes them by; one that reads the register in storage order reads them all. Raise kPracticeHistoryVersion when
// it writes something else.
inline constexpr int kHistoryFirstKey = 50000000;
inline constexpr int kPracticeHistoryVersion = 2;
inline void addPracticeHistory(db::Database& db, int count, int firstKey = kHistoryFirstKey)
{
    test::executeImmediate(
        db, QStringLiteral(
                "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                "INSERT INTO PATIENT (PATIENT_ID, EGN, EGN_ENCH, NAME, SECOND_NAME, FAMILI_NAME, SEX, BORN_DATE, TOWN, STREET, "
                "STREET_NUM, PHONE, PAT_ACTIV, REG_DATE, END_REG_DATE, LOC_RZOK, ZOSL, DISPANS) VALUES (%2 + :I, "
                "LPAD(7000000000 + (%2 + :I) * 7, 10, '0'), 1, DECODE(MOD(:I, 6), 0, 'ИВАН', 1, 'МАРИЯ', 2, 'ГЕОРГИ', "
                "3, 'ЕЛЕНА', 4, 'ПЕТЪР', 'НАДЕЖДА'), 'ИВАНОВ', DECODE(MOD(:I, 4), 0, 'ПЕТРОВ', 1, 'ИВАНОВА', 2, "
                "'ГЕОРГИЕВ', 'ДИМИТРОВА'), IIF(MOD(:I, 2) = 0, 'М', 'Ж'), DATE '1930-01-01' + MOD(:I * 7919, 21900), "
                "'ПЛОВДИВ', 'УЛ. МАРИЦА', MOD(:I, 120) + 1, '0888' || LPAD(MOD(:I, 1000000), 6, '0'), 0, "
                "DATE '2000-01-01' + MOD(:I, 7000), DATE '2019-06-01', '22', 1, 0); I = I + 1; END END")
                .arg(count)
                .arg(firstKey));
}

// The cached practice at basePath with a history of former patients behind it (addPracticeHistory) that brings its
// register to `patients` patients in all; made once from a copy of basePath and kept as name. Copy it before
// writing to it.
inline QString practiceWithHistory(const QString& basePath, const QString& name, int version, int patients)
{
    const QString kept = QStringLiteral("%1-history%2-%3").arg(name).arg(kPracticeHistoryVersion).arg(patients);
    return cachedDatabase(kept, version, [&](const QString& p) {
        if (!QFile::copy(basePath, p)) throw std::runtime_error("a cached practice cannot be copied");
        QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner);
        db::Database db;
        db.connect(p);
        const int own = test::execute(db, "SELECT COUNT(*) FROM PATIENT").toInt();
        if (patients > own) addPracticeHistory(db, patients - own);
        db.disconnect();
    });
}

// The examination practice of bench_examsave and bench_serverexam: kExamPatients patients (EGNs by patientEgn,
// keys in that order), kExamSheets sheets over kExamYears years ending on the day it was made.
inline constexpr int kExamPatients = 100000;
inline constexpr int kExamSheets = 500000;
inline constexpr int kExamYears = 5;
inline constexpr int kExamPracticeVersion = 1;
// The examination practice: one doctor, an active period, one diagnosis, the patients and five years of sheets
// ending today (numbers from 1 within each year, every third sheet with a lead diagnosis).
inline void fillExamPractice(db::Database& db)
{
    db::Transaction tra(db);
    const int user = firstValueOf(db, tra, "INSERT INTO USERS (USER_ID, USER_NAME) VALUES (0, 'doc') RETURNING USER_ID").toInt();
    firstValueOf(db, tra,
        "INSERT INTO DOCTORS (PROFF_ID, USER_ID, REG_PROFF_NUM, LOC_RZOK, HELT_REG) VALUES (0, ?, '2300000001', '22', "
        "'07')",
        {user});
    firstValueOf(db, tra, "INSERT INTO PERIODS (PERIOD_ID, PERIOD_STATUS) VALUES (0, ?)", {QStringLiteral("активен")});
    const int mkb =
        firstValueOf(db, tra, "INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (0, 'J06.9', 'Д') RETURNING MKB_ID").toInt();
    std::vector<int> ids;
    {
        db::Query ins(db, tra);
        ins.setSql(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, PAT_ACTIV, ZOSL) "
                                  "VALUES (0, ?, ?, ?, 1, 1) RETURNING PATIENT_ID"));
        for (int i = 0; i < kExamPatients; ++i) {
            ins.setParams({patientEgn(i), QStringLiteral("Иван"), QStringLiteral("Петров") + QString::number(i % 1000)});
            ins.open();
            ids.push_back(ins.field(0).toInt());
            ins.close();
        }
    }
    db::Query ins(db, tra);
    ins.setSql(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, AMBULATLIST_NUM, LEAD_MKB) "
                              "VALUES (0, ?, ?, ?, ?)"));
    const QDate last = QDate::currentDate();
    const QDate first = last.addYears(-kExamYears);
    const qint64 days = first.daysTo(last) + 1;
    int year = 0, number = 0;
    for (int i = 0; i < kExamSheets; ++i) {
        const QDate d = first.addDays(qint64(i) * days / kExamSheets);
        if (d.year() != year) year = d.year(), number = 0;
        ins.setParams({ids[static_cast<size_t>((i * 7919LL) % kExamPatients)], d, ++number, i % 3 == 0 ? QVariant(mkb) : QVariant()});
        ins.open();
    }
    ins.close();
    firstValueOf(db, tra, "UPDATE COUNTERS SET AMBLIST_NUM = ?", {number});
    tra.commit();
}

// A practice's prescriptions: patients, their sheets and the prescriptions in the sheets' nine slots, one drug
// line each (drug keys 1 to drugs), all written with the keys given here in one transaction. Patient 1 is the
// patient with a long history: subjectSheets sheets of three prescriptions each, the first line of every one
// of them the drug subjectDrug; every other sheet holds two prescriptions. One more sheet (fullSheet) of one more
// patient with a registered prescription book holds nine prescriptions of three drug lines each, every line with
// its diagnosis and a drug of the fund's list, and a green prescription of three drugs.
inline constexpr int kPrescriptionPracticeVersion = 3;
struct PrescriptionPractice {
    int patients = 100000;
    int sheets = 500000;
    int prescriptions = 1000000;
    int drugs = 7000;
    int subjectSheets = 100;
    int subjectDrug = 1;
    // Far above the keys that other benchmarks add after the generated sheets.
    int fullSheet() const { return sheets + 500000; }
    int fullPatient() const { return patients + 1; }
};

inline void fillPrescriptionPractice(db::Database& database, const PrescriptionPractice& size)
{
    db::Transaction tra(database);
    db::Query patient(database, tra), line(database, tra), form(database, tra), sheet(database, tra);
    patient.setSql(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, PAT_ACTIV) VALUES (?, ?, ?, 1)"));
    for (int i = 1; i <= size.patients; ++i) {
        patient.setParams({i, patientEgn(i), QString::fromUtf8(kNouns[i % std::size(kNouns)])});
        patient.open();
    }
    patient.close();
    line.setSql(QStringLiteral("INSERT INTO RPMED (RPMED_ID, MED_ID, MKB_ID, PACK_NUM, SIGNATURE, DAYS, GENZAM) "
                               "VALUES (?, ?, NULL, 1, '1x1', ?, 0)"));
    form.setSql(QStringLiteral("INSERT INTO RPFORM (RPFORM_ID, FILL_DATE, MONTH_RECEPT, MED1_ID) VALUES (?, ?, ?, ?)"));
    sheet.setSql(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, FIRSTRC_ID, "
                                "SECONDRC_ID, THIRDRC_ID) VALUES (?, ?, ?, ?, ?, ?)"));
    const QDate start(2015, 1, 1);
    int next = 0;  // the last prescription written; its drug line has the same key
    const auto prescription = [&](int drug, const QDate& date) {
        ++next;
        line.setParams({next, drug, 10 + next % 50});
        line.open();
        form.setParams({next, date, next % 4 == 0 ? 1 : 0, next});
        form.open();
        return next;
    };
    for (int s = 1; s <= size.sheets; ++s) {
        const bool subject = s <= size.subjectSheets;
        const int owner = subject ? 1 : 2 + (s % (size.patients - 1));
        const QDate date = start.addDays(s % 3650);
        const int filled = subject ? 3 : (next + 2 <= size.prescriptions ? 2 : 0);
        QVariantList keys;
        for (int k = 0; k < 3; ++k) {
            if (k >= filled) {
                keys << QVariant();
                continue;
            }
            const int drug = subject && k == 0 ? size.subjectDrug : 1 + (next * 7919) % size.drugs;
            keys << prescription(drug, date);
        }
        sheet.setParams({s, owner, date, keys[0], keys[1], keys[2]});
        sheet.open();
    }
    line.close();
    form.close();
    sheet.close();

    // The full examination: its drugs and diagnoses under keys of their own, far above the lists' other keys.
    const QDate day(2024, 3, 5);
    patient.setSql(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, BORN_DATE, RP_BOOK_NUM, "
                                  "PAT_ACTIV) VALUES (?, ?, ?, ?, ?, ?, 1)"));
    patient.setParams({size.fullPatient(), patientEgn(size.fullPatient()), QStringLiteral("ИВАН"), QStringLiteral("ИВАНОВ"),
                       QDate(1960, 3, 6), QStringLiteral("1234567")});
    patient.open();
    patient.close();
    db::Query code(database, tra);
    code.setSql(QStringLiteral("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE) VALUES (?, ?)"));
    const char* const codes[] = {"E11.9", "J45.0", "K21.0"};
    for (int i = 0; i < 3; ++i) {
        code.setParams({900001 + i, QString::fromLatin1(codes[i])});
        code.open();
    }
    code.setSql(QStringLiteral("INSERT INTO MEDLIST (MED_ID, NZOK_COD, SELL_NAME, MED_FORM, ACTIVE_MED) VALUES (?, ?, ?, ?, ?)"));
    for (int i = 0; i < 27; ++i) {
        code.setParams({900001 + i, QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0')),
                        QStringLiteral("ЛЕКАРСТВО %1 mg").arg(10 * (i + 1)), QStringLiteral("film-coated tablet"),
                        QStringLiteral("Д")});
        code.open();
    }
    code.setSql(QStringLiteral("INSERT INTO RPMED (RPMED_ID, MED_ID, MKB_ID, PACK_NUM, SIGNATURE, DAYS, GENZAM) "
                               "VALUES (?, ?, ?, 2, 'по 1 таблетка сутрин и вечер', 30, 1)"));
    for (int i = 0; i < 27; ++i) {
        code.setParams({next + 1 + i, 900001 + i, 900001 + i % 3});
        code.open();
    }
    code.setSql(QStringLiteral("INSERT INTO RPFORM (RPFORM_ID, FILL_DATE, MONTH_RECEPT, MED1_ID, MED2_ID, MED3_ID, "
                               "PROTOK_NUM, PROTOK_DATE) VALUES (?, ?, ?, ?, ?, ?, 7, ?)"));
    QVariantList links;
    for (int k = 0; k < 9; ++k) {
        const int first = next + 1 + 3 * k;
        code.setParams({next + 28 + k, day, k % 2, first, first + 1, first + 2, QDate(2024, 1, 9)});
        code.open();
        links << next + 28 + k;
    }
    code.setSql(QStringLiteral("INSERT INTO GREENRECEPT (GRREP_ID, MEDECINE1, MEDECINE2, MEDECINE3, PACK1, PACK2, PACK3, "
                               "SIGNATURE1, SIGNATURE2, SIGNATURE3, NUMDAYS1, NUMDAYS2, NUMDAYS3, GENER_ZAM1, "
                               "GENER_ZAM2, GENER_ZAM3, MKB_ID) VALUES (0, 'DIAZEPAM', 'ALPRAZOLAM', 'TRAMADOL', "
                               "'2 (две) опаковки', '1 (една) опаковки', '3 (три) опаковки', '1x1', '1x2', '2x1', 30, 20, "
                               "10, 1, 0, NULL, 900001) RETURNING GRREP_ID"));
    code.open();
    const QVariant green = code.field(0);
    code.setSql(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, AMBULATLIST_NUM, OBSERV_DATA, FIRSTRC_ID, "
                               "SECONDRC_ID, THIRDRC_ID, FORTHRC_ID, FIFTHRC_ID, SIXTRC_ID, SEVENRC_ID, EITHRC_ID, "
                               "NINERC_ID, REP_NUM_1, REP_NUM_8, GREENRP_ID) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 101, 108, ?)"));
    code.setParams(QVariantList{size.fullSheet(), size.fullPatient(), size.fullSheet(), day} + links + QVariantList{green});
    code.open();
    code.close();
    tra.commit();
}

// The practice of the monthly report: the full ICD list, a drug list, 2,000 patients, a general practitioner's
// month (March of reportYear) of signed sheets with their documents, and a specialist's month (April) with
// incoming referrals and procedures, both in one database; visit purposes, immunisations, programme marks, ВСД
// referrals, commission documents and hospitalisation referrals on the months' sheets, and two earlier years of
// dispensary sheets that the secondary dispensary visits look back on. Raise kReportPracticeVersion when it changes.
inline constexpr int kReportPracticeVersion = 5;
struct ReportPractice {
    static constexpr int reportYear = 2026;
    static constexpr int gpMonth = 3, specialistMonth = 4;
    static constexpr int gpDoctor = 1, specialistDoctor = 2;
    int patients = 2000;
    int icdCodes = kFullIcdCodes;
    int drugs = 5000;
    int gpSheets = 3000;          // two diagnoses each
    int specialistSheets = 1500;  // incoming referral and two procedures each
};

// What the i-th sheet (from 0) of the general practitioner's month carries.
struct GpSheetDocuments {
    bool prescription, threeMonth, specialistReferral, labReferral, sickLeave;
};
inline GpSheetDocuments gpSheetDocuments(int i)
{
    // A two-drug prescription on every second sheet, every fifth of them for three months; a specialist referral
    // on every tenth, three laboratory tests on every eighth, sick leave on every twentieth.
    return {i % 2 == 0, i % 2 == 0 && (i / 2) % 5 == 0, i % 10 == 0, i % 8 == 0, i % 20 == 0};
}

inline void fillReportPractice(db::Database& database, const ReportPractice& size = {})
{
    db::Transaction tra(database);
    const auto run = [&](const QString& sql, const QVariantList& params) {
        db::Query q(database, tra);
        q.setSql(sql);
        q.setParams(params);
        q.open();
    };
    const auto many = [&](const QString& sql, int count, const std::function<QVariantList(int)>& row) {
        db::Query q(database, tra);
        q.setSql(sql);
        for (int i = 1; i <= count; ++i) {
            q.setParams(row(i));
            q.open();
        }
        q.close();
    };
    many(QStringLiteral("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (?, ?, ?, ?)"), size.icdCodes,
         [](int i) {
             const IcdCode c = icdCode(i - 1);
             return QVariantList{i, c.code, c.name, QStringLiteral("Д")};
         });
    many(QStringLiteral("INSERT INTO MEDLIST (MED_ID, NZOK_COD, SELL_NAME, PACK, ACTIVE_MED) VALUES (?, ?, ?, ?, 'Д')"), size.drugs,
         [](int i) {
             return QVariantList{i, QStringLiteral("%1").arg(10000 + i), QString::fromUtf8(kNouns[i % std::size(kNouns)]) +
                                                                               QStringLiteral(" %1 мг").arg(5 * (1 + i % 40)),
                                 QStringLiteral("%1 табл.").arg(10 * (1 + i % 6))};
         });
    run(QStringLiteral("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE) VALUES (1, '00')"), {});
    run(QStringLiteral("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE) VALUES (2, '05')"), {});
    many(QStringLiteral("INSERT INTO DOCTORS (PROFF_ID, REG_PROFF_NUM, PRACTIC_NAME, UNIC_DOC_ID, PROFF_EGN, FIRST_NAME, "
                        "SECOND_NAME, FAMILI_NAME, SIMP_ID, LOC_RZOK) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '22')"),
         2, [](int i) {
             return QVariantList{i, QStringLiteral("230000000%1").arg(i), QStringLiteral("Практика %1").arg(i),
                                 QStringLiteral("100000000%1").arg(i), QStringLiteral("600101000%1").arg(i),
                                 QStringLiteral("Мария"), QStringLiteral("Иванова"), QStringLiteral("Петрова"), i};
         });
    many(QStringLiteral("INSERT INTO OPL (PROFF_ID, UNIC_PROFF_NUM, REG_PROFF_NUM, CODE_SIMP) VALUES (?, ?, ?, '00')"), 50,
         [](int i) { return QVariantList{i, QStringLiteral("%1").arg(2000000000 + i), QStringLiteral("%1").arg(2200000000 + i)}; });
    many(QStringLiteral("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE, PROCEDURE_NAME) VALUES (?, ?, ?)"), 200,
         [](int i) { return QVariantList{i, QStringLiteral("%1.%2").arg(80 + i / 100).arg(i % 100, 2, 10, QLatin1Char('0')), QStringLiteral("Процедура %1").arg(i)}; });
    many(QStringLiteral("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME) VALUES (?, ?, ?)"), 20,
         [](int i) { return QVariantList{i, QStringLiteral("%1 група").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Изследвания %1").arg(i)}; });
    many(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, PAT_ACTIV, LOC_RZOK, TOWN, "
                        "STREET, STREET_NUM, HELT_REGION, BORN_DATE, SEX) VALUES (?, ?, ?, ?, ?, 1, '22', ?, ?, ?, ?, ?, ?)"),
         size.patients, [](int i) {
             return QVariantList{i, patientEgn(i), QStringLiteral("Иван"), QStringLiteral("Петров"),
                                 QStringLiteral("Иванов%1").arg(i % 100), QStringLiteral("София"),
                                 QStringLiteral("ул. \"Шипка\""), QString::number(1 + i % 90),
                                 QStringLiteral("%1").arg(1 + i % 20, 2, 10, QLatin1Char('0')), QDate(1940 + i % 80, 1 + i % 12, 1 + i % 28),
                                 i % 2 ? QStringLiteral("М") : QStringLiteral("Ж")};
         });

    db::Query sheet(database, tra), form(database, tra), line(database, tra), simp(database, tra), lab(database, tra);
    sheet.setSql(QStringLiteral(
        "INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, DOC_ID, AMBULATLIST_NUM, OBSERV_DATA, OBSERV_TIME, PAT_SIGN, "
        "AMBULAT_OBS, AMB_OBS_SUB, LEAD_MKB, ATTEND_MKB_1, ANAMNEZA, REAL_CONDIT, TERAPY, RECEPT_VISIT, FIRSTRC_ID, "
        "REP_NUM_1, CONSULT_SIMP, SIMP_NAP1_ID, SIMP_NUM_1, MED_NAP_1, OBSERV_YN, OBS_MED_NAP1_ID, NAP_OBSERV_1, "
        "ILL_LIST, HOSPLIST_NUM, NUMHOSP_DAY, HOSPIT_MKB, BOLLNICH_OT, BOLLNICH_DO, DOC_TYPE, OPL_NUM, VISIT_TYPE, "
        "NAPOPLDATA, OPL_DOC_ID, C_SIMP_1_ID, C_SIMP_2_ID, SPROC_NUM1, SPROC_NUM2) "
        "VALUES (?, ?, ?, ?, ?, ?, 1, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    form.setSql(QStringLiteral("INSERT INTO RPFORM (RPFORM_ID, FILL_DATE, MONTH_RECEPT, MED1_ID, MED2_ID) VALUES (?, ?, ?, ?, ?)"));
    line.setSql(QStringLiteral("INSERT INTO RPMED (RPMED_ID, MED_ID, MKB_ID, PACK_NUM, SIGNATURE, DAYS) VALUES (?, ?, ?, 2, '1x1', 30)"));
    simp.setSql(QStringLiteral("INSERT INTO NAP_TO_SIMP (SIMP_NAP_ID, NAP_DATE, MKB_ID, CONSULT_NO_DISP) VALUES (?, ?, ?, 1)"));
    lab.setSql(QStringLiteral("INSERT INTO MEDNAPRAVL (NAP_ID, NAP_NUM, NAP_DATE, PATIENT_ID, DOC_ID, AMBLIST_ID, MKB_ID, DOC_TYPE, "
                              "OBSERV_ID1, OBSERV_ID2, OBSERV_ID3, OBS_SUB_CODE1, OBS_SUB_CODE2, OBS_SUB_CODE3) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, '1', ?, ?, ?, ?, ?, ?)"));
    const QVariant none;
    int sheetId = 0, forms = 0, lines = 0, simps = 0, labs = 0;
    const auto addLab = [&](int patient, int doctor, const QDate& d, int mkb) {
        ++labs;
        const int g = 1 + labs % 18;
        lab.setParams({labs, labs, d, patient, doctor, sheetId + 1, mkb, g, g + 1, g + 2, QStringLiteral("%1").arg(10 + labs % 7),
                       QStringLiteral("%1").arg(20 + labs % 5), QStringLiteral("%1").arg(30 + labs % 3)});
        lab.open();
        return labs;
    };
    const auto addSheet = [&](int number, int doctor, const QDate& d, const QVariantList& rest) {
        QVariantList v{++sheetId, 1 + (sheetId * 7919) % size.patients, doctor, number, d,
                       QTime(8, 0).addSecs((number % 60) * 600), QStringLiteral("първичен"), 1 + (sheetId * 31) % size.icdCodes,
                       1 + (sheetId * 57) % size.icdCodes, QStringLiteral("Оплаквания от %1 дни.\nБез температура.").arg(number % 9),
                       QStringLiteral("Общо състояние: добро & стабилно."), QStringLiteral("Нереимбурсна:\nРеимбурсна:\n")};
        v += rest;
        sheet.setParams(v);
        sheet.open();
    };
    for (int i = 0; i < size.gpSheets; ++i) {
        const QDate d(ReportPractice::reportYear, ReportPractice::gpMonth, 1 + i % 31);
        const GpSheetDocuments docs = gpSheetDocuments(i);
        const int mkb = 1 + ((sheetId + 1) * 31) % size.icdCodes;
        QVariant rp, simpNap, labNap;
        if (docs.prescription) {
            const int first = ++lines, second = ++lines;
            line.setParams({first, 1 + (first * 13) % size.drugs, mkb});
            line.open();
            line.setParams({second, 1 + (second * 13) % size.drugs, mkb});
            line.open();
            form.setParams({++forms, d, docs.threeMonth ? 1 : 0, first, second});
            form.open();
            rp = forms;
        }
        if (docs.specialistReferral) {
            simp.setParams({++simps, d, mkb});
            simp.open();
            simpNap = simps;
        }
        if (docs.labReferral) labNap = addLab(1 + ((sheetId + 1) * 7919) % size.patients, ReportPractice::gpDoctor, d, mkb);
        addSheet(i + 1, ReportPractice::gpDoctor, d,
                 {docs.prescription ? QVariant(1) : none, rp, docs.prescription ? QVariant(forms) : none,
                  docs.specialistReferral ? QVariant(1) : none, simpNap, docs.specialistReferral ? QVariant(QStringLiteral("05")) : none,
                  docs.specialistReferral ? QVariant(simps) : none, docs.labReferral ? QVariant(1) : none, labNap,
                  docs.labReferral ? QVariant(labs) : none, docs.sickLeave ? QVariant(1) : none,
                  docs.sickLeave ? QVariant(100000 + i) : none, docs.sickLeave ? QVariant(5) : none,
                  docs.sickLeave ? QVariant(mkb) : none, docs.sickLeave ? QVariant(d) : none,
                  docs.sickLeave ? QVariant(d.addDays(4)) : none, none, none, none, none, none, none, none, none, none});
    }
    for (int i = 0; i < size.specialistSheets; ++i) {
        const QDate d(ReportPractice::reportYear, ReportPractice::specialistMonth, 1 + i % 30);
        const int mkb = 1 + ((sheetId + 1) * 31) % size.icdCodes;
        const QVariant labNap = i % 3 == 0 ? QVariant(addLab(1 + ((sheetId + 1) * 7919) % size.patients, ReportPractice::specialistDoctor, d, mkb)) : none;
        addSheet(i + 1, ReportPractice::specialistDoctor, d,
                 {none, none, none, none, none, none, none, labNap.isValid() ? QVariant(1) : none, labNap,
                  labNap.isValid() ? QVariant(labs) : none, none, none, none, none, none, none, QStringLiteral("3"),
                  QStringLiteral("%1").arg(i + 1), QStringLiteral("1"), d.addDays(-3), 1 + i % 50, 1 + i % 200,
                  1 + (i + 7) % 200, 1, 1});
    }
    sheet.close();
    form.close();
    line.close();
    simp.close();
    lab.close();

    // Visit purposes: a consultation on every third sheet, an adult or child prophylaxis on every seventh, a
    // secondary dispensary visit on every fifth, an immunisation on every eleventh.
    many(QStringLiteral("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE, IMMUNPROG_NAME) VALUES (?, ?, ?)"), 10,
         [](int i) { return QVariantList{900 + i, QStringLiteral("Q%1").arg(i), QStringLiteral("Имунизация %1").arg(i)}; });
    run(QStringLiteral("UPDATE AMBULATLIST SET KONSULT_OBS = 1 WHERE MOD(AMBULLIST_ID, 3) = 0"), {});
    run(QStringLiteral("UPDATE AMBULATLIST SET PROFILAKT_OBS = 1, NOT_DISPANS_18 = 1 WHERE MOD(AMBULLIST_ID, 7) = 1"), {});
    run(QStringLiteral("UPDATE AMBULATLIST SET PROFILAKT_OBS = 1, COMMPROG_NUM = '02' WHERE MOD(AMBULLIST_ID, 7) = 4"), {});
    run(QStringLiteral("UPDATE AMBULATLIST SET DISP_OBS = 1, AMB_OBS_SUB = ? WHERE MOD(AMBULLIST_ID, 5) = 2"), {QStringLiteral("вторичен")});
    run(QStringLiteral("UPDATE AMBULATLIST SET IMMUNTYPE_ID = 901 + MOD(AMBULLIST_ID, 10) WHERE MOD(AMBULLIST_ID, 11) = 0"), {});
    // A second immunisation on every twenty-second sheet, the maternal-health programme on every thirteenth.
    run(QStringLiteral("UPDATE AMBULATLIST SET IMMUNTYPE_ID1 = 901 + MOD(AMBULLIST_ID + 3, 10) WHERE MOD(AMBULLIST_ID, 22) = 0"), {});
    run(QStringLiteral("UPDATE AMBULATLIST SET COMMPROG_NUM = '01' WHERE MOD(AMBULLIST_ID, 13) = 6"), {});
    // Issued documents on the months' sheets: a referral for a highly specialised activity on every twelfth (every
    // fifth of them with a second one), a commission document with its coupon on every fifteenth, a
    // hospitalisation referral on every twenty-fifth.
    const int monthRows = sheetId;
    run(QStringLiteral("INSERT INTO NAP_TO_VSD (VSD_NAP_ID, NAP_DATE, MKB_ID, OBS_VSDCODE, BOLNICHNA, CONSULT_NO_DISP) "
                       "SELECT AMBULLIST_ID, OBSERV_DATA, LEAD_MKB, '88.77', MOD(AMBULLIST_ID, 2), 1 FROM AMBULATLIST "
                       "WHERE AMBULLIST_ID <= ? AND MOD(AMBULLIST_ID, 12) = 5"),
        {monthRows});
    run(QStringLiteral("INSERT INTO NAP_TO_VSD (VSD_NAP_ID, NAP_DATE, MKB_ID, OBS_VSDCODE, BOLNICHNA, CONSULT_NO_DISP) "
                       "SELECT ? + AMBULLIST_ID, OBSERV_DATA, ATTEND_MKB_1, '88.78', 0, 4 FROM AMBULATLIST "
                       "WHERE AMBULLIST_ID <= ? AND MOD(AMBULLIST_ID, 60) = 5"),
        {monthRows, monthRows});
    run(QStringLiteral("UPDATE AMBULATLIST SET VSD_NAP = 1, VSD_NAP1_ID = AMBULLIST_ID, SIMP_NUM_3 = '05', MED_NAP_3 = AMBULLIST_ID "
                       "WHERE AMBULLIST_ID <= ? AND MOD(AMBULLIST_ID, 12) = 5"),
        {monthRows});
    run(QStringLiteral("UPDATE AMBULATLIST SET VSD_NAP2_ID = ? + AMBULLIST_ID, SIMP_NUM_4 = '08', MED_NAP_4 = ? + AMBULLIST_ID "
                       "WHERE AMBULLIST_ID <= ? AND MOD(AMBULLIST_ID, 60) = 5"),
        {monthRows, monthRows, monthRows});
    run(QStringLiteral("UPDATE AMBULATLIST SET TALONTELK = 1, LKK_NUM = AMBULLIST_ID, LKK_SIMP_1 = '05', LKK_SIMP_2 = '00', "
                       "LKK_SIMP_4 = '08', REQUESTLKK = 1 WHERE AMBULLIST_ID <= ? AND MOD(AMBULLIST_ID, 15) = 7"),
        {monthRows});
    run(QStringLiteral("UPDATE AMBULATLIST SET HOSPITALIZ = 1, CLINIC_PATH = '12' WHERE AMBULLIST_ID <= ? AND MOD(AMBULLIST_ID, 25) = 9"),
        {monthRows});
    // Two earlier years of dispensary sheets: half of them hold the diagnosis of a later secondary visit of
    // their patient, half another one.
    const int monthSheets = sheetId;
    many(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, DOC_ID, AMBULATLIST_NUM, OBSERV_DATA, PAT_SIGN, "
                        "AMBULAT_OBS, AMB_OBS_SUB, DISP_OBS, LEAD_MKB, ATTEND_MKB_1) VALUES (?, ?, ?, ?, ?, 1, 1, ?, 1, ?, ?)"),
         2 * monthSheets, [&](int i) {
             const int j = 1 + (i - 1) % monthSheets;  // the month's sheet it looks like
             const int mkb = 1 + (j * 31) % size.icdCodes;
             const QDate d = QDate(ReportPractice::reportYear - 2, 1, 1).addDays((i * 7) % 700);
             return QVariantList{monthSheets + i, 1 + (j * 7919) % size.patients, j <= size.gpSheets ? ReportPractice::gpDoctor : ReportPractice::specialistDoctor,
                                 100000 + i, d, QStringLiteral("първичен"), i % 2 ? mkb : 1 + (mkb % size.icdCodes),
                                 1 + (j * 57) % size.icdCodes};
         });
    tra.commit();
}

// The referral tables of a practice of many years: rows referrals of each kind (MEDNAPRAVL, NAP_TO_SIMP,
// NAP_TO_VSD), with diagnoses, texts and test rows of realistic size, inserted with key 0 (the tables' triggers
// number them) in one transaction. Raise kReferralPracticeVersion when it changes.
inline constexpr int kReferralPracticeVersion = 1;
inline void fillReferralPractice(db::Database& database, int rows)
{
    db::Transaction tra(database);
    db::Query lab(database, tra), simp(database, tra), vsd(database, tra);
    lab.setSql(QStringLiteral("INSERT INTO MEDNAPRAVL (NAP_ID, NAP_NUM, NAP_DATE, PATIENT_ID, DOC_ID, MKB_ID, DOC_TYPE, "
                              "OBSERV_ID1, OBS_SUB_CODE1, OBSERV_ID2, OBS_SUB_CODE2, PRICE, OBSERV_NAME) "
                              "VALUES (0, ?, ?, ?, 1, ?, '1', 1, '01', 1, '02', 3.78, '01.01, 01.02,')"));
    simp.setSql(QStringLiteral("INSERT INTO NAP_TO_SIMP (SIMP_NAP_ID, NAP_DATE, MKB_ID, DIAGNOSE, SEND_FOR, "
                               "CONSULT_NO_DISP, VSD, DISPANSERIZATION, CONSULT_DISP, PREDHOSIT_MIN, WOMAN_HELT, "
                               "CHILDE_HELT) VALUES (0, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0)"));
    vsd.setSql(QStringLiteral("INSERT INTO NAP_TO_VSD (VSD_NAP_ID, NAP_DATE, MKB_ID, OBS_VSDCODE, BOLNICHNA, DIAGNOSE, "
                              "SEND_FOR, CONSULT_NO_DISP) VALUES (0, ?, ?, '88.77', 0, ?, ?, ?)"));
    const QDate start(2015, 1, 1);
    for (int i = 0; i < rows; ++i) {
        const QDate d = start.addDays(i % 3650);
        const int mkb = 1 + (i * 31) % 1000;
        const QString diagnosis = icdCode(mkb).name + QStringLiteral(". ");
        lab.setParams({i + 1, d, 1 + i % 100000, mkb});
        lab.open();
        simp.setParams({d, mkb, diagnosis, QStringLiteral("Консулт"), 1 + i % 4});
        simp.open();
        vsd.setParams({d, mkb, diagnosis, QString::fromUtf8(kNouns[i % std::size(kNouns)]), i % 2 == 0 ? 1 : 4});
        vsd.open();
    }
    lab.close();
    simp.close();
    vsd.close();
    tra.commit();
}

// The practice of the new-patients report: a general practitioner (doctor key 1) with patients registered over
// ten years, inMonth of them in March of reportYear (the rest on other days), with full addresses, every tenth a
// foreigner and every fifth chosen by a parent. Raise kNewPatientsPracticeVersion when it changes.
inline constexpr int kNewPatientsPracticeVersion = 1;
struct NewPatientsPractice {
    static constexpr int reportYear = 2026;
    static constexpr int month = 3;
    static constexpr int doctor = 1;
    int patients = 100000;
    int inMonth = 600;
};

inline void fillNewPatientsPractice(db::Database& database, const NewPatientsPractice& size = {})
{
    db::Transaction tra(database);
    db::Query q(database, tra);
    q.setSql(QStringLiteral("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE) VALUES (1, '00')"));
    q.open();
    q.setSql(QStringLiteral("INSERT INTO DOCTORS (PROFF_ID, REG_PROFF_NUM, PRACTIC_NAME, RZOC_CONTRACT, CONTRACT_DATE, "
                            "LOC_RZOK, UNIC_DOC_ID, PROFF_EGN, FIRST_NAME, FAMILI_NAME, SIMP_ID) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"));
    q.setParams({NewPatientsPractice::doctor, QStringLiteral("1600000001"), QStringLiteral("ИППМП Здраве"),
                 QStringLiteral("160001"), QDate(2025, 1, 10), QStringLiteral("16"), QStringLiteral("1000000001"),
                 QStringLiteral("7001011234"), QStringLiteral("Мария"), QStringLiteral("Петрова")});
    q.open();
    q.setSql(QStringLiteral(
        "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, SEX, BORN_DATE, TOWN, STREET, "
        "STREET_NUM, BLOK, ENTRANCE, FLOOR, APARTMENT, TOWN_CODE, PAT_POSTE_CODE, PHONE, PAT_ACTIV, REG_DATE, "
        "REGISTRATION_TYPE, CHOISE_TYPE, IDENT_NUM, COUNTRY_NUM, SOCIAL_NUMBER, OSIG_INST_CODE, OSIG_INST_NAME, "
        "PARENT_EGN, PARENT_NAME, PARENT_FAMILY_NAME, PARENT_SEX, PARENT_BORNDATE) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QDate monthStart(NewPatientsPractice::reportYear, NewPatientsPractice::month, 1);
    const int monthDays = monthStart.daysInMonth();
    const QDate historyStart(NewPatientsPractice::reportYear - 10, 1, 1);
    // Every stride-th patient is one of the month's, spread over its days; the others fall outside it.
    const int stride = qMax(1, size.patients / qMax(1, size.inMonth));
    int placed = 0;
    for (int i = 1; i <= size.patients; ++i) {
        QDate reg;
        if (i % stride == 0 && placed < size.inMonth) {
            reg = monthStart.addDays(placed % monthDays);
            ++placed;
        } else {
            reg = historyStart.addDays(i % 3650);
            if (reg.year() == monthStart.year() && reg.month() == monthStart.month()) reg = reg.addMonths(1);
        }
        const bool foreigner = i % 10 == 0;
        const bool byParent = i % 5 == 0;
        q.setParams({i, patientEgn(i), QString::fromUtf8(kNouns[i % std::size(kNouns)]).left(20),
                     QStringLiteral("Петров"), QStringLiteral("Иванов"), i % 2 ? QStringLiteral("М") : QStringLiteral("Ж"),
                     QDate(1940, 1, 1).addDays(i % 25000), QStringLiteral("Пловдив"), QStringLiteral("Марица"),
                     QString::number(1 + i % 120), QString::number(1 + i % 40), QStringLiteral("А"), i % 9, 1 + i % 80,
                     QStringLiteral("56784"), QStringLiteral("4000"), QStringLiteral("0888%1").arg(i, 6, 10, QLatin1Char('0')),
                     1, reg, i % 7 == 0 ? QStringLiteral("T") : QStringLiteral("A"), byParent ? 2 : 1,
                     foreigner ? QVariant(QStringLiteral("ID%1").arg(i)) : QVariant(),
                     foreigner ? QVariant(QStringLiteral("DE")) : QVariant(),
                     foreigner ? QVariant(QStringLiteral("S%1").arg(i)) : QVariant(),
                     foreigner ? QVariant(QStringLiteral("DE01")) : QVariant(),
                     foreigner ? QVariant(QStringLiteral("AOK Bayern")) : QVariant(),
                     byParent ? QVariant(patientEgn(i + 1)) : QVariant(), byParent ? QVariant(QStringLiteral("Петър")) : QVariant(),
                     byParent ? QVariant(QStringLiteral("Иванов")) : QVariant(), byParent ? QVariant(QStringLiteral("М")) : QVariant(),
                     byParent ? QVariant(QDate(1960, 5, 5)) : QVariant()});
        q.open();
    }
    q.close();
    tra.commit();
}

// The practice of the questionnaire-card report: the new-patients practice (100,000 patients, doctor 1) with the
// doctor's region and every patient's fund and region filled in, historySheets sheets of the two years before,
// otherSheets other sheets in March of reportYear (every fourth a child's prophylactic one), and monthSheets prophylactic sheets of adults in March each
// linked to card 1 ... monthSheets of fillInquiryCards; registered rows of the risk-group register (every fifth
// struck off before the month) and strikeOffs rows struck off in the month, on strikeOffs - strikeOffs / 10
// patients (the first tenth of them twice). Raise kInquiryPracticeVersion when it changes.
inline constexpr int kInquiryPracticeVersion = 1;
struct InquiryPractice {
    static constexpr int reportYear = NewPatientsPractice::reportYear;
    static constexpr int month = 3;
    static constexpr int doctor = NewPatientsPractice::doctor;
    int patients = 100000;
    int monthSheets = 400;
    int otherSheets = 2000;
    int historySheets = 20000;
    int registered = 3000;
    int strikeOffs = 100;
    int olderCards = 5000;

    int sheetPatient(int i) const { return 1 + (i * 241) % patients; }
};

inline void fillInquiryPractice(db::Database& database, const InquiryPractice& size = {})
{
    fillNewPatientsPractice(database, NewPatientsPractice{size.patients, 600});
    db::Transaction tra(database);
    db::Query q(database, tra);
    q.setSql(QStringLiteral("UPDATE DOCTORS SET HELT_REG = ?, SECOND_NAME = ? WHERE PROFF_ID = ?"));
    q.setParams({QStringLiteral("05"), QStringLiteral("Иванова"), InquiryPractice::doctor});
    q.open();
    q.setSql(QStringLiteral("UPDATE PATIENT SET LOC_RZOK = ?, HELT_REGION = ?"));
    q.setParams({QStringLiteral("16"), QStringLiteral("02")});
    q.open();

    q.setSql(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, DOC_ID, AMBULATLIST_NUM, OBSERV_DATA, "
                            "PAT_SIGN, AMBULAT_OBS, PROFILAKT_OBS, NOT_DISPANS_18, ANKETAID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QDate monthStart(InquiryPractice::reportYear, InquiryPractice::month, 1);
    const QDate historyStart = monthStart.addYears(-2);
    int key = 0, number = 0;
    for (int i = 0; i < size.historySheets; ++i) {
        const bool prophylactic = i % 10 == 0;
        q.setParams({++key, 1 + (i * 7919) % size.patients, InquiryPractice::doctor, ++number, historyStart.addDays(i % 720),
                     1, 1, prophylactic ? 1 : 0, prophylactic ? 1 : 0, prophylactic ? QVariant(100000 + i) : QVariant()});
        q.open();
    }
    const int days = monthStart.daysInMonth();
    // The month's other sheets: ordinary ones, and every fourth a child's prophylactic examination.
    for (int i = 0; i < size.otherSheets; ++i) {
        q.setParams({++key, size.sheetPatient(i), InquiryPractice::doctor, ++number, monthStart.addDays(i % days), 1, 1,
                     i % 4 == 0 ? 1 : 0, 0, QVariant()});
        q.open();
    }
    // The month's prophylactic sheets of adults with their cards.
    for (int i = 1; i <= size.monthSheets; ++i) {
        q.setParams({++key, size.sheetPatient(i), InquiryPractice::doctor, ++number, monthStart.addDays(i % days), 1, 1, 1, 1, i});
        q.open();
    }

    q.setSql(QStringLiteral("INSERT INTO RISKREG (RISK_ID, PATHIENT_ID, AMBLIST_NUM, DATE_REG, ILLNES, DATE_UNREG, UNREG_REASON) "
                            "VALUES (0, ?, ?, ?, ?, ?, ?)"));
    static const char* const kReasons[] = {"Преминаване на диспансерно наблюдение", "Смяна на лекар", "Оздравяване",
                                           "Летален изход", "Служебно изключване", "Изтичане срока на наблюдение",
                                           "Друга причина"};
    for (int i = 0; i < size.registered; ++i) {
        const bool off = i % 5 == 4;
        q.setParams({size.sheetPatient(i), i + 1, historyStart.addDays(i % 300), 1 + i % 5,
                     off ? QVariant(monthStart.addDays(-1 - i % 200)) : QVariant(),
                     off ? QVariant(QString::fromUtf8(kReasons[i % 7])) : QVariant()});
        q.open();
    }
    const int twice = size.strikeOffs / 10;
    const int struck = size.strikeOffs - twice;
    for (int j = 0; j < size.strikeOffs; ++j) {
        const int patient = size.patients / 2 + (j < struck ? j : j - struck);
        const int illness = j < struck ? 1 + j % 5 : 1 + (j - struck + 1) % 5;
        q.setParams({patient, 900000 + j, historyStart, illness, monthStart.addDays(j % days), QString::fromUtf8(kReasons[j % 7])});
        q.open();
    }
    q.close();
    tra.commit();
}

// The cards of the questionnaire-card practice in its documents database: cards 1 ... monthSheets for the
// month's sheets (three in four marked fully filled) and olderCards cards before them, every value in range.
inline void fillInquiryCards(db::Database& documents, const InquiryPractice& size = {})
{
    db::Transaction tra(documents);
    db::Query q(documents, tra);
    q.setSql(QStringLiteral("INSERT INTO ANKETA (ANKETA_ID, PATHIENTID, KARDNUM, YEARS_OLD, HYPERTONIA, BLOODPRESURE, "
                            "BLPRES_DIAST, CENTRAL_FAT, TALIA, PATHEIGHT, PATWEIGHT, HOLESTEROL, HDL, TRIGLICERIDI, "
                            "BLOODSUGAR, NUMCIGAR, SMOKER, ALCOHOL, FAMDIABET, NO_FAMANAM, FULLFILLED) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int id = 1; id <= size.monthSheets + size.olderCards; ++id) {
        q.setParams({id, size.sheetPatient(id), 1 + id % 3, 30 + id % 50, id % 3 == 0 ? 1 : 0, QString::number(110 + id % 60),
                     70 + id % 30, id % 4 == 0 ? 1 : 0, 70.5 + id % 40, 150 + id % 45, 55 + id % 50,
                     QStringLiteral("%1,%2").arg(4 + id % 3).arg(id % 100), QStringLiteral("1.%1").arg(id % 10),
                     QStringLiteral("%1.%2").arg(1 + id % 2).arg(id % 1000), QStringLiteral("5,%1").arg(id % 10),
                     id % 7 == 0 ? QVariant(10) : QVariant(), id % 7 == 0 ? 1 : 0, 0, id % 5 == 0 ? 1 : 0,
                     id % 2, id % 4 == 0 ? QVariant() : QVariant(1)});
        q.open();
    }
    q.close();
    tra.commit();
}

// The sheets and patients around the referral tables of fillReferralPractice: patients 1 to `patients`, and
// `sheets` examination sheets of doctor 1, sheet s linking test referral 1 + s % referrals into its first test slot
// and specialist referral 1 + s % referrals into its first specialist slot (speciality "05"), both numbered, and
// ВСД referral 1 + s % referrals into its first ВСД slot (speciality "05", numbered); every sheet also has a lead
// diagnosis, an emergency hospitalisation on pathway "7" and a clinical-procedure talon of its own among
// `referrals` talons. Raise kReferralSheetsVersion when it changes.
inline constexpr int kReferralSheetsVersion = 2;
inline void fillReferralSheets(db::Database& database, int patients, int sheets, int referrals)
{
    db::Transaction tra(database);
    db::Query patient(database, tra), sheet(database, tra);
    patient.setSql(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, BORN_DATE, TOWN, "
                                  "PAT_ACTIV) VALUES (?, ?, ?, ?, ?, ?, ?, 1)"));
    const QDate born(1950, 1, 1);
    for (int i = 1; i <= patients; ++i) {
        patient.setParams({i, patientEgn(i), QStringLiteral("ИВАН"), QStringLiteral("ПЕТРОВ"),
                           QString::fromUtf8(kNouns[i % std::size(kNouns)]).toUpper(), born.addDays(i % 20000),
                           QStringLiteral("София")});
        patient.open();
    }
    patient.close();
    // The talons, their keys as the trigger gave them.
    std::vector<QVariant> talons;
    talons.reserve(referrals);
    for (int i = 0; i < referrals; ++i)
        talons.push_back(db::scalar(tra,
                                    QStringLiteral("INSERT INTO CLINIC_PROCED (TALON_ID, TALON_DATE, PROCED_NUM, PLANED) "
                                                   "VALUES (0, ?, ?, 1) RETURNING TALON_ID"),
                                    {QDate(2020, 1, 1).addDays(i % 1500), QStringLiteral("0%1").arg(1 + i % 7)}));
    sheet.setSql(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, DOC_ID, CURRENT_ZAM_DOC, "
                                "AMBULATLIST_NUM, OBSERV_DATA, OBSERV_YN, CONSULT_SIMP, OBS_MED_NAP1_ID, NAP_OBSERV_1, "
                                "SIMP_NUM_1, MED_NAP_1, SIMP_NAP1_ID, VSD_NAP, SIMP_NUM_3, MED_NAP_3, VSD_NAP1_ID, "
                                "LEAD_MKB, HOSPITALIZ, EMERG_HOSPIT, CLINIC_PATH, CLINICPROCED_ID) "
                                "VALUES (?, ?, 1, 0, ?, ?, 1, 1, ?, ?, '05', ?, ?, 1, '05', ?, ?, ?, 1, 1, '7', ?)"));
    const QDate start(2015, 1, 1);
    for (int s = 1; s <= sheets; ++s) {
        const int referral = 1 + s % referrals;
        sheet.setParams({s, 1 + s % patients, s, start.addDays(s % 3650), referral, s, s, referral, s, referral,
                         1 + s % 1000, talons[s % referrals]});
        sheet.open();
    }
    sheet.close();
    tra.commit();
}

// Sick leave and commission talons on the sheets of fillReferralSheets: `rows` sick-leave sheets, one linked to
// every (sheets / rows)-th examination sheet (a patient thus has several, the latest copied by "Копиране на
// предходен"), each such examination with its sheet's days, dates, diagnosis and kind, and with a commission
// talon (number, the "ЛКК" mark, two specialities, a second diagnosis); every patient gets a card number, a sex
// and an ЕГН kind. Raise kSickLeaveSheetsVersion when it changes.
inline constexpr int kSickLeaveSheetsVersion = 1;
inline void fillSickLeaveSheets(db::Database& database, int rows, int sheets)
{
    db::Transaction tra(database);
    db::Query leave(database, tra), link(database, tra);
    leave.setSql(QStringLiteral(
        "INSERT INTO BOLNICH_LIST (BOLNICHEN_ID, B_LIST_N, BOLNICH_DATA, WORK_PLACE, TOWN_WORK, STREET_WORK, N_WORK, "
        "SPECIALIST, SPEC_POS, REASON, REASON_CODE, REJIME, REJ_HOME, SEC_VISIT) "
        "VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, '01', ?, ?, ?) RETURNING BOLNICHEN_ID"));
    link.setSql(QStringLiteral(
        "UPDATE AMBULATLIST SET ILL_LIST = 1, FIRSTLIST = 1, SECONDLIST = 0, NUMHOSP_DAY = ?, BOLLNICH_OT = ?, "
        "BOLLNICH_DO = ?, HOSPIT_MKB = LEAD_MKB, BOL_LIST_ID = ?, LKK_NUM = ?, LKK_TALON_NUM = ?, LKK = 1, "
        "LKK_SIMP_1 = '05', LKK_SIMP_3 = '00', SEC_LEAD_MKB = ? WHERE AMBULLIST_ID = ?"));
    const int step = sheets / rows;
    const QDate start(2015, 1, 1);
    for (int i = 1; i <= rows; ++i) {
        const int sheet = i * step;
        const QDate from = start.addDays(sheet % 3650);
        leave.setParams({i, from, QStringLiteral("Завод %1").arg(i % 500), QStringLiteral("София"),
                         QStringLiteral("Искър"), QString::number(1 + i % 90), QStringLiteral("стругар"),
                         QStringLiteral("оператор"), QStringLiteral("Общо заболяване"), QStringLiteral("Домашен - стаен"),
                         1 + i % 20, from.addDays(7).toString(QStringLiteral("dd.MM.yyyy"))});
        leave.open();
        const QVariant key = leave.field(0);
        leave.close();
        link.setParams({1 + i % 20, from, from.addDays(i % 20), key, i, i, 1 + (i * 7) % 1000, sheet});
        link.open();
    }
    link.close();
    db::Query patients(database, tra);
    patients.setSql(QStringLiteral("UPDATE PATIENT SET AMB_CARTA = CAST(PATIENT_ID AS VARCHAR(10)), SEX = 'M', EGN_ENCH = 0"));
    patients.open();
    patients.close();
    tra.commit();
}

// A general practitioner's list for the monthly statement: `patients` persons of every age band (children
// in the child-health register, pregnancies, exempt, insured in other regions, some struck off) and `months`
// months of `sheetsPerMonth` sheets each up to the report month, with prophylaxis, dispensary, programme,
// immunisation and paid visits mixed in, a specialist referral on every third sheet (a second one on every
// fifteenth), a laboratory referral on every fourth, a highly specialised one on every 25th and a commission
// talon on every tenth; the children's immunisation doses partly given, some released, and immunisations in the
// third slot of some sheets. Doctor 1 has the region codes "16"/"01". Raise kStatementPracticeVersion when it
// changes.
inline constexpr int kStatementPracticeVersion = 3;

// The immunisation state of the statement practice, applied once its persons and sheets are in.
inline const char* const kStatementPracticeImmunisations[] = {
    "UPDATE PATIENT SET HEPAT_B_FIRSTM = MOD(PATIENT_ID, 2), HEPAT_B_SIXTM = MOD(PATIENT_ID, 3),"
    " POLIOMEL_SECONDM = MOD(PATIENT_ID, 2), DTK_SECONDM = MOD(PATIENT_ID, 2), DTK_24M = MOD(PATIENT_ID, 4),"
    " TUBERK_7YEAR = MOD(PATIENT_ID, 2), TD_12YEAR = MOD(PATIENT_ID, 3), MPR_THRTEENM = MOD(PATIENT_ID, 2),"
    " HEPAT_B_SIXTM_VP = CASE WHEN MOD(PATIENT_ID, 17) = 0 THEN 1 ELSE 0 END,"
    " TUBERK_7YEAR_TP = CASE WHEN MOD(PATIENT_ID, 19) = 0 THEN 1 ELSE 0 END,"
    " DTK_24M_VP = CASE WHEN MOD(PATIENT_ID, 13) = 0 THEN 1 ELSE 0 END"
    " WHERE BORN_DATE >= '2007-01-01'",
    "UPDATE AMBULATLIST SET IMMUNTYPE_ID2 = 1 WHERE MOD(AMBULLIST_ID, 29) = 0",
};
struct StatementPractice {
    static constexpr int reportYear = 2026;
    static constexpr int reportMonth = 3;
    static constexpr int doctor = 1;
    static constexpr int user = 1;
    static constexpr int referrers = 20;
    int patients = 2000;
    int months = 60;
    int sheetsPerMonth = 3000;
};

inline void fillStatementPractice(db::Database& database, const StatementPractice& size = {})
{
    db::Transaction tra(database);
    db::Query q(database, tra);
    for (const char* sql : {"INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE) VALUES (1, '00')",
                            "INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE) VALUES (1, '01')",
                            "INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE) VALUES (2, '35')"}) {
        q.setSql(QString::fromLatin1(sql));
        q.open();
    }
    q.setSql(QStringLiteral("INSERT INTO DOCTORS (PROFF_ID, REG_PROFF_NUM, RZOC_CONTRACT, LOC_RZOK, HELT_REG, UNIC_DOC_ID, "
                            "FIRST_NAME, FAMILI_NAME, SIMP_ID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1)"));
    q.setParams({StatementPractice::doctor, QStringLiteral("1600000001"), QStringLiteral("160001"), QStringLiteral("16"),
                 QStringLiteral("01"), QStringLiteral("1000000001"), QStringLiteral("Мария"), QStringLiteral("Петрова")});
    q.open();

    const QDate reportStart(StatementPractice::reportYear, StatementPractice::reportMonth, 1);
    q.setSql(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SEX, BORN_DATE, PAT_ACTIV, ZOSL, FREE_OFCHARGE, "
                            "DISPANS, CH_REG_DATE, LOC_RZOK, HELT_REGION) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 1; i <= size.patients; ++i) {
        const QDate born = reportStart.addDays(-(15 + (i * 37) % 34000));  // from a fortnight to about 93 years
        const bool child = born > reportStart.addYears(-2);
        q.setParams({i, patientEgn(i), QStringLiteral("Иван"), i % 2 ? QStringLiteral("М") : QStringLiteral("Ж"), born,
                     i % 23 == 0 ? 0 : 1, i % 29 == 0 ? 0 : 1, i % 9 == 0 ? 1 : 0, i % 6 == 0 ? 1 : 0,
                     child ? QVariant(born.addDays(10)) : QVariant(), i % 31 == 0 ? QStringLiteral("02") : QStringLiteral("16"),
                     i % 37 == 0 ? QStringLiteral("05") : QStringLiteral("01")});
        q.open();
    }
    q.setSql(QStringLiteral("INSERT INTO PREGAN (PREG_ID, PATIENT_ID, INCL_REGISTER_DATE, EXCL_REGISTER_DATE) VALUES (?, ?, ?, ?)"));
    for (int i = 1; i <= size.patients / 20; ++i) {
        q.setParams({i, i * 20, reportStart.addMonths(-(i % 9)), i % 4 == 0 ? QVariant(reportStart.addMonths(-1)) : QVariant()});
        q.open();
    }

    q.setSql(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, DOC_ID, AMBULATLIST_NUM, OBSERV_DATA, "
                            "PROFILAKT_OBS, DISP_OBS, PAY_OBSERV, NOT_DISPANS_18, COMMPROG_NUM, IMMUNTYPE_ID, IMMUNTYPE_ID1, "
                            "MED_NAP_1, SIMP_NUM_1, SIMP_NAP1_ID, MED_NAP_5, SIMP_NUM_5, SIMP_NAP3_ID, OBS_MED_NAP1_ID, "
                            "VSD_NAP1_ID, LKK_SIMP_1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    db::Query simp(database, tra), lab(database, tra), vsd(database, tra);
    simp.setSql(QStringLiteral("INSERT INTO NAP_TO_SIMP (SIMP_NAP_ID, CONSULT_NO_DISP, NAP_DATE) VALUES (?, ?, ?)"));
    lab.setSql(QStringLiteral("INSERT INTO MEDNAPRAVL (NAP_ID, AMBLIST_ID, DOC_TYPE, NAP_DATE, PRICE) VALUES (?, ?, ?, ?, ?)"));
    vsd.setSql(QStringLiteral("INSERT INTO NAP_TO_VSD (VSD_NAP_ID, CONSULT_NO_DISP, OBS_VSDCODE, NAP_DATE) VALUES (?, ?, ?, ?)"));
    const int simpTypes[] = {1, 2, 4, 7, 1, 3, 9, 10, 11, 12, 1, 2};
    const char* const labTypes[] = {"1", "2", "4", "6", "7", "8", "9", "10", "13", "5"};
    const int vsdTypes[] = {1, 4, 7, 2};
    const char* const specialities[] = {"05", "33", "17", "08", "54"};
    int s = 0;
    for (int m = size.months - 1; m >= 0; --m) {
        const QDate first = reportStart.addMonths(-m);
        const int days = first.daysInMonth();
        for (int k = 0; k < size.sheetsPerMonth; ++k) {
            ++s;
            const QDate day = first.addDays(k % days);
            QVariant simp1, simp3, labLink, vsdLink;
            if (s % 3 == 0) {
                simp.setParams({s, simpTypes[s % 12], day});
                simp.open();
                simp1 = s;
            }
            if (s % 15 == 0) {
                simp.setParams({-s, simpTypes[(s / 15) % 12], day});
                simp.open();
                simp3 = -s;
            }
            if (s % 4 == 0) {
                // Some laboratory referrals dated a few days after the examination.
                lab.setParams({s, s, QString::fromLatin1(labTypes[s % 10]), day.addDays(s % 8 == 0 ? 3 : 0),
                               QStringLiteral("%1.%2").arg(5 + s % 40).arg(s % 100, 2, 10, QLatin1Char('0'))});
                lab.open();
                labLink = s;
            }
            if (s % 25 == 0) {
                vsd.setParams({s, vsdTypes[(s / 25) % 4], s % 2 ? QStringLiteral("89.07") : QStringLiteral("88.01"), day});
                vsd.open();
                vsdLink = s;
            }
            q.setParams({s, 1 + (s * 7) % size.patients, StatementPractice::doctor, s, day,
                         s % 7 == 0 ? 1 : 0, s % 5 == 0 ? 1 : 0, s % 11 == 0 ? 1 : 0, s % 13 == 0 ? 1 : 0,
                         s % 17 == 0 ? QVariant(QStringLiteral("01")) : QVariant(), s % 19 == 0 ? QVariant(1) : QVariant(),
                         s % 23 == 0 ? QVariant(2) : QVariant(), s % 3 == 0 ? QVariant(s) : QVariant(),
                         s % 3 == 0 ? QVariant(QString::fromLatin1(specialities[s % 5])) : QVariant(), simp1,
                         simp3.isValid() ? QVariant(s) : QVariant(), simp3.isValid() ? QVariant(QStringLiteral("33")) : QVariant(),
                         simp3, labLink, vsdLink, s % 10 == 0 ? QVariant(QStringLiteral("1")) : QVariant()});
            q.open();
        }
    }
    simp.close();
    lab.close();
    vsd.close();
    for (const char* sql : kStatementPracticeImmunisations) {
        q.setSql(QString::fromLatin1(sql));
        q.open();
    }
    q.close();
    tra.commit();
}

// A surgeon's practice for the specialist's statement: 2,000 patients, 3,000 sheets a month over five years
// (180,000) with procedures (surgical, highly specialised, physiotherapy), specialist, highly specialised and
// laboratory referrals, dispensary entries and commission talons; each sheet has a visit time (one in fifty none),
// a referring general practitioner of twenty (one in twenty-five none) and a referral number, and a secondary names
// the sheet of its patient 2,000 sheets before as its first visit. Raise kSpecialistPracticeVersion when it changes.
inline constexpr int kSpecialistPracticeVersion = 2;
struct SpecialistPractice {
    static constexpr int reportYear = 2026;
    static constexpr int reportMonth = 3;
    static constexpr int doctor = 1;
    static constexpr int user = 1;
    static constexpr int referrers = 20;
    int patients = 2000;
    int months = 60;
    int sheetsPerMonth = 3000;
};

inline void fillSpecialistPractice(db::Database& database, const SpecialistPractice& size = {})
{
    db::Transaction tra(database);
    db::Query q(database, tra);
    q.setSql(QStringLiteral("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE) VALUES (1, '25')"));
    q.open();
    q.setSql(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (?, 'surgeon')"));
    q.setParams({SpecialistPractice::user});
    q.open();
    q.setSql(QStringLiteral("INSERT INTO DOCTORS (PROFF_ID, REG_PROFF_NUM, UNIC_DOC_ID, FIRST_NAME, FAMILI_NAME, SIMP_ID, "
                            "USER_ID, SECOND_NAME, PROFF_EGN) VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?)"));
    q.setParams({SpecialistPractice::doctor, QStringLiteral("1600000002"), QStringLiteral("1000000002"),
                 QStringLiteral("Петър"), QStringLiteral("Петров"), SpecialistPractice::user, QStringLiteral("Иванов"),
                 QStringLiteral("7001011234")});
    q.open();
    // The referring general practitioners and the diagnoses of the primaries.
    q.setSql(QStringLiteral("INSERT INTO OPL (PROFF_ID, REG_PROFF_NUM, FIRST_NAME, FAMILI_NAME) VALUES (?, ?, ?, ?)"));
    for (int i = 1; i <= SpecialistPractice::referrers; ++i) {
        q.setParams({i, QStringLiteral("22%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("Георги"),
                     QStringLiteral("Колев")});
        q.open();
    }
    q.setSql(QStringLiteral("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (?, ?, 'Д')"));
    for (int i = 1; i <= 30; ++i) {
        q.setParams({i, QStringLiteral("K%1.0").arg(i + 20)});
        q.open();
    }
    // Ten surgical procedures, nine highly specialised ones and the physiotherapy codes.
    q.setSql(QStringLiteral("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE, PROCEDURE_NAME, PRICE, VSD, SURGERPROCED) "
                            "VALUES (?, ?, ?, ?, ?, ?)"));
    const char* physio[] = {"93.39", "93.34", "99.83", "93.11", "93.23", "93.35"};
    int procedures = 0;
    for (int i = 1; i <= 10; ++i) {
        q.setParams({++procedures, QStringLiteral("86.%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Операция %1").arg(i),
                     QVariant(), 0, 1});
        q.open();
    }
    for (int i = 1; i <= 9; ++i) {
        q.setParams({++procedures, QStringLiteral("88.%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Изследване %1").arg(i),
                     20.5 * i, 1, 0});
        q.open();
    }
    for (const char* code : physio) {
        q.setParams({++procedures, QString::fromLatin1(code), QStringLiteral("Процедура"), QVariant(), 0, 0});
        q.open();
    }

    const QDate reportStart(SpecialistPractice::reportYear, SpecialistPractice::reportMonth, 1);
    q.setSql(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SEX, BORN_DATE, PAT_ACTIV, ZOSL, FREE_OFCHARGE, "
                            "CH_REG_DATE, WOMREG_DATE, SECOND_NAME, FAMILI_NAME) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                            "'Петров', 'Иванов')"));
    for (int i = 1; i <= size.patients; ++i) {
        const QDate born = reportStart.addDays(-(15 + (i * 37) % 34000));
        q.setParams({i, patientEgn(i), QStringLiteral("Иван"), i % 2 ? QStringLiteral("М") : QStringLiteral("Ж"), born,
                     i % 23 == 0 ? 0 : 1, i % 29 == 0 ? 0 : 1, i % 9 == 0 ? 1 : 0,
                     born > reportStart.addYears(-18) ? QVariant(born.addDays(10)) : QVariant(),
                     i % 41 == 0 ? QVariant(reportStart.addMonths(-(i % 7))) : QVariant()});
        q.open();
    }
    q.setSql(QStringLiteral("INSERT INTO DISP_PATIENTS (DISP_ID, PATH_ID, BEGDATE, ENDDATE) VALUES (?, ?, ?, ?)"));
    for (int i = 1; i <= size.patients / 4; ++i) {
        q.setParams({i, i * 4, reportStart.addDays(-(i * 13) % 1800), i % 5 == 0 ? QVariant(reportStart.addDays(-3)) : QVariant()});
        q.open();
    }
    db::Query simp(database, tra), vsd(database, tra), lab(database, tra), talon(database, tra);
    simp.setSql(QStringLiteral("INSERT INTO NAP_TO_SIMP (SIMP_NAP_ID, CONSULT_NO_DISP, NAP_DATE) VALUES (?, ?, ?)"));
    vsd.setSql(QStringLiteral("INSERT INTO NAP_TO_VSD (VSD_NAP_ID, CONSULT_NO_DISP, NAP_DATE) VALUES (?, ?, ?)"));
    lab.setSql(QStringLiteral("INSERT INTO MEDNAPRAVL (NAP_ID, DOC_TYPE, NAP_DATE, PRICE) VALUES (?, ?, ?, ?)"));
    talon.setSql(QStringLiteral("INSERT INTO CUT_TALON_LKK (TALON_ID, TALON_DATE) VALUES (?, ?)"));
    q.setSql(QStringLiteral("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, DOC_ID, AMBULATLIST_NUM, OBSERV_DATA, "
                            "AMB_OBS_SUB, KONSULT_OBS, DISP_OBS, PROFILAKT_OBS, PAY_OBSERV, WORK_EKSPERT, LKK_NUM, "
                            "C_SIMP_1_ID, C_SIMP_2_ID, SPROC_NUM1, SIMP_NAP1_ID, VSD_NAP1_ID, OBS_MED_NAP1_ID, VISIT_TYPE, OPL_NUM, "
                            "OBSERV_TIME, OPL_DOC_ID, PAT_SIGN, VSD, LEAD_MKB, DATE_FIRST_VIS, AMBLIST_FIRSTVISIT_NUM) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    std::vector<QDate> sheetDates(size_t(size.months) * size.sheetsPerMonth + 1);
    const int kinds[] = {1, 2, 4, 7};
    const char* labTypes[] = {"1", "2", "4", "6", "7", "9", "10", "13"};
    int s = 0, referrals = 0, talons = 0;
    for (int m = size.months - 1; m >= 0; --m) {
        const QDate first = reportStart.addMonths(-m);
        const int days = first.daysInMonth();
        for (int k = 0; k < size.sheetsPerMonth; ++k) {
            ++s;
            const QDate date = first.addDays(k % days);
            QVariant simpId, vsdId, labId;
            if (s % 4 == 0) {
                simpId = ++referrals;
                simp.setParams({referrals, kinds[s % 4 == 0 ? (s / 4) % 4 : 0], date});
                simp.open();
            }
            if (s % 9 == 0) {
                vsdId = ++referrals;
                vsd.setParams({referrals, kinds[(s / 9) % 4], date});
                vsd.open();
            }
            if (s % 5 == 0) {
                labId = ++referrals;
                lab.setParams({referrals, QString::fromLatin1(labTypes[(s / 5) % 8]), date, 3.25 + (s % 7)});
                lab.open();
            }
            if (s % 50 == 0) {
                talon.setParams({++talons, date});
                talon.open();
            }
            const int slot1 = 1 + s % procedures;
            q.setParams({s, 1 + (s * 7) % size.patients, SpecialistPractice::doctor, s, date,
                         s % 3 == 0 ? QStringLiteral("вторичен") : QStringLiteral("първичен"), s % 6 == 0 ? 0 : 1,
                         s % 8 == 0 ? 1 : 0, s % 15 == 0 ? 1 : 0, s % 11 == 0 ? 1 : 0, s % 40 == 0 ? 1 : 0,
                         s % 45 == 0 ? QVariant(s) : QVariant(), s % 2 == 0 ? QVariant(slot1) : QVariant(),
                         s % 10 == 0 ? QVariant(1 + (s / 10) % 10) : QVariant(), s % 2 == 0 ? QVariant(1 + s % 3) : QVariant(),
                         simpId, vsdId, labId, s % 30 == 0 ? QVariant(QStringLiteral("10")) : QVariant(),
                         s % 30 == 0 ? QVariant(QString::number(s % 900))
                                     : s % 40 == 3 ? QVariant() : QVariant(QString::number(100000 + s % 900000)),
                         s % 50 == 7 ? QVariant() : QVariant(QTime(8, 0).addSecs(60 * (5 * (k / days) + s % 4))),
                         s % 25 == 0 ? QVariant() : QVariant(1 + s % SpecialistPractice::referrers), s % 97 == 0 ? 0 : 1,
                         s % 33 == 0 ? 1 : 0, s % 3 == 0 ? QVariant() : QVariant(1 + (s / 7) % 30),
                         s % 3 == 0 && s > size.patients ? QVariant(sheetDates[size_t(s - size.patients)]) : QVariant(),
                         s % 3 == 0 && s > size.patients ? QVariant(s - size.patients) : QVariant()});
            sheetDates[size_t(s)] = date;
            q.open();
        }
    }
    q.close();
    tra.commit();
}

// A practice's measurements and laboratory values (PATHVALUES): rows rows in all, one a patient and date. Patient
// 1 is followed monthly for subjectMonths months from January 2006, every value measured; the other rows are spread
// over the other patients, about a month apart, each with the body measurements and blood pressure and every
// second one with the laboratory values. Raise kPathValuesPracticeVersion when it changes.
inline constexpr int kPathValuesPracticeVersion = 1;
struct PathValuesPractice {
    int patients = 20000;
    int rows = 1000000;
    int subjectMonths = 240;
};

inline void fillPathValuesPractice(db::Database& database, const PathValuesPractice& size = {})
{
    static const char* const columns[] = {
        "HEIGHT", "WEIGHT", "HEAD_SIZE", "CHEST_SIZE", "TALIA_SIZE", "HOLESTEROL_COMMON", "HDL", "LDL", "BLOOD_SHUGAR",
        "TRIGLICERIDI", "UREA", "CREATENIN", "PIC_ACID", "COMMON_BELTAK", "ALBUMIN", "BILIURBIN", "BILIURBIN_DIREKT",
        "ASAT", "ALAT", "GGTR", "AMILAZA", "ALK_FOSFATAZA", "LDH", "KREATENINKENAZA", "AST", "RW", "PKK", "HCT",
        "ERYT", "SUE", "LEUKOCITI", "TROMBOCITI", "DKK", "SG", "EO", "MO", "LY", "BA", "RETIKULOCITI",
        "TIME_KARVENE", "TIME_SASIRV", "PROTROMBIN", "FIBRINOGEN", "RR_DOWN", "RR_UP"};
    constexpr int kValues = int(std::size(columns));
    db::Transaction tra(database);
    db::Query q(database, tra);
    q.setSql(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, PAT_ACTIV) "
                            "VALUES (?, ?, ?, ?, ?, 1)"));
    for (int i = 1; i <= size.patients; ++i) {
        q.setParams({i, patientEgn(i), QStringLiteral("Иван"), QStringLiteral("Петров"),
                     QString::fromUtf8(kNouns[i % std::size(kNouns)])});
        q.open();
    }
    QString names, markers;
    for (const char* c : columns) {
        names += QStringLiteral(", ") + QLatin1String(c);
        markers += QStringLiteral(", ?");
    }
    q.setSql(QStringLiteral("INSERT INTO PATHVALUES (PATHVALUES_ID, PATIENT_ID, OBSERV_DATA%1) VALUES (?, ?, ?%2)")
                 .arg(names, markers));
    const QDate start(2006, 1, 1);
    const int others = qMax(1, size.patients - 1);
    for (int r = 0; r < size.rows; ++r) {
        const bool subject = r < size.subjectMonths;
        const int patient = subject ? 1 : 2 + (r - size.subjectMonths) % others;
        const int visit = subject ? r : (r - size.subjectMonths) / others;
        const QDate date = subject ? start.addMonths(visit) : start.addDays(visit * 30 + patient % 30);
        QVariantList v{r + 1, patient, date};
        for (int c = 0; c < kValues; ++c) {
            const bool lab = c >= 5 && c < 43;
            if (lab && !subject && r % 2) {
                v << QVariant();
                continue;
            }
            // Plausible, slowly varying numbers: the charts meet real shapes.
            const double base = c == 0 ? 150 + visit % 40 : c == 1 ? 60 + (visit * 7 + patient) % 40
                                : c == 43 ? 70 + (visit * 3) % 25 : c == 44 ? 110 + (visit * 5) % 40
                                          : 1 + ((visit + c) * 13 % 100) / 10.0;
            v << base;
        }
        q.setParams(v);
        q.open();
    }
    q.close();
    tra.commit();
    db::Transaction gen(database);
    database.executeImmediate(gen, QStringLiteral("SET GENERATOR GEN_PATHVALUES TO %1").arg(size.rows));
    gen.commit();
}

// The service's practice: `patients` patients, three in ten due for a status check (never asked, or asked and
// answered a year ago), the rest asked and answered on a day that servicePracticeCopy moves to five days ago
// ("recently").
inline constexpr int kServiceDueInTen = 3;
inline void fillServicePractice(const QString& path, int patients)
{
    test::createTestDatabase(path);
    db::Database db;
    db.connect(path);
    db::Transaction tra(db);
    db::TransactionGuard guard(tra);
    test::executeImmediate(db, "INSERT INTO DOCTORS (PROFF_ID, REG_PROFF_NUM) VALUES (1, '2201123456')");
    db::Query q(db, tra);
    q.setSql(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, EGN_ENCH, NAME, FAMILI_NAME, OSCHECK_DATE, ZOSL, "
                            "OSCHECK_TRY) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    const QDate checked = QDate(2026, 1, 1);
    for (int i = 0; i < patients; ++i) {
        const bool due = i % 10 < kServiceDueInTen;
        const QVariant answered = due ? (i % 2 ? QVariant(checked.addYears(-1)) : QVariant()) : QVariant(checked);
        q.setParams({i + 1, patientEgn(i), i % 50 == 0 ? 1 : 0, QStringLiteral("ИВАН"), QStringLiteral("ПЕТРОВ"),
                     answered, due ? QVariant() : 1, answered.isNull() ? QVariant() : QVariant(answered.toDate().startOfDay())});
        q.open();
        q.close();
    }
    guard.commit();
    db.disconnect();
}

// The cached service practice of that many patients; copy it before writing to it.
inline QString servicePracticeFile(int patients)
{
    const QString name =
        patients == 100000 ? QStringLiteral("service-patients") : QStringLiteral("service-patients-%1").arg(patients);
    return cachedDatabase(name, 2, [patients](const QString& p) { fillServicePractice(p, patients); });
}

// A copy of the service practice at path, its "recent" answers moved to five days ago whatever day it runs.
inline void servicePracticeCopy(int patients, const QString& path)
{
    if (!QFile::copy(servicePracticeFile(patients), path)) throw std::runtime_error("the cached practice cannot be copied");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    db::Database db;
    db.connect(path);
    test::execute(db, "UPDATE PATIENT SET OSCHECK_DATE = ? WHERE OSCHECK_DATE = ?",
                  {QDate::currentDate().addDays(-5), QDate(2026, 1, 1)});
    db.disconnect();
}

// The practice of the month's lists: `patients` patients of a long history, of whom kListsRegistered are registered
// with the practice whatever the register's size (spread over it), so that the lists show the same rows at every
// size: the r-th registered patient is born on the same day, and has a prescription book or not, at every size.
// Patient i has the personal number patientEgn(i); birth dates are spread from 1930 to 2023 (a sixth of the
// register children), every seventh patient has a prescription book, every patient is insured with fund "22"; the
// first kListsDispensary registered patients are on the dispensary register (an entry for "I10" each, marked), and
// each registered patient has a prophylactic sheet in kListsYear. Raise kListsPracticeVersion when it changes.
inline constexpr int kListsPracticeVersion = 1;
inline constexpr int kListsRegistered = 3000;
inline constexpr int kListsDispensary = 1500;
inline constexpr int kListsYear = 2025;
inline constexpr int listsStep(int patients) { return patients / kListsRegistered; }
inline constexpr bool listsRegistered(int patients, int i)
{
    return i % listsStep(patients) == 0 && i / listsStep(patients) < kListsRegistered;
}

inline void fillListsPractice(const QString& path, int patients)
{
    test::createTestDatabase(path);
    db::Database db;
    db.connect(path);
    const int step = listsStep(patients);
    test::executeImmediate(db, "INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (1, 'I10', "
                               "'Есенциална хипертония', 'Д')");
    test::executeImmediate(
        db, QStringLiteral(
                "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE R INTEGER; BEGIN WHILE (I < %1) DO BEGIN "
                "R = IIF(MOD(:I, %2) = 0 AND :I / %2 < %3, :I / %2, NULL); "
                "INSERT INTO PATIENT (PATIENT_ID, EGN, EGN_ENCH, NAME, SECOND_NAME, FAMILI_NAME, SEX, BORN_DATE, PAT_ACTIV, "
                "ZOSL, LOC_RZOK, RP_BOOK_NUM, KNMKB, KNDATA, DISPANS, REG_DATE) VALUES (:I + 1, LPAD(7000000000 + :I * 7, 10, "
                "'0'), 1, DECODE(MOD(:I, 8), 0, 'ИВАН', 1, 'МАРИЯ', 2, 'ГЕОРГИ', 3, 'ЕЛЕНА', 4, 'ДИМИТЪР', 5, 'ЙОРДАНКА', "
                "6, 'ПЕТЪР', 'НАДЕЖДА'), 'ИВАНОВ', DECODE(MOD(:I, 6), 0, 'ПЕТРОВ', 1, 'ИВАНОВА', 2, 'ГЕОРГИЕВ', 3, "
                "'ДИМИТРОВА', 4, 'СТОЯНОВ', 'НИКОЛОВА'), IIF(MOD(:I, 2) = 0, 'М', 'Ж'), DATE '1930-01-01' + "
                "MOD(COALESCE(:R, :I) * 7919, 34000), IIF(:R IS NULL, 0, 1), 1, '22', "
                "IIF(MOD(COALESCE(:R, :I), 7) = 0, MOD(:I, 9999999), NULL), "
                "'I10', DATE '2020-01-01', IIF(:R < %4, 1, 0), DATE '2015-03-01'); "
                "IF (R < %4) THEN INSERT INTO DISP_PATIENTS (DISP_ID, PATH_ID, MKB_ID, DISP_FAIL_NUM, DISP_AMB_LIST, "
                "BEGDATE) VALUES (0, :I + 1, 1, :R + 1, 1, DATE '2020-01-01'); "
                "IF (R IS NOT NULL) THEN INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, AMBULATLIST_NUM, "
                "PROFILAKT_OBS) VALUES (0, :I + 1, DATE '%5-01-01' + MOD(:R * 37, 365), :R + 1, 1); "
                "I = I + 1; END END")
                .arg(patients)
                .arg(step)
                .arg(kListsRegistered)
                .arg(kListsDispensary)
                .arg(kListsYear));
    db.disconnect();
}

// The cached lists practice of that many patients; copy it before writing to it.
inline QString listsPracticeFile(int patients)
{
    return cachedDatabase(QStringLiteral("lists-%1").arg(patients), kListsPracticeVersion,
                          [patients](const QString& p) { fillListsPractice(p, patients); });
}

}  // namespace quorvel::bench
