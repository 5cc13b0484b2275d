#pragma once
// Text the user wrote (a caption, a category or document name) shown as it
// was written where the toolkit would read marks in it.
#include <QString>

namespace LiteralText {

// For the text of a menu item, an action, a button or a label with a buddy:
// an "&" in it is shown, not taken as the mark of an access key.
QString forAccessKeys(const QString& text);

// For a window title: a "[*]" in it is shown, not taken as the place of the
// mark of unsaved changes.
QString forWindowTitle(const QString& text);

} // namespace LiteralText
