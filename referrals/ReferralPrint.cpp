#include "referrals/ReferralPrint.h"

#include <QPointer>

#include "examination/AmbSheet.h"
#include "examination/DocumentPrint.h"
#include "examination/ExamControls.h"
#include "examination/ExamWindow.h"
#include "platform/db/DbError.h"
#include "platform/os/NetworkProbe.h"
#include "platform/report/ReportPainter.h"
#include "platform/ui/Messages.h"
#include "referrals/MedNapReport.h"
#include "referrals/SimpNapRecord.h"
#include "referrals/SimpNapReport.h"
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

constexpr const char* kSpecialityBoxes[] = {"DBLookupComboBox15", "DBLookupComboBox16", "DBLookupComboBox19",
                                            "DBLookupComboBox21"};

// The steps before a form is made: the sheet saved as the window shows it with the slot's number, the slot
// filled, no preview open. The link's key when the print may go on.
std::optional<int> readyToPrint(TMDIChild& window, const DocumentPrint& print, const AmbSheet::ReferralSlot& slot)
{
    const QString number = QLatin1String(slot.number), link = QLatin1String(slot.link);
    if (!print.sheetStored(kSaveSheet, {number, link})) return std::nullopt;
    if (window.fieldValue(number).isNull() || window.fieldValue(number).toString().trimmed().isEmpty()) {
        ui::showMessage(kAttention, kSaveSheet);
        return std::nullopt;
    }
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
    delete window.findChild<Report*>(name, Qt::FindDirectChildrenOnly);
    auto* report = new Report(&window);
    report->setObjectName(name);
    return report;
}

}  // namespace

QString SimpNapXml;

void printTestReferral(TMDIChild& window, int slot)
{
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
        report->load(window.dataModule().SanvoroDB, *id, flags);
    } catch (const db::DbError& e) {
        delete report;
        ui::showMessage(kAttention, kReadError.arg(e.message()));
        return;
    }
    report->NapDiagFrames();
    const bool direct = CommonVar.DirectPrint;
    print.output(report->form(), direct);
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
    if (os::NetworkProbe::isOnline() && !report->row().isEmpty()) {
        record = buildSimpNapRecord(report->row(), report->doctorSpeciality(), target, substitute);
        SimpNapXml = record;
    }
    const bool direct = CommonVar.DirectPrint;
    print.output(report->form(), direct);
    if (direct && print.windowAlive()) delete report;
    if (!record.isEmpty() && os::NetworkProbe::isOnline()) seams::call(seams::PostSimpNapRecord, record);
}

void registerReferralBlanks()
{
    testprints::registerBlank(DocKind::NapObs, [] { return TNapDiagRep::blank(); });
    testprints::registerBlank(DocKind::SIMPNap, [] { return TSimpNapQuRep::blank(); });
}

}  // namespace quorvel
