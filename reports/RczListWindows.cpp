/*
 * Builds the small windows that ask for a period and export a list of examinations for it.
 * RczPeriodWindow holds the shared controls and the run; a derived window adds its buttons with
 * addListButton, each bound to an exporter, and then calls finishLayout. A click goes to runList,
 * which calls the exporter with the dates and the user, moves the progress bar, and either shows
 * the error or opens the saved workbook.
 */
#include "reports/RczListWindows.h"

#include "platform/office/WorkbookWriter.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/ui/Windows.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel::reports {

RczPeriodWindow::RczPeriodWindow(db::Database& db, std::function<int()> userId, std::function<bool()> excelRun,
                                 QWidget* parent, const QDate& today, Qt::WindowFlags flags)
    : QWidget(parent, flags | Qt::WindowStaysOnTopHint),
      db_(db),
      userId_(std::move(userId)),
      excelRun_(std::move(excelRun))
{
    // Closing destroys the object, so it has to be created with new, and pointers to it must not
    // be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    Label1 = new QLabel(QStringLiteral("От "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("До"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    DateTimePicker1 = ui::datePicker(this, "DateTimePicker1");
    DateTimePicker1->setDate(today);
    DateTimePicker2 = ui::datePicker(this, "DateTimePicker2");
    DateTimePicker2->setDate(today);
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Изход"));
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("ProgressBar"));
    progressBar->setTextVisible(false);
    progressBar->setMaximumHeight(10);
    progressBar->setValue(0);
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
}

QPushButton* RczPeriodWindow::addListButton(const char* name, const QString& caption, Exporter exporter)
{
    QPushButton* b = ui::button(this, name, caption);
    listButtons_ << b;
    // The exporter is kept inside the connection, so nothing else needs to hold it until a click.
    connect(b, &QPushButton::clicked, this, [this, exporter = std::move(exporter)] { runList(exporter); });
    return b;
}

// To be called once, after the last addListButton: it places the buttons gathered so far, in the
// order they were added, and a later one would have no place in the layout.
void RczPeriodWindow::finishLayout()
{
    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(DateTimePicker1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(DateTimePicker2, 1, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : listButtons_) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addLayout(buttons);
    column->addWidget(progressBar);
}

void RczPeriodWindow::runList(const Exporter& exporter)
{
    // A true answer ends the run without a message; with no function given the check is left out.
    if (excelRun_ && excelRun_()) return;
    progressBar->setValue(0);
    QString path, error;
    const bool done = exporter(db_, DateTimePicker1->date(), DateTimePicker2->date(), userId_ ? userId_() : 0, &path,
                               &error, [this](int n, int total) {
                                   // The maximum goes first, because QProgressBar ignores a value
                                   // beyond it: at the default of 100, row 101 of 250 would not
                                   // show.
                                   progressBar->setMaximum(total);
                                   progressBar->setValue(n);
                               });
    if (!done) {
        // The export may have stopped halfway, so the bar is set back.
        progressBar->setValue(0);
        ui::showMessage(QStringLiteral("Внимание"), error);
        return;
    }
    // Changes only on success, so after a failed run it still holds the path of the last list
    // saved.
    lastPath_ = path;
    office::WorkbookWriter::openInDesktop(path);
}

TOpisProfPreg::TOpisProfPreg(db::Database& db, std::function<int()> userId, std::function<bool()> excelRun,
                             QWidget* parent, const QDate& today)
    : RczPeriodWindow(db, std::move(userId), std::move(excelRun), parent, today, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Опис на осъществени профилактични прегледи"));
    // Fixes the variant alone; database, dates and user are handed over by runList at each click,
    // so the dates are those standing in the pickers at that moment.
    const auto variant = [](ProphylacticVariant v) -> Exporter {
        return [v](db::Database& db, const QDate& from, const QDate& to, int user, QString* path, QString* error,
                   const ListProgress& progress) {
            return exportProphylacticList(db, v, from, to, user, path, error, progress);
        };
    };
    BitBtn2 = addListButton("BitBtn2", QStringLiteral("Проф. общо"), variant(ProphylacticVariant::All));
    BitBtn3 = addListButton("BitBtn3", QStringLiteral("Проф. деца"), variant(ProphylacticVariant::Children));
    BitBtn4 = addListButton("BitBtn4", QStringLiteral("Бременни"), variant(ProphylacticVariant::Programme01));
    finishLayout();
}

namespace {

// Serves both dispensary windows; the kind bound here is what makes their lists differ.
RczPeriodWindow::Exporter dispensary(DispensaryListKind kind)
{
    return [kind](db::Database& db, const QDate& from, const QDate& to, int user, QString* path, QString* error,
                  const ListProgress& progress) {
        return exportDispensaryList(db, kind, from, to, user, path, error, progress);
    };
}

}  // namespace

TOpDispPreg::TOpDispPreg(db::Database& db, std::function<int()> userId, std::function<bool()> excelRun,
                         QWidget* parent, const QDate& today)
    : RczPeriodWindow(db, std::move(userId), std::move(excelRun), parent, today, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Опис на прегледи на диспансерни лица"));
    BitBtn2 = addListButton("BitBtn2", QStringLiteral("Справка"), dispensary(DispensaryListKind::Practitioner));
    finishLayout();
}

TDispRczSIMP::TDispRczSIMP(db::Database& db, std::function<int()> userId, std::function<bool()> excelRun,
                           QWidget* parent, const QDate& today)
    : RczPeriodWindow(db, std::move(userId), std::move(excelRun), parent, today,
                      Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Опис диспансерни за РЦЗ / Специалисти"));
    BitBtn2 = addListButton("BitBtn2", QStringLiteral("Справка"), dispensary(DispensaryListKind::Specialist));
    // Has to come before the sizing, as layout() is null until then. expandedTo takes the larger
    // value of each side: a hint of 300 x 120 and a title width of 380 give 380 x 120.
    finishLayout();
    // Of fixed size, and wide enough for its title.
    setFixedSize(layout()->sizeHint().expandedTo(QSize(ui::widthForTitle(this), 0)));
}

}  // namespace quorvel::reports
