#pragma once
// The practice of the register benchmarks: 2,000 patients with five years of visits (about 60,000 sheets, of them
// 15,000 dispensary and 10,000 prophylactic; 20,000 test referrals), 1,500 dispensary entries, 1,200 adults in
// the prophylaxis register, 300 children and 40 women in theirs, and the full-size ICD code list. Filling it takes a
// while, so it is made once into a database file kept in the temporary folder, named after the generator's version
// and the schema script it was made from; each benchmark works on a copy of its own.

#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <stdexcept>
#include <vector>

#include "PracticeData.h"
#include "fixtures/TestEnv.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel::bench {

// Raise it whenever the generated data changes.
inline constexpr int kRegisterDataVersion = 3;

inline constexpr int kRegisterPatients = 2000;
inline constexpr int kRegisterYears = 5;
inline constexpr int kRegisterSheets = 60000;
inline constexpr int kRegisterDispensarySheets = 15000;
inline constexpr int kRegisterProphylacticSheets = 10000;
inline constexpr int kRegisterTestReferrals = 20000;
inline constexpr int kRegisterDispensaryEntries = 1500;
inline constexpr int kRegisterAdults = 1200;
inline constexpr int kRegisterChildren = 300;
inline constexpr int kRegisterWomen = 40;

// The personal number of the register practice's i-th patient: birth dates from 1935 to 2024, unique.
inline QString registerEgn(int i)
{
    const QDate born = QDate(1935, 1, 1).addDays((i * 7919) % 32800);
    const int mm = born.year() >= 2000 ? born.month() + 40 : born.month();
    return QStringLiteral("%1%2%3%4")
        .arg(born.year() % 100, 2, 10, QLatin1Char('0'))
        .arg(mm, 2, 10, QLatin1Char('0'))
        .arg(born.day(), 2, 10, QLatin1Char('0'))
        .arg(i % 10000, 4, 10, QLatin1Char('0'));
}

inline QDate registerBirthDate(int i) { return QDate(1935, 1, 1).addDays((i * 7919) % 32800); }

