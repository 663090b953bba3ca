#pragma once
// A practice folder of its own (QUORVEL_HOME) with a fresh main database connected to a data module, a
// message recorder, and ways to look at the database and the control files from outside the code under test;
// and what the widget tests do to the windows: type, find controls by name, close them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "fixtures/MainDatabaseTest.h"
#include "fixtures/TestEnv.h"
#include "patients/ControlFiles.h"
#include "platform/db/Query.h"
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

// A control of a window found by its name; a missing one fails the test.
template <class T = QWidget>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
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

// The practice's main database connected to a data module (see MainDatabaseTest), with its workstation cache and
// control files at hand.
class PracticeTest : public MainDatabaseTest {
protected:
    // The workstation's code-list cache as the log-in leaves it: the local tables made and refilled from the main
    // database (the examination window's lists read the cache, not the database).
    void refillLocalCache()
    {
        ASSERT_TRUE(localcache::prepareWorkstationTables());
        ASSERT_TRUE(dm.LoadLokalDB());
    }

    // The ambulatory sheets' table comes with the examination records; until the schema has it, a bare one with
    // the two columns the periods read serves.
    void ensureSheetsTable()
    {
        if (peek("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'AMBULATLIST'").toInt() > 0) return;
        executeImmediate(dm.SanvoroDB, "CREATE TABLE AMBULATLIST (AMBULATLIST_NUM INTEGER, PERIOD_ID INTEGER)");
    }

    static QByteArray raw(ControlFiles::File f) { return readFile(ControlFiles::path(f)); }
    static void putRaw(ControlFiles::File f, const QByteArray& bytes) { writeFile(ControlFiles::path(f), bytes); }
};

}  // namespace quorvel::test
