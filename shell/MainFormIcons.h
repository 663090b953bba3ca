#pragma once
// The pictures of the main window's toolbar, drawn here so that the toolbar looks the same on every desktop
// whatever icon theme it has.

#include <QIcon>

namespace quorvel {

enum class ToolIcon {
    NewExamination,
    Cut,
    Copy,
    Paste,
    Cascade,
    TileHorizontal,
    TileVertical,
    SpentLimit,
    PrintPersonalData,
    HealthStatusCheck,
    Patient,
    Anamnesis,
    VisitKind,
    Referrals,
    Procedures,
    SavePrint,
    Warning,
};

QIcon toolIcon(ToolIcon kind);

// Draws every picture above on a helper thread while the program sets itself up; toolIcon() then takes them from
// there (waiting for them if need be) instead of drawing them on the user-interface thread. Call once, on the
// user-interface thread.
void prepareToolIcons();

}  // namespace quorvel
