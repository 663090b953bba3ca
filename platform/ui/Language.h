#pragma once
// The program's language: dates and numbers in Bulgarian, and Qt's own buttons and dialogs (the file dialog, the
// print dialog, the standard buttons of a box) in Bulgarian, whatever language the computer's session has. Every
// program of the system calls it once, right after its application object is made.

class QCoreApplication;
class QString;

namespace quorvel::ui {

void useBulgarian(QCoreApplication& app);

// A file's size as the program's file dialogs show it: "512 Б", "120,6 КБ", "1,2 ГБ".
QString fileSizeText(long long bytes);

}  // namespace quorvel::ui
