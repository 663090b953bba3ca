#include "examination/Registration.h"

#include "examination/AmbListReport.h"
#include "examination/ExamWindow.h"
#include "examination/InformationForm.h"
#include "examination/MkbChoose.h"
#include "examination/TextBufForm.h"
#include "examination/TipObs.h"
#include "examination/TipicDiag.h"
#include "shell/DataModule1.h"
#include "shell/MainMenu.h"
#include "examination/RecordSearchWindow.h"
#include "examination/TimeRuler.h"
#include "examination/WebSprav.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/Seams.h"

namespace quorvel {

namespace {
db::Database& mainDatabase()
{
    return FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1"))->SanvoroDB;
}
}  // namespace

void registerExaminationObjects()
{
    // "Нов преглед": a new sheet in the main window's workspace.
    seams::NewExamination = [] {
        auto* main = FormRegistry::instance().get<TMainForm>(QStringLiteral("MainForm"));
        TMDIChild::CreateExamWindow(main ? main->workspace() : nullptr);
    };
    // The ICD tree and the time ruler serve every examination window; both stay above the main window.
    auto& r = FormRegistry::instance();
    r.registerFactory(QStringLiteral("MKBChoose"), [] {
        return new TMKBChoose(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    r.registerFactory(QStringLiteral("TimeRuller"), [] {
        return new TTimeRuller(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    // The page window of the examination windows' local help pages.
    r.registerFactory(QStringLiteral("WebSprav"), [] {
        return new TWebSprav(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    // The larger editor of the sheet's texts serves every examination window.
    r.registerFactory(QStringLiteral("TextBufForm"), [] {
        return new TTextBufForm(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    // The patient summary that the examination window fills for its patient.
    r.registerFactory(QStringLiteral("InformationForm"), [] {
        return new TInformationForm(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    // "Типизиран преглед" and "Типизирано изследване": a new window in place of an open one.
    mainmenu::registerOpener(QStringLiteral("N25"), [] {
        mainmenu::openReplace(QStringLiteral("TipicDiag"),
                              [](QWidget* owner) { return new TTipicDiag(mainDatabase(), owner); });
    });
    mainmenu::registerOpener(QStringLiteral("N26"), [] {
        mainmenu::openReplace(QStringLiteral("TipObs"),
                              [](QWidget* owner) { return new TTipObs(mainDatabase(), owner); });
    });
    registerAmbListTestPrint();
    registerRecordSearch();
}

}  // namespace quorvel
