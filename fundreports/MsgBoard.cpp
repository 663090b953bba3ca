/*
 * Keeps a run's findings twice: in string lists the report can query, and in three text boxes the
 * user reads. Lines gather in the lists first; flush() hands the board whatever it has not yet
 * received and moves the counters to the lists' ends, so repeated flushes never show a line twice.
 * showBoard() does not flush by itself, so a run resets the board, collects, flushes and then
 * shows it.
 */
#include "fundreports/MsgBoard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include "platform/ui/NamedWidgets.h"

namespace quorvel::fundreports {

namespace {

QPlainTextEdit* memo(QWidget* parent, const char* name, bool scrollBar)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    // Without wrapping, each finding keeps to one row however long it is, and the user scrolls
    // sideways to read the rest.
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setVerticalScrollBarPolicy(scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    return m;
}

QLabel* heading(QWidget* parent, const char* name, const QString& caption, const char* colour)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(QLatin1String(colour)));
    return l;
}

}  // namespace

TMsgBoard::TMsgBoard(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("MsgBoard"));
    setWindowTitle(QStringLiteral("Грешки при съставяне на отчета"));

    Memo1 = memo(this, "Memo1", true);
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Изход"));
    Label1 = heading(this, "Label1", QStringLiteral("Критични грешки"), "#c00000");
    Label2 = heading(this, "Label2", QStringLiteral("Предпоставки за грешки"), "#0030c0");
    Memo2 = memo(this, "Memo2", true);
    Label3 = heading(this, "Label3", QStringLiteral("Платени прегледи"), "#008000");
    Memo3 = memo(this, "Memo3", false);

    auto* box = new QVBoxLayout(this);
    box->addWidget(Label1);
    box->addWidget(Memo1, 5);
    box->addWidget(Label2);
    box->addWidget(Memo2, 3);
    box->addWidget(Label3);
    box->addWidget(Memo3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    box->addLayout(buttons);
    resize(640, 560);

    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
}

void TMsgBoard::reset()
{
    resetKeepingPaid();
    Memo3->clear();
}

void TMsgBoard::resetKeepingPaid()
{
    for (QPlainTextEdit* m : {Memo1, Memo2}) {
        m->clear();
        m->appendPlainText(QStringLiteral("Текущ статус"));
        m->appendPlainText(QString());
    }
}

void TMsgBoard::appendCritical(const QString& line) { Memo1->appendPlainText(line); }
void TMsgBoard::appendWarning(const QString& line) { Memo2->appendPlainText(line); }
void TMsgBoard::appendPaid(const QString& line) { Memo3->appendPlainText(line); }

QStringList TMsgBoard::lines(const QPlainTextEdit* memo)
{
    QStringList out;
    // A cleared document still holds one empty block, so without this test an empty list would
    // come back as one empty line instead of none.
    if (memo->document()->isEmpty()) return out;
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next()) out << b.text();
    return out;
}

void TMsgBoard::showBoard()
{
    // Each list opens at the beginning of its lines: a long last line would otherwise have it scrolled sideways to
    // that line's end.
    for (QPlainTextEdit* m : {Memo1, Memo2, Memo3}) {
        m->moveCursor(QTextCursor::Start);
        m->horizontalScrollBar()->setValue(0);
    }
    show();
    raise();
}

void ReportFindings::critical(const QString& line)
{
    criticalWithoutFlag(line);
    critical_ = true;
}

void ReportFindings::criticalWithoutFlag(const QString& line) { criticalLines_ << line; }
void ReportFindings::warning(const QString& line) { warnings_ << line; }
void ReportFindings::paid(const QString& line) { paid_ << line; }

ReportFindings& ReportFindings::operator=(ReportFindings&& other) noexcept
{
    // This object's own pending lines go out first, because the assignments below overwrite both
    // the lists and the board pointer.
    flush();
    board_ = other.board_;
    critical_ = other.critical_;
    criticalLines_ = std::move(other.criticalLines_);
    warnings_ = std::move(other.warnings_);
    paid_ = std::move(other.paid_);
    shownCritical_ = other.shownCritical_;
    shownWarnings_ = other.shownWarnings_;
    shownPaid_ = other.shownPaid_;
    // The emptied source must not reach the board again from its destructor. The shown counters
    // came over with the lists, so lines already on the board are not repeated by the new owner.
    other.board_ = nullptr;
    return *this;
}

void ReportFindings::flush()
{
    // Without a board the counters stay where they are and the lines are simply kept in the lists.
    if (!board_) return;
    // One paragraph per line: an empty line stays a line of its own.
    const auto rest = [](const QStringList& lines, qsizetype& shown, void (TMsgBoard::*append)(const QString&), TMsgBoard* board) {
        // With five lines and shown at 3, mid(3) takes the last two and joins them into one
        // append, which is far cheaper than thousands of single ones. The text box splits the
        // block at the newlines again.
        if (shown < lines.size()) (board->*append)(lines.mid(shown).join(QLatin1Char('\n')));
        shown = lines.size();
    };
    rest(criticalLines_, shownCritical_, &TMsgBoard::appendCritical, board_);
    rest(warnings_, shownWarnings_, &TMsgBoard::appendWarning, board_);
    rest(paid_, shownPaid_, &TMsgBoard::appendPaid, board_);
}

}  // namespace quorvel::fundreports
