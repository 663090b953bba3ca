#pragma once
// Threads of the program that end with a database connection of their own (a window's search thread): the window
// that closes hands its thread over here instead of waiting for it, so that it closes at once and several such
// threads close their connections together, each within the watch's bound for a goodbye
// (platform/db/CallWatch.h). What must find nothing of the program attached (the exit's copy of the database)
// waits for them all first.

class QThread;

namespace quorvel::db {

// Takes the thread, told to end already (its calls cut, its event loop quit); deleted once it has ended.
void endInBackground(QThread* thread);
// Waits until every thread handed over has ended, as a call (platform/db/CallWatch.h: the windows repaint
// meanwhile and nothing else of the program runs), and deletes them.
void waitForBackgroundEnds();

}  // namespace quorvel::db
