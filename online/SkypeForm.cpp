/*
 * Shows a small window from which the user calls the support contact through Skype. open is the
 * way in: it refuses when no client is installed, frees an earlier window, and either shows the
 * new one at once or starts the client and leaves SkipeTimer to show it later. The button reads
 * the contact from the settings and asks the SkypeClient singleton to call it. Closing the window
 * deletes it, timer included.
 */
#include "online/SkypeForm.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include "online/SupportSettings.h"
#include "platform/core/Settings.h"
#include "platform/os/SkypeClient.h"
#include "platform/os/WindowEffects.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/ui/Windows.h"
#include "shell/MainMenuCommands.h"

namespace quorvel {

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& where)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(where);
    l->setStyleSheet(QStringLiteral("color: navy; font-weight: bold"));
    return l;
}

// The frame has no border of its own; its navy background in a rectangle one pixel high is what
// appears as a line.
QFrame* line(QWidget* parent, const char* name, const QRect& where)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setGeometry(where);
    f->setStyleSheet(QStringLiteral("background: navy"));
    return f;
}

// The call button's picture: a green round key with a handset.
QPixmap callPicture()
{
    QPixmap p(56, 56);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(QColor(0, 150, 60));
    g.setPen(Qt::NoPen);
    // The circle runs from 2 to 54 in a 56-pixel picture, leaving two pixels on each side so that
    // its smoothed edge is not cut off.
    g.drawEllipse(2, 2, 52, 52);
    QFont f = g.font();
    // A size in pixels rather than points keeps the handset in proportion to the fixed circle at
    // other screen resolutions.
    f.setPixelSize(34);
    g.setFont(f);
    // Text is drawn with the pen, which was switched off for the circle, so it has to be set again
    // here.
    g.setPen(Qt::white);
    g.drawText(QRect(0, 0, 56, 56), Qt::AlignCenter, QString(QChar(0x260E)));  // a telephone
    return p;
}

}  // namespace

TSkypeForm::TSkypeForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // open finds and frees the earlier window by this name, so the two strings must stay equal.
    setObjectName(QStringLiteral("SkypeWin"));
    setWindowTitle(QStringLiteral("Skype"));
    setGeometry(30, 240, 249, 418);
    // The grey of the window is the key colour: only the labels, lines and buttons stay in sight.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(pal);
    setAttribute(Qt::WA_TranslucentBackground);
    os::setWindowAlpha(this, 100, os::AlphaVariant::GreyTransparent);

    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("X"));
    BitBtn1->setGeometry(214, 8, 27, 25);
    Label1 = label(this, "Label1", QStringLiteral("Затвори->"), QRect(140, 12, 72, 18));
    Shape1 = line(this, "Shape1", QRect(8, 40, 233, 1));
    Label3 = label(this, "Label3", QStringLiteral(">>"), QRect(12, 70, 24, 18));
    BitBtn2 = ui::button(this, "BitBtn2", QString());
    BitBtn2->setIcon(QIcon(callPicture()));
    BitBtn2->setIconSize(QSize(56, 56));
    BitBtn2->setGeometry(40, 50, 64, 64);
    BitBtn2->setToolTip(QStringLiteral("Позвъняване на екипа за поддръжка"));
    Label2 = label(this, "Label2", QStringLiteral("Позвъняване на екипа за поддръжка"), QRect(8, 120, 233, 40));
    Label2->setWordWrap(true);
    Shape2 = line(this, "Shape2", QRect(8, 166, 233, 1));
    SkipeTimer = new QTimer(this);
    SkipeTimer->setObjectName(QStringLiteral("SkipeTimer"));
    // Only the interval is set here; open starts the timer, and only when the client is not
    // running yet.
    SkipeTimer->setInterval(2000);

    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(SkipeTimer, &QTimer::timeout, this, [this] { SkipeTimerTimer(); });
    // A pointer returned by open is no longer valid once the user has closed the window.
    setAttribute(Qt::WA_DeleteOnClose);
}

QString TSkypeForm::refusedText(const QString& contact)
{
    return QStringLiteral("Грешка! Не е разрешен достъпа на програмата Quorvel до Skype. Можете директно да се свържете "
                          "с нас като отворите Skype и повикате %1 или след като сте в Skype да изберете меню "
                          "<Инструменти>/<Настройки> от там избирате <Разширени> а от там <Диспетчер на достъпа до "
                          "Skype>. В новия прозорец разрешете достъпа на quorveldesk.exe")
        .arg(contact);
}

void TSkypeForm::BitBtn2Click()
{
    // Read at each click, so a changed contact counts without reopening the window.
    const QString contact = Settings::text(QString::fromLatin1(support::kSkypeContactKey)).trimmed();
    os::SkypeClient& client = os::SkypeClient::instance();
    // The call is tried only if the client could be started; a failure of either step gives the
    // same text, which names the contact to call by hand.
    if (!client.start(false) || !client.openCall(contact)) ui::showMessage(QString(), refusedText(contact));
}

void TSkypeForm::SkipeTimerTimer()
{
    // Not up yet: the timer keeps running and looks again two seconds later.
    if (!os::SkypeClient::instance().isRunning()) return;
    SkipeTimer->stop();
    show();
    raise();
}

TSkypeForm* TSkypeForm::open(QWidget* owner)
{
    os::SkypeClient& client = os::SkypeClient::instance();
    if (!client.installed()) {
        ui::showMessage(QStringLiteral("Внимание!"),
                        noSkypeText());
        return nullptr;
    }
    // Must come before the new window is created, since that one bears the same name under the
    // same owner and would be freed as well.
    ui::freeChildrenNamed(owner, QStringLiteral("SkypeWin"));
    auto* form = new TSkypeForm(owner);
    if (client.isRunning()) {
        form->show();
    } else {
        // The window waits for isRunning(), not for the result of this call, so it also appears if
        // the client comes up in another way.
        client.start(true);
        form->SkipeTimer->start();
    }
    return form;
}

}  // namespace quorvel
