#include "patients/PatientListImport.h"

#include <set>

#include "patients/PatientRules.h"
#include "platform/db/ColumnWidths.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/text/Cp1251.h"
#include "shell/ErrorLog.h"

namespace quorvel::patients {

namespace {

// A count of patients as a sentence says it: "1 пациент", "5 пациента".
QString patientCount(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 пациент") : QStringLiteral("%1 пациента").arg(n);
}

// The insert of a person new to the register, with every column the list or the rules give. The person is on the
// list, so registered from the start: a run that stops after the insert leaves a listed person, not a mark.
const QString& insertSql()
{
    static const QString sql = [] {
        QStringList columns{QStringLiteral("PATIENT_ID"), QStringLiteral("PAT_ACTIV")};
        columns << immunisationColumns();
        const int zeros = int(columns.size()) - 2;
        columns << QStringList{QStringLiteral("DISPANS"),  QStringLiteral("EGN_ENCH"),    QStringLiteral("ZOSL"),
                               QStringLiteral("LOC_RZOK"), QStringLiteral("HELT_REGION"), QStringLiteral("OBSHTINA"),
                               QStringLiteral("TOWN"),     QStringLiteral("OBLAST"),      QStringLiteral("STREET"),
                               QStringLiteral("PHONE"),    QStringLiteral("EGN"),         QStringLiteral("SEX"),
                               QStringLiteral("BORN_DATE"), QStringLiteral("REG_DATE"),   QStringLiteral("NAME"),
                               QStringLiteral("SECOND_NAME"), QStringLiteral("FAMILI_NAME")};
        QStringList values{QStringLiteral("0"), QString::number(PatActivRegistered)};
        for (int i = 0; i < zeros; ++i) values << QStringLiteral("0");
        values << QStringLiteral("0") << QStringLiteral("0") << QString::number(ZoslInsured);
        for (int i = 0; i < 14; ++i) values << QStringLiteral("?");
        return QStringLiteral("INSERT INTO PATIENT (%1) VALUES (%2) RETURNING PATIENT_ID").arg(columns.join(u','), values.join(u','));
    }();
    return sql;
}

// The texts a list row stores for a new person, each in its PATIENT column, with the grid's caption for it.
struct StoredText {
    const char* column;
    QString caption;
    QString text;
};

// What became of a list text's letters that the database cannot hold: "знакът „Ü“ е записан като „U“".
QString plainFormsNote(const QString& text)
{
    const text::PlainForms plain = text::cp1251PlainForms(text);
    return (plain.characters.size() == 1 ? QStringLiteral("знакът %1 е записан като %2")
                                         : QStringLiteral("знаците %1 са записани като %2"))
        .arg(text::namedCharacters(plain.characters), text::namedCharacters(plain.forms));
}

// A text as its column takes it: a letter the database cannot hold in its plain form ("ü" as "u"; the check left out
// the rows with a character that has none), then cut to the column's width (the list's texts may be longer than the
// register holds); an empty text is stored as null, as an untouched field of the card is. What was changed is said in
// altered, with the row, the column, the text and what was stored, for the doctor to mend on the card.
QVariant fit(const StoredText& t, const QHash<QString, int>& widths, int listRow, QStringList& altered)
{
    if (t.text.isEmpty()) return {};
    const QString plain = text::cp1251Fallback(t.text);
    const int width = widths.value(QLatin1String(t.column), int(plain.size()));
    const QString stored = plain.left(width);
    if (stored == t.text) return stored;
    QStringList why;
    if (plain != t.text) why << plainFormsNote(t.text);
    if (stored.size() < plain.size()) why << QStringLiteral("полето побира %1 знака").arg(width);
    altered << QStringLiteral("ред %1, %2: „%3“, записано „%4“ (%5)")
                   .arg(listRow)
                   .arg(t.caption, t.text, stored, why.join(QStringLiteral("; ")));
    return stored;
}

using Keys = std::set<qlonglong>;

constexpr int kEgnWidth = 10;  // PATIENT.EGN

// The register's rows of these personal numbers (a number kept twice in the register names both rows).
void findListed(db::Transaction& tra, const QStringList& numbers, Keys& listed, bool* found = nullptr)
{
    for (const QString& egn : numbers) {
        db::Query q(tra.database(), tra);
        q.setSql(QStringLiteral("SELECT PATIENT_ID FROM PATIENT WHERE EGN = ?"));
        q.setParams({egn});
        for (q.open(); !q.eof(); q.next()) {
            listed.insert(q.field(0).toLongLong());
            if (found) *found = true;
        }
    }
}

// Stores one valid list row: finds the person in the register, or adds a new one. Returns true when the person was
// added. The look-up reads in the run's read-only transaction, so a person already in the register costs the
// database no write; only a person new to it gets a writer transaction of his own.
bool storeRow(db::Database& db, db::Transaction& lookup, const PatientListRow& row, const QDate& today, Keys& listed,
              int listRow, QStringList& altered)
{
    bool found = false;
    findListed(lookup, {row[ListEgn]}, listed, &found);
    if (found) return false;
    db::Transaction tra(db, db::TransactionParams::writer());
    db::TransactionGuard guard(tra);
    // Looked for again where he is written: another workstation may have added him meanwhile.
    findListed(tra, {row[ListEgn]}, listed, &found);
    if (found) {
        guard.commit();
        return false;
    }
    const ListName name = splitListName(row[ListFullName]);
    // A foreigner's number, or one whose date lies ahead, gives no birth date: the date stays empty and the
    // card and the monthly report say it is missing.
    const QDate born = egnBirthDateProblem(row[ListEgn], today).isEmpty() ? birthDateFromEgn(row[ListEgn]) : QDate();
    const QHash<QString, int> widths = db::textWidths(db, QStringLiteral("PATIENT"));
    QStringList changed;
    const auto text = [&](const char* column, const QString& caption, const QString& value) {
        return fit(StoredText{column, caption, value}, widths, listRow, changed);
    };
    const auto header = [](PatientListColumn c) { return patientListHeaders()[c].toLower(); };
    const QVariant id = db::scalar(
        tra, insertSql(),
        {listCode(row[ListRzok]).value_or(QString()), listCode(row[ListRegion]).value_or(QString()),
         text("OBSHTINA", header(ListObshtina), row[ListObshtina]), text("TOWN", header(ListTown), row[ListTown]),
         text("OBLAST", header(ListOblast), row[ListOblast]), text("STREET", header(ListStreet), row[ListStreet]),
         text("PHONE", header(ListPhone), row[ListPhone]), row[ListEgn].left(kEgnWidth),
         text("SEX", QString(), sexFromEgn(row[ListEgn])), born.isValid() ? QVariant(born) : QVariant(),
         today.addDays(-32), text("NAME", QStringLiteral("име"), name.name),
         text("SECOND_NAME", QStringLiteral("презиме"), name.secondName),
         text("FAMILI_NAME", QStringLiteral("фамилия"), name.familyName)});
    guard.commit();
    listed.insert(id.toLongLong());
    altered << changed;  // said once the person is stored
    return true;
}

// A row that cannot be stored still names a person: one already in the register under the number as the row has
// it (or under its digits alone, as a number pasted with blanks or dashes) stays registered.
void keepBadRow(db::Transaction& lookup, const PatientListRow& row, Keys& listed)
{
    const QString typed = row[ListEgn].trimmed();
    if (typed.isEmpty()) return;
    QString digits;
    for (QChar c : typed)
        if (c >= u'0' && c <= u'9') digits += c;
    // The register keeps ten characters, each one the database holds: a longer text, or one with a character it
    // cannot hold, names nobody in it.
    QStringList numbers;
    for (const QString& n : {typed, digits})
        if (!n.isEmpty() && n.size() <= kEgnWidth && text::charactersWithoutCp1251Form(n).isEmpty() &&
            !numbers.contains(n))
            numbers << n;
    findListed(lookup, numbers, listed);
}

// The expression of IX_PATIENT_REGISTERED as it stands: the registered patients (and marks an older version left)
// are found through the index, however many unregistered patients the practice's history holds. A null or 0 is
// neither.
const QString kOnRegister = QStringLiteral("NULLIF(PAT_ACTIV, 0)");

// Who the register holds as registered, and the registered patients (with the marks an older version left) who
// are not on the list: those the run would unregister. Read in one pass through the index, ids only.
struct OnRegister {
    Keys registered;                 // PAT_ACTIV 1
    std::vector<qlonglong> unlisted;  // on the register and not listed
};

OnRegister readRegister(db::Database& db, const Keys& listed)
{
    OnRegister out;
    db::Transaction tra(db, db::TransactionParams::report());
    db::TransactionGuard guard(tra);
    db::Query q(db, tra);
    q.setSql(QStringLiteral("SELECT PATIENT_ID, PAT_ACTIV FROM PATIENT WHERE %1 > 0 OR %1 < 0").arg(kOnRegister));
    for (q.open(); !q.eof(); q.next()) {
        const qlonglong id = q.field(0).toLongLong();
        if (q.field(1).toInt() == PatActivRegistered) out.registered.insert(id);
        if (!listed.count(id)) out.unlisted.push_back(id);
    }
    q.close();
    guard.commit();
    return out;
}

// The first kNamedUnlisted patients the run would unregister, in the order of their personal numbers: personal
// number and name, for the doctor's question.
constexpr int kNamedUnlisted = 10;

QStringList nameUnlisted(db::Database& db, const Keys& listed)
{
    QStringList named;
    db::Transaction tra(db, db::TransactionParams::report());
    db::TransactionGuard guard(tra);
    db::Query q(db, tra);
    q.setSql(QStringLiteral("SELECT PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME FROM PATIENT WHERE %1 > 0 OR %1 < 0 "
                            "ORDER BY EGN, PATIENT_ID")
                 .arg(kOnRegister));
    for (q.open(); !q.eof() && named.size() < kNamedUnlisted; q.next()) {
        if (listed.count(q.field(0).toLongLong())) continue;
        QStringList words{q.field(1).toString().trimmed()};
        for (int i = 2; i <= 4; ++i)
            if (const QString w = q.field(i).toString().trimmed(); !w.isEmpty()) words << w;
        named << words.join(u' ');
    }
    q.close();
    guard.commit();
    return named;
}

// Everyone listed registered, the given unlisted patients unregistered, in one transaction. Only a row whose
// registration changes gets a statement and is written (who is registered was read just before, through the
// index, another workstation's change until then included), and a list that changes nothing starts no writer
// transaction at all: placing it again costs its look-ups and that one read. A patient someone registered meanwhile
// on another workstation is not among unlisted and stays as he is. Returns how many were unregistered.
int resolveRegister(db::Database& db, const Keys& listed, const Keys& registered, const std::vector<qlonglong>& unlisted)
{
    std::vector<qlonglong> registerAgain;
    for (const qlonglong id : listed)
        if (!registered.count(id)) registerAgain.push_back(id);
    if (registerAgain.empty() && unlisted.empty()) return 0;
    db::Transaction tra(db, db::TransactionParams::writer());
    db::TransactionGuard guard(tra);
    db::Query q(db, tra);
    q.setSql(QStringLiteral("UPDATE PATIENT SET PAT_ACTIV = ? WHERE PATIENT_ID = ? AND PAT_ACTIV IS DISTINCT FROM ?"));
    for (const qlonglong id : registerAgain) {
        q.setParams({PatActivRegistered, id, PatActivRegistered});
        q.open();
        q.close();
    }
    // A null PAT_ACTIV is not on the register and stays null.
    int unregistered = 0;
    q.setSql(QStringLiteral("UPDATE PATIENT SET PAT_ACTIV = ? WHERE PATIENT_ID = ? AND PAT_ACTIV <> ?"));
    for (const qlonglong id : unlisted) {
        q.setParams({PatActivUnregistered, id, PatActivUnregistered});
        q.open();
        unregistered += q.rowsAffected();
        q.close();
    }
    guard.commit();
    return unregistered;
}

// Whether the doctor, told how many the run would unregister while rows of the list could not be read, lets it.
bool unregisterDespiteBadRows(const PatientListHooks& hooks, const ListCheck& check, size_t unread, size_t unlisted,
                              const QStringList& named)
{
    QString text = unread == 0
                       ? QStringLiteral("В листата има %1 реда с грешки, които не са поставени. ").arg(check.bad.size())
                   : check.bad.empty()
                       ? QStringLiteral("В листата има %1 непрочетени реда, които не са поставени. ").arg(unread)
                       : QStringLiteral("В листата има %1 реда с грешки и %2 непрочетени реда, които не са поставени. ")
                             .arg(check.bad.size())
                             .arg(unread);
    text += unlisted == 1
                ? QStringLiteral("1 пациент от регистъра го няма в поставените редове и ще бъде отписан, ако продължите:\n")
                : QStringLiteral("%1 пациента от регистъра ги няма в поставените редове и ще бъдат отписани, ако "
                                 "продължите:\n")
                      .arg(unlisted);
    text += named.join(u'\n');
    if (unlisted > size_t(named.size())) text += QStringLiteral("\n... и още %1.").arg(unlisted - size_t(named.size()));
    text += QStringLiteral("\nДа бъдат ли отписани? Ако откажете, никой пациент няма да бъде отписан; коригирайте "
                           "редовете с грешки и повторете операцията.");
    return hooks.ask(text);
}

// What was stored otherwise than the list has it, for the doctor to mend on the patients' cards; the first rows
// named, the rest counted.
QString alteredNotice(const QStringList& altered)
{
    if (altered.isEmpty()) return {};
    constexpr int kNamed = 30;
    QString text = QStringLiteral("\n\nСледните текстове на новите пациенти са записани различно от листата: регистърът "
                                  "побира по-малко знаци от написаното или не може да съхрани някои букви (той пази "
                                  "текста в кодиране Windows-1251). Поправете ги в картона на пациента, ако е нужно:\n") +
                   altered.mid(0, kNamed).join(u'\n');
    if (altered.size() > kNamed) text += QStringLiteral("\n... и още %1.").arg(altered.size() - kNamed);
    return text;
}

}  // namespace

PatientListOutcome PatientListImport::run(db::Database& db, const PatientList& rows, const PatientListHooks& hooks,
                                          const QDate& today, const PatientList& unread)
{
    PatientListOutcome out;
    const auto finish = [&] {
        hooks.progressShown(false);
        hooks.status(QStringLiteral("Обработката приключи!"));
        return out;
    };
    const auto stopped = [&] { return hooks.stopRequested && hooks.stopRequested(); };
    if (!hooks.ask(QStringLiteral(
            "След като натиснете бутона за потвърждение, ще бъдат добавени всички пациенти от таблицата, а "
            "пациентите, които липсват, ще бъдат отписани! По време на обработката не правете нищо по програмата!")))
        return finish();
    hooks.status(QStringLiteral("Внимание! Обработката не е приключила! Моля, не правете нищо по програмата, докато не "
                                "се появи съобщение, че обработката е приключила!"));

    const ListCheck check = checkPatientList(rows);
    // A run over no row would unregister the whole register.
    if (check.validRows() == 0) {
        hooks.message(check.message.isEmpty()
                          ? QStringLiteral("В таблицата няма данни за пациенти! Обработката е прекъсната.")
                          : check.message + QStringLiteral("\nВ таблицата няма нито един коректен ред. Обработката е "
                                                           "прекъсната."));
        return finish();
    }
    if (!check.message.isEmpty()) hooks.message(check.message);
    if (!hooks.ask(QStringLiteral("Има коректно въведени данни за %1! Желаете ли да продължи въвеждането?")
                       .arg(patientCount(check.validRows()))))
        return finish();

    hooks.progressShown(true);
    // What each row of the grid is: 0 passed over, 1 stored, 2 kept only.
    std::vector<char> kind(rows.size(), 0);
    for (size_t r : check.valid) kind[r] = 1;
    for (size_t r : check.bad) kind[r] = 2;
    Keys listed;
    size_t r = 0;
    bool resolving = false;
    try {
        // The look-ups of the whole list share one read-only read-committed transaction: each sees what is
        // committed when it runs, and none of them writes.
        db::Transaction lookup(db, db::TransactionParams::report());
        db::TransactionGuard lookupGuard(lookup);
        for (; r < rows.size(); ++r) {
            if (kind[r] == 0) continue;
            if (stopped()) {
                out.result = PatientListOutcome::Result::Stopped;
                return finish();
            }
            const PatientListRow& row = rows[r];
            if (kind[r] == 2) {
                keepBadRow(lookup, row, listed);
                continue;
            }
            if (storeRow(db, lookup, row, today, listed, int(r + 1), out.altered)) ++out.added;
            ++out.processed;
            hooks.progress(row[ListFullName] + QStringLiteral(" - ") + QString::number(r + 1));
        }
        // The rows of the file past the blank row that ended the list are placed nowhere, but whoever stands in them
        // stays registered.
        for (const PatientListRow& row : unread) keepBadRow(lookup, row, listed);
        lookupGuard.commit();
        if (stopped()) {
            out.result = PatientListOutcome::Result::Stopped;
            return finish();
        }
        resolving = true;
        OnRegister seen = readRegister(db, listed);
        // A list with rows that could not be read may leave out persons who are on it: nobody is unregistered
        // unless the doctor, shown whom it would be, lets it.
        bool unregister = true;
        if (!seen.unlisted.empty() && (!check.bad.empty() || !unread.empty())) {
            unregister =
                unregisterDespiteBadRows(hooks, check, unread.size(), seen.unlisted.size(), nameUnlisted(db, listed));
            if (stopped()) {  // the program was closed while the question stood
                out.result = PatientListOutcome::Result::Stopped;
                return finish();
            }
            // Who is registered as it stands once the doctor answered; those he was told of are the ones unregistered.
            seen.registered = readRegister(db, listed).registered;
        }
        out.unregistered = resolveRegister(db, listed, seen.registered,
                                           unregister ? seen.unlisted : std::vector<qlonglong>{});
    } catch (const db::DbError& e) {
        out.result = PatientListOutcome::Result::Failed;
        appendErrorEntry(QStringLiteral("Поставяне на пациентска листа: ") + e.message());
        const QString where = resolving ? QString() : QStringLiteral(" на ред %1").arg(r + 1);
        hooks.message(QStringLiteral("Обработката е прекъсната%1 поради грешка в базата данни! Поставени пациенти: %2; "
                                     "никой пациент не е отписан. Повторете операцията.\n%3")
                          .arg(where)
                          .arg(out.processed)
                          .arg(e.message()));
        return finish();
    }
    out.result = PatientListOutcome::Result::Done;
    hooks.message((out.processed == 1 ? QStringLiteral("Беше поставен 1 пациент!")
                                      : QStringLiteral("Бяха поставени %1 пациента!").arg(out.processed)) +
                  QStringLiteral(" Ако този брой е по-малък от броя в пациентската Ви листа, значи имате пропуснато "
                                 "ЕГН в нея. Коригирайте го и повторете операцията.") +
                  (out.unregistered == 1 ? QStringLiteral(" Отписан е 1 пациент, който го няма в листата.")
                   : out.unregistered > 0
                       ? QStringLiteral(" Отписани са %1 пациента, които ги няма в листата.").arg(out.unregistered)
                       : QStringLiteral(" Никой пациент не е отписан.")) +
                  alteredNotice(out.altered));
    return finish();
}

bool PatientListImport::registerHoldsPatients(db::Database& db)
{
    // Through IX_PATIENT_REGISTERED: one row read at most.
    return db::exists(db, QStringLiteral("SELECT FIRST 1 1 FROM PATIENT WHERE %1 = ?").arg(kOnRegister), {PatActivRegistered});
}

int PatientListImport::repairLeftMarks(db::Database& db)
{
    // Looked for first in a read-only transaction, which costs the database no write at its end: a log-in with no
    // mark to mend (every log-in but the one after such a killed run) writes nothing here.
    if (!db::exists(db, QStringLiteral("SELECT FIRST 1 1 FROM PATIENT WHERE %1 = ?").arg(kOnRegister), {PatActivImporting}))
        return 0;
    db::Transaction tra(db, db::TransactionParams::writer());
    db::TransactionGuard guard(tra);
    db::Query q(db, tra);
    // Through IX_PATIENT_REGISTERED: a log-in with no mark to mend reads no patient.
    q.setSql(QStringLiteral("UPDATE PATIENT SET PAT_ACTIV = ? WHERE %1 = ?").arg(kOnRegister));
    q.setParams({PatActivRegistered, PatActivImporting});
    q.open();
    const int repaired = q.rowsAffected();
    q.close();
    guard.commit();
    return repaired;
}

}  // namespace quorvel::patients
