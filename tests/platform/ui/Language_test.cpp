// The program's language over Qt's own dialogs: the file dialog speaks Bulgarian and writes a file's size and its
// date the program's way, whatever the language of the desktop session.
#include "platform/ui/Language.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

using namespace quorvel;

TEST(Language, SizesAreWrittenTheProgramsWay)
{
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
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(300000, 'x'));
    }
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
        if (row.isEmpty()) return;  // the folder is still being read
        for (QAbstractButton* b : dialog->findChild<QDialogButtonBox*>()->buttons()) buttons << b->text().remove(u'&');
        dialog->reject();
    });
    watch.start();
    QFileDialog::getSaveFileName(nullptr, QStringLiteral("Архив"), dir.filePath(QStringLiteral("Sanvoro.gdb")),
                                 QString(), nullptr, QFileDialog::DontUseNativeDialog);
    ASSERT_EQ(row.size(), 4) << "the folder's file was not shown";
    EXPECT_EQ(row.at(1).toStdString(), "293,0 КБ");
    EXPECT_EQ(row.at(3), changed);
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Запазване"), QStringLiteral("Отказ")}));
}
