/*
 * Reads published price and drug lists and writes them into the practice's databases. The importer
 * takes the version from the file name, parses the file completely, and only then lets runPasses()
 * call applyPass() for the home database and, for some doctors, a second one. Each pass is one
 * transaction that compares versions, writes the data and records the new version last. A list
 * with a faulty line is refused before a database is opened. Source files are removed only after
 * runPasses() succeeds, so a refused list stays where it was.
 */
#include "online/PriceListImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include "online/CodeListUpdate.h"
#include "online/UpdateCheck.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/text/Cp1251.h"
#include "platform/text/Decimal.h"
#include "platform/text/TextDecoding.h"
#include "referrals/ReferralRules.h"
#include "shell/DatabaseLines.h"
#include "shell/DoctorList.h"

namespace quorvel::online {

namespace {

QString firstField(const QString& line) { return line.section(QLatin1Char('\t'), 0, 0).trimmed(); }

// Line numbers in messages count from 1, so callers that loop from 0 pass i + 1.
QString lineError(const QString& file, int line, const QString& what)
{
    return QStringLiteral("Файлът %1, ред %2: %3").arg(file).arg(line).arg(what);
}

// Why a line whose code has a character the databases cannot hold is refused: the code is stored as it stands or not
// at all.
QString unstorableCode(const QString& code, const QStringList& lacking)
{
    return QStringLiteral("кодът „%1“ съдържа %2 базата данни не може да съхрани (тя пази текста в кодиране "
                          "Windows-1251)")
        .arg(code, text::theCharactersWhich(lacking));
}

// A file with lines that are not text in the encoding it is read in is not taken in: those lines would go in
// garbled. The message tells the lines; empty when the file reads cleanly.
QString undecodedLines(const QByteArray& bytes, const QString& fileName)
{
    const QString bad = text::badLinesText(fileName, text::decodeText(bytes));
    return bad.isEmpty() ? bad : QStringLiteral("Файлът ") + bad + QStringLiteral("; нищо не е променено.");
}

// Reads a list in which the position of a line tells which price it is. With allRequired the file
// must have at least count lines and each of them a price. Without it, a short file or a blank
// line is accepted: 15 lines for a count of 17 leave the last two prices untouched. Lines after
// count are ignored in both cases.
PriceListRead readFixed(const QByteArray& bytes, const QString& fileName, int count, bool allRequired)
{
    PriceListRead out;
    const QStringList lines = text::splitLines(bytes);
    if (allRequired && lines.size() < count) {
        out.error = QStringLiteral("Файлът %1 има %2 реда вместо %3; нищо не е променено.")
                        .arg(fileName)
                        .arg(lines.size())
                        .arg(count);
        return out;
    }
    for (int i = 0; i < count && i < lines.size(); ++i) {
        const QString text = firstField(lines.at(i));
        if (text.isEmpty() && !allRequired) {
            // An empty price is the mark applyPass() looks for to skip the column; the entry still
            // carries its line number.
            out.lines.push_back({i + 1, {}, {}});  // keeps its price
            continue;
        }
        const std::optional<QString> price = parsePrice(text);
        if (!price) {
            out.error = lineError(fileName, i + 1, QStringLiteral("„%1“ не е цена").arg(text));
            // Emptied so that a failed read does not hand on the lines that came before the bad
            // one.
            out.lines.clear();
            return out;
        }
        out.lines.push_back({i + 1, {}, *price});
    }
    return out;
}

// The column or table statement of one list.
QString versionColumn(int kind) { return QString::fromLatin1(kindTexts(kind).versionColumn); }

const QString kActive = QStringLiteral("Д");

// Looks for each test among the active tests of an active group. A test that is found gets only
// its new price and keeps its stored name; one that is not found is added to the active group with
// that code. Inactive rows do not count as found, so a test whose only row is switched off is
// inserted as a new active row.
void applyLabLines(db::Database& database, db::Transaction& tra, const PriceListRead& list)
{
    db::Query find(database, tra), group(database, tra), change(database, tra);
    find.setSql(QStringLiteral("SELECT FIRST 1 S.SUB_ID FROM SUB_OBS_CODE S JOIN CODEOBSERVPACKET C ON S.OBS_ID = "
                               "C.OBSERV_ID WHERE S.OBS_SUB_CODE = ? AND C.OBSERV_CODE = ? AND S.ENABLED_YN = ? AND "
                               "C.ENABLED_YN = ?"));
    group.setSql(QStringLiteral("SELECT FIRST 1 OBSERV_ID FROM CODEOBSERVPACKET WHERE OBSERV_CODE = ? AND ENABLED_YN = ?"));
    for (const PriceLine& l : list.lines) {
        find.setParams({l.subCode, l.code, kActive, kActive});
        find.open();
        // The value is taken before close(), as the same query is opened again for the next line.
        const QVariant subId = find.eof() ? QVariant() : find.field(0);
        find.close();
        if (!subId.isNull() && subId.isValid()) {
            change.setSql(QStringLiteral("UPDATE SUB_OBS_CODE SET PRICE = ? WHERE SUB_ID = ?"));
            change.setParams({l.price, subId});
            change.open();
            change.close();
            continue;
        }
        group.setParams({l.code, kActive});
        group.open();
        const QVariant groupId = group.eof() ? QVariant() : group.field(0);
        group.close();
        if (groupId.isNull() || !groupId.isValid()) continue;  // no active group of that code: the line is passed over
        change.setSql(QStringLiteral("INSERT INTO SUB_OBS_CODE (SUB_ID, OBS_NAME, OBS_SUB_CODE, OBS_ID, PRICE, "
                                     "ENABLED_YN) VALUES (0, ?, ?, ?, ?, ?)"));
        change.setParams({l.name, l.subCode, groupId, l.price, kActive});
        change.open();
        change.close();
    }
}

// Every lab-test referral since the first day of the list's month gets the price of its tests by the one price
// rule of a test.
void repriceReferrals(db::Database& database, db::Transaction& tra, const QDate& listDate)
{
    db::Query q(database, tra);
    // Column 0 is the referral's key, followed by six pairs of group and test. Pair i, counted
    // from 0, is therefore at 1 + 2 * i and 2 + 2 * i: the first at 1 and 2, the last at 11 and
    // 12. The loop further down relies on this order.
    QString columns = QStringLiteral("NAP_ID");
    for (int i = 1; i <= 6; ++i) columns += QStringLiteral(", OBSERV_ID%1, OBS_SUB_CODE%1").arg(i);
    q.setSql(QStringLiteral("SELECT %1 FROM MEDNAPRAVL WHERE NAP_DATE >= ?").arg(columns));
    // A list dated the 17th reprices referrals from the 1st of that month onward.
    q.setParams({QDate(listDate.year(), listDate.month(), 1)});
    q.open();
    // All rows are read before the first update, because the updates change the same table.
    const std::vector<QVariantList> rows = q.fetchAll();
    db::Query change(database, tra);
    change.setSql(QStringLiteral("UPDATE MEDNAPRAVL SET PRICE = ? WHERE NAP_ID = ?"));
    // The prices stay as they are for the rest of the pass, so each test is looked up once, not once a referral.
    QHash<QString, std::optional<text::Decimal>> prices;
    for (const QVariantList& row : rows) {
        text::Decimal total;
        for (int i = 0; i < 6; ++i) {
            const QVariant g = row.at(1 + 2 * i), t = row.at(2 + 2 * i);
            if (g.isNull() || !g.isValid() || t.isNull() || !t.isValid()) continue;
            const QString test = t.toString().trimmed();
            if (test.isEmpty()) continue;
            // The line break keeps group and test apart: without it, group 1 with test 23 and
            // group 12 with test 3 would share the key 123.
            const QString key = g.toString() + QLatin1Char('\n') + test;
            auto it = prices.constFind(key);
            // The look-up runs in this transaction and so works with the prices applyLabLines()
            // has just written. A test without a price is remembered too, as an empty value, and
            // adds nothing to the total.
            if (it == prices.constEnd()) it = prices.insert(key, referrals::LabTestPrice::of(tra, g, test));
            if (*it) total += **it;
        }
        change.setParams({total.general(7, QStringLiteral(".")), row.at(0)});
        change.open();
        change.close();
    }
}

// Replaces the drug list without deleting drugs. All rows are first marked inactive, then each
// line of the list updates or inserts its drug and marks it active, so a drug missing from the new
// list stays in the table as inactive. The links between drugs and diagnoses are rebuilt from
// nothing afterwards, since they need the keys of the drugs inserted here.
void applyDrugs(db::Database& database, db::Transaction& tra, const DrugListRead& drugs)
{
    db::Query q(database, tra);
    q.setSql(QStringLiteral("UPDATE MEDLIST SET ACTIVE_MED = ?"));
    q.setParams({QStringLiteral("Н")});
    q.open();
    q.close();

    // The drugs the database holds, by fund code (the first row of a code, as a look-up finds it).
    QHash<QString, QVariant> medIds;
    q.setSql(QStringLiteral("SELECT MED_ID, NZOK_COD FROM MEDLIST WHERE NZOK_COD IS NOT NULL ORDER BY MED_ID"));
    q.open();
    for (const QVariantList& row : q.fetchAll()) {
        const QString code = row.at(1).toString().trimmed();
        // Several rows can share a code; the ordering by MED_ID makes the one with the lowest key
        // win.
        if (!medIds.contains(code)) medIds.insert(code, row.at(0));
    }
    db::Query update(database, tra), insert(database, tra);
    update.setSql(QStringLiteral("UPDATE MEDLIST SET ATC = ?, INTER_NAME = ?, SELL_NAME = ?, QUANT_MED_MAT = ?, PACK = ?, "
                                 "MED_FORM = ?, PREDPIS_GROUP = ?, PAY_NZOK_LEVEL = ?, PREDPIS = ?, ACTIVE_MED = ?, "
                                 "SINGLERP = ? WHERE MED_ID = ?"));
    insert.setSql(QStringLiteral("INSERT INTO MEDLIST (MED_ID, ATC, INTER_NAME, SELL_NAME, QUANT_MED_MAT, PACK, MED_FORM, "
                                 "PREDPIS_GROUP, PAY_NZOK_LEVEL, PREDPIS, ACTIVE_MED, SINGLERP, NZOK_COD) "
                                 "VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING MED_ID"));
    for (const DrugLine& d : drugs.drugs) {
        // These eleven values follow the column order shared by both statements. The update adds
        // MED_ID for its WHERE clause as the twelfth, the insert adds the fund code, so a new
        // column has to go into both statements and this list at the same place.
        const QVariantList values{d.atc, d.interName, d.sellName, d.quantity, d.pack, d.form, d.group, d.payLevel,
                                  d.predpis, QStringLiteral("Д"), QStringLiteral("0")};
        if (const auto it = medIds.constFind(d.nzokCode); it != medIds.constEnd()) {
            update.setParams(values + QVariantList{*it});
            update.open();
            update.close();
        } else {
            insert.setParams(values + QVariantList{d.nzokCode});
            insert.open();
            // The key is the one the database returns, not the 0 in the statement. Storing it
            // makes a second line with the same code update this row instead of inserting another,
            // and lets the relations below find the new drug.
            medIds.insert(d.nzokCode, insert.field(0));
            insert.close();
        }
    }

    // All links go, including those of drugs that have just become inactive; only pairs named in
    // the relation file come back.
    q.setSql(QStringLiteral("DELETE FROM MKB_MED_RELATION"));
    q.open();
    q.close();
    QHash<QString, QVariant> mkbIds;
    q.setSql(QStringLiteral("SELECT MKB_ID, MKB_CODE FROM MKB_CODE WHERE MKB_CODE IS NOT NULL ORDER BY MKB_ID"));
    q.open();
    for (const QVariantList& row : q.fetchAll()) {
        const QString code = row.at(1).toString().trimmed();
        if (!mkbIds.contains(code)) mkbIds.insert(code, row.at(0));
    }
    insert.setSql(QStringLiteral("INSERT INTO MKB_MED_RELATION (MKB_ID, MED_ID, MKB, NZOK_COD) VALUES (?, ?, ?, ?)"));
    for (const RelationLine& r : drugs.relations) {
        const auto mkb = mkbIds.constFind(r.mkb);
        const auto med = medIds.constFind(r.nzokCode);
        if (mkb == mkbIds.constEnd() || med == medIds.constEnd()) continue;  // not in the database: passed over
        insert.setParams({*mkb, *med, r.mkb, r.nzokCode});
        insert.open();
        insert.close();
    }
}

// NoVersion means that COMMONDATA has no row or an empty version column, NotNeeded that the stored
// version is the published one, and Older that the offered date lies before the stored one. In
// these three cases nothing has been written.
enum class PassResult { Applied, NotNeeded, NoVersion, Older };

// One pass on the database at path, in one transaction.
PassResult applyPass(const QString& path, int kind, const PriceListRead& list, const QString& published,
                     const DrugListRead* drugs)
{
    db::Database database;
    database.connect(path, db::ConnectOptions::fromSettings());
    db::Transaction tra(database, db::TransactionParams::writer(Settings::number(Settings::DbLockTimeout, 10)));
    // The commit comes only at the very end, so an early return or an exception leaves the
    // database with its old data and its old version.
    db::TransactionGuard guard(tra);
    db::Query q(database, tra);
    // The column names come from the fixed tables of this file; every value travels as a parameter.
    q.setSql(QStringLiteral("SELECT %1 FROM COMMONDATA").arg(versionColumn(kind)));
    q.open();
    const QVariant inForce = q.eof() ? QVariant() : q.field(0);
    q.close();
    if (inForce.isNull() || !inForce.isValid()) return PassResult::NoVersion;
    // Versions are compared as text first, so an identical version ends the pass even if it cannot
    // be read as a date.
    if (inForce.toString().trimmed() == published) return PassResult::NotNeeded;
    const QDate current = versionDate(inForce.toString()), offered = versionDate(published);
    // Age is judged only when both versions are valid dates; a stored version that is not a date
    // does not block the new list.
    if (current.isValid() && offered.isValid() && offered < current) return PassResult::Older;

    if (kind == KindDrugs) {
        // The pointer is set for this kind only: applyDrugList() passes its list, while apply()
        // passes null for the price lists.
        applyDrugs(database, tra, *drugs);
    } else if (kind == KindLab) {
        applyLabLines(database, tra, list);
        // Must follow applyLabLines(), because the referrals are totalled from the prices it
        // stores.
        repriceReferrals(database, tra, offered);
    } else if (kind == KindVsd) {
        q.setSql(QStringLiteral("UPDATE CODEPROCEDURE SET PRICE = ? WHERE PROCEDURE_CODE = ?"));
        for (const PriceLine& l : list.lines) {
            q.setParams({l.price, l.code});
            q.open();  // a code the table does not hold changes nothing
            q.close();
        }
    } else {
        const QStringList& columns = kind == KindGp ? gpPriceColumns() : specialistPriceColumns();
        for (const PriceLine& l : list.lines) {
            if (l.price.isEmpty()) continue;
            q.setSql(QStringLiteral("UPDATE COMMONDATA SET %1 = ?").arg(columns.at(l.lineNumber - 1)));
            q.setParams({l.price});
            q.open();
            q.close();
        }
    }
    // Written in the same transaction as the data, so a version on record means that its list went
    // in completely. The next import of the same file then ends as NotNeeded.
    q.setSql(QStringLiteral("UPDATE COMMONDATA SET %1 = ?").arg(versionColumn(kind)));
    q.setParams({published});
    q.open();
    q.close();
    guard.commit();
    return PassResult::Applied;
}

}  // namespace

// Accepts a decimal comma or a decimal point and returns the number with a point. Empty text, text
// that is no number, negative values and values from 10000000000000 upward give no result; zero is
// a valid price.
std::optional<QString> parsePrice(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    std::optional<text::Decimal> d = text::Decimal::parse(t, QStringLiteral(","));
    if (!d) d = text::Decimal::parse(t, QStringLiteral("."));
    if (!d || *d < text::Decimal() || *d >= text::Decimal::fromInteger(10000000000000LL)) return std::nullopt;
    const QString general = d->general(7, QStringLiteral("."));
    // An E means the number came out in exponent form. A price such as 12345678, with eight
    // integer digits, is therefore written out in whole units.
    if (general.contains(QLatin1Char('E'))) return d->rounded(0).plain();  // beyond 7 integer digits: whole units
    return general;
}

PriceListRead readGpPrices(const QByteArray& bytes, const QString& fileName)
{
    // The 17 must match the length of gpPriceColumns(), where line n belongs to column n. Blank
    // lines are allowed and leave their price as it is.
    return readFixed(bytes, fileName, 17, false);
}

PriceListRead readSpecialistPrices(const QByteArray& bytes, const QString& fileName)
{
    // The 19 must match the length of specialistPriceColumns(). Here a blank line is an error, not
    // a price left alone.
    return readFixed(bytes, fileName, 19, true);
}

// Reads tab-separated lines with the code first and the price second; further fields are ignored.
// One bad price or code rejects the whole file, so the database does not end up with a mix of old
// and new prices.
PriceListRead readVsdPrices(const QByteArray& bytes, const QString& fileName)
{
    PriceListRead out;
    const QStringList lines = text::splitLines(bytes);
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).split(QLatin1Char('\t'));
        const QString code = fields.value(0).trimmed();
        // A line without a code and a price (a closing line, an empty line) is no record.
        if (code.isEmpty() || fields.size() < 2 || fields.at(1).trimmed().isEmpty()) continue;
        const std::optional<QString> price = parsePrice(fields.at(1));
        if (!price) {
            out.error = lineError(fileName, i + 1, QStringLiteral("„%1“ не е цена").arg(fields.at(1).trimmed()));
            out.lines.clear();
            return out;
        }
        if (code.size() > 10) {
            out.error = lineError(fileName, i + 1, QStringLiteral("кодът „%1“ е по-дълъг от 10 знака").arg(code));
            out.lines.clear();
            return out;
        }
        if (const QStringList lacking = text::charactersWithoutCp1251Form(code); !lacking.isEmpty()) {
            out.error = lineError(fileName, i + 1, unstorableCode(code, lacking));
            out.lines.clear();
            return out;
        }
        out.lines.push_back({i + 1, code, *price});
    }
    return out;
}

