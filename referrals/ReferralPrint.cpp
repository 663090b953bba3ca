/*
 * Prints the referrals, the sick leave and the talon of an examination window. Each print first
 * gives way to help mode, then has the sheet checked as stored and its own conditions tested, and
 * closes an open preview, which uses up the click. After that a new report object replaces the
 * window's previous one of that kind, is filled from the database and goes to the printer or a
 * preview. The user's settings come from the shared CommonVar, and database errors end in a
 * message without a print.
 */
#include "referrals/ReferralPrint.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

#include "examination/AmbListPrint.h"
#include "examination/AmbSheet.h"
#include "examination/DocumentPrint.h"
#include "examination/ExamControls.h"
#include "examination/ExamWindow.h"
#include "platform/db/DbError.h"
#include "platform/os/NetworkProbe.h"
#include "platform/report/ReportPainter.h"
#include "platform/ui/Messages.h"
#include "referrals/ClinicProcReport.h"
#include "referrals/HospitReport.h"
#include "referrals/LKKReport.h"
#include "referrals/MedNapReport.h"
#include "referrals/SimpNapRecord.h"
#include "referrals/ReferralPrintFormat.h"
#include "referrals/SickLeaveReport.h"
#include "referrals/SimpNapReport.h"
#include "referrals/VSDNapReport.h"
#include "shell/CommonVar.h"
#include "shell/ContextHelp.h"
#include "shell/DataModule1.h"
#include "shell/Seams.h"
#include "shell/TestPrints.h"

