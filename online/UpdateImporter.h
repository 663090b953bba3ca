#pragma once
// Applies a downloaded price list or drug list to the practice's databases. The update window's worker hands
// each verified file to the importer installed here; until one is installed nothing is applied and the window
// says so.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace quorvel::online {

struct ImportRequest {
    int kind = 0;             // 1 lab, 2 GP, 3 specialist, 4 VSD prices, 6 drug list
    QString aktualizDir;      // where the verified files wait
    QStringList files;        // the downloaded files of this kind, in Aktualiz (the drug list's three in order)
    // Fixed on the user-interface thread when the worker is made (the worker never reads program-wide state).
    QString homeDb;       // the open main database
    QString doctorUin;    // the logged-in doctor
    bool isSpecialist = false;
    // The files came from the practice (chosen in a file dialog), not from the update server: a list that cannot be
    // applied for its version says why instead of going quietly.
    bool fromPractice = false;
    // Safe to call from the worker: shows text in the kind's waiting label on the user-interface thread.
    std::function<void(const QString& text)> report;
};

struct ImportOutcome {
    bool applied = false;
    QString message;      // shown in the kind's waiting label
    QString versionText;  // the version now in force ("dd.mm.yyyy"), shown in the kind's label when applied
    QString notice;       // shown in a message box once the worker is done (empty: none)
};

class UpdateImporter {
public:
    virtual ~UpdateImporter() = default;
    // Runs on the worker thread with attachments of its own; never touches a window.
    virtual ImportOutcome apply(const ImportRequest& request) = 0;
};

// The importer the update window uses; null: none yet.
void setUpdateImporter(std::shared_ptr<UpdateImporter> importer);
std::shared_ptr<UpdateImporter> updateImporter();

inline const QString kNoImporterText =
    QStringLiteral("Файлът е изтеглен, но прилагането му към базата данни все още не е налично. Нищо не е променено.");

}  // namespace quorvel::online
