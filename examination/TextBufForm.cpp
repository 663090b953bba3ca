#include "examination/TextBufForm.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "examination/ExamWindow.h"
#include "examination/FieldConventions.h"
#include "platform/ui/LengthLimit.h"

namespace quorvel {

TTextBufForm::TTextBufForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TextBufForm"));
    setWindowTitle(QStringLiteral("Анамнеза"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(2, 2, 2, 2);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    l->addWidget(Memo1);
    resize(640, 360);
}

QString TTextBufForm::columnOfKind(int kind)
{
    switch (kind) {
    case 1: return QStringLiteral("REAL_CONDIT");
    case 2: return QStringLiteral("ANAMNEZA");
    case 3: return QStringLiteral("TERAPY");
    case 4: return QStringLiteral("OBSERV_DESCR");
    default: return {};
    }
}

void TTextBufForm::edit(TMDIChild* owner, int kind, const QString& caption, const QString& text)
{
    BufferRecord = owner;
    BufferKind = kind;
    setWindowTitle(caption);
    Memo1->clear();
    // The larger editor holds no more than the sheet's box and its column: what it gives back is stored whole.
    const QString column = columnOfKind(kind);
    int width = 0;
    for (const FieldConventions::MemoField& m : FieldConventions::memoFields())
        if (column == QLatin1String(m.column)) width = m.length;
    ui::limitLength(Memo1, width, caption);
    Memo1->setPlainText(text);
}

void TTextBufForm::closeEvent(QCloseEvent* e)
{
    const QString column = columnOfKind(BufferKind);
    // A sheet closed meanwhile is gone: the text has nowhere to go, and nothing else is touched.
    if (!column.isEmpty() && BufferRecord) {
        BufferRecord->setFieldValue(column, Memo1->toPlainText());
    }
    BufferRecord = nullptr;
    BufferKind = 0;
    e->accept();
}

}  // namespace quorvel
