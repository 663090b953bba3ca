#include "shell/SchemaUpgrade.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <limits>
#include <optional>

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/SaveMark.h"
#include "platform/os/Registry.h"
#include "platform/os/ServiceInstaller.h"
#include "platform/os/ServiceManager.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Progress.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"

namespace quorvel {

namespace {

SchemaUpgradeReport& lastRun()
{
    static SchemaUpgradeReport report;
    return report;
}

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

// The purposes of a lab-test referral (VISIT_TYPE rows of ACTIVE_CODE 1), as a new database ships them.
const Activity kLabReferralTypes[] = {
    {"1", "Остро заболяване"},          {"2", "Хронично заболяване"},       {"3", "Първонач. диспансеризация"},
    {"4", "Диспансерно наблюдение"},    {"5", "Избор на друг специалист"},  {"7", "Профилактика над 18г."},
    {"9", "Майчино здравеопазване"},    {"10", "Детско здравеопазване"},    {"11", "Избор на друг специалист АГ"},
    {"12", "Избор на друг специалист Детско здравеоп."},
};

// The kinds of disease of the referral blank "6" (VISIT_TYPE rows of ACTIVE_CODE 4): the commission reasons.
const Activity kCommissionVisitTypes[] = {
    {"61", "подготовка за ЛКК"},
    {"62", "ЛКК"},
    {"63", "по искане на ЛКК"},
    {"64", "подготовка за ТЕЛК/НЕЛК"},
};

// The nine prescription slots of an examination.
const char* const kPrescriptionSlots[] = {"FIRSTRC_ID", "SECONDRC_ID", "THIRDRC_ID", "FORTHRC_ID", "FIFTHRC_ID",
                                          "SIXTRC_ID",  "SEVENRC_ID",  "EITHRC_ID",  "NINERC_ID"};

// Indexes that keep the examination window's searches, the save and the reports quick on a practice of many
// patients and years of sheets.
struct IndexDef {
    const char* name;
    const char* table;
};
const IndexDef kIndexes[] = {
    {"IX_AMBULATLIST_OBSERV_DATA", "AMBULATLIST"},
    {"IX_AMBULATLIST_NUM", "AMBULATLIST"},
    {"IX_AMBULATLIST_DAY_TIME", "AMBULATLIST"},
    {"IX_AMBULATLIST_SIMP_NAP4", "AMBULATLIST"},
    {"IX_AMBULATLIST_VSD_NAP1", "AMBULATLIST"},
    {"IX_AMBULATLIST_VSD_NAP2", "AMBULATLIST"},
    {"IX_AMBULATLIST_BOL_LIST", "AMBULATLIST"},
    {"IX_PREGAN_PATIENT", "PREGAN"},
    {"IX_MEDNAPRAVL_PATIENT", "MEDNAPRAVL"},
    {"IX_DISP_PATIENTS_PATH", "DISP_PATIENTS"},
    // The log-in's repair of prescriptions finds the rows it mends through this one.
    {"IX_RPFORM_NO_DRUG", "RPFORM"},
};

// The indexes of PATIENT, made after the searched names are filled (an index made before would be kept up by every
// row the fill writes), the searched names' own first.
const char* const kPatientIndexes[] = {
    "IX_PATIENT_NAME_NORM",
    // The examination window offers the patients whose names begin with what the doctor typed.
    "IX_PATIENT_NAME",
    "IX_PATIENT_SECOND_NAME",
    "IX_PATIENT_FAMILI_NAME",
    // The log-in's repairs find the rows they mend through these, not by reading every patient.
    "IX_PATIENT_LATIN_SEX",
    "IX_PATIENT_INCOMPLETE",
    // The fund's list and the log-in find the registered and the marked patients through this one.
    "IX_PATIENT_REGISTERED",
    // The patient list pages back through the personal numbers along this one.
    "IX_PATIENT_EGN_DESC",
    // The patient card finds a foreigner by his identifier through this one.
    "IX_PATIENT_IDENT_NUM",
    // The month's lists and exports by birth date, the service's status pass, the dispensary list's replacement,
    // the new-patients report and the specialist's statement read along these.
    "IX_PATIENT_BORN_DATE",
    "IX_PATIENT_OSCHECK_TRY",
    "IX_PATIENT_DISPANS_SET",
    "IX_PATIENT_REGISTERED_BORN",
    "IX_PATIENT_REGISTERED_SINCE",
    "IX_PATIENT_MATERNAL_OPEN",
    "IX_PATIENT_CHILD_OPEN",
};

// Clears CommonVar.SchemaUpgrading on every way out of the run.
struct UpgradingFlag {
    UpgradingFlag() { CommonVar.SchemaUpgrading = true; }
    ~UpgradingFlag() { CommonVar.SchemaUpgrading = false; }
};

}  // namespace

// How long one index of the register takes to make beside the filling of the register's searched names, until the
// first index made tells (both read every patient; the fill writes each one too).
constexpr double kIndexOverFill = 0.15;

// The long part of a large register's upgrade in sight: its searched names filled and its indexes made, with the
// time still to go as the pace so far tells it.
class RegisterWork {
public:
    RegisterWork(bool fill, int indexes) : fill_(fill), indexes_(indexes)
    {
        clock_.start();
        window_.emplace(QStringLiteral("Обновяване на базата данни"), text(), false);
        window_->setRange(kSteps);
    }
    // The share of the names filled so far.
    void filled(double share)
    {
        share_ = std::clamp(share, 0.0, 1.0);
        if (share_ >= 1.0 && fillMs_ < 0) fillMs_ = clock_.elapsed();
        tell();
    }
    // The names are filled (or left for the next run, with their index: indexes is how many are still to make).
    void fillDone(int indexes)
    {
        if (fillMs_ < 0) fillMs_ = clock_.elapsed();
        share_ = 1.0;
        indexes_ = indexes;
        tell();
    }
    void indexMade()
    {
        ++made_;
        tell();
    }

private:
    static constexpr int kSteps = 1000;

