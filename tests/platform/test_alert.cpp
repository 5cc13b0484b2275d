/*
 * Tests of Alert and Sheet. An alert is shown either as a window-modal sheet or in its own modal
 * loop, and is answered in one of three ways: by a ScriptedResponder script, by simulated clicks
 * and keys on the real widget when showNext() lets it come up, or by the program ending it. The
 * fixture owns a QMainWindow and a ManualMainQueue, and answers that arrive later are delivered
 * only when queue.runAll() runs. Sheets queue per window: only the front one is attached and
 * visible, the next comes up when it ends, and sheets ended by the program answer
 * ModalResponseAbort.
 */
#include "platform/Alert.h"
#include "platform/MainQueue.h"
#include "platform/Sheet.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Button titles used by several tests. The button at index i answers FirstButtonReturn + i, which
// the first test shows to be 1000 + i.
const QStringList kThree{"Save", "Don't Save", "Cancel"};

// The box shows titles with access-key marks, such as "&Save", so the '&' are dropped before
// comparing. Returns null when no button has the title.
QAbstractButton* buttonTitled(QMessageBox* box, const QString& title)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text().remove(u'&') == title)
            return button;
    return nullptr;
}

class AlertTest : public ::testing::Test {
protected:
    // Drains answers still queued by a test while the window and queue members still exist, so no
    // callback runs after they are gone.
    void TearDown() override { queue.runAll(); }

    QMainWindow window;
    // Answers that are posted for later, such as scripted sheet answers, wait here until runAll().
    ManualMainQueue queue;
};
} // namespace

// The same Alert is answered once as a sheet and once modally for each button, and both ways must
// give 1000, 1001 and 1002 in button order.
TEST_F(AlertTest, ButtonsAnswerInTheOrderTheyWereAdded)
{
    ScriptedResponder responder;
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const Alert alert("Message", "Details", kThree);

        // As a sheet, answered by clicking the button.
        responder.showNext();
        // Zero is not an answer code, so it shows whether the callback ran.
        int sheetAnswer = 0;
        alert.beginSheetModalForWindow(&window, [&](int response) { sheetAnswer = response; });
        // attachedSheet gives the sheet currently on the window, and qobject_cast yields null if
        // that sheet is not a message box.
        auto* box = qobject_cast<QMessageBox*>(Sheet::attachedSheet(&window));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        // A click answers at once, so the next check needs no queue run, and the sheet is detached
        // by then.
        buttonTitled(box, kThree[index])->click();
        EXPECT_EQ(sheetAnswer, 1000 + index);
        EXPECT_EQ(Sheet::attachedSheet(&window), nullptr);

        // Modally, answered by clicking the button in its own loop.
        responder.showNext();
        // runModal blocks in its own event loop, so the click has to be scheduled beforehand; a
        // zero timer fires inside that loop once the box is the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* modal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(modal, nullptr);
            buttonTitled(modal, kThree[index])->click();
        });
        EXPECT_EQ(alert.runModal(), 1000 + index);
    }
}

// Scripted answers are used in order: the button title answers the sheet, and the bare code
// answers runModal.
TEST_F(AlertTest, ResponderAnswersAfterTheCallerHasReturnedAndRecordsTheTexts)
{
    ScriptedResponder responder;
    responder.answerWithButton("Don't Save").answerWith(Alert::ThirdButtonReturn);
    int answer = 0;
    Alert alert("Message", "Details", kThree, Alert::InformationalStyle);

    alert.beginSheetModalForWindow(&window, [&](int response) { answer = response; });
    EXPECT_EQ(answer, 0) << "a sheet answers later, never inside the call that began it";
    queue.runAll();
    EXPECT_EQ(answer, Alert::SecondButtonReturn);
    EXPECT_EQ(alert.runModal(), Alert::ThirdButtonReturn);

    // The responder records each alert it was asked, in order, with its texts, buttons, style,
    // whether it was a sheet, and its window.
    ASSERT_EQ(responder.alerts().size(), 2);
    const ShownAlert& sheet = responder.alerts()[0];
    EXPECT_EQ(sheet.messageText, "Message");
    EXPECT_EQ(sheet.informativeText, "Details");
    EXPECT_EQ(sheet.buttons, kThree);
    EXPECT_EQ(sheet.style, Alert::InformationalStyle);
    EXPECT_TRUE(sheet.asSheet);
    EXPECT_EQ(sheet.window, &window);
    EXPECT_FALSE(responder.alerts()[1].asSheet);
}

