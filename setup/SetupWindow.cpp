/*
 * Shows the setup window and drives SetupChain through it. Button1Click() fills pending_ with the
 * steps; runNext() takes one off, has runStep() run it and list its outcome, and queues itself
 * again until end() shows the result. runChain() goes through the same steps in one loop. Closing
 * the window drops the steps still pending, and the first close writes the default printer,
 * whether or not the chain has run.
 */
#include "setup/SetupWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/core/Settings.h"
#include "platform/ui/CallWait.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Messages.h"
#include "shell/LocUser.h"
#include "shell/MainMenuCommands.h"

namespace quorvel::setup {

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

}  // namespace

void setupKeyboard(QApplication& app) { ui::pressButtonsByReturn(app); }

// The text is built without its full stop, so that it can either end there or go on with the
// address. A setting of blanks counts as no address.
QString noSkypeAfterSetupText()
{
    const QString text = QStringLiteral("Програмата Skype не е намерена на този компютър. Тя е нужна само за разговор с "
                                        "екипа по поддръжка и може да бъде инсталирана по всяко време");
    const QString address = Settings::text(QString::fromLatin1(kSkypeDownloadKey)).trimmed();
    return address.isEmpty() ? text + QLatin1Char('.') : text + QStringLiteral(" от адрес: ") + address;
}

