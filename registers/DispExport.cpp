/*
 * Checks the dispensary register and writes it, together with a period's dispensary examinations,
 * into a two-sheet workbook. run reads the whole register, hands duplicate and zero-number
 * findings to the frame, and then loads the template, the doctor and the examinations. The
 * register is checked before the template is loaded, so its findings reach the frame even if no
 * workbook can be made. The same entries serve the checks, the first sheet and the set of pairs
 * against which examinations are tested. Once frame_.start() has succeeded, each return goes
 * through frame_.finish().
 */
#include "registers/DispExport.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <tuple>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookWriter.h"
#include "registers/DispRegister.h"
#include "registers/RegisterExport.h"

namespace quorvel {

namespace {

// The fields stay QVariant so that a null remains distinct from 0 or an empty text; the checks and
// the sheets treat the two differently.
struct Entry {
    QVariant failNum, egn, bornDate, egnEnch, name, secondName, familiName, code, mkbId, mkbId2, ambList, begDate,
        endDate, reason, pathId;
};

std::vector<Entry> readEntries(db::Transaction& tra)
{
    // Read without any limit of period, because the checks and the search for unregistered
    // examinations need entries from outside it too.
    db::Query q(tra.database(), tra);
    q.setSql(DispRegister::entriesSql());
    q.open();
    std::vector<Entry> out;
    for (; !q.eof(); q.next()) {
        Entry e;
        e.failNum = q.field(QStringLiteral("DISP_FAIL_NUM"));
        e.egn = q.field(QStringLiteral("EGN"));
        e.bornDate = q.field(QStringLiteral("BORN_DATE"));
        e.egnEnch = q.field(QStringLiteral("EGN_ENCH"));
        e.name = q.field(QStringLiteral("NAME"));
        e.secondName = q.field(QStringLiteral("SECOND_NAME"));
        e.familiName = q.field(QStringLiteral("FAMILI_NAME"));
        e.code = q.field(QStringLiteral("MKB_CODE"));
        e.mkbId = q.field(QStringLiteral("MKB_ID"));
        e.mkbId2 = q.field(QStringLiteral("MKB_ID2"));
        e.ambList = q.field(QStringLiteral("DISP_AMB_LIST"));
        e.begDate = q.field(QStringLiteral("BEGDATE"));
        e.endDate = q.field(QStringLiteral("ENDDATE"));
        e.reason = q.field(QStringLiteral("REASON"));
        e.pathId = q.field(QStringLiteral("PATH_ID"));
        out.push_back(std::move(e));
    }
    q.close();
    return out;
}

// The codes of the given MKB_ID keys.
QHash<int, QString> readCodes(db::Transaction& tra, const QVariantList& ids)
{
    // Keys that are unknown or whose code is null get no place in the result, and withSecondCode
    // then leaves the second code out.
    QHash<int, QString> codes;
    forKeySlices(ids, [&](const QString& markers, const QVariantList& slice) {
        db::Query q(tra.database(), tra);
        q.setSql(QStringLiteral("SELECT MKB_ID, MKB_CODE FROM MKB_CODE WHERE MKB_ID IN (") + markers + QLatin1Char(')'));
        q.setParams(slice);
        q.open();
        for (; !q.eof(); q.next())
            if (!isMissing(q.field(1))) codes.insert(q.field(0).toInt(), q.field(1).toString().trimmed());
        q.close();
    });
    return codes;
}

QString withSecondCode(const QVariant& code, const QVariant& secondId, const QHash<int, QString>& codes)
{
    QString text = exportText(code);
    if (!isMissing(secondId)) {
        const auto found = codes.constFind(secondId.toInt());
        if (found != codes.constEnd()) text += QLatin1Char(' ') + *found;
    }
    return text;
}

// Missing parts are dropped together with their separator: "A", null and "C" joined with ";" give
// "A;C", not "A;;C".
QString joinPresent(const QVariantList& parts, QChar separator)
{
    QStringList present;
    for (const QVariant& p : parts)
        if (!isMissing(p)) present << exportText(p);
    return present.join(separator);
}

// Pairs (patient, disease) of the register, ended entries included.
quint64 pairKey(const QVariant& patient, const QVariant& mkb)
{
    // The patient fills the upper 32 bits and the disease the lower: patient 2 with disease 5
    // gives 2 * 4294967296 + 5 = 8589934597. The casts to quint32 keep a negative key from
    // spreading its sign into the other half.
    return (quint64(quint32(patient.toInt())) << 32) | quint32(mkb.toInt());
}

void checkRegister(const std::vector<Entry>& entries, RegisterExportFrame& frame)
{
    // Duplicates: the same personal number, code and second diagnosis (none counts as -1). Sorting on all three
    // puts every pair side by side; a sort on the number and the code alone could part a pair with another
    // second diagnosis between them.
    std::vector<std::tuple<QString, QString, int>> keys;
    for (const Entry& e : entries) {
        if (isMissing(e.egn) || isMissing(e.code)) continue;
        keys.emplace_back(e.egn.toString(), e.code.toString(), isMissing(e.mkbId2) ? -1 : e.mkbId2.toInt());
    }
    std::stable_sort(keys.begin(), keys.end());
    QStringList lines;
    // Each key is compared with the one before it, so three equal entries give two lines. Starting
    // at 1 also covers an empty list and a single entry.
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i] == keys[i - 1])
            lines << DispRegisterExport::duplicateLine(std::get<0>(keys[i]), std::get<1>(keys[i]));
    frame.add(lines);

