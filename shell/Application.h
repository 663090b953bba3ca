#pragma once
// The main program's application object. An error that escapes a window's handler is shown to the user and the
// program goes on, instead of ending the whole program with the patient's work open.

#include <QApplication>
#include <functional>

namespace quorvel {

// Names the application (its settings and folders go by it, and its title follows every window's), makes Bulgarian
// the default locale, installs Qt's own Bulgarian texts for its buttons and dialogs, has every window placed in its
// screen as it is shown and every date box show the full year and take a date as it is typed.
void prepareApplication(QApplication& app);

// Delivers one event; an error it throws is shown as a message and the event counts as not handled.
bool deliverGuarded(const std::function<bool()>& deliver);

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace quorvel