// Reads tab-separated lines of code, test name and price. Lines with no code or fewer than three
// fields are skipped, while a fault in any other line rejects the whole file.
PriceListRead readLabPrices(const QByteArray& bytes, const QString& fileName)
{
    PriceListRead out;
    const QStringList lines = text::splitLines(bytes);
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).split(QLatin1Char('\t'));
        const QString code = fields.value(0).trimmed();
        if (code.isEmpty() || fields.size() < 3) continue;  // no record (an empty or closing line)
        // Records the error, drops the lines read so far and returns the result, so that each
        // check can leave the function in one statement.
        auto fail = [&](const QString& what) {
            out.error = lineError(fileName, i + 1, what);
            out.lines.clear();
            return out;
        };
        if (code.size() != 5 || !code.at(0).isDigit() || !code.at(1).isDigit())
            return fail(QStringLiteral("кодът „%1“ не е от вида ГГ.ИИ").arg(code));
        if (const QStringList lacking = text::charactersWithoutCp1251Form(code); !lacking.isEmpty())
            return fail(unstorableCode(code, lacking));
        const std::optional<QString> price = parsePrice(fields.at(2));
        if (!price) return fail(QStringLiteral("„%1“ не е цена").arg(fields.at(2).trimmed()));
        std::vector<StoredOtherwise> otherwise;
        const QString name = keptAsTheDatabasesKeep(fields.at(1).trimmed(), code, otherwise);
        // The limit applies to the converted name, since that is the text that gets stored.
        if (name.size() > 200) return fail(QStringLiteral("името на изследването е по-дълго от 200 знака"));
        out.storedOtherwise.insert(out.storedOtherwise.end(), otherwise.begin(), otherwise.end());
        // The code is cut into group and test: 01.05 becomes group 01 and test 05. The length
        // check above guarantees that both parts are there.
        out.lines.push_back({i + 1, code.left(2), *price, code.mid(3, 2), name});
    }
    return out;
}

