#include "shell/SchemaUpgrade.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "platform/db/DbError.h"
#include "platform/os/Registry.h"
#include "platform/os/ServiceInstaller.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"

namespace quorvel {

namespace {

SchemaUpgradeReport& lastRun()
{
    static SchemaUpgradeReport report;
    return report;
}

// A probe that fails because the table or column it reads is not there ("Table unknown", "Column unknown").
bool isMissingObject(const db::DbError& e) { return e.isServerError() && (e.sqlCode() == -204 || e.sqlCode() == -206); }

// Highly specialised activities a general practitioner may refer to, in the order they are written: a code
// met again takes the later name, so every code ends with its last name here.
struct Activity {
    const char* code;
    const char* name;
};
const Activity kActivities[] = {
    {"67.32", "Деструктивно лечение на доброкачествено изменение на маточната шийка"},
    {"67.11", "Колпоскопия с прицелна биопсия"},
    {"68.16", "Аспирационна ендометриална биопсия"},
    {"85.0", "Инцизия на млечна жлеза"},
    {"89.07", "Снемане на анестезиологичен статус"},
    {"05.31", "Локално обезболяване – проводна анестезия"},
    {"Z01.5", "Тестуване за поносимост при прилагане на анестетици"},
    {"39.96", "Венозна анестезия"},
    {"88.77", "Доплерова сонография"},
    {"93.08", "Електромиография (ЕМГ)"},
    {"89.14", "Електроенцефалография (ЕЕГ)"},
    {"95.23", "Евокирани потенциали"},
    {"45.13", "Езофагогастродуоденоскопия"},
    {"45.23", "Фиброколоноскопия"},
    {"45.24", "Фибросигмоидоскопия"},
    {"88.79", "Ехографско изследване на стави"},
    {"88.71", "Трансфонтанелна ехография"},
    {"88.98", "Остеоденситометрия"},
    {"88.77", "Доплерова сонография на съдове на щитовидната жлеза"},
    {"06.11", "Пункционна биопсия на щитовидната жлеза под ехографски контрол"},
    {"89.50", "EКГ Холтер мониториране"},
    {"88.72", "Ехокардиография"},
    {"89.41", "Сърдечно-съдов тест с натоварване"},
    {"88.77", "Доплерова сонография"},
    {"89.61", "Непрекъснат 24-часов запис на АН (Холтер мониториране)"},
    {"88.72", "Фетална ехокардиография на рисков контингент за сърдечна патология на плода"},
    {"Z01.5", "Кожно-алергично тестуване"},
    {"89.12", "Назален провокационен тест с медиатори"},
    {"33.29", "Бронхопровокационен тест с метахолин"},
    {"90.49", "Индуциране на храчка и нейната обработка"},
    {"96.53", "Назален лаваж и обработка"},
    {"41.31", "Вземане на материал чрез костно-мозъчна пункция за специализирани изследвания"},
    {"89.01", "Интерпретация на резултат от изследване на кинетиката на радионуклидно маркирани тромбоцити"},
    {"89.04", "Интерпретация на резултат от изследване на кинетиката на радионуклидно маркирани еритроцити – обем циркулираща кръв /кинетика на еритроцити"},
    {"89.06", "Интерпретация на комплексно изследване на стандартен панел от морфологични, имунофенотипни, цитогенетични и молекулярни показатели за диагноза и определяне на група прогностичен риск при болен с левкемия"},
    {"89.08", "Интерпретация на комплексно изследване на стандартен панел имунохистохимични, имунохимични показатели ?-микроглобулин за диагноза и определяне на група прогностичен риск при пациент с лимфом"},
    {"86.3", "Криотерапия и/или лазертерапия на доброкачествени кожни тумори"},
    {"88.75", "Доплерово ултразвуково изследване на бъбречни съдове"},
    {"88.79", "Ехографско изследване на стави при деца"},
    {"83.13", "Вагинотомия"},
    {"82.04", "Инцизия и дренаж на палмарно или тенарно пространство"},
    {"81.91", "Диагностична и терапевтична пункция на стави"},
    {"14.24", "Лазертерапия на очни заболявания"},
    {"95.12", "Флуоресцинова ангиография на съдовете на окото"},
    {"88.77", "Доплерова сонография на периферни съдове"},
    {"38.50", "Лигатура на вена при подкожни варикозни образувания и ексцизия на варикозни възли"},
    {"99.29", "Венозни инфузии на вазоактивни медикаменти при застрашаващи живота състояния"},
    {"93.75", "Фониатрична консултация с последваща гласова рехабилитация"},
    {"22.01", "Пункция и аспирация на максиларен синус"},
    {"21.22", "Вземане на биопсичен материал от нос"},
    {"28.0", "Инцизия на тонзиларни и перитонзиларни абсцеси"},
    {"21.29", "Назален провокационен тест с алергени"},
    {"21.31", "Отстраняване на полипи от носната кухина"},
    {"57.32", "Уретроцистоскопия (диагностична)"},
    {"58.23", "Вземане на биопсичен материал от уретра"},
    {"57.33", "Вземане на биопсичен материал от пикочен мехур"},
    {"64.11", "Вземане на биопсичен материал от пенис"},
    {"60.11", "Вземане на биопсичен материал от простата"},
    {"58.0", "Уретротомия при стриктура"},
    {"99.88", "Лазертерапия при ставни заболявания и трудно зарастващи рани"},
    {"93.13", "Постизометрична релаксация"},
    {"93.21", "Екстензионна терапия"},
    {"93.27", "Специализирани кинезитерапевтични методи, приложими при ДЦП"},
    {"85.11", "Вземане на биопсичен материал от гърда"},
    {"40.11", "Вземане на биопсичен материал от лимфен възел"},
    {"85.0", "Инцизия на гръдна жлеза"},
};

// The nine prescription slots of an examination.
const char* const kPrescriptionSlots[] = {"FIRSTRC_ID", "SECONDRC_ID", "THIRDRC_ID", "FORTHRC_ID", "FIFTHRC_ID",
                                          "SIXTRC_ID",  "SEVENRC_ID",  "EITHRC_ID",  "NINERC_ID"};

const QString kPathValuesTable = QStringLiteral(
    "CREATE TABLE PATHVALUES (PATHVALUES_ID INTEGER NOT NULL, PATIENT_ID INTEGER, OBSERV_DATA DATE, HEIGHT FLOAT, "
    "WEIGHT FLOAT, HEAD_SIZE FLOAT, CHEST_SIZE FLOAT, TALIA_SIZE FLOAT, HOLESTEROL_COMMON FLOAT, HDL FLOAT, "
    "LDL FLOAT, BLOOD_SHUGAR FLOAT, TRIGLICERIDI FLOAT, UREA FLOAT, CREATENIN FLOAT, PIC_ACID FLOAT, "
    "COMMON_BELTAK FLOAT, ALBUMIN FLOAT, BILIURBIN FLOAT, ASAT FLOAT, ALAT FLOAT, GGTR FLOAT, AMILAZA FLOAT, "
    "ALK_FOSFATAZA FLOAT, LDH FLOAT, KREATENINKENAZA FLOAT, AST FLOAT, RW FLOAT, PKK FLOAT, HCT FLOAT, ERYT FLOAT, "
    "SUE FLOAT, Leukociti FLOAT, TROMBOCITI FLOAT, DKK FLOAT, SG FLOAT, EO FLOAT, MO FLOAT, LY FLOAT, BA FLOAT, "
    "RETIKULOCITI FLOAT, TIME_KARVENE FLOAT, TIME_SASIRV FLOAT, PROTROMBIN FLOAT, FIBRINOGEN FLOAT, RR_DOWN FLOAT, "
    "RR_UP FLOAT, BILIURBIN_DIREKT FLOAT, PRIMARY KEY (PATHVALUES_ID))");

// New rows go in with key 0 and take the generator's next value; a key given on purpose is kept.
const QString kPathValuesTrigger = QStringLiteral(
    "CREATE TRIGGER PATHVALUESTRIG FOR PATHVALUES ACTIVE BEFORE INSERT POSITION 0 AS begin "
    "if (new.PATHVALUES_ID is null or new.PATHVALUES_ID = 0) then new.PATHVALUES_ID = gen_id(GEN_PATHVALUES,1); end");
const QString kClinicProcTrigger = QStringLiteral(
    "CREATE TRIGGER CLINICPROCTRIG FOR CLINIC_PROCED ACTIVE BEFORE INSERT POSITION 0 AS begin "
    "if (new.TALON_ID is null or new.TALON_ID = 0) then new.TALON_ID = gen_id(GEN_CLINICPROC,1); end");

// The patient's last examination with a lead diagnosis before a moment (the examination window's copy offers);
// the same text as the schema script's.
const QString kSecondAmbListProcedure = QStringLiteral(
    "CREATE PROCEDURE SECOND_AMB_LIST (PATIENT INTEGER, DATE_OB DATE, OB_TIME TIME, DOCTOR INTEGER, PERIOD INTEGER, "
    "MKB INTEGER) RETURNS (LIST_ID INTEGER, OB_ANAMNEZA VARCHAR(348), OB_CONDIT VARCHAR(348), OB_TERAPY VARCHAR(348)) "
    "AS BEGIN LIST_ID = NULL; "
    "SELECT FIRST 1 AMBULLIST_ID, ANAMNEZA, REAL_CONDIT, TERAPY FROM AMBULATLIST "
    "WHERE PATIENT_ID = :PATIENT AND LEAD_MKB = :MKB "
    "AND (OBSERV_DATA < :DATE_OB OR (OBSERV_DATA = :DATE_OB AND OBSERV_TIME < :OB_TIME)) "
    "ORDER BY OBSERV_DATA DESC, OBSERV_TIME DESC, AMBULLIST_ID DESC "
    "INTO :LIST_ID, :OB_ANAMNEZA, :OB_CONDIT, :OB_TERAPY; END");

// Indexes that keep the examination window's searches quick on a practice of many patients.
struct IndexDef {
    const char* name;
    const char* table;
    const char* column;
};
const IndexDef kIndexes[] = {
    {"IX_PATIENT_NAME", "PATIENT", "NAME"},
    {"IX_PATIENT_SECOND_NAME", "PATIENT", "SECOND_NAME"},
    {"IX_PATIENT_FAMILI_NAME", "PATIENT", "FAMILI_NAME"},
};

// Clears CommonVar.SchemaUpgrading on every way out of the run.
struct UpgradingFlag {
    UpgradingFlag() { CommonVar.SchemaUpgrading = true; }
    ~UpgradingFlag() { CommonVar.SchemaUpgrading = false; }
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Service registration

ServiceRegistration::ServiceRegistration()
    : serviceProgram(findServiceProgram()),
      launch([](const QString& program, const QStringList& arguments) {
          return QProcess::startDetached(program, arguments);
      })
{
}

QString ServiceRegistration::findServiceProgram()
{
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString& candidate : {here.filePath(QStringLiteral("quorvelsvc")),
                                     here.filePath(QStringLiteral("../service/quorvelsvc"))}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) return QDir::cleanPath(info.absoluteFilePath());
    }
    return {};
}

void ServiceRegistration::run(QStringList& log)
{
    if (serviceProgram.isEmpty() || !QFileInfo(serviceProgram).isFile()) return;

    os::Registry registry(os::Registry::Root::LocalMachine);
    if (!registry.openKey(QString::fromLatin1(os::Registry::RunKey), false)) return;
    const QString name = QString::fromLatin1(RunValueName);
    const QString later = QString::fromLatin1(LaterRunText);

    if (registry.valueExists(name)) {
        if (registry.readString(name) != later) {
            registry.writeString(name, later);
            log << QStringLiteral("Run value ") + name + QStringLiteral(": ") + later;
        }
    } else {
        const std::optional<QStringList> services = os::ServiceInstaller::installedServices();
        if (!services) {
            ui::showMessage(QStringLiteral("Внимание!"), QString::fromUtf8(NoRightsText));
            log << QStringLiteral("services cannot be listed");
        } else {
            if (!services->contains(QString::fromLatin1(os::QuorvelServiceName))) {
                const QStringList arguments{QStringLiteral("/install"), QStringLiteral("/silent")};
                const bool started = launch && launch(serviceProgram, arguments);
                log << (started ? QStringLiteral("started ") : QStringLiteral("could not start ")) + serviceProgram +
                           QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
            }
            const QString first = QString::fromLatin1(FirstRunText);
            registry.writeString(name, first);
            log << QStringLiteral("Run value ") + name + QStringLiteral(": ") + first;
        }
    }
    registry.closeKey();
}

// ---------------------------------------------------------------------------------------------------------------
// Schema upgrade

SchemaUpgrade::SchemaUpgrade(TDataModule1& dm) : dm_(dm) {}

const SchemaUpgradeReport& SchemaUpgrade::lastReport() { return lastRun(); }

void SchemaUpgrade::finishStatement()
{
    if (dm_.CommQuTrans.isActive()) dm_.CommQuTrans.commit();
    dm_.CommQu.close();
}

bool SchemaUpgrade::present(const QString& probe)
{
    try {
        dm_.CommonQuery(probe);
        return true;
    } catch (const db::DbError& e) {
        if (!isMissingObject(e)) throw;  // a lost connection or missing rights is no reason to rebuild anything
        if (dm_.CommQuTrans.isActive()) dm_.CommQuTrans.rollback();
        return false;
    }
}

bool SchemaUpgrade::found(const QString& sql, const QVariantList& params)
{
    dm_.CommonQuery(sql, params);
    return !dm_.CommQu.eof();
}

bool SchemaUpgrade::tableExists(const QString& table)
{
    return found(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"), {table});
}

bool SchemaUpgrade::generatorExists(const QString& generator)
{
    return found(QStringLiteral("SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = ?"), {generator});
}

bool SchemaUpgrade::procedureExists(const QString& procedure)
{
    return found(QStringLiteral("SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = ?"), {procedure});
}

bool SchemaUpgrade::indexExists(const QString& index)
{
    return found(QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?"), {index});
}

bool SchemaUpgrade::triggerExists(const QString& trigger)
{
    return found(QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?"), {trigger});
}

bool SchemaUpgrade::foreignKeyExists(const QString& table, const QString& column)
{
    return found(QStringLiteral("SELECT 1 FROM RDB$RELATION_CONSTRAINTS rc "
                                "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME "
                                "WHERE rc.RDB$RELATION_NAME = ? AND rc.RDB$CONSTRAINT_TYPE = ? AND s.RDB$FIELD_NAME = ?"),
                 {table, QStringLiteral("FOREIGN KEY"), column});
}

int SchemaUpgrade::change(const QString& sql, const QVariantList& params)
{
    finishStatement();
    dm_.CommonQuery(sql, params);
    const int rows = dm_.CommQu.rowsAffected();
    finishStatement();  // each change is committed on its own
    return rows;
}

void SchemaUpgrade::alter(const QString& sql)
{
    finishStatement();
    // Statements kept prepared for reuse may name the table being altered; a structure change starts clean.
    dm_.SanvoroDB.clearStatementCache();
    change(sql);
    report_.changes << sql;
}

void SchemaUpgrade::alterModule(const QString& sql)
{
    finishStatement();
    dm_.SanvoroDB.clearStatementCache();
    // A procedure's body names its variables as :NAME; the text goes to the server as it stands, not as a statement
    // whose markers take parameters.
    db::Transaction tra(dm_.SanvoroDB);
    dm_.SanvoroDB.executeImmediate(tra, sql);
    tra.commit();
    report_.changes << sql;
}

void SchemaUpgrade::ensure(const QString& probe, const QString& statement)
{
    if (!present(probe)) alter(statement);
}

void SchemaUpgrade::run()
{
    report_ = {};
    UpgradingFlag flag;
    try {
        upgradeStructure();
        repairSexLetters();
        purgeEmptyPrescriptions();
        finishStatement();
    } catch (...) {
        // A change that failed is not committed by anyone later.
        if (dm_.CommQuTrans.isActive()) {
            try {
                dm_.CommQuTrans.rollback();
            } catch (...) {
            }
        }
        dm_.CommQu.close();
        throw;
    }
    registration.run(report_.service);
}

void SchemaUpgrade::upgradeStructure()
{
    ensure(QStringLiteral("Select OLD_USER From COMMONDATA"),
           QStringLiteral("Alter table COMMONDATA add OLD_USER integer"));
    ensure(QStringLiteral("Select STOPSHOW_NASTR From COMMONDATA"),
           QStringLiteral("Alter table COMMONDATA add STOPSHOW_NASTR integer"));

    // The new tables are checked object by object, not only by the table's probe: a run that ended half-way
    // (another workstation holding PATIENT while its key was added, a power cut) is completed by the next one
    // instead of failing on the generator it already made, or leaving a table without its key or numbering.
    if (!generatorExists(QStringLiteral("GEN_PATHVALUES"))) alter(QStringLiteral("CREATE GENERATOR GEN_PATHVALUES"));
    if (!present(QStringLiteral("Select * from PATHVALUES"))) alter(kPathValuesTable);
    if (!foreignKeyExists(QStringLiteral("PATHVALUES"), QStringLiteral("PATIENT_ID")))
        alter(QStringLiteral("ALTER TABLE PATHVALUES ADD FOREIGN KEY (PATIENT_ID) REFERENCES PATIENT (PATIENT_ID)"));
    if (!triggerExists(QStringLiteral("PATHVALUESTRIG"))) alter(kPathValuesTrigger);

    if (!generatorExists(QStringLiteral("GEN_CLINICPROC"))) alter(QStringLiteral("CREATE GENERATOR GEN_CLINICPROC"));
    if (!present(QStringLiteral("Select * from CLINIC_PROCED"))) {
        alter(QStringLiteral("CREATE TABLE CLINIC_PROCED (TALON_ID INTEGER NOT NULL,TALON_DATE DATE,PROCED_NUM VARCHAR(4),"
                             "PLANED INTEGER,EMERGENCY INTEGER,PRIMARY KEY (TALON_ID))"));
    }
    if (!triggerExists(QStringLiteral("CLINICPROCTRIG"))) alter(kClinicProcTrigger);

    // Examinations may not be kept in this database yet; then there is nothing to link to the talons.
    if (!tableExists(QStringLiteral("AMBULATLIST"))) {
        report_.skipped << QStringLiteral("AMBULATLIST.CLINICPROCED_ID and the activity list");
    } else {
        bool linked = false;
        if (!present(QStringLiteral("Select CLINICPROCED_ID From AMBULATLIST"))) {
            alter(QStringLiteral("Alter table AMBULATLIST add CLINICPROCED_ID integer"));
            linked = true;
        }
        if (!foreignKeyExists(QStringLiteral("AMBULATLIST"), QStringLiteral("CLINICPROCED_ID"))) {
            alter(QStringLiteral(
                "ALTER TABLE AMBULATLIST ADD FOREIGN KEY (CLINICPROCED_ID) REFERENCES CLINIC_PROCED (TALON_ID)"));
            linked = true;
        }
        // The activity list belongs to the run that links examinations to talons.
        if (linked) writeActivityList();
    }

    // The examinations' copy offers rely on this procedure; a database made before it lacks it.
    if (tableExists(QStringLiteral("AMBULATLIST")) && !procedureExists(QStringLiteral("SECOND_AMB_LIST")))
        alterModule(kSecondAmbListProcedure);
    for (const IndexDef& ix : kIndexes) {
        const QString table = QString::fromLatin1(ix.table);
        if (tableExists(table) && !indexExists(QString::fromLatin1(ix.name)))
            alter(QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(QLatin1String(ix.name), table, QLatin1String(ix.column)));
    }

    ensure(QStringLiteral("Select RELATIONSHIP From BOLNICH_LIST"),
           QStringLiteral("Alter table BOLNICH_LIST add RELATIONSHIP varchar(30)"));
    ensure(QStringLiteral("Select GLEDAN_EGN From BOLNICH_LIST"),
           QStringLiteral("Alter table BOLNICH_LIST add GLEDAN_EGN varchar(10)"));
    ensure(QStringLiteral("Select EGN_ENCH_GLED From BOLNICH_LIST"),
           QStringLiteral("Alter table BOLNICH_LIST add EGN_ENCH_GLED integer"));
}

void SchemaUpgrade::writeActivityList()
{
    dm_.CommonQuery(QStringLiteral(
        "Select UNIC_DOC_ID,REG_PROFF_NUM,LOC_RZOK,PROFF_ID,FIRST_NAME,SECOND_NAME,FAMILI_NAME,DOCT_CODE, DOCTSPEC_NAME "
        "From DOCTORS, CODEDOCTORS Where (DOCTORS.SIMP_ID=CODEDOCTORS.DOCT_ID)"));
    if (!dm_.CommQu.eof()) {
        const QString code = dm_.CommQu.field(QStringLiteral("DOCT_CODE")).toString().trimmed();
        if (!code.isEmpty()) CommonVar.IsSpecialist = code.left(2) != QLatin1String("00");
    }
    if (CommonVar.IsSpecialist) return;

    for (const Activity& a : kActivities) {
        const QString code = QString::fromUtf8(a.code);
        const QString name = QString::fromUtf8(a.name);
        dm_.CommonQuery(QStringLiteral("Select * From VSD_CODE where VSD_OBS_CODE=?"), {code});
        // A row already there takes the name (also one without a name, so a code never ends up twice).
        if (!dm_.CommQu.eof()) {
            const QVariant id = dm_.CommQu.field(QStringLiteral("VSD_ID"));
            change(QStringLiteral("Update VSD_CODE set VSD_NAME=? where VSD_ID=?"), {name, id});
            report_.changes << QStringLiteral("VSD_CODE %1 named").arg(code);
        } else {
            change(QStringLiteral("Insert into VSD_CODE (VSD_ID, VSD_OBS_CODE, VSD_NAME) values (0, ?, ?)"), {code, name});
            report_.changes << QStringLiteral("VSD_CODE %1 added").arg(code);
        }
    }
}

void SchemaUpgrade::repairSexLetters()
{
    // Sex was at times typed with the Latin M; the program reads the Cyrillic one.
    const int rows =
        change(QStringLiteral("Update PATIENT SET SEX=? Where SEX=?"), {QStringLiteral("М"), QStringLiteral("M")});
    if (rows > 0) report_.changes << QStringLiteral("PATIENT.SEX Latin M made Cyrillic: %1").arg(rows);
}

void SchemaUpgrade::purgeEmptyPrescriptions()
{
    if (!tableExists(QStringLiteral("RPFORM"))) {
        report_.skipped << QStringLiteral("empty prescriptions");
        return;
    }
    const bool examinations = tableExists(QStringLiteral("AMBULATLIST"));

    dm_.CommonQuery(QStringLiteral(
        "Select RPFORM_ID from rpform where (Med1_id is null) and (Med2_id is null) and (Med3_id is null)"));
    QVariantList keys;
    for (; !dm_.CommQu.eof() && keys.size() < EmptyPrescriptionBatch; dm_.CommQu.next())
        keys << dm_.CommQu.field(QStringLiteral("RPFORM_ID"));
    finishStatement();

    for (const QVariant& key : keys) {
        const QString id = key.toString();
        try {
            change(QStringLiteral("Delete from RPFORM where RPFORM_ID=?"), {key});
            report_.changes << QStringLiteral("RPFORM %1 deleted").arg(id);
            continue;
        } catch (const db::DbError& e) {
            if (dm_.CommQuTrans.isActive()) dm_.CommQuTrans.rollback();
            if (e.isLockConflict()) {
                // Someone has the prescription open, perhaps filling it in: its links stay, the next run retries.
                report_.changes << QStringLiteral("RPFORM %1 busy").arg(id);
                continue;
            }
            if (!e.isForeignKeyViolation()) throw;
        }
        // Still named by an examination: let go of it there; the row goes at the next run.
        if (!examinations) continue;
        try {
            for (const char* slot : kPrescriptionSlots) {
                const QString column = QString::fromLatin1(slot);
                if (change(QStringLiteral("Update AMBULATLIST set %1=NULL where %1=?").arg(column), {key}) > 0)
                    report_.changes << QStringLiteral("AMBULATLIST.%1 = RPFORM %2 cleared").arg(column, id);
            }
        } catch (const db::DbError& e) {
            if (!e.isLockConflict()) throw;
            if (dm_.CommQuTrans.isActive()) dm_.CommQuTrans.rollback();
            report_.changes << QStringLiteral("RPFORM %1 busy").arg(id);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------

void TDataModule1::UpdateSanvoro()
{
    SchemaUpgrade upgrade(*this);
    try {
        upgrade.run();
    } catch (...) {
        lastRun() = upgrade.report();
        throw;
    }
    lastRun() = upgrade.report();
}

}  // namespace quorvel
