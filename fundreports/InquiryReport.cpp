/*
 * Builds the monthly questionnaire-card XML: it proposes a file name, reads the practice's
 * database and the documents database, and feeds the rows to an InquiryWriter. run() keeps a fixed
 * order of doctor, file choice, snapshots, header, cards, strike-offs and footer, because the XML
 * is written front to back. The SELECTs and the inquirycols indexes share one column order, so a
 * changed SELECT needs the matching change where its rows are read. The text helpers turn typed
 * values into numbers and numbers into report text, and the writer calls them too.
 */
#include "fundreports/InquiryReport.h"

#include <QList>
#include <QLocale>
#include <QSet>
#include <cmath>
#include <iterator>

#include "fundreports/InquiryWriter.h"
#include "fundreports/MsgBoard.h"
#include "fundreports/ReportFile.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel::fundreports {

namespace {

// A QVariant can be invalid (no such key in the map) or valid but null (a NULL column); both count
// as missing.
bool present(const QVariant& v) { return v.isValid() && !v.isNull(); }

QString safeNamePart(QString s)
{
    s.replace(QLatin1Char('/'), QLatin1Char('_'));
    s.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return s;
}

// The columns of a row type, prefixed ("P." for the patient's) and joined for a SELECT.
template <size_t N>
QString columnList(const char* const (&names)[N], const char* prefix)
{
    QStringList out;
    for (const char* n : names) out << QLatin1String(prefix) + QLatin1String(n);
    return out.join(QStringLiteral(", "));
}

}  // namespace

