/*
 * Prints a treatment protocol on two pages: it reads the stored rows, writes them into the named
 * fields of the first page, then previews both pages in turn. printProtocol drives this. It takes
 * the keys from the examination window, has read gather everything into a ProtocolData, and passes
 * that to fill, which does no database work of its own. The second page gets no protocol data
 * here. The reading transaction is over before a preview opens, and a database error ends the
 * print before either page is built.
 */
#include "prescriptions/ProtocolPrint.h"

#include "examination/DocumentPrint.h"
#include "examination/ExamWindow.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/report/ReportForm.h"
#include "platform/text/Age.h"
#include "platform/ui/Messages.h"
#include "prescriptions/ProtocolReport.h"
#include "prescriptions/SampleMark.h"
#include "shell/CommonVar.h"
#include "shell/CommonVarHelpers.h"
#include "shell/DataModule1.h"
#include "shell/TestPrints.h"

namespace quorvel::protocolprint {

namespace {

// Blank-only text counts as empty, but a numeric 0 does not, since its text is "0"; a key of 0 is
// therefore looked up like any other.
bool isEmpty(const QVariant& v) { return !v.isValid() || v.isNull() || v.toString().trimmed().isEmpty(); }

QString text(const QVariantMap& m, const char* column)
{
    const QVariant v = m.value(QLatin1String(column));
    return isEmpty(v) ? QString() : v.toString().trimmed();
}

// An empty value returns early, so SpaceOut1 gets only trimmed text with at least one character.
QString spaced(const QVariantMap& m, const char* column)
{
    const QString t = text(m, column);
    return t.isEmpty() ? QString() : SpaceOut1(t);
}

// Ties one drug line of the protocol to the page: med is a column of the protocol row, the other
// three are field names on the form.
struct DrugFields {
    const char *med, *code, *description, *period;
};
// The index is shared: read puts the drug of entry i into drugs[i], and fill takes it from there.
// Reordering the entries moves a drug to another line of the page, while its doses stay where
// protocolFields in fill puts them.
const DrugFields kDrugs[3] = {
    {"MED1_ID", "QRLabel8", "QRLabel9", "QRDBText26"},
    {"MED2_ID", "QRLabel10", "QRLabel11", "QRDBText29"},
    {"MED3_ID", "QRLabel12", "QRLabel13", "QRDBText32"},
};

}  // namespace

ProtocolData read(db::Database& db, const QVariant& protId, const QVariant& patientId, const QVariant& doctorId)
{
    ProtocolData d;
    // All the rows are read in one transaction. A db::DbError raised here is not handled in this
    // function; printProtocol catches it and tells the doctor.
    db::Transaction tra(db, db::TransactionParams::report());
    tra.start();
    d.doctor = db::firstRow(tra, QStringLiteral("SELECT * FROM DOCTORS WHERE PROFF_ID = ?"), {doctorId});
    d.patient = db::firstRow(tra, QStringLiteral("SELECT * FROM PATIENT WHERE PATIENT_ID = ?"), {patientId});
    // A protocol without a diagnosis prints all the same; only its diagnosis stays empty.
    d.protocol = db::firstRow(tra,
                              QStringLiteral("SELECT P.*, K.MKB_CODE, K.DESEAS_NAME FROM MED_PROT P "
                                             "LEFT JOIN MKB_CODE K ON K.MKB_ID = P.DIAG_ID WHERE P.PROT_ID = ?"),
                              {protId});
    // The drug keys come from the protocol row, so that row has to be read first. A line without a
    // key runs no query and leaves its drugs entry empty.
    for (int i = 0; i < 3; ++i) {
        const QVariant med = d.protocol.value(QLatin1String(kDrugs[i].med));
        if (!isEmpty(med))
            d.drugs[i] = db::firstRow(
                tra, QStringLiteral("SELECT SELL_NAME, MED_FORM, QUANT_MED_MAT, PACK, NZOK_COD FROM MEDLIST WHERE MED_ID = ?"),
                {med});
    }
    tra.commit();
    return d;
}

// Splits an ICD code at its point for two separate fields, looking at the first five characters
// only. "J45.0" gives "J45" and "0", "I11.90" gives "I11" and "9", and "J45" gives "J45" and an
// empty second part. An empty code gives two empty parts.
std::pair<QString, QString> icdParts(const QString& code)
{
    const QString c = code.leftJustified(6, QLatin1Char(' '));
    const QString head = c.left(5);
    const int point = head.indexOf(QLatin1Char('.'));
    if (point < 0) return {head.trimmed(), QString()};
    return {head.left(point).trimmed(), head.mid(point + 1).trimmed()};
}

// Empty columns are left out together with their separator: a name, no form, "10 mg" and "30" give
// "name, 10 mg, 30".
QString drugDescription(const QVariantMap& drug)
{
    QStringList parts;
    for (const char* c : {"SELL_NAME", "MED_FORM", "QUANT_MED_MAT", "PACK"})
        if (const QString t = text(drug, c); !t.isEmpty()) parts << t;
    return parts.join(QStringLiteral(", "));
}

// Expects a newly made page. Some fields are only ever switched off here and others only switched
// on, so a page filled twice would keep states from the first protocol.
void fill(TLekProtRep& page, const ProtocolData& data, const QDate& examDate, bool substituteDoctor)
{
    report::ReportForm& f = page.form();
    const QVariantMap& p = data.patient;
    const QVariantMap& d = data.doctor;
    const QVariantMap& r = data.protocol;
    const auto set = [&f](const char* name, const QString& t) { f.setText(QLatin1String(name), t); };

    set("QRLabel1", spaced(p, "EGN"));
    set("QRLabel2", spaced(p, "LOC_RZOK"));
    set("QRLabel3", spaced(p, "HELT_REGION"));
    const char* patientFields[][2] = {{"QRDBText1", "NAME"},         {"QRDBText2", "SECOND_NAME"},
                                      {"QRDBText3", "FAMILI_NAME"},  {"QRDBText4", "TOWN"},
                                      {"QRDBText5", "STREET"},       {"QRDBText6", "STREET_NUM"},
                                      {"QRDBText7", "HOUSE_COMPLEX"}, {"QRDBText8", "BLOK"},
                                      {"QRDBText9", "ENTRANCE"},     {"QRDBText10", "FLOOR"},
                                      {"QRDBText11", "APARTMENT"},   {"QRDBText12", "SEX"}};
    for (const auto& pf : patientFields) set(pf[0], text(p, pf[1]));
    // The age is counted in completed years on the day of the examination, not on the day of
    // printing. It stays empty when either date is missing or invalid.
    QString age;
    const QDate born = p.value(QStringLiteral("BORN_DATE")).toDate();
    if (born.isValid() && examDate.isValid())
        if (const auto years = text::completedYears(born, examDate)) age = SpaceOut1(QString::number(*years));
    set("QRLabel4", age);
    set("QRLabel14", isEmpty(p.value(QStringLiteral("RP_BOOK_NUM"))) ? QString()
                                                                     : p.value(QStringLiteral("RP_BOOK_NUM")).toString());

    set("QRLabel5", spaced(d, "REG_PROFF_NUM"));
    set("QRDBText17", text(d, "PRACTIC_NAME"));
    set("QRDBText18", text(d, "ADDRESS"));
    // The substitute's name is a single column and goes whole into the first name field, so the
    // other two are cleared and switched off. The doctor's own name fills all three.
    if (substituteDoctor) {
        set("QRLabel6", spaced(d, "ZAM_DOC_UIN"));
        set("QRDBText14", text(d, "SEC_DOCNAME"));
        for (const char* n : {"QRDBText15", "QRDBText16"}) {
            set(n, QString());
            f.setEnabled(QLatin1String(n), false);
        }
    } else {
        set("QRLabel6", spaced(d, "UNIC_DOC_ID"));
        set("QRDBText14", text(d, "FIRST_NAME"));
        set("QRDBText15", text(d, "SECOND_NAME"));
        set("QRDBText16", text(d, "FAMILI_NAME"));
    }

    set("QRDBText19", text(r, "PROT_NUM"));
    set("QRDBText21", text(r, "MED_PERIOD1"));
    set("QRDBText22", text(r, "DESEAS_NAME"));
    // The texts of all three lines are set whether or not the line has a drug. MED_PERIOD1 appears
    // twice on the page, here and in QRDBText21 above.
    const char* protocolFields[][2] = {
        {"QRDBText24", "DAY_DOZE1"}, {"QRDBText25", "MONTH_DOZE1"}, {"QRDBText26", "MED_PERIOD1"}, {"QRDBText13", "TOTAL_MED_1"},
        {"QRDBText27", "DAY_DOZE2"}, {"QRDBText28", "MONTH_DOZE2"}, {"QRDBText29", "MED_PERIOD2"}, {"QRDBText33", "TOTAL_MED_2"},
        {"QRDBText30", "DAY_DOZE3"}, {"QRDBText31", "MONTH_DOZE3"}, {"QRDBText32", "MED_PERIOD3"}, {"QRDBText34", "TOTAL_MED_3"},
        {"QRDBText35", "ALL_QUALITY"}};
    for (const auto& pf : protocolFields) set(pf[0], text(r, pf[1]));

    const QDate date = r.value(QStringLiteral("PROT_DATE")).toDate();
    // The fixed dd.MM.yyyy form is what makes the cuts below valid: "05.03.2024" yields "05" from
    // position 0, "03" from 3 and "2024" from 6. An invalid date leaves the three fields empty.
    const QString dmy = date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    set("QRLabel100", dmy.isEmpty() ? QString() : SpaceOut1(dmy.mid(0, 2)));
    set("QRLabel101", dmy.isEmpty() ? QString() : SpaceOut1(dmy.mid(3, 2)));
    set("QRLabel102", dmy.isEmpty() ? QString() : SpaceOut1(dmy.mid(6, 4)));

    const QString code = text(r, "MKB_CODE");
    const auto [before, after] = icdParts(code);
    set("QRLabel104", before.isEmpty() ? QString() : SpaceOut1(before));
    set("QRLabel105", after.isEmpty() ? QString() : SpaceOut1(after));

    for (int i = 0; i < 3; ++i) {
        const DrugFields& n = kDrugs[i];
        // The test is on the key in the protocol row, the same one read uses, so a line is cleared
        // exactly when no drug was looked up for it.
        if (isEmpty(r.value(QLatin1String(n.med)))) {
            set(n.code, QString());
            set(n.description, QString());
            continue;
        }
        // Only a line with a drug switches its period field on; for an empty line the field keeps
        // the state the new page gave it.
        f.setEnabled(QLatin1String(n.period), true);
        set(n.description, drugDescription(data.drugs[i]));
        set(n.code, spaced(data.drugs[i], "NZOK_COD"));
    }
    // One mark serves the whole page, decided from the three drugs together, so it comes after the
    // loop and is passed on whether true or false.
    samplemark::show(f, samplemark::anySample(data.drugs));
}

void printProtocol(TMDIChild& window, int protocol)
{
    // Only 2 selects the second protocol of the examination; any other number means the first.
    const QVariant key = window.fieldValue(protocol == 2 ? QStringLiteral("MED_PROTOK2") : QStringLiteral("MED_PROTOK"));
    const QVariant patient = window.fieldValue(QStringLiteral("PATIENT_ID"));
    // Without a protocol key or a patient the call ends silently, with no message and no page.
    if (isEmpty(key) || isEmpty(patient)) return;
    DocumentPrint print(window, DocKind::MedProt);
    ProtocolData data;
    try {
        data = read(window.dataModule().SanvoroDB, key, patient, CommonVar.DoctorId);
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Протоколът не може да бъде прочетен от базата данни!\n") + e.message());
        return;
    }
    // Every print starts from new pages: nothing one protocol switched on shows on the next.
    TLekProtRep first;
    fill(first, data, window.fieldValue(QStringLiteral("OBSERV_DATA")).toDate(), CommonVar.SubstituteDoctor);
    print.place(first.form());
    print.preview(first.form());
    // The examination window may be gone once the first preview returns; the second page is then
    // not shown.
    if (!print.windowAlive()) return;
    TSecLekPQuR second;
    print.place(second.form());
    print.preview(second.form());
}

void registerTestPrints()
{
    // Registers only the first page's blank for test printing, as a preview; the second page is
    // not registered here.
    testprints::registerBlank(DocKind::MedProt, &TLekProtRep::blank, testprints::Output::Preview);
}

}  // namespace quorvel::protocolprint