// Reads two files with fields separated by a vertical bar: the drugs, and the pairs of drug and
// diagnosis. A code with a character that cannot be stored is only noted in badCodeLine, and the
// caller decides what follows. Unusable relation lines are left out without a message.
DrugListRead readDrugList(const QByteArray& drugs, const QByteArray& relation)
{
    DrugListRead out;
    const QStringList drugLines = text::splitLines(drugs);
    for (int line = 0; line < drugLines.size(); ++line) {
        const QStringList f = drugLines.at(line).split(QLatin1Char('|'));
        const QString code = f.value(2).trimmed().left(7);
        if (f.size() < 3 || code.isEmpty()) continue;  // no record (a closing line)
        // Holds the first such line, counted from 1; 0 means there is none. The first field is
        // checked along with the code.
        if (!text::charactersWithoutCp1251Form(code + f.value(0)).isEmpty() && out.badCodeLine == 0)
            out.badCodeLine = line + 1;
        // A text as the databases keep it, then to the length kept.
        auto field = [&](int n, int length) {
            // Fields are numbered from 1, so field(13, 5) reads index 12 and keeps at most 5
            // characters. A field missing from a short line comes back through value() as empty
            // text.
            return keptAsTheDatabasesKeep(f.value(n - 1).trimmed(), code, out.storedOtherwise).left(length);
        };
        QString group = field(13, 5);
        // Groups 2, 3 and 4 of the file are stored as 1A, 1B and 1C; any other value is stored as
        // it came.
        if (group == QLatin1String("2")) group = QStringLiteral("1A");
        else if (group == QLatin1String("3")) group = QStringLiteral("1B");
        else if (group == QLatin1String("4")) group = QStringLiteral("1C");
        out.drugs.push_back({code, field(1, 7), field(2, 30), field(4, 200), field(6, 40), field(8, 10), field(9, 240),
                             group, field(15, 40), field(18, 400)});
    }
    for (const QString& line : text::splitLines(relation)) {
        // Only the first bar divides the line; whatever follows it is taken as the diagnosis code.
        const int bar = line.indexOf(QLatin1Char('|'));
        if (bar < 0) continue;
        const QString code = line.left(bar).trimmed(), mkb = line.mid(bar + 1).trimmed();
        // Longer than the columns, or with a character the database cannot hold: no such drug or diagnosis can be in
        // the database.
        if (code.isEmpty() || mkb.isEmpty() || code.size() > 7 || mkb.size() > 10 ||
            !text::charactersWithoutCp1251Form(code + mkb).isEmpty())
            continue;
        out.relations.push_back({code, mkb});
    }
    return out;
}

