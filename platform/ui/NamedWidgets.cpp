/*
 * Builds each control under its parent and passes it through named(), which sets the objectName
 * and returns the same pointer in its own type, so a builder can go on configuring it or return it
 * at once.
 */
#include "platform/ui/NamedWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/DateEntry.h"
#include "platform/ui/LengthLimit.h"

namespace quorvel::ui {

namespace {

template <class W>
W* named(W* w, const char* name)
{
    // Read as Latin-1, one character per byte: a UTF-8 "é" would become two characters, and a
    // search for that name would miss.
    w->setObjectName(QLatin1String(name));
    return w;
}

}  // namespace

QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QString& hint)
{
    auto* b = named(new QPushButton(caption, parent), name);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength)
{
    auto* e = named(new QLineEdit(parent), name);
    limitLength(e, maxLength);
    return e;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption)
{
    return named(new QCheckBox(caption, parent), name);
}

QComboBox* comboBox(QWidget* parent, const char* name, int minimumChars)
{
    auto* c = named(new QComboBox(parent), name);
    // The default policy would let long items widen the box past the length set next.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(minimumChars);
    return c;
}

QGroupBox* groupBox(QWidget* parent, const char* name, const QString& title)
{
    return named(new QGroupBox(title, parent), name);
}

QDateEdit* datePicker(QWidget* parent, const char* name)
{
    auto* d = named(new QDateEdit(parent), name);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    d->setCalendarPopup(true);
    takeTypedDates(d);
    return d;
}

}  // namespace quorvel::ui
