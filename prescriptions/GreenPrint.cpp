#include "prescriptions/GreenPrint.h"

#include <QDate>

#include "examination/DocumentPrint.h"
#include "examination/ExamWindow.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/report/ReportPainter.h"
#include "platform/text/Age.h"
#include "platform/ui/Messages.h"
#include "prescriptions/PrescriptionPrint.h"
#include "prescriptions/ReceptReport.h"
#include "shell/CommonVar.h"
#include "shell/CommonVarHelpers.h"
#include "shell/DataModule1.h"

namespace quorvel::greenprint {

const QString kNotCreated = QStringLiteral("Зелена рецепта не е създадена!");
const QString kNoSheetDate = QStringLiteral("Липсва дата на амбулаторния лист!");

namespace {

const QString kAttention = QStringLiteral("Внимание");
const QString kAttentionMark = QStringLiteral("Внимание!");

bool empty(const QVariant& v) { return v.isNull() || v.toString().trimmed().isEmpty(); }
QString spaced(const QVariant& v) { return empty(v) ? QString() : SpaceOut1(v.toString().trimmed()); }

// The labels of drugs 1 to 3: name, packages, dosage and days, the "да" and "не" boxes, the strike-out.
struct DrugLabels {
    const char *name, *packs, *dosage, *yes, *no, *strike;
};
constexpr DrugLabels kDrugs[3] = {
    {"QRLabel16", "QRLabel17", "QRLabel18", "QRLabel14", "QRLabel15", "QRImage2"},
    {"QRLabel21", "QRLabel22", "QRLabel23", "QRLabel24", "QRLabel25", "QRImage1"},
    {"QRLabel30", "QRLabel31", "QRLabel32", "QRLabel33", "QRLabel34", "QRImage3"},
};

}  // namespace

namespace {

// The columns of the one statement, each with the map it goes to; the doctor's family name is aliased apart
// from the patient's.
struct Column {
    int group;  // 0 sheet, 1 patient, 2 doctor, 3 green
    const char* select;
    const char* name;
};
constexpr Column kColumns[] = {
    {0, "A.AMBULATLIST_NUM", "AMBULATLIST_NUM"}, {0, "A.OBSERV_DATA", "OBSERV_DATA"},
    {1, "P.NAME", "NAME"}, {1, "P.SECOND_NAME", "SECOND_NAME"}, {1, "P.FAMILI_NAME", "FAMILI_NAME"},
    {1, "P.EGN", "EGN"}, {1, "P.BORN_DATE", "BORN_DATE"}, {1, "P.TOWN", "TOWN"}, {1, "P.STREET", "STREET"},
    {1, "P.STREET_NUM", "STREET_NUM"}, {1, "P.HOUSE_COMPLEX", "HOUSE_COMPLEX"}, {1, "P.BLOK", "BLOK"},
    {1, "P.ENTRANCE", "ENTRANCE"}, {1, "P.FLOOR", "FLOOR"}, {1, "P.APARTMENT", "APARTMENT"},
    {2, "D.UNIC_DOC_ID", "UNIC_DOC_ID"}, {2, "D.ZAM_DOC_UIN", "ZAM_DOC_UIN"}, {2, "D.SEC_DOCNAME", "SEC_DOCNAME"},
    {2, "D.FIRST_NAME", "FIRST_NAME"}, {2, "D.FAMILI_NAME", "FAMILI_NAME"}, {2, "D.REG_PROFF_NUM", "REG_PROFF_NUM"},
    {2, "D.PHONE", "PHONE"},
    {3, "G.GRREP_ID", "GRREP_ID"}, {3, "G.MEDECINE1", "MEDECINE1"}, {3, "G.MEDECINE2", "MEDECINE2"},
    {3, "G.MEDECINE3", "MEDECINE3"}, {3, "G.PACK1", "PACK1"}, {3, "G.PACK2", "PACK2"}, {3, "G.PACK3", "PACK3"},
    {3, "G.SIGNATURE1", "SIGNATURE1"}, {3, "G.SIGNATURE2", "SIGNATURE2"}, {3, "G.SIGNATURE3", "SIGNATURE3"},
    {3, "G.NUMDAYS1", "NUMDAYS1"}, {3, "G.NUMDAYS2", "NUMDAYS2"}, {3, "G.NUMDAYS3", "NUMDAYS3"},
    {3, "G.GENER_ZAM1", "GENER_ZAM1"}, {3, "G.GENER_ZAM2", "GENER_ZAM2"}, {3, "G.GENER_ZAM3", "GENER_ZAM3"},
    {3, "K.MKB_CODE", "MKB_CODE"},
};

}  // namespace

QString readStatement()
{
    QStringList select;
    for (const Column& c : kColumns) select << QLatin1String(c.select);
    return QStringLiteral("SELECT %1 FROM AMBULATLIST A LEFT JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID "
                          "LEFT JOIN DOCTORS D ON D.PROFF_ID = A.DOC_ID "
                          "LEFT JOIN GREENRECEPT G ON G.GRREP_ID = A.GREENRP_ID "
                          "LEFT JOIN MKB_CODE K ON K.MKB_ID = G.MKB_ID WHERE A.AMBULLIST_ID = ?")
        .arg(select.join(QStringLiteral(", ")));
}

GreenData read(db::Database& database, int sheetId)
{
    static const QString sql = readStatement();
    GreenData d;
    db::Transaction tra(database, db::TransactionParams::snapshotReport());
    const QVariantList row = db::firstRowValues(tra, sql, {sheetId});
    if (row.size() != int(std::size(kColumns))) return d;  // no such sheet
    QVariantMap* groups[] = {&d.sheet, &d.patient, &d.doctor, &d.green};
    for (size_t i = 0; i < std::size(kColumns); ++i)
        groups[kColumns[i].group]->insert(QLatin1String(kColumns[i].name), row[int(i)]);
    // A row that is not there reads as no row at all.
    if (d.green.value(QStringLiteral("GRREP_ID")).isNull()) d.green.clear();
    if (row[2].isNull() && row[5].isNull()) d.patient.clear();
    return d;
}

std::unique_ptr<report::ReportForm> fillForm(const GreenData& data, bool substituteDoctor)
{
    // A fresh copy of the pristine layout: every label with its design text, every element with its design switch.
    static const TGreenReport pristine;
    auto form = std::make_unique<report::ReportForm>(pristine.form());
    report::ReportForm& f = *form;
    const auto set = [&](const char* n, const QString& t) { f.setText(QLatin1String(n), t); };
    const auto col = [](const QVariantMap& m, const char* c) { return m.value(QLatin1String(c)); };

    // The examination's date; without one the boxes stay empty, never the layout's zeros.
    const QDate date = col(data.sheet, "OBSERV_DATA").toDate();
    if (!date.isValid()) ui::showMessage(kAttentionMark, kNoSheetDate);
    set("QRLabel36", date.isValid() ? SpaceOut1(date.toString(QStringLiteral("dd"))) : QString());
    set("QRLabel37", date.isValid() ? SpaceOut1(date.toString(QStringLiteral("MM"))) : QString());
    set("QRLabel38", date.isValid() ? SpaceOut1(QString::number(date.year()).rightJustified(4, u'0')) : QString());

    const QVariantMap& p = data.patient;
    set("QRLabel40", prescriptionprint::patientNames(p));
    set("QRLabel43", col(p, "TOWN").toString());
    const QVariant egn = col(p, "EGN");
    set("QRLabel44", spaced(egn));
    set("QRLabel45", prescriptionprint::patientAddress(p));
    // Completed years on the examination's date; nothing without a personal number, a stop without a birth date.
    QString age;
    if (!empty(egn)) {
        const QDate born = col(p, "BORN_DATE").toDate();
        if (!born.isValid()) {
            ui::showMessage(kAttention, prescriptionprint::kBadBirthDate);
            return nullptr;
        }
        if (const auto years = text::completedYears(born, date)) age = SpaceOut1(QString::number(*years));
    }
    set("QRLabel42", age);

    const QVariantMap& d = data.doctor;
    if (substituteDoctor) {
        set("QRLabel53", spaced(col(d, "ZAM_DOC_UIN")));
        if (empty(col(d, "ZAM_DOC_UIN")))
            ui::showMessage(kAttentionMark, QStringLiteral("Не е въведен УИН на заместващия лекар!"));
        set("QRLabel46", col(d, "SEC_DOCNAME").toString());
        if (empty(col(d, "SEC_DOCNAME")))
            ui::showMessage(kAttentionMark, QStringLiteral("Не е въведено името на заместващия лекар!"));
        set("QRLabel47", QString());
    } else {
        set("QRLabel53", spaced(col(d, "UNIC_DOC_ID")));
        set("QRLabel46", col(d, "FIRST_NAME").toString());
        set("QRLabel47", col(d, "FAMILI_NAME").toString());
    }
    set("QRLabel48", col(d, "PHONE").toString());
    set("QRLabel5", spaced(col(d, "REG_PROFF_NUM")));

    const QVariantMap& g = data.green;
    set("QRLabel12", spaced(col(g, "MKB_CODE")));
    for (int k = 0; k < 3; ++k) {
        const DrugLabels& L = kDrugs[k];
        const auto column = [&](const char* stem) { return g.value(QLatin1String(stem) + QString::number(k + 1)); };
        const QString name = column("MEDECINE").toString();
        set(L.name, name);
        f.setEnabled(QLatin1String(L.strike), name.trimmed().isEmpty());
        set(L.packs, column("PACK").toString());
        // The days follow the dosage only: "1x1 за 30 (тридесет) дни".
        QString dosage = column("SIGNATURE").toString();
        const QVariant days = column("NUMDAYS");
        if (!dosage.isEmpty() && !days.isNull())
            dosage += QStringLiteral(" за %1 (%2) дни").arg(days.toInt()).arg(NumberToWords(days.toInt()));
        set(L.dosage, dosage);
        const QVariant generic = column("GENER_ZAM");
        const bool yes = !generic.isNull() && generic.toInt() == 1;
        const bool no = !generic.isNull() && !yes;
        set(L.yes, yes ? QStringLiteral("X") : QString());
        set(L.no, no ? QStringLiteral("X") : QString());
    }
    return form;
}

void printGreen(TMDIChild& window)
{
    if (window.fieldValue(QStringLiteral("GREENRP_ID")).isNull()) {
        ui::showMessage(kAttention, kNotCreated);
        return;
    }
    DocumentPrint print(window, DocKind::Green);
    // The link as the window shows it must be the stored one: the blank shows the stored row.
    if (!print.sheetStored(prescriptionprint::kMustSave, {QStringLiteral("GREENRP_ID")})) return;
    // A preview already open is closed; the next click builds the blank.
    if (report::ReportPainter::closePreview()) return;
    GreenData data;
    try {
        data = read(window.dataModule().SanvoroDB, window.sheetId());
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, QStringLiteral("Зелената рецепта не може да бъде прочетена от базата данни!\n%1")
                                        .arg(e.message()));
        return;
    }
    // A link to a row that is no longer there prints nothing rather than a blank struck out from top to bottom.
    if (data.green.isEmpty()) {
        ui::showMessage(kAttention, kNotCreated);
        return;
    }
    std::unique_ptr<report::ReportForm> form = fillForm(data, CommonVar.SubstituteDoctor);
    if (!form || !print.windowAlive()) return;
    print.place(*form);
    print.preview(*form);
}

}  // namespace quorvel::greenprint
