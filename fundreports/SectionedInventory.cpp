/*
 * Reads a month's ambulatory sheets once and deals each row out to the sections whose conditions
 * it meets, then prints the sections one below another on a worksheet. Two builders supply the SQL
 * with its parameters in placeholder order, and the reader picks the result apart by the column
 * positions of an enum. The doctor's region codes are read first, because they decide whether the
 * last section is kept. The writer asks for the sections and numbers the rows itself.
 */
#include "fundreports/SectionedInventory.h"

#include <QStringList>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookWriter.h"

namespace quorvel::fundreports {

namespace {

const QString kMaternalProgramme = QStringLiteral("01");

// Text as the database compares it: trailing blanks do not count.
QString dbText(const QVariant& v)
{
    // A null becomes an empty string, so null and all-blank codes both read as "not given".
    QString s = v.toString();
    qsizetype end = s.size();
    while (end > 0 && s[end - 1] == QLatin1Char(' ')) --end;
    s.truncate(end);
    return s;
}
bool filled(const QVariant& v) { return !v.isNull() && !v.toString().trimmed().isEmpty(); }
bool isOne(const QVariant& v) { return !v.isNull() && v.toInt() == 1; }

// Positions in the select list of sectionSheetStatement: the two must change together. The
// fourteen fixed columns are followed by an id and a code for each of three slots, which makes
// twenty.
enum Col {
    SheetId, Number, Date, Egn, Name, SecondName, FamilyName, Born, Region, HealthRegion, Prophylactic, Dispensary,
    NotDispensary18, Maternal, Imm1Id, Imm1Code,  // then slots 2 and 3, two columns each
    ColumnCount = Imm1Id + 6,
};

}  // namespace

InventoryStatement sectionDoctorStatement(int doctorId)
{
    return {QStringLiteral("SELECT LOC_RZOK, HELT_REG FROM DOCTORS WHERE PROFF_ID = ?"), {doctorId}};
}

// The LEFT JOINs keep sheets whose immunisation slots are empty. The programme is the first
// parameter because its placeholder stands in the select list, ahead of those in WHERE. The month
// is half-open: its start is included and its end is not.
InventoryStatement sectionSheetStatement(const InventoryMonth& month)
{
    QString joins;
    QStringList imm;
    const char* slotColumns[] = {"IMMUNTYPE_ID", "IMMUNTYPE_ID1", "IMMUNTYPE_ID2"};
    for (int k = 0; k < 3; ++k) {
        imm << QStringLiteral("I%1.IMMUNPROG_ID, I%1.IMMUNPROG_CODE").arg(k + 1);
        // The first arg fills both places of %1 and the second fills %2, so k = 0 joins I1 on
        // A.IMMUNTYPE_ID.
        joins += QStringLiteral("LEFT JOIN CODEIMMUNIZATIONS I%1 ON I%1.IMMUNPROG_ID = A.%2 ")
                     .arg(k + 1)
                     .arg(QLatin1String(slotColumns[k]));
    }
    return {QStringLiteral(
               "SELECT A.AMBULLIST_ID, A.AMBULATLIST_NUM, A.OBSERV_DATA, P.EGN, P.NAME, P.SECOND_NAME, P.FAMILI_NAME, "
               "P.BORN_DATE, P.LOC_RZOK, P.HELT_REGION, A.PROFILAKT_OBS, A.DISP_OBS, A.NOT_DISPANS_18, "
               "CASE WHEN A.COMMPROG_NUM = ? THEN 1 ELSE 0 END, ") +
           imm.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM AMBULATLIST A JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID ") + joins +
           QStringLiteral("WHERE A.OBSERV_DATA >= ? AND A.OBSERV_DATA < ? AND (A.PAY_OBSERV IS NULL OR A.PAY_OBSERV = ?) "
                          "ORDER BY A.AMBULATLIST_NUM, A.AMBULLIST_ID"),
            {kMaternalProgramme, month.start(), month.end(), 0}};
}

namespace {

QString threeNames(const QVariantList& r)
{
    // All three names or none: with one missing the result is empty, and the writer then leaves
    // the name cell unset.
    if (!filled(r[Name]) || !filled(r[SecondName]) || !filled(r[FamilyName])) return {};
    return r[Name].toString().trimmed() + QLatin1Char(' ') + r[SecondName].toString().trimmed() + QLatin1Char(' ') +
           r[FamilyName].toString().trimmed();
}

// The order is the printed order and the index into kTitles. OtherRegions must stay the last
// section, since the reader drops it with pop_back.
enum Section { Infants, Toddlers, Children, Teenagers, Immunisations, MaternalHealth, DispensaryVisits, Adults, AllVisits,
               OtherRegions, SectionCount };

const char* const kTitles[SectionCount] = {
    "Профилактични прегледи на деца до 1 година",
    "Профилактични прегледи на деца от 1 до 2 години",
    "Профилактични прегледи на деца от 2 до 7 години",
    "Профилактични прегледи на лица от 7 до 18 години",
    "Имунизации на деца от 0 до 18 години",
    "Посещения, обхванати в програма-Майчино здравеопазване",
    "Посещения по дейност-диспансерно наблюдение",
    "Профилактични прегледи на недиспансеризирани ЗЗОЛ над 18 години",
    "Прегледи",
    "Прегледи на лица от други области",
};

}  // namespace

// For March 2024 the bounds are the first of March in 2023, 2022, 2017 and 2006. A child born on
// 2022-03-01 is still a toddler; one born a day earlier belongs to the two-to-seven band.
AgeBounds::AgeBounds(const InventoryMonth& month)
    : b1(month.start().addYears(-1)), b2(month.start().addYears(-2)), b7(month.start().addYears(-7)),
      b18(month.start().addYears(-18))
{
}

std::vector<InventorySection> readInventorySections(db::Database& database, db::Transaction& tra,
                                                    const InventoryMonth& month, int doctorId)
{
    std::vector<InventorySection> sections(SectionCount);
    for (int i = 0; i < SectionCount; ++i) sections[size_t(i)].title = QString::fromUtf8(kTitles[i]);

    // The doctor's own region codes decide whether the last section exists at all.
    QVariant doctorRegion, doctorHealthRegion;
    {
        db::Query q(database, tra);
        const InventoryStatement st = sectionDoctorStatement(doctorId);
        q.setSql(st.sql);
        q.setParams(st.params);
        q.open();
        // Without a row for the doctor both codes stay null, and the section of other regions is
        // left out.
        if (!q.eof()) {
            doctorRegion = q.field(0);
            doctorHealthRegion = q.field(1);
        }
        q.close();
    }
    const bool otherRegions = !dbText(doctorRegion).isEmpty() && !dbText(doctorHealthRegion).isEmpty();
    // A patient's code differs when it is given and is not the doctor's.
    const auto differs = [](const QVariant& patient, const QVariant& doctor) {
        return !dbText(patient).isEmpty() && dbText(patient) != dbText(doctor);
    };

    const AgeBounds bounds(month);
    db::Query q(database, tra);
    const InventoryStatement st = sectionSheetStatement(month);
    q.setSql(st.sql);
    q.setParams(st.params);
    q.open();
    for (; !q.eof(); q.next()) {
        const QVariantList& r = q.row();
        // Guards the enum positions against a changed select list.
        Q_ASSERT(r.size() == ColumnCount);
        SectionEntry e{r[Egn], r[Number], r[Date], threeNames(r)};
        const auto add = [&](Section s) { sections[size_t(s)].entries.push_back(e); };
        const QDate born = r[Born].isNull() ? QDate() : r[Born].toDate();
        const bool hasBirth = born.isValid();
        const bool prophylactic = isOne(r[Prophylactic]);
        if (prophylactic && hasBirth) {
            // The bounds run from newest to oldest, so the first match is the narrowest band and a
            // sheet enters at most one. Births after the month's start count as infants.
            if (born >= bounds.b1) add(Infants);
            else if (born >= bounds.b2) add(Toddlers);
            else if (born >= bounds.b7) add(Children);
            else if (born >= bounds.b18) add(Teenagers);
        }
        // The prophylactic mark is not asked for here: an immunisation at any kind of visit is
        // listed.
        if (hasBirth && born >= bounds.b18) {
            // One row for each code the sheet names, however many of its slots name it.
            QList<qlonglong> seen;
            for (int k = 0; k < 3; ++k) {
                const QVariant& id = r[Imm1Id + 2 * k];
                // The id comes from the joined code list, so a slot with an unknown key is null
                // too and is skipped. Slots holding 5, null and 5 give one row.
                if (id.isNull() || seen.contains(id.toLongLong())) continue;
                seen << id.toLongLong();
                // The code goes on a copy, because e is still added to later sections with the
                // bare names.
                SectionEntry withCode = e;
                const QString code = dbText(r[Imm1Id + 2 * k + 1]);
                if (!code.isEmpty()) withCode.names += QStringLiteral("  -") + code;
                sections[Immunisations].entries.push_back(std::move(withCode));
            }
        }
        if (r[Maternal].toInt() == 1) add(MaternalHealth);
        if (isOne(r[Dispensary])) add(DispensaryVisits);
        // The strict comparison complements the inclusive one for teenagers, so somebody born
        // exactly on b18 is not an adult here.
        if (prophylactic && isOne(r[NotDispensary18]) && hasBirth && born < bounds.b18) add(Adults);
        add(AllVisits);
        if (otherRegions && (differs(r[Region], doctorRegion) || differs(r[HealthRegion], doctorHealthRegion))) add(OtherRegions);
    }
    q.close();
    if (!otherRegions) sections.pop_back();
    return sections;
}

QString GpSectionedInventory::fileStem(const InventoryMonth& month) const
{
    return QStringLiteral("Опис на амбулаторните листи ОПЛ по раздели ") + month.tag();
}

// Rows count from 1 and columns from 0. The result names the bottom right cell of the list, in
// column E.
QString GpSectionedInventory::write(office::Worksheet& sheet, db::Database& database, db::Transaction& tra,
                                    const InventoryMonth& month)
{
    const QStringList headings{QStringLiteral("No. по ред"), QStringLiteral("ЕГН на пациента"),
                               QStringLiteral("Трите имена на пациента"), QStringLiteral("№ на АЛ"),
                               QStringLiteral("дата на посещение")};
    for (int c = 0; c < headings.size(); ++c) sheet.setText(9, c, headings[c]);
    // The row between the headings and the first title stays empty.
    int row = 11;
    for (const InventorySection& section : readInventorySections(database, tra, month, doctorId_)) {
        // A title is printed for an empty section as well, and the numbering starts again at 1
        // below it.
        sheet.setText(row++, 0, section.title);
        int n = 1;
        for (const SectionEntry& e : section.entries) {
            sheet.setText(row, 0, QString::number(n++));
            if (!e.names.isEmpty()) sheet.setText(row, 2, e.names);
            if (filled(e.egn)) sheet.setText(row, 1, e.egn.toString());
            if (!e.date.isNull()) sheet.setDate(row, 4, e.date.toDate());
            if (!e.number.isNull()) sheet.setNumber(row, 3, e.number.toDouble());
            ++row;
        }
    }
    // One empty bordered row closes the list; every row is low and every column as wide as its longest text.
    sheet.setDefaultRowHeight(kSectionedRowHeight);
    for (int r = 1; r <= row; ++r) sheet.setRowHeight(r, kSectionedRowHeight);
    sheet.fitColumns(0, 16383);
    // By now row is one past the last line written. Ten empty sections fill rows 11 to 20, so the
    // result is "E21".
    return QStringLiteral("E%1").arg(row);
}

}  // namespace quorvel::fundreports
