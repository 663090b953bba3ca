// The shipped sample drug list: a damaged file loads nothing at all, a pair whose diagnosis the database lacks is
// passed over as the drug-list update does, and the drug files are installed only where none are yet.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fixtures/TestEnv.h"
#include "patients/DrugSample.h"
#include "platform/core/Folders.h"
#include "platform/db/DbError.h"
#include "platform/text/Cp1251.h"

using namespace quorvel;

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray drugLine(const char* code, const char* group)
{
    QStringList f(18);
    f[0] = "C09AA02";
    f[1] = "Enalapril";
    f[2] = QString::fromLatin1(code);
    f[3] = QStringLiteral("ЕНАЛАПРИЛ ОБРАЗЕЦ");
    f[7] = "x 20";
    f[12] = QString::fromLatin1(group);
    f[14] = "100";
    return text::toCp1251(f.join(u'|')) + "\r\n";
}

TEST(DrugSample, ADamagedFileLoadsNothingAndMissingDiagnosesArePassedOver)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    struct Case {
        const char* name;
        QByteArray list;
        QByteArray prices;
        bool throws;
    };
    const Case cases[] = {
        {"a short line", drugLine("SA1", "2") + "C01|x|SA2\r\n", "", true},
        {"a code twice", drugLine("SA1", "2") + drugLine("SA1", "3"), "", true},
        {"a price of an unknown drug", drugLine("SA1", "2"), "SA9\t1.00\n", true},
        {"a price that is no number", drugLine("SA1", "2"), "SA1\tевтино\n", true},
        {"sound", drugLine("SA1", "2") + drugLine("SA2", "4"), "# prices\nSA1\t2.40\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestDatabase base;
        base.exec("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE) VALUES (0, 'I10')");
        write(folder + "/drugs-sample.NDU", c.list);
        write(folder + "/drug-prices-sample.tsv", c.prices);
        write(folder + "/drugs-sample.IDL", "SA1|I10\r\nSA2|I10\r\nSA2|Z99.9\r\nSA7|I10\r\n");
        if (c.throws) {
            EXPECT_THROW(DrugSample::loadInto(base.db(), folder), db::DbError);
            EXPECT_EQ(base.exec("SELECT COUNT(*) FROM MEDLIST").toInt(), 0);
            continue;
        }
        const DrugSampleResult r = DrugSample::loadInto(base.db(), folder);
        EXPECT_EQ(r.drugs, 2);
        EXPECT_EQ(r.relations, 2);  // Z99.9 is not in the database, SA7 not in the list
        EXPECT_EQ(base.exec("SELECT PREDPIS_GROUP FROM MEDLIST WHERE NZOK_COD = 'SA2'").toString(), "1C");
        EXPECT_EQ(base.exec("SELECT MAX_PRICE FROM MEDLIST WHERE NZOK_COD = 'SA1'").toString(), "2.40");
        EXPECT_TRUE(base.exec("SELECT MAX_PRICE FROM MEDLIST WHERE NZOK_COD = 'SA2'").isNull());
        // A database with drugs is left alone.
        EXPECT_EQ(DrugSample::loadInto(base.db(), folder).drugs, 0);
        EXPECT_EQ(base.exec("SELECT COUNT(*) FROM MEDLIST").toInt(), 2);
    }
}

TEST(DrugSample, TheDrugFilesGoWhereNoneAreYet)
{
    test::TempHome home;
    const QString ndu = Folders::join(Folders::localDir(), "Drugs.NDU");
    const QString dpu = Folders::join(Folders::localDir(), "Drugs-presc.DPU");
    ASSERT_TRUE(Folders::ensure(Folders::localDir()));
    write(ndu, "the fund's own list\r\n");
    ASSERT_TRUE(DrugSample::installFiles());
    QFile kept(ndu);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the fund's own list\r\n");
    QFile shipped(Folders::join(DrugSample::defaultFolder(), "drugs-presc-sample.DPU"));
    QFile installed(dpu);
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), shipped.readAll());
}

}  // namespace

namespace {

// The sample's codes have the fund's five characters and are known for the sample's wherever they go; the fund's
// own codes and near misses are not; the six-character codes of earlier samples still are.
TEST(DrugSample, SampleCodes)
{
    const struct {
        QVariant code;
        bool sample;
    } cases[] = {
        {QStringLiteral("ОБ001"), true},   {QStringLiteral(" ОБ012 "), true}, {QStringLiteral("SA0001"), true},
        {QStringLiteral("AB101"), false},  {QStringLiteral("00123"), false},  {QStringLiteral("OB001"), false},
        {QStringLiteral("ОБ01"), false},   {QStringLiteral("ОБ0012"), false}, {QStringLiteral("ОБ0А1"), false},
        {QStringLiteral("SA001"), false},  {QStringLiteral("SA00A1"), false}, {QVariant(), false},
        {QString(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(DrugSample::isSampleCode(c.code), c.sample) << c.code.toString().toStdString();

    // Every code of the shipped list: the fund's length, a sample's; the prices (the load refuses an unknown
    // code), relations and restrictions name only those codes.
    test::TestDatabase base;
    ASSERT_EQ(DrugSample::loadInto(base.db()).drugs, 12);
    const QStringList codes = test::rowsAt(base.path(), "SELECT NZOK_COD FROM MEDLIST");
    ASSERT_EQ(codes.size(), 12);
    for (const QString& c : codes) {
        EXPECT_EQ(c.size(), 5) << c.toStdString();
        EXPECT_TRUE(DrugSample::isSampleCode(c)) << c.toStdString();
    }
    for (const char* file : {"drugs-sample.IDL", "drugs-presc-sample.DPU"}) {
        QFile f(Folders::join(DrugSample::defaultFolder(), QLatin1String(file)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QString& line : text::fromCp1251(f.readAll()).split(u'\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(codes.contains(line.section(u'|', 0, 0).trimmed())) << file << ": " << line.toStdString();
    }
}

}  // namespace
