/*
 * Supplies the starting values of a new questionnaire card. newCardPresets() turns the patient's
 * dispensary diagnoses into presets and then lays the latest measurements over them, all in one
 * transaction on the main database. nextCardNumber() reads the card table of the documents
 * database.
 */
#include "registers/AnketCard.h"

#include <QStringList>
#include <cmath>

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "registers/AnketRules.h"

namespace quorvel::anketcard {

QVariantMap newCardPresets(db::Database& main, int patientId, const QLocale& locale)
{
    db::Transaction t(main, db::TransactionParams::report());
    db::TransactionGuard guard(t);
    QStringList codes;
    {
        db::Query q(main, t);
        q.setSql(QStringLiteral("SELECT M.MKB_CODE FROM DISP_PATIENTS D JOIN MKB_CODE M ON M.MKB_ID = D.MKB_ID WHERE "
                                "D.PATH_ID = ?"));
        q.setParams({patientId});
        q.open();
        for (; !q.eof(); q.next()) codes << q.field(0).toString();
    }
    // The diagnosis presets come first, so a measurement with the same key replaces the preset.
    QVariantMap card = anketrules::dispensaryPresets(codes);

    enum class Kind { Number, Whole, Text };
    struct Measure {
        const char* source;
        const char* target;
        Kind kind;
    };
    static const Measure measures[] = {
        {"HEIGHT", "PATHEIGHT", Kind::Number},         {"WEIGHT", "PATWEIGHT", Kind::Number},
        {"TALIA_SIZE", "TALIA", Kind::Number},         {"RR_UP", "BLOODPRESURE", Kind::Text},
        {"RR_DOWN", "BLPRES_DIAST", Kind::Whole},      {"HOLESTEROL_COMMON", "HOLESTEROL", Kind::Text},
        {"BLOOD_SHUGAR", "BLOODSUGAR", Kind::Text},    {"TRIGLICERIDI", "TRIGLICERIDI", Kind::Text},
        {"HDL", "HDL", Kind::Text},
    };
    try {
        // Each measure is looked up by itself, so the values can come from different dates: a
        // height from an older record is still used when the newest one holds only a weight.
        for (const Measure& m : measures) {
            // The column name comes from the fixed list above, never from input.
            const QVariant v = db::scalar(t,
                                          QStringLiteral("SELECT FIRST 1 %1 FROM PATHVALUES WHERE PATIENT_ID = ? AND %1 "
                                                         "IS NOT NULL ORDER BY OBSERV_DATA DESC")
                                              .arg(QLatin1String(m.source)),
                                          {patientId});
            if (!v.isValid() || v.isNull()) continue;
            const double x = v.toDouble();
            switch (m.kind) {
            case Kind::Number: card.insert(QLatin1String(m.target), x); break;
            // Rounds to the nearest whole number, halves away from zero: 79.5 becomes 80.
            case Kind::Whole: card.insert(QLatin1String(m.target), int(std::lround(x))); break;
            // The columns are single precision: seven digits give back what was typed.
            case Kind::Text: card.insert(QLatin1String(m.target), locale.toString(x, 'g', 7)); break;
            }
        }
    } catch (const db::DbError&) {
        // The presets only save typing: what was read stays, the rest is left to the doctor.
    }
    // Reached after a failed measurement too, as the error was caught above. An error in the
    // diagnosis query is not caught and goes to the caller.
    guard.commit();
    return card;
}

int nextCardNumber(db::Database& documents, int patientId)
{
    const QVariant max =
        db::scalar(documents, QStringLiteral("SELECT MAX(KARDNUM) FROM ANKETA WHERE PATHIENTID = ?"), {patientId});
    // MAX over no rows gives null, so the first card gets 1; after card 4 comes 5.
    return max.isValid() && !max.isNull() ? max.toInt() + 1 : 1;
}

}  // namespace quorvel::anketcard
