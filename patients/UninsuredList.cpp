/*
 * Writes the insured flag ZOSL, either for the whole register with one statement or for the
 * persons of a text list. The list is read line by line: after the header, each line that passes
 * the digit test is looked up by EGN, a match is marked uninsured and committed, and memo gets one
 * line for either outcome.
 */
#include "patients/UninsuredList.h"

#include <QFile>

#include "patients/PatientRules.h"
#include "platform/db/Query.h"

namespace quorvel::patients {

namespace {

bool tenDigits(const QString& s)
{
    if (s.size() < 10) return false;
    for (int i = 0; i < 10; ++i)
        if (s[i] < u'0' || s[i] > u'9') return false;
    return true;
}

}  // namespace

QString UninsuredList::setAll(db::Database& db, bool insured)
{
    db::executeCommitted(db, QStringLiteral("UPDATE PATIENT SET ZOSL = ?"), {insured ? ZoslInsured : ZoslUninsured});
    return insured ? QStringLiteral("За всеки пациент е маркирано, че е осигурен!")
                   : QStringLiteral("За всеки пациент е маркирано, че е неосигурен!");
}

bool UninsuredList::applyFile(db::Database& db, const QString& path, const std::function<void(const QString&)>& memo,
                              QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("Файлът „%1“ не може да бъде отворен: %2").arg(path, file.errorString());
        return false;
    }
    int lineNo = 0;
    while (!file.atEnd()) {
        const QByteArray raw = file.readLine();
        // A blank line still holds its line end, so an empty result here together with an error
        // means the read failed; the check after the loop then reports it.
        if (raw.isEmpty() && file.error() != QFileDevice::NoError) break;
        if (++lineNo <= 3) continue;  // the fund's header
        // Only the number matters, and digits read alike in every code page.
        const QString line = QString::fromLatin1(raw).trimmed();
        // Text after the tenth character is ignored, so "1234567890 ..." passes and gives
        // 1234567890, while a nine-digit line or a blank one is skipped.
        if (!tenDigits(line)) continue;
        const QString egn = line.left(10);
        const QVariant id =
            db::scalar(db, QStringLiteral("SELECT PATIENT_ID FROM PATIENT WHERE EGN = ?"), {egn});
        if (id.isValid()) {
            db::executeCommitted(db, QStringLiteral("UPDATE PATIENT SET ZOSL = ? WHERE PATIENT_ID = ?"), {ZoslUninsured, id});
            memo(QStringLiteral("Не осигурен пациент - ЕГН: ") + egn);
        } else {
            memo(QStringLiteral("Липсва пациент с ЕГН: ") + egn);
        }
    }
    if (file.error() != QFileDevice::NoError) {
        if (error) *error = QStringLiteral("Грешка при четене на файла „%1“: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace quorvel::patients
