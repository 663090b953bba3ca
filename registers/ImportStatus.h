#pragma once
// The status line ("Статус") of the windows that read the fund's lists into a register: what it says while the work
// runs, once it is done, and when nothing was done (no file chosen, or the work stopped with a message).

#include <QString>

namespace quorvel::importstatus {

inline const QString kImportRunning = QStringLiteral("Внимание! Обработката не е приключила!");
inline const QString kImportDone = QStringLiteral("Обработката приключи!");
inline const QString kImportNoFile = QStringLiteral("Не е избран файл. Нищо не е обработено.");
inline const QString kImportStopped = QStringLiteral("Обработката е прекъсната. Нищо не е променено.");

}  // namespace quorvel::importstatus
