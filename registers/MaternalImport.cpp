#include "registers/MaternalImport.h"

#include <QRegularExpression>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookReader.h"
#include "platform/text/Cp1251.h"
#include "platform/text/Formats.h"

namespace quorvel::patientregisters {

namespace {

// The widths of the register's text columns in PATIENT.
constexpr int kMkbWidth = 8, kWeekWidth = 8, kReasonWidth = 100;

QVariant dateOrNull(const QDate& d) { return d.isValid() ? QVariant(d) : QVariant(QMetaType(QMetaType::QDate)); }
// An empty cell stores an empty text, not a missing value.
QVariant textValue(const QString& s) { return s.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(s); }

}  // namespace

std::vector<MaternalRow> maternalRows(const office::Workbook& book, MaternalLayout layout)
{
    // Columns from A = 0: personal number B, ICD code E, then week, inclusion, leaving and reason by layout.
    const bool gp = layout == MaternalLayout::GeneralPractitioner;
    const int week = gp ? 5 : 8, included = gp ? 6 : 5, left = gp ? 7 : 6, reason = gp ? 8 : 7;
    std::vector<MaternalRow> rows;
    for (int r = 7;; ++r) {
        const QString egn = book.cell(r, 1).trimmed();
        if (egn.isEmpty()) break;
        rows.push_back({r, egn, book.cell(r, 4).trimmed(), book.cell(r, week).trimmed(),
                        book.cell(r, included).trimmed(), book.cell(r, left).trimmed(),
                        book.cell(r, reason).trimmed()});
    }
    return rows;
}

QDate readSheetDate(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[ T][0-9:.]+)?$"));
    static const QRegularExpression serial(QStringLiteral("^\\d{1,7}(?:\\.\\d+)?$"));
    if (const auto m = dotted.match(t); m.hasMatch())
        return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (const auto m = iso.match(t); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (serial.match(t).hasMatch()) {
        // A day number counts from 30.12.1899 as the workbook program counts it from March 1900 on; below 61 it
        // is no date a register would hold.
        const double day = t.toDouble();
        if (day < 61 || day > 2958465) return {};
        return text::fromDelphiSerial(day).date();
    }
    return {};
}

QStringList replaceMaternalRegister(db::Database& db, const std::vector<MaternalRow>& rows)
{
    QStringList log;
    auto say = [&log](const QString& line) { log << line << QStringLiteral(" "); };

    db::Transaction tra(db, db::TransactionParams::writer());
    db::TransactionGuard guard(tra);
    {
        db::Query clear(db, tra);
        clear.setSql(QStringLiteral(
            "UPDATE PATIENT SET WOMREG_DATE = NULL, WOM_UNREG_DATE = NULL, WOMREG_MKB = NULL, WOMREG_GESTAC = NULL, "
            "WOM_UNREG_REASON = NULL WHERE WOMREG_DATE IS NOT NULL OR WOM_UNREG_DATE IS NOT NULL OR "
            "WOMREG_MKB IS NOT NULL OR WOMREG_GESTAC IS NOT NULL OR WOM_UNREG_REASON IS NOT NULL"));
        clear.open();
    }
    db::Query find(db, tra);
    find.setSql(QStringLiteral("SELECT FIRST 1 PATIENT_ID FROM PATIENT WHERE EGN = ? ORDER BY PATIENT_ID"));
    db::Query store(db, tra);
    store.setSql(QStringLiteral("UPDATE PATIENT SET WOMREG_MKB = ?, WOMREG_GESTAC = ?, WOMREG_DATE = ?, "
                                "WOM_UNREG_DATE = ?, WOM_UNREG_REASON = ? WHERE PATIENT_ID = ?"));
    for (const MaternalRow& row : rows) {
        // A number with a character the database cannot hold names nobody in it.
        QVariant patient;
        if (text::charactersWithoutCp1251Form(row.egn).isEmpty()) {
            find.setParams({row.egn});
            find.open();
            patient = find.eof() ? QVariant() : find.field(0);
            find.close();
        }
        if (!patient.isValid()) {
            say(QStringLiteral("В програмата няма пациент с ЕГН: ") + row.egn + QStringLiteral(" въвеждането му се пропуска!"));
            continue;
        }
        const QDate included = readSheetDate(row.included);
        if (!included.isValid()) {
            say(QStringLiteral("Невалиден формат на дата: ") + row.included + QStringLiteral("!"));
            continue;
        }
        const QDate left = readSheetDate(row.left);
        if (!row.left.isEmpty() && !left.isValid()) {
            say(QStringLiteral("Невалиден формат на дата: ") + row.left + QStringLiteral("!"));
            continue;
        }
        // A character the database cannot hold would make it refuse the whole import, and "?" in its place would
        // change the text unseen: a code or a week is stored as it stands or not at all; the reason keeps a letter
        // in its plain form ("ü" as "u"), which the log names, and a row whose reason has a character without one
        // is left out.
        QStringList lacking =
            text::charactersWithoutCp1251Form(row.mkb + row.week) + text::charactersWithoutPlainForm(row.reason);
        lacking.removeDuplicates();
        if (!lacking.isEmpty()) {
            say(QStringLiteral("Ред %1: МКБ, гестационната седмица или причината съдържа %2 базата данни не може да "
                               "съхрани (ЕГН: %3), въвеждането му се пропуска!")
                    .arg(row.line)
                    .arg(text::theCharactersWhich(lacking), row.egn));
            continue;
        }
        const QString reason = text::cp1251Fallback(row.reason);
        // A text wider than its column would make the database refuse the whole import.
        if (row.mkb.size() > kMkbWidth || row.week.size() > kWeekWidth || reason.size() > kReasonWidth) {
            say(QStringLiteral("Ред %1: твърде дълъг текст в МКБ, гестационна седмица или причина (ЕГН: %2), "
                               "въвеждането му се пропуска!")
                    .arg(row.line)
                    .arg(row.egn));
            continue;
        }
        if (reason != row.reason) {
            say(QStringLiteral("Ред %1: причината „%2“ е записана като „%3“: базата данни не може да съхрани %4 (ЕГН: %5).")
                    .arg(row.line)
                    .arg(row.reason, reason, text::theCharacters(text::cp1251PlainForms(row.reason).characters),
                         row.egn));
        }
        store.setParams({textValue(row.mkb), textValue(row.week), included, dateOrNull(left), textValue(reason), patient});
        store.open();
        store.close();
    }
    guard.commit();
    return log;
}

}  // namespace quorvel::patientregisters
