// The examination window's opener of the patient's measurements and laboratory values.
#include <QDate>
#include <QLabel>
#include <QLineEdit>

#include "examination/ExamWindow.h"
#include "patients/PersDataForm.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Windows.h"
#include "shell/DataModule1.h"

namespace quorvel {

void TMDIChild::BitBtn61Click()
{
    const QVariant patient = fieldValue(QStringLiteral("PATIENT_ID"));
    if (patient.isNull() || patient.toInt() <= 0) {
        ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Не е въведен кой е пациента!"));
        return;
    }
    // One window per opening: an older one goes with whatever was typed into it.
    const QString name = QStringLiteral("PathIzslData");
    ui::freeChildrenNamed(this, name);
    auto* form = new TPersDataForm(dm().SanvoroDB, this);
    form->Owner = this;
    form->ObservDate = fieldValue(QStringLiteral("OBSERV_DATA")).toDate().toString(QStringLiteral("dd.MM.yyyy"));
    form->PatientId = QString::number(patient.toInt());
    QStringList names;
    for (QLineEdit* e : {Edit2, Edit3, Edit4})
        if (!e->text().trimmed().isEmpty()) names << e->text().trimmed();
    form->Label149->setText(names.join(QLatin1Char(' ')));
    // The window reaches the findings only through the sheet's record, and only while this window lives.
    QPointer<TMDIChild> self(this);
    form->appendFindings = [self](const QString& text) {
        if (!self) return;
        const QString column = QStringLiteral("OBSERV_DESCR");
        if (self->setFieldValue(column, self->fieldValue(column).toString() + text)) self->showColumns({column});
    };
    form->show();
}

}  // namespace quorvel
