/*
 * Prints a doctor's identifying data and a date at fixed positions on a page. The layout object
 * creates seven empty text fields by name in its constructor and later fills them by those same
 * names from a database row. The small tool window supplies the date and, on a click, picks the
 * database and the layout, has the doctor read, shifts the form by the workstation's offsets and
 * hands it to a replaceable print function. The window closes itself once it loses activation.
 */
#include "reports/PracticeDataPrint.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/report/ReportPainter.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/CommonVar.h"
#include "shell/CommonVarHelpers.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"
#include "shell/LocUser.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel::reports {

namespace {

const QString kAttention = QStringLiteral("Внимание");

// The form's sizes are given in screen pixels of the layout (96 per inch).
report::FontStyle pixels(int px)
{
    // One inch is 96 pixels or 72 points, so 19 pixels become 14.25 points.
    report::FontStyle f;
    f.pointSize = px * 72.0 / 96.0;
    return f;
}

}  // namespace

// Creates the fields with empty text. Their names are the only link to fill(), so a renamed label
// has to be renamed there too.
TDocDataRep::TDocDataRep(QObject* owner) : QObject(owner)
{
    // Positions from the band's top left corner; the band starts where the workstation's offsets put it.
    auto label = [this](const char* name, double top, double left, double width, int px) {
        // The helper takes top before left, while QRectF wants left first. The height is the
        // font's pixels in millimetres plus 1 of slack: 19 * 25.4 / 96 + 1 is about 6.03.
        form_.addText(QString::fromLatin1(name), QRectF(left, top, width, px * 25.4 / 96.0 + 1), QString(), pixels(px));
    };
    label("QRLabel1", 7.9, 63.5, 100, 19);
    label("QRLabel2", 14.8, 48.7, 14, 19);
    label("QRLabel3", 14.8, 63.5, 100, 19);
    label("QRLabel4", 21.2, 19.1, 150, 13);
    label("QRLabel6", 29.6, 19.1, 8, 21);
    label("QRLabel5", 29.6, 27.5, 8, 21);
    label("QRLabel7", 29.6, 36.0, 16, 21);
}

// The inner join means that a doctor whose SIMP_ID matches no speciality yields no row, just like
// an unknown key.
QVariantMap TDocDataRep::readDoctor(db::Database& db, int doctorId)
{
    return db::firstRow(db,
                        QStringLiteral("SELECT D.REG_PROFF_NUM, D.UNIC_DOC_ID, D.FIRST_NAME, D.FAMILI_NAME, C.DOCT_CODE "
                                       "FROM DOCTORS D JOIN CODEDOCTORS C ON D.SIMP_ID = C.DOCT_ID WHERE D.PROFF_ID = ?"),
                        {doctorId});
}

// Overwrites all seven fields on each call, so a layout that is used again keeps nothing of the
// doctor printed before. A column missing from the map reads as an empty string.
void TDocDataRep::fill(const QVariantMap& doctor, const QDate& date)
{
    const auto value = [&](const char* column) { return doctor.value(QString::fromLatin1(column)).toString(); };
    form_.setText(QStringLiteral("QRLabel1"), SpaceOut1(value("REG_PROFF_NUM")));
    // CHAR(10): the code comes padded with blanks, which are no part of it.
    form_.setText(QStringLiteral("QRLabel2"), value("DOCT_CODE").trimmed().left(2));
    form_.setText(QStringLiteral("QRLabel3"), SpaceOut1(value("UNIC_DOC_ID")));
    const QString first = value("FIRST_NAME");
    const QString family = value("FAMILI_NAME");
    form_.setText(QStringLiteral("QRLabel4"), family.isEmpty() ? first : first + QLatin1Char(' ') + family);
    // Day, month and year go into separate boxes, left to right QRLabel6, QRLabel5, QRLabel7: 5
    // March 2024 gives "05", "03" and "2024".
    form_.setText(QStringLiteral("QRLabel6"), date.toString(QStringLiteral("dd")));
    form_.setText(QStringLiteral("QRLabel5"), date.toString(QStringLiteral("MM")));
    form_.setText(QStringLiteral("QRLabel7"), QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')));
}

// Returns a reference to one function object shared by the whole process, so assigning to it
// changes each later print. The default treats a cancelled print as success, which keeps the
// printer warning from appearing after the user's own cancel.
TTimeSpecPrint::PrintFunction& TTimeSpecPrint::printFunction()
{
    static PrintFunction f = [](const report::ReportForm& form, const QString& printerName) {
        const auto r = report::ReportPainter::print(form, printerName);
        return r == report::ReportPainter::PrintResult::Printed || r == report::ReportPainter::PrintResult::Cancelled;
    };
    return f;
}

TTimeSpecPrint::TTimeSpecPrint(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    auto* row = new QHBoxLayout(this);
    row->addWidget(new QLabel(QStringLiteral("Дата"), this));
    date_ = ui::datePicker(this, "DateTimePicker1");
    date_->setDate(QDate::currentDate());
    row->addWidget(date_);
    QPushButton* print = ui::button(this, "BitBtn1", QStringLiteral("Печат"));
    row->addWidget(print);
    connect(print, &QPushButton::clicked, this, &TTimeSpecPrint::BitBtn1Click);
    move(228, 65);
    // The window starts disabled and is disabled again on closing; whoever shows it has to enable
    // it first, or the date and the button take no input.
    setEnabled(false);
}

void TTimeSpecPrint::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Clicking anywhere else closes the window without printing.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) close();
}

void TTimeSpecPrint::closeEvent(QCloseEvent* event)
{
    setEnabled(false);
    event->accept();
}

// Reads the doctor, fills the layout and prints. A read error stops before the layout is touched.
void TTimeSpecPrint::BitBtn1Click()
{
    db::Database* db = db_;
    // A database set through setDatabase comes first, then the one of the main window's data
    // module. If neither exists, the doctor's map stays empty and only the date is filled in.
    if (!db) {
        TMainForm* main = mainmenu::mainWindow();
        if (TDataModule1* dm = main ? main->dataModule1() : nullptr) db = &dm->SanvoroDB;
    }
    QVariantMap doctor;
    try {
        if (db) doctor = TDocDataRep::readDoctor(*db, CommonVar.DoctorId);
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, QStringLiteral("Данните на лекаря не можаха да бъдат прочетени: %1").arg(e.message()));
        return;
    }
    // Layout by preference: the one set by the caller, the registered one, then the window's own,
    // so there is always one to fill.
    TDocDataRep* layout = layout_ ? layout_ : FormRegistry::instance().get<TDocDataRep>(QStringLiteral("DocDataRep"));
    if (!layout) layout = &ownLayout_;
    layout->fill(doctor, date_->date());
    const PrintPlacement placement = LocUser().placement(DocKind::DocData);
    // The offsets are set before each print, because the layout may be shared and its placement
    // can differ from the last one.
    layout->form().setOffset(placement.leftMm, placement.topMm);
    if (!printFunction()(layout->form(), placement.printerName))
        ui::showMessage(kAttention, QStringLiteral("Отпечатването не беше успешно. Проверете принтера."));
}

}  // namespace quorvel::reports
