/*
 * Finds the doctor who belongs to a log-in, inside the caller's transaction so that a listing can
 * read its heading and its rows together, and joins the parts of the name for display.
 */
#include "reports/ListDoctor.h"

#include "platform/db/Query.h"

#include <QStringList>

namespace quorvel::reports {

QString ListDoctor::names() const
{
    QStringList parts;
    for (const QString& n : {firstName, secondName, familyName})
        if (!n.isEmpty()) parts << n;
    return parts.join(QLatin1Char(' '));
}

ListDoctor readListDoctor(db::Database& db, db::Transaction& tra, int userId)
{
    db::Query q(db, tra);
    // The left join keeps a doctor without a matching speciality; the code is then empty.
    q.setSql(QStringLiteral("SELECT c.DOCT_CODE, d.FIRST_NAME, d.SECOND_NAME, d.FAMILI_NAME, d.PROFF_EGN,"
                            " d.REG_PROFF_NUM, d.UNIC_DOC_ID FROM DOCTORS d"
                            " LEFT JOIN CODEDOCTORS c ON c.DOCT_ID = d.SIMP_ID WHERE d.USER_ID = ?"
                            " ORDER BY d.PROFF_ID"));
    q.setParams({userId});
    q.open();
    ListDoctor d;
    // Of several doctors of one user, the one with the lowest PROFF_ID counts.
    if (!q.eof()) {
        const QVariantList& v = q.row();
        const auto text = [&](int i) { return v.at(i).isNull() ? QString() : v.at(i).toString(); };
        d.specialityCode = text(0);
        d.firstName = text(1);
        d.secondName = text(2);
        d.familyName = text(3);
        d.egn = text(4);
        d.practiceNumber = text(5);
        d.uin = text(6);
    }
    q.close();
    return d;
}

}  // namespace quorvel::reports
