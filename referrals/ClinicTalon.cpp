/*
 * Translates between what the editor shows for a clinical procedure referral and the stored row,
 * and carries out the reading and saving through a ReferralRow on CLINIC_PROCED. open() must run
 * first: it settles whether the row is a stored or a new one and sets stored_, the baseline that
 * differs() compares the editor with. save() lays the input's column values over the row and moves
 * the baseline only when the row was saved. After any other result the row gets its earlier values
 * back and the baseline stays.
 */
#include "referrals/ClinicTalon.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"

namespace quorvel {

namespace {

// values() produces these same four names and save() passes them to the row by name, so a column
// added or renamed here must change there and in fromRow() too.
const QStringList kColumns{QStringLiteral("TALON_DATE"), QStringLiteral("PROCED_NUM"), QStringLiteral("PLANED"),
                           QStringLiteral("EMERGENCY")};

}  // namespace

bool ClinicTalonInput::operator==(const ClinicTalonInput& o) const
{
    // Past this line both sides have the same entry number, so testing this side's number below is
    // enough for both.
    if (date != o.date || procedure != o.procedure || mark != o.mark) return false;
    // A typed text counts only while no entry is chosen.
    return procedure >= 0 || procedureText == o.procedureText;
}

// The position in this list is what gets stored: code() writes index plus one and fromRow() reads
// it back. Inserting or reordering entries would change the meaning of rows already stored.
const QStringList& ClinicTalon::procedures()
{
    static const QStringList list{
        QStringLiteral("Хрониохемодиализа"),
        QStringLiteral("Перитонеална диализа с апарат"),
        QStringLiteral("Диализно лечение при бъбречна недостатъчност"),
        QStringLiteral("Системно лекарствено лечение при злокачествени заболявания"),
        QStringLiteral("Диспансерно наблюдение при злокачествени заболявания"),
        QStringLiteral("Проследяване на терапевтичния отговор при пациенти с перорална противотуморна терапия"),
        QStringLiteral("Лечение на новородени деца с асистирано дишане със или без прилагане на сърфактант"),
        QStringLiteral(" "),
    };
    return list;
}

// More than a caption: save() compares the input's text with it to tell that nothing was chosen,
// so the editor has to show exactly this text for an empty choice.
const QString& ClinicTalon::placeholder()
{
    static const QString text = QStringLiteral("Процедура");
    return text;
}

QString ClinicTalon::code(const ClinicTalonInput& in)
{
    // The entry at index 5 gives n = 6 and "06"; an index of -1 or past the end of the list gives
    // n = 1 and "01".
    const int n = in.procedure >= 0 && in.procedure < procedures().size() ? in.procedure + 1 : 1;
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The single mark is spread over two columns of which at most one holds 1: mark 0 gives EMERGENCY
// 1 and PLANED null, mark -1 leaves both null. Writing the null as well clears a mark that was
// changed.
QVariantMap ClinicTalon::values(const ClinicTalonInput& in)
{
    return {{QStringLiteral("TALON_DATE"), in.date.isValid() ? QVariant(in.date) : QVariant()},
            {QStringLiteral("PROCED_NUM"), code(in)},
            {QStringLiteral("PLANED"), in.mark == 1 ? QVariant(1) : QVariant()},
            {QStringLiteral("EMERGENCY"), in.mark == 0 ? QVariant(1) : QVariant()}};
}

ClinicTalonInput ClinicTalon::fromRow(const QVariantMap& row)
{
    ClinicTalonInput in;
    in.date = row.value(QStringLiteral("TALON_DATE")).toDate();
    const QString code = row.value(QStringLiteral("PROCED_NUM")).toString().trimmed();
    bool ok = false;
    const int n = code.toInt(&ok);
    // Exactly two characters are required after trimming: "03" chooses index 2, while "3", "003"
    // and "09" choose nothing and show the placeholder.
    if (ok && code.size() == 2 && n >= 1 && n <= procedures().size()) {
        in.procedure = n - 1;
        in.procedureText = procedures().at(n - 1);
    } else {
        in.procedureText = placeholder();
    }
    // A mark counts as set by being there, whatever its value; null and blank text count as not
    // set.
    const auto set = [&](const char* c) {
        const QVariant v = row.value(QLatin1String(c));
        return !v.isNull() && v.isValid() && !v.toString().trimmed().isEmpty();
    };
    // A row with both columns filled shows as mark 1, and the next save of it then writes null to
    // EMERGENCY.
    if (set("PLANED")) in.mark = 1;
    else if (set("EMERGENCY")) in.mark = 0;
    return in;
}

ClinicTalon::ClinicTalon(db::Database& db)
    : row_(std::make_unique<referrals::ReferralRow>(db, QStringLiteral("CLINIC_PROCED"), QStringLiteral("TALON_ID"),
                                                     kColumns))
{
}

ClinicTalon::~ClinicTalon() = default;

bool ClinicTalon::open(const QVariant& link, const QDate& today)
{
    if (row_->read(link)) {
        // The baseline is built from the row as it would be shown, so an untouched editor does not
        // differ from it, even where today's date was filled in for a missing one.
        stored_ = fromRow(row_->values());
        // A talon stored without a date shows today's, as the editor's picker cannot be empty.
        if (!stored_.date.isValid()) stored_.date = today;
        return true;
    }
    // A link that finds no row starts an empty one. The baseline holds today's date, no entry and
    // no mark, so a new talon nobody has touched does not count as an unsaved change.
    row_->startNew();
    stored_ = ClinicTalonInput{today, -1, placeholder(), -1};
    return false;
}

bool ClinicTalon::isNew() const { return row_->isNew(); }

QVariant ClinicTalon::key() const { return row_->key(); }

ClinicTalon::SaveOutcome ClinicTalon::save(const ClinicTalonInput& in)
{
    SaveOutcome out;
    // Refused before the row is touched, so there is nothing to put back. Only the untouched
    // placeholder is refused; another text without a chosen entry passes.
    if (in.procedure < 0 && in.procedureText == placeholder()) {
        out.outcome = Outcome::NoProcedure;
        out.message = QStringLiteral("Не сте избрали процедура!");
        return out;
    }
    // Taken before the row is saved, because only its state until then tells an insert from an
    // update.
    const bool wasNew = row_->isNew();
    // The copy that both failure paths below write back, so that a refused input does not stay in
    // the row as if it had been read.
    const QVariantMap before = row_->values();
    const QVariantMap v = values(in);
    for (auto it = v.begin(); it != v.end(); ++it) row_->setValue(it.key(), it.value());
    referrals::ReferralRow::Result result;
    try {
        result = row_->save();
    } catch (const db::DbError& e) {
        // Only the row goes back. stored_ was not changed, so differs() still reports the doctor's
        // input as unsaved.
        for (auto it = before.begin(); it != before.end(); ++it) row_->setValue(it.key(), it.value());
        out.outcome = Outcome::Failed;
        // A commit whose answer was lost may have stored the talon: never told as not stored.
        out.message = row_->hasUnconfirmedSave()
                          ? QStringLiteral("Връзката със сървъра прекъсна по време на записа и не е известно дали "
                                           "направлението е записано. Данните в него са запазени. При следващия "
                                           "„Запис“ програмата първо ще провери дали е записано и няма да го запише "
                                           "втори път.\n\n%1")
                                .arg(e.message())
                          : QStringLiteral("Направлението не е записано: %1").arg(e.message());
        return out;
    }
    // Stored by the save whose answer was lost: told, with another workstation's change since, if any.
    const QString storedEarlier =
        row_->storedEarlier() ? QStringLiteral("Направлението е записано: записът е стигнал до базата данни, въпреки "
                                               "че връзката със сървъра прекъсна, преди програмата да получи отговор.")
                              : QString();
    // Asked only when an earlier save turned out to be stored. That also means storedEarlier has
    // text whenever this is true, so the sentences appended below always have one to follow.
    const bool changedSince = row_->storedEarlier() && row_->changedSinceEarlier();
    if (result == referrals::ReferralRow::Result::Saved) {
        // The input just saved becomes the baseline, and differs() is false for it from here on.
        stored_ = in;
        out.outcome = wasNew ? Outcome::Inserted : Outcome::Updated;
        out.message = storedEarlier;
        if (changedSince) out.message += QStringLiteral(" След това е променено от друга работна станция.");
        return out;
    }
    // The row was not written, so it gets back the values it had before this call, just as after a
    // database error.
    for (auto it = before.begin(); it != before.end(); ++it) row_->setValue(it.key(), it.value());
    if (result == referrals::ReferralRow::Result::ChangedElsewhere) {
        out.outcome = Outcome::ChangedElsewhere;
        // The two wordings separate a change made after the doctor's own delayed save from one
        // made after the talon was opened. In both cases the talon has to be opened again.
        out.message = changedSince
                          ? storedEarlier + QStringLiteral(" След това е променено от друга работна станция, затова "
                                                           "промените ви след записа не са записани. Затворете "
                                                           "направлението и го отворете отново.")
                          : QStringLiteral("Направлението е променено от друга работна станция след отварянето му. "
                                           "Затворете го и го отворете отново.");
    } else {
        out.outcome = Outcome::Gone;
        out.message = QStringLiteral("Направлението е изтрито от друга работна станция. Затворете го и го отворете "
                                     "отново.");
    }
    return out;
}

}  // namespace quorvel