    lines.clear();
    // A missing dossier number is excluded first, because toLongLong would turn the null into 0
    // and report it as a zero number.
    for (const Entry& e : entries)
        if (!isMissing(e.failNum) && !isMissing(e.egn) && !isMissing(e.code) && e.failNum.toLongLong() == 0)
            lines << DispRegisterExport::zeroNumberLine(e.egn.toString(), e.code.toString());
    frame.add(lines);
}

}  // namespace

DispRegisterExport::DispRegisterExport(db::Database& db, RegisterExportFrame& frame) : db_(db), frame_(frame) {}

QString DispRegisterExport::duplicateLine(const QString& egn, const QString& code)
{
    return QStringLiteral("Двойно диспансеризиран пациент с ЕГН: ") + egn + QStringLiteral("и MKB : ") + code +
           QStringLiteral("! ");
}

QString DispRegisterExport::zeroNumberLine(const QString& egn, const QString& code)
{
    return QStringLiteral("Нулев номер за диспансерно досие при пациент:  ") + egn + QStringLiteral("и MKB : ") + code +
           QStringLiteral("! ");
}

QString DispRegisterExport::missingEntryLine(const QString& egn, const QString& code)
{
    return QStringLiteral("Има диспансерен преглед за пациент с ЕГН: ") + egn +
           QStringLiteral(", но пациента не е включен в диспансерния регистър с MKB : ") + code + QStringLiteral("! ");
}

