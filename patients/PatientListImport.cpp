#include "patients/PatientListImport.h"

#include "patients/PatientRules.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "shell/ErrorLog.h"

namespace quorvel::patients {

namespace {

// The insert of a person new to the register, with every column the list or the rules give.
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
        QStringList values{QStringLiteral("0"), QString::number(PatActivImporting)};
        for (int i = 0; i < zeros; ++i) values << QStringLiteral("0");
        values << QStringLiteral("0") << QStringLiteral("0") << QString::number(ZoslInsured);
        for (int i = 0; i < 14; ++i) values << QStringLiteral("?");
        return QStringLiteral("INSERT INTO PATIENT (%1) VALUES (%2)").arg(columns.join(u','), values.join(u','));
    }();
    return sql;
}

// A text cut to the column's width (the list's texts may be longer than the register holds); an empty text is
// stored as null, as an untouched field of the card is.
QVariant fit(const QString& text, int width)
{
    if (text.isEmpty()) return {};
    return text.left(width);
}

// Stores one list row: marks a registered person, or adds a new one. Returns true when the person was added.
bool storeRow(db::Database& db, const PatientListRow& row, const QDate& today)
{
    db::Transaction tra(db, db::TransactionParams::writer());
    db::TransactionGuard guard(tra);
    const QVariant id = db::scalar(tra, QStringLiteral("SELECT PATIENT_ID FROM PATIENT WHERE EGN = ?"), {row[ListEgn]});
    bool added = false;
    db::Query q(db, tra);
    if (id.isValid()) {
        q.setSql(QStringLiteral("UPDATE PATIENT SET PAT_ACTIV = ? WHERE PATIENT_ID = ?"));
        q.setParams({PatActivImporting, id});
    } else {
        const ListName name = splitListName(row[ListFullName]);
        // A foreigner's number, or one whose date lies ahead, gives no birth date: the date stays empty and the
        // card and the monthly report say it is missing.
        const QDate born = egnBirthDateProblem(row[ListEgn], today).isEmpty() ? birthDateFromEgn(row[ListEgn]) : QDate();
        q.setSql(insertSql());
        q.setParams({listCode(row[ListRzok]).value_or(QString()), listCode(row[ListRegion]).value_or(QString()),
                     fit(row[ListObshtina], 20), fit(row[ListTown], 20), fit(row[ListOblast], 20),
                     fit(row[ListStreet], 30), fit(row[ListPhone], 20), row[ListEgn].left(10),
                     fit(sexFromEgn(row[ListEgn]), 1),
                     born.isValid() ? QVariant(born) : QVariant(), today.addDays(-32), fit(name.name, 20),
                     fit(name.secondName, 20), fit(name.familyName, 20)});
        added = true;
    }
    q.open();
    q.close();
    guard.commit();
    return added;
}

}  // namespace

PatientListOutcome PatientListImport::run(db::Database& db, const PatientList& rows, const PatientListHooks& hooks,
                                          const QDate& today)
{
    PatientListOutcome out;
    const auto finish = [&] {
        hooks.progressShown(false);
        hooks.status(QStringLiteral("Обработката приключи!"));
        return out;
    };
    if (!hooks.ask(QStringLiteral(
            "След като натиснете бутона за потвърждение ще бъдат добавени всички пациенти от таблицата, а "
            "пациентите които липсват ще бъдат отписани! По време на обработката не правете нищо по програмата!")))
        return finish();
    hooks.status(QStringLiteral("Внимание обработката не е приключила! Моля не правете нищо по програмата докато не "
                                "се появи съобщение че обработката е приключила!"));

    const ListCheck check = checkPatientList(rows);
    if (!check.message.isEmpty()) hooks.message(check.message);
    // A run over no row would unregister the whole register.
    if (check.validRows == 0) {
        if (check.message.isEmpty())
            hooks.message(QStringLiteral("В таблицата няма данни за пациенти! Обработката е прекъсната."));
        return finish();
    }
    if (!hooks.ask(QStringLiteral("Има коректно въведени данни за : %1 пациента! Желаете ли да продължи въвеждането?")
                       .arg(check.validRows)))
        return finish();

    hooks.progressShown(true);
    int r = 0;
    try {
        // Only the rows that passed the check: a row past a bad one would fail on the way or store a wrong person.
        for (; r < check.validRows; ++r) {
            const PatientListRow& row = rows[size_t(r)];
            if (storeRow(db, row, today)) ++out.added;
            ++out.processed;
            hooks.progress(row[ListFullName] + QStringLiteral(" - ") + QString::number(r + 1));
        }
        db::Transaction tra(db, db::TransactionParams::writer());
        db::TransactionGuard guard(tra);
        db::Query q(db, tra);
        // Null PAT_ACTIV compares as unknown in both statements, so such rows stay null, as before.
        q.setSql(QStringLiteral("UPDATE PATIENT SET PAT_ACTIV = ? WHERE PAT_ACTIV <> ?"));
        q.setParams({PatActivUnregistered, PatActivImporting});
        q.open();
        q.close();
        q.setSql(QStringLiteral("UPDATE PATIENT SET PAT_ACTIV = ? WHERE PAT_ACTIV = ?"));
        q.setParams({PatActivRegistered, PatActivImporting});
        q.open();
        q.close();
        guard.commit();
    } catch (const db::DbError& e) {
        out.result = PatientListOutcome::Result::Failed;
        appendErrorEntry(QStringLiteral("Поставяне на пациентска листа: ") + e.message());
        // Nobody may be left half-way: the marked rows are the listed persons, registered again.
        try {
            db::Transaction tra(db, db::TransactionParams::writer());
            db::TransactionGuard guard(tra);
            db::Query q(db, tra);
            q.setSql(QStringLiteral("UPDATE PATIENT SET PAT_ACTIV = ? WHERE PAT_ACTIV = ?"));
            q.setParams({PatActivRegistered, PatActivImporting});
            q.open();
            q.close();
            guard.commit();
        } catch (const db::DbError& e2) {
            appendErrorEntry(QStringLiteral("Поставяне на пациентска листа: ") + e2.message());
        }
        hooks.message(QStringLiteral("Обработката е прекъсната на ред %1 поради грешка в базата данни! Бяха "
                                     "поставени %2 пациента; никой пациент не е отписан. Повторете операцията.\n%3")
                          .arg(r + 1)
                          .arg(out.processed)
                          .arg(e.message()));
        return finish();
    }
    out.result = PatientListOutcome::Result::Done;
    hooks.message(QStringLiteral("Бяха поставени %1 пациента! Ако този брой е по - малък от броя в пациентската Ви "
                                 "листа значи че имате пропуснато ЕГН в нея. Коригирайте го и повторете операцията.")
                      .arg(out.processed));
    return finish();
}

}  // namespace quorvel::patients
