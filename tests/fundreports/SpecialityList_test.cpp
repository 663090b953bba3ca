// The shipped speciality list against the codes the specialist's statement gives a meaning: a paediatrician who
// picks his speciality by name on the first-run page must get the children's rows, a surgeon the surgeons' rows,
// and only the physiotherapist the physiotherapy rows. Both ways: every code the figures use carries a matching
// name, and every name of that kind sits under a code the figures use for it.
#include <gtest/gtest.h>

#include <QMap>

#include "fixtures/TestEnv.h"
#include "fundreports/SpecialistFigures.h"
#include "patients/ReferenceLists.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel::test {
namespace {

using fundreports::SpecialistFigures;

// A speciality of children's diseases: "Педиатрия", "Неонатология" or a "Детска ..." speciality other than the
// children's surgeon, who is a surgeon.
bool childrensName(const QString& name)
{
    return name == QStringLiteral("Педиатрия") || name == QStringLiteral("Неонатология") ||
           (name.startsWith(QStringLiteral("Детска ")) && !name.contains(QStringLiteral("хирургия")));
}

bool surgeonsName(const QString& name)
{
    return name == QStringLiteral("Хирургия") || name == QStringLiteral("Ортопедия и травматология");
}

const QString kPhysiotherapy = QStringLiteral("Физикална и рехабилитационна медицина");

TEST(SpecialityList, NamesMatchTheCodesTheStatementsUse)
{
    TestDatabase base;
    ReferenceLists::loadInto(base.db());
    QMap<QString, QString> names;  // code -> name, as a new practice's database has them
    {
        db::Transaction tra(base.db(), db::TransactionParams::report());
        db::Query q(base.db(), tra);
        q.setSql(QStringLiteral("SELECT DOCT_CODE, DOCTSPEC_NAME FROM CODEDOCTORS"));
        for (q.open(); !q.eof(); q.next()) names.insert(q.field(0).toString().trimmed(), q.field(1).toString());
        tra.commit();
    }
    ASSERT_FALSE(names.isEmpty());

    // From the figures to the list.
    for (const QString& code : SpecialistFigures::paediatricPrefixes())
        EXPECT_TRUE(childrensName(names.value(code))) << code.toStdString() << " " << names.value(code).toStdString();
    for (const QString& code : SpecialistFigures::surgicalPrefixes())
        EXPECT_TRUE(surgeonsName(names.value(code))) << code.toStdString() << " " << names.value(code).toStdString();
    EXPECT_EQ(names.value(QString::number(SpecialistFigures::kPhysiotherapySpecialty)), kPhysiotherapy);
    EXPECT_EQ(names.value(QStringLiteral("00")), QStringLiteral("ОПЛ"));  // general practice
    EXPECT_EQ(names.value(QStringLiteral("01")), QStringLiteral("Акушерство и гинекология"));  // the maternal rows

    // From the list to the figures: a speciality of that kind under any other code would lose its rows.
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        SCOPED_TRACE((it.key() + QLatin1Char(' ') + it.value()).toStdString());
        EXPECT_EQ(SpecialistFigures::paediatric(it.key().left(2)), childrensName(it.value()));
        EXPECT_EQ(SpecialistFigures::surgical(it.key().left(2)), surgeonsName(it.value()));
        EXPECT_EQ(it.key().left(2).toInt() == SpecialistFigures::kPhysiotherapySpecialty, it.value() == kPhysiotherapy);
    }
    // Each name once, so the first-run page offers no speciality twice.
    QStringList all = names.values();
    all.removeDuplicates();
    EXPECT_EQ(all.size(), names.size());
}

}  // namespace
}  // namespace quorvel::test