namespace quorvel {

namespace {

const QString kAttention = QStringLiteral("Внимание");
const QString kSaveSheet = QStringLiteral("Преди да разпечатате направление, трябва да запишите амбулаторния лист!");
const QString kSaveReferral = QStringLiteral("Преди да разпечатате направление, трябва да го запишите!");
const QString kReadError = QStringLiteral("Направлението не може да бъде прочетено от базата данни!\n%1");

// Indexed by slot - 1, like the slot tables of AmbSheet, so the order here must follow the slots.
constexpr const char* kSpecialityBoxes[] = {"DBLookupComboBox15", "DBLookupComboBox16", "DBLookupComboBox19",
                                            "DBLookupComboBox21"};
constexpr const char* kHighSpecBoxes[] = {"DBLookupComboBox17", "DBLookupComboBox34"};

// The steps before a form is made: the sheet saved as the window shows it with the slot's number, the slot
// filled, no preview open. The link's key when the print may go on.
std::optional<int> readyToPrint(TMDIChild& window, const DocumentPrint& print, const AmbSheet::ReferralSlot& slot)
{
    const QString number = QLatin1String(slot.number), link = QLatin1String(slot.link);
    // Both the number and the link are handed to the check, so a value standing only in the window
    // does not get printed.
    if (!print.sheetStored(kSaveSheet, {number, link})) return std::nullopt;
    if (window.fieldValue(number).isNull() || window.fieldValue(number).toString().trimmed().isEmpty()) {
        ui::showMessage(kAttention, kSaveSheet);
        return std::nullopt;
    }
    // The test referral loads its row by the key returned here. The specialist and high-spec
    // prints use the result only as permission and load by the sheet's key.
    const QVariant id = window.fieldValue(link);
    if (id.isNull() || id.toString().trimmed().isEmpty()) {
        ui::showMessage(kAttention, kSaveReferral);
        return std::nullopt;
    }
    // A click while a preview is shown closes it; the next click prints.
    if (report::ReportPainter::closePreview()) return std::nullopt;
    return id.toInt();
}

// The window's one report of a kind: the previous one goes, the new one belongs to the window under the name.
template <class Report>
Report* freshReport(TMDIChild& window, const QString& name)
{
    // The name set below is what finds the old report on the next call; deleting a null pointer
    // does nothing. The callers close any open preview before coming here, since it may still be
    // showing the form that is deleted.
    delete window.findChild<Report*>(name, Qt::FindDirectChildrenOnly);
    auto* report = new Report(&window);
    report->setObjectName(name);
    return report;
}

}  // namespace

// Keeps the last record built by printSpecialistReferral(). An offline print or one without a row
// leaves it unchanged, so its content may belong to an earlier print.
QString SimpNapXml;

void printTestReferral(TMDIChild& window, int slot)
{
    // Slots count from 1 and the tables from 0; without this test a wrong slot would read outside
    // kTestSlots.
    if (slot < 1 || slot > 6) return;
    if (helpClick(131)) return;
    const AmbSheet::ReferralSlot& columns = AmbSheet::kTestSlots[slot - 1];
    DocumentPrint print(window, DocKind::NapObs);
    const std::optional<int> id = readyToPrint(window, print, columns);
    if (!id) return;

    auto* report = freshReport<TNapDiagRep>(window, QStringLiteral("NapF"));
    print.place(report->form());
    TNapDiagRep::Flags flags;
    flags.substituteDoctor = CommonVar.SubstituteDoctor;
    flags.resultsStrip = CommonVar.MddAnsOn;
    try {
        // The returned false is not treated as an error: if the referral's row was not found, the
        // blank is printed with its fields empty.
        report->load(window.dataModule().SanvoroDB, *id, flags);
    } catch (const db::DbError& e) {
        // The half-filled report is removed at once, so the window does not keep it under its
        // name.
        delete report;
        ui::showMessage(kAttention, kReadError.arg(e.message()));
        return;
    }
    report->NapDiagFrames();
    // Read once, so that the output and the deletion after it follow the same choice even if the
    // setting changes meanwhile.
    const bool direct = CommonVar.DirectPrint;
    print.output(report->form(), direct);
    // The report is a child of the window and goes with it, so if the window was closed during the
    // output, deleting the report here would free it twice. After a preview it stays until the
    // next print of its kind replaces it.
    if (direct && print.windowAlive()) delete report;
}

void printSpecialistReferral(TMDIChild& window, int slot)
{
    if (slot < 1 || slot > 4) return;
    if (helpClick(130)) return;
    const AmbSheet::ReferralSlot& columns = AmbSheet::kConsultationSlots[slot - 1];
    DocumentPrint print(window, DocKind::SIMPNap);
    if (!readyToPrint(window, print, columns)) return;

    SimpNapSlot target;
    target.slot = slot;
    target.specialityCode = window.fieldValue(QLatin1String(columns.speciality)).toString().trimmed();
    // The speciality's name is taken as the box shows it, while its code comes from the record. If
    // the box is not found, the name stays as SimpNapSlot initialises it.
    if (auto* box = window.findChild<QComboBox*>(QLatin1String(kSpecialityBoxes[slot - 1])))
        target.specialityName = box->currentText();

    auto* report = freshReport<TSimpNapQuRep>(window, QStringLiteral("SIMPNapQ"));
    print.place(report->form());
    const bool substitute = CommonVar.SubstituteDoctor;
    try {
        report->load(window.dataModule().SanvoroDB, window.sheetId(), target, substitute);
    } catch (const db::DbError& e) {
        delete report;
        ui::showMessage(kAttention, kReadError.arg(e.message()));
        return;
    }
    report->SimpNapFrames();

    // The record of this very print, built while the computer is on line; an earlier print's record is never
    // sent in its place.
    QString record;
    // The record is built before the output because it needs the report's row, and the report may
    // be gone afterwards. Without a row there is nothing to build, and record stays empty.
    if (os::NetworkProbe::isOnline() && !report->row().isEmpty()) {
        record = buildSimpNapRecord(report->row(), report->doctorSpeciality(), target, substitute);
        SimpNapXml = record;
    }
    const bool direct = CommonVar.DirectPrint;
    print.output(report->form(), direct);
    if (direct && print.windowAlive()) delete report;
    // The connection is asked for again, since the output lies between building and sending and
    // the line may have dropped meanwhile. The local string is sent, so this works even when the
    // window and the report no longer exist.
    if (!record.isEmpty() && os::NetworkProbe::isOnline()) seams::call(seams::PostSimpNapRecord, record);
}

void printHighSpecReferral(TMDIChild& window, int slot)
{
    if (slot < 1 || slot > 2) return;
    if (helpClick(135)) return;
    const AmbSheet::ReferralSlot& columns = AmbSheet::kHighSpecSlots[slot - 1];
    // The blank goes where the specialist referral goes, with its offsets.
    DocumentPrint print(window, DocKind::SIMPNap);
    if (!readyToPrint(window, print, columns)) return;

    // Same course as the specialist referral, with its own slot table, boxes and report class, but
    // no electronic record is built or sent.
    VSDNapSlot target;
    target.slot = slot;
    target.specialityCode = window.fieldValue(QLatin1String(columns.speciality)).toString().trimmed();
    if (auto* box = window.findChild<QComboBox*>(QLatin1String(kHighSpecBoxes[slot - 1])))
        target.specialityName = box->currentText();

    auto* report = freshReport<TVSDNapQuRep>(window, QStringLiteral("VSDNapQ"));
    print.place(report->form());
    try {
        report->load(window.dataModule().SanvoroDB, window.sheetId(), target, CommonVar.SubstituteDoctor);
    } catch (const db::DbError& e) {
        delete report;
        ui::showMessage(kAttention, kReadError.arg(e.message()));
        return;
    }
    report->VSDNapFrames();
    const bool direct = CommonVar.DirectPrint;
    print.output(report->form(), direct);
    if (direct && print.windowAlive()) delete report;
}

void printHospitalisation(TMDIChild& window)
{
    if (helpClick(136)) return;
    DocumentPrint print(window, DocKind::Hospit);
    // What prints is the sheet as stored: the window must not show a pathway, mark or diagnosis not saved yet.
    if (!print.sheetStored(QStringLiteral("Преди да разпечатате направление за хоспитализация, трябва да запишите "
                                          "амбулаторния лист!"),
                           {QStringLiteral("CLINIC_PATH"), QStringLiteral("EMERG_HOSPIT"),
                            QStringLiteral("PLAN_HOSPIT"), QStringLiteral("LEAD_MKB")}))
        return;
    if (report::ReportPainter::closePreview()) return;

    auto* report = freshReport<THospitRep>(window, QStringLiteral("HospPrev"));
    print.place(report->form());
    // The diagnosis text comes from the window's memo and is passed to load() beside the sheet's
    // key; without the memo it is empty.
    const QString leadText = window.DBMemo5 ? window.DBMemo5->toPlainText() : QString();
    try {
        report->load(window.dataModule().SanvoroDB, window.sheetId(), leadText, CommonVar.SubstituteDoctor);
    } catch (const db::DbError& e) {
        delete report;
        ui::showMessage(kAttention, kReadError.arg(e.message()));
        return;
    }
    // This form goes to the preview whatever CommonVar.DirectPrint says, so it is not deleted here
    // and stays with the window.
    print.preview(report->form());
}

void printClinicProcedure(TMDIChild& window)
{
    // In help mode the click is dropped without a topic, unlike the other prints, which pass one
    // to helpClick().
    if (helpMode()) return;
    DocumentPrint print(window);
    if (!print.sheetStored(kSaveSheet, {QStringLiteral("CLINICPROCED_ID")})) return;
    const QVariant link = window.fieldValue(QStringLiteral("CLINICPROCED_ID"));
    if (link.isNull() || link.toString().trimmed().isEmpty()) {
        ui::showMessage(kAttention,
                        QStringLiteral("Преди да разпечатате направлението за клинична процедура, трябва да го запишите!"));
        return;
    }
    if (report::ReportPainter::closePreview()) return;

    auto* report = freshReport<TClinicProcQuRep>(window, QStringLiteral("ClinicProcRep"));
    try {
        report->load(window.dataModule().SanvoroDB, CommonVar.DoctorId, window.sheetId(), CommonVar.IsSpecialist,
                     CommonVar.SubstituteDoctor);
    } catch (const db::DbError& e) {
        delete report;
        ui::showMessage(kAttention, kReadError.arg(e.message()));
        return;
    }
    // Always the preview, on the system's printer and with the form's own margins.
    print.preview(report->form());
}

void printSickLeave(TMDIChild& window)
{
    if (helpClick(133)) return;
    DocumentPrint print(window, DocKind::Bol);
    // What prints is the sheet as stored: a link given only in the window would print another sheet or none.
    if (!print.sheetStored(QStringLiteral("Преди да разпечатате болничен, трябва да запишите амбулаторния лист!"),
                           {QStringLiteral("BOL_LIST_ID")}))
        return;
    // The link is tested before the database is read; the row found through it is tested again
    // below, because a set link does not prove that the query returns a row.
    if (!ReferralFormat::isSet(window.fieldValue(QStringLiteral("BOL_LIST_ID")))) {
        ui::showMessage(kAttention, QStringLiteral("Преди да разпечатате болничен, трябва да го запишите!"));
        return;
    }
    if (report::ReportPainter::closePreview()) return;

    QVariantMap row;
    try {
        row = TBolnichQRep::read(window.dataModule().SanvoroDB, window.sheetId());
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, QStringLiteral("Болничният лист не може да бъде прочетен от базата данни!\n%1")
                                        .arg(e.message()));
        return;
    }
    if (row.isEmpty()) {
        ui::showMessage(kAttention, QStringLiteral("Преди да разпечатате болничен, трябва да го запишите!"));
        return;
    }
    // These three checks stop at the first missing value, so the user is told of one at a time.
    // They come before freshReport(), so a failed check leaves the previous report object in
    // place.
    if (!ReferralFormat::isSet(row.value(QStringLiteral("HOSPIT_MKB")))) {
        ui::showMessage(kAttention, QStringLiteral("Липсва диагноза на болничния лист!"));
        return;
    }
    if (!ReferralFormat::isSet(row.value(QStringLiteral("AMB_CARTA")))) {
        ui::showMessage(kAttention,
                        QStringLiteral("Не сте попълнили номера на личната амбулаторна карта! Щракнете на "
                                       "въпросителната зад ЕГН на пациента, за да влезете в личните данни на пациента, "
                                       "и там попълнете полето „Лична амб. карта“."));
        return;
    }
    if (!ReferralFormat::isSet(row.value(QStringLiteral("PBDATE")))) {
        ui::showMessage(kAttention, QStringLiteral("Некоректна дата на раждане! (Запишете амбулаторния лист!)"));
        return;
    }

