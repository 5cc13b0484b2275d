#include "platform/WindowSize.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace {

QMargins marginsOf(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect inside = window->geometry();
    return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
            frame.bottom() - inside.bottom()};
}

// The window manager's frame around the window, once the window has one.
std::optional<QMargins> knownFrameOf(const QWidget* window)
{
    if (!window->isVisible())
        return std::nullopt;
    const QMargins margins = marginsOf(window);
    // Shown, but not framed yet: the window manager answers a moment later
    // (and while it moves the window, the two places may disagree).
    if (margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0)
        return std::nullopt;
    if (margins.isNull() && !(window->windowFlags() & Qt::FramelessWindowHint))
        return std::nullopt;
    return margins;
}

// The frame around the window, or what it will be: what its parent, or
// another window, has.
QMargins frameOf(const QWidget* window)
{
    if (const auto own = knownFrameOf(window))
        return *own;
    if (const QWidget* parent = window->parentWidget())
        if (const auto parents = knownFrameOf(parent->window()))
            return *parents;
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window && (other->windowType() == Qt::Window || other->windowType() == Qt::Dialog))
            if (const auto others = knownFrameOf(other))
                return *others;
    // The first window of all: about a title bar and thin borders.
    const int border = 4;
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return {border, title + border, border, border};
}

// The available area of the screen the window is on, or of its parent's
// screen while it is not shown yet.
QRect areaOf(const QWidget* window)
{
    const QWidget* anchor = window;
    if (!window->isVisible() && window->parentWidget())
        anchor = window->parentWidget()->window();
    const QScreen* screen = anchor->screen();
    return screen ? screen->availableGeometry() : QRect();
}

// What the layout needs: at least `leastWidth` wide, and as tall as it needs at its width.
QSize neededBy(QLayout* layout, int leastWidth)
{
    layout->activate();
    const QSize least = layout->totalMinimumSize();
    const int width = std::max(leastWidth, least.width());
    const int height = layout->hasHeightForWidth() ? std::max(least.height(), layout->totalHeightForWidth(width))
                                                   : least.height();
    return {width, height};
}

// The row of buttons that closes a layout, as the item that holds it: a
// button box, or a layout of push buttons (with labels and spacers beside
// them) in the last row. Null when the layout ends otherwise.
QLayoutItem* buttonRowOf(QLayout* layout)
{
    int last = -1;
    int lastRow = -1;
    for (int i = 0; i < layout->count(); ++i) {
        int row = i;
        int column = 0;
        int rowSpan = 1;
        int columnSpan = 1;
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
            QFormLayout::ItemRole role;
            form->getItemPosition(i, &row, &role);
        }
        if (row + rowSpan - 1 >= lastRow) {
            lastRow = row + rowSpan - 1;
            last = i;
        }
    }
    QLayoutItem* item = last >= 0 ? layout->itemAt(last) : nullptr;
    if (!item)
        return nullptr;
    if (qobject_cast<QDialogButtonBox*>(item->widget()))
        return item;
    QLayout* row = item->layout();
    if (!row)
        return nullptr;
    bool hasButton = false;
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem* part = row->itemAt(i);
        QWidget* widget = part->widget();
        if (qobject_cast<QPushButton*>(widget) || qobject_cast<QDialogButtonBox*>(widget))
            hasButton = true;
        else if (!part->spacerItem() && !qobject_cast<QLabel*>(widget))
            return nullptr;
    }
    return hasButton ? item : nullptr;
}

class LayoutFit : public QObject {
public:
    LayoutFit(QWidget* window, int leastWidth) : QObject(window), m_window(window), m_leastWidth(leastWidth)
    {
        setObjectName(QStringLiteral("WindowSizeLayoutFit"));
        window->installEventFilter(this);
    }

