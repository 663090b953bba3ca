#pragma once
// A practice folder of its own (QUORVEL_HOME) with a fresh main database connected to a data module, a
// message recorder, and ways to look at the database and the control files from outside the code under test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "fixtures/TestEnv.h"
#include "patients/ControlFiles.h"
#include "platform/db/Query.h"
#include "platform/text/Cp1251.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/LocalCache.h"

namespace quorvel::test {

// Types text into a widget key by key, as the keyboard would (each key press reaches the widget's handlers).
inline void typeInto(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        const int key = c.unicode() < 128 ? QChar(c).toUpper().unicode() : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Deletes the open top-level windows of one class; what they own (drop-down lists, tool windows) goes with them,
// so the list of top-level windows is taken through guards.
template <class T>
void deleteTopLevelWindows()
{
    QList<QPointer<QWidget>> all;
    for (QWidget* w : QApplication::topLevelWidgets()) all << w;
    for (const QPointer<QWidget>& w : all)
        if (w && qobject_cast<T*>(w.data())) {
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            delete w.data();
        }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class PracticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCommonVar();
        createTestDatabase(dbPath);
        dm.connectDatabase(dbPath);
    }
    void TearDown() override { ResetCommonVar(); }

    // The workstation's code-list cache as the log-in leaves it: the local tables made and refilled from the main
    // database (the examination window's lists read the cache, not the database).
    void refillLocalCache()
    {
        ASSERT_TRUE(localcache::prepareWorkstationTables());
        ASSERT_TRUE(dm.LoadLokalDB());
    }

    // What another workstation sees: committed rows only.
    static QVariant peekAt(const QString& path, const QString& sql, const QVariantList& params = {})
    {
        return test::peekAt(path, sql, params);
    }
    QVariant peek(const QString& sql, const QVariantList& params = {}) { return peekAt(dbPath, sql, params); }

    // The ambulatory sheets' table comes with the examination records; until the schema has it, a bare one with
    // the two columns the periods read serves.
    void ensureSheetsTable()
    {
        if (peek("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'AMBULATLIST'").toInt() > 0) return;
        db::Transaction ddl(dm.SanvoroDB);
        dm.SanvoroDB.executeImmediate(ddl, "CREATE TABLE AMBULATLIST (AMBULATLIST_NUM INTEGER, PERIOD_ID INTEGER)");
        ddl.commit();
    }

    // A committed change made by another workstation.
    void execute(const QString& sql, const QVariantList& params = {})
    {
        db::Database other;
        other.connect(dbPath);
        test::execute(other, sql, params);
    }

    static QByteArray raw(ControlFiles::File f)
    {
        QFile in(ControlFiles::path(f));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    static void putRaw(ControlFiles::File f, const QByteArray& bytes)
    {
        QFile out(ControlFiles::path(f));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // Lines as a Windows program writes them.
    static QByteArray crlf(const QStringList& lines)
    {
        QByteArray b;
        for (const QString& l : lines) b += text::toCp1251(l) + "\r\n";
        return b;
    }

    TempHome home;
    QString dbPath = home.file(QStringLiteral("Sanvoro.gdb"));
    ui::RecordingSink messages;
    TDataModule1 dm;
};

}  // namespace quorvel::test
