/*
 * Builds a modal dialog in code and fills its contact label from the settings. The constructor
 * lays out the widgets once and ends with fillContacts(); showEvent() calls that again, so a value
 * changed between two showings appears without a new box. contactLines() reads the settings
 * through a fixed table of keys and needs no instance, while fillContacts() turns its lines into
 * the label's text and refits the window.
 */
#include "shell/AboutBox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/core/Settings.h"

namespace quorvel {

namespace {

struct ContactRow {
    const char* key;
    const char* caption;
};

// The order here is the order of the lines in the box. Captions are UTF-8 and are decoded as such;
// the keys are plain ASCII.
const ContactRow kContacts[] = {
    {"Product/MakerName", "Автор"},
    {"Support/ContactEmail", "Имейл"},
    {"Support/Telephone", "Телефон"},
    {"Maker/DownloadBaseUrl", "Обновяване на програмата"},
    {"Support/SkypeContact", "Skype"},
};

// The program's icon when the application has one; otherwise a plain badge with the product's initial.
QPixmap programIcon()
{
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) return icon.pixmap(64, 64);
    QPixmap pix(64, 64);
    // A new pixmap's content is undefined, so it is cleared first; the corners around the circle
    // stay see-through.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2e, 0x6d, 0xb4));
    p.setPen(Qt::NoPen);
    p.drawEllipse(2, 2, 60, 60);
    QFont f = p.font();
    f.setPixelSize(38);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, QStringLiteral("Q"));
    return pix;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Автор"));
    setModal(true);

    ProgramIcon = new QLabel(this);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setPixmap(programIcon());
    ProgramIcon->setAlignment(Qt::AlignTop);

    ProductName = new QLabel(QString::fromLatin1(kProductName), this);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    QFont big = ProductName->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.6);
    ProductName->setFont(big);
    Version = new QLabel(QStringLiteral("Версия ") + QString::fromLatin1(kVersion), this);
    Version->setObjectName(QStringLiteral("Version"));
    Contacts = new QLabel(this);
    Contacts->setObjectName(QStringLiteral("Contacts"));
    Contacts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Contacts->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    OKButton = new QPushButton(QStringLiteral("Добре"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(ProductName);
    text->addWidget(Version);
    text->addSpacing(10);
    text->addWidget(Contacts);
    text->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(ProgramIcon);
    top->addSpacing(12);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addStretch(1);
    auto* box = new QVBoxLayout(this);
    box->addLayout(top, 1);
    box->addLayout(buttons);
    // Comes last because it sizes the window from the finished layout.
    fillContacts();
}

QStringList TAboutBox::contactLines()
{
    QStringList lines;
    for (const ContactRow& c : kContacts) {
        // A value of spaces alone counts as not set.
        const QString value = Settings::text(QString::fromLatin1(c.key)).trimmed();
        if (!value.isEmpty()) lines << QString::fromUtf8(c.caption) + QStringLiteral(": ") + value;
    }
    return lines;
}

void TAboutBox::fillContacts()
{
    const QStringList lines = contactLines();
    Contacts->setText(lines.join(QLatin1Char('\n')));
    // A hidden label takes no room in the layout, so this must come before sizeHint() is asked.
    Contacts->setVisible(!lines.isEmpty());
    setFixedSize(sizeHint().expandedTo(QSize(360, 200)));
}

// The box lives for the whole run; the settings are read again each time it is shown.
void TAboutBox::showEvent(QShowEvent* e)
{
    fillContacts();
    // Needs the size fillContacts() has just fixed. On a free area of 1920x1040 at 0,0 a 360x200
    // box goes to (959,519) - (179,99) = (780,420).
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    QDialog::showEvent(e);
}

}  // namespace quorvel
