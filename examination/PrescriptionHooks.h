#pragma once
// The examination window's prescription buttons open the prescription editor and its print buttons ("Rp I П-т" …
// "Rp IX П-т") print, both through a library built on top of this one; that library installs them here when the
// program starts. Until it does (a program or test without prescriptions), the buttons pass their checks and open
// or print nothing.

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

// Prints the stored prescription of slot 1 to 9 of the window (its help click already handled).
inline std::function<void(TMDIChild& window, int slot)>& printSlot()
{
    static std::function<void(TMDIChild&, int)> hook;
    return hook;
}

// Opens the drug protocol editor of protocol 1 or 2 over the window, which has passed its checks and has no
// protocol editor open; gives the editor (owned by the window under the name "MedProt"), or null.
inline std::function<QWidget*(TMDIChild& window, int protocol)>& openProtocol()
{
    static std::function<QWidget*(TMDIChild&, int)> hook;
    return hook;
}

// Prints drug protocol 1 or 2 of the window (its help click already handled).
inline std::function<void(TMDIChild& window, int protocol)>& printProtocol()
{
    static std::function<void(TMDIChild&, int)> hook;
    return hook;
}

// Opens the green prescription editor over the window, which has passed its checks and has no green editor open;
// gives the editor (owned by the window under the name "GreenRecept"), or null.
inline std::function<QWidget*(TMDIChild& window)>& openGreen()
{
    static std::function<QWidget*(TMDIChild&)> hook;
    return hook;
}

// "Зелена Rp П-т": fills the stored green prescription of the window into its blank and previews it (the help
// click already handled).
inline std::function<void(TMDIChild& window)>& printGreen()
{
    static std::function<void(TMDIChild&)> hook;
    return hook;
}

// "Рецептурна кн.": previews the prescription-book page of the window's stored prescriptions.
inline std::function<void(TMDIChild& window)>& printBook()
{
    static std::function<void(TMDIChild&)> hook;
    return hook;
}

}  // namespace prescriptionhooks

}  // namespace quorvel
