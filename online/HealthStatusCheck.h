#pragma once
// The insurance-status check of the examination window: the background form for a registered patient and the
// form that answers at once for a person not yet registered. Both read the service's settings and the practice's
// proxy when they start and keep their own copy, post, maybe repeat, keep the reply file, and hand the caption
// and the box to the user-interface thread: the asking window's HealthStatusReply takes the caption; the box
// shows over the main window when that window has closed meanwhile.

#include <QStringList>

#include "shell/Seams.h"

namespace quorvel::online {

// Starts the check on a worker thread and returns at once. The worker never touches a window.
void startHealthStatusCheck(seams::HealthStatusRequest request);

// Runs the check on the calling (user-interface) thread and shows its outcome. The given, second and family name
// of the reply when it says the person is insured, else an empty list.
QStringList checkHealthStatusNow(seams::HealthStatusRequest request);

// Waits until every background check has handed over its outcome (tests, benchmarks), running the event loop
// meanwhile. False when ms passed first.
bool waitForHealthChecks(int ms);

}  // namespace quorvel::online