    // Milliseconds still to go; negative while nothing tells.
    qint64 left() const
    {
        const qint64 now = clock_.elapsed();
        double fillLeft = 0, perIndex = -1;
        if (fill_ && fillMs_ < 0) {
            if (share_ <= 0.0) return -1;
            fillLeft = double(now) * (1.0 - share_) / share_;
        }
        const qint64 fillMs = fill_ ? (fillMs_ >= 0 ? fillMs_ : qint64(double(now) + fillLeft)) : -1;
        if (made_ > 0) perIndex = double(now - std::max<qint64>(fillMs, 0)) / made_;
        else if (fillMs > 0) perIndex = double(fillMs) * kIndexOverFill;
        if (perIndex < 0) return -1;
        return qint64(fillLeft + perIndex * (indexes_ - made_));
    }
    QString text() const
    {
        QString t = fill_ && fillMs_ < 0
                        ? QStringLiteral("Имената на пациентите се подготвят за търсене. Това става еднократно.")
                        : QStringLiteral("Списъкът на пациентите се подготвя за бързи справки. Това става еднократно.");
        const qint64 ms = left();
        if (ms < 0) return t;
        const qint64 minutes = qRound64(double(ms) / 60000.0);
        return t + QLatin1Char('\n') +
               (ms < 60000     ? QStringLiteral("Остава по-малко от минута.")
                : minutes == 1 ? QStringLiteral("Остава около минута.")
                               : QStringLiteral("Остават около %1 мин.").arg(minutes));
    }
    // The window shows the new text and bar at the next turn of the event loop: the bar's move itself (a modal
    // window's), or the repaint while the next call to the database waits.
    void tell()
    {
        window_->setText(text());
        const qint64 ms = left(), now = clock_.elapsed();
        if (ms >= 0) window_->setValue(int(kSteps * double(now) / double(now + ms)));
    }

