#pragma once
// The fixed patterns of the examination window's fields, as tables of the window's control names: the keyboard
// layout a field switches to when it is entered, the fields whose number the save assigns (and which warn when
// the doctor starts typing into them), the lookup boxes that a right click empties, the labels that show a small
// icon while the pointer is over them, the length from which a long text turns red, the most a memo takes, and the
// help video of every control. The window installs one event filter that follows these tables.

#include <QString>
#include <vector>

namespace quorvel::FieldConventions {

// Entering the control switches the keyboard to "En" (codes) or "Bg" (Cyrillic text).
struct KeyboardField {
    const char* control;
    const char* layout;
};
const std::vector<KeyboardField>& keyboardFields();

// A key typed into the empty field of a new sheet shows the message (the key is still typed). onNewSheetOnly:
// false for the prescription-book field, which warns at any key while empty. newUsersOnly: an experienced user
// is not warned there.
struct NumberedField {
    const char* control;
    const char* column;
    const char* message;
    bool onNewSheetOnly;
    bool newUsersOnly;
};
const std::vector<NumberedField>& numberedFields();
// The caption of their messages.
inline const QString kNumberedCaption = QStringLiteral("Внимание!");

// A right click on the control sets these columns of the sheet to null.
struct RightClickClear {
    const char* control;
    std::vector<const char*> columns;
};
const std::vector<RightClickClear>& rightClickClears();

// Moving the pointer over the label shows the icon; moving it over the icon hides it again.
struct HoverPair {
    const char* label;
    const char* icon;
};
const std::vector<HoverPair>& hoverPairs();

// A memo text this long or longer shows in red.
inline constexpr int kLongTextLength = 276;
inline bool isLongText(const QString& text) { return text.size() >= kLongTextLength; }

// The memos and what their column holds (characters; a line break counts as one): typing or pasting stops there,
// so that the save never meets a text its column cannot take.
struct MemoField {
    const char* control;
    const char* column;
    int length;
};
const std::vector<MemoField>& memoFields();
// The length of a memo control's column; 0 for a control that is no memo of the sheet.
int memoLengthOf(const QString& control);

// The help video of a control: a click on it in help mode plays the video and does nothing else.
struct HelpTopic {
    const char* control;
    int topic;
};
const std::vector<HelpTopic>& helpTopics();
// The topic of a control name; 0 when it has none.
int helpTopicOf(const QString& control);

}  // namespace quorvel::FieldConventions
