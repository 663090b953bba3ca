/*
 * Enters one patient in DISP_PATIENTS and flags the PATIENT row within one write transaction. The
 * typed sheet number is checked first, so unusable input is answered before the database is
 * touched. After that the order matters: the counter row is held, the largest dossier number read,
 * both rows written, then the commit. A database error comes back in the outcome, not as an
 * exception.
 */
#include "registers/DispInclusion.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "shell/DocumentCounters.h"

namespace quorvel {

DispInclusion::DispInclusion(db::Database& db, int lockTimeoutSeconds) : db_(db), lockTimeoutSeconds_(lockTimeoutSeconds)
{
}

std::optional<int> DispInclusion::sheetNumber(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // Digits of other scripts and inner blanks stop here; toInt() then judges form and range, so
    // "+12" gives 12 while "1-2" and "3000000000" give nothing.
    for (QChar c : t)
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('+')) return std::nullopt;
    bool ok = false;
    const int n = t.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

DispInclusionOutcome DispInclusion::include(const DispInclusionRequest& request)
{
    DispInclusionOutcome outcome;
    // Only a text of no characters is EmptyNumber; blanks alone go on to sheetNumber() and end as
    // NotWholeNumber.
    if (request.sheetNumberText.isEmpty()) {
        outcome.result = DispInclusionOutcome::Result::EmptyNumber;
        return outcome;
    }
    const std::optional<int> sheet = sheetNumber(request.sheetNumberText);
    if (!sheet) {
        outcome.result = DispInclusionOutcome::Result::NotWholeNumber;
        return outcome;
    }
    try {
        db::Transaction tra(db_, db::TransactionParams::writer(lockTimeoutSeconds_));
        db::TransactionGuard guard(tra);
        // Holding the counters' row makes the inclusions of all workstations take their dossier numbers one after
        // the other; the largest number is read only once the row is ours.
        DocumentCounters::hold(tra, CounterKind::AmbListNum);
        const QVariant largest = db::scalar(tra, QStringLiteral("SELECT MAX(DISP_FAIL_NUM) FROM DISP_PATIENTS"));
        // MAX over an empty register is NULL, which starts the numbering at 1; with 41 as the
        // largest number the new dossier gets 42.
        const int dossier = largest.isValid() && !largest.isNull() ? largest.toInt() + 1 : 1;

        db::Query insert(db_, tra);
        insert.setSql(QStringLiteral("INSERT INTO DISP_PATIENTS (DISP_ID, DISP_FAIL_NUM, MKB_ID, MKB_ID2, PATH_ID, "
                                     "BEGDATE, DISP_AMB_LIST) VALUES (0, ?, ?, ?, ?, ?, ?) RETURNING DISP_ID"));
        insert.setParams({dossier, request.mkbId,
                          request.secondMkbId ? QVariant(*request.secondMkbId) : QVariant(), request.patientId,
                          request.beginDate.isValid() ? QVariant(request.beginDate) : QVariant(), *sheet});
        insert.open();
        const int dispId = insert.field(0).toInt();
        insert.close();

        db::Query flag(db_, tra);
        flag.setSql(QStringLiteral("UPDATE PATIENT SET DISPANS = 1 WHERE PATIENT_ID = ?"));
        flag.setParams({request.patientId});
        flag.open();
        flag.close();

        guard.commit();
        // Set only after the commit has returned: if the commit throws DbError, the outcome is
        // Failed and carries no numbers.
        outcome.result = DispInclusionOutcome::Result::Included;
        outcome.dispId = dispId;
        outcome.dossierNumber = dossier;
    } catch (const db::DbError& e) {
        outcome.result = DispInclusionOutcome::Result::Failed;
        outcome.error = e.message();
    }
    return outcome;
}

}  // namespace quorvel
