#pragma once
// Modal message boxes of the program, and the notices beside a box that take no keyboard. Every message the user
// sees goes through here, so that a test can put a recorder in place of the real boxes and answer questions without
// a window.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

class QMessageBox;
class QWidget;

namespace quorvel::ui {

struct MessageRecord {
    enum class Kind { Message, Question };
    Kind kind;
    QString caption;
    QString text;
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // A message with one OK button; returns when the user has pressed it.
    virtual void message(const QString& caption, const QString& text) = 0;
    // A word about what box did with what was just typed into it, shown beside the box without taking the keyboard
    // (platform/ui/Notice.h): the doctor types on while it shows. A sink without notices of its own takes it as a
    // message.
    virtual void notice(const QString& caption, const QString& text, QWidget* box)
    {
        Q_UNUSED(box);
        message(caption, text);
    }
    // A question with OK and Cancel (or Yes and No); true for OK/Yes.
    virtual bool question(const QString& caption, const QString& text) = 0;
    // A message that offers one thing to do, on a button of its own beside "Затвори"; true when it was chosen.
    // A sink without buttons of its own answers it as a question.
    virtual bool offer(const QString& caption, const QString& text, const QString& action)
    {
        Q_UNUSED(action);
        return question(caption, text);
    }
    // A question whose other answer throws work away: "Да" (the default) keeps it, and a button of its own, named
    // for what it does (discard), throws it away. Escape and the box's close button answer "Да": only a deliberate
    // press of that button loses anything. True for keeping. A sink without buttons of its own answers it as a
    // question.
    virtual bool keepOrDiscard(const QString& caption, const QString& text, const QString& discard)
    {
        Q_UNUSED(discard);
        return question(caption, text);
    }
    // A question asked while a call to a database server waits and nothing shows whether the server still works
    // for it: "Изчакай още" (the default) or "Прекъсни връзката". The box closes by itself, as if waiting on had been
    // chosen, as soon as settled() says true (the server answered meanwhile). True for giving the connection up. A
    // sink without buttons of its own answers it as a question.
    virtual bool giveUpWaiting(const QString& caption, const QString& text, const std::function<bool()>& settled)
    {
        Q_UNUSED(settled);
        return question(caption, text);
    }
};

// The sink in force: QMessageBox by default; a test may install its own (nullptr puts the default back).
MessageSink& messageSink();
void setMessageSink(MessageSink* sink);

// The window a box belongs to: the one a MessageOwner names, else an open modal window, else the active window (the
// one whose action caused the box), else the window holding the focus.
QWidget* causingWindow();

// While it lives, the boxes raised belong to window (when it is shown): a box that tells how a window's background
// work ended comes up on that window, whichever window is active by then. User-interface thread only.
class MessageOwner {
public:
    explicit MessageOwner(QWidget* window);
    ~MessageOwner();
    MessageOwner(const MessageOwner&) = delete;
    MessageOwner& operator=(const MessageOwner&) = delete;

private:
    QPointer<QWidget> previous_;
};
// Makes a box come up above every window of the program, those that stay on top included, and take the keyboard,
// as wide as its title needs; a text taller than the screen scrolls inside the box, whose buttons stay in reach.
void prepareBox(QMessageBox& box);
// Makes a box stand above every window of the program for the window manager, whichever window it belongs to in the
// program: it stays on top, and the window manager sees it as the program's, not as one window's. (A window the
// window manager sees as one window's is kept just above that window: under a window of the program that keeps
// itself above that one, as the patient card does.) For a box modal to the whole program, before it is shown.
void standAboveEveryWindow(QWidget& window);
// Shows window, which tells the doctor what the work of the window he works in found (the findings board of a report
// or an export), above that window (the one causingWindow names): for the window manager it belongs to that window
// and stays above it, however often that window is raised afterwards (after each box of its own). A tool window that
// stays on top; shown already, it moves to the window that now works.
void showAboveCausingWindow(QWidget& window);
// Runs a prepared box and, once it is answered, gives the keyboard back to the window it belongs to. A window manager
// hands the focus of a closed box to a window of its own choice (openbox to the last ordinary window, never to a tool
// window such as the update window): a box that the same window's worker raises a moment later would otherwise
// belong to that other window and could come up beneath the one the doctor works in.
int runBox(QMessageBox& box);
// Raises owner and makes it active again after a box or progress window of its own went (while no other box waits).
void giveBackTo(QWidget* owner);
// Raises window and makes it active once it is shown (as the boxes are).
void bringUpOnTop(QWidget& window);

void showMessage(const QString& caption, const QString& text);
// The notice beside box (MessageSink::notice); a box not in sight gets a message instead.
void showNotice(const QString& caption, const QString& text, QWidget* box);
inline bool ask(const QString& caption, const QString& text) { return messageSink().question(caption, text); }
// Whether the latest message box said text (as the whole or a part of its own) and was closed less than
// withinMs ago: one action that meets the same trouble twice tells it once.
bool saidJustNow(const QString& text, int withinMs);
inline bool offer(const QString& caption, const QString& text, const QString& action)
{
    return messageSink().offer(caption, text, action);
}
inline bool keepOrDiscard(const QString& caption, const QString& text, const QString& discard)
{
    return messageSink().keepOrDiscard(caption, text, discard);
}

// Records every message and answers questions from a queue (OK when the queue is empty).
class RecordingSink : public MessageSink {
public:
    RecordingSink();
    ~RecordingSink() override;
    void message(const QString& caption, const QString& text) override;
    bool question(const QString& caption, const QString& text) override;

    std::vector<MessageRecord> records;
    std::deque<bool> answers;
    std::function<void(const MessageRecord&)> onRecord;  // e.g. to check state at the moment of a message

    QStringList texts() const;

private:
    MessageSink* previous_;
};

}  // namespace quorvel::ui
