#pragma once
// Long work in sight: a modal window, above every window of the program as a box is, that says what is being done,
// with a bar that fills as the work goes on (or moves to and fro while its amount is unknown) and, where the work
// can stop, an "Отказ" button. It shows at once and closes when the object goes; the caller keeps the event loop
// turning while it works.

#include <QString>
#include <memory>

class QProgressDialog;

namespace quorvel::ui {

class ProgressWindow {
public:
    ProgressWindow(const QString& title, const QString& text, bool cancellable);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    void setText(const QString& text);
    // total 0: the amount of work is not known.
    void setRange(int total);
    void setValue(int done);
    // True once the user pressed "Отказ" (never for work that cannot stop).
    bool cancelled() const;

    QProgressDialog* dialog() const { return dialog_.get(); }

    static constexpr const char* kObjectName = "ProgressWindow";

private:
    std::unique_ptr<QProgressDialog> dialog_;
    bool cancellable_;
};

}  // namespace quorvel::ui