// Builds all the widgets at once and hides those for a later moment: the labels of the two
// numbered steps, both result texts and the closing button, which runNext() and end() show.
SetupWindow::SetupWindow(SetupSeams seams, std::function<QString()> defaultPrinter, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      chain_(std::move(seams)),
      defaultPrinter_(std::move(defaultPrinter))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Инсталиране на Quorvel"));

    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);
    Label1 = label(bevel, "Label1", QStringLiteral("Quorvel"));
    Label2 = label(bevel, "Label2", QStringLiteral("Инсталиране"));
    QFont big = Label1->font();
    big.setPointSize(24);
    big.setBold(true);
    big.setItalic(true);
    Label1->setFont(big);
    QFont italic = Label2->font();
    italic.setPointSize(14);
    italic.setItalic(true);
    Label2->setFont(italic);
    for (QLabel* l : {Label1, Label2}) {
        l->setStyleSheet(QStringLiteral("color: lime; background: transparent;"));
        l->setAlignment(Qt::AlignCenter);
    }
    // QLabel is itself a QFrame, so the selector names Bevel1; a bare QFrame rule would reach the
    // labels inside as well.
    bevel->setStyleSheet(QStringLiteral("QFrame#Bevel1 { background: #1f3a1f; }"));
    auto* bevelLayout = new QVBoxLayout(bevel);
    bevelLayout->addWidget(Label1);
    bevelLayout->addWidget(Label2);

    Label3 = label(this, "Label3", QStringLiteral("1. Инсталиране на базата данни."));
    Label4 = label(this, "Label4", QStringLiteral("2. Инсталиране на програмата."));
    Label5 = label(this, "Label5", kSetupDoneText);
    Label5->setStyleSheet(QStringLiteral("color: red;"));
    Label5->setWordWrap(true);
    for (QLabel* l : {Label3, Label4, Label5}) l->hide();

    StepList = new QListWidget(this);
    StepList->setObjectName(QStringLiteral("StepList"));
    StepList->setWordWrap(true);
    StepList->setSelectionMode(QAbstractItemView::NoSelection);
    FailedSteps = label(this, "FailedSteps", QString());
    FailedSteps->setStyleSheet(QStringLiteral("color: red;"));
    FailedSteps->setWordWrap(true);
    FailedSteps->hide();

    Button1 = new QPushButton(QStringLiteral("Инсталирай"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Край"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->hide();
    connect(Button1, &QPushButton::clicked, this, &SetupWindow::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bevel);
    layout->addWidget(Label3);
    layout->addWidget(Label4);
    layout->addWidget(StepList, 1);
    layout->addWidget(FailedSteps);
    layout->addWidget(Label5);
    layout->addLayout(buttons);
    setFixedSize(520, 420);
}

void SetupWindow::Button1Click()
{
    if (!pending_.isEmpty() || ended_) return;
    Button1->hide();
    pending_ = SetupChain::steps();
    ui::afterCalls(this, [this] { runNext(); });
}

void SetupWindow::runChain()
{
    // Button1Click() and runNext() also queue calls for the event loop. A queued call that finds
    // pending_ empty returns at once, so they do no harm after this loop.
    Button1Click();
    while (!pending_.isEmpty() && !closed_) runNext();
}

// One step a turn of the event loop: the labels of the step are painted before its work starts, and the window
// may be closed between two steps.
void SetupWindow::runNext()
{
    if (closed_ || pending_.isEmpty()) return;
    // Taken off before it runs, so that an empty pending_ after the step means it was the last.
    const SetupStep step = pending_.takeFirst();
    Label3->setVisible(step == SetupStep::Database);
    Label4->setVisible(step == SetupStep::Programs);
    repaint();
    if (!runStep(step)) {
        pending_.clear();
        end(false);
        return;
    }
    if (pending_.isEmpty()) end(failed_.isEmpty());
    else ui::afterCalls(this, [this] { runNext(); });
}

// Failed and FilesMissing both turn the line red and enter failed_, but only FilesMissing returns
// false and ends the chain. If Firewall fails and the other four steps succeed, the list has five
// lines, one of them red, and FailedSteps names that step.
bool SetupWindow::runStep(SetupStep step)
{
    const StepReport r = chain_.run(step);
    // Given StepList as its parent, the item is added to the list, which then owns it.
    auto* item = new QListWidgetItem(SetupChain::stepName(step) + QStringLiteral(": ") + r.text, StepList);
    if (r.result != StepReport::Result::Done) {
        item->setForeground(Qt::red);
        failed_ << SetupChain::stepName(step);
    }
    if (r.result == StepReport::Result::FilesMissing) {
        ui::showMessage(kFilesMissingCaption, kFilesMissingText + QLatin1Char('\n') + r.missing.join(QLatin1Char('\n')));
        return false;
    }
    if (r.noSkype)
        ui::showMessage(kCautionCaption, noSkypeAfterSetupText());
    return true;
}

// When allDone is false, failed_ holds at least one name: runNext() passes false after a
// FilesMissing, which runStep() has recorded, or when failed_ is not empty. The signal comes last,
// so a receiver finds chainEnded() true and the result set.
void SetupWindow::end(bool allDone)
{
    Label3->hide();
    Label4->hide();
    ended_ = true;
    Button2->show();
    if (allDone) {
        Label5->show();
    } else {
        FailedSteps->setText(QStringLiteral("Не завърши: ") + failed_.join(QStringLiteral(", ")) + QLatin1Char('.'));
        FailedSteps->show();
    }
    emit chainFinished();
}

void SetupWindow::closeEvent(QCloseEvent* event)
{
    // A widget can receive more than one close event; closed_ keeps the printers from being
    // written again. It also makes a runNext() that is still queued return without running a step.
    if (!closed_) {
        closed_ = true;
        pending_.clear();
        writePrinters();
    }
    event->accept();
}

// The documents of every kind but the green prescription go to the system's default printer. Without a printer
// nothing is written: the choices already made stay.
void SetupWindow::writePrinters()
{
    // An empty std::function throws when called, so it is checked first and counts as no printer.
    const QString printer = defaultPrinter_ ? defaultPrinter_() : QString();
    if (printer.isEmpty()) return;
    QString error;
    // A failed write is told to the user, and the window closes all the same.
    if (!LocUser().setInstallPrinters(printer, QString(), &error))
        ui::showMessage(kCautionCaption,
                        QStringLiteral("Принтерът по подразбиране не е записан в таблицата на работното място (%1): %2")
                            .arg(LocUser::defaultPath(), error));
}

}  // namespace quorvel::setup