// Each title gets a mark before the first letter no earlier title took. "Rename" gets "e" because
// "R" is taken, and a literal '&' is doubled. The third "Go" has no free letter and gets no mark.
TEST_F(AlertTest, EveryButtonHasAnAccessKeyOfItsOwnThatAnswersIt)
{
    struct Case {
        QStringList titles;
        QStringList shown;
        // Index into titles and shown.
        int pressed; // the button whose access key is pressed
    };
    const Case cases[] = {
        {kThree, {"&Save", "&Don't Save", "&Cancel"}, 1},
        {{"Replace", "Rename", "Cancel"}, {"&Replace", "R&ename", "&Cancel"}, 1},
        {{"Save & Close", "OK"}, {"&Save && Close", "&OK"}, 0},
        {{"Go", "Go", "Go"}, {"&Go", "G&o", "Go"}, 1},
    };
    ScriptedResponder responder;
    window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titles.join(u'|').toStdString());
        responder.showNext();
        int answer = 0;
        Alert("Message", "", c.titles).beginSheetModalForWindow(&window, [&](int response) { answer = response; });
        auto* box = qobject_cast<QMessageBox*>(Sheet::attachedSheet(&window));
        ASSERT_NE(box, nullptr);
        // Slots are filled by each button's alertAnswer property, so the comparison is in answer
        // order whatever order the box lays its buttons out in.
        QStringList shown(c.titles.size());
        for (QAbstractButton* button : box->buttons())
            shown[button->property("alertAnswer").toInt() - Alert::FirstButtonReturn] = button->text();
        EXPECT_EQ(shown, c.shown);

        // Key clicks only reach a box whose window is active.
        box->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(box));
        // mnemonic() gives Alt plus the marked letter; key[0].key() is the letter alone.
        const QKeySequence key = QKeySequence::mnemonic(c.shown[c.pressed]);
        // The letter alone is typing that went astray, never an answer.
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key(key[0].key()));
        QTest::qWait(200);
        EXPECT_EQ(answer, 0);
        // Alt with the letter must answer. The loop polls for at most 100 × 10 ms because the
        // answer follows the button's pressed state.
        QTest::keyClick(box, Qt::Key(key[0].key()), Qt::AltModifier);
        for (int wait = 0; wait < 100 && !answer; ++wait) // the button shows itself pressed first
            QTest::qWait(10);
        EXPECT_EQ(answer, Alert::FirstButtonReturn + c.pressed);
        // Ends any sheet left over, so each case starts with none attached.
        Sheet::endAll(&window);
    }
}

// An alert given no buttons gets a single "OK" and WarningStyle.
TEST_F(AlertTest, AlertWithoutButtonsHasOneOK)
{
    ScriptedResponder responder;
    responder.answerWith(Alert::FirstButtonReturn);
    Alert alert;
    alert.setMessageText("Done");
    EXPECT_EQ(alert.runModal(), Alert::FirstButtonReturn);
    EXPECT_EQ(responder.alerts()[0].buttons, QStringList{"OK"});
    EXPECT_EQ(responder.alerts()[0].style, Alert::WarningStyle);
}

// With no responder, both ways answer ModalResponseAbort and do not block. The sheet's answer
// still comes only through the queue.
TEST_F(AlertTest, WithoutAResponderATestAlertAnswersTheCancelCodeInsteadOfWaiting)
{
    const Alert alert("Nobody will answer", "", {"OK"});
    EXPECT_EQ(alert.runModal(), Alert::ModalResponseAbort);
    int answer = 0;
    alert.beginSheetModalForWindow(&window, [&](int response) { answer = response; });
    queue.runAll();
    EXPECT_EQ(answer, Alert::ModalResponseAbort);
}

// The alert is attached while the dialog waits behind it. endAll answers both with the abort code,
// in the order they were begun, and leaves the window's count at zero.
TEST_F(AlertTest, SheetsEndedByTheProgramAnswerTheCancelCode)
{
    ScriptedResponder responder;
    responder.showNext();
    QList<int> answers;
    Alert("Up", "", {"OK", "Cancel"}).beginSheetModalForWindow(&window, [&](int r) { answers << r; });
    QDialog waiting;
    Sheet::begin(&waiting, &window, [&](int r) { answers << r; });
    ASSERT_NE(Sheet::attachedSheet(&window), nullptr);
    EXPECT_FALSE(waiting.isVisible()) << "one sheet at a time";

    Sheet::endAll(&window);

    EXPECT_EQ(answers, (QList<int>{Alert::ModalResponseAbort, Alert::ModalResponseAbort}));
    EXPECT_EQ(Sheet::attachedSheet(&window), nullptr);
    EXPECT_EQ(Sheet::count(&window), 0);
    EXPECT_FALSE(waiting.isVisible());
    // The abort code must fall outside the range of button answers, so a caller cannot mistake it
    // for a choice.
    for (int code : answers)
        EXPECT_TRUE(code < Alert::FirstButtonReturn || code > Alert::ThirdButtonReturn);
}

