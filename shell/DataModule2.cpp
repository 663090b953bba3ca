#include "shell/DataModule2.h"

#include <QFileInfo>
#include <utility>

#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/ControlFileReader.h"
#include "shell/DataModule1.h"

namespace quorvel {

namespace {

const QString kCaptionBang = QStringLiteral("Внимание!");

// A probe that fails because the table or column it reads is not there ("Table unknown", "Column unknown").
bool isMissingObject(const db::DbError& e) { return e.isServerError() && (e.sqlCode() == -204 || e.sqlCode() == -206); }

// Columns of the questionnaire card added by later versions, in the order they are added.
struct CardColumn {
    const char* name;
    const char* type;
};
const CardColumn kCardColumns[] = {
    {"NumCigar", "integer"},      {"Hypertonia", "integer"},    {"BLPRES_Diast", "integer"},   {"BodyMI", "varchar(20)"},
    {"Central_Fat", "integer"},   {"LDL", "integer"},           {"VLDL", "integer"},           {"No_FamAnam", "integer"},
    {"No_PersAnam", "integer"},   {"Colorect_Carc", "integer"}, {"Diabet_Type2", "integer"},   {"Have_Hypertony", "integer"},
    {"Blood_Secretion", "integer"}, {"KardNum", "integer"},     {"FullFilled", "integer"},
};

}  // namespace

TDataModule2::TDataModule2(QObject* parent) : QObject(parent), MDocTransaction(MDocDatabase), DocCommQu(MDocDatabase, MDocTransaction)
{
    setObjectName(QStringLiteral("DataModule2"));
}

TDataModule2::~TDataModule2() = default;

void TDataModule2::connectDatabase(const QString& path) { MDocDatabase.connect(path, db::ConnectOptions::fromSettings()); }

void TDataModule2::openUpgraded(const QString& path)
{
    try {
        if (MDocDatabase.isConnected()) MDocDatabase.disconnect();
        connectDatabase(path);
        UpdateDocSanvoro();
    } catch (...) {
        // A documents database that cannot be opened or brought up to date is left alone for this run; the
        // documents windows find it disconnected.
        DocCommQu.close();
        MDocDatabase.forceClose();
    }
}

void TDataModule2::DataModuleCreate(TDataModule1* main)
{
    if (QFileInfo::exists(ControlFileReader::path(QString::fromLatin1(kControlFile)))) {
        const auto lines = ControlFileReader::read(QString::fromLatin1(kControlFile), 1);
        const QString path = lines && !lines->isEmpty() ? lines->first().trimmed() : QString();
        if (!path.isEmpty()) openUpgraded(path);
        return;
    }

    // Normally the main database is not connected yet at this moment, and then this ends silently.
    if (!main) return;
    QString docDb;
    try {
        main->CommQu.close();
        main->CommQu.setSql(QStringLiteral("Select DOCDB From COMMONDATA"));
        main->CommQu.clearParams();
        main->CommQu.open();
        if (!main->CommQu.eof()) docDb = main->CommQu.field(QStringLiteral("DOCDB")).toString().trimmed();
        main->CommQu.close();
    } catch (...) {
        main->CommQu.close();
        return;
    }
    if (docDb.isEmpty()) {
        ui::showMessage(kCaptionBang, QString::fromUtf8(kNotSetText));
    } else if (!QFileInfo::exists(docDb)) {
        ui::showMessage(kCaptionBang, QString::fromUtf8(kMissingFileText));
    } else {
        openUpgraded(docDb);
    }
}

void TDataModule2::CommonDocQuery(const QString& sql, const QVariantList& params)
{
    CommonVar.DocSqlText = sql;
    CommonVar.DocSqlParams = params;
    CommonDocQuery();
}

void TDataModule2::CommonDocQuery()
{
    const QString sql = CommonVar.DocSqlText;
    const QVariantList params = std::exchange(CommonVar.DocSqlParams, QVariantList());
    if (MDocTransaction.isActive()) MDocTransaction.commit();  // also closes the previous result
    DocCommQu.close();
    DocCommQu.setSql(sql);
    DocCommQu.setParams(params);
    DocCommQu.open();
}

bool TDataModule2::present(const QString& probe, const QVariantList& params)
{
    try {
        CommonDocQuery(probe, params);
        DocCommQu.close();
        return true;
    } catch (const db::DbError& e) {
        if (!isMissingObject(e)) throw;  // a lost connection or missing rights is no reason to change anything
        DocCommQu.close();
        if (MDocTransaction.isActive()) MDocTransaction.rollback();
        return false;
    }
}

bool TDataModule2::found(const QString& sql, const QVariantList& params)
{
    CommonDocQuery(sql, params);
    const bool any = !DocCommQu.eof();
    DocCommQu.close();
    return any;
}

void TDataModule2::alter(const QString& sql)
{
    if (MDocTransaction.isActive()) MDocTransaction.commit();
    // Statements kept prepared for reuse may name the table being altered; a structure change starts clean.
    MDocDatabase.clearStatementCache();
    CommonDocQuery(sql);
    MDocTransaction.commit();  // each change is committed on its own
    changes_ << sql;
}

void TDataModule2::UpdateDocSanvoro()
{
    changes_.clear();
    if (!MDocDatabase.isConnected()) return;
    try {
        for (const CardColumn& c : kCardColumns) {
            const QString name = QString::fromLatin1(c.name);
            const bool isText = QByteArray(c.type).startsWith("varchar");
            const QVariant probeValue = isText ? QVariant(QStringLiteral("-1")) : QVariant(-1);
            if (!present(QStringLiteral("Select %1 From ANKETA where %1=?").arg(name), {probeValue}))
                alter(QStringLiteral("Alter table ANKETA add %1 %2").arg(name, QString::fromLatin1(c.type)));
        }

        // Each object of the examinations table is checked on its own, so a run that ended half-way (a
        // generator made, the table not) is completed by the next one instead of failing on what is there.
        if (!present(QStringLiteral("Select * from AMBLFROMSIMP"))) {
            if (!found(QStringLiteral("SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = ?"),
                       {QStringLiteral("GEN_AMBLFROMSIMP")}))
                alter(QStringLiteral("CREATE GENERATOR GEN_AMBLFROMSIMP"));
            alter(QStringLiteral("CREATE TABLE AMBLFROMSIMP (AMBL_ID INTEGER NOT NULL PRIMARY KEY, PATIENT_ID INTEGER, "
                                 "WHO_SEND_UIN VARCHAR(10), CODE_SPEC VARCHAR(2), OBSERV_DATA DATE, LEAD_MKB VARCHAR(10), "
                                 "ATTEND_MKB_1 VARCHAR(10), ATTEND_MKB_2 VARCHAR(10), ATTEND_MKB_3 VARCHAR(10), "
                                 "ATTEND_MKB_4 VARCHAR(10), ANAMNEZA VARCHAR(348), REAL_CONDIT VARCHAR(348), "
                                 "OBSERV_DESCR VARCHAR(348), TERAPY VARCHAR(348))"));
        }
        if (!found(QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?"), {QStringLiteral("AMBLFROMSIMPTRIG")})) {
            // A key given by the writer is kept; only a missing one (NULL or 0) is taken from the generator, as
            // everywhere else in the program's databases.
            alter(QStringLiteral("CREATE TRIGGER AMBLFROMSIMPTRIG FOR AMBLFROMSIMP ACTIVE BEFORE INSERT POSITION 0 AS "
                                 "begin if (new.AMBL_ID is null or new.AMBL_ID = 0) then "
                                 "new.AMBL_ID = gen_id(GEN_AMBLFROMSIMP, 1); end"));
        }

        // Every card has a number; cards from before the numbering are the first card of their patient.
        CommonDocQuery(QStringLiteral("Update ANKETA SET KardNum=? Where KardNum is NULL"), {1});
        MDocTransaction.commit();
    } catch (...) {
        // A change that failed is committed by no one later.
        DocCommQu.close();
        if (MDocTransaction.isActive()) {
            try {
                MDocTransaction.rollback();
            } catch (...) {
            }
        }
        throw;
    }
}

}  // namespace quorvel