const QStringList& gpPriceColumns()
{
    // The order is the line order of the price file: readFixed() numbers the lines and applyPass()
    // uses that number as the index here. Moving or inserting a name would put prices into the
    // wrong columns.
    static const QStringList c{"OPL_CAPITAC_0_PRICE",   "OPL_CAPITAC_18_PRICE",  "OPL_CAPITAC_65_PRICE",
                               "OPL_PROFILACT_0_PRICE", "OPL_PROFILACT_1_PRICE", "OPL_PROFILACT_2_PRICE",
                               "OPL_PROFILACT_7_PRICE", "OPL_IMUNIZACII_PRICE",  "OPL_MAICHINO_PRICE",
                               "OPL_BROI_DISPANS_PRICE", "OPL_NODISPANS_PRICE",  "OPL_OTHER_REGION_PRICE",
                               "OPL_COREC_0_PRICE",     "OPL_COREC_18_PRICE",    "OPL_COREC_65_PRICE",
                               "OPL_OLDIMUNIZ_PRICE",   "OPL_NIGHT_PRICE"};
    return c;
}

const QStringList& specialistPriceColumns()
{
    // As with the list above, the position is the file's line number, so the order and the count
    // of 19 belong to the file format.
    static const QStringList c{"PRICE_CONSULT",      "PRICE_CHILDREN",      "PRICE_SURGERY",     "PRICE_WOM_FIRST",
                               "PRICE_DISPANS",      "PRICE_SECOND_CONSULT", "PRICE_CHILDE_SECOND",
                               "PRICE_SURG_SECOND",  "PRICE_WOM_SECOND",    "PRICE_SECOND_DISPANS",
                               "PRICE_PROFILACT_CH", "PRICE_RISKGR",        "PRICE_LKK",         "PRICE_LKK_MEMBER",
                               "PRICE_LKK_PREPARE",  "PRICE_PROCED_1",      "PRICE_PROCED_2",    "PRICE_PROCED_3",
                               "PRICE_END_OBSERV"};
    return c;
}

