#include "shell/BordMessage.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/ui/Windows.h"
#include "shell/FormRegistry.h"

namespace quorvel {

TBordMessage::TBordMessage(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Внимание!"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Изход"));
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addStretch(1);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(4, 4, 4, 6);
    box->addWidget(Memo1, 1);
    box->addLayout(buttons);
    setFixedSize(502, 273);
    // Closing only hides: the board lives as long as the program and keeps its lines.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void TBordMessage::showBoard()
{
    if (!isVisible())
        ui::centreOver(this, parentWidget() ? parentWidget() : FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    // Above the window whose report or export fills it (a register window that stays on top included), also once
    // that window's own boxes have given it the keyboard back.
    ui::showAboveCausingWindow(*this);
}

void TBordMessage::empty() { Memo1->clear(); }

void TBordMessage::addLine(const QString& line)
{
    Memo1->appendPlainText(line);
    // The newest finding is in view, however long the list.
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void TBordMessage::addLines(const QStringList& lines)
{
    if (lines.isEmpty()) return;
    Memo1->appendPlainText(lines.join(QLatin1Char('\n')));
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

QStringList TBordMessage::lines() const
{
    QStringList out;
    if (Memo1->document()->isEmpty()) return out;
    for (QTextBlock b = Memo1->document()->begin(); b.isValid(); b = b.next()) out << b.text();
    return out;
}

void TBordMessage::beginRun()
{
    showBoard();
    empty();
    addLine(kBoardStartLine);
}

TBordMessage* TBordMessage::shared() { return FormRegistry::instance().get<TBordMessage>(QStringLiteral("BordMessage")); }

void registerBordMessage()
{
    FormRegistry::instance().registerFactory(QStringLiteral("BordMessage"), [] { return new TBordMessage; });
}

}  // namespace quorvel