namespace detail {

// scale multiplies every count (patients, sheets, referrals, register entries): the growth benchmark's larger practice.
inline void fillRegisterPractice(const QString& path, int scale = 1)
{
    static const char* const kNames[] = {"ИВАН", "МАРИЯ", "ГЕОРГИ", "ЕЛЕНА", "ДИМИТЪР", "ЙОРДАНКА", "ПЕТЪР", "ГАЛИНА"};
    static const char* const kFamilies[] = {"ИВАНОВ", "ПЕТРОВА", "ГЕОРГИЕВ", "НИКОЛОВА", "ДИМИТРОВ", "СТОЯНОВА"};
    test::createTestDatabase(path);
    db::Database db;
    db.connect(path);
    db::Transaction tra(db);

    // The full-size code list; codes from the first ids on, whatever the new database already holds.
    const int firstMkb = db::scalar(tra, QStringLiteral("SELECT COALESCE(MAX(MKB_ID), 0) FROM MKB_CODE")).toInt() + 1;
    {
        db::Query ins(db, tra);
        ins.setSql(QStringLiteral("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (?, ?, ?, ?)"));
        for (int i = 0; i < kFullIcdCodes; ++i) {
            const IcdCode c = icdCode(i);
            ins.setParams({firstMkb + i, c.code, c.name, i % 50 == 49 ? QStringLiteral("Н") : QStringLiteral("Д")});
            ins.open();
        }
    }
    auto mkb = [firstMkb](int n) { return firstMkb + (n * 37) % 4000; };

    // Test groups for the referrals.
    std::vector<int> groups;
    {
        const int firstGroup = db::scalar(tra, QStringLiteral("SELECT COALESCE(MAX(OBSERV_ID), 0) FROM CODEOBSERVPACKET")).toInt() + 1;
        db::Query ins(db, tra);
        ins.setSql(QStringLiteral("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN) VALUES (?, ?, ?, ?)"));
        for (int g = 0; g < 8; ++g) {
            ins.setParams({firstGroup + g, QStringLiteral("Б%1").arg(g, 2, 10, QLatin1Char('0')),
                           QStringLiteral("Група %1").arg(g), QStringLiteral("Д")});
            ins.open();
            groups.push_back(firstGroup + g);
        }
    }

    // Patients, with the prophylaxis, child and maternal register columns.
    std::vector<int> patients;
    {
        const QDate today = QDate::currentDate();
        db::Query ins(db, tra);
        ins.setSql(QStringLiteral(
            "INSERT INTO PATIENT (PATIENT_ID, EGN, EGN_ENCH, NAME, SECOND_NAME, FAMILI_NAME, BORN_DATE, SEX, PAT_ACTIV, "
            "DISPANS, PROFILAK_REG_DATE, PROFILAK_REG_MKB, CH_REG_DATE, WOMREG_DATE) VALUES (0, ?, 0, ?, ?, ?, ?, ?, 1, ?, "
            "?, ?, ?, ?) RETURNING PATIENT_ID"));
        int adults = 0, children = 0, women = 0;
        for (int i = 0; i < (kRegisterPatients * scale); ++i) {
            const QDate born = registerBirthDate(i);
            const bool female = i % 2 == 1;
            const bool adult = born.addYears(18) <= today;
            const bool prophylaxis = adult && adults < (kRegisterAdults * scale);
            const bool child = !adult && children < (kRegisterChildren * scale);
            const bool woman = female && adult && born.addYears(45) > today && women < (kRegisterWomen * scale);
            adults += prophylaxis;
            children += child;
            women += woman;
            const QDate regDate = today.addDays(-(i % 1500));
            ins.setParams({registerEgn(i), QString::fromUtf8(kNames[i % std::size(kNames)]), QStringLiteral("ПЕТРОВ"),
                           QString::fromUtf8(kFamilies[i % std::size(kFamilies)]), born,
                           female ? QStringLiteral("Ж") : QStringLiteral("М"), i < (kRegisterDispensaryEntries * scale) ? 1 : 0,
                           prophylaxis ? QVariant(regDate) : QVariant(), prophylaxis ? QVariant(QStringLiteral("Z00.0")) : QVariant(),
                           child ? QVariant(regDate) : QVariant(), woman ? QVariant(regDate) : QVariant()});
            ins.open();
            patients.push_back(ins.field(0).toInt());
        }
    }

    // Five years of sheets; the test referrals issued with some of them.
    {
        db::Query nap(db, tra);
        nap.setSql(QStringLiteral("INSERT INTO MEDNAPRAVL (NAP_ID, NAP_NUM, NAP_DATE, PATIENT_ID, AMBLIST_NUM, MKB_ID, "
                                  "OBSERV_ID1, OBS_SUB_CODE1, OBSERV_ID2, OBS_SUB_CODE2) VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                  "RETURNING NAP_ID"));
        db::Query sheet(db, tra);
        sheet.setSql(QStringLiteral(
            "INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, AMBULATLIST_NUM, LEAD_MKB, DISP_OBS, "
            "PROFILAKT_OBS, NOT_DISPANS_18, AMBULAT_OBS, AMB_OBS_SUB, OBS_MED_NAP1_ID, NAP_OBSERV_1, ATTEND_MKB_1, "
            "ATTEND_MKB_2) VALUES (0, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?) RETURNING AMBULLIST_ID"));
        db::Query link(db, tra);
        link.setSql(QStringLiteral("UPDATE MEDNAPRAVL SET AMBLIST_ID = ? WHERE NAP_ID = ?"));
        const QDate first = QDate::currentDate().addYears(-kRegisterYears);
        const int days = int(first.daysTo(QDate::currentDate()));
        int referrals = 0;
        for (int s = 0; s < (kRegisterSheets * scale); ++s) {
            const int p = (s * 7) % (kRegisterPatients * scale);
            const QDate date = first.addDays(qint64(s) * days / (kRegisterSheets * scale));
            // Every fourth sheet is a dispensary one, one in six of the others a prophylactic one.
            const bool dispensaryAny = s % 4 == 0;
            const bool prophylactic = !dispensaryAny && s % 6 == 1;
            QVariant napId, napNum;
            if (s % 3 == 0 && referrals < (kRegisterTestReferrals * scale)) {
                ++referrals;
                nap.setParams({referrals, date, patients[size_t(p)], s + 1, mkb(p), groups[size_t(s % 8)],
                               QStringLiteral("%1").arg(s % 20, 2, 10, QLatin1Char('0')), groups[size_t((s + 3) % 8)],
                               QStringLiteral("%1").arg((s + 7) % 20, 2, 10, QLatin1Char('0'))});
                nap.open();
                napId = nap.field(0);
                napNum = referrals;
            }
            sheet.setParams({patients[size_t(p)], date, s + 1, mkb(p), dispensaryAny ? 1 : 0, prophylactic ? 1 : 0,
                             prophylactic ? 1 : 0, s % 5 == 0 ? QStringLiteral("вторичен") : QStringLiteral("първичен"),
                             napId, napNum,
                             // two sheets in three carry an accompanying diagnosis, one in seven a second one
                             s % 3 != 2 ? QVariant(mkb(p + 1 + s % 11)) : QVariant(),
                             s % 7 == 0 ? QVariant(mkb(p * 3 + 5)) : QVariant()});
            sheet.open();
            const QVariant sheetId = sheet.field(0);
            if (napId.isValid()) {
                link.setParams({sheetId, napId});
                link.open();
            }
        }
        db::Query counters(db, tra);
        counters.setSql(QStringLiteral("UPDATE COUNTERS SET AMBLIST_NUM = ?"));
        counters.setParams({(kRegisterSheets * scale)});
        counters.open();
    }

    // The dispensary register: one entry for each of the first patients, their lead disease; some ended.
    {
        db::Query ins(db, tra);
        ins.setSql(QStringLiteral("INSERT INTO DISP_PATIENTS (DISP_ID, PATH_ID, MKB_ID, MKB_ID2, DISP_FAIL_NUM, "
                                  "DISP_AMB_LIST, BEGDATE, ENDDATE, REASON) VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?)"));
        const QDate first = QDate::currentDate().addYears(-kRegisterYears);
        for (int e = 0; e < (kRegisterDispensaryEntries * scale); ++e) {
            const bool ended = e % 10 == 9;
            ins.setParams({patients[size_t(e)], mkb(e), e % 4 == 0 ? QVariant(mkb(e + 1)) : QVariant(), e + 1, e * 4 + 1,
                           first.addDays(e), ended ? QVariant(QDate::currentDate().addDays(-e % 300)) : QVariant(),
                           ended ? QVariant(QStringLiteral("Други")) : QVariant()});
            ins.open();
        }
    }
    tra.commit();
    db.disconnect();
}

}  // namespace detail

// The cached register practice, made when missing; returns its path. Copy it before writing to it.
inline QString registerPracticeFile(int scale = 1)
{
    const QString name = scale == 1 ? QStringLiteral("register") : QStringLiteral("register-x%1").arg(scale);
    return cachedDatabase(name, kRegisterDataVersion, [scale](const QString& p) { detail::fillRegisterPractice(p, scale); });
}

}  // namespace quorvel::bench
