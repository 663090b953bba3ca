#pragma once
// The larger editor of one of the examination sheet's four texts. It lives for the whole run; an examination
// window hands it its text and, on closing, the text goes back into that window's sheet, as long as the window
// still lives.

#include <QPointer>
#include <QWidget>

class QPlainTextEdit;

namespace quorvel {

class TMDIChild;

class TTextBufForm : public QWidget {
    Q_OBJECT
public:
    explicit TTextBufForm(QWidget* parent = nullptr);

    // 1 REAL_CONDIT, 2 ANAMNEZA, 3 TERAPY, 4 OBSERV_DESCR; any other kind writes nothing back.
    static QString columnOfKind(int kind);

    QPlainTextEdit* Memo1;
    QPointer<TMDIChild> BufferRecord;
    int BufferKind = 0;

    // Takes over the text of a sheet's field.
    void edit(TMDIChild* owner, int kind, const QString& caption, const QString& text);

protected:
    void closeEvent(QCloseEvent* e) override;
};

}  // namespace quorvel