// begin parents the dialog to the window and shows only the first. Each sheet answers once: a
// later end or the dialog's own accept is ignored. A dialog ending by itself maps reject to
// ModalResponseCancel and accept to ModalResponseOK.
TEST_F(AlertTest, SheetsWaitTheirTurnAndEndOnce)
{
    QDialog first, second;
    QList<int> firstAnswers, secondAnswers;
    Sheet::begin(&first, &window, [&](int r) { firstAnswers << r; });
    Sheet::begin(&second, &window, [&](int r) { secondAnswers << r; });
    EXPECT_EQ(first.parentWidget(), &window);
    EXPECT_TRUE(first.isVisible());
    EXPECT_FALSE(second.isVisible());

    Sheet::end(&first, 1000);
    first.accept(); // the dialog's own ending after the program's does not answer again
    // A second end of the same sheet is ignored, so 1001 is never recorded.
    Sheet::end(&first, 1001);
    EXPECT_EQ(firstAnswers, QList<int>{1000});
    EXPECT_EQ(Sheet::attachedSheet(&window), &second);
    EXPECT_TRUE(second.isVisible());

    second.reject();
    EXPECT_EQ(secondAnswers, QList<int>{Alert::ModalResponseCancel});

    // A dialog whose sheet ended can be begun again and answers afresh.
    Sheet::begin(&first, &window, [&](int r) { firstAnswers << r; });
    first.accept();
    EXPECT_EQ(firstAnswers, (QList<int>{1000, Alert::ModalResponseOK}));
}

// Sheets that are not alerts go to the handler with their window. Here the handler ends the sheet
// inside begin, so the answer is there without a queue run, and nothing is recorded as an alert.
TEST_F(AlertTest, ResponderIsHandedSheetsThatAreNotAlerts)
{
    ScriptedResponder responder;
    QList<QDialog*> handed;
    responder.setSheetHandler([&](QDialog* sheet, QWidget* on) {
        EXPECT_EQ(on, &window);
        handed << sheet;
        Sheet::end(sheet, 1000);
    });
    QDialog dialog;
    int answer = 0;
    Sheet::begin(&dialog, &window, [&](int r) { answer = r; });
    EXPECT_EQ(handed, QList<QDialog*>{&dialog});
    EXPECT_EQ(answer, 1000);
    EXPECT_TRUE(responder.alerts().isEmpty());
}

// A queued dialog deleted before its turn is skipped without an answer, and the next one comes up.
// An empty callback is allowed.
TEST_F(AlertTest, DialogDeletedWhileWaitingIsDroppedAndTheNextComesUp)
{
    QDialog shown;
    auto* doomed = new QDialog;
    QDialog last;
    bool doomedAnswered = false;
    Sheet::begin(&shown, &window, {});
    Sheet::begin(doomed, &window, [&](int) { doomedAnswered = true; });
    Sheet::begin(&last, &window, {});
    delete doomed;
    Sheet::end(&shown, 0);
    queue.runAll();
    EXPECT_FALSE(doomedAnswered);
    EXPECT_EQ(Sheet::attachedSheet(&window), &last);
    Sheet::endAll(&window);
}

// Deleting the window drops its sheets; even after the queue runs, no answer is delivered.
TEST_F(AlertTest, WindowDestroyedWithItsSheetsUpDoesNotAnswerThem)
{
    ScriptedResponder responder;
    responder.showNext();
    auto* doomed = new QMainWindow;
    bool answered = false;
    Alert("Gone soon", "", {}).beginSheetModalForWindow(doomed, [&](int) { answered = true; });
    delete doomed;
    queue.runAll();
    EXPECT_FALSE(answered);
}

// The message text is plain text kept as given. In the informative text the markup is escaped as
// entities, so it shows as characters.
TEST_F(AlertTest, TextsThatLookLikeMarkupAreShownAsTheyAre)
{
    ScriptedResponder responder;
    responder.showNext();
    Alert("<b>name</b>", "File “<i>x</i>.calvorin”", {}).beginSheetModalForWindow(&window, {});
    auto* box = qobject_cast<QMessageBox*>(Sheet::attachedSheet(&window));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), "<b>name</b>");
    EXPECT_TRUE(box->informativeText().contains("&lt;i&gt;"));
    box->grab().save("/tmp/calvorin-alert-sheet.png");
    Sheet::endAll(&window);
}

