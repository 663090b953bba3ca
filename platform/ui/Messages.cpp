#include "platform/ui/Messages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace quorvel::ui {
namespace {

class BoxSink : public MessageSink {
public:
    void message(const QString& caption, const QString& text) override
    {
        QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, causingWindow());
        prepareBox(box);
        box.exec();
    }
    bool question(const QString& caption, const QString& text) override
    {
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel, causingWindow());
        box.setDefaultButton(QMessageBox::Ok);
        prepareBox(box);
        return box.exec() == QMessageBox::Ok;
    }
    bool offer(const QString& caption, const QString& text, const QString& action) override
    {
        QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::NoButton, causingWindow());
        QPushButton* act = box.addButton(action, QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Затвори"), QMessageBox::RejectRole);
        box.setDefaultButton(act);
        box.setTextInteractionFlags(Qt::TextSelectableByMouse);  // a path in the text can be copied
        prepareBox(box);
        box.exec();
        return box.clickedButton() == act;
    }
};

MessageSink* g_sink = nullptr;
QPointer<QWidget> g_owner;

struct Latest {
    QString text;
    QElapsedTimer closed;
};
Latest& latest()
{
    static Latest l;
    return l;
}

}  // namespace

MessageSink& messageSink()
{
    static BoxSink boxes;
    return g_sink ? *g_sink : boxes;
}

void setMessageSink(MessageSink* sink) { g_sink = sink; }

void showMessage(const QString& caption, const QString& text)
{
    messageSink().message(caption, text);
    latest().text = text;
    latest().closed.start();
}

bool saidJustNow(const QString& text, int withinMs)
{
    const Latest& l = latest();
    return l.closed.isValid() && l.closed.elapsed() < withinMs && !text.isEmpty() && l.text.contains(text);
}

MessageOwner::MessageOwner(QWidget* window) : previous_(g_owner) { g_owner = window; }

MessageOwner::~MessageOwner() { g_owner = previous_; }

QWidget* causingWindow()
{
    if (g_owner && g_owner->isVisible()) return g_owner->window();
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    if (QWidget* focus = QApplication::focusWidget()) return focus->window();
    return nullptr;
}

void prepareBox(QMessageBox& box)
{
    // Many of the program's windows stay on top (the patient card, the personal data, the log-in, the editors of
    // a sheet). A box that is only owned by the window behind them would open underneath, its buttons out of
    // reach: every box stays on top as well and comes up above them.
    // (The modality first: setting it takes back a stay-on-top flag set before.)
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
}

RecordingSink::RecordingSink() : previous_(g_sink) { setMessageSink(this); }

RecordingSink::~RecordingSink() { setMessageSink(previous_); }

void RecordingSink::message(const QString& caption, const QString& text)
{
    records.push_back({MessageRecord::Kind::Message, caption, text});
    if (onRecord) onRecord(records.back());
}

bool RecordingSink::question(const QString& caption, const QString& text)
{
    records.push_back({MessageRecord::Kind::Question, caption, text});
    if (onRecord) onRecord(records.back());
    if (answers.empty()) return true;
    bool a = answers.front();
    answers.pop_front();
    return a;
}

QStringList RecordingSink::texts() const
{
    QStringList out;
    for (const auto& r : records) out << r.text;
    return out;
}

}  // namespace quorvel::ui
