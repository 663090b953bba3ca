#include "platform/ui/Messages.h"

#include <QApplication>
#include <QMessageBox>

namespace quorvel::ui {
namespace {

class BoxSink : public MessageSink {
public:
    void message(const QString& caption, const QString& text) override
    {
        QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    }
    bool question(const QString& caption, const QString& text) override
    {
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                        QApplication::activeWindow());
        box.setDefaultButton(QMessageBox::Ok);
        return box.exec() == QMessageBox::Ok;
    }
};

MessageSink* g_sink = nullptr;

}  // namespace

MessageSink& messageSink()
{
    static BoxSink boxes;
    return g_sink ? *g_sink : boxes;
}

void setMessageSink(MessageSink* sink) { g_sink = sink; }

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