namespace {

// The passes of one list; false when the run ends here (out says why, or nothing for a list already in force).
bool runPasses(const ImportRequest& request, const PriceListRead& list, const DrugListRead* drugs,
               const QString& fileName, const QString& published, ImportOutcome* out)
{
    const int kind = request.kind;
    // The doctor's second database: the second database line of nastr.txt (else the first), for a doctor listed in
    // the setting.
    QStringList paths{request.homeDb};
    // A KindGp list goes to the home database only. For other kinds a second database is added
    // when it exists, is not the home database under another path, and the doctor's number is
    // among those in the setting.
    if (kind != KindGp) {
        const QStringList listed = nastr::readDatabaseLines().value_or(nastr::DatabaseLines{}).paths();
        const QString other = listed.size() >= 2 ? listed.at(1) : listed.value(0);
        // Numbers may be separated by commas, semicolons or white space in any mix, and empty
        // pieces are dropped.
        const QStringList uins = Settings::text(QString::fromLatin1(kSecondDbUinsKey))
                                     .split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
        if (!other.isEmpty() && !sameDatabase(other, request.homeDb) && QFileInfo::exists(other) &&
            !request.doctorUin.isEmpty() && uins.contains(request.doctorUin))
            paths << other;
    }
    for (int pass = 0; pass < paths.size(); ++pass) {
        PassResult r = PassResult::NotNeeded;
        try {
            r = applyPass(paths.at(pass), kind, list, published, drugs);
        } catch (const db::DbError& e) {
            out->message = QStringLiteral("Грешка при прилагане на %1 в %2: %3").arg(fileName, paths.at(pass), e.message());
            return false;  // the pass is rolled back: its version stays, the file stays
        }
        // Only the home database decides whether the import goes on. In the second one, a missing,
        // equal or newer version just means that nothing is changed there.
        if (pass > 0) continue;
        if (r == PassResult::NoVersion) {
            if (kind == KindDrugs) out->message = kCannotUpdateText;
            // For a file the practice chose, this text replaces the one set just above; for a
            // price list that was not chosen by hand the message stays empty.
            if (request.fromPractice) out->message = kNoVersionText;
            return false;
        }
        if (r == PassResult::NotNeeded) {
            // Nothing to do: the waiting label goes, or, for a file the practice chose, says so.
            if (request.fromPractice) out->message = QStringLiteral("Списъкът %1 вече е в сила; нищо не е променено.").arg(fileName);
            return false;
        }
        if (r == PassResult::Older) {
            out->message = QStringLiteral("Списъкът %1 е по-стар от действащия и не е приложен.").arg(fileName);
            return false;
        }
    }
    return true;
}

// Copies to a side file first, so the old file is untouched until the new content is fully there.
// QFile's copy and rename do not overwrite, hence the removal of a leftover side file and of the
// old target.
void installFile(const QString& source, const QString& target)
{
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(source, part)) return;  // a failed copy is passed over: the old file stays
    QFile::remove(target);
    if (!QFile::rename(part, target)) QFile::remove(part);
}

}  // namespace

