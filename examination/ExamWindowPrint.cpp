// The examination window's printed sheet ("Печат") and its referring-doctor window.
#include <QFrame>
#include <QLineEdit>

#include "examination/AmbListPrint.h"
#include "examination/AmbListReport.h"
#include "examination/DocumentPrint.h"
#include "examination/ExamWindow.h"
#include "examination/OPLName.h"
#include "platform/db/DbError.h"
#include "platform/report/ReportPainter.h"
#include "platform/text/Digits.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/ContextHelp.h"
#include "shell/DataModule1.h"
#include "shell/LocUser.h"

namespace quorvel {

void TMDIChild::BitBtn4Click()
{
    if (helpClick(128)) return;
    const QString attention = QStringLiteral("Внимание");
    // What prints is the record as last saved: a sheet that was never saved has nothing to print.
    const DocumentPrint print(*this, DocKind::AmbList);
    if (!print.sheetStored(QStringLiteral("Преди да разпечатате амбулаторния лист, трябва да го запишите!"))) return;
    // A preview already open (of this sheet or any other document) is closed; the next click prints.
    if (report::ReportPainter::closePreview()) return;

    delete findChild<TAmbListReport*>(QStringLiteral("Preview"), Qt::FindDirectChildrenOnly);
    auto* preview = new TAmbListReport(this);
    preview->setObjectName(QStringLiteral("Preview"));
    const PrintPlacement& placement = print.placement();
    preview->setPage(placement.leftMm, placement.topMm);
    preview->showWholeForm();
    try {
        if (!preview->load(dm().SanvoroDB, sheetId(), CommonVar.IsSpecialist)) {
            ui::showMessage(attention, QStringLiteral("Амбулаторният лист не е намерен в базата данни! Вероятно е "
                                                      "изтрит от друго работно място."));
            return;
        }
    } catch (const db::DbError& e) {
        ui::showMessage(attention, QStringLiteral("Амбулаторният лист не може да бъде прочетен от базата данни!\n%1")
                                       .arg(e.message()));
        return;
    }
    // A text even the smallest type cannot hold is cut on paper: the user hears which one before anything prints.
    const QStringList shortened = preview->shortenedFields();
    if (!shortened.isEmpty() && !ui::ask(attention, AmbListPrint::shortenedQuestion(shortened))) return;

    if (!CommonVar.DirectPrint) {
        print.preview(preview->form());
        return;
    }
    // Printed at once; the practice may ask for two more copies. A failure of either print is told and the
    // window goes on.
    print.print(preview->form());
    bool extra = false;
    try {
        extra = AmbListPrint::extraCopiesWanted(dm().SanvoroDB);
    } catch (const db::DbError&) {
        // without the practice settings there are no extra copies
    }
    if (extra) print.print(preview->form(), 2);
}

void TMDIChild::DBEdit5Change()
{
    auto* field = findChild<QLineEdit*>(QStringLiteral("DBEdit5"));
    if (!UserInputReady || !field) return;
    QString number = field->text();
    if (!number.isEmpty() && !text::isAsciiDigit(number.back())) {
        number.chop(1);
        field->setText(number);
        field->setCursorPosition(int(number.size()));
        setFieldValue(QStringLiteral("OPL_NUM"), number.isEmpty() ? QVariant() : QVariant(number));
    }
    if (number.size() <= 5 || findChild<TOPLName*>(QStringLiteral("OPLName"), Qt::FindDirectChildrenOnly)) return;
    auto* form = new TOPLName(dm().SanvoroDB, this);
    form->setWindowTitle(QStringLiteral("ОПЛ - ") + windowTitle());
    form->onChosen = [this](int proffId, const QVariant& speciality) {
        setFieldValue(QStringLiteral("OPL_DOC_ID"), proffId);
        if (!speciality.isNull()) setFieldValue(QStringLiteral("COD_SPEC"), speciality);
    };
    form->prefill(fieldValue(QStringLiteral("OPL_DOC_ID")));
}

}  // namespace quorvel