    void fit()
    {
        QLayout* layout = m_window ? m_window->layout() : nullptr;
        if (!layout)
            return;
        // The style's margins and the font are the window's own once it is polished.
        m_window->ensurePolished();
        const QSize room = WindowSize::room(m_window);
        QSize needed = neededBy(layout, m_leastWidth);
        if (!m_scroll && room.isValid() && (needed.width() > room.width() || needed.height() > room.height()))
            scrollContent(layout);
        QSize least = needed;
        if (m_scroll) {
            // The whole content, and the buttons below it, when there is room for them.
            QLayout* content = m_scroll->widget()->layout();
            needed = neededBy(content, m_leastWidth);
            needed.setHeight(needed.height() + m_window->layout()->totalMinimumSize().height()
                             - m_scroll->minimumSizeHint().height());
            if (needed.height() > room.height())
                needed.setWidth(needed.width() + m_scroll->verticalScrollBar()->sizeHint().width());
            least = m_window->layout()->totalMinimumSize();
            // A side with room enough does not scroll.
            if (needed.width() <= room.width())
                least.setWidth(needed.width());
            if (needed.height() <= room.height())
                least.setHeight(needed.height());
            needed = needed.boundedTo(room);
        }
        m_window->setMinimumSize(least);
        if (m_window->width() < needed.width() || m_window->height() < needed.height())
            m_window->resize(std::max(m_window->width(), needed.width()), std::max(m_window->height(), needed.height()));
        if (room.isValid() && (m_window->width() > room.width() || m_window->height() > room.height()))
            m_window->resize(m_window->size().boundedTo(room));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Before the layout itself answers the request: it finds itself done.
        if (watched == m_window && (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest))
            fit();
        return false;
    }

private:
    // Moves the window's layout into a scroll area, all but its closing row
    // of buttons, which stays below the area. The keyboard goes through the
    // controls in the order it did.
    void scrollContent(QLayout* layout)
    {
        QList<QWidget*> focusChain;
        for (QWidget* widget = m_window->nextInFocusChain(); widget && widget != m_window;
             widget = widget->nextInFocusChain())
            if (widget->focusPolicy() & Qt::TabFocus)
                focusChain << widget;

        QLayoutItem* buttons = buttonRowOf(layout);
        if (buttons) {
            layout->removeItem(buttons);
            if (QLayout* row = buttons->layout())
                row->setParent(nullptr);
        }
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("scrolledContent"));
        const QMargins margins = layout->contentsMargins();
        content->setLayout(layout);
        m_scroll = new QScrollArea;
        m_scroll->setObjectName(QStringLiteral("contentScrollArea"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setFocusPolicy(Qt::NoFocus);
        m_scroll->setWidgetResizable(true);
        m_scroll->setWidget(content);
        auto* outer = new QVBoxLayout(m_window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        outer->addWidget(m_scroll, 1);
        if (buttons) {
            auto* below = new QVBoxLayout;
            below->setContentsMargins(margins.left(), 0, margins.right(), margins.bottom());
            if (QLayout* row = buttons->layout())
                below->addLayout(row);
            else
                below->addWidget(buttons->widget());
            outer->addLayout(below);
            if (!buttons->layout())
                delete buttons;
        }
        for (qsizetype i = 1; i < focusChain.size(); ++i)
            QWidget::setTabOrder(focusChain.at(i - 1), focusChain.at(i));
        outer->activate();
    }

    QPointer<QWidget> m_window;
    int m_leastWidth;
    QPointer<QScrollArea> m_scroll;
};

} // namespace

void WindowSize::fitToLayout(QWidget* window)
{
    if (!window || window->findChild<LayoutFit*>(QStringLiteral("WindowSizeLayoutFit"), Qt::FindDirectChildrenOnly))
        return;
    // A window that nobody has sized yet takes the size its layout suggests when it is shown.
    (new LayoutFit(window, window->testAttribute(Qt::WA_Resized) ? window->width() : 0))->fit();
}

QSize WindowSize::room(const QWidget* window)
{
    const QRect area = window ? areaOf(window) : QRect();
    if (!area.isValid())
        return {};
    return area.size().shrunkBy(frameOf(window));
}

QRect WindowSize::within(const QRect& frame, const QRect& area)
{
    const int width = std::min(frame.width(), area.width());
    const int height = std::min(frame.height(), area.height());
    const int x = std::clamp(frame.x(), area.left(), area.left() + area.width() - width);
    const int y = std::clamp(frame.y(), area.top(), area.top() + area.height() - height);
    return {x, y, width, height};
}

void WindowSize::fitToScreen(QWidget* window)
{
    const QSize room = WindowSize::room(window);
    if (!room.isValid())
        return;
    if (window->minimumWidth() > room.width() || window->minimumHeight() > room.height())
        window->setMinimumSize(window->minimumSize().boundedTo(room));
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));
}

namespace {
void placeWithin(QWidget* window, bool centre);

// A window placed before the window manager framed it is placed again once
// it has its frame, where that is larger than was thought.
class PlaceWhenFramed : public QObject {
public:
    PlaceWhenFramed(QWidget* window, const QMargins& assumed) : QObject(window), m_window(window), m_assumed(assumed)
    {
        setObjectName(QStringLiteral("WindowSizePlaceWhenFramed"));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window)
            return false;
        const std::optional<QMargins> known = knownFrameOf(m_window);
        if (!known && event->type() != QEvent::Hide)
            return false;
        m_window->removeEventFilter(this);
        deleteLater();
        if (known && (known->left() > m_assumed.left() || known->top() > m_assumed.top()
                      || known->right() > m_assumed.right() || known->bottom() > m_assumed.bottom()))
            QMetaObject::invokeMethod(
                m_window, [window = m_window] { if (window) placeWithin(window, false); }, Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QMargins m_assumed;
};

void placeWithin(QWidget* window, bool centre)
{
    const QRect area = window ? areaOf(window) : QRect();
    if (!area.isValid())
        return;
    WindowSize::fitToScreen(window);
    const QMargins margins = frameOf(window);
    QRect frame = window->geometry().marginsAdded(margins);
    if (centre)
        frame.moveCenter(area.center());
    // Placed by its own area: a window just shown has no frame yet, and the
    // window manager puts the frame it makes around that area.
    window->setGeometry(WindowSize::within(frame, area).marginsRemoved(margins));
    if (!knownFrameOf(window)
        && !window->findChild<PlaceWhenFramed*>(QStringLiteral("WindowSizePlaceWhenFramed"), Qt::FindDirectChildrenOnly))
        new PlaceWhenFramed(window, margins);
}
} // namespace

void WindowSize::keepOnScreen(QWidget* window)
{
    placeWithin(window, false);
}

void WindowSize::centreOnScreen(QWidget* window)
{
    placeWithin(window, true);
}
