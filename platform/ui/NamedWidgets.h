#pragma once
// The small controls every window builds: each gets its objectName at birth, because tests and the code that
// looks a control up by name find it by that name. The parent may be null when a layout takes the control over.

#include <QString>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace quorvel::ui {

// A push button; the hint, when given, is its tool tip.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QString& hint = {});
// A one-line edit that takes at most maxLength characters: a longer text is refused whole and the box named, never
// cut (ui/LengthLimit).
QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength);
QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption);
// A drop-down list as wide as about minimumChars characters, whatever the length of its items.
QComboBox* comboBox(QWidget* parent, const char* name, int minimumChars);
QGroupBox* groupBox(QWidget* parent, const char* name, const QString& title = {});
// A date picker with a calendar pop-up that shows "dd.MM.yyyy" and takes a date as it is typed (ui/DateEntry).
QDateEdit* datePicker(QWidget* parent, const char* name);

}  // namespace quorvel::ui
