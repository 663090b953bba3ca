#pragma once
// What is new after a log-in: the update files waiting in Aktualiz and the maker's version-status file, compared
// with the versions in force (the version columns of COMMONDATA and the running program's version). Plain
// functions without a window: the update window shows what they decide.

#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace quorvel::online {

// The update kinds, numbered as the window's UpdateKind holds them.
enum UpdateKindId {
    KindNone = 0,
    KindLab = 1,
    KindGp = 2,
    KindSpecialist = 3,
    KindVsd = 4,
    KindProgram = 5,
    KindDrugs = 6,
    KindCodes = 7,  // the maker's ICD-10 list, brought in by the code-list tab
};
inline constexpr int kKindCount = 8;

struct KindTexts {
    const char* prefix;          // file-name prefix in Aktualiz ("MDD"); empty for the program
    const char* versionColumn;   // column of COMMONDATA with the version in force; empty for the program
    const char* publishedLabel;  // MddLabel ...
    const char* statusLabel;     // Label6 ...
    const char* panel;           // MDDPanel ...
    QString newText;             // red, panel enabled
    QString currentText;         // grey, panel disabled
    QString checkErrorText;      // a failed local comparison
};
const KindTexts& kindTexts(int kind);

// "Има нова версия на програмата:  /8004/"
QString newProgramText(const QString& version);
// A new version installed by the update window: it runs from the program's next start.
QString programInstalledText(const QString& version);
inline const QString kProgramCurrentText = QStringLiteral("Програмата е актуализирана!");

// The publication date of an update file ("MDD01022025.txt" -> "01.02.2025"): characters 4 to 11 of the name.
// Empty when they are not eight digits.
QString updateFileDate(const QString& fileName);
// A version as the importers store it ("dd.mm.yyyy"); invalid when it is no such date.
QDate versionDate(const QString& text);

// The version-status file of the maker, seven lines; only values of the expected form are kept (line 1 digits
// only, the date lines exactly eight digits that make a real date), the rest stays empty.
struct VersionStatus {
    QString program;     // line 1
    QString drugs;       // line 2, ddmmyyyy
    QString codes;       // line 3, the ICD-10 list
    QString lab;         // line 4
    QString vsd;         // line 5
    QString gp;          // line 6
    QString specialist;  // line 7
};
VersionStatus parseVersionStatus(const QByteArray& text);

// The file names the downloads ask for; empty until the status file announced them.
struct RemoteNames {
    QString mdd, opl, smp, vsd, program, dru, mkb, pre;
    QString icd;  // the ICD-10 list in the program's own format, "ICD<ddmmyyyy>.tsv"
    // The announced file of a kind; for the drug list step 1, 2 or 3 gives the drug list, the relation, the
    // restrictions.
    QString forKind(int kind, int drugStep = 1) const;
};

// Where one kind stands after the check.
struct KindStatus {
    enum class State { Unchanged, New, Current };
    State state = State::Unchanged;
    QString published;  // the published version to show ("dd.mm.yyyy", or the program's number); empty: unchanged
};

struct CheckInput {
    QString aktualizDir;
    QString localDir;  // Data/Local, where the drug files are installed on an equal date
    // The version in force of kinds 1 to 4, 6 and 7 (index = kind); nullopt: the column is null, which switches the
    // comparison of that kind off, except for the ICD-10 list: a practice that has never had the maker's list (only
    // the shipped sample) is offered any.
    std::array<std::optional<QString>, kKindCount> versions;
    QString programVersion;  // the running program's version number
    // The site probe; not set or false: the remote part is skipped.
    std::function<bool()> siteReachable;
    // The status file's text once the site answered; nullopt when there is none.
    std::function<std::optional<QByteArray>()> fetchStatus;
};

struct CheckOutcome {
    std::array<KindStatus, kKindCount> kinds;
    bool programLabelCleared = false;  // no status file: the program's published label is emptied
    RemoteNames names;
    bool updateAvailable = false;
    bool siteReachable = false;
    QStringList errors;  // check-error messages to show, in order
};

// Runs the check: the local part over aktualizDir (files not newer are deleted; drug files of the version in
// force are installed into localDir), then the remote part.
CheckOutcome checkForUpdates(const CheckInput& input);

// The installed names of the drug list and the prescribing restrictions in the workstation's local folder.
inline constexpr const char* kInstalledDrugList = "Drugs.NDU";
inline constexpr const char* kInstalledRestrictions = "Drugs-presc.DPU";

// Colours of the status labels.
inline const QColor kNewColour = QColor(Qt::red);
inline const QColor kCurrentColour = QColor(Qt::gray);

}  // namespace quorvel::online
