#include "platform/ui/Language.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <algorithm>

#include "platform/ui/Windows.h"

namespace quorvel::ui {

namespace {

// Qt's file dialog writes sizes and dates in the computer's own language ("KiB", "16 Dec 2026") whatever the
// program's is: its columns are written again here, as the rest of the program writes them.
class FileColumnsInBulgarian : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case 1:
            return files->isDir(source) ? QString() : fileSizeText(files->size(source));
        case 3:
            return QLocale().toString(files->lastModified(source), QStringLiteral("dd.MM.yyyy HH:mm"));
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
};

// Gives every file dialog of the program, as it first shows, the columns above, each as wide as what it shows.
class FileDialogsInBulgarian : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Show) return false;
        auto* dialog = qobject_cast<QFileDialog*>(o);
        if (!dialog || dialog->proxyModel()) return false;
        auto* columns = new FileColumnsInBulgarian(dialog);
        dialog->setProxyModel(columns);
        auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* files = qobject_cast<QFileSystemModel*>(columns->sourceModel());
        if (!details || !files) return false;
        for (int c = 1; c < 4; ++c) details->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
        // Once a folder is read its columns are as wide as what they show: the dialog widens to show them all, as
        // far as the screen lets it.
        connect(files, &QFileSystemModel::directoryLoaded, dialog, [dialog = QPointer<QFileDialog>(dialog), details] {
            QTimer::singleShot(0, dialog, [dialog, details] {
                if (!dialog || !dialog->isVisible()) return;
                const int wanted = dialog->width() + details->header()->length() - details->viewport()->width();
                const int most = dialog->screen() ? dialog->screen()->availableGeometry().width() - 40 : wanted;
                if (wanted <= dialog->width()) return;
                const int grown = std::min(wanted, most) - dialog->width();
                dialog->setGeometry(dialog->x() - grown / 2, dialog->y(), dialog->width() + grown, dialog->height());
                keepOnScreen(dialog);
            });
        });
        return false;
    }
};

}  // namespace

void useBulgarian(QCoreApplication& app)
{
    QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
    auto* qtbase = new QTranslator(&app);
    if (qtbase->load(QLocale(QLocale::Bulgarian), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtbase);
    else
        delete qtbase;
    if (!qobject_cast<QApplication*>(&app)) return;
    static QPointer<FileDialogsInBulgarian> dialogs;
    if (!dialogs) {
        dialogs = new FileDialogsInBulgarian(&app);
        app.installEventFilter(dialogs);
    }
}

QString fileSizeText(long long bytes)
{
    const QLocale bg(QLocale::Bulgarian, QLocale::Bulgaria);
    if (bytes < 1024) return QStringLiteral("%1 Б").arg(bytes);
    static const char* const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
    double amount = double(bytes) / 1024;
    int unit = 0;
    while (amount >= 1024 && unit < 3) {
        amount /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(bg.toString(amount, 'f', 1), QString::fromUtf8(units[unit]));
}

}  // namespace quorvel::ui
