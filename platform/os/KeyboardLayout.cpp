/*
 * Keeps the current layout and the activation record in two unlocked file-level variables;
 * clearing the record leaves the current layout in force.
 */
#include "platform/os/KeyboardLayout.h"

namespace quorvel::os {
namespace {

quint32 g_current = UsEnglishKeyboardLayout;
QList<quint32> g_activations;

}  // namespace

quint32 currentKeyboardLayout() { return g_current; }

void activateKeyboardLayout(quint32 layout)
{
    g_current = layout;
    g_activations.append(layout);
}

QList<quint32> keyboardLayoutActivations() { return g_activations; }

void clearKeyboardLayoutActivations() { g_activations.clear(); }

}  // namespace quorvel::os