    auto* report = freshReport<TBolnichQRep>(window, QStringLiteral("BolQu"));
    TBolnichQRep::Marks marks;
    // The two marks are read independently of each other; a null field converts to 0 and leaves
    // its mark off.
    marks.primary = window.fieldValue(QStringLiteral("FIRSTLIST")).toInt() == 1;
    marks.continuation = window.fieldValue(QStringLiteral("SECONDLIST")).toInt() == 1;
    report->fill(row, marks);
    print.place(report->form());
    // The form stays with the window until the next sick-leave print.
    print.output(report->form(), CommonVar.DirectPrint);
}

void printCommissionTalon(TMDIChild& window)
{
    if (helpClick(134)) return;
    const QString save = QStringLiteral("Попълнете данните и след това запишете Амб. листа!");
    // A sheet key of 0 or a missing patient ends the print before anything is compared with the
    // database.
    if (window.sheetId() == 0 || !ReferralFormat::isSet(window.fieldValue(QStringLiteral("PATIENT_ID")))) {
        ui::showMessage(QStringLiteral("Внимание!"), save);
        return;
    }
    DocumentPrint print(window, DocKind::LKK);
    // What prints is the sheet as stored: a number, mark, speciality or diagnosis given in the window but not yet
    // saved would print a talon that matches nothing on record.
    static const QStringList printed = {
        QStringLiteral("PATIENT_ID"),   QStringLiteral("LKK_NUM"),      QStringLiteral("AMBULATLIST_NUM"),
        QStringLiteral("LKK_OSTRO_ZAB"), QStringLiteral("LKK"),         QStringLiteral("REQUESTLKK"),
        QStringLiteral("PREPARELKK"),   QStringLiteral("LKK_SIMP_1"),   QStringLiteral("LKK_SIMP_2"),
        QStringLiteral("LKK_SIMP_3"),   QStringLiteral("LKK_SIMP_4"),   QStringLiteral("LKK_SIMP_5"),
        QStringLiteral("LEAD_MKB"),     QStringLiteral("SEC_LEAD_MKB"), QStringLiteral("ATTEND_MKB_1"),
        QStringLiteral("ATTEND_MKB_2"), QStringLiteral("OBSERV_DATA")};
    if (!print.sheetStored(save, printed)) return;
    QVariantMap row;
    try {
        // The row is read before the preview is closed, so a failed read or an empty result leaves
        // an open preview standing. The sick-leave print does these two steps the other way round.
        row = TLKKRep::read(window.dataModule().SanvoroDB, window.sheetId());
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, QStringLiteral("Талонът не може да бъде прочетен от базата данни!\n%1").arg(e.message()));
        return;
    }
    if (row.isEmpty()) {
        ui::showMessage(QStringLiteral("Внимание!"), save);
        return;
    }
    if (report::ReportPainter::closePreview()) return;
    auto* report = freshReport<TLKKRep>(window, QStringLiteral("LKKNapQ"));
    // These two values are printed as the window's boxes show them, not from the row; a box that
    // is not found gives an empty text.
    const auto boxText = [&](const char* name) {
        auto* box = window.findChild<QLineEdit*>(QLatin1String(name));
        return box ? box->text() : QString();
    };
    report->fill(row, boxText("DBEdit25"), boxText("DBEdit16"), CommonVar.SubstituteDoctor);
    print.place(report->form());
    const bool direct = CommonVar.DirectPrint;
    print.output(report->form(), direct);
    // After a direct print the talon goes; after a preview it stays with the window until the next talon.
    if (direct && print.windowAlive()) delete report;
}

// Each entry ties a document kind to a function that makes its empty form, so a blank is built
// when a test print asks for it and not at registration. The high-spec referral has no entry of
// its own, as it is placed under DocKind::SIMPNap, and the clinical procedure is printed without a
// kind.
void registerReferralBlanks()
{
    testprints::registerBlank(DocKind::LKK, [] { return TLKKRep::blank(); });
    testprints::registerBlank(DocKind::Bol, [] { return TBolnichQRep::blank(); });
    testprints::registerBlank(DocKind::NapObs, [] { return TNapDiagRep::blank(); });
    testprints::registerBlank(DocKind::SIMPNap, [] { return TSimpNapQuRep::blank(); });
    testprints::registerBlank(DocKind::Hospit, [] { return THospitRep::blank(); });
}

}  // namespace quorvel
