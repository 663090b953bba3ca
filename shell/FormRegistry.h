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

    // Creates the rows first..last of the table in order; each created object gets its component name; a
    // failure propagates. Rows made on first use (below) are passed over: they are created on their first find() once the creation
    // has reached them.
    void createRows(int first, int last);
    // Creates one row by number (the help panel); throws what its factory throws.
    QObject* createRow(int number);

    // The object of that name; a row made on first use is created here when the creation has passed it (a
    // failing video window gives null, any other failure propagates as at start). A window that is being built
    // finds only the rows before its own, as when every row was made at start.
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

    // The rows made on first use instead of at start: every window and report form but the main window and the
    // log-in window, so that the program holds only what the doctor has opened. The data modules, the main
    // window and the log-in window are made at start. Their factories only build the window.
    static bool isLazyRow(int number);
    // Creates the rows made on first use that the creation has passed and nobody has asked for yet, in table
    // order (tests).
    void createPendingLazyRows();

    static constexpr int kMainWindowRow = 1;
    static constexpr int kLoginRow = 7;
    static constexpr int kGuardedRow = 64;
    static constexpr int kHelpPanelRow = 73;

private:
    QObject* createLazy(int number) const;

    int reached_ = 0;  // the highest row createRows has passed
    std::vector<int> building_;  // the rows being built, the innermost last
    std::map<QString, Factory> factories_;
    std::map<QString, QPointer<QObject>> objects_;
    std::vector<QString> order_;
};

}  // namespace quorvel
