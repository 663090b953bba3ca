// A Qt plugin that a test loads into a program it starts (QT_PLUGIN_PATH naming the folder above its "generic" one,
// QT_QPA_GENERIC_PLUGINS=quorvelmessages): every message box the program shows is written on its error output as it
// comes up, one line "message box: <caption>: <text>", so that a test that runs the program itself reads what the
// program told its user. Not part of anything a practice runs.
#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QMessageBox>

#include <cstdio>

namespace {

class MessageBoxes : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                const QByteArray line = "message box: " + box->windowTitle().toUtf8() + ": " +
                                        box->text().toUtf8().replace('\n', ' ') + '\n';
                std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
                std::fflush(stderr);
            }
        return false;
    }
};

}  // namespace

class MessageRecordPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "MessageRecord.json")
public:
    QObject* create(const QString&, const QString&) override
    {
        auto* app = QCoreApplication::instance();
        if (!app) return nullptr;
        auto* boxes = new MessageBoxes(app);
        app->installEventFilter(boxes);
        return boxes;
    }
};

#include "MessageRecord.moc"
