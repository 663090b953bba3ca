/*
 * Loads a small drug list with prices and diagnosis pairs from a folder into the database,
 * recognises the codes of those drugs and copies list files to the local data folder. Loading has
 * two stages: the files are parsed and checked in memory, then one transaction inserts drugs and
 * pairs. The fund code ties the stages together, leading first from a price line to its drug and
 * later from a pair to the inserted row's id. The drug list must exist, while the price and
 * relation files may be absent.
 */
#include "patients/DrugSample.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <vector>

#include "platform/core/Folders.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/text/Cp1251.h"

namespace quorvel {

namespace {

const char* const kList = "drugs-sample.NDU";
const char* const kRelations = "drugs-sample.IDL";
const char* const kRestrictions = "drugs-presc-sample.DPU";
const char* const kPrices = "drug-prices-sample.tsv";

// Never returns, so callers can go on after a failed check as if it had passed.
[[noreturn]] void bad(const QString& path, int line, const QString& why)
{
    throw db::DbError::client(QStringLiteral("%1, ред %2: %3").arg(path).arg(line).arg(why));
}

QString inFolder(const QString& folder, const char* name) { return Folders::join(folder, QLatin1String(name)); }

// The non-empty lines of a file, as text of the given code page, each with its line number.
std::vector<std::pair<int, QString>> lines(const QString& path, bool cp1251, bool optional = false)
{
    std::vector<std::pair<int, QString>> out;
    QFile file(path);
    // A missing optional file counts as an empty one; a missing required file fails at the open
    // below and throws.
    if (optional && !file.exists()) return out;
    if (!file.open(QIODevice::ReadOnly)) throw db::DbError::client(QStringLiteral("Липсва файлът ") + path);
    const QByteArray all = file.readAll();
    const QStringList split = (cp1251 ? text::fromCp1251(all) : QString::fromUtf8(all)).split(QLatin1Char('\n'));
    for (int i = 0; i < split.size(); ++i) {
        QString line = split[i];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        // A leading # marks a comment only in the UTF-8 files; in the code page 1251 lists such a
        // line is data.
        if (line.trimmed().isEmpty() || (!cp1251 && line.startsWith(QLatin1Char('#')))) continue;
        // Numbers start at 1 and count the skipped lines too, so an error names the line an editor
        // shows.
        out.emplace_back(i + 1, line);
    }
    return out;
}

// The drug-list update's reading of field 13: the fund's groups 2, 3 and 4 are the prescribing groups 1A, 1B, 1C.
QString group(const QString& field)
{
    if (field == QLatin1String("2")) return QStringLiteral("1A");
    if (field == QLatin1String("3")) return QStringLiteral("1B");
    if (field == QLatin1String("4")) return QStringLiteral("1C");
    return field;
}

// Empty fields are stored as NULL instead of as empty text.
QVariant orNull(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }

}  // namespace

QString DrugSample::defaultFolder() { return Folders::join(Folders::shippedDataDir(), QStringLiteral("codelists")); }

bool DrugSample::shipped(const QString& folder) { return QFile::exists(inFolder(folder, kList)); }

bool DrugSample::isSampleCode(const QVariant& nzokCode)
{
    if (!nzokCode.isValid() || nzokCode.isNull()) return false;
    const QString c = nzokCode.toString().trimmed();
    const auto digitsFrom = [&c](qsizetype from) {
        // Compares with plain 0 to 9, so digits of other scripts do not pass.
        for (qsizetype i = from; i < c.size(); ++i)
            if (c.at(i) < u'0' || c.at(i) > u'9') return false;
        return true;
    };
    const QStringList& begin = sampleCodeBeginnings();
    // Length and beginning must agree: ОБ001 and SA0001 are sample codes, ОБ0001 and SA001 are
    // not.
    if (c.size() == 5 && c.startsWith(begin[0])) return digitsFrom(2);
    return c.size() == 6 && c.startsWith(begin[1]) && digitsFrom(2);
}

const QStringList& DrugSample::sampleCodeBeginnings()
{
    // isSampleCode uses these by position, the five-character form first and the six-character
    // form second, so their order must stay.
    static const QStringList beginnings{QStringLiteral("ОБ"), QStringLiteral("SA")};
    return beginnings;
}

DrugSampleResult DrugSample::loadInto(db::Database& db, const QString& folder)
{
    // Everything is read and checked before a statement runs.
    struct Drug {
        QStringList f;  // fields 1..18 at 0..17, cut to the lengths the drug list keeps
        QVariant price;
    };
    // Entry k is the greatest length of field k+1; the third entry, 7, limits the fund code.
    static const int kKept[18] = {7, 30, 7, 200, 40, 40, 10, 10, 240, 3, 3, 3, 5, 40, 40, 5, 4, 400};
    const QString listPath = inFolder(folder, kList);
    std::vector<Drug> drugs;
    QHash<QString, int> byCode;
    for (const auto& [n, line] : lines(listPath, true)) {
        QStringList f = line.split(QLatin1Char('|'));
        if (f.size() < 18) bad(listPath, n, QStringLiteral("очакват се 18 полета, разделени с „|“"));
        f = f.mid(0, 18);
        // Trimming comes before cutting so that padding does not use up the allowed length. The
        // duplicate check below then compares the codes just as they will be stored.
        for (int k = 0; k < 18; ++k) f[k] = f[k].trimmed().left(kKept[k]);
        if (f[2].isEmpty()) bad(listPath, n, QStringLiteral("липсва код на НЗОК (поле 3)"));
        if (byCode.contains(f[2])) bad(listPath, n, QStringLiteral("кодът %1 е повторен").arg(f[2]));
        // The size before push_back is the index the drug is about to get, 0 for the first one.
        byCode.insert(f[2], int(drugs.size()));
        drugs.push_back({f, {}});
    }
    const QString pricePath = inFolder(folder, kPrices);
    for (const auto& [n, line] : lines(pricePath, false, true)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        bool ok = false;
        if (f.size() == 2) f[1].trimmed().toDouble(&ok);
        if (!ok) bad(pricePath, n, QStringLiteral("очакват се код и цена, разделени с табулация"));
        const auto it = byCode.constFind(f[0].trimmed());
        if (it == byCode.cend()) bad(pricePath, n, QStringLiteral("непознат код ") + f[0].trimmed());
        // If a code is priced twice, the later line wins. A drug without a price line keeps an
        // invalid QVariant, which goes to MAX_PRICE as null.
        drugs[size_t(*it)].price = f[1].trimmed();
    }
    const QString relPath = inFolder(folder, kRelations);
    std::vector<std::pair<QString, QString>> pairs;  // fund code, diagnosis code
    for (const auto& [n, line] : lines(relPath, true, true)) {
        // Only the first bar separates; whatever follows it is taken as the diagnosis code.
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        if (bar < 0) bad(relPath, n, QStringLiteral("очакват се код на лекарство и код по МКБ, разделени с „|“"));
        pairs.emplace_back(line.left(bar).trimmed(), line.mid(bar + 1).trimmed());
    }

    DrugSampleResult result;
    db::Transaction tra(db);
    db::TransactionGuard guard(tra);
    // Once MEDLIST holds any row nothing is inserted, and the caller gets zero for both counts.
    if (db::exists(tra, QStringLiteral("SELECT FIRST 1 MED_ID FROM MEDLIST"))) return result;
    QHash<QString, QVariant> medIds;
    for (const Drug& d : drugs) {
        const QStringList& f = d.f;
        // RETURNING gives the id under which the row was really stored, and the pairs below need
        // it. List positions are one below the field numbers, so f[12] is field 13, the one
        // group() translates.
        medIds.insert(f[2], db::scalar(tra,
                                       QStringLiteral("INSERT INTO MEDLIST (MED_ID, ATC, INTER_NAME, NZOK_COD, SELL_NAME, "
                                                      "QUANT_MED_MAT, PACK, MED_FORM, PREDPIS_GROUP, PAY_NZOK_LEVEL, PREDPIS, "
                                                      "MAX_PRICE, ACTIVE_MED, SINGLERP) "
                                                      "VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0') RETURNING MED_ID"),
                                       {orNull(f[0]), orNull(f[1]), f[2], orNull(f[3]), orNull(f[5]), orNull(f[7]),
                                        orNull(f[8]), orNull(group(f[12])), orNull(f[14]), orNull(f[17]), d.price,
                                        QStringLiteral("Д")}));
        ++result.drugs;
    }
    db::Query rel(db, tra);
    rel.setSql(QStringLiteral("INSERT INTO MKB_MED_RELATION (MKB_ID, MED_ID, MKB, NZOK_COD) "
                              "SELECT MKB_ID, ?, MKB_CODE, ? FROM MKB_CODE WHERE MKB_CODE = ?"));
    for (const auto& [code, mkb] : pairs) {
        // As the drug-list update: a pair whose drug or diagnosis is not in the database is passed over.
        if (!medIds.contains(code)) continue;
        // The order follows the question marks: drug id, fund code, then the diagnosis to look up.
        rel.setParams({medIds.value(code), code, mkb});
        rel.open();
        // The INSERT takes its rows from MKB_CODE, so an unknown diagnosis adds 0 here and the
        // count is of rows written, not of pairs read.
        result.relations += int(rel.rowsAffected());
        rel.close();
    }
    // Reached only when every insert succeeded; an exception before this point leaves the work
    // uncommitted.
    guard.commit();
    return result;
}

bool DrugSample::installFiles(const QString& folder)
{
    bool ok = Folders::ensure(Folders::localDir());
    const std::pair<const char*, const char*> files[] = {{kList, "Drugs.NDU"}, {kRestrictions, "Drugs-presc.DPU"}};
    for (const auto& [from, to] : files) {
        const QString target = Folders::join(Folders::localDir(), QLatin1String(to));
        // A file already in place is never overwritten, and neither that nor a missing source
        // counts as a failure.
        if (QFile::exists(target) || !QFile::exists(inFolder(folder, from))) continue;
        // The copy stands before && ok so that the second file is still tried after the first has
        // failed.
        ok = QFile::copy(inFolder(folder, from), target) && ok;
    }
    return ok;
}

}  // namespace quorvel
