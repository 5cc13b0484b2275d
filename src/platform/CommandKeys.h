#pragma once
// A text field asks for some keys before any shortcut sees them: on X11 a
// line edit takes Ctrl+E for the end of its line and Ctrl+U to clear it,
// whatever command a window's menus show for the key. In a window whose
// commands win, a key that one of its enabled commands has goes to that
// command while a field has the focus.
//
// The keys of editing stay with the field: typing, keys with no Ctrl, Alt or
// Meta, moving and deleting (arrows, Home, End, Page Up and Down, Backspace,
// Delete, Insert, Tab, Return) with any modifier, and copy, cut, paste,
// select all, undo and redo, which act on the field's own text. What a field
// takes that no command has stays the field's too.
class QKeyEvent;
class QWidget;

namespace CommandKeys {

// Lets the commands of `window` win over the fields in it: the actions of the
// window itself and of everything in it that carries actions (its menus).
void letCommandsWin(QWidget* window);

// Whether a field keeps the key whatever command has it.
bool staysWithField(const QKeyEvent& key);

} // namespace CommandKeys