// Expects three files in a fixed order: the drugs, the drug and diagnosis pairs, and the
// restrictions. The third is not parsed; it only has to exist and is copied to the local folder at
// the end. The version comes from the name of the second file.
ImportOutcome PriceListImporter::applyDrugList(const ImportRequest& request)
{
    ImportOutcome out;
    const QString dru = request.files.value(0), mkb = request.files.value(1), pre = request.files.value(2);
    QFile drugsFile(dru), relationFile(mkb);
    if (dru.isEmpty() || mkb.isEmpty() || pre.isEmpty() || !QFileInfo::exists(pre) ||
        !drugsFile.open(QIODevice::ReadOnly) || !relationFile.open(QIODevice::ReadOnly)) {
        out.message = kCannotUpdateText;
        return out;
    }
    const QString fileName = QFileInfo(mkb).fileName();
    const QString published = updateFileDate(fileName);
    if (!versionDate(published).isValid()) {
        out.message = QStringLiteral("Името на файла %1 не носи дата.").arg(fileName);
        return out;
    }
    const QByteArray drugBytes = drugsFile.readAll(), relationBytes = relationFile.readAll();
    drugsFile.close();
    relationFile.close();
    for (const auto& [bytes, name] : {std::pair{drugBytes, QFileInfo(dru).fileName()}, std::pair{relationBytes, fileName}})
        if (out.message = undecodedLines(bytes, name); !out.message.isEmpty()) return out;
    const DrugListRead drugs = readDrugList(drugBytes, relationBytes);
    // Stops here because drugs are matched by code: a code altered to fit the database would no
    // longer match.
    if (drugs.badCodeLine > 0) {
        out.message = lineError(QFileInfo(dru).fileName(), drugs.badCodeLine,
                                QStringLiteral("кодът на лекарството съдържа знак, който базата данни не може да съхрани "
                                               "(тя пази текста в кодиране Windows-1251); нищо не е променено."));
        return out;
    }
    // applyDrugs() begins by marking all drugs inactive, so an empty list would leave the practice
    // without an active one.
    if (drugs.drugs.empty()) {
        out.message = QStringLiteral("Файлът %1 не съдържа лекарства; нищо не е променено.").arg(QFileInfo(dru).fileName());
        return out;
    }
    if (!runPasses(request, {}, &drugs, fileName, published, &out)) return out;

    Folders::ensure(Folders::localDir());
    // The copies are made before the loop below removes the sources, and only once the database
    // work has succeeded.
    installFile(dru, Folders::join(Folders::localDir(), QLatin1String(kInstalledDrugList)));
    installFile(pre, Folders::join(Folders::localDir(), QLatin1String(kInstalledRestrictions)));
    for (const QString& f : {dru, mkb, pre}) QFile::remove(f);
    out.applied = true;
    out.versionText = published;
    out.message = kImportDoneText;
    out.notice = storedOtherwiseNote(drugs.storedOtherwise);
    return out;
}

