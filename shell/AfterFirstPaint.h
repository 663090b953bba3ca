#pragma once
// Work that must not hold up a window's first appearance: it runs through the event queue once the window has
// been painted for the first time.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

namespace quorvel {

// Calls done once, through the event queue, after the watched window's first paint (at once through the queue
// when that paint has already been seen); goes with its owner.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* watched, QObject* owner, std::function<void()> done)
        : QObject(owner), watched_(watched), done_(std::move(done))
    {
        if (watched->property(kPainted).toBool()) {
            QMetaObject::invokeMethod(parent(), std::move(done_), Qt::QueuedConnection);
            deleteLater();
            return;
        }
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == watched_ && event->type() == QEvent::Paint && done_) {
            watched_->removeEventFilter(this);
            watched_->setProperty(kPainted, true);
            QMetaObject::invokeMethod(parent(), std::move(done_), Qt::QueuedConnection);
            done_ = nullptr;
            deleteLater();
        }
        return false;
    }

private:
    static constexpr const char* kPainted = "quorvelFirstPaintSeen";
    QPointer<QWidget> watched_;
    std::function<void()> done_;
};

}  // namespace quorvel
