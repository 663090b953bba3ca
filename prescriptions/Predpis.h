#pragma once
// The drug information window "Information": the fund's prescribing rules of one drug, beside the editor that
// opened it.

#include <QWidget>

class QPlainTextEdit;

namespace quorvel {

class TPredpisForm : public QWidget {
    Q_OBJECT
public:
    // A tool window on top of the others, owned by the editor; it frees itself when closed.
    explicit TPredpisForm(QWidget* owner);
    QPlainTextEdit* Memo1;

    // The editor's one drug information window, shown empty and untitled: an older one is freed. It stands beside
    // the editor (right of it, else left of it, else over its lower part), never over its title and the date below.
    static TPredpisForm* openFor(QWidget& editor);
};

}  // namespace quorvel
