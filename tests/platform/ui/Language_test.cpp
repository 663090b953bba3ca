// The program's language over Qt's own dialogs: the file dialog speaks Bulgarian and writes a file's size and its
// date the program's way, whatever the language of the desktop session.
#include "platform/ui/Language.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include "fixtures/Timing.h"

using namespace quorvel;

// Checks the size formatter directly, then opens Qt's file dialogs for real and reads what they
// show. The static dialog calls block in their own event loop, so a repeating timer started
// beforehand does the looking: on each tick it finds the active modal dialog, reads its detail
// view and rejects it once there is enough to judge. Results travel out through locals captured by
// reference and are checked after the call returns. useBulgarian runs on the application before a
// dialog is opened.
TEST(Language, SizesAreWrittenTheProgramsWay)
{
    // Below 1024 the count is written in whole bytes; from there on with one decimal and a comma.
    // 300000 / 1024 = 292.97, which rounds to 293,0.
    const std::pair<long long, const char*> cases[] = {
        {0, "0 Б"}, {512, "512 Б"}, {1024, "1,0 КБ"}, {300000, "293,0 КБ"}, {5LL * 1024 * 1024, "5,0 МБ"},
        {3LL * 1024 * 1024 * 1024 / 2, "1,5 ГБ"},
    };
    for (const auto& [bytes, shown] : cases) EXPECT_EQ(ui::fileSizeText(bytes).toStdString(), shown) << bytes;
}

TEST(Language, TheFileDialogSpeaksBulgarianAndWritesSizesAndDatesTheProgramsWay)
{
    ui::useBulgarian(*qApp);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("SANVORO7.gdb"));
    {
        // The inner scope closes the file, so its size and time of change are settled before they
        // are read below.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(300000, 'x'));
    }
    // The expected date comes from the file itself, not from the clock, so a minute that turns
    // during the test does no harm.
    const QString changed = QFileInfo(path).lastModified().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    QStringList row, buttons;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(details, nullptr);
        const QAbstractItemModel* m = details->model();
        const QModelIndex folder = details->rootIndex();
        for (int r = 0; r < m->rowCount(folder); ++r)
            if (m->index(r, 0, folder).data().toString() == QLatin1String("SANVORO7.gdb"))
                for (int c = 0; c < 4; ++c) row << m->index(r, c, folder).data().toString();
        // Qt fills the model in the background, so an empty row means another try on the next
        // tick.
        if (row.isEmpty()) return;  // the folder is still being read
        // The ampersand marks the shortcut letter and is not part of the caption compared below.
        for (QAbstractButton* b : dialog->findChild<QDialogButtonBox*>()->buttons()) buttons << b->text().remove(u'&');
        // Rejecting ends the dialog's event loop and lets getSaveFileName return.
        dialog->reject();
    });
    watch.start();
    // Only Qt's own dialog is built of widgets that findChild can reach; a native one would leave
    // nothing to read.
    QFileDialog::getSaveFileName(nullptr, QStringLiteral("Архив"), dir.filePath(QStringLiteral("Sanvoro.gdb")),
                                 QString(), nullptr, QFileDialog::DontUseNativeDialog);
    ASSERT_EQ(row.size(), 4) << "the folder's file was not shown";
    EXPECT_EQ(row.at(1).toStdString(), "293,0 КБ");
    EXPECT_EQ(row.at(3), changed);
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Запазване"), QStringLiteral("Отказ")}));
}

// A folder as a practice's archive holds it: a subfolder and more files than the view shows at once, with long names.
// The types are Bulgarian, and once the folder is read every column after the name is whole in sight, beside the
// scroll bar, with no scrolling sideways.
TEST(Language, TheFileDialogShowsEveryColumnWholeBesideItsScrollBar)
{
    ui::useBulgarian(*qApp);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("стари копия")));
    // Sizes run from 30000 to 1200000 bytes, so the size column holds both КБ and МБ texts.
    for (int i = 1; i <= 40; ++i) {
        QFile f(dir.filePath(QStringLiteral("Пациентска листа от РЗОК за 2026 година %1.gdb").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(i * 30000, 'x'));
    }
    // The starting text of cut is a failure in itself: it stays if no tick ever gets as far as
    // measuring.
    QString folderType, fileType, cut = QStringLiteral("the dialog did not show the folder");
    QTimer watch;
    watch.setInterval(20);
    QDeadlineTimer deadline(test::kSlowMachineMs);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        const QAbstractItemModel* m = details->model();
        const QModelIndex folder = details->rootIndex();
        // 40 files and the one subfolder make 41 rows.
        if (m->rowCount(folder) < 41) return;  // the folder is still being read
        folderType.clear();
        fileType.clear();
        for (int r = 0; r < m->rowCount(folder); ++r) {
            const QString name = m->index(r, 0, folder).data().toString();
            if (name == QStringLiteral("стари копия")) folderType = m->index(r, 2, folder).data().toString();
            // The space before the 7 keeps files 17, 27 and 37 from matching.
            if (name.endsWith(QStringLiteral(" 7.gdb"))) fileType = m->index(r, 2, folder).data().toString();
        }
        const QHeaderView* header = details->header();
        cut.clear();
        // Column 0, the name, is left out: long names may be cut, the columns after it may not.
        for (int c = 1; c < 4; ++c) {
            const int right = header->sectionViewportPosition(c) + header->sectionSize(c);
            // The viewport's width leaves out the vertical scroll bar, so a column reaching under
            // the bar counts as cut. The cast is needed because QTreeView makes sizeHintForColumn
            // protected, while the base class has it public.
            if (right > details->viewport()->width() || header->sectionSize(c) < static_cast<const QAbstractItemView*>(details)->sizeHintForColumn(c))
                cut += QStringLiteral("column %1 (%2 of %3 px at %4, the view %5 px wide) ")
                           .arg(c)
                           .arg(header->sectionSize(c))
                           .arg(static_cast<const QAbstractItemView*>(details)->sizeHintForColumn(c))
                           .arg(header->sectionViewportPosition(c))
                           .arg(details->viewport()->width());
        }
        if (details->horizontalScrollBar()->isVisible()) cut += QStringLiteral("scrolls sideways");
        // Without the vertical bar the widths would be measured in a wider view than the one under
        // test.
        if (!details->verticalScrollBar()->isVisible()) cut += QStringLiteral("no scroll bar yet");
        // Layout may still be settling, so a bad measure is taken again on the next tick; past the
        // deadline the dialog closes and the last faults found become the failure text.
        if (cut.isEmpty() || deadline.hasExpired()) dialog->reject();
    });
    watch.start();
    QFileDialog::getOpenFileName(nullptr, QStringLiteral("Архив"), dir.path(), QString(), nullptr,
                                 QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(folderType, QStringLiteral("Папка"));
    EXPECT_EQ(fileType, QStringLiteral("Файл GDB"));
    EXPECT_TRUE(cut.isEmpty()) << cut.toStdString();
}
