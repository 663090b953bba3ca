#pragma once
// Points where the shell calls into parts of the program that are built on their own (updates, the support
// mailbox, the start page). Each part installs its function when the program starts; until then the shell
// calls a default that does nothing, and nothing depends on the part being there.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace quorvel::db {
class Database;
}

namespace quorvel::seams {

// What an insurance-status check asks about. The check keeps its own copy, so a later check started by another
// window cannot change what an earlier one asks or where its answer goes.
struct HealthStatusRequest {
    QString egn;        // the patient's personal number
    QString rczNum;     // the practice's number in the register of the regional health centre
    QString replyFile;  // the name the reply is kept under
    QString window;     // the component name of the asking examination window
    // The asking window itself: a later window may carry the same component name once this one has closed, and
    // must not be given this check's answer. Null once the window has closed.
    QPointer<QWidget> asking;
};

// A specialist's request for a patient's electronic referral.
struct SimpNapRequest {
    QString xml;               // the request record (patient and speciality)
    QPointer<QWidget> asking;  // the examination window that asked; null once it has closed
};

// The update check run at every log-in press: sets CommonVar.UpdateAvailable and CommonVar.SiteReachable.
inline std::function<void()> CheckNewVer;
// Starts the doctor's mailbox check in the background (the log-in does not wait for it).
inline std::function<void()> StartDocEmailCheck;
// The support call of the main menu ("Online"): probes for the Skype client and opens the call window.
inline std::function<void()> OpenSupportCall;
// Fills the main window with the start page after log-in.
inline std::function<void()> CreateWebScreen;
// Turns the update window to its first page when an update is offered at log-in; with show it also enables and
// shows the window (for an experienced user who has switched the start windows off).
inline std::function<void(bool show)> ShowUpdatesFirstPage;
// The first-run practice-data window, enabled and shown when the log-in window closes after a log-in.
inline std::function<void()> ShowPersData;
// Creates the welcome window owned by owner (the log-in window) under the component name "NastrInfo".
inline std::function<void(QWidget* owner)> ShowWelcome;
// Opens a new examination window (the action "Нов преглед" of the main window and its menu item).
inline std::function<void()> NewExamination;
// Starts the insurance-status check of an examination in the background. The check never touches a window from
// its own thread: it hands its outcome to the window named in the request with a queued call of the window's
// HealthStatusReply. Until the check is installed nothing is checked.
inline std::function<void(HealthStatusRequest request)> CheckHealthStatus;
// The workstation's note that the doctor, asked whether to go on with a check that is not set up, said not to: no
// check starts and nothing is asked again while it stays not set up, until he starts the check himself.
inline constexpr const char* kStatusNotSetUpDeclinedKey = "Status/NotSetUpDeclined";
// The same check run at once on the user-interface thread (a patient the register does not hold yet): the
// given, second and family name of the reply when it says the patient is insured, else an empty list.
inline std::function<QStringList(HealthStatusRequest request)> CheckHealthStatusNow;
// Starts the request for a specialist's electronic referral in the background. Nothing until installed.
inline std::function<void(SimpNapRequest request)> RequestSimpNap;
// Hands the record of a saved examination (its XML elements, without a declaration) to the worker that posts it
// to the maker's web service. The worker keeps its own copy, so a later save cannot change what it sends; it
// sends nothing while the computer is off line. Nothing until the online part is installed.
inline std::function<void(const QString& record)> PostAmbLRecord;
// Hands the record of a printed referral to a specialist (its XML elements, without a declaration) to the worker
// that posts it to the maker's web service, on the same terms. Nothing until the online part is installed.
inline std::function<void(const QString& record)> PostSimpNapRecord;
// Shows the window that receives an electronic referral. Safe to call from a worker thread: the window is
// shown on the user-interface thread. Installed with the main window.
inline std::function<void()> ShowNapFromOPL;
// Recomputes the referral-standards monitor and with it the main window's warning; the doctor switch calls it once
// the new doctor's database is connected. Nothing until the fund reports are installed.
inline std::function<void()> RegStand;

// Stops the patient-list import under way, if any, and waits until it has ended: the exit calls it before it
// closes the databases. Nothing until the patients part is installed.
inline std::function<void()> StopPatientListImport;
// Puts right, once the main database is connected at log-in, what a patient-list import killed half-way left in
// the register. Nothing until the patients part is installed.
inline std::function<void(db::Database& main)> RepairPatientListMarks;

// Forgets every installed function: each seam answers with its default again (a test's end).
inline void resetAll()
{
    CheckNewVer = nullptr;
    StartDocEmailCheck = nullptr;
    OpenSupportCall = nullptr;
    CreateWebScreen = nullptr;
    ShowUpdatesFirstPage = nullptr;
    ShowPersData = nullptr;
    ShowWelcome = nullptr;
    NewExamination = nullptr;
    CheckHealthStatus = nullptr;
    CheckHealthStatusNow = nullptr;
    RequestSimpNap = nullptr;
    PostAmbLRecord = nullptr;
    PostSimpNapRecord = nullptr;
    ShowNapFromOPL = nullptr;
    RegStand = nullptr;
    StopPatientListImport = nullptr;
    RepairPatientListMarks = nullptr;
}

template <class F, class... A>
void call(const std::function<F>& f, A&&... a)
{
    if (f) f(std::forward<A>(a)...);
}

}  // namespace quorvel::seams
