// A window kept at the size its layout needs, wrapped text included.
#include "platform/WindowSize.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Form builds a dialog whose vertical layout holds a word-wrapped label above a line edit, so the
// height the layout needs depends on the width it is given.
struct Form {
    Form()
    {
        auto* layout = new QVBoxLayout(&dialog);
        // Twelve repeats of the sentence are long enough to take several lines at a width of 300,
        // which is what lets the height test see wrapping.
        message = new QLabel(QStringLiteral("A few words that wrap. ").repeated(12), &dialog);
        message->setWordWrap(true);
        field = new QLineEdit(&dialog);
        layout->addWidget(message);
        layout->addWidget(field);
    }
    // What the layout needs at the dialog's width.
    int neededHeight() { return dialog.layout()->totalHeightForWidth(dialog.width()); }
    // Fitting runs before show, and the queued layout requests are then delivered at once so that
    // sizes read right after this are already settled.
    void fitAndShow()
    {
        WindowSize::fitToLayout(&dialog);
        dialog.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    QDialog dialog;
    QLabel* message = nullptr;
    QLineEdit* field = nullptr;
};

TEST(WindowSizeTest, AWindowTooShortForItsWrappedTextGrowsToItAndCannotBeMadeNarrower)
{
    Form form;
    // A height of 40 is too small for the wrapped label plus the field at 300 wide, so only the
    // height is expected to grow.
    form.dialog.resize(300, 40);
    form.fitAndShow();
    EXPECT_EQ(form.dialog.width(), 300);
    EXPECT_GE(form.dialog.height(), form.neededHeight());
    EXPECT_GE(form.field->height(), form.field->minimumSizeHint().height());
    // The minimum is pinned to the current width and the height needed at that width, which is why
    // the window cannot be made narrower.
    EXPECT_EQ(form.dialog.minimumSize(), QSize(300, form.neededHeight()));

    // Longer text, more lines: the minimum follows while the window is up.
    form.message->setText(form.message->text().repeated(3));
    // Changing the text posts a layout request; delivering it here lets the test see the minimum
    // follow while the window is shown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_GE(form.dialog.height(), form.neededHeight());
    EXPECT_EQ(form.dialog.minimumHeight(), form.neededHeight());
    EXPECT_GE(form.field->height(), form.field->minimumSizeHint().height());
}

TEST(WindowSizeTest, AWindowLargeEnoughKeepsItsSizeAndOneNobodySizedTakesItsLayoutsOwn)
{
    Form large;
    large.dialog.resize(500, 400);
    large.fitAndShow();
    EXPECT_EQ(large.dialog.size(), QSize(500, 400));

    Form unsized;
    unsized.fitAndShow();
    // Qt gives a top-level window that was never sized a default of 640 by 480, so a narrower
    // width shows the layout's own size was used.
    EXPECT_LT(unsized.dialog.width(), 640) << "not the size of a window before it is shown";
    EXPECT_GE(unsized.dialog.height(), unsized.neededHeight());
    EXPECT_EQ(unsized.dialog.minimumWidth(), unsized.dialog.layout()->totalMinimumSize().width());
}

TEST(WindowSizeTest, ALayoutTallerThanTheScreenScrollsAndKeepsItsButtonsInView)
{
    Form form;
    auto* tall = new QWidget(&form.dialog);
    // Twice the screen's available height guarantees that the layout can never fit on screen.
    tall->setMinimumSize(200, form.dialog.screen()->availableGeometry().height() * 2);
    form.dialog.layout()->addWidget(tall);
    auto* row = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &form.dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), &form.dialog);
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(ok);
    static_cast<QVBoxLayout*>(form.dialog.layout())->addLayout(row);
    form.fitAndShow();

    const QSize room = WindowSize::room(&form.dialog);
    EXPECT_LE(form.dialog.height(), room.height());
    EXPECT_LE(form.dialog.minimumHeight(), room.height());
    auto* scroll = form.dialog.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_TRUE(scroll->isAncestorOf(tall) && scroll->isAncestorOf(form.field));
    for (QPushButton* button : {cancel, ok}) {
        EXPECT_FALSE(scroll->isAncestorOf(button));
        // Each button's rectangle, mapped into dialog coordinates, must lie wholly inside the
        // dialog, so it is visible without scrolling.
        EXPECT_TRUE(form.dialog.rect().contains(QRect(button->mapTo(&form.dialog, QPoint()), button->size())));
    }
    // Wide enough for everything: only the height scrolls, and nothing is squashed.
    EXPECT_GE(scroll->widget()->height(), tall->minimumHeight());
    // A viewport at least as wide as the content's size hint means there is no sideways scrolling.
    EXPECT_GE(scroll->viewport()->width(), scroll->widget()->minimumSizeHint().width());
    // The keyboard goes through the controls in the order it did.
    const auto nextTabStop = [](QWidget* widget) {
        // The walk skips widgets whose focus policy lacks TabFocus, such as the label.
        do
            widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus));
        return widget;
    };
    // The chain wraps from OK back to the field, so moving widgets into the scroll area must not
    // change the tab order.
    EXPECT_EQ(nextTabStop(form.field), cancel);
    EXPECT_EQ(nextTabStop(cancel), ok);
    EXPECT_EQ(nextTabStop(ok), form.field);
}

TEST(WindowSizeTest, AFrameIsCutDownToTheAreaAndMovedInsideIt)
{
    const QRect area(0, 30, 1000, 600);
    const struct {
        QRect frame;
        QRect expected;
    } cases[] = {
        {{100, 100, 400, 300}, {100, 100, 400, 300}},  // inside: stays
        {{-80, -30, 1200, 800}, {0, 30, 1000, 600}},   // larger than the area
        {{900, 500, 400, 300}, {600, 330, 400, 300}},  // past the bottom right
        {{-50, 100, 1100, 300}, {0, 100, 1000, 300}},  // too wide only
    };
    // Frames are cut to the area first, then moved inside it: {900,500,400,300} overhangs to x
    // 1300 and y 800, so it moves to x 1000−400=600 and y 630−300=330.
    for (const auto& entry : cases)
        EXPECT_EQ(WindowSize::within(entry.frame, area), entry.expected) << entry.frame.x() << "," << entry.frame.y();
}

} // namespace
