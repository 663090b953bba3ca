/*
 * Runs a support window that shows a saved HTML page in its upper half and mails the text typed in
 * its lower half. A press of the send button goes through a network probe, the SMTP settings, the
 * body text and a blocking send, all on the user-interface thread, and ends in a message box
 * whatever the outcome. An incoming page takes the other path: showMail loads it into the view and
 * calls open, which brings the window to the front. The exit button only hides the window, so the
 * controls and any unsent text outlive it.
 */
#include "online/CommunicatorForm.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/core/Settings.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/net/SmtpClient.h"
#include "platform/os/NetworkProbe.h"
#include "platform/text/Formats.h"
#include "platform/ui/Windows.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/ui/StaticHtmlView.h"
#include "shell/CommonVar.h"
#include "shell/CommonVarHelpers.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel {

namespace {
const QString kCaution = QStringLiteral("Внимание!");
}

const QString TCommunicatorForm::kOfflineText = QStringLiteral(
    "Вашето съобщение не може да бъде изпратено! Вероятната причина е липса на интернет връзка. Съобщете за "
    "проблема на системния ви администратор или доставчика на интернет!");
// Shown when the network probe succeeded but the send failed without a TLS problem, hence the
// mention of blocked protocols that kOfflineText lacks.
const QString TCommunicatorForm::kNoServerText = QStringLiteral(
    "Вашето съобщение не може да бъде изпратено! Вероятната причина е липса на интернет връзка или забранени "
    "протоколи SMTP и POP3. Съобщете за проблема на системния ви администратор или доставчика на интернет!");
const QString TCommunicatorForm::kSentText = QStringLiteral("Съобщението беше изпратено успешно.");

