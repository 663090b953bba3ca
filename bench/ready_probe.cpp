// A Qt generic plugin that the start-up benchmark loads into the program it times, so that the program itself
// stays untouched: QT_QPA_GENERIC_PLUGINS=quorvelready:<objectName> makes Qt create it while the application
// object is built. When the top-level widget of that name receives its first paint, the probe writes the
// monotonic clock (nanoseconds, the same clock in every process of the machine) to the file named by
// QUORVEL_REPORT_READY, through a temporary name so that a reader never sees half a line.
#include <QApplication>
#include <QFile>
#include <QGenericPlugin>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace {

class ReadyProbe : public QObject {
public:
    ReadyProbe(const QString& widgetName, const QByteArray& reportPath)
        : widgetName_(widgetName), reportPath_(reportPath)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (done_ || event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow() || !w->isVisible() || w->objectName() != widgetName_) return false;
        done_ = true;
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const long long ns = static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
        const QByteArray tmp = reportPath_ + ".part";
        if (FILE* f = std::fopen(tmp.constData(), "w")) {
            std::fprintf(f, "%lld\n", ns);
            std::fclose(f);
            std::rename(tmp.constData(), reportPath_.constData());
        }
        QCoreApplication::instance()->removeEventFilter(this);
        return false;
    }

private:
    QString widgetName_;
    QByteArray reportPath_;
    bool done_ = false;
};

}  // namespace

class ReadyProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "ready_probe.json")
public:
    QObject* create(const QString& key, const QString& windowName) override
    {
        const QByteArray path = qgetenv("QUORVEL_REPORT_READY");
        if (key.compare(QLatin1String("quorvelready"), Qt::CaseInsensitive) != 0 || path.isEmpty() || windowName.isEmpty())
            return nullptr;
        return new ReadyProbe(windowName, path);
    }
};

#include "ready_probe.moc"
