#include "patients/PatientCard.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>

#include "platform/core/Folders.h"
#include "platform/db/DbError.h"
#include "platform/db/DrawnKey.h"
#include "platform/db/Query.h"
#include "platform/db/SaveMark.h"
#include "platform/db/Table.h"
#include "platform/text/Digits.h"
#include "platform/text/Formats.h"
#include "platform/text/PersonalNumber.h"
#include "platform/ui/Messages.h"
#include "shell/ConnectionNotice.h"
#include "shell/DataModule1.h"

namespace quorvel {

using patients::ImmunisationMark;
using patients::ImmunisationSlot;

const QString PatientCard::kCaption = QStringLiteral("Внимание");

namespace {

const QString kEgn = QStringLiteral("EGN");
const QString kIdent = QStringLiteral("IDENT_NUM");
const QString kKey = QStringLiteral("PATIENT_ID");
// The database's own refusal of a second patient of one foreigner's identifier, and the mark of a patient whose
// identifier it held twice already before it refused (data/schema/main.sql).
const QString kIdentIndex = QStringLiteral("UQ_PATIENT_IDENT_NUM");
const QString kIdentRepeat = QStringLiteral("IDENT_REPEAT");
const QString kIdentifierTaken = QStringLiteral("Вече съществува чужденец с този идентификационен номер!");

bool isBlank(const QVariant& v) { return v.isNull() || v.toString().trimmed().isEmpty(); }

QString textOf(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// What the row held when a change to the database failed half-way, so that it can be put back into
// editing with everything the doctor typed.
struct KeptRow {
    bool inserting = false;
    QVariant key;
    QStringList fields;
    QVariantList values;
};

KeptRow keep(db::Table& t, const QVariant& key)
{
    KeptRow k;
    k.inserting = t.state() == db::Table::State::Insert;
    k.key = key;
    k.fields = t.fields();
    for (const QString& f : k.fields) k.values << t.bufferValue(f);
    return k;
}

// Puts the kept row back into editing on the row the table holds, without reading it: a posted row stays in the
// table as it was posted, so this serves also when the server is away. A row the table does not hold (or a new
// one) comes back as a new row holding the same values.
void backIntoEditing(db::Table& t, const KeptRow& kept)
{
    if (!t.isOpen()) return;
    const int row = kept.inserting ? -1 : t.findKey(kept.key);
    if (row >= 0) t.edit(row);
    else t.append();
    for (int i = 0; i < kept.fields.size(); ++i)
        if (kept.fields[i] != kKey) t.setValue(kept.fields[i], kept.values[i]);
}

// Puts the kept row back into editing on its row read afresh. A row that no longer exists comes back as a new row
// holding the same values.
void restoreEditing(db::Table& t, const KeptRow& kept)
{
    t.openKey(kept.inserting ? QVariant() : kept.key);
    backIntoEditing(t, kept);
}

// Two values of one column that the database stores alike: null and blank text are the same empty field.
bool sameAsStored(const QVariant& a, const QVariant& b)
{
    if (isBlank(a) || isBlank(b)) return isBlank(a) == isBlank(b);
    if (a.typeId() == QMetaType::QDate || b.typeId() == QMetaType::QDate) return a.toDate() == b.toDate();
    return a == b || a.toString().trimmed() == b.toString().trimmed();
}

QString shownValue(const QVariant& v)
{
    if (isBlank(v)) return QStringLiteral("празно");
    if (v.typeId() == QMetaType::QDate) return text::shortDate(v.toDate());
    return v.toString().trimmed();
}

void rollbackQuietly(db::Transaction& t)
{
    if (!t.isActive()) return;
    try {
        t.rollback();
    } catch (...) {
    }
}

}  // namespace

PatientCard::PatientCard(TDataModule1& dm) : dm_(dm) {}

// ---------------------------------------------------------------------------------------------------------
// Openers

void PatientCard::readRow(const QVariant& key)
{
    // The card's own row, read afresh by its key: what another workstation committed since shows, and the rest
    // of the register is not read.
    dm_.Patient.openKey(key);
    asRead_.clear();
    currentKey_ = QVariant();
    unconfirmed_.reset();
    if (key.isNull()) return;
    const int row = dm_.Patient.findKey(key);
    if (row < 0) return;
    for (const QString& f : dm_.Patient.fields()) asRead_.insert(f, dm_.Patient.value(row, f));
    dm_.Patient.edit(row);
    currentKey_ = key;
}

void PatientCard::startNew()
{
    // A new patient the card already holds keeps what was typed into it, as typed.
    const bool fresh = !isInserting();
    if (fresh) {
        readRow(QVariant());
        dm_.Patient.append();
    }
    patients::applyNewPatientDefaults(dm_.Patient);
    currentKey_ = QVariant();
    if (fresh) opened();
}

bool PatientCard::startEdit(int patientId)
{
    if (!dm_.PatientTran.isActive()) dm_.PatientTran.start();
    readRow(patientId);
    opened();
    return !currentKey_.isNull();
}

void PatientCard::startInserted(const QVariantMap& values)
{
    readRow(QVariant());
    dm_.Patient.append();
    for (auto it = values.cbegin(); it != values.cend(); ++it) setValue(it.key(), it.value());
    patients::applyNewPatientDefaults(dm_.Patient);
    opened();
}

void PatientCard::startForEgn(const QString& egn)
{
    // Found through the personal number's unique index.
    const QVariant key = db::scalar(dm_.PatientTran, QStringLiteral("SELECT PATIENT_ID FROM PATIENT WHERE EGN = ?"), {egn});
    readRow(key);
    if (currentKey_.isNull()) {
        dm_.Patient.append();
        dm_.Patient.setValue(kEgn, egn);
    }
    opened();
}

void PatientCard::opened()
{
    asOpened_.clear();
    for (const QString& f : dm_.Patient.fields()) asOpened_.insert(f, dm_.Patient.bufferValue(f));
}

bool PatientCard::hasUnsavedChanges() const
{
    if (!isEditing()) return false;
    const db::Table& t = dm_.Patient;
    for (const QString& f : t.fields())
        if (f != kKey && !sameAsStored(t.bufferValue(f), asOpened_.value(f))) return true;
    return false;
}

bool PatientCard::isEditing() const
{
    const auto s = dm_.Patient.state();
    return s == db::Table::State::Insert || s == db::Table::State::Edit;
}

bool PatientCard::isInserting() const { return dm_.Patient.state() == db::Table::State::Insert; }

int PatientCard::patientId() const { return currentKey_.isNull() ? 0 : currentKey_.toInt(); }

void PatientCard::ensureEditing()
{
    if (isEditing() || !dm_.Patient.isOpen() || currentKey_.isNull()) return;
    const int row = dm_.Patient.findKey(currentKey_);
    if (row >= 0) dm_.Patient.edit(row);
}

QVariant PatientCard::value(const QString& field) const
{
    if (isEditing()) return dm_.Patient.bufferValue(field);
    return storedValue(field);
}

QVariant PatientCard::storedValue(const QString& field) const
{
    if (currentKey_.isNull() || !dm_.Patient.isOpen()) return QVariant();
    return dm_.Patient.value(dm_.Patient.findKey(currentKey_), field);
}

void PatientCard::setValue(const QString& field, const QVariant& value)
{
    ensureEditing();
    if (!isEditing()) return;
    const bool emptyText = value.typeId() == QMetaType::QString && value.toString().isEmpty();
    dm_.Patient.setValue(field, emptyText ? QVariant() : value);
}

// ---------------------------------------------------------------------------------------------------------
// Look-up lists

namespace {

std::vector<PatientCard::LookupItem> listOf(db::Table& t, const char* code, const char* caption)
{
    std::vector<PatientCard::LookupItem> items;
    if (!t.isOpen()) t.open();
    items.reserve(size_t(t.rowCount()));
    for (int r = 0; r < t.rowCount(); ++r) {
        const QString c = t.value(r, QLatin1String(code)).toString().trimmed();
        if (!c.isEmpty()) items.push_back({c, t.value(r, QLatin1String(caption)).toString().trimmed()});
    }
    return items;
}

}  // namespace

std::vector<PatientCard::LookupItem> PatientCard::funds() const { return listOf(dm_.RZOKCodes, "RZOK_COD", "RZOK_NAME"); }

std::vector<PatientCard::LookupItem> PatientCard::healthRegions() const
{
    return listOf(dm_.HeltReg, "HELT_REG_COD", "HELT_REG_NAME");
}

std::vector<PatientCard::LookupItem> PatientCard::diagnosisCodes() const
{
    auto items = listOf(dm_.MKBCode, "MKB_CODE", "MKB_CODE");
    std::sort(items.begin(), items.end(), [](const LookupItem& a, const LookupItem& b) { return a.code < b.code; });
    return items;
}

std::vector<PatientCard::LookupItem> PatientCard::settlements()
{
    std::vector<LookupItem> items;
    const QString path = Folders::join(Folders::localDir(), QStringLiteral("EKKATE.db"));
    if (!QFileInfo::exists(path)) return items;
    const QString name = QStringLiteral("ekkate-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT EKKATE, NAME, TOWN, OBLAST FROM EKKATE ORDER BY NAME"))) {
                while (q.next()) {
                    const QString code = q.value(0).toString().trimmed();
                    if (code.isEmpty()) continue;
                    items.push_back({code, QStringLiteral("%1 (%2, %3)")
                                               .arg(q.value(1).toString().trimmed(), q.value(2).toString().trimmed(),
                                                    q.value(3).toString().trimmed())});
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return items;
}

// ---------------------------------------------------------------------------------------------------------
// Typing

QString PatientCard::withoutTrailingNonDigit(const QString& text)
{
    QString s = text;
    while (!s.isEmpty() && !text::isAsciiDigit(s.back())) s.chop(1);
    return s;
}

QString PatientCard::acceptedSexLetter(const QString& text)
{
    const QString upper = text.toUpper();
    if (upper == patients::SexMale || upper == patients::SexFemale) return upper;
    return QString();
}

bool PatientCard::socialNumberTyped()
{
    if (!isBlank(value(QStringLiteral("COUNTRY_NUM")))) return false;
    setValue(QStringLiteral("COUNTRY_NUM"), QStringLiteral("BG"));
    return true;
}

bool PatientCard::identifierTyped(const QString& identifier)
{
    if (identifier.size() != 20 || !isBlank(storedValue(kIdent))) return false;
    if (!dm_.CommonQuery(QStringLiteral("SELECT PATIENT_ID FROM PATIENT WHERE IDENT_NUM = ?"), {identifier})) return false;
    if (dm_.CommQu.eof()) return false;
    const QVariant key = dm_.CommQu.field(kKey);
    if (!currentKey_.isNull() && key.toInt() == currentKey_.toInt()) return false;

    db::Table& t = dm_.Patient;
    const KeptRow kept = keep(t, currentKey_);
    const QVariantMap keptAsRead = asRead_;
    readRow(key);
    if (currentKey_.isNull()) {
        // Gone again in the meantime: stay on what the doctor was typing.
        restoreEditing(t, kept);
        asRead_ = keptAsRead;
        currentKey_ = kept.key;
        return false;
    }
    opened();
    return true;
}

void PatientCard::markImmunisation(const ImmunisationSlot& slot, ImmunisationMark mark, bool ticked)
{
    setValue(patients::immunisationColumn(slot, mark), ticked ? patients::FlagYes : patients::FlagNo);
    if (!ticked) return;
    for (ImmunisationMark other : {ImmunisationMark::Given, ImmunisationMark::TemporaryContraindication,
                                   ImmunisationMark::PermanentContraindication})
        if (other != mark) setValue(patients::immunisationColumn(slot, other), patients::FlagNo);
}

// ---------------------------------------------------------------------------------------------------------
// Save

bool PatientCard::isDuplicateEgn(const db::DbError& e)
{
    // Firebird names the constraint and the key column ("Problematic key value is ("EGN" = ...)").
    return e.isUniqueViolation() &&
           (e.message().contains(QLatin1String("\"EGN\"")) || e.message().contains(QLatin1String("UQ_PATIENT_EGN")));
}

QStringList PatientCard::changedColumns() const
{
    // The marks a save leaves on the row are no values of the patient (each write has its own), nor is the mark of a
    // repeated identifier, which the database keeps itself.
    QStringList changed;
    const db::Table& t = dm_.Patient;
    for (const QString& f : t.fields())
        if (f != kKey && !db::isMarkColumn(f) && f != kIdentRepeat && !sameAsStored(t.bufferValue(f), asRead_.value(f)))
            changed << f;
    return changed;
}

PatientCard::PostResult PatientCard::postAndCommit(bool substituteNumber)
{
    db::Table& t = dm_.Patient;
    const KeptRow kept = keep(t, currentKey_);
    const bool inserting = isInserting();
    bool posted = false;
    QVariant postedKey;  // a new row's key, as its insert was given it
    const QString mark = db::newSaveMark();
    try {
        if (!dm_.PatientTran.isActive()) dm_.PatientTran.start();
        if (!inserting) {
            // Only what the doctor changed on the card is written, and only over what the card showed: a column
            // another workstation changed since the card read the row is never written over unseen.
            const QStringList changed = changedColumns();
            if (!changed.isEmpty()) {
                const QVariantMap stored = db::firstRow(
                    dm_.PatientTran,
                    QStringLiteral("SELECT %1 FROM PATIENT WHERE PATIENT_ID = ? WITH LOCK").arg(changed.join(u',')),
                    {currentKey_});
                if (stored.isEmpty()) {
                    rollbackQuietly(dm_.PatientTran);
                    ui::showMessage(kCaption, QStringLiteral("Пациентът вече не е в регистъра: премахнат е от друго работно "
                                                             "място. Промените не са записани."));
                    return PostResult::Failed;
                }
                QStringList now;
                for (const QString& f : changed) {
                    const QVariant there = stored.value(f);
                    if (sameAsStored(there, asRead_.value(f)) || sameAsStored(there, t.bufferValue(f))) continue;
                    now << shownValue(there);
                    // Seen now: a second "Запис" writes over it.
                    asRead_.insert(f, there);
                }
                if (!now.isEmpty()) {
                    rollbackQuietly(dm_.PatientTran);  // lets the other workstation's row go at once
                    ui::showMessage(kCaption,
                                    QStringLiteral("Данните на пациента са променени от друго работно място, след като "
                                                   "картата е отворена (сега: %1). Промените ви не са записани. Ако "
                                                   "искате да ги запишете върху тях, натиснете „Запис“ отново.")
                                        .arg(now.join(QStringLiteral("; "))));
                    return PostResult::ChangedElsewhere;
                }
            }
            // The edit buffer again, holding only the changed columns as changes.
            t.edit(t.editRow());
            for (const QString& f : changed) t.setValue(f, kept.values.at(kept.fields.indexOf(f)));
            if (!changed.isEmpty()) t.setValue(QLatin1String(db::kSaveMarkColumn), mark);
        } else {
            // The mark by which this save alone knows the new row as its own should its answer be lost.
            t.setValue(QLatin1String(db::kSaveMarkColumn), mark);
        }
        t.post();
        posted = true;
        if (inserting) postedKey = t.value(t.editRow(), kKey);
        if (beforeCommit) beforeCommit();
        dm_.PatientTran.commit();
        if (afterCommit) afterCommit();
    } catch (const db::DbError& e) {
        rollbackQuietly(dm_.PatientTran);
        if (e.isConnectionLost()) {
            // Not stored (or not known to be): the card stays open with what was typed, and the loss is told as
            // every lost connection is. The row is not read again with the server away; the next "Запис" checks it
            // against the stored row as every save does, and a new row's by the key its insert was given: a commit
            // whose answer was lost may have stored it.
            if (posted || !isEditing()) backIntoEditing(t, kept);
            if (inserting && posted && !postedKey.isNull()) {
                UnconfirmedInsert lost{postedKey, {}, mark};
                for (int i = 0; i < kept.fields.size(); ++i) lost.sent.insert(kept.fields[i], kept.values[i]);
                unconfirmed_ = lost;
            }
            tellConnectionLost(e);
            return PostResult::Failed;
        }
        // The row left editing with the post; nothing of it was committed, so it goes back into editing.
        if (posted || !isEditing()) restoreEditing(t, kept);
        if (inserting && e.isTakenKey(kKey)) {
            // Another program stored a patient under the key the generator drew, a key it gave him itself: the new
            // patient goes in under the next key drawn.
            t.setValue(kKey, 0);
            return PostResult::KeyTaken;
        }
        if (e.violates(kIdentIndex)) {
            // Another workstation stored a patient of this identifier since the check before the save.
            ui::showMessage(kCaption, kIdentifierTaken);
            return PostResult::Failed;
        }
        if (isDuplicateEgn(e) && inserting && substituteNumber) {
            // Nobody sees a substitute number: the next free one takes its place.
            try {
                t.setValue(kEgn, patients::newSubstituteNumber(dm_.SanvoroDB));
                return PostResult::SubstituteTaken;
            } catch (const db::DbError& again) {
                if (again.isConnectionLost()) tellConnectionLost(again);
                else ui::showMessage(kCaption, QStringLiteral("Грешка при запис: ") + again.message());
                return PostResult::Failed;
            }
        }
        if (isDuplicateEgn(e)) {
            ui::showMessage(kCaption, QStringLiteral("Вече съществува пациент с това ЕГН!"));
            t.setValue(kEgn, QVariant());
            return PostResult::DuplicateEgn;
        }
        if (e.isLockConflict()) {
            ui::showMessage(kCaption, QStringLiteral("Пациентът се записва в момента от друго работно място. Промените "
                                                     "не са записани; натиснете „Запис“ отново след малко."));
            return PostResult::Failed;
        }
        // Any other refusal is told as what it is, never as a repeated number.
        ui::showMessage(kCaption, QStringLiteral("Грешка при запис: ") + e.message());
        return PostResult::Failed;
    }
    t.close();
    currentKey_ = QVariant();
    asRead_.clear();
    storedEgn_ = textOf(kept.values.value(kept.fields.indexOf(kEgn)));
    return PostResult::Posted;
}

bool PatientCard::settleUnconfirmedInsert()
{
    const UnconfirmedInsert lost = *unconfirmed_;
    db::Table& t = dm_.Patient;
    db::LostSave found = db::LostSave::NotStored;
    try {
        if (!dm_.PatientTran.isActive()) dm_.PatientTran.start();
        found = db::lostSave(dm_.PatientTran, QStringLiteral("PATIENT"), kKey, lost.key, lost.mark, true);
    } catch (const db::DbError& e) {
        rollbackQuietly(dm_.PatientTran);
        if (e.isConnectionLost()) tellConnectionLost(e);
        else ui::showMessage(kCaption, QStringLiteral("Грешка при запис: ") + e.message());
        return false;
    }
    unconfirmed_.reset();
    // The key alone is not proof, nor are the numbers: a key the server handed out just before it went down may be
    // handed out again to another workstation's patient, of the same personal number or a foreigner's substitute
    // number drawn again. The row of that key that carries this save's first mark is this one's, whatever another
    // workstation wrote over it since.
    if (found == db::LostSave::NotStored) return true;

    const KeptRow typed = keep(t, QVariant());
    readRow(lost.key);
    if (currentKey_.isNull()) {
        // Removed again in the meantime: what was typed stays a new patient.
        restoreEditing(t, typed);
        return true;
    }
    // What was typed after that save goes over the stored row as changes of it, and only over what the card showed
    // then: a column another workstation has changed since is not written over unseen.
    for (int i = 0; i < typed.fields.size(); ++i) {
        const QString& f = typed.fields[i];
        if (f == kKey || db::isMarkColumn(f) || sameAsStored(typed.values[i], lost.sent.value(f))) continue;
        t.setValue(f, typed.values[i]);
        asRead_.insert(f, lost.sent.value(f));
    }
    QString told = QStringLiteral("Пациентът е записан: записът е стигнал до базата данни, въпреки че връзката със "
                                  "сървъра прекъсна, преди програмата да получи отговор.");
    if (found == db::LostSave::StoredChangedSince)
        told += QStringLiteral(" След това картата му е променена от друго работно място.");
    ui::showMessage(kCaption, told);
    return true;
}

PatientCard::SaveOutcome PatientCard::save(const SaveInput& in)
{
    SaveOutcome out;
    ensureEditing();
    if (!isEditing()) return out;
    db::Table& t = dm_.Patient;

    const QString egn = textOf(value(kEgn));
    const QString ident = textOf(value(kIdent)).trimmed();
    const QString country = textOf(value(QStringLiteral("COUNTRY_NUM"))).trimmed();
    const bool foreignerNumber = value(QStringLiteral("EGN_ENCH")).toInt() == patients::FlagYes;

    auto stop = [&](const QString& text) {
        ui::showMessage(kCaption, text);
        out.result = SaveResult::Stopped;
        return out;
    };

    // A patient stored without a personal number (placed from a list or kept by an earlier version) is edited and
    // saved as he is; a number typed for him is checked as any other.
    const bool storedWithoutNumber = !isInserting() && textOf(storedValue(kEgn)).trimmed().isEmpty();
    const bool withoutNumber = in.egnVisible && storedWithoutNumber && egn.trimmed().isEmpty();
    // A foreigner without a personal number: a new patient with a foreigner's identifier alone gets a substitute
    // number at this save, and one under a substitute number (the field hidden, or a row stored so) keeps it. Neither
    // the number's checks nor its birth date and sex concern such a number.
    const bool identifierOnly = isInserting() && in.egnVisible && egn.trimmed().isEmpty() && !ident.isEmpty();
    const bool substitute = !in.egnVisible || identifierOnly || patients::isSubstituteNumber(egn, foreignerNumber);

    if (egn.trimmed().isEmpty() && ident.isEmpty() && !withoutNumber)
        return stop(QStringLiteral("Не е попълнено нито ЕГН, нито идентификационен номер!"));
    if (!ident.isEmpty() && (country.isEmpty() || country.compare(QLatin1String("BG"), Qt::CaseInsensitive) == 0))
        return stop(QStringLiteral("Маркиран е идентификационен номер на чужденец. Грешен или липсващ код на държава!"));
    if (textOf(value(QStringLiteral("NAME"))).trimmed().isEmpty()) return stop(QStringLiteral("Липсва име на пациент!"));

    out.egnEditable = true;

    // The sex a personal number holds is never stored against it: the doctor takes the number's or mends the number.
    // A card where no sex was chosen takes the number's.
    QString sex = textOf(value(QStringLiteral("SEX")));
    if (sex.trimmed().isEmpty() && !withoutNumber && !substitute && !foreignerNumber) {
        if (const QString bySex = patients::sexFromEgn(egn); !bySex.isEmpty()) {
            t.setValue(QStringLiteral("SEX"), bySex);
            out.sexFromEgn = sex = bySex;
        }
    }
    if (!withoutNumber && !substitute && !patients::egnSexAccepted(egn, sex, foreignerNumber)) {
        const QString bySex = patients::sexFromEgn(egn);
        if (!ui::ask(kCaption, QStringLiteral("Има несъответствие между ЕГН и маркиран пол! Според ЕГН полът е „%1“. "
                                              "Да бъде ли записан пациентът с пол „%1“? Ако полът е верен, натиснете "
                                              "„Отказ“ и поправете ЕГН.")
                                   .arg(bySex)))
            return stop(QStringLiteral("Пациентът не е записан: поправете ЕГН или пола и натиснете „Запис“ отново."));
        t.setValue(QStringLiteral("SEX"), bySex);
        out.sexFromEgn = bySex;
    }
    // No sex is assumed where the number gives none (a foreigner, a patient without a number): a new card, or one
    // that had a sex, is stored with the one the doctor chose.
    if (textOf(value(QStringLiteral("SEX"))).trimmed().isEmpty() &&
        (isInserting() || !textOf(storedValue(QStringLiteral("SEX"))).trimmed().isEmpty()))
        return stop(QStringLiteral("Не е посочен пол на пациента! Изберете „М“ или „Ж“ в полето „пол“."));

    // A foreigner's parent holds a foreigner's number, which has no check digit.
    const QString parentEgn = textOf(value(QStringLiteral("PARENT_EGN"))).trimmed();
    const bool parentForeigner = value(QStringLiteral("PARENT_EGN_ENCH")).toInt() == patients::FlagYes;
    if (!parentEgn.isEmpty() && !patients::egnCheckDigitAccepted(parentEgn, parentForeigner))
        ui::showMessage(kCaption, QStringLiteral("Некоректно ЕГН на родител!"));

    // Only ten digits are ever stored as a personal number (a wrong check digit is stored after its warning:
    // the fund issues such numbers).
    if (!withoutNumber && !identifierOnly && !text::isTenDigitNumber(egn))
        return stop(QStringLiteral("Некоректно ЕГН!"));

    // A registration date nobody chose is not made up: a row of an earlier version that has none keeps none.
    const bool regDateShown = in.regDateChosen || isInserting() || !storedValue(QStringLiteral("REG_DATE")).isNull();
    const QDate regDate = regDateShown ? in.regDate : QDate();
    t.setValue(QStringLiteral("REG_DATE"), regDate.isValid() ? QVariant(regDate) : QVariant());
    t.setValue(QStringLiteral("BORN_DATE"), in.bornDateChosen && in.bornDate.isValid() ? QVariant(in.bornDate) : QVariant());
    const bool bornAfterRegistration =
        in.bornDateChosen && in.bornDate.isValid() && regDate.isValid() && in.bornDate > regDate;

    // The child-register dates are typed as plain text; the window refuses to save one that is no date.
    auto childDate = [](const QString& text) {
        const QDate d = text::parseShortDate(text.trimmed());
        return d.isValid() ? QVariant(d) : QVariant();
    };

    // A new patient whose earlier save may have stored him: found first, so that he is neither stored twice nor
    // taken for someone else of the same number.
    if (unconfirmed_ && isInserting() && !settleUnconfirmedInsert()) {
        out.result = SaveResult::Refused;
        return out;
    }

    // One patient for one identifier, whichever way the card was opened: another patient's row holding it stops the
    // save; the card's own row does not. False when the save stops here.
    auto identifierFree = [&]() {
        if (ident.isEmpty()) return true;
        if (!dm_.CommonQuery(QStringLiteral("SELECT PATIENT_ID FROM PATIENT WHERE IDENT_NUM = ?"), {ident})) {
            out.result = SaveResult::Refused;
            return false;
        }
        bool another = false;
        for (; !dm_.CommQu.eof(); dm_.CommQu.next())
            another = another || currentKey_.isNull() || dm_.CommQu.field(0).toInt() != currentKey_.toInt();
        if (another) {
            stop(kIdentifierTaken);
            return false;
        }
        return true;
    };
    if (!identifierFree()) return out;

    if (withoutNumber) {
        // No number to check or to read a birth date from: the picked dates stand.
        if (bornAfterRegistration)
            return stop(QStringLiteral("Датата на регистрация не може да предхожда датата на раждане! "));
        t.setValue(kEgn, QVariant());
    } else if (!substitute) {
        if (!patients::egnCheckDigitAccepted(egn, foreignerNumber)) ui::showMessage(kCaption, QStringLiteral("Некоректно ЕГН!"));
        if (bornAfterRegistration)
            return stop(QStringLiteral("Датата на регистрация не може да предхожда датата на раждане! "));
        // A foreigner's number encodes no birth date: the picked date stays.
        if (!foreignerNumber) {
            const QDate today = QDate::currentDate();
            const QString problem = patients::egnBirthDateProblem(egn, today);
            if (problem.isEmpty()) {
                t.setValue(QStringLiteral("BORN_DATE"), patients::birthDateFromEgn(egn));
            } else {
                // A number that is no real date (a typing slip, mostly) gives no birth date; only a past date the
                // doctor chose is stored, never the stand-in the picker shows.
                const bool picked = in.bornDateChosen && in.bornDate.isValid() && in.bornDate <= today;
                if (!picked) t.setValue(QStringLiteral("BORN_DATE"), QVariant());
                ui::showMessage(kCaption, problem + (picked ? QStringLiteral(" Записана е датата от полето „Дата на ражд.“.")
                                                            : QStringLiteral(" Датата на раждане не е записана.")));
            }
        }
    } else if (identifierOnly) {
        try {
            t.setValue(kEgn, patients::newSubstituteNumber(dm_.SanvoroDB));
        } catch (const db::DbError& e) {
            if (e.isConnectionLost()) tellConnectionLost(e);
            else ui::showMessage(kCaption, QStringLiteral("Грешка при запис: ") + e.message());
            out.result = SaveResult::Refused;
            return out;
        }
    }
    t.setValue(QStringLiteral("CH_REG_DATE"), childDate(in.chRegText));
    t.setValue(QStringLiteral("CH_UNREG_DATE"), childDate(in.chUnregText));

    if (afterChecks) afterChecks();
    const QString number = textOf(t.bufferValue(kEgn));
    PostResult posted = postAndCommit(substitute);
    // A key another program gave a patient itself is drawn again, and nobody is told of it.
    for (int draw = 1; posted == PostResult::KeyTaken; ++draw) {
        if (draw >= db::kKeyDraws) {
            ui::showMessage(kCaption, db::keysTakenText(QStringLiteral("PATIENT")));
            posted = PostResult::Failed;
            break;
        }
        posted = postAndCommit(substitute);
    }
    // A substitute number another workstation's patient took meanwhile (a server that went down hands its last
    // numbers out again) means nothing to anybody: the new patient takes the next free one.
    for (int again = 0; posted == PostResult::SubstituteTaken && again < 3; ++again) posted = postAndCommit(substitute);
    if (posted == PostResult::SubstituteTaken)
        ui::showMessage(kCaption, QStringLiteral("Пациентът не е записан: друго работно място записва в момента "
                                                 "чужденци. Натиснете „Запис“ отново."));
    if (posted == PostResult::Posted && substitute && number != storedEgn_)
        out.substituteReplaced = {number, storedEgn_};
    out.result = posted == PostResult::Posted             ? SaveResult::Saved
                 : posted == PostResult::ChangedElsewhere ? SaveResult::ChangedElsewhere
                                                          : SaveResult::Refused;
    out.egnEmptied = posted == PostResult::DuplicateEgn;
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Delete and cancel

PatientCard::RemoveResult PatientCard::remove()
{
    db::Table& t = dm_.Patient;
    if (!t.isOpen()) return RemoveResult::NotOpen;
    if (!ui::ask(kCaption, QStringLiteral("Наистина ли желаете да премахнете този пациент?"))) return RemoveResult::Declined;

    if (isInserting()) {
        // Never stored: giving it up is all there is to delete.
        discard();
        return RemoveResult::Removed;
    }
    const int row = t.findKey(currentKey_);
    if (currentKey_.isNull() || row < 0) return RemoveResult::NotOpen;

    const KeptRow kept = keep(t, currentKey_);
    bool deleted = false;
    try {
        if (!dm_.PatientTran.isActive()) dm_.PatientTran.start();
        t.remove(row);
        deleted = true;
        dm_.PatientTran.commit();
    } catch (const db::DbError& e) {
        rollbackQuietly(dm_.PatientTran);
        // The delete was not committed: the row is back, and so is what was typed into it.
        if (deleted) restoreEditing(t, kept);
        ui::showMessage(kCaption, e.isForeignKeyViolation()
                                      ? QStringLiteral("Има издадени документи на това лице, за това то не може да бъде премахнато!")
                                      : QStringLiteral("Грешка при изтриване: ") + e.message());
        return RemoveResult::Refused;
    }
    t.close();
    currentKey_ = QVariant();
    asRead_.clear();
    return RemoveResult::Removed;
}

void PatientCard::discard()
{
    if (isEditing()) dm_.Patient.cancel();
    dm_.Patient.close();
    currentKey_ = QVariant();
    asRead_.clear();
    unconfirmed_.reset();
}

// ---------------------------------------------------------------------------------------------------------
// Envelope letter

QString PatientCard::envelopeStreetLine(const QVariant& street, const QVariant& number, const QVariant& block,
                                        const QVariant& entrance, const QVariant& floor, const QVariant& apartment)
{
    QString line;
    auto add = [&line](const char* label, const QVariant& v) {
        if (!isBlank(v)) line += QString::fromUtf8(label) + v.toString().trimmed();
    };
    add(" Улица : ", street);
    add(" N: ", number);
    add(" блок ", block);
    add(" вх. ", entrance);
    add(" ет. ", floor);
    add(" ап. ", apartment);
    return line;
}

std::optional<PatientCard::EnvelopeLetter> PatientCard::envelopeLetter(int doctorId) const
{
    if (!dm_.Patient.isOpen() || patientId() <= 0) return std::nullopt;

    db::Transaction tra(dm_.SanvoroDB, db::TransactionParams::report());
    EnvelopeLetter l;
    const QVariantMap sender =
        db::firstRow(tra,
                     QStringLiteral("SELECT FIRST_NAME, SECOND_NAME, FAMILI_NAME, ADDRESS, DOC_POSTE_CODE, TOWN, DOC_P_BOX "
                                    "FROM DOCTORS WHERE PROFF_ID = ?"),
                     {doctorId});
    if (!sender.isEmpty()) {
        l.senderFirstName = textOf(sender.value(QStringLiteral("FIRST_NAME")));
        l.senderSecondName = textOf(sender.value(QStringLiteral("SECOND_NAME")));
        l.senderFamilyName = textOf(sender.value(QStringLiteral("FAMILI_NAME")));
        l.senderAddress = textOf(sender.value(QStringLiteral("ADDRESS")));
        l.senderPostCode = textOf(sender.value(QStringLiteral("DOC_POSTE_CODE")));
        l.senderTown = textOf(sender.value(QStringLiteral("TOWN")));
        l.senderPostBox = textOf(sender.value(QStringLiteral("DOC_P_BOX")));
    }

    const QVariantMap recipient = db::firstRow(
        tra,
        QStringLiteral("SELECT NAME, SECOND_NAME, FAMILI_NAME, TOWN, STREET, STREET_NUM, BLOK, ENTRANCE, FLOOR, APARTMENT, "
                       "PAT_P_BOX, PAT_POSTE_CODE FROM PATIENT WHERE PATIENT_ID = ?"),
        {patientId()});
    if (recipient.isEmpty()) return std::nullopt;
    auto f = [&recipient](const char* name) { return recipient.value(QLatin1String(name)); };
    l.recipientFirstName = textOf(f("NAME"));
    l.recipientSecondName = textOf(f("SECOND_NAME"));
    l.recipientFamilyName = textOf(f("FAMILI_NAME"));
    l.recipientTown = textOf(f("TOWN"));
    l.recipientPostBox = textOf(f("PAT_P_BOX"));
    l.recipientPostCode = textOf(f("PAT_POSTE_CODE"));
    l.streetLine = envelopeStreetLine(f("STREET"), f("STREET_NUM"), f("BLOK"), f("ENTRANCE"), f("FLOOR"), f("APARTMENT"));
    tra.commit();
    return l;
}

}  // namespace quorvel
