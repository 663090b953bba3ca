/*
 * Turns search conditions into a parameterised statement and reads results into memory. build()
 * only assembles SQL, parameters, grid columns and the readable conditions text; run() executes
 * such a statement, and the grid columns then find their values in its result by field name.
 * wordSearch() is a separate path that builds and runs its own two statements. Placeholders are
 * positional, so each added condition must append its parameters at the same moment.
 */
#include "examination/RecordSearch.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel::recordsearch {

namespace {

// The flags hold 1 or 0 or nothing; a sheet without the dispensary flag is not a dispensary one.
constexpr std::array<const char*, KindCount> kKindConditions = {
    "A.DISP_OBS = 1",
    "COALESCE(A.DISP_OBS, 0) <> 1",
    "A.PROFILAKT_OBS = 1",
    "A.COMMPROG_NUM = '01'",
    "A.COMMPROG_NUM = '02'",
    "A.AMB_OBS_SUB = 'първичен'",
    "A.AMB_OBS_SUB = 'вторичен'",
    "A.KONSULT_OBS = 1",
    "A.VSD = 1",
};

// Ties what is selected to what the grid shows. Each grid field has to equal the name the result
// gives the column, which is the alias where there is one, such as P_SECNAME.
struct ColumnFragment {
    const char* select;  // empty: the column is selected always
    std::vector<GridColumn> grid;
};

const std::array<ColumnFragment, ColumnCount>& columnFragments()
{
    // Indexed by Column, so the entries must keep the order of that enum. One tick can bring
    // several grid columns: the address gives eight and the referring doctor two. The aliases keep
    // the patient's FAMILI_NAME apart from the doctor's.
    static const std::array<ColumnFragment, ColumnCount> f = {{
        {"A.AMBULATLIST_NUM", {{"AMBULATLIST_NUM", "Номер"}}},
        {"", {{"OBSERV_DATA", "Дата"}}},
        {"", {{"OBSERV_TIME", "Час"}}},
        {"A.AMB_OBS_SUB", {{"AMB_OBS_SUB", "Вид на прегледа"}}},
        {"PATIENT.NAME", {{"NAME", "Пациент-Име"}}},
        {"PATIENT.SECOND_NAME AS P_SECNAME", {{"P_SECNAME", "Пациент-Презиме"}}},
        {"PATIENT.FAMILI_NAME AS P_FAMNAME", {{"P_FAMNAME", "Пациент-Фамилия"}}},
        {"PATIENT.EGN AS PEGN", {{"PEGN", "Пациент-ЕГН"}}},
        {"PATIENT.TOWN, PATIENT.STREET, PATIENT.STREET_NUM, PATIENT.HOUSE_COMPLEX, PATIENT.BLOK, "
         "PATIENT.ENTRANCE, PATIENT.FLOOR, PATIENT.APARTMENT",
         {{"TOWN", "Град"},
          {"STREET", "Улица"},
          {"STREET_NUM", "N:"},
          {"HOUSE_COMPLEX", "Ж.к"},
          {"BLOK", "Блок"},
          {"ENTRANCE", "Вход"},
          {"FLOOR", "Етаж"},
          {"APARTMENT", "Ап."}}},
        {"A.LEADING_DIAG", {{"LEADING_DIAG", "Диагноза"}}},
        {"O.FIRST_NAME, O.FAMILI_NAME AS DOC_FN", {{"FIRST_NAME", "ОПЛ-Име"}, {"DOC_FN", "ОПЛ-Фамилия"}}},
    }};
    return f;
}

QString day(const QDate& d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

}  // namespace

std::optional<Statement> build(const Conditions& c, int doctorId, int activePeriodId)
{
    bool any = false;
    for (bool on : c.columns) any = any || on;
    if (!any) return std::nullopt;

    Statement s;
    s.title = kReportTitle;
    s.conditionsText = QStringLiteral("Условия: ");
    // These nine fields are selected whatever is ticked, and have no grid column of their own.
    QString select = QStringLiteral(
        "SELECT A.AMBULLIST_ID, A.HEART_ILLNES, A.CANCER_ILLNES, A.LUNG_ILLNES, A.PSIH_ILLNES, A.ENDOKR_ILLNES, "
        "A.LKK_NUM, A.FIRSTRC_ID, A.SECONDRC_ID");
    const auto& fragments = columnFragments();
    for (int i = 0; i < ColumnCount; ++i) {
        const ColumnFragment& f = fragments[size_t(i)];
        // Date and time are selected even when unticked; the tick decides only whether the grid
        // shows them. Their fragments are empty, so they are handled before the general case.
        if (i == Date) select += QStringLiteral(", A.OBSERV_DATA");
        else if (i == Time) select += QStringLiteral(", A.OBSERV_TIME");
        else if (c.columns[size_t(i)]) select += QStringLiteral(", ") + QString::fromUtf8(f.select);
        if (c.columns[size_t(i)])
            for (const GridColumn& g : f.grid) s.columns.push_back(g);
    }
    QString where = QStringLiteral(" WHERE A.DOC_ID = ?");
    s.params << doctorId;
    // Adds an equality condition for one text field: the column name comes from a literal at the
    // call, the trimmed value is bound, and a blank value adds nothing to the SQL or to the
    // conditions text.
    const auto text = [&](const QString& value, const char* column, const char* words) {
        const QString v = value.trimmed();
        if (v.isEmpty()) return;
        where += QStringLiteral(" AND ") + QLatin1String(column) + QStringLiteral(" = ?");
        s.params << v;
        s.conditionsText += QString::fromUtf8(words) + v;
    };
    text(c.name, "PATIENT.NAME", ", име на пациента = ");
    text(c.secondName, "PATIENT.SECOND_NAME", " ,презиме на пациента = ");
    text(c.familyName, "PATIENT.FAMILI_NAME", ", фамилия на пациента = ");
    bool whole = false;
    // The whole text must convert: " 12 " searches for 12, while "12a" or an empty field leaves
    // the condition out.
    const int number = c.sheetNumber.trimmed().toInt(&whole);
    if (whole) {
        where += QStringLiteral(" AND A.AMBULATLIST_NUM = ?");
        s.params << number;
        s.conditionsText += QStringLiteral(" ,N: на АЛ = ") + c.sheetNumber.trimmed();
    }
    text(c.egn, "PATIENT.EGN", " ,ЕГН на пациента = ");
    // A single day is also limited to the active contract period; a date range is not. As the
    // upper bound is exclusive, 1 March to 1 April covers exactly March.
    if (c.dateMode == DateMode::Day) {
        where += QStringLiteral(" AND A.OBSERV_DATA = ? AND A.PERIOD_ID = ?");
        s.params << c.day << activePeriodId;
        s.conditionsText += QStringLiteral(", дата на прегледа = ") + day(c.day);
    } else if (c.dateMode == DateMode::Period) {
        where += QStringLiteral(" AND A.OBSERV_DATA >= ? AND A.OBSERV_DATA < ?");
        s.params << c.from << c.to;
        s.conditionsText += QStringLiteral(", дата на прегледа > ") + day(c.from) + QStringLiteral(" и < ") + day(c.to);
    }
    // Kinds are joined by AND, so ticking two finds sheets that are both; Dispensary together with
    // NonDispensary can match nothing. They bind no parameters and are not mentioned in the
    // conditions text.
    for (int k = 0; k < KindCount; ++k)
        if (c.kinds[size_t(k)]) where += QStringLiteral(" AND ") + QString::fromUtf8(kKindConditions[size_t(k)]);

    // A sheet needs its patient row to be found, but the left join keeps sheets that have no
    // referring doctor.
    s.sql = select +
            QStringLiteral(" FROM AMBULATLIST A JOIN PATIENT ON PATIENT.PATIENT_ID = A.PATIENT_ID"
                           " LEFT OUTER JOIN OPL O ON A.OPL_DOC_ID = O.PROFF_ID") +
            where;
    // Newest sheets come first when the number column is ticked; otherwise the order is up to the
    // database.
    if (c.columns[SheetNumber]) s.sql += QStringLiteral(" ORDER BY A.OBSERV_DATA DESC, A.AMBULATLIST_NUM DESC");
    return s;
}

ResultList run(db::Database& database, const QString& sql, const QVariantList& params)
{
    db::Transaction tra(database, db::TransactionParams::report());
    db::Query q(database, tra);
    q.setSql(sql);
    q.setParams(params);
    q.open();
    ResultList r;
    // Names are taken from the open query, in the same order as the values in each row, so that
    // fieldIndex() can be used on the rows.
    for (int i = 0; i < q.fieldCount(); ++i) r.fields << q.fieldName(i);
    r.rows = q.fetchAll();
    tra.commit();
    return r;
}

QString columnOf(TextField f)
{
    switch (f) {
    case TextField::Anamnesis: return QStringLiteral("ANAMNEZA");
    case TextField::Condition: return QStringLiteral("REAL_CONDIT");
    case TextField::Investigations: return QStringLiteral("OBSERV_DESCR");
    // Therapy shares the final return, so the function gives a real column name for whatever value
    // it receives.
    case TextField::Therapy: break;
    }
    return QStringLiteral("TERAPY");
}

WordResult wordSearch(db::Database& database, const QString& word, TextField field, const QDate& from,
                      const QDate& to)
{
    const QString column = columnOf(field);
    // Both statements below share this text and the same parameters, so the list and the count are
    // drawn from the same sheets.
    const QString where = QStringLiteral(" FROM AMBULATLIST WHERE ") + column +
                          QStringLiteral(" CONTAINING ? AND OBSERV_DATA >= ? AND OBSERV_DATA <= ?");
    const QVariantList params{word, from, to};
    db::Transaction tra(database, db::TransactionParams::report());
    WordResult r;
    {
        // The block ends the query's life before the count runs in the same transaction.
        db::Query q(database, tra);
        // DISTINCT applies to the pair of number and text, so a number can return in several rows
        // when its texts differ, and the count can be higher than the number of rows.
        q.setSql(QStringLiteral("SELECT DISTINCT AMBULATLIST_NUM, ") + column + where);
        q.setParams(params);
        q.open();
        for (int i = 0; i < q.fieldCount(); ++i) r.list.fields << q.fieldName(i);
        r.list.rows = q.fetchAll();
    }
    r.count = db::scalar(tra, QStringLiteral("SELECT COUNT(*)") + where, params).toInt();
    tra.commit();
    return r;
}

}  // namespace quorvel::recordsearch
