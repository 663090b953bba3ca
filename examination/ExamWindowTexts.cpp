// The examination window's text aids: the typical texts of the lead diagnosis and the larger text editor.
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

#include "examination/ExamWindow.h"
#include "examination/TextBufForm.h"
#include "examination/TypicalTexts.h"
#include "platform/db/DbError.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"

namespace quorvel {

// The box must already have a `QVBoxLayout`: the cast below is unchecked. The buttons are made
// without a parent and get the box as theirs once the row joins its layout.
void TMDIChild::addTextButtons(QGroupBox* box, const char* typicalButton, const char* bufferButton)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto* typical = ui::button(nullptr, typicalButton, QStringLiteral("Типизиран"), QStringLiteral("Типизиран преглед"));
    auto* buffer = ui::button(nullptr, bufferButton, QStringLiteral("..."), QStringLiteral("Голям прозорец за текста"));
    buffer->setFixedWidth(30);
    row->addStretch(1);
    row->addWidget(typical);
    row->addWidget(buffer);
    static_cast<QVBoxLayout*>(box->layout())->addLayout(row);
    const QByteArray t(typicalButton);
    connect(typical, &QPushButton::clicked, this, [this, t] {
        // The name picks the handler; a name other than the first three goes to `BitBtn46Click`,
        // so a new typical button needs its own branch.
        if (t == "BitBtn31") BitBtn31Click();
        else if (t == "BitBtn32") BitBtn32Click();
        else if (t == "BitBtn34") BitBtn34Click();
        else BitBtn46Click();
    });
    const QByteArray b(bufferButton);
    // The kind is the number in the button's name less 74: "BitBtn75" gives 1 and "BitBtn78" gives
    // 4. Other numbers fall outside 1 to 4 and `openTextBuffer` ignores them.
    connect(buffer, &QPushButton::clicked, this, [this, b] { openTextBuffer(b.mid(6).toInt() - 74); });
}

void TMDIChild::typicalText(const QString& templateColumn, const QString& sheetColumn)
{
    const QVariant lead = fieldValue(QStringLiteral("LEAD_MKB"));
    if (lead.isNull() || lead.toInt() <= 0) {
        ui::showMessage(QStringLiteral("Внимание"), QStringLiteral("Няма избрано заболяване!"));
        return;
    }
    try {
        const QVariant text = TypicalTexts(dm().SanvoroDB).text(lead, templateColumn);
        // A found text is written over the column's present value, not appended. A null one leaves
        // the column untouched.
        if (!text.isNull()) setFieldValue(sheetColumn, text);
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание"), QString::fromUtf8(e.what()));
    }
}

void TMDIChild::BitBtn31Click()
{
    typicalText(QStringLiteral("ANAMNEZA"), QStringLiteral("ANAMNEZA"));
}

void TMDIChild::BitBtn32Click()
{
    typicalText(QStringLiteral("REAL_CONDIT"), QStringLiteral("REAL_CONDIT"));
}

void TMDIChild::BitBtn34Click()
{
    typicalText(QStringLiteral("TERAPY"), QStringLiteral("TERAPY"));
}

void TMDIChild::BitBtn46Click()
{
    // The one pair whose names differ: the template's IZSLEDV fills the sheet's OBSERV_DESCR.
    typicalText(QStringLiteral("IZSLEDV"), QStringLiteral("OBSERV_DESCR"));
}

void TMDIChild::openTextBuffer(int kind)
{
    struct Section {
        const char* caption;
        const char* memo;
        const char* box;
    };
    // The order is the kind: kind 1 is the first row. Moving a row would make the buttons wired in
    // `addTextButtons` open another text.
    static const Section sections[] = {
        {"Обективно състояние", "DBMemo2", "GroupBox10"},
        {"Анамнеза", "DBMemo1", "GroupBox9"},
        {"Терапия", "DBMemo4", "GroupBox12"},
        {"Изследвания", "DBMemo3", "GroupBox11"},
    };
    if (kind < 1 || kind > 4) return;
    const Section& s = sections[kind - 1];
    auto* buffer = FormRegistry::instance().get<TTextBufForm>(QStringLiteral("TextBufForm"));
    if (!buffer) return;
    auto* memo = findChild<QPlainTextEdit*>(QString::fromLatin1(s.memo));
    auto* box = findChild<QGroupBox*>(QString::fromLatin1(s.box));
    // A missing memo opens the editor with an empty text.
    buffer->edit(this, kind, QString::fromUtf8(s.caption), memo ? memo->toPlainText() : QString());
    if (box) {
        const QPoint at = box->mapToGlobal(QPoint(0, 0));
        // Centres the editor on the box's lower edge, but never above 10. A box at y 300 and 200
        // high with an editor 400 high gives 300 + 200 - 200 = 300; a box at y 0 and 100 high
        // would give -100 and so becomes 10.
        const int top = std::max(10, at.y() + box->height() - static_cast<int>(std::lround(buffer->height() / 2.0)));
        buffer->move(at.x(), top);
    }
    buffer->show();
    buffer->raise();
}

}  // namespace quorvel
