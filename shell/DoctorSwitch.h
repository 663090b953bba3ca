#pragma once
// Moving this workstation's main connection to another doctor's database of a shared installation, without a new
// log-in. The chosen database is opened and asked first (does it answer, does the user's password hold there,
// has it a doctor and an active contract period); only then is the old one left. A failure at any step before
// the change leaves the workstation on the old database as it was.

#include <QString>
#include <QStringList>
#include <functional>

#include "shell/DoctorList.h"

namespace quorvel {

class TDataModule1;
class TDataModule2;

// The doctors offered, each with the database the log-in pairs with the same name (shell/DoctorList.h): nothing
// when either file is missing, and nothing but the reason when the two files disagree.
struct DoctorDatabases {
    static constexpr int MaxPaths = nastr::kMaxDatabaseLines;

    QStringList names;
    QStringList paths;  // paths[k] is the database of names[k]
    QString problem;    // why no doctor is offered, when the files disagree

    // The path of the k-th name; empty for a k outside the list.
    QString pathOf(int k) const { return paths.value(k); }
    static DoctorDatabases read();
};

class DoctorSwitch {
public:
    enum class Result {
        Switched,
        DocumentsOpen,   // an examination or register window still works on the old connection
        WrongPassword,   // the user's name and password do not hold in the chosen database
        NoDoctor,        // the chosen database has no doctor record
        NoPeriod,        // the chosen database has no active contract period
        NoConnection,    // the chosen database did not answer: still on the old one
        NoDatabase,      // neither the chosen nor the old database could be connected
    };
    struct Outcome {
        Result result = Result::NoConnection;
        QString caption;  // the message to show, when there is one
        QString text;
        QString windowCaption;  // the main window's new caption (after a switch, or "Няма избран лекар!")
    };

    DoctorSwitch(TDataModule1& dm, TDataModule2* docs);

    // Passes when no document window holds the old connection; shows its own message otherwise. The main menu's
    // documents guard unless a test puts another in place.
    std::function<bool()> documentsClosed;
    // Connects the data module to a path (tests make it fail to see the way back).
    std::function<void(TDataModule1&, const QString&)> connectMain;

    Outcome run(const QString& path, const QString& userName, const QString& password);

    // The caption of the main window for a doctor: names joined by blanks, then " - " and the speciality.
    static QString doctorCaption(const QString& first, const QString& second, const QString& family,
                                 const QString& specialty);

    static inline const QString kNoConnectionText = QStringLiteral("Няма връзка с компютъра където е базата данни!");
    static inline const QString kNoDoctorCaption = QStringLiteral("Няма избран лекар!");

private:
    TDataModule1& dm_;
    TDataModule2* docs_;
};

}  // namespace quorvel
