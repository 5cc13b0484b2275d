/*
 * Makes a window's enabled shortcuts win over the keys a focused text field would otherwise claim.
 * letCommandsWin gives each window one CommandsWin object, found again by its object name. That
 * object follows the application's focus changes and keeps itself installed as an event filter
 * only on the focused widget inside its window. On a ShortcutOverride event, staysWithField
 * decides whether the field keeps the key; otherwise the filter looks for an enabled action with
 * that shortcut and, if one exists, keeps the override from the field.
 */
#include "platform/CommandKeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {

const QString kFilterName = QStringLiteral("commandKeys");

// Gathers the actions of the window, of every widget in it, and every QAction child, so the
// actions of its menus count. An action may be listed more than once, which only repeats the
// check.
bool hasEnabledCommand(const QWidget* window, const QKeySequence& keys)
{
    QList<QAction*> actions = window->actions();
    for (const QWidget* widget : window->findChildren<QWidget*>())
        actions += widget->actions();
    actions += window->findChildren<QAction*>();
    for (const QAction* action : std::as_const(actions))
        if (action->isEnabled() && action->shortcuts().contains(keys))
            return true;
    return false;
}

// Watches the widget that has the focus in its window, one at a time.
class CommandsWin : public QObject {
public:
    explicit CommandsWin(QWidget* window) : QObject(window), m_window(window)
    {
        setObjectName(kFilterName);
        // Focus can move anywhere in the application; watch drops any widget outside this window.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { watch(now); });
        watch(QApplication::focusWidget());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only a ShortcutOverride on the watched widget matters, and the window's QPointer covers
        // the window having gone.
        if (event->type() != QEvent::ShortcutOverride || watched != m_watched || !m_window)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (CommandKeys::staysWithField(*key))
            return false;
        // The keypad modifier is dropped so a keypad key matches a shortcut written without it;
        // Ctrl with the keypad's 5, for example, compares as Ctrl+5.
        const QKeySequence keys(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
        if (!hasEnabledCommand(m_window, keys))
            return false;
        // Not asked for by the field: the shortcut runs the command.
        event->ignore();
        // Returning true stops the field from seeing the override and accepting it.
        return true;
    }

private:
    // Moves the single filter to the new focus widget, or removes it when the focus is outside
    // this window or nowhere. The same widget again changes nothing.
    void watch(QWidget* focus)
    {
        if (focus && focus->window() != m_window)
            focus = nullptr;
        if (focus == m_watched)
            return;
        if (m_watched)
            m_watched->removeEventFilter(this);
        m_watched = focus;
        if (focus)
            focus->installEventFilter(this);
    }

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_watched;
};

} // namespace

namespace CommandKeys {

void letCommandsWin(QWidget* window)
{
    // The object name marks an existing filter among the direct children, so calling this twice on
    // one window still installs only one filter.
    if (window && !window->findChild<QObject*>(kFilterName, Qt::FindDirectChildrenOnly))
        new CommandsWin(window);
}

bool staysWithField(const QKeyEvent& key)
{
    // A key without Ctrl, Alt or Meta is typing and always stays with the field.
    if (!(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return true;
    switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Insert:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        break;
    }
    // The standard editing sequences are matched with the platform's own bindings through
    // QKeyEvent::matches.
    for (QKeySequence::StandardKey own : {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
                                          QKeySequence::SelectAll, QKeySequence::Undo, QKeySequence::Redo})
        if (key.matches(own))
            return true;
    return false;
}

} // namespace CommandKeys
