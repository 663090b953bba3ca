#include "platform/ui/Progress.h"

#include "platform/ui/Messages.h"

#include <QApplication>
#include <QProgressDialog>

namespace quorvel::ui {

ProgressWindow::ProgressWindow(const QString& title, const QString& text, bool cancellable)
    : dialog_(std::make_unique<QProgressDialog>(causingWindow())), cancellable_(cancellable)
{
    QProgressDialog* d = dialog_.get();
    d->setObjectName(QString::fromLatin1(kObjectName));
    d->setWindowTitle(title);
    d->setLabelText(text);
    // Modal to the whole program and above every window of it, as a box: a window that keeps itself above (the
    // patient card) would otherwise hide the work going on.
    d->setWindowModality(Qt::ApplicationModal);
    standAboveEveryWindow(*d);
    d->setAutoClose(false);
    d->setAutoReset(false);
    d->setMinimumDuration(0);
    d->setMinimumWidth(460);
    d->setRange(0, 0);
    if (cancellable) d->setCancelButtonText(QStringLiteral("Отказ"));
    else d->setCancelButton(nullptr);
    d->show();
    bringUpOnTop(*d);
    QApplication::processEvents();
}

ProgressWindow::~ProgressWindow()
{
    dialog_->hide();
    giveBackTo(dialog_->parentWidget() ? dialog_->parentWidget()->window() : nullptr);
}

void ProgressWindow::setText(const QString& text) { dialog_->setLabelText(text); }

void ProgressWindow::setRange(int total) { dialog_->setRange(0, qMax(0, total)); }

void ProgressWindow::setValue(int done)
{
    if (dialog_->maximum() > 0) dialog_->setValue(qBound(0, done, dialog_->maximum()));
}

bool ProgressWindow::cancelled() const { return cancellable_ && dialog_->wasCanceled(); }

}  // namespace quorvel::ui
