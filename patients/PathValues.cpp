/*
 * Reads, checks, stores and formats the measurements and laboratory results kept in PATHVALUES,
 * one row per patient and date. The table kValues drives it all: its order is the index order of
 * the input texts, of the latest values and of the column lists in the SQL, and it ends with the
 * diastolic and systolic pair. Typed text passes through filterDecimal and parse before save
 * writes it; numbers read back go through format, which hides the rounding of the 32-bit columns.
 * Entries may be added or moved only together with the index constants.
 */
#include "patients/PathValues.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace quorvel {

namespace {

// clang-format off
const std::vector<PathValueDef> kValues = {
    {"HEIGHT", "Ръст", "см.", "Iant1", "Outant1", "Невалидна стойност за ръст!", "BitBtn44", "Ръст", false},
    {"WEIGHT", "Тегло", "кг.", "Iant2", "Outant2", "Невалидна стойност за тегло!", "BitBtn45", "Тегло", false},
    {"HEAD_SIZE", "Обиколка на глава", "см.", "Iant3", "Outant3", "Невалидна стойност за обиколка на главата!", "BitBtn46", "Обиколка на глава", false},
    {"CHEST_SIZE", "Гръдна обиколка", "см.", "Iant4", "Outant4", "Невалидна стойност за гръдна обиколка!", "BitBtn47", "Гръдна обиколка", false},
    {"TALIA_SIZE", "Талия", "см.", "Iant5", "Outant5", "Невалидна стойност за талия!", "BitBtn48", "Талия", false},
    {"HOLESTEROL_COMMON", "Холестерол общ", "mmol/l", "Ize1", "Outizsl1", "Невалидна стойност за холестерол общ!", "BitBtn4", "Холестерол общ", true},
    {"HDL", "HDL", "mmol/l", "Ize2", "Outizsl2", "Невалидна стойност за HDL!", "BitBtn5", "HDL", true},
    {"LDL", "LDL", "mmol/l", "Ize3", "Outizsl3", "Невалидна стойност за LDL!", "BitBtn6", "LDL", true},
    {"BLOOD_SHUGAR", "Кръвна захар", "mmol/l", "Ize4", "Outizsl4", "Невалидна стойност за кръвна захар!", "BitBtn7", "Кръвна захар", true},
    {"TRIGLICERIDI", "Триглицериди", "mmol/l", "Ize5", "Outizsl5", "Невалидна стойност за триглицериди!", "BitBtn8", "Триглицериди", true},
    {"UREA", "Уреа", "mmol/l", "Ize6", "Outizsl6", "Невалидна стойност за уреа!", "BitBtn9", "Уреа", true},
    {"CREATENIN", "Креатинин", "mmol/l", "Ize7", "Outizsl7", "Невалидна стойност за креатинин!", "BitBtn10", "Креатинин", true},
    {"PIC_ACID", "Пикочна кис.", "mmol/24h", "Ize8", "Outizsl8", "Невалидна стойност за пик.кис.!", "BitBtn11", "Пикочна киселина", true},
    {"COMMON_BELTAK", "Общ белтък", "g/l", "Ize9", "Outizsl9", "Невалидна стойност за общ белтък!", "BitBtn12", "Общ белтък", true},
    {"ALBUMIN", "Албумин", "g/l", "Ize10", "Outizsl10", "Невалидна стойност за албумин!", "BitBtn13", "Албумин", true},
    {"BILIURBIN", "Билирубин общ", "µmol/l", "Ize13", "Outizsl13", "Невалидна стойност за билирубин общ!", "BitBtn14", "Билирубин", true},
    {"BILIURBIN_DIREKT", "Билирубин директ.", "µmol/l", "Ize14", "Outizsl14", "Невалидна стойност за билирубин директен!", "BitBtn15", "Билирубин директен", true},
    {"ASAT", "ASAT", "U/l", "Ize15", "Outizsl15", "Невалидна стойност за ASAT!", "BitBtn16", "ASAT", true},
    {"ALAT", "ALAT", "U/l", "Ize16", "Outizsl16", "Невалидна стойност за ALAT!", "BitBtn17", "ALAT", true},
    {"GGTR", "ГГТР", "U/l", "Ize17", "Outizsl17", "Невалидна стойност за ГГТР!", "BitBtn18", "ГГТР", true},
    {"AMILAZA", "Амилаза", "U/l", "Ize18", "Outizsl18", "Невалидна стойност за Амилаза!", "BitBtn19", "Амилаза", true},
    {"ALK_FOSFATAZA", "Алк. фосфатаза", "U/l", "Ize19", "Outizsl19", "Невалидна стойност за Алкална фосфатаза!", "BitBtn20", "Алкална фосфатаза", true},
    {"LDH", "LDH", "U/l", "Ize20", "Outizsl20", "Невалидна стойност за LDH!", "BitBtn21", "LDH", true},
    {"KREATENINKENAZA", "Креатин киназа", "U/l", "Ize21", "Outizsl21", "Невалидна стойност за Креатин киназа!", "BitBtn22", "Креатин киназа", true},
    {"AST", "AST", "YU/ml", "Ize22", "Outizsl22", "Невалидна стойност за AST!", "BitBtn23", "AST", true},
    {"RW", "RW", "YU/ml", "Ize23", "Outizsl23", "Невалидна стойност за RW!", "BitBtn24", "RW", true},
    {"PKK", "ПКК Hb", "g/l", "Ize25", "Outizsl25", "Невалидна стойност за ПКК Hb!", "BitBtn25", "ПКК Hb", true},
    {"HCT", "Hct", "L/l", "Ize26", "Outizsl26", "Невалидна стойност за Hct!", "BitBtn26", "Hct", true},
    {"ERYT", "Eryt", "T/l", "Ize27", "Outizsl27", "Невалидна стойност за Eryt!", "BitBtn27", "Eryt", true},
    {"SUE", "СУЕ", "mm/h", "Ize28", "Outizsl28", "Невалидна стойност за СУЕ!", "BitBtn28", "СУЕ", true},
    {"LEUKOCITI", "Leukociti", "g/l", "Ize29", "Outizsl29", "Невалидна стойност за Leukociti!", "BitBtn29", "Leukociti", true},
    {"TROMBOCITI", "Trombociti", "g/l", "Ize30", "Outizsl30", "Невалидна стойност за Trombociti!", "BitBtn30", "Trombociti", true},
    {"DKK", "ДКК St", "", "Ize31", "Outizsl31", "Невалидна стойност за ДКК St!", "BitBtn31", "ДКК St", true},
    {"SG", "Sg", "", "Ize32", "Outizsl32", "Невалидна стойност за Sg!", "BitBtn32", "Sg", true},
    {"EO", "Eo", "", "Ize33", "Outizsl33", "Невалидна стойност за Eo!", "BitBtn33", "Eo", true},
    {"MO", "Mo", "", "Ize34", "Outizsl34", "Невалидна стойност за Mo!", "BitBtn34", "Mo", true},
    {"LY", "Ly", "", "Ize35", "Outizsl35", "Невалидна стойност за Ly!", "BitBtn35", "Ly", true},
    {"BA", "Ba", "", "Ize36", "Outizsl36", "Невалидна стойност за Ba!", "BitBtn36", "Ba", true},
    {"RETIKULOCITI", "Ретикулоцити", "g/l", "Ize37", "Outizsl37", "Невалидна стойност за Ретикулоцити!", "BitBtn37", "Ретикулоцити", true},
    {"TIME_KARVENE", "Време на кървене", "min", "Ize38", "Outizsl38", "Невалидна стойност за Време на кървене!", "BitBtn38", "Време на кървене", true},
    {"TIME_SASIRV", "Време на съсирв.", "min", "Ize39", "Outizsl39", "Невалидна стойност за Време на съсирване!", "BitBtn39", "Време на съсирване", true},
    {"PROTROMBIN", "Протромб. време", "%", "Ize41", "Outizsl41", "Невалидна стойност за Протромбиново време!", "BitBtn40", "Протромбиново време", true},
    {"FIBRINOGEN", "Фибриноген", "g/l", "Ize42", "Outizsl42", "Невалидна стойност за Фибриноген!", "BitBtn41", "Фибриноген", true},
    {"RR_DOWN", "Кръвно", "диаст.", "Iant6", "Outant6", "Невалидна стойност за диастолично кръвно!", "", "Кръвно налягане", false},
    {"RR_UP", "Кръвно", "сист.", "Iant7", "Outant6", "Невалидна стойност за систолично кръвно!", "", "Кръвно налягане", false},
};
// clang-format on

QLocale plain(QLocale locale)
{
    // Grouping is dropped in output and refused in input. With an English locale 1234.5 is written
    // "1234.5", and "1,234" is an error instead of being read as 1234.
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

// Fifteen significant digits are what a double carries reliably, and the 'g' form drops trailing
// zeros: 80.0 gives "80".
QString formatNumber(double v, const QLocale& locale) { return plain(locale).toString(v, 'g', 15); }

// The shortest decimal that reads back as the same 32-bit number the column holds.
double asStored(double v)
{
    // A column holding 5.2 comes back as 5.19999980926514 once widened to double. The shortest
    // text of the 32-bit number is "5.2", and reading that as a double gives the number to show.
    // The standard conversions ignore the locale, so the point is safe to rely on here.
    const float f = float(v);
    char buf[64];
    const auto written = std::to_chars(buf, buf + sizeof buf, f);
    double shortest = v;
    std::from_chars(buf, written.ptr, shortest);
    return shortest;
}

// Joins the columns in table order, so position i in a fetched row is entry i of kValues; latest()
// depends on that.
QString columnList(const std::vector<PathValueDef>& values)
{
    QStringList names;
    for (const PathValueDef& d : values) names << QLatin1String(d.column);
    return names.join(QStringLiteral(", "));
}

}  // namespace

// Callers get the table itself, not a copy, and a position in it is the index used by the other
// methods.
const std::vector<PathValueDef>& PathValues::values() { return kValues; }

// Ignores letter case and returns -1 for an unknown column; history() turns that into an error.
int PathValues::indexOf(const QString& column)
{
    for (size_t i = 0; i < kValues.size(); ++i)
        if (column.compare(QLatin1String(kValues[i].column), Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// Tidies a field's text while it is being typed. Only the last character is examined, so "12a"
// becomes "12", but a pasted "1a2" stays and is left for parse() to refuse.
QString PathValues::filterDecimal(const QString& text, const QLocale& locale)
{
    if (text.isEmpty()) return text;
    QString t = text;
    const QChar last = t.back();
    const bool digit = last >= QLatin1Char('0') && last <= QLatin1Char('9');
    if (!digit && last != QLatin1Char(',') && last != QLatin1Char('.')) t.chop(1);
    // Either decimal mark is accepted and turned into the locale's own: with a decimal comma "5.2"
    // becomes "5,2". Only the first foreign mark is replaced, so a number with two marks still
    // fails in parse().
    const QString separator = locale.decimalPoint();
    if (separator == QLatin1String(".")) {
        const qsizetype comma = t.indexOf(QLatin1Char(','));
        if (comma >= 0) t[comma] = QLatin1Char('.');
    } else {
        const qsizetype point = t.indexOf(QLatin1Char('.'));
        if (point >= 0) t.replace(point, 1, separator);
    }
    return t;
}

// Returns nothing for empty text, for text that is not wholly a number in this locale, and for a
// number too large for the column. Zero and negative numbers pass; no medical range is checked.
std::optional<double> PathValues::parse(const QString& text, const QLocale& locale)
{
    bool ok = false;
    const double v = plain(locale).toDouble(text, &ok);
    // The columns hold 32-bit numbers: what they cannot hold is no value for them.
    if (!ok || !std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<float>::max())) return std::nullopt;
    return v;
}

// For numbers read from the table. The ones returned by latest() and the history methods are plain
// widened values and need this before they are shown.
QString PathValues::format(double stored, const QLocale& locale) { return formatNumber(asStored(stored), locale); }

// Each value is the newest one recorded for its column, so the results may come from rows of
// different dates.
PathValues::Latest PathValues::latest(int patientId)
{
    Latest out;
    db::Transaction tra(db_, db::TransactionParams::report());
    db::Query q(db_, tra);
    // One read of the patient's rows, newest first; the first row that holds a value gives it.
    q.setSql(QStringLiteral("SELECT %1 FROM PATHVALUES WHERE PATIENT_ID = ? ORDER BY OBSERV_DATA DESC, PATHVALUES_ID DESC")
                 .arg(columnList(kValues)));
    q.setParams({patientId});
    q.open();
    // The table has 45 entries: 43 single values and the pressure pair make 44 things to find.
    // Reaching 0 ends the reading early, without fetching the patient's older rows.
    int missing = Count - 1;  // the pressure pair counts once
    bool pressureDone = false;
    for (; !q.eof() && missing > 0; q.next()) {
        const QVariantList& row = q.row();
        for (int i = 0; i < Diastolic; ++i) {
            // Rows come newest first, so a value that is already set must not be replaced by an
            // older one.
            if (out.value[i] || row[i].isNull()) continue;
            out.value[i] = row[i].toDouble();
            --missing;
        }
        // The newest row with a diastolic value settles the pressure, even if its systolic value
        // is null; both then stay unset. This keeps numbers from two different measurements from
        // being shown as one pair.
        if (!pressureDone && !row[Diastolic].isNull()) {
            pressureDone = true;
            --missing;
            if (!row[Systolic].isNull()) {
                out.value[Diastolic] = row[Diastolic].toDouble();
                out.value[Systolic] = row[Systolic].toDouble();
            }
        }
    }
    q.close();
    tra.commit();
    return out;
}

// Valid texts are stored even when others are refused; the indexes of the refused ones are
// returned in rejected. The date's row is updated if it exists and inserted otherwise, and only
// the columns that were filled in are written.
PathValues::SaveOutcome PathValues::save(int patientId, const QDate& date, const QStringList& texts,
                                         const QLocale& locale)
{
    SaveOutcome out;
    std::vector<std::pair<int, double>> good;
    for (int i = 0; i < Count; ++i) {
        // A list shorter than the table gives empty texts for the rest. Empty means not entered:
        // the column is left out of the statement, so an earlier value of that date is kept, not
        // cleared.
        const QString text = texts.value(i);
        if (text.isEmpty()) continue;
        const std::optional<double> v = parse(text, locale);
        if (!v) {
            out.rejected.push_back(i);
            continue;
        }
        good.emplace_back(i, *v);
        // The height is handed back in its normalised form, so "175.0" returns as "175".
        if (i == Height) out.heightText = formatNumber(*v, locale);
    }
    // With nothing valid to write the database is not touched, and wrote keeps its initial value.
    if (good.empty()) return out;

    QStringList columns, markers;
    QVariantList values;
    // The three lists are filled in step, so the nth column, marker and value belong together in
    // both statements below.
    for (const auto& [i, v] : good) {
        columns << QLatin1String(kValues[size_t(i)].column);
        markers << QStringLiteral("?");
        values << v;
    }
    // A second attempt follows only when another workstation made the date's row between our look-up and our
    // insert: the key refused ours, and the row is then there to update.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            db::Transaction tra(db_);
            db::TransactionGuard guard(tra);
            // On an older database with two rows of one date, the newer one.
            const QVariant id = db::scalar(tra,
                                           QStringLiteral("SELECT FIRST 1 PATHVALUES_ID FROM PATHVALUES WHERE PATIENT_ID = ? "
                                                          "AND OBSERV_DATA = ? ORDER BY PATHVALUES_ID DESC"),
                                           {patientId, date});
            db::Query q(db_, tra);
            // Parameters follow the order of the marks. With height and weight the update reads
            // "HEIGHT = ?, WEIGHT = ? WHERE PATHVALUES_ID = ?", so the id comes last; the insert
            // takes patient and date first.
            if (id.isValid()) {
                q.setSql(QStringLiteral("UPDATE PATHVALUES SET %1 = ? WHERE PATHVALUES_ID = ?")
                             .arg(columns.join(QStringLiteral(" = ?, "))));
                q.setParams(values + QVariantList{id});
            } else {
                q.setSql(QStringLiteral("INSERT INTO PATHVALUES (PATHVALUES_ID, PATIENT_ID, OBSERV_DATA, %1) VALUES (0, ?, ?, %2)")
                             .arg(columns.join(QStringLiteral(", ")), markers.join(QStringLiteral(", "))));
                q.setParams(QVariantList{patientId, date} + values);
            }
            q.open();
            q.close();
            guard.commit();
            out.wrote = true;
            out.createdRow = !id.isValid();
            return out;
        } catch (const db::DbError& e) {
            // Only a refused duplicate key on the first attempt is retried. Any other error, or a
            // second refusal, is reported through failure.
            if (attempt == 0 && e.isUniqueViolation()) continue;
            out.failure = e.message();
            // The height was set before the write, so it is taken back here; a caller must not go
            // on with a number that was not stored.
            out.heightText.clear();
            return out;
        }
    }
    return out;
}

// Returns the column's values from oldest to newest, with rows of the same date in id order. Rows
// without a value or a date are left out.
std::vector<PathValues::Point> PathValues::history(int patientId, const QString& column)
{
    std::vector<Point> points;
    const int i = indexOf(column);
    if (i < 0) throw db::DbError::client(QStringLiteral("Няма такава стойност: %1").arg(column));
    // The name put into the SQL comes from the table, not from the argument, so only a known
    // column can become part of the statement.
    const QString name = QLatin1String(kValues[size_t(i)].column);
    db::Transaction tra(db_, db::TransactionParams::report());
    db::Query q(db_, tra);
    q.setSql(QStringLiteral("SELECT OBSERV_DATA, %1 FROM PATHVALUES WHERE PATIENT_ID = ? AND %1 IS NOT NULL "
                            "AND OBSERV_DATA IS NOT NULL ORDER BY OBSERV_DATA, PATHVALUES_ID")
                 .arg(name));
    q.setParams({patientId});
    q.open();
    // A single value fills the first number of the point; the second is used only by
    // pressureHistory and is 0 here.
    for (; !q.eof(); q.next()) points.push_back({q.field(0).toDate(), q.field(1).toDouble(), 0});
    q.close();
    tra.commit();
    return points;
}

// Each point carries the diastolic value first and the systolic second. Rows with only one of the
// two are skipped, so both numbers of a point come from the same row.
std::vector<PathValues::Point> PathValues::pressureHistory(int patientId)
{
    std::vector<Point> points;
    db::Transaction tra(db_, db::TransactionParams::report());
    db::Query q(db_, tra);
    q.setSql(QStringLiteral("SELECT OBSERV_DATA, RR_DOWN, RR_UP FROM PATHVALUES WHERE PATIENT_ID = ? AND RR_DOWN IS NOT NULL "
                            "AND RR_UP IS NOT NULL AND OBSERV_DATA IS NOT NULL ORDER BY OBSERV_DATA, PATHVALUES_ID"));
    q.setParams({patientId});
    q.open();
    for (; !q.eof(); q.next()) points.push_back({q.field(0).toDate(), q.field(1).toDouble(), q.field(2).toDouble()});
    q.close();
    tra.commit();
    return points;
}

}  // namespace quorvel