// Imports one price list and sends KindDrugs on to applyDrugList(). All checks on the file come
// before runPasses(): the date in its name, its encoding, then its lines. When runPasses() returns
// false the outcome goes back with applied not set and the file is left in place; an empty message
// there means there is nothing to tell the user.
ImportOutcome PriceListImporter::apply(const ImportRequest& request)
{
    ImportOutcome out;
    const int kind = request.kind;
    // Accepts the kinds from KindLab to KindDrugs except KindProgram, which lies between them but
    // has no list to import.
    if (kind < KindLab || kind > KindDrugs || kind == KindProgram) {
        out.message = kNoImporterText;
        return out;
    }
    if (kind == KindDrugs) return applyDrugList(request);
    const QString file = request.files.value(0);
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        out.message = kCannotUpdateText;
        return out;
    }
    const QString fileName = QFileInfo(file).fileName();
    const QString published = updateFileDate(fileName);
    if (!versionDate(published).isValid()) {
        out.message = QStringLiteral("Името на файла %1 не носи дата.").arg(fileName);
        return out;
    }
    const QByteArray bytes = f.readAll();
    f.close();
    if (out.message = undecodedLines(bytes, fileName); !out.message.isEmpty()) return out;
    const PriceListRead list = kind == KindLab          ? readLabPrices(bytes, fileName)
                               : kind == KindGp         ? readGpPrices(bytes, fileName)
                               : kind == KindSpecialist ? readSpecialistPrices(bytes, fileName)
                                                        : readVsdPrices(bytes, fileName);
    if (!list.error.isEmpty()) {
        out.message = list.error;
        return out;
    }

    if (!runPasses(request, list, nullptr, fileName, published, &out)) return out;

    QFile::remove(file);
    out.applied = true;
    out.versionText = published;
    out.message = kImportDoneText;
    QStringList notices{storedOtherwiseNote(list.storedOtherwise)};
    if ((kind == KindVsd || kind == KindLab) && request.isSpecialist &&
        nastr::readDoctors().value_or(nastr::DoctorList{}).names > 2)
        notices << kSecondSpecialtyText;
    // Drops empty notes, which would otherwise leave blank paragraphs in the joined text.
    notices.removeAll(QString());
    out.notice = notices.join(QStringLiteral("\n\n"));
    return out;
}

}  // namespace quorvel::online