    bool fill_;
    int indexes_, made_ = 0;
    double share_ = 0;
    qint64 fillMs_ = -1;
    QElapsedTimer clock_;
    std::optional<ui::ProgressWindow> window_;
};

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
            ui::showMessage(QStringLiteral("Внимание!"), QString::fromUtf8(NoRightsText)
                                                             .arg(QDir::toNativeSeparators(os::systemdUserUnitDir())));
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
// Text columns made wider

QString columnWidening(db::SchemaProbe& probe, const db::SchemaScript& script, const QString& table, const QString& column)
{
    const int width = probe.characterLength(table, column);
    const QString definition = script.columnDefinition(table, column);
    static const QRegularExpression textType(QStringLiteral("^(VAR)?CHAR\\((\\d+)\\)"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = textType.match(definition);
    if (width <= 0 || !m.hasMatch() || width >= m.captured(2).toInt()) return {};
    return QStringLiteral("Alter table %1 alter %2 type %3").arg(table, column, definition);
}

QString diagnosisNamesWidening(db::SchemaProbe& probe)
{
    return columnWidening(probe, db::SchemaScript::shipped(QStringLiteral("main")), QStringLiteral("MKB_CODE"),
                          QStringLiteral("DESEAS_NAME"));
}

QString widenDiagnosisNames(db::Database& db)
{
    db::SchemaProbe probe(db);
    const QString sql = diagnosisNamesWidening(probe);
    if (sql.isEmpty()) return {};
    db.clearStatementCache();
    db::Transaction tra(db);
    db::TransactionGuard guard(tra);
    db.executeImmediate(tra, sql);
    guard.commit();
    return sql;
}

// ---------------------------------------------------------------------------------------------------------------
// Schema upgrade

SchemaUpgrade::SchemaUpgrade(TDataModule1& dm) : dm_(dm), probe_(dm.SanvoroDB) {}

const SchemaUpgradeReport& SchemaUpgrade::lastReport() { return lastRun(); }

const db::SchemaScript& SchemaUpgrade::script()
{
    if (!script_) script_ = db::SchemaScript::shipped(QStringLiteral("main"));
    return *script_;
}

void SchemaUpgrade::finishStatement()
{
    if (dm_.CommQuTrans.isActive()) dm_.CommQuTrans.commit();
    dm_.CommQu.close();
}

int SchemaUpgrade::change(const QString& sql, const QVariantList& params)
{
    finishStatement();
    dm_.CommonQuery(sql, params);
    const int rows = dm_.CommQu.rowsAffected();
    finishStatement();  // each change is committed on its own
    return rows;
}

void SchemaUpgrade::alter(const QString& sql, QStringList& log)
{
    finishStatement();
    // Statements kept prepared for reuse may name the table being altered; a structure change starts clean.
    dm_.SanvoroDB.clearStatementCache();
    // A trigger's or procedure's body names its variables as :NAME; the text goes to the server as it stands,
    // not as a statement whose markers take parameters.
    db::Transaction tra(dm_.SanvoroDB);
    db::TransactionGuard guard(tra);
    dm_.SanvoroDB.executeImmediate(tra, sql);
    guard.commit();
    log << sql;
}

void SchemaUpgrade::alter(const QString& sql) { alter(sql, report_.changes); }

bool SchemaUpgrade::addColumn(const QString& table, const QString& column)
{
    if (probe_.column(table, column)) return false;
    QString definition = script().columnDefinition(table, column);
    // Written as this program has always written its column changes; a definition with a quoted default keeps
    // its letters.
    if (!definition.contains(QLatin1Char('\''))) definition = definition.toLower();
    alter(QStringLiteral("Alter table %1 add %2 %3").arg(table, column, definition));
    if (!extended_.contains(table)) extended_ << table;
    return true;
}

void SchemaUpgrade::ensureGenerator(const QString& name)
{
    if (!probe_.generator(name)) alter(script().generator(name));
}

void SchemaUpgrade::ensureTable(const QString& name)
{
    if (!probe_.table(name)) alter(script().createTable(name));
}

void SchemaUpgrade::ensureForeignKey(const QString& table, const QString& column)
{
    if (!probe_.foreignKey(table, column)) alter(script().foreignKey(table, column));
}

void SchemaUpgrade::ensureTrigger(const QString& name)
{
    if (!probe_.trigger(name)) alter(script().trigger(name));
}

void SchemaUpgrade::orderColumns()
{
    for (const QString& table : std::as_const(extended_))
        for (const QString& sql : db::columnOrderStatements(table, probe_.columns(table), script().columns(table)))
            alter(sql, report_.moved);
}

void SchemaUpgrade::run()
{
    report_ = {};
    extended_.clear();
    UpgradingFlag flag;
    try {
        upgradeStructure();
        repairSexLetters();
        purgeEmptyPrescriptions();
        finishStatement();
    } catch (...) {
        // A change that failed is not committed by anyone later: the guard rolls it back, and logs a roll-back
        // the server refuses, while the first error goes on to the caller.
        if (dm_.CommQuTrans.isActive()) {
            db::TransactionGuard rollBack(dm_.CommQuTrans);
        }
        dm_.CommQu.close();
        throw;
    }
    registration.run(report_.service);
}

void SchemaUpgrade::upgradeStructure()
{
    const QString commonData = QStringLiteral("COMMONDATA");
    addColumn(commonData, QStringLiteral("OLD_USER"));
    addColumn(commonData, QStringLiteral("STOPSHOW_NASTR"));
    // The date of the maker's ICD-10 list in force, written by the code-list update.
    addColumn(commonData, QStringLiteral("MKB_VER"));
    // The diagnoses' names as the ICD-10 list publishes them, the longest whole.
    if (const QString widen = diagnosisNamesWidening(probe_); !widen.isEmpty()) alter(widen);
    // A VAT number whole ("BG" and ten digits), where an older database kept ten characters.
    if (const QString widen = columnWidening(probe_, script(), QStringLiteral("REPORTDATA"), QStringLiteral("DAN_NUM"));
        !widen.isEmpty())
        alter(widen);

    // The new tables are checked object by object: a run that ended half-way (another workstation holding
    // PATIENT while its key was added, a power cut) is completed by the next one instead of failing on the
    // generator it already made, or leaving a table without its key or numbering. The keys to other tables
    // therefore go in on their own after the table.
    const QString pathValues = QStringLiteral("PATHVALUES");
    ensureGenerator(QStringLiteral("GEN_PATHVALUES"));
    ensureTable(pathValues);
    ensureForeignKey(pathValues, QStringLiteral("PATIENT_ID"));
    ensureTrigger(QStringLiteral("PATHVALUESTRIG"));
    // One row per patient and date, so that two workstations saving one date never make two rows. A database
    // that already holds two rows of one date keeps going without the key (the save updates the newer of them)
    // until the rows are merged; every later run looks again.
    const QString oneRowADate = QStringLiteral("UQ_PATHVALUES_PATIENT_DATE");
    if (!probe_.index(oneRowADate)) {
        finishStatement();
        // The key counts two rows of one patient without a date as two of one date.
        dm_.CommonQuery(QStringLiteral("SELECT FIRST 1 PATIENT_ID AS ANS1 FROM PATHVALUES WHERE PATIENT_ID IS NOT NULL "
                                       "OR OBSERV_DATA IS NOT NULL GROUP BY PATIENT_ID, OBSERV_DATA HAVING COUNT(*) > 1"));
        const bool duplicates = !dm_.CommQu.eof();
        finishStatement();
        if (duplicates) report_.skipped << oneRowADate + QStringLiteral(": two rows of one patient and date");
        else alter(script().index(oneRowADate));
    }

    // One typical examination per diagnosis; a database holding two of one diagnosis keeps going without the key
    // (the window shows the older of them) until the practice removes one; every later run looks again.
    const QString oneTemplate = QStringLiteral("UQ_TIPIC_DIAG_MKB");
    if (probe_.table(QStringLiteral("TIPIC_DIAG")) && !probe_.index(oneTemplate)) {
        finishStatement();
        dm_.CommonQuery(QStringLiteral("SELECT FIRST 1 MKB_ID AS ANS1 FROM TIPIC_DIAG WHERE MKB_ID IS NOT NULL "
                                       "GROUP BY MKB_ID HAVING COUNT(*) > 1"));
        const bool duplicates = !dm_.CommQu.eof();
        finishStatement();
        if (duplicates) report_.skipped << oneTemplate + QStringLiteral(": two templates of one diagnosis");
        else alter(script().index(oneTemplate));
    }

    ensureGenerator(QStringLiteral("GEN_CLINICPROC"));
    ensureTable(QStringLiteral("CLINIC_PROCED"));
    ensureTrigger(QStringLiteral("CLINICPROCTRIG"));

    // The typical sets of laboratory tests that the lab-test referral applies.
    ensureGenerator(QStringLiteral("GEN_TIPIZ_OBSEV_ID"));
    ensureTable(QStringLiteral("TIPIZ_OBSEV"));
    ensureTrigger(QStringLiteral("TIPIZ_OBSEV_BI"));
    // A database made before the lab-test referral types and the kinds of disease of the received referral blanks
    // ("3" and "3A": the same ten kinds; "6": the commission reasons) shipped with it gets them, group by group,
    // so the referrals can be typed. A group that has any row is left as the practice keeps it.
    if (probe_.table(QStringLiteral("VISIT_TYPE"))) {
        // Which groups have rows, asked once and only read: a database that has them all writes nothing.
        QSet<int> present;
        {
            db::Transaction tra(dm_.SanvoroDB, db::TransactionParams::report());
            db::Query q(dm_.SanvoroDB, tra);
            q.setSql(QStringLiteral("SELECT DISTINCT ACTIVE_CODE FROM VISIT_TYPE WHERE ACTIVE_CODE BETWEEN 1 AND 4"));
            q.open();
            for (; !q.eof(); q.next()) present.insert(q.field(0).toInt());
        }
        const auto addGroup = [this, &present](int group, const Activity* first, const Activity* last, const QString& what) {
            if (present.contains(group)) return;
            for (const Activity* t = first; t != last; ++t)
                change(QStringLiteral("INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES (?, ?, ?)"),
                       {QString::fromUtf8(t->code), QString::fromUtf8(t->name), group});
            report_.changes << what;
        };
        addGroup(1, std::begin(kLabReferralTypes), std::end(kLabReferralTypes),
                 QStringLiteral("VISIT_TYPE lab-test referral types added"));
        addGroup(2, std::begin(kLabReferralTypes), std::end(kLabReferralTypes),
                 QStringLiteral("VISIT_TYPE kinds of the referral blank 3 added"));
        addGroup(3, std::begin(kLabReferralTypes), std::end(kLabReferralTypes),
                 QStringLiteral("VISIT_TYPE kinds of the referral blank 3A added"));
        addGroup(4, std::begin(kCommissionVisitTypes), std::end(kCommissionVisitTypes),
                 QStringLiteral("VISIT_TYPE kinds of the referral blank 6 added"));
    }

    // The waiting list of the examination window.
    ensureGenerator(QStringLiteral("GEN_RESERVT_ID"));
    ensureTable(QStringLiteral("RESERVT"));
    ensureTrigger(QStringLiteral("RESERVT_BI"));

    // The risk-group register of the questionnaire card.
    ensureGenerator(QStringLiteral("GEN_RISKREG_ID"));
    ensureTable(QStringLiteral("RISKREG"));
    ensureTrigger(QStringLiteral("RISKREG_BI"));

    // Examinations may not be kept in this database yet; then there is nothing to link to the talons.
    const QString examinations = QStringLiteral("AMBULATLIST");
    const bool hasExaminations = probe_.table(examinations);
    if (!hasExaminations) {
        report_.skipped << QStringLiteral("AMBULATLIST.CLINICPROCED_ID and the activity list");
    } else {
        const QString link = QStringLiteral("CLINICPROCED_ID");
        bool linked = addColumn(examinations, link);
        if (!probe_.foreignKey(examinations, link)) {
            alter(script().foreignKey(examinations, link));
            linked = true;
        }
        // The activity list belongs to the run that links examinations to talons.
        if (linked) writeActivityList();
        // Slots 7 to 9 name their prescriptions as firmly as slots 1 to 6, so that the purge of drug-less
        // prescriptions can never take one a slot still names; a key naming no prescription is let go first.
        if (probe_.table(QStringLiteral("RPFORM"))) {
            for (const char* slot : {"SEVENRC_ID", "EITHRC_ID", "NINERC_ID"}) {
                const QString column = QString::fromLatin1(slot);
                if (probe_.foreignKey(examinations, column)) continue;
                const int cleared = change(
                    QStringLiteral("Update AMBULATLIST set %1=NULL where %1 is not null and not exists "
                                   "(select 1 from RPFORM where RPFORM.RPFORM_ID=AMBULATLIST.%1)")
                        .arg(column));
                if (cleared > 0) report_.changes << QStringLiteral("AMBULATLIST.%1 naming no RPFORM cleared: %2").arg(column).arg(cleared);
                alter(script().foreignKey(examinations, column));
            }
        }
    }

    // The examinations' copy offers rely on this procedure; a database made before it lacks it.
    const QString secondList = QStringLiteral("SECOND_AMB_LIST");
    if (hasExaminations && !probe_.procedure(secondList)) alter(script().procedure(secondList));
    // The secondary visit's look-up of the primary one: the first procedure, then the second attempt.
    for (const char* name : {"LAST_AMB_LIST", "LAST_AMB_LIST_REAL"})
        if (hasExaminations && !probe_.procedure(QLatin1String(name))) alter(script().procedure(QLatin1String(name)));
    for (const IndexDef& ix : kIndexes) {
        const QString name = QString::fromLatin1(ix.name);
        if (probe_.table(QString::fromLatin1(ix.table)) && !probe_.index(name)) alter(script().index(name));
    }

    const QString sickLeave = QStringLiteral("BOLNICH_LIST");
    addColumn(sickLeave, QStringLiteral("RELATIONSHIP"));
    addColumn(sickLeave, QStringLiteral("GLEDAN_EGN"));
    addColumn(sickLeave, QStringLiteral("EGN_ENCH_GLED"));
    // An issued sick-leave sheet or prescription that no sheet names any more keeps its patient and numbers.
    for (const char* column : {"PATIENT_ID", "HOSPLIST_NUM", "BOLLNICH_OT", "BOLLNICH_DO"})
        addColumn(sickLeave, QLatin1String(column));
    if (probe_.table(sickLeave)) ensureForeignKey(sickLeave, QStringLiteral("PATIENT_ID"));
    const QString prescriptions = QStringLiteral("RPFORM");
    if (probe_.table(prescriptions)) {
        for (const char* column : {"PATIENT_ID", "REP_SER", "REP_NUM"}) addColumn(prescriptions, QLatin1String(column));
        ensureForeignKey(prescriptions, QStringLiteral("PATIENT_ID"));
    }
    // The background status check takes the patients it asked longest ago first.
    addColumn(QStringLiteral("PATIENT"), QStringLiteral("OSCHECK_TRY"));

    keepSavesApart();
    patientReadsAlongIndexes();
    // After the searched names are filled: the upgrade's own writes of every patient need no marks.
    markEveryWrite();
    oneIdentifierOnePatient();

    orderColumns();
}

void SchemaUpgrade::keepSavesApart()
{
    // The mark each save leaves on the row it writes (platform/db/SaveMark.h), by which a save whose answer was lost
    // knows its own row. Rows stored before have none: no save looks for theirs.
    for (const char* table :
         {"PATIENT", "AMBULATLIST", "RPFORM", "MEDNAPRAVL", "NAP_TO_SIMP", "NAP_TO_VSD", "CLINIC_PROCED"})
        if (probe_.table(QLatin1String(table))) addColumn(QLatin1String(table), QLatin1String(db::kSaveMarkColumn));
    // The foreigners' substitute numbers, drawn apart from the patients' keys; a number an earlier version gave from
    // the keys is passed over when the new generator reaches it.
    ensureGenerator(QStringLiteral("GEN_FOREIGNER_NUM"));
}

void SchemaUpgrade::patientReadsAlongIndexes()
{
    const QString patient = QStringLiteral("PATIENT");
    if (!probe_.table(patient)) return;
    // The first names as the examination window searches them: the column, the one function that makes a name
    // so, and the trigger that keeps the column on every write, each made on its own (a run cut short is
    // completed by the next one). The names already stored are filled before the index is made, so a database
    // with the index has every name in it; a patient another workstation holds keeps the index for the next run.
    addColumn(patient, QStringLiteral("NAME_NORM"));
    const QString normalName = QStringLiteral("NORMAL_NAME");
    if (!probe_.function(normalName)) alter(script().function(normalName));
    else keepFunctionBody(normalName);
    ensureTrigger(QStringLiteral("PATIENT_NAME_NORM"));

    QStringList missing;
    for (const char* index : kPatientIndexes)
        if (!probe_.index(QLatin1String(index))) missing << QLatin1String(index);
    if (missing.isEmpty()) return;
    const QString nameIndex = QStringLiteral("IX_PATIENT_NAME_NORM");
    const bool fill = missing.contains(nameIndex);
    // A register of more patients than a fill's step takes minutes on a busy computer: the doctor sees how far it got
    // and about how long it has to go.
    finishStatement();
    const bool large = db::scalar(dm_.SanvoroDB,
                                  QStringLiteral("SELECT COUNT(*) FROM (SELECT FIRST %1 PATIENT_ID FROM PATIENT)").arg(NormalNameBatch + 1))
                           .toInt() > NormalNameBatch;
    std::optional<RegisterWork> work;
    if (large) work.emplace(fill, int(missing.size()));
    if (fill && !fillNormalNames(work ? &*work : nullptr)) missing.removeOne(nameIndex);
    if (work) work->fillDone(int(missing.size()));
    for (const QString& index : std::as_const(missing)) {
        alter(script().index(index));
        if (work) work->indexMade();
    }
}

void SchemaUpgrade::keepFunctionBody(const QString& name)
{
    finishStatement();
    const QString create = script().function(name);
    static const QRegularExpression as(QStringLiteral("\\bAS\\b"));
    const QRegularExpressionMatch body = as.match(create);
    if (!body.hasMatch()) return;
    const auto plain = [](QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed(); };
    const QVariant stored = db::scalar(
        dm_.SanvoroDB, QStringLiteral("SELECT RDB$FUNCTION_SOURCE FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = ?"), {name});
    if (plain(stored.toString()) == plain(create.mid(body.capturedEnd()))) return;
    // The same arguments and result: whatever uses the function (a trigger) keeps it.
    alter(QStringLiteral("ALTER") + create.mid(create.indexOf(QLatin1Char(' '))));
}

bool SchemaUpgrade::fillNormalNames(RegisterWork* work)
{
    finishStatement();
    // A range of keys at a time, each committed on its own: a run cut short keeps what it filled, and the next one
    // passes over it quickly. How far it got is the share of the keys passed, between the lowest key and the
    // patients' generator (the keys the program gives).
    const QVariant lowest =
        db::scalar(dm_.SanvoroDB, QStringLiteral("SELECT FIRST 1 PATIENT_ID FROM PATIENT ORDER BY PATIENT_ID"));
    if (lowest.isNull()) return true;  // no patient yet
    const qint64 low = lowest.toLongLong();
    const qint64 high = std::max(low + 1, db::scalar(dm_.SanvoroDB,
                                                     QStringLiteral("SELECT GEN_ID(GEN_PATIENT_ID, 0) FROM RDB$DATABASE"))
                                              .toLongLong());
    constexpr qint64 lastKey = std::numeric_limits<qint32>::max();
    int filled = 0;
    bool busy = false;
    for (qint64 from = low; from <= lastKey;) {
        // From the next key there is: the keys may lie far apart.
        const QVariant first = db::scalar(
            dm_.SanvoroDB, QStringLiteral("SELECT FIRST 1 PATIENT_ID FROM PATIENT WHERE PATIENT_ID >= ? ORDER BY PATIENT_ID"),
            {from});
        if (first.isNull()) break;
        const qint64 to = std::min(first.toLongLong() + NormalNameBatch - 1, lastKey);
        try {
            filled += change(QStringLiteral("UPDATE PATIENT SET NAME_NORM = NORMAL_NAME(NAME) WHERE PATIENT_ID BETWEEN ? "
                                            "AND ? AND NAME IS NOT NULL AND NAME_NORM IS NULL"),
                             {first, to});
        } catch (const db::DbError& e) {
            if (!e.isLockConflict()) throw;
            // A patient of the range is being saved on another workstation: the range is left to the next run.
            if (dm_.CommQuTrans.isActive()) dm_.CommQuTrans.rollback();
            busy = true;
        }
        from = to + 1;
        if (work) work->filled(double(std::min(from, high) - low) / double(high - low));
    }
    report_.changes << QStringLiteral("PATIENT.NAME_NORM filled: %1").arg(filled);
    if (busy) report_.changes << QStringLiteral("PATIENT.NAME_NORM busy");
    return !busy;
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
    // Sex was at times typed with the Latin M; the program reads the Cyrillic one. The condition is the
    // expression of IX_PATIENT_LATIN_SEX as it stands, so that only the rows to mend are read, and a practice
    // without any writes nothing.
    const QString latinM = QStringLiteral("IIF(SEX = 'M', 1, NULL) = 1");
    finishStatement();
    if (!db::exists(dm_.SanvoroDB, QStringLiteral("SELECT FIRST 1 1 FROM PATIENT WHERE ") + latinM)) return;
    const int rows = change(QStringLiteral("Update PATIENT SET SEX=? Where ") + latinM, {QStringLiteral("М")});
    if (rows > 0) report_.changes << QStringLiteral("PATIENT.SEX Latin M made Cyrillic: %1").arg(rows);
}

void SchemaUpgrade::purgeEmptyPrescriptions()
{
    if (!probe_.table(QStringLiteral("RPFORM"))) {
        report_.skipped << QStringLiteral("empty prescriptions");
        return;
    }
    const bool examinations = probe_.table(QStringLiteral("AMBULATLIST"));

    // The expression of IX_RPFORM_NO_DRUG as it stands: the prescriptions without a drug line are found through
    // the index, however many prescriptions the practice has written.
    QVariantList keys;
    {
        // Only read: a practice without such prescriptions writes nothing here.
        db::Transaction tra(dm_.SanvoroDB, db::TransactionParams::report());
        db::Query q(dm_.SanvoroDB, tra);
        q.setSql(QStringLiteral(
            "Select RPFORM_ID from rpform where IIF(MED1_ID IS NULL AND MED2_ID IS NULL AND MED3_ID IS NULL, 1, NULL) = 1"));
        q.open();
        for (; !q.eof() && keys.size() < EmptyPrescriptionBatch; q.next()) keys << q.field(0);
    }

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
