#pragma once
// Context help: while help mode is on (the help cursor is showing), a click on a control that has a help topic
// plays that topic's video and does nothing else. Every such handler begins with
//     if (helpClick(topic)) return;

namespace quorvel {

// Turns help mode on (help cursor) or off (normal cursor). Turning it on twice keeps one help cursor.
void setHelpMode(bool on);
bool helpMode();

// In help mode: plays the topic through the help panel and returns true, so the handler returns at once.
// Outside help mode: returns false and plays nothing.
bool helpClick(int topic);

}  // namespace quorvel
