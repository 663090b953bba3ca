/*
 * Shows one of three stacked panels and turns its month choice into a list. Each command reads its
 * month box, gets the statement or rows from the functions in MonthLists, and either saves a
 * workbook and opens it or passes the statement to the record-search window. Database errors are
 * caught in the commands and shown as messages. The window deletes itself on closing, and the path
 * of the last export is kept in lastPath_ for as long as it lives.
 */
#include "reports/MountSprav.h"

#include "examination/RecordSearchWindow.h"
#include "fundreports/MonthBox.h"
#include "platform/db/DbError.h"
#include "platform/office/WorkbookWriter.h"
#include "platform/ui/Messages.h"
#include "reports/AmbJournal.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/ui/Windows.h"
#include "reports/MonthLists.h"
#include "shell/CommonVar.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel::reports {

namespace {

// The object name lets the box be found with QObject::findChild, like the named buttons.
QComboBox* namedMonthBox(QWidget* parent, const char* name)
{
    QComboBox* box = fundreports::monthBox(parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// Both texts go into one arg call, so a percent mark inside the database message is not taken for
// a placeholder.
void failed(const QString& what, const db::DbError& e)
{
    ui::showMessage(QStringLiteral("Внимание"), QStringLiteral("%1: %2").arg(what, e.message()));
}

}  // namespace

// The database is held by reference and must outlive the window. The viewer is kept as a function
// and called only when a list is requested, so no record-search window is needed at construction.
TMountSprav::TMountSprav(db::Database& database, int year, int doctorId, std::function<TSpravki*()> viewer,
                         QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint),
      db_(database),
      year_(year),
      doctorId_(doctorId),
      viewer_(std::move(viewer))
{
    // Because closing deletes the widget, it has to be created with new, not on the stack.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Месечни справки"));

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    ComboBox1 = namedMonthBox(Panel1, "ComboBox1");
    BitBtn1 = ui::button(Panel1, "BitBtn1", QStringLiteral("Справка"));
    BitBtn2 = ui::button(Panel1, "BitBtn2", QStringLiteral("Изход"));
    auto* l1 = new QGridLayout(Panel1);
    l1->addWidget(new QLabel(QStringLiteral("Диспансеризирани през месец .."), Panel1), 0, 0, 1, 3);
    l1->addWidget(new QLabel(QStringLiteral("Месец"), Panel1), 1, 0);
    l1->addWidget(ComboBox1, 1, 1, 1, 2);
    l1->addWidget(BitBtn1, 2, 1);
    l1->addWidget(BitBtn2, 2, 2);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    ComboBox2 = namedMonthBox(Panel2, "ComboBox2");
    ComboBox3 = ui::comboBox(Panel2, "ComboBox3", 30);
    // Items are added in the order of programmeGroups, so the current index can be passed to
    // programmeList as the group.
    for (const ProgrammeGroup& g : programmeGroups()) ComboBox3->addItem(g.name);
    // Adding the first item to an empty combo box selects it; -1 clears that, so BitBtn3Click can
    // tell that no disease was chosen.
    ComboBox3->setCurrentIndex(-1);
    BitBtn3 = ui::button(Panel2, "BitBtn3", QStringLiteral("Справка"));
    BitBtn4 = ui::button(Panel2, "BitBtn4", QStringLiteral("Изход"));
    auto* l2 = new QGridLayout(Panel2);
    l2->addWidget(new QLabel(QStringLiteral("Включени в специализирани програми"), Panel2), 0, 0, 1, 3);
    l2->addWidget(new QLabel(QStringLiteral("Месец"), Panel2), 1, 0);
    l2->addWidget(ComboBox2, 1, 1, 1, 2);
    l2->addWidget(new QLabel(QStringLiteral("Заболяване"), Panel2), 2, 0);
    l2->addWidget(ComboBox3, 2, 1, 1, 2);
    l2->addWidget(BitBtn3, 3, 1);
    l2->addWidget(BitBtn4, 3, 2);

    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    ComboBox4 = namedMonthBox(Panel3, "ComboBox4");
    BitBtn5 = ui::button(Panel3, "BitBtn5", QStringLiteral("Справка"));
    BitBtn6 = ui::button(Panel3, "BitBtn6", QStringLiteral("Изход"));
    BitBtn7 = ui::button(Panel3, "BitBtn7", QStringLiteral("Експорт Excel"));
    auto* l3 = new QGridLayout(Panel3);
    l3->addWidget(new QLabel(QStringLiteral("Описание на медицинските направления за месец .."), Panel3), 0, 0, 1, 3);
    l3->addWidget(new QLabel(QStringLiteral("Месец"), Panel3), 1, 0);
    l3->addWidget(ComboBox4, 1, 1, 1, 2);
    l3->addWidget(BitBtn5, 2, 0);
    l3->addWidget(BitBtn7, 2, 1);
    l3->addWidget(BitBtn6, 2, 2);

    // All three panels share one layout; hidden ones take no space in it, so the window can shrink
    // to the visible one.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addWidget(Panel2);
    layout->addWidget(Panel3);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    connect(BitBtn7, &QPushButton::clicked, this, [this] { BitBtn7Click(); });
    for (QPushButton* b : {BitBtn2, BitBtn4, BitBtn6}) connect(b, &QPushButton::clicked, this, &QWidget::close);
    // Leaves a single panel visible from the start; a later showPanel call replaces this choice.
    showPanel(3);
}

// A number other than 1, 2 or 3 hides all the panels.
void TMountSprav::showPanel(int panel)
{
    Panel1->setVisible(panel == 1);
    Panel2->setVisible(panel == 2);
    Panel3->setVisible(panel == 3);
    // Has to follow the visibility changes, since the size hint counts only the panels that are
    // not hidden.
    adjustSize();
    // Fitted to the panel, but never narrower than its title needs.
    if (width() < ui::widthForTitle(this)) resize(ui::widthForTitle(this), height());
}

// Closes the window also when no month is chosen or after a failure has been reported, whereas the
// other list commands then leave it open.
void TMountSprav::BitBtn1Click()
{
    const int month = fundreports::chosenMonth(ComboBox1);
    if (month > 0) {
        // The second date is the exclusive end that readDispensaryTaken expects.
        const auto [from, to] = monthPeriod(year_, month);
        try {
            // Built inside the try block because doctorTitle queries the database. The title runs
            // from the fixed opening through the doctor's part to the month's name.
            const QString title = QStringLiteral("Пациенти взети на учет от Д-р ") +
                                  doctorTitle(db_, doctorId_, false) + QLatin1Char(' ') + monthName(month);
            // The shared report title gets the same text as cell B4. It is set before the rows are
            // read, so it stays changed even if that read throws.
            CommonVar.GenReportTitle = title;
            const auto rows = readDispensaryTaken(db_, from, to);
            office::WorkbookWriter book;
            fillDispensaryTakenSheet(book.sheet(0), title, rows);
            QString error;
            // The path and the error text are filled through pointers; the workbook is opened only
            // after a successful save.
            if (!book.saveAsNewExport(QStringLiteral("Диспансеризирани %1").arg(monthName(month)), &lastPath_, &error))
                ui::showMessage(QStringLiteral("Внимание"), error);
            else
                office::WorkbookWriter::openInDesktop(lastPath_);
        } catch (const db::DbError& e) {
            failed(QStringLiteral("Справката не можа да бъде съставена"), e);
        }
    }
    close();
}

// Checks the month first, then the viewer, then the disease. Only a missing disease produces a
// message here, and each of these early returns leaves the window open.
void TMountSprav::BitBtn3Click()
{
    const int month = fundreports::chosenMonth(ComboBox2);
    if (month == 0) return;
    // Covers both an empty function and one that returns null; calling an empty std::function
    // would throw std::bad_function_call.
    TSpravki* viewer = viewer_ ? viewer_() : nullptr;
    if (!viewer) return;
    const int group = ComboBox3->currentIndex();
    if (group < 0) {
        ui::showMessage(QStringLiteral("Внимание"), QStringLiteral("Данните не са попълнени!"));
        return;
    }
    try {
        // The true argument puts the speciality part on a second line of the title. The month is
        // not in this text: programmeList puts it in conditionsText.
        const QString title =
            QStringLiteral("Включени в специализирани програми от Д-р ") + doctorTitle(db_, doctorId_, true);
        // Inside the try block too, so a database error thrown while the viewer shows the list is
        // reported in the same way.
        viewer->showList(programmeList(group, year_, month, doctorId_, title));
    } catch (const db::DbError& e) {
        failed(QStringLiteral("Справката не можа да бъде съставена"), e);
        return;
    }
    close();
}

// Uses the same month box as BitBtn7Click, but hands the statement to the viewer instead of
// running it here.
void TMountSprav::BitBtn5Click()
{
    const int month = fundreports::chosenMonth(ComboBox4);
    if (month == 0) return;
    TSpravki* viewer = viewer_ ? viewer_() : nullptr;
    if (!viewer) return;
    try {
        viewer->showList(referralsList(year_, month));
    } catch (const db::DbError& e) {
        failed(QStringLiteral("Справката не можа да бъде съставена"), e);
        return;
    }
    close();
}

void TMountSprav::BitBtn7Click()
{
    const int month = fundreports::chosenMonth(ComboBox4);
    if (month == 0) return;
    try {
        // The same statement as in BitBtn5Click, so the workbook and the viewer share one set of
        // conditions and one sort order. Its title and column headings are not used here:
        // fillReferralsSheet writes its own.
        const recordsearch::Statement s = referralsList(year_, month);
        const recordsearch::ResultList rows = recordsearch::run(db_, s.sql, s.params);
        office::WorkbookWriter book;
        fillReferralsSheet(book.sheet(0), monthName(month), rows);
        QString error;
        if (!book.saveAsNewExport(QStringLiteral("Медицински направления %1").arg(monthName(month)), &lastPath_,
                                  &error)) {
            // Returning before close keeps the chosen month on screen for another attempt.
            ui::showMessage(QStringLiteral("Внимание"), error);
            return;
        }
        office::WorkbookWriter::openInDesktop(lastPath_);
    } catch (const db::DbError& e) {
        failed(QStringLiteral("Справката не можа да бъде съставена"), e);
        return;
    }
    close();
}

}  // namespace quorvel::reports
