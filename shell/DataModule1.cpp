#include "shell/DataModule1.h"

#include <QDateTime>

#include "platform/core/Settings.h"
#include "platform/net/SmtpClient.h"
#include "platform/office/ActiveExports.h"
#include "platform/os/NetworkProbe.h"
#include "platform/text/Formats.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/ConnectionNotice.h"
#include "shell/ErrorLog.h"

namespace quorvel {

namespace {

const QString kCaption = QStringLiteral("Внимание");
const QString kCaptionBang = QStringLiteral("Внимание!");
const QString kRepeated = QStringLiteral("Въведеният код се повтаря!");

struct TableEvents {
    const char* key;       // key field set to 0 when a new row starts; null for none
    const char* postError;  // message for a repeated code; null for none
    const char* deleteError;
};

void wire(db::Table& t, const TableEvents& ev)
{
    if (ev.key) {
        const QString key = QString::fromLatin1(ev.key);
        t.afterInsert = [key](db::Table& table) { table.setValue(key, 0); };
    }
    if (ev.postError) {
        const QString msg = QString::fromUtf8(ev.postError);
        t.onPostError = [msg](db::Table&, const db::DbError& e) {
            // The database's unique key raises the repeat; anything else is told as what it is.
            ui::showMessage(kCaption, e.isUniqueViolation() ? msg : QStringLiteral("Грешка при запис: ") + e.message());
        };
    }
    if (ev.deleteError) {
        const QString msg = QString::fromUtf8(ev.deleteError);
        t.onDeleteError = [msg](db::Table&, const db::DbError& e) {
            ui::showMessage(kCaption, e.isForeignKeyViolation() ? msg : QStringLiteral("Грешка при изтриване: ") + e.message());
        };
    }
}

}  // namespace

bool statementChangesData(const QString& sql)
{
    return sql.contains(QLatin1String("UPDATE"), Qt::CaseInsensitive) || sql.contains(QLatin1String("INSERT"), Qt::CaseInsensitive) ||
           sql.contains(QLatin1String("DELETE"), Qt::CaseInsensitive);
}

TDataModule1::TDataModule1(QObject* parent)
    : QObject(parent),
      SanvoroTransaction(SanvoroDB),
      CommQuTrans(SanvoroDB),
      PatientTran(SanvoroDB),
      DocTrans(SanvoroDB),
      TipDiagTran(SanvoroDB),
      ObshCodeTrans(SanvoroDB),
      MKBMedTran(SanvoroDB),
      DocMedTran(SanvoroDB),
      DocMddTran(SanvoroDB),
      DispTrans(SanvoroDB),
      NetTrans(SanvoroDB),
      NastrCommit(SanvoroDB),
      CutLKKTrans(SanvoroDB),
      BolnichTrans(SanvoroDB),
      SecuTrans(SanvoroDB),
      QuGenTran(SanvoroDB, db::TransactionParams::report()),
      CommQu(SanvoroDB, CommQuTrans),
      QuGenQu(SanvoroDB, QuGenTran),
      SecurityQu(SanvoroDB, SecuTrans),
      FirsTempQu(SanvoroDB, SanvoroTransaction),
      SecTempQu(SanvoroDB, SanvoroTransaction),
      MedPrQu(SanvoroDB, SanvoroTransaction),
      RZOKCodes(SanvoroDB, SanvoroTransaction, "RZOKCODES", "RZOK_ID"),
      MedicineList(SanvoroDB, SanvoroTransaction, "MEDLIST", "MED_ID"),
      Patient(SanvoroDB, PatientTran, "PATIENT", "PATIENT_ID"),
      Doctors(SanvoroDB, DocTrans, "DOCTORS", "PROFF_ID"),
      Users(SanvoroDB, SanvoroTransaction, "USERS", "USER_ID"),
      CommProg(SanvoroDB, SanvoroTransaction, "CODECOMMONPROGRAMS", "COMMPROG_ID"),
      ImmunCodes(SanvoroDB, SanvoroTransaction, "CODEIMMUNIZATIONS", "IMMUNPROG_ID"),
      SIMP(SanvoroDB, SanvoroTransaction, "CODEDOCTORS", "DOCT_ID"),
      Dentists(SanvoroDB, SanvoroTransaction, "CODEDENTISTS", "DENTIST_ID"),
      ObservPack(SanvoroDB, SanvoroTransaction, "CODEOBSERVPACKET", "OBSERV_ID"),
      ObProgCodes(SanvoroDB, SanvoroTransaction, "CODESPECIALPROGRAMS", "SPECIALPROG_ID"),
      Periods(SanvoroDB, SanvoroTransaction, "PERIODS", "PERIOD_ID"),
      Counters(SanvoroDB, SanvoroTransaction, "COUNTERS"),
      CodeProced(SanvoroDB, SanvoroTransaction, "CODEPROCEDURE", "PROCEDURE_ID"),
      HeltReg(SanvoroDB, SanvoroTransaction, "HEALTREGCODES", "HELT_REG_ID"),
      SecParam(SanvoroDB, SanvoroTransaction, "SECPARAM"),
      OtchParam(SanvoroDB, SanvoroTransaction, "REPORTDATA", "RPDAT_ID"),
      MKBCode(SanvoroDB, SanvoroTransaction, "MKB_CODE", "MKB_ID"),
      MKBGroup(SanvoroDB, SanvoroTransaction, "MKB_GROUP", "GROUP_ID"),
      TipDiag(SanvoroDB, TipDiagTran, "TIPIC_DIAG", "TIP_ID"),
      ObshCode(SanvoroDB, ObshCodeTrans, "OBSHINACODES", "OBSHINA_ID"),
      MkbMed(SanvoroDB, SanvoroTransaction, "MKB_MED_RELATION"),
      DoctCode(SanvoroDB, SanvoroTransaction, "CODEDOCTORS", "DOCT_ID"),
      DoctMed(SanvoroDB, DocMedTran, "MED_DOC_RELATION"),
      DocMDDRel(SanvoroDB, DocMddTran, "MDD_DOC_RELATION"),
      SubMDD(SanvoroDB, SanvoroTransaction, "SUB_OBS_CODE"),
      DispansRelation(SanvoroDB, DispTrans, "MKB_DISPANS_RELATION"),
      NetworkTable(SanvoroDB, NetTrans, "NETWORK_DB"),
      VSDCode(SanvoroDB, SanvoroTransaction, "VSD_CODE"),
      CutLKKTab(SanvoroDB, CutLKKTrans, "CUT_TALON_LKK", "TALON_ID"),
      BolnichenTab(SanvoroDB, SanvoroTransaction, "BOLNICH_LIST", "BOLNICHEN_ID"),
      Nastroiki(SanvoroDB, NastrCommit, "COMMONDATA"),
      CommIBTable(SanvoroDB, SanvoroTransaction, QString())
{
    setObjectName(QStringLiteral("DataModule1"));
    installConnectionLog();
    wireTables();
}

TDataModule1::~TDataModule1() = default;

void TDataModule1::wireTables()
{
    MedicineList.setFilter(QStringLiteral("ACTIVE_MED='Д'"));
    ObservPack.setFilter(QStringLiteral("ENABLED_YN='Д'"));
    SubMDD.setFilter(QStringLiteral("ENABLED_YN='Д'"));

    wire(RZOKCodes, {"RZOK_ID", nullptr, "Не е възможно да бъде изтрит код, който е използван в документи!"});
    wire(MedicineList, {"MED_ID", nullptr, "Въведеното лекарство вече е използвано в рецепта. Не може да го изтриете!"});
    wire(Doctors, {"PROFF_ID", nullptr, nullptr});
    wire(Users, {"USER_ID", nullptr, "Не може да премахнете този потребител! Той има вече създадени документи!"});
    wire(CommProg, {"COMMPROG_ID", "Въведеният код се повтаря!", "Въведеният код е вече използван в документ. Не може да го изтриете!"});
    wire(ImmunCodes, {"IMMUNPROG_ID", "Въведеният код се повтаря!",
                      "Въведеният код вече се използва в документ, затова не може да бъде изтрит!"});
    wire(SIMP, {"DOCT_ID", "Въведеният код се повтаря!", "Кодът вече се използва в документ, затова не може да бъде изтрит!"});
    wire(Dentists, {"DENTIST_ID", "Въведеният код се повтаря!", "Въведеният код е използван в документ. Не може да го изтриете!"});
    wire(ObservPack, {"OBSERV_ID", "Въведеният код се повтаря!", "Въведеният код е вече използван в документ. Не може да го изтриете!"});
    wire(ObProgCodes, {"SPECIALPROG_ID", "МКБ кодът не трябва да се повтаря!",
                       "МКБ кодът вече се използва в документ, затова не може да бъде изтрит!"});
    wire(CodeProced, {"PROCEDURE_ID", "Въведеният код се повтаря!", "Въведеният код е вече използван в документ. Не може да го изтриете!"});
    wire(HeltReg, {"HELT_REG_ID", nullptr, "Въведеният код е вече използван в документ. Не може да го изтриете!"});
    wire(OtchParam, {"RPDAT_ID", nullptr, nullptr});
    wire(MKBCode, {"MKB_ID", nullptr, nullptr});
    wire(MKBGroup, {"GROUP_ID", nullptr, "Не може да изтриете група, която се използва!"});
    wire(TipDiag, {"TIP_ID", nullptr, nullptr});
    wire(ObshCode, {"OBSHINA_ID", nullptr, nullptr});
    wire(CutLKKTab, {"TALON_ID", nullptr, nullptr});
    wire(BolnichenTab, {"BOLNICHEN_ID", nullptr, nullptr});

    // The patient card edits one patient: it reads that patient's row by its key, never the whole register.
    Patient.setKeyed(true);
    // A new patient starts insured, with the personal number taken as given, and without a sex: the personal number
    // gives it, or the doctor chooses it (the card does not store a patient without one).
    Patient.afterInsert = [](db::Table& t) {
        t.setValue(QStringLiteral("PATIENT_ID"), 0);
        t.setValue(QStringLiteral("ZOSL"), 1);
        t.setValue(QStringLiteral("EGN_ENCH"), 0);
        t.setValue(QStringLiteral("NO_EGN"), 0);
        t.setValue(QStringLiteral("PARENT_EGN_ENCH"), 0);
    };

    // The drug protocols dated from :BegDate to :EndDate, each with the examination that issued it (as its first
    // or as its second protocol), the patient, the first drug and the diagnosis.
    MedPrQu.setSql(QStringLiteral(
        "SELECT p.EGN, p.NAME, p.SECOND_NAME, p.FAMILI_NAME, a.AMBULATLIST_NUM, a.OBSERV_DATA, m.PROT_NUM,"
        " l.NZOK_COD, l.SELL_NAME, k.MKB_CODE"
        " FROM MED_PROT m"
        " JOIN AMBULATLIST a ON a.MED_PROTOK = m.PROT_ID OR a.MED_PROTOK2 = m.PROT_ID"
        " JOIN PATIENT p ON p.PATIENT_ID = a.PATIENT_ID"
        " JOIN MEDLIST l ON l.MED_ID = m.MED1_ID"
        " JOIN MKB_CODE k ON k.MKB_ID = m.DIAG_ID"
        " WHERE m.PROT_DATE BETWEEN :BegDate AND :EndDate"
        " ORDER BY m.PROT_DATE, m.PROT_ID, a.AMBULLIST_ID"));
}

void TDataModule1::connectDatabase(const QString& path, int connectTimeoutSeconds)
{
    db::ConnectOptions account = db::ConnectOptions::fromSettings();
    account.connectTimeoutSeconds = connectTimeoutSeconds;
    SanvoroDB.connect(path, account);
    fatal_ = false;
}

bool TDataModule1::CommonQuery()
{
    // A copy: the statement must not change under the run should something it calls set the slot again.
    const QString sql = CommonVar.SqlText;
    return CommonQuery(sql, std::exchange(CommonVar.SqlParams, QVariantList()));
}

bool TDataModule1::CommonQuery(const QString& sql, const QVariantList& params) { return runShared(sql, params, nullptr); }

bool TDataModule1::runShared(const QString& sql, const QVariantList& params, bool* lockedOut)
{
    if (fatal_) {
        // The program is on its way out: nothing more reaches the database.
        CommQu.close();
        return false;
    }

    auto run = [&] {
        if (CommQuTrans.isActive()) CommQuTrans.commit();  // also closes the previous result
        CommQu.close();
        CommQu.setSql(sql);
        CommQu.setParams(params);
        CommQu.open();
    };

    if (CommonVar.SchemaUpgrading) {
        run();  // the upgrade learns of missing columns and tables from the errors themselves
        return true;
    }

    const bool changes = statementChangesData(sql);
    try {
        run();
        if (changes) {
            // Every change is committed on its own at once; a RETURNING row stays readable after the commit.
            CommQu.bufferAll();
            CommQuTrans.commit();
        }
    } catch (const db::DbError& e) {
        if (!e.isServerError()) throw;
        if (lockedOut && e.isLockConflict()) {
            // Another workstation holds the row: nothing of the statement stays, and the caller decides.
            CommQu.close();
            try {
                CommQuTrans.rollback();
            } catch (const db::DbError&) {
            }
            *lockedOut = true;
            lockReason_ = e.engineText().trimmed();
            return false;
        }
        if (e.isConnectionLost()) {
            // The server is away (the data layer has tried to attach again): the program goes on with what is
            // typed in its windows, and the next statement attaches again once the server is back.
            ErrorLocalRegistr(QStringLiteral("Грешка в SQL : ") + sql);
            tellConnectionLost(e);
            return false;
        }
        fatalPath(sql);
        return false;
    }
    return true;
}

void TDataModule1::fatalPath(const QString& sql)
{
    fatal_ = true;
    ui::showMessage(kCaptionBang, QString::fromUtf8(kConnectionLostText));
    if (lanError) lanError();
    else appendLanErrorLine();
    // The statement's text is logged and mailed; its values are bound parameters and are never written anywhere.
    const QString entry = QStringLiteral("Грешка в SQL : ") + sql;
    ErrorLocalRegistr(entry);
    SendErrorByEmail(entry);
    try {
        CommQu.close();
        SanvoroDB.forceClose();
        CloseLocal();
        CommonVar.CloseCount = 9;
        CommonVar.CloseArmed = false;
        if (closeMainWindow) closeMainWindow();
    } catch (...) {
    }
}

void TDataModule1::ErrorLocalRegistr(const QString& text) { appendErrorEntry(text); }

void TDataModule1::SendErrorByEmail(const QString& text)
{
    if (!HasInternet()) return;
    net::SmtpSettings s;
    s.host = Settings::text(Settings::SmtpHost);
    s.port = Settings::number(Settings::SmtpPort, 25);
    s.user = Settings::text(Settings::SmtpUser);
    s.password = Settings::text(Settings::SmtpPassword);
    s.caFile = Settings::text(Settings::SupportCaFile).trimmed();
    const QString address = Settings::text(Settings::SupportAddress);
    if (s.host.isEmpty() || address.isEmpty()) return;  // no support channel configured on this installation
    const QDateTime now = QDateTime::currentDateTime();
    net::MailMessage m;
    m.from = address;
    m.to = QStringList{address};
    m.body = text::shortDate(now.date()) + QLatin1Char(' ') + text::longTime(now.time()) + QStringLiteral("\r\n") +
             CommonVar.DoctorUin + QStringLiteral(" Error when executing SQL:  ") + QStringLiteral("\r\n") + text;
    net::SmtpClient(s).send(m);  // a mail that cannot be sent is dropped
}

bool TDataModule1::HasInternet()
{
    online_ = os::NetworkProbe::isOnline();
    return online_;
}

void TDataModule1::CloseLocal() { Q_EMIT closeLocalRequested(); }

namespace {
bool officeRunning(office::ExportKind kind, const QString& product)
{
    if (!office::exportRunning(kind)) return false;
    ui::showMessage(kCaption, QStringLiteral("В компютъра има стартирано копие на %1. Спрете го и повторете отчета. Ако не "
                                             "виждате стартирано копие, можете да го спрете от системния монитор "
                                             "(диспечера на задачите). Ако не знаете как, спрете програмата и "
                                             "рестартирайте компютъра!")
                                  .arg(product));
    return true;
}
}  // namespace

bool TDataModule1::ExcelRun() { return officeRunning(office::ExportKind::Workbook, QStringLiteral("MS Excel")); }
bool TDataModule1::WordRun() { return officeRunning(office::ExportKind::Document, QStringLiteral("MS Word")); }

}  // namespace quorvel
