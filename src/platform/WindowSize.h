#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Keeps a window at least as large as its layout needs, and no larger than
// its screen. Qt gives a window the minimum size of its layout, but wrapped
// text counts there as one line: a window with a few lines of explanation
// then opens, or can be made, too short, and its fields are squashed below
// the height of their text. On a small screen the same minimum would put a
// window's buttons below the screen's edge.
class WindowSize {
public:
    // From now on, whenever the window is shown or its layout changes: it is
    // at least as wide as its layout needs and as it was when this was
    // called, and as tall as the layout needs at that width, wrapped text
    // included; that size is its minimum (narrower, wrapped text would need
    // more lines than the minimum allows). It may grow beyond it.
    // Where that is more than the screen has room for, the content scrolls
    // in a window that fits the screen, with the row of buttons at the
    // bottom of the layout kept outside the scrolled part, always visible.
    static void fitToLayout(QWidget* window);

    // The room for the window's own area on its screen (a sheet's: on its
    // parent's screen): the screen's available area less the window
    // manager's frame around the window.
    static QSize room(const QWidget* window);
    // `frame` no larger than `area` and moved inside it.
    static QRect within(const QRect& frame, const QRect& area);
    // The window and its minimum size cut down to that room; it stays where it is.
    static void fitToScreen(QWidget* window);
    // The same, and the window moved inside the available area.
    static void keepOnScreen(QWidget* window);
    // The same, centred on that area.
    static void centreOnScreen(QWidget* window);
};
