#pragma once
// The examination window's prescription buttons open the prescription editor, which lives in a library built on
// top of this one; that library installs the opener here when the program starts. Until it does (a program or
// test without prescriptions), the buttons pass their checks and open nothing.

#include <functional>

class QWidget;

namespace quorvel {

class TMDIChild;

namespace prescriptionhooks {

// Opens the prescription editor of slot 1 to 9 over the window, which has passed its checks and has no editor
// open; gives the editor (owned by the window under the name "Recept"), or null when none was made.
inline std::function<QWidget*(TMDIChild& window, int slot)>& openEditor()
{
    static std::function<QWidget*(TMDIChild&, int)> hook;
    return hook;
}

}  // namespace prescriptionhooks

}  // namespace quorvel