// The table fixes which button Escape answers for each set of titles, synchronously. A case with 0
// means Escape leaves the alert up, and endAll then clears it.
TEST_F(AlertTest, EscapeAnswersTheButtonThatPutsTheQuestionOff)
{
    struct Case {
        QStringList buttons;
        int escapeAnswer; // 0: Escape leaves the alert up
    };
    const Case cases[] = {
        {kThree, Alert::ThirdButtonReturn},
        {{"OK", "Zundel Site", "Cancel"}, Alert::ThirdButtonReturn},
        {{"Cancel", "Delete"}, Alert::FirstButtonReturn},
        {{"Download Update", "Download Page", "Later"}, Alert::ThirdButtonReturn},
        {{"Go to Zundel Download Page", "Close"}, Alert::SecondButtonReturn},
        {{"OK"}, Alert::FirstButtonReturn},
        {{"Later", "Now"}, 0},
        {{"Open", "Delete"}, 0},
    };
    ScriptedResponder responder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons.join(", ").toStdString());
        responder.showNext();
        int answer = 0;
        Alert("Message", "", c.buttons).beginSheetModalForWindow(&window, [&](int response) { answer = response; });
        auto* box = qobject_cast<QMessageBox*>(Sheet::attachedSheet(&window));
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_EQ(answer, c.escapeAnswer);
        if (c.escapeAnswer == 0) {
            EXPECT_EQ(Sheet::attachedSheet(&window), box);
            Sheet::endAll(&window);
        }
        EXPECT_EQ(Sheet::attachedSheet(&window), nullptr);
    }
}

// A sheet that marks the time of some work holds its window from the start,
// but comes on screen only if the work lasts: the window takes no typing,
// click or shortcut meanwhile, and work that ends first shows nothing.
TEST_F(AlertTest, SheetOfWorkComesOnScreenOnlyIfTheWorkLastsAndHoldsItsWindowMeanwhile)
{
    // Typing into the field, a Ctrl+S shortcut and a double click are the three kinds of input the
    // sheet must hold off.
    auto* field = new QLineEdit;
    window.setCentralWidget(field);
    int saves = 0;
    QAction* save = window.addAction(QStringLiteral("Save"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    QObject::connect(save, &QAction::triggered, [&] { ++saves; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    const auto typeAndSave = [&] {
        QTest::keyClicks(field, QStringLiteral("x"));
        QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
        QTest::mouseDClick(field, Qt::LeftButton);
    };

    struct Case {
        const char* name;
        bool lasts;
        bool endedByOther;
    };
    // Three cases: the work ends before the delay, the work outlasts it, or endAll ends every
    // sheet before it.
    for (const Case c : {Case{"ended at once", false, false}, Case{"still going after the delay", true, false},
                         Case{"every sheet ended before the delay", false, true}}) {
        SCOPED_TRACE(c.name);
        field->clear();
        saves = 0;
        QDialog progress;
        QList<int> answers;
        Sheet::Options options;
        // The sheet is attached at once but stays hidden until 300 ms have passed.
        options.showAfter = std::chrono::milliseconds(300);
        Sheet::begin(&progress, &window, [&](int r) { answers << r; }, options);
        EXPECT_EQ(Sheet::attachedSheet(&window), &progress);
        // Held but not on screen, and the input below must still not reach the window.
        EXPECT_FALSE(progress.isVisible());
        typeAndSave();
        EXPECT_EQ(field->text(), QString());
        EXPECT_EQ(saves, 0);

        if (c.lasts) {
            // Waits up to 5 s for the delayed showing; once shown, the sheet is modal.
            EXPECT_TRUE(QTest::qWaitFor([&] { return progress.isVisible(); }, 5000));
            EXPECT_TRUE(progress.isModal());
        }
        // endAll answers the abort code, and a sheet's own end answers the code it was given, here
        // 0.
        if (c.endedByOther)
            Sheet::endAll(&window);
        else
            Sheet::end(&progress, 0);
        // The answer may come asynchronously, so it is polled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }, 5000));
        EXPECT_EQ(answers, QList<int>{c.endedByOther ? Alert::ModalResponseAbort : 0});
        // 400 ms outlasts the 300 ms delay, so a showing still pending would have fired by now.
        QTest::qWait(400);
        EXPECT_FALSE(progress.isVisible()) << "a sheet that ended does not come up later";
        EXPECT_EQ(Sheet::count(&window), 0);
        // Flushes anything queued, so the window is released before it is checked.
        queue.runAll();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }));
        field->setFocus();
        // The same input now reaches the window exactly once: one "x" and one save.
        typeAndSave();
        EXPECT_EQ(field->text(), QStringLiteral("x"));
        EXPECT_EQ(saves, 1);
    }
}
