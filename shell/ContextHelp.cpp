/*
 * A single flag decides both whether the help cursor shows and whether helpClick swallows a click.
 */
#include "shell/ContextHelp.h"

#include <QApplication>
#include <QCursor>

#include "shell/FormRegistry.h"
#include "shell/WizzForm.h"

namespace quorvel {

namespace {
bool g_helpMode = false;
}

void setHelpMode(bool on)
{
    // Qt stacks override cursors, so a repeated call must not push or pop another.
    if (on == g_helpMode) return;
    g_helpMode = on;
    if (on) QApplication::setOverrideCursor(QCursor(Qt::WhatsThisCursor));
    else QApplication::restoreOverrideCursor();
}

bool helpMode() { return g_helpMode; }

bool helpClick(int topic)
{
    if (!g_helpMode) return false;
    // With no panel registered nothing plays, yet the click still counts as handled.
    if (auto* panel = FormRegistry::instance().get<TWizzForm>(QStringLiteral("WizzForm"))) panel->TakeMeHelp(topic);
    return true;
}

}  // namespace quorvel