TCommunicatorForm::TCommunicatorForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CommunicatorForm"));
    setWindowTitle(QStringLiteral("Техническа поддръжка"));
    // CustomizeWindowHint turns off the default title-bar decorations, so each wanted one is
    // listed. Maximise is left out, which suits the fixed size set below.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    Label1 = new QLabel(QStringLiteral("Съобщение от екипа за техническа поддръжка на Quorvel"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    WebBrowser1 = new ui::StaticHtmlView(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    Label2 = new QLabel(QStringLiteral("Съобщение за екипа за техническа поддръжка на Quorvel"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Изпрати съобщение до екипа за поддръжка на програмата>>"));
    Memo1->setToolTip(QStringLiteral("От тук можете да изпратите съобщение към екипа за поддръжка на програмата. "
                                     "Наберете вашето съобщение и натиснете бутона „%1“")
                          .arg(BitBtn1->text()));
    // Without this the memo's focus events never reach eventFilter and the keyboard layout is not
    // switched.
    Memo1->installEventFilter(this);
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Изтрий"));
    BitBtn3 = ui::button(this, "BitBtn3", QStringLiteral("Изход"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(WebBrowser1, 3);
    layout->addWidget(Label2);
    layout->addWidget(Memo1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    layout->addLayout(buttons);
    setFixedSize(640, 560);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, Memo1, &QPlainTextEdit::clear);
    connect(BitBtn3, &QPushButton::clicked, this, &QWidget::hide);
}

bool TCommunicatorForm::eventFilter(QObject* watched, QEvent* event)
{
    // The switch is only a side effect: the event still goes on to the base class, so the memo
    // takes the focus as usual.
    if (watched == Memo1 && event->type() == QEvent::FocusIn) SwitchKeyboard(QStringLiteral("Bg"));
    return QWidget::eventFilter(watched, event);
}

// Builds the body as entries joined by CRLF. With a complete doctor's row there are four entries:
// date, name, the line with УИН and РЦЗ, memo. With a null or unconnected database, a doctorId of
// 0 or less, a failed query or an incomplete row there are two: date and memo.
QString TCommunicatorForm::messageBody(db::Database* db, int doctorId, const QDate& date, const QString& memo)
{
    QStringList entries{text::shortDate(date)};
    if (db && db->isConnected() && doctorId > 0) {
        try {
            const QVariantMap row = db::firstRow(*db,
                QStringLiteral("SELECT FIRST_NAME, FAMILI_NAME, UNIC_DOC_ID, REG_PROFF_NUM FROM DOCTORS WHERE PROFF_ID = ?"),
                {doctorId});
            const char* const columns[] = {"FIRST_NAME", "FAMILI_NAME", "UNIC_DOC_ID", "REG_PROFF_NUM"};
            // The doctor's lines are added together or not at all: one value that is not valid
            // drops both. An empty string is a valid QVariant, so it passes and leaves its place
            // in the line blank.
            bool all = !row.isEmpty();
            for (const char* c : columns) all = all && row.value(QLatin1String(c)).isValid();
            if (all)
                entries << QStringLiteral("Лекар: ") + row.value(QStringLiteral("FIRST_NAME")).toString().trimmed() +
                               QLatin1Char(' ') + row.value(QStringLiteral("FAMILI_NAME")).toString().trimmed()
                        << QStringLiteral("УИН: ") + row.value(QStringLiteral("UNIC_DOC_ID")).toString().trimmed() +
                               QStringLiteral(" РЦЗ: ") + row.value(QStringLiteral("REG_PROFF_NUM")).toString().trimmed();
        } catch (...) {
            // Without the doctor's row the message still goes with the date and the text.
        }
    }
    entries << memo;
    return entries.join(QStringLiteral("\r\n"));
}

void TCommunicatorForm::BitBtn1Click()
{
    // Probed first, so that a computer off line gets its own wording at once and no connection is
    // tried. The memo is left untouched.
    if (!os::NetworkProbe::isOnline()) {
        ui::showMessage(kCaution, kOfflineText);
        return;
    }
    // A data module set on the form wins over the registered one. Null is allowed here:
    // messageBody then gets no database and leaves out the doctor's lines.
    TDataModule1* dm = dataModule ? dataModule : FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1"));
    const QString address = Settings::text(QString::fromLatin1(Settings::SupportAddress)).trimmed();
    net::SmtpSettings s;
    s.host = Settings::text(QString::fromLatin1(Settings::SmtpHost));
    s.port = Settings::number(QString::fromLatin1(Settings::SmtpPort), 25);
    s.caFile = Settings::text(QString::fromLatin1(Settings::SupportCaFile)).trimmed();
    net::MailMessage m;
    // Sender and recipient are the same support address, so only the lines in the body tell the
    // support team which doctor wrote.
    m.from = address;
    m.to = QStringList{address};
    m.body = messageBody(dm ? &dm->SanvoroDB : nullptr, CommonVar.DoctorId, QDate::currentDate(), Memo1->toPlainText());
    // send blocks this thread until it is done. Override cursors are stacked, so this call needs
    // exactly one restore, made before either message box opens.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    net::TlsProblem tls = net::TlsProblem::None;
    const bool sent = net::SmtpClient(s).send(m, &error, &tls);
    QApplication::restoreOverrideCursor();
    // The memo is not cleared on this path, so the user can press again without retyping. The
    // client's own error text is shown only for a TLS problem; other failures get the fixed text.
    if (!sent) {
        // A server that would take the message only in clear text is named, so that it can be put right.
        ui::showMessage(kCaution, tls == net::TlsProblem::None ? kNoServerText : error);
        return;
    }
    // The text is gone once sent, so a second press cannot send it again; the success is said apart.
    Memo1->clear();
    ui::showMessage(kCaution, kSentText);
}

// Returns false, with the window and its current page unchanged, when the file cannot be opened.
// Otherwise the answer is whether the window is visible after open.
bool TCommunicatorForm::showMail(const QString& mailbufPath)
{
    QFile f(mailbufPath);
    if (!f.open(QIODevice::ReadOnly)) return false;
    // Read as UTF-8, the encoding in which DocEmailCheck::run writes its page; the two must stay
    // in step.
    WebBrowser1->setHtml(QString::fromUtf8(f.readAll()));
    open();
    return isVisible();
}

void TCommunicatorForm::open()
{
    setEnabled(true);
    // Centred only when coming out of hiding, so a window the user has moved stays put when a new
    // page arrives.
    if (!isVisible()) {
        if (QWidget* main = mainmenu::mainWindow()) ui::centreOver(this, main);
    }
    show();
    raise();
    activateWindow();
}

}  // namespace quorvel
