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
#include <QMimeDatabase>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <algorithm>

#include "platform/ui/Windows.h"

namespace quorvel::ui {

namespace {

// Qt's file dialog writes sizes, types and dates in the computer's own language ("KiB", "Folder", "16 Dec 2026")
// whatever the program's is: its columns are written again here, as the rest of the program writes them.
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
        case 2:
            return fileTypeText(files->fileInfo(source));
        case 3:
            return QLocale().toString(files->lastModified(source), QStringLiteral("dd.MM.yyyy HH:mm"));
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

private:
    // A folder, a file of a kind the system knows by its Bulgarian name, or a file of another kind by its ending.
    QString fileTypeText(const QFileInfo& info) const
    {
        if (info.isDir()) return QStringLiteral("Папка");
        const QMimeType type = mimeTypes_.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        if (!type.isDefault()) return type.comment();
        return info.suffix().isEmpty() ? QStringLiteral("Файл") : QStringLiteral("Файл %1").arg(info.suffix().toUpper());
    }

    QMimeDatabase mimeTypes_;
};

// The detail view's columns as wide as what they show, and the dialog widened to show them all with the scroll bar
// beside them, as far as the screen lets it; where the screen is too narrow, the name (which Qt shortens in its
// middle) gives way, never the size, type or date after it.
void fitFileColumns(QFileDialog* dialog, QTreeView* details)
{
    constexpr int kLongestName = 420, kShortestName = 160;
    QHeaderView* header = details->header();
    const auto natural = [&](int c) { return std::max(header->sectionSizeHint(c), static_cast<const QAbstractItemView*>(details)->sizeHintForColumn(c)); };
    int others = 0;
    for (int c = 1; c < header->count(); ++c)
        if (!header->isSectionHidden(c)) others += natural(c);
    const QScrollBar* bar = details->verticalScrollBar();
    const int besides = (bar->maximum() > bar->minimum() ? bar->sizeHint().width() : 0) + 2 * details->frameWidth();
    const int most = dialog->screen() ? dialog->screen()->availableGeometry().width() - 40 : dialog->width();
    const int room = details->width() + std::max(0, most - dialog->width());  // the widest the view can become
    const int name = std::max(kShortestName, std::min({natural(0), kLongestName, room - others - besides}));
    header->resizeSection(0, name);
    const int grown = std::min(name + others + besides, room) - details->width();
    if (grown <= 0) return;
    dialog->setGeometry(dialog->x() - grown / 2, dialog->y(), dialog->width() + grown, dialog->height());
    keepOnScreen(dialog);
}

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
        // What a folder holds arrives bit by bit (its sizes and types after its names), and the scroll bar comes with
        // the rows: the columns are fitted again, once, after each change.
        auto* refit = new QTimer(dialog);
        refit->setSingleShot(true);
        refit->setInterval(0);
        connect(refit, &QTimer::timeout, dialog, [dialog = QPointer<QFileDialog>(dialog), details] {
            if (dialog && dialog->isVisible()) fitFileColumns(dialog, details);
        });
        const auto again = [refit] { refit->start(); };
        connect(files, &QFileSystemModel::directoryLoaded, refit, again);
        connect(details->header(), &QHeaderView::sectionResized, refit, again);
        connect(details->verticalScrollBar(), &QScrollBar::rangeChanged, refit, again);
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
