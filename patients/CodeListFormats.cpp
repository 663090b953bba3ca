/*
 * Turns the bytes of a code-list file into checked rows, and holds the table that ties a kind of
 * list to its file, database table and columns. read() decodes the bytes, splits them into lines
 * and hands these to one of three readers, which append to a list kept apart from the caller's. A
 * reader stops at its first bad line by throwing BadLine, which read() catches, so the caller gets
 * either a complete list or an empty one with an error text. Nothing here touches the database;
 * width and character limits are checked beforehand so that a bad file is refused whole.
 */
#include "patients/CodeListFormats.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <stdexcept>

#include "platform/text/Cp1251.h"
#include "shell/SchemaUpgrade.h"

namespace quorvel::codelists {

namespace {

// Limits in QString characters, not bytes; a value of exactly this size still passes.
struct Widths {
    int code, name;
};

Widths widths(Kind kind)
{
    switch (kind) {
    case Kind::Icd: return {10, kDiagnosisNameWidth};
    case Kind::Funds:
    case Kind::HealthRegions: return {2, 100};
    case Kind::Specialities:
    case Kind::Municipalities: return {10, 100};
    case Kind::Immunisations:
    case Kind::Programmes:
    case Kind::LabTests: return {10, 200};
    case Kind::Activities: return {10, 300};
    }
    // Reached only by a value outside the enumeration, as the switch names every kind; a kind
    // added without a case would silently get these limits.
    return {10, 100};
}

// Thrown inside a reader and turned into the caller's error at its edge.
struct BadLine {
    // Already carries the file name and line number, so read() hands it on unchanged.
    QString reason;
};

// Never returns, so the code after a failed check may rely on the check having passed, without an
// else.
[[noreturn]] void badLine(const QString& file, int line, const QString& why) { throw BadLine{lineError(file, line, why)}; }

// "#" counts only as the very first character: a line that begins with a blank and then "#" is
// taken as data. A line of nothing but blanks or tabs is skipped.
bool carriesNothing(const QString& line) { return line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')); }

// Calls each(line number, tab-separated fields) for every line that carries something.
template <class Each>
void eachEntry(const QStringList& lines, Each each)
{
    for (int i = 0; i < lines.size(); ++i)
        if (!carriesNothing(lines.at(i))) each(i + 1, lines.at(i).split(QLatin1Char('\t')));
}

void checkWidth(const QString& file, int line, const QString& what, const QString& value, int width)
{
    if (value.size() > width) badLine(file, line, QStringLiteral("%1 е по-дълго от %2 знака").arg(what).arg(width));
}

// A code is stored as it stands or not at all: one with a character the database cannot hold (it keeps text in
// Windows-1251) is a bad line, where a name keeps such a letter in its plain form (CodeListUpdate).
void checkCodeCharacters(const QString& file, int line, const QString& code)
{
    const QStringList lacking = text::charactersWithoutCp1251Form(code);
    if (lacking.isEmpty()) return;
    badLine(file, line,
            QStringLiteral("кодът %1 съдържа %2 базата данни не може да съхрани (тя пази текста в кодиране Windows-1251)")
                .arg(code, text::theCharactersWhich(lacking)));
}

// Works in one pass, so a group's line must stand above every group and code that names it. Group
// keys and codes are kept in separate sets; a code may equal a group key.
void readIcd(const QStringList& lines, const QString& file, List* out)
{
    QSet<QString> groups, codes;
    eachEntry(lines, [&](int n, const QStringList& f) {
        // The parent field is left out of this test because a top group has none. A "C" line
        // without one is refused further down, since an empty key never gets into groups.
        if (f.size() != 4 || f[1].trimmed().isEmpty() || f[3].trimmed().isEmpty())
            badLine(file, n, QStringLiteral("очакват се четири полета, разделени с табулация"));
        // Trimmed before the checks, so widths and repetitions are judged on the text that is
        // stored. f[0] is not trimmed and must be exactly "G" or "C".
        const QString key = f[1].trimmed(), parent = f[2].trimmed(), name = f[3].trimmed();
        if (f[0] == QLatin1String("G")) {
            if (groups.contains(key)) badLine(file, n, QStringLiteral("групата ") + key + QStringLiteral(" е повторена"));
            // The group's own key is inserted only after this test, so a group cannot be its own
            // parent and the groups cannot form a ring.
            if (!parent.isEmpty() && !groups.contains(parent)) badLine(file, n, QStringLiteral("непозната група ") + parent);
            checkWidth(file, n, QStringLiteral("името на групата"), name, kIcdGroupNameWidth);
            groups.insert(key);
            out->groups.push_back({n, key, parent, name});
        } else if (f[0] == QLatin1String("C")) {
            if (!groups.contains(parent)) badLine(file, n, QStringLiteral("непозната група ") + parent);
            checkWidth(file, n, QStringLiteral("кодът"), key, widths(Kind::Icd).code);
            checkCodeCharacters(file, n, key);
            checkWidth(file, n, QStringLiteral("наименованието"), name, widths(Kind::Icd).name);
            if (codes.contains(key)) badLine(file, n, QStringLiteral("кодът %1 е повторен").arg(key));
            codes.insert(key);
            out->rows.push_back({n, key, name, parent, {}, {}});
        } else {
            badLine(file, n, QStringLiteral("непознат вид на реда: ") + f[0]);
        }
    });
}

void readPairs(Kind kind, const QStringList& lines, const QString& file, List* out)
{
    const Widths w = widths(kind);
    // Municipalities repeat their numbers from one province to the next; every other list names a row by its code.
    const bool uniqueCodes = kind != Kind::Municipalities;
    QSet<QString> seen;
    eachEntry(lines, [&](int n, const QStringList& f) {
        // Exactly two fields: a tab left at the end of a line makes a third, empty one, and the
        // line is refused.
        if (f.size() != 2 || f[0].trimmed().isEmpty() || f[1].trimmed().isEmpty())
            badLine(file, n, QStringLiteral("очакват се код и име, разделени с табулация"));
        const QString code = f[0].trimmed(), name = f[1].trimmed();
        if (code.size() > w.code) badLine(file, n, QStringLiteral("кодът %1 е по-дълъг от %2 знака").arg(code).arg(w.code));
        checkCodeCharacters(file, n, code);
        if (name.size() > w.name) badLine(file, n, QStringLiteral("името е по-дълго от %1 знака").arg(w.name));
        // Code 01 with two different names passes for municipalities, but the same code and name
        // twice does not. The tab cannot occur inside either part, so two different pairs never
        // give the same identity.
        const QString identity = uniqueCodes ? code : code + QLatin1Char('\t') + name;
        if (seen.contains(identity)) badLine(file, n, QStringLiteral("кодът %1 е повторен").arg(code));
        seen.insert(identity);
        out->rows.push_back({n, code, name, {}, {}, {}});
    });
}

void readLabTests(const QStringList& lines, const QString& file, List* out)
{
    // In the order of the line: group code, group name, test code, test name, price.
    const int fieldWidths[] = {10, 200, 10, 200, 15};
    QSet<QString> seen;
    // The fields are taken by value so that the loop can trim them in place; after it each is
    // trimmed, filled and within its width.
    eachEntry(lines, [&](int n, QStringList f) {
        if (f.size() != 5) badLine(file, n, QStringLiteral("очакват се 5 полета, разделени с табулация"));
        for (int k = 0; k < 5; ++k) {
            f[k] = f[k].trimmed();
            if (f[k].isEmpty()) badLine(file, n, QStringLiteral("празно поле %1").arg(k + 1));
            if (f[k].size() > fieldWidths[k])
                badLine(file, n, QStringLiteral("поле %1 е по-дълго от %2 знака").arg(k + 1).arg(fieldWidths[k]));
        }
        checkCodeCharacters(file, n, f[0]);
        checkCodeCharacters(file, n, f[2]);
        bool number = false;
        const double price = f[4].toDouble(&number);
        if (!number || price < 0) badLine(file, n, QStringLiteral("неправилна цена %1").arg(f[4]));
        // A test code need only be unique within its group: test 05 may stand in both group 01 and
        // group 02.
        const QString identity = f[0] + QLatin1Char('\t') + f[2];
        if (seen.contains(identity)) badLine(file, n, QStringLiteral("изследването %1.%2 е повторено").arg(f[0], f[2]));
        seen.insert(identity);
        // The row is the test, so fields 2 and 3 come first as its code and name, and the group's
        // fields 0 and 1 follow them.
        out->rows.push_back({n, f[2], f[3], f[0], f[1], f[4]});
    });
}

}  // namespace

const std::vector<KindInfo>& kinds()
{
    // Built at the first call and kept until the program ends, so the references that info() gives
    // out stay valid. The values follow the order of KindInfo's members.
    static const std::vector<KindInfo> all{
        {Kind::Icd, "mkb10-sample.tsv", QStringLiteral("МКБ-10 (диагнози)"), "MKB_CODE", "MKB_ID", "MKB_CODE",
         "DESEAS_NAME", "ACTIVE_MKB"},
        {Kind::Specialities, "codedoctors.tsv", QStringLiteral("Специалности"), "CODEDOCTORS", "DOCT_ID", "DOCT_CODE",
         "DOCTSPEC_NAME", ""},
        {Kind::Funds, "rzok.tsv", QStringLiteral("Районни здравноосигурителни каси"), "RZOKCODES", "RZOK_ID", "RZOK_COD",
         "RZOK_NAME", ""},
        {Kind::HealthRegions, "health-regions.tsv", QStringLiteral("Здравни райони"), "HEALTREGCODES", "HELT_REG_ID",
         "HELT_REG_COD", "HELT_REG_NAME", ""},
        {Kind::Municipalities, "municipalities.tsv", QStringLiteral("Общини"), "OBSHINACODES", "OBSHINA_ID",
         "OBSHINA_COD", "OBSHINA_NAME", ""},
        {Kind::Immunisations, "immunisations.tsv", QStringLiteral("Имунизации"), "CODEIMMUNIZATIONS", "IMMUNPROG_ID",
         "IMMUNPROG_CODE", "IMMUNPROG_NAME", "ENABLED_YN"},
        {Kind::Programmes, "health-programmes.tsv", QStringLiteral("Здравни програми"), "CODECOMMONPROGRAMS",
         "COMMPROG_ID", "COMMPROG_CODE", "COMMPROG_NAME", ""},
        {Kind::LabTests, "lab-tests.tsv", QStringLiteral("Лабораторни изследвания"), "SUB_OBS_CODE", "SUB_ID",
         "OBS_SUB_CODE", "OBS_NAME", "ENABLED_YN"},
        {Kind::Activities, "vsd-activities.tsv", QStringLiteral("Дейности ВСД"), "VSD_CODE", "VSD_ID", "VSD_OBS_CODE",
         "VSD_NAME", ""},
    };
    return all;
}

const KindInfo& info(Kind kind)
{
    for (const KindInfo& k : kinds())
        if (k.kind == kind) return k;
    // Reached only when a kind has no entry in kinds(): a mistake in the program, not in a file,
    // hence not a BadLine.
    throw std::logic_error("unknown code-list kind");
}

int codeWidth(Kind kind) { return widths(kind).code; }
int nameWidth(Kind kind) { return widths(kind).name; }

QString lineError(const QString& fileName, int line, const QString& why)
{
    // The reason goes in last, so a "%1" inside a quoted field is not taken for a place to fill.
    return QStringLiteral("%1, ред %2: %3").arg(fileName).arg(line).arg(why);
}

// out must point to a list, while error may be null. Only BadLine is caught here; any other
// exception goes through to the caller.
bool read(Kind kind, const QByteArray& bytes, const QString& fileName, List* out, QString* error, text::TextEncoding encoding)
{
    // Filled apart from *out, so that a bad line halfway does not leave the caller with the rows
    // before it.
    List list;
    list.kind = kind;
    const text::DecodedText decoded = text::decodeText(bytes, encoding);
    if (!decoded.badLines.isEmpty()) {
        if (error) *error = text::badLinesText(fileName, decoded);
        *out = List{kind, {}, {}};
        return false;
    }
    const QStringList lines = text::splitText(decoded.text);
    try {
        // Kinds other than these two have lines of a code and a name and share readPairs().
        if (kind == Kind::Icd) readIcd(lines, fileName, &list);
        else if (kind == Kind::LabTests) readLabTests(lines, fileName, &list);
        else readPairs(kind, lines, fileName, &list);
    } catch (const BadLine& e) {
        if (error) *error = e.reason;
        *out = List{kind, {}, {}};
        return false;
    }
    *out = std::move(list);
    return true;
}

// Looks only at how each line begins, so true does not mean that read() will accept the file: "G",
// a tab and a lone key is enough here. A file of nothing but remarks and empty lines gives false.
bool isIcdFile(const QByteArray& bytes)
{
    bool any = false;
    for (const QString& line : text::splitLines(bytes)) {
        if (carriesNothing(line)) continue;
        if (!line.startsWith(QLatin1String("G\t")) && !line.startsWith(QLatin1String("C\t"))) return false;
        any = true;
    }
    return any;
}

}  // namespace quorvel::codelists