DispRegisterExport::Outcome DispRegisterExport::run(const QDate& from, const QDate& to, int userId)
{
    // Cleared so that a refused or failed run does not leave the path or message of an earlier one
    // behind.
    path_.clear();
    message_.clear();
    if (!frame_.start()) return Outcome::Refused;

    // The register and the examinations are read in this one transaction, so that an examination
    // is tested against the register as it was read along with it.
    db::Transaction tra(db_, db::TransactionParams::snapshotReport());
    tra.start();
    const std::vector<Entry> entries = readEntries(tra);
    checkRegister(entries, frame_);

    if (!frame_.loadTemplate(templateName())) {
        message_ = missingTemplateText();
        frame_.finish();
        return Outcome::NoTemplate;
    }
    const ExportDoctor doctor = ExportDoctor::read(tra, userId);
    if (!frame_.prepareOutput(doctor, QString(), true)) {
        message_ = frame_.error();
        frame_.finish();
        return Outcome::NoDoctor;
    }

    // The period's dispensary examinations, with everything their rows name, read by sets.
    db::Query q(db_, tra);
    // The rows are used by position further down, so a column added in the middle would shift the
    // x[...] indexes: 1 and 2 are the VSD keys, 3 the lead diagnosis, 8 to 13 the six OBS_MED_NAP
    // keys and 17 the second diagnosis. The inner joins leave out examinations whose patient or
    // lead diagnosis has no row.
    q.setSql(QStringLiteral(
        "SELECT A.GESTAC_WEEK, A.VSD_NAP1_ID, A.VSD_NAP2_ID, A.LEAD_MKB, P.PATIENT_ID, P.EGN, A.SIMP_NUM_1, "
        "A.SIMP_NUM_2, A.OBS_MED_NAP1_ID, A.OBS_MED_NAP2_ID, A.OBS_MED_NAP3_ID, A.OBS_MED_NAP4_ID, A.OBS_MED_NAP5_ID, "
        "A.OBS_MED_NAP6_ID, A.OBSERV_DATA, A.AMBULATLIST_NUM, M.MKB_CODE, A.SEC_LEAD_MKB, A.AMBULLIST_ID "
        "FROM AMBULATLIST A JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID JOIN MKB_CODE M ON M.MKB_ID = A.LEAD_MKB "
        "WHERE A.OBSERV_DATA >= ? AND A.OBSERV_DATA <= ? AND A.DISP_OBS = ?"));
    q.setParams({from, to, 1});
    q.open();
    const std::vector<QVariantList> exams = q.fetchAll();

    QVariantList secondIds, labIds, vsdIds;
    // Second diagnoses of the entries and of the examinations are gathered into one list, so a
    // single lookup serves both sheets.
    for (const Entry& e : entries) secondIds << e.mkbId2;
    for (const QVariantList& x : exams) {
        secondIds << x[17];
        for (int i = 8; i <= 13; ++i) labIds << x[i];
        vsdIds << x[1] << x[2];
    }
    const QHash<int, QString> codes = readCodes(tra, secondIds);
    TestCodeLists tests;
    tests.load(tra, labIds);
    QHash<int, QVariant> vsdCodes;
    forKeySlices(vsdIds, [&](const QString& markers, const QVariantList& slice) {
        db::Query v(db_, tra);
        v.setSql(QStringLiteral("SELECT VSD_NAP_ID, OBS_VSDCODE FROM NAP_TO_VSD WHERE VSD_NAP_ID IN (") + markers +
                 QLatin1Char(')'));
        v.setParams(slice);
        v.open();
        for (; !v.eof(); v.next()) vsdCodes.insert(v.field(0).toInt(), v.field(1));
        v.close();
    });
    // From here on the sheets are filled from memory, and the transaction is not held while the
    // workbook is written.
    tra.commit();

    // Sheet 1: the entries begun by the end of the period, ended ones too.
    office::Worksheet& first = frame_.sheet(0);
    QSet<quint64> registered;
    int row = 5;
    for (const Entry& e : entries) {
        // Noted before the date test below: an entry begun after the period is not written to the
        // sheet but still counts as registered, so its examinations raise no finding. An entry
        // without a begin date is written.
        registered.insert(pairKey(e.pathId, e.mkbId));
        if (!isMissing(e.begDate) && e.begDate.toDate() > to) continue;
        putCell(first, row, 0, e.failNum);
        putCell(first, row, 1, e.egn);
        if (!isMissing(e.egnEnch) && e.egnEnch.toInt() == 1) putCell(first, row, 2, e.bornDate);
        first.setText(row, 3, joinPresent({e.name, e.secondName, e.familiName}, QLatin1Char(' ')));
        putCell(first, row, 4, withSecondCode(e.code, e.mkbId2, codes));
        putCell(first, row, 5, e.ambList);
        putCell(first, row, 6, e.begDate);
        putCell(first, row, 7, e.endDate);
        putCell(first, row, 8, e.reason);
        ++row;
    }

    // Sheet 2: every dispensary examination of the period, and a finding for each without its register entry.
    office::Worksheet& second = frame_.sheet(1);
    QStringList missing;
    row = 2;
    for (const QVariantList& x : exams) {
        const QVariant& egn = x[5];
        const QVariant& code = x[16];
        // The finding names the personal number and the code, so both must be present. Patient and
        // disease have to match as a pair; being registered with another disease does not count.
        if (!isMissing(x[4]) && !registered.contains(pairKey(x[4], x[3])) && !isMissing(egn) && !isMissing(code))
            missing << missingEntryLine(exportText(egn), exportText(code));
        putCell(second, row, 0, egn);
        putCell(second, row, 1, withSecondCode(code, x[17], codes));
        putCell(second, row, 2, x[15]);
        putCell(second, row, 3, x[14]);
        // The six keys from index 8 on are the ones gathered into labIds above, so their codes are
        // already loaded and no query is needed per row.
        second.setText(row, 4, tests.list(x.mid(8, 6)));
        QVariantList vsd;
        for (int i : {1, 2})
            if (!isMissing(x[i])) vsd << vsdCodes.value(x[i].toInt());
        second.setText(row, 5, joinPresent(vsd, QLatin1Char(';')));
        second.setText(row, 6, joinPresent({x[6], x[7]}, QLatin1Char(';')));
        putCell(second, row, 7, x[0]);
        ++row;
    }
    frame_.add(missing);
    doctor.writeHeading(first, 2);

    if (!frame_.save()) {
        message_ = frame_.error();
        frame_.finish();
        return Outcome::NotSaved;
    }
    // Set only after a successful save, so path_ stays empty for the other outcomes. It is taken
    // from the frame before finish() is called.
    path_ = frame_.outputPath();
    frame_.finish();
    return Outcome::Written;
}

}  // namespace quorvel