QString inquiryFileName(const QVariant& practiceNumber, const QVariant& uin, int year, int month)
{
    if (!present(uin)) return QStringLiteral("Error");
    // The values are joined with + and not passed through arg(), so a percent sign in one is never
    // taken as a placeholder. Practice 2201 and UIN 77 in month 3 of 2024 give
    // AK_2201_77_202403.xml.
    const QString head = present(practiceNumber) ? QStringLiteral("AK_") + safeNamePart(practiceNumber.toString())
                                                 : QStringLiteral("Error");
    return head + QLatin1Char('_') + safeNamePart(uin.toString()) + QLatin1Char('_') +
           QStringLiteral("%1%2.xml").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

std::optional<double> readDecimal(const QString& text)
{
    QString t = text.trimmed();
    // Each comma becomes a point, so 5,2 reads as 5.2, while 1,234.5 becomes 1.234.5 and is
    // refused.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<qlonglong> readWhole(const QString& text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

QString significantText(double value, int digits)
{
    if (!std::isfinite(value)) return {};
    if (value == 0) return QStringLiteral("0");
    // The decimal exponent of the leading digit, then the value rounded at the last significant digit; a
    // rounding that carries (9.996 -> 10.0) is written by the fixed format as it stands and trimmed below.
    const int exponent = int(std::floor(std::log10(std::fabs(value))));
    // The number of digits wanted after the point. With 3 digits, 0.05256 has exponent -2 and gets
    // 4 decimals, giving 0.0526; 1234 has exponent 3 and gets -1, so it is rounded to tens by a
    // scale of 10 and comes back as 1230.
    const int decimals = digits - 1 - exponent;
    QString s;
    if (decimals >= 0) {
        s = QString::number(value, 'f', decimals);
    } else {
        const double scale = std::pow(10.0, -decimals);
        s = QString::number(std::round(value / scale) * scale, 'f', 0);
    }
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    }
    if (s == QStringLiteral("-0")) s = QStringLiteral("0");
    return s;
}

QString unregisterReasonCode(const QString& reason)
{
    static const char* const kReasons[] = {"Преминаване на диспансерно наблюдение", "Смяна на лекар", "Оздравяване",
                                           "Летален изход", "Служебно изключване", "Изтичане срока на наблюдение",
                                           "Друга причина"};
    // The position in the list is the code, counted from 1, so the order must not change: "Смяна
    // на лекар" gives 2. The comparison is exact, with case and blanks counted.
    for (int i = 0; i < int(std::size(kReasons)); ++i)
        if (reason == QString::fromUtf8(kReasons[i])) return QString::number(i + 1);
    return {};
}

QString InquiryReportSql::doctor()
{
    return QStringLiteral(
        "SELECT D.REG_PROFF_NUM, D.PRACTIC_NAME, D.LOC_RZOK, D.HELT_REG, D.FIRST_NAME, D.SECOND_NAME, D.FAMILI_NAME, "
        "D.UNIC_DOC_ID FROM DOCTORS D LEFT JOIN CODEDOCTORS C ON D.SIMP_ID = C.DOCT_ID WHERE D.PROFF_ID = ?");
}

QString InquiryReportSql::sheets()
{
    // Three sheet columns come first and the patient's follow, which is why run() adds
    // SheetPatient to a patient index. The half-open date range takes the last day whole even when
    // the column carries a time. AMBULLIST_ID settles the order of sheets with the same number.
    return QStringLiteral("SELECT A.AMBULATLIST_NUM, A.OBSERV_DATA, A.ANKETAID, %1 FROM AMBULATLIST A "
                          "JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID JOIN DOCTORS D ON D.PROFF_ID = A.DOC_ID "
                          "WHERE A.OBSERV_DATA >= ? AND A.OBSERV_DATA < ? AND A.PROFILAKT_OBS = ? "
                          "AND A.NOT_DISPANS_18 = ? AND (A.PAT_SIGN = ? OR A.PAT_SIGN IS NULL) "
                          "ORDER BY A.AMBULATLIST_NUM, A.AMBULLIST_ID")
        .arg(columnList(inquirycols::kPatientNames, "P."));
}

QString InquiryReportSql::card()
{
    return QStringLiteral("SELECT %1 FROM ANKETA WHERE ANKETA_ID = ?").arg(columnList(inquirycols::kCardNames, ""));
}

QString InquiryReportSql::illnesses()
{
    // DISTINCT returns a group once however many register rows the patient has in it. A NULL group
    // fails the comparison and drops out with the zeros.
    return QStringLiteral("SELECT DISTINCT ILLNES FROM RISKREG WHERE PATHIENT_ID = ? AND ILLNES > ?");
}

QString InquiryReportSql::unregistered()
{
    // run() gathers a patient's rows by noticing when PATHIENT_ID changes, so the sort must start
    // with that column. A row with no DATE_UNREG fails the range and is left out.
    return QStringLiteral("SELECT R.PATHIENT_ID, R.ILLNES, R.DATE_UNREG, R.UNREG_REASON, %1 FROM RISKREG R "
                          "JOIN PATIENT P ON P.PATIENT_ID = R.PATHIENT_ID "
                          "WHERE R.DATE_UNREG >= ? AND R.DATE_UNREG < ? ORDER BY R.PATHIENT_ID, R.ILLNES, R.RISK_ID")
        .arg(columnList(inquirycols::kPatientNames, "P."));
}

InquiryReport::InquiryReport(db::Database& main, db::Database& documents, ReportFindings& findings)
    : main_(main), documents_(documents), findings_(findings)
{
}

InquiryReport::Outcome InquiryReport::run(int year, int month, int doctorId,
                                          const std::function<QString(const QString&)>& chooseFile)
{
    error_.clear();
    path_.clear();
    cards_ = 0;
    unregistered_ = 0;
    const QDate first(year, month, 1);
    const QDate next = first.addMonths(1);
    try {
        // The name is proposed from a short read: no transaction stays open while the dialog waits.
        const QVariantMap proposal = db::firstRow(main_, InquiryReportSql::doctor(), {doctorId});
        const QString chosen = chooseFile(inquiryFileName(proposal.value("REG_PROFF_NUM"), proposal.value("UNIC_DOC_ID"), year, month));
        if (chosen.isEmpty()) return Outcome::Cancelled;

        ReportFile file(FileEncoding::Utf8);
        if (!file.open(chosen)) {
            error_ = file.error();
            return Outcome::Failed;
        }
        // Each database as of one moment, whatever the other workstations commit meanwhile.
        db::Transaction mainTra(main_, db::TransactionParams::snapshotReport());
        db::TransactionGuard mainGuard(mainTra);
        db::Transaction docTra(documents_, db::TransactionParams::snapshotReport());
        db::TransactionGuard docGuard(docTra);

        InquiryWriter writer(file, findings_);
        // The doctor is read again inside the snapshot so that the header agrees with the sheets;
        // the earlier read served only for the file name. The day before next is the month's last
        // day, whatever its length.
        writer.header(db::firstRow(mainTra, InquiryReportSql::doctor(), {doctorId}), first, next.addDays(-1));

        QList<QVariantList> sheets;
        {
            db::Query q(main_, mainTra);
            q.setSql(InquiryReportSql::sheets());
            q.setParams({first, next, 1, 1, 1});
            for (q.open(); !q.eof(); q.next()) sheets << q.row();
        }
        db::Query card(documents_, docTra);
        card.setSql(InquiryReportSql::card());
        db::Query illnesses(main_, mainTra);
        illnesses.setSql(InquiryReportSql::illnesses());
        for (const QVariantList& sheet : sheets) {
            const QVariant& cardId = sheet.at(inquirycols::ANKETAID);
            if (!present(cardId)) {
                const QVariant& number = sheet.at(inquirycols::AMBULATLIST_NUM);
                findings_.critical(QStringLiteral("Извършен е профилактичен преглед, но не е попълнена анкетна карта! Амб. лист N: ") +
                                   (present(number) ? QString::number(number.toLongLong()) : QString()) + QStringLiteral("!"));
                continue;
            }
            card.setParams({cardId});
            card.open();
            // A card key with no row in the documents database is passed over without a finding
            // and is not counted.
            if (card.eof()) {
                card.close();
                continue;
            }
            const QVariantList cardValues = card.row();
            card.close();
            QSet<int> groups;
            illnesses.setParams({sheet.at(int(inquirycols::SheetPatient) + inquirycols::PATIENT_ID), 0});
            for (illnesses.open(); !illnesses.eof(); illnesses.next()) groups.insert(illnesses.field(0).toInt());
            illnesses.close();
            writer.card(sheet, cardValues, groups);
            ++cards_;
        }
        findings_.critical(QStringLiteral("Брой анкетни карти: %1").arg(cards_));

        // The register's strike-offs of the month, patient by patient.
        db::Query off(main_, mainTra);
        off.setSql(InquiryReportSql::unregistered());
        off.setParams({first, next});
        QList<QVariantList> rows;
        // Writes out the gathered patient, if there is one. The enclosing element is opened with
        // the first patient only, so a month with no strike-offs gets no RiskGroupUnRegister
        // element at all.
        const auto flush = [&] {
            if (rows.isEmpty()) return;
            if (unregistered_ == 0) writer.beginUnregistered();
            writer.unregisteredPatient(rows);
            ++unregistered_;
            rows.clear();
        };
        for (off.open(); !off.eof(); off.next()) {
            // A new PATHIENT_ID closes the group before its own row is added. Rows of patients 7,
            // 7, 9 give one patient with two rows and then, from the flush() after the loop, one
            // with a single row.
            if (!rows.isEmpty() && off.field(inquirycols::PATHIENT_ID) != rows.constFirst().at(inquirycols::PATHIENT_ID)) flush();
            rows << off.row();
        }
        off.close();
        flush();
        if (unregistered_ > 0) {
            writer.endUnregistered();
            findings_.critical(QStringLiteral("Брой отписани от регистър рискови групи: %1").arg(unregistered_));
        }
        card.close();
        illnesses.close();
        docGuard.commit();
        mainGuard.commit();

        writer.footer();
        if (!file.finish(chosen)) {
            error_ = file.error();
            return Outcome::Failed;
        }
        // Set only after finish() has succeeded, so a failed or cancelled run leaves the path
        // empty.
        path_ = chosen;
        return Outcome::Written;
    } catch (const db::DbError& e) {
        // A database error ends here as Failed; the two counters then keep what was reached before
        // it.
        error_ = QStringLiteral("Грешка при четене от базата данни: %1").arg(e.message());
        return Outcome::Failed;
    }
}

int markAllCardsFull(db::Database& documents, int lockTimeoutSeconds)
{
    db::Transaction t(documents, db::TransactionParams::writer(lockTimeoutSeconds));
    db::TransactionGuard guard(t);
    db::Query q(documents, t);
    // The card window stores an unticked mark as 0: such a card is as unmarked as one never saved there.
    q.setSql(QStringLiteral("UPDATE ANKETA SET FULLFILLED = ? WHERE FULLFILLED IS NULL OR FULLFILLED <> ?"));
    // The first value is the new mark, the second the mark to skip, so cards already marked are
    // not updated and do not count in rowsAffected().
    q.setParams({1, 1});
    q.open();
    const int marked = q.rowsAffected();
    q.close();
    guard.commit();
    return marked;
}

}  // namespace quorvel::fundreports
