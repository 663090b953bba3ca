#include "examination/Registration.h"

#include "examination/ExamWindow.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/Seams.h"

namespace quorvel {

void registerExaminationObjects()
{
    // "Нов преглед": a new sheet in the main window's workspace.
    seams::NewExamination = [] {
        auto* main = FormRegistry::instance().get<TMainForm>(QStringLiteral("MainForm"));
        TMDIChild::CreateExamWindow(main ? main->workspace() : nullptr);
    };
}

}  // namespace quorvel
