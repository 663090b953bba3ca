/*
 * Connects main-menu entries with the document commands. Each opener builds its context when it is
 * run, so the command works with the log-in and data module of that moment, not of the
 * registration.
 */
#include "reports/MenuDocuments.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel::reports {

namespace {

MenuDocumentContext contextOfMainWindow()
{
    MenuDocumentContext ctx;
    TMainForm* main = mainmenu::mainWindow();
    TDataModule1* dm = main ? main->dataModule1() : nullptr;
    // Without a data module the database stays null and the checks stay empty; the commands test
    // for both.
    if (dm) {
        ctx.database = &dm->SanvoroDB;
        ctx.excelRun = [dm] { return dm->ExcelRun(); };
        ctx.wordRun = [dm] { return dm->WordRun(); };
    }
    ctx.userId = CommonVar.UserId;
    ctx.doctorId = CommonVar.DoctorId;
    return ctx;
}

}  // namespace

void registerMenuDocumentCommands()
{
    using mainmenu::registerOpener;
    registerOpener(QStringLiteral("N46"), [] { runDispensaryPatients(contextOfMainWindow()); });
    // Both values are captured by copy, because the parameters are gone by the time the menu entry
    // is used.
    const auto risk = [](RiskPractice practice, bool exportCopy) {
        return [practice, exportCopy] { runRiskRegister(contextOfMainWindow(), practice, exportCopy); };
    };
    registerOpener(QStringLiteral("N81"), risk(RiskPractice::GeneralPractitioner, false));
    registerOpener(QStringLiteral("N80"), risk(RiskPractice::GeneralPractitioner, true));
    registerOpener(QStringLiteral("N83"), risk(RiskPractice::Specialist, false));
    registerOpener(QStringLiteral("N82"), risk(RiskPractice::Specialist, true));
    const auto document = [](TemplateDocument doc) {
        return [doc] { runTemplateDocument(contextOfMainWindow(), doc); };
    };
    registerOpener(QStringLiteral("N36"), document(TemplateDocument::ForeignDeclaration));
    // N97 and N98 lead to the same statement.
    registerOpener(QStringLiteral("N97"), document(TemplateDocument::ForeignStatement));
    registerOpener(QStringLiteral("N98"), document(TemplateDocument::ForeignStatement));
    registerOpener(QStringLiteral("UdostMPS"), document(TemplateDocument::DriverCertificate));
}

}  // namespace quorvel::reports
