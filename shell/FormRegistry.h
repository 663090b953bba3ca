#pragma once
// The long-lived windows, report forms and data modules of the main program, created once at start in one
// fixed order and reachable by their component names for the whole run. Each part of the program registers a
// factory for the rows it builds; a row without a factory is simply not created.

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace quorvel {

// Where start-up spends its time, for measuring it: with QUORVEL_STARTUP_TIMING naming a file, every step appends
// one line "label<TAB>end on the monotonic clock in ns<TAB>duration in ns". Nothing at all without the variable.
namespace startuptiming {
bool enabled();
long long nowNs();
void record(const QString& label, long long startNs);
}  // namespace startuptiming

enum class CreationKind { Form, ReportForm, DataModule };

struct CreationRow {
    int number;
    const char* className;
    const char* componentName;
    CreationKind kind;
    const char* caption;  // caption at creation; empty for none
    int subsystem;
};

// The creation order: row 1 becomes the main window, row 64 (the video window) is created inside a guard,
// row 73 (the help side panel) is created last by the start-up itself.
extern const std::array<CreationRow, 73> kCreationTable;

class FormRegistry {
public:
    using Factory = std::function<QObject*()>;

    static FormRegistry& instance();

    void registerFactory(const QString& componentName, Factory factory);
    bool hasFactory(const QString& componentName) const;

    // Creates the rows first..last of the table in order; each created object gets its component name.
    // A failure while creating the guarded row (the video window) is ignored; any other failure propagates.
    // Rows made lazy (below) are passed over: they are created on their first find() once the creation has
    // reached them.
    void createRows(int first, int last);
    // Creates one row by number (the help panel); throws what its factory throws.
    QObject* createRow(int number);

    // The object of that name; a lazy row the creation has already passed is created here on first use (a
    // failing video window gives null, any other failure propagates as at start).
    QObject* find(const QString& componentName) const;
    template <class T>
    T* get(const QString& componentName) const
    {
        return qobject_cast<T*>(find(componentName));
    }
    const std::vector<QString>& createdOrder() const { return order_; }

    // Called after every object is created (tests observe the order and the state at that moment).
    std::function<void(const CreationRow&, QObject*)> onCreated;

    // Deletes every created object, newest first; factories stay registered.
    void destroyAll();
    // Forgets factories too (tests).
    void reset();

    // Windows the log-in does not need, created on first use instead of at start: the about box, the patient
    // card, the users, the record search, the diagnosis choice, the time ruler and the video window. Their
    // factories only build the window.
    static bool isLazyRow(int number);
    // Creates the lazy rows the creation has passed and nobody has asked for yet (tests, a full start); rows
    // still scheduled (below) are created first.
    void createPendingLazyRows();

    // Rows first..last that the log-in does not need: start-up creates the rows up to the log-in window and
    // schedules the rest, which come after the log-in window's first paint, one row per turn of the event loop,
    // in table order (createScheduledRowsStepwise). A find() of a scheduled row before its turn creates it, and
    // every scheduled row before it, on the spot, so that nobody ever finds a row missing or made out of order.
    void scheduleRows(int first, int last);
    // Creates every scheduled row now (the log-in, a menu command: everything must be there before they act).
    void createScheduledRows() { advanceTo(scheduledUntil_); }
    // Creates the scheduled rows one per turn of the event loop until none is left (or destroyAll() ran).
    void createScheduledRowsStepwise();
    bool rowsScheduled() const { return reached_ < scheduledUntil_; }

    static constexpr int kGuardedRow = 64;
    static constexpr int kHelpPanelRow = 73;

private:
    QObject* createLazy(int number) const;
    // Creates the scheduled rows up to number (not while a row is being created: a window that looks another
    // up while it is built finds only what the creation has passed, as at start).
    void advanceTo(int number);

    int reached_ = 0;  // the highest row createRows has passed
    int scheduledUntil_ = 0;  // the last scheduled row; rows reached_+1..scheduledUntil_ are still due
    unsigned generation_ = 0;  // a step of an earlier run does nothing after destroyAll()
    std::set<QString> creating_;
    std::map<QString, Factory> factories_;
    std::map<QString, QPointer<QObject>> objects_;
    std::vector<QString> order_;
};

}  // namespace quorvel
