#include "prescriptions/Predpis.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace quorvel {

TPredpisForm::TPredpisForm(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Information"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette p = Memo1->palette();
    p.setColor(QPalette::Base, palette().color(QPalette::ToolTipBase));
    p.setColor(QPalette::Text, palette().color(QPalette::ToolTipText));
    Memo1->setPalette(p);
    v->addWidget(Memo1);
    resize(347, 114);
}

}  // namespace quorvel
