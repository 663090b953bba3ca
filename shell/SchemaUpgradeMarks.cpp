// The upgrade's steps that keep the saves of several workstations and programs apart: the marks every write leaves
// on the rows a lost save must find again, and one patient for one foreigner's identifier. Each step probes first
// and makes only what is missing, committed on its own, so a run cut short is completed by the next one, and a
// workstation still on the older program goes on saving meanwhile (the triggers give its writes their marks).
#include <QMap>
#include <QStringList>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/SaveMark.h"
#include "platform/ui/Messages.h"
#include "shell/DataModule1.h"
#include "shell/SchemaUpgrade.h"

namespace quorvel {

namespace {

const QString kPatient = QStringLiteral("PATIENT");
const QString kIdentIndex = QStringLiteral("UQ_PATIENT_IDENT_NUM");

// One patient holding a foreigner's identifier, as the doctor knows him.
struct IdentHolder {
    QVariant key;
    QString identifier;  // without blanks before or after
    bool repeat = false;  // IDENT_REPEAT set already
    QString shown;        // names and personal (or substitute) number
};

QString shownPatient(const QVariantList& row)
{
    QStringList names;
    for (int i = 3; i <= 5; ++i)
        if (const QString n = row.value(i).toString().trimmed(); !n.isEmpty()) names << n;
    const QString number = row.value(6).toString().trimmed();
    return names.join(QLatin1Char(' ')) + (number.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(number));
}

}  // namespace

void SchemaUpgrade::markEveryWrite()
{
    // The first mark beside the mark of the latest write, and the trigger that keeps both on every write of the
    // row, whichever program writes it. Rows stored before have no first mark: no save looks for theirs.
    for (const char* name : db::kMarkedTables) {
        const QString table = QLatin1String(name);
        if (!probe_.table(table) || !probe_.column(table, QLatin1String(db::kSaveMarkColumn))) continue;
        addColumn(table, QLatin1String(db::kFirstSaveMarkColumn));
        ensureTrigger(db::saveMarkTrigger(table));
    }
}

void SchemaUpgrade::oneIdentifierOnePatient()
{
    if (!probe_.table(kPatient)) return;
    addColumn(kPatient, QStringLiteral("IDENT_REPEAT"));
    ensureTrigger(QStringLiteral("PATIENT_IDENT_REPEAT"));
    if (probe_.index(kIdentIndex)) return;

    // The patients holding an identifier, found along the identifiers' index (a blank one is none), and among them
    // those that hold one an earlier patient holds already: these stay as the practice keeps them, marked and out
    // of the unique index, each identifier's first patient in it.
    finishStatement();
    std::vector<IdentHolder> holders;
    {
        db::Transaction tra(dm_.SanvoroDB, db::TransactionParams::report());
        db::Query q(dm_.SanvoroDB, tra);
        q.setSql(QStringLiteral("SELECT PATIENT_ID, TRIM(IDENT_NUM), IDENT_REPEAT, NAME, SECOND_NAME, FAMILI_NAME, EGN "
                                "FROM PATIENT WHERE IDENT_NUM > '' ORDER BY PATIENT_ID"));
        q.open();
        for (const QVariantList& r : q.fetchAll())
            holders.push_back({r.value(0), r.value(1).toString(), r.value(2).toInt() == 1, shownPatient(r)});
    }
    QMap<QString, std::vector<const IdentHolder*>> byIdentifier;
    for (const IdentHolder& h : holders)
        if (!h.identifier.isEmpty()) byIdentifier[h.identifier].push_back(&h);

    QStringList named;
    int marked = 0;
    try {
        for (auto it = byIdentifier.cbegin(); it != byIdentifier.cend(); ++it) {
            const std::vector<const IdentHolder*>& group = it.value();
            if (group.size() < 2) {
                // A mark left by a run cut short on a patient whose twin has gone since: he is the only one now.
                if (group.front()->repeat)
                    marked += change(QStringLiteral("UPDATE PATIENT SET IDENT_REPEAT = NULL WHERE PATIENT_ID = ?"),
                                     {group.front()->key});
                continue;
            }
            QStringList patients;
            for (size_t i = 0; i < group.size(); ++i) {
                const IdentHolder& h = *group[i];
                patients << h.shown;
                const bool repeat = i > 0;
                if (h.repeat == repeat) continue;
                marked += change(QStringLiteral("UPDATE PATIENT SET IDENT_REPEAT = ? WHERE PATIENT_ID = ?"),
                                 {repeat ? QVariant(1) : QVariant(), h.key});
            }
            named << QStringLiteral("%1: %2").arg(it.key(), patients.join(QStringLiteral(", ")));
        }
        alter(script().index(kIdentIndex));
    } catch (const db::DbError& e) {
        // A patient being saved on another workstation, or one more of a repeated identifier stored by a workstation
        // on the older program meanwhile: the index is left to the next run, which looks again.
        if (!e.isLockConflict() && !e.isUniqueViolation()) throw;
        if (dm_.CommQuTrans.isActive()) dm_.CommQuTrans.rollback();
        report_.skipped << kIdentIndex + QStringLiteral(": busy or repeated meanwhile");
        return;
    }
    if (marked > 0) report_.changes << QStringLiteral("PATIENT.IDENT_REPEAT set: %1").arg(marked);
    if (named.isEmpty()) return;
    // Told once, by the run that made the index: the later runs find it made.
    report_.changes << QStringLiteral("repeated identifiers named: %1").arg(named.size());
    ui::showMessage(QStringLiteral("Внимание!"),
                    QStringLiteral("В регистъра има чужденци с еднакъв идентификационен номер, записани преди "
                                   "програмата да започне да отказва повторен номер:\n\n%1\n\nКартите им остават "
                                   "записани както са, но нов пациент с някой от тези номера няма да бъде записан. "
                                   "Прегледайте картите и поправете номера или премахнете повтарящата се карта.")
                        .arg(named.join(QLatin1Char('\n'))));
}

}  // namespace quorvel
