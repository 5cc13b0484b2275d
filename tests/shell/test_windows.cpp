// The preferences window with its toolbar of panels, the About window, and
// the document controller's save-and-reopen command.
#include "shell_fixture.h"

#include "shell/QvAboutBoxController.h"
#include "shell/QvPrefToolbarDelegate.h"

#include "platform/BuildConfig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

namespace {

// Each helper looks its part up under preferences() when it is called and keeps no pointer, so it
// finds what the window holds at that moment.
class PreferencesTest : public ShellTest {
protected:
    // The first toolbar delegate among the window's children; the helpers below reach the toolbar
    // and the resize through it, so they need the window to have one.
    QvPrefToolbarDelegate* toolbarDelegate() { return preferences().findChild<QvPrefToolbarDelegate*>(); }
    // The panels are the pages of the tab widget named myTabView; its own tab bar stays hidden and
    // the toolbar picks the page instead.
    QTabWidget* tabs() { return preferences().findChild<QTabWidget*>(QStringLiteral("myTabView")); }
    // The toolbar's actions in order; the tests take the item at index i to be panel i, which the
    // first test checks through each item's name and data.
    QList<QAction*> items() { return toolbarDelegate()->toolbar()->actions(); }
    // The window's child of type T with that object name, or null where there is none.
    template <typename T>
    T* control(const char* name)
    {
        return preferences().findChild<T*>(QLatin1String(name));
    }
    // A panel switch resizes the window through an animation; setting it to its last moment and
    // then processing events puts the window at its final size at once, so sizes can be compared
    // with no wait.
    void finishResize()
    {
        if (QPropertyAnimation* resize = toolbarDelegate()->resizeAnimation())
            resize->setCurrentTime(resize->duration());
        QCoreApplication::processEvents();
    }
    // The panel area alone, which changes with the panel while the toolbar above it does not.
    int panelHeight() { return tabs()->height(); }
};

TEST_F(PreferencesTest, OpensOnGeneralAtItsHeightWithAFixedToolbarOfFourPanels)
{
    delegate().openPreferences();
    settle();
    ASSERT_TRUE(preferences().isVisible());
    EXPECT_EQ(preferences().windowTitle(), QStringLiteral("General"));
    EXPECT_EQ(tabs()->currentIndex(), 0);
    // 215 is the General panel's height; the next test gives the others: 160 for Font and
    // Advanced, 150 for Update.
    EXPECT_EQ(panelHeight(), 215);
    EXPECT_FALSE(tabs()->tabBar()->isVisible());

    const QStringList labels{"General", "Font", "Advanced", "Update"};
    // One item for each panel, named and tagged with its index, so the tag an item carries picks
    // its panel.
    ASSERT_EQ(items().size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        QAction* item = items().at(i);
        EXPECT_EQ(item->objectName(), QString::number(i));
        EXPECT_EQ(item->data().toInt(), i);
        EXPECT_EQ(item->text(), labels.at(i));
        EXPECT_EQ(item->toolTip(), labels.at(i));
        EXPECT_FALSE(item->icon().isNull());
        EXPECT_TRUE(item->isCheckable());
        // Only the item of the open panel is checked: General on opening.
        EXPECT_EQ(item->isChecked(), i == 0);
    }
    QToolBar* toolbar = toolbarDelegate()->toolbar();
    // The toolbar cannot be moved, floated, given a context menu or toggled off, so the panel
    // buttons always stay in place.
    EXPECT_FALSE(toolbar->isMovable());
    EXPECT_FALSE(toolbar->isFloatable());
    EXPECT_EQ(toolbar->contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_FALSE(toolbar->toggleViewAction()->isVisible());
    keepPicture(&preferences(), QStringLiteral("preferences-general"));

    // Activated first, so that the Escape key reaches the window, which closes on it.
    preferences().activateWindow();
    QTest::keyClick(&preferences(), Qt::Key_Escape);
    EXPECT_FALSE(preferences().isVisible());
}

TEST_F(PreferencesTest, SwitchingPanelsResizesToTheirHeightsKeepingTheTopEdge)
{
    delegate().openPreferences();
    settle();
    // Top edge and height on General, the baseline for the checks after the switch to Update.
    const int top = preferences().geometry().top();
    const int generalHeight = preferences().height();

    items().at(3)->trigger();
    finishResize();
    EXPECT_EQ(preferences().windowTitle(), QStringLiteral("Update"));
    EXPECT_EQ(tabs()->currentIndex(), 3);
    // Update's panel is 150 against General's 215, and the window loses the same 65, so only the
    // panel changes height.
    EXPECT_EQ(preferences().height(), generalHeight - 65);
    // The window shrinks from its bottom edge; its top stays put.
    EXPECT_EQ(preferences().geometry().top(), top);
    EXPECT_EQ(panelHeight(), 150);
    keepPicture(&preferences(), QStringLiteral("preferences-update"));

    // The cases run in order and each starts where the one before left off: 1 opens Font; 4 and -1
    // have no panel, so Font stays at 160; 2 opens Advanced; 0 returns to General at 215.
    const struct {
        int index;
        int expectedTab;
        int expectedPanel;
    } cases[] = {{1, 1, 160}, {4, 1, 160}, {-1, 1, 160}, {2, 2, 160}, {0, 0, 215}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        toolbarDelegate()->SetPanelTab(c.index);
        finishResize();
        EXPECT_EQ(tabs()->currentIndex(), c.expectedTab);
        EXPECT_EQ(panelHeight(), c.expectedPanel);
        EXPECT_EQ(preferences().geometry().top(), top);
        // The checked item follows the panel shown, also after an index with no panel.
        EXPECT_TRUE(items().at(c.expectedTab)->isChecked());
    }

    // An item whose tag has no panel changes nothing.
    QAction stray(QStringLiteral("Stray"));
    // The delegate reads the panel from the action's data; there is no panel 7, so General, left
    // by the last case, stays.
    stray.setData(7);
    toolbarDelegate()->PanelAction(&stray);
    finishResize();
    EXPECT_EQ(tabs()->currentIndex(), 0);
    EXPECT_EQ(preferences().windowTitle(), QStringLiteral("General"));

    // Hidden first, so the window is opened again straight onto Font.
    preferences().hide();
    delegate().openPreferencesAtTab(1);
    finishResize();
    EXPECT_TRUE(preferences().isVisible());
    EXPECT_EQ(preferences().windowTitle(), QStringLiteral("Font"));
    EXPECT_EQ(panelHeight(), 160);
    keepPicture(&preferences(), QStringLiteral("preferences-font"));
    // Here the panel is read from the sender's "tag" property: 2 opens Advanced.
    QObject sender;
    sender.setProperty("tag", 2);
    delegate().openPreferencesAtSenderTagTab(&sender);
    finishResize();
    EXPECT_EQ(preferences().windowTitle(), QStringLiteral("Advanced"));
    keepPicture(&preferences(), QStringLiteral("preferences-advanced"));
}

TEST_F(PreferencesTest, TheWindowHasTheFixedSizeOfItsPanelAndCannotBeMaximised)
{
    delegate().openPreferences();
    settle();
    // The title bar offers no maximise button.
    EXPECT_FALSE(preferences().windowFlags() & Qt::WindowMaximizeButtonHint);
    const int width = preferences().width();
    const struct {
        int panel;
        int height;
    } panels[] = {{3, 150}, {0, 215}, {1, 160}};
    for (const auto& c : panels) {
        SCOPED_TRACE(c.panel);
        toolbarDelegate()->SetPanelTab(c.panel);
        finishResize();
        // Minimum equal to maximum is a fixed size, and the window must be at it: the panel sets
        // the window's size, and a person can't drag it to another.
        EXPECT_EQ(preferences().minimumSize(), preferences().maximumSize()) << "no size but the panel's";
        EXPECT_EQ(preferences().size(), preferences().maximumSize());
        EXPECT_EQ(preferences().width(), width);
        EXPECT_EQ(panelHeight(), c.height);
    }

    // Maximised all the same, the next panel comes back at its own size, not as a strip across the screen.
    preferences().setWindowState(Qt::WindowMaximized);
    settle();
    toolbarDelegate()->SetPanelTab(3);
    finishResize();
    settle();
    EXPECT_FALSE(preferences().isMaximized());
    EXPECT_EQ(preferences().width(), width);
    EXPECT_EQ(panelHeight(), 150);
    keepPicture(&preferences(), QStringLiteral("preferences-after-maximise"));

    // The start-up message takes the width of its column before it wraps.
    toolbarDelegate()->SetPanelTab(0);
    finishResize();
    delegate().clearStartupSelectedDoc();
    settle();
    QLabel* message = control<QLabel>("startupDocMessage");
    // At least as wide as the text's advance means the message sits on one line.
    EXPECT_GE(message->width(), message->fontMetrics().horizontalAdvance(message->text()))
        << "\"" << qPrintable(message->text()) << "\" wraps in " << message->width() << " px";
}

// A bare main window with one page and a delegate that has no items or panel heights; calls that
// would pick a panel must leave its title alone.
TEST_F(PreferencesTest, AToolbarWithoutItemsOrHeightsShowsNothing)
{
    QMainWindow window;
    auto* panels = new QTabWidget;
    panels->addTab(new QWidget, QStringLiteral("only"));
    window.setCentralWidget(panels);
    window.setWindowTitle(QStringLiteral("unchanged"));
    QvPrefToolbarDelegate empty;
    empty.setMyTabView(panels);
    empty.setMyWindow(&window);
    empty.awakeFromNib();
    // A null action and an index with no item both change nothing.
    empty.PanelAction(nullptr);
    empty.SetPanelTab(0);
    EXPECT_TRUE(empty.toolbar()->actions().isEmpty());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("unchanged"));
    // With no window the toolbar height is 0.
    EXPECT_EQ(QvPrefToolbarDelegate::ToolbarHeightForWindow(nullptr), 0);
}

TEST_F(PreferencesTest, PanelsFollowTheDefaultsAndWriteThemBack)
{
    // Run as at start-up, before the window is opened.
    delegate().applicationWillFinishLaunching();
    delegate().openPreferences();
    settle();
    const QList<QPushButton*> startButtons = {control<QPushButton>("selectStartupDocButton"), control<QPushButton>("clearStartupDocButton"),
                          control<QPushButton>("showStartupDocButton"), control<QPushButton>("testStartupDocButton")};
    // The four startup-document buttons stay disabled until the startup action needs a document.
    for (QPushButton* button : startButtons)
        EXPECT_FALSE(button->isEnabled()) << "only for the chosen document";
    // The popup's index is written as the StartupActionTag at once; index 3, Open Selected
    // Document, turns the buttons on.
    control<QComboBox>("startupActionPopup")->setCurrentIndex(3);
    EXPECT_EQ(Defaults::standardUserDefaults().integerForKey(QStringLiteral("StartupActionTag")), 3);
    EXPECT_EQ(control<QComboBox>("startupActionPopup")->currentText(), QStringLiteral("Open Selected Document"));
    for (QPushButton* button : startButtons)
        EXPECT_TRUE(button->isEnabled());

    const QString file = savedDocumentFile(QStringLiteral("Family.calvorin"));
    // A stored bookmark shows the document's file name in the General panel.
    storeBookmarkOf(file);
    EXPECT_EQ(control<QLabel>("startupDocName")->text(), QStringLiteral("Family.calvorin"));
    // Clearing the choice empties the name and puts the message in its place.
    delegate().clearStartupSelectedDoc();
    EXPECT_EQ(control<QLabel>("startupDocMessage")->text(), QStringLiteral("Please select a file or change startup option"));
    EXPECT_TRUE(control<QLabel>("startupDocName")->text().isEmpty());
    keepPicture(&preferences(), QStringLiteral("preferences-general-cleared"));

    QCheckBox* lock = control<QCheckBox>("autolockEnabledCheck");
    QSpinBox* interval = control<QSpinBox>("autolockIntervalField");
    // 120 is shown while auto-lock is off and the field disabled; the checkbox writes the default
    // and enables the field.
    EXPECT_EQ(interval->value(), 120);
    EXPECT_FALSE(interval->isEnabled());
    lock->click();
    EXPECT_TRUE(Defaults::standardUserDefaults().boolForKey(QStringLiteral("autolocBackgroundEnabled")));
    EXPECT_TRUE(interval->isEnabled());
    // Each change to the interval is written to the defaults at once.
    interval->setValue(45);
    EXPECT_EQ(Defaults::standardUserDefaults().integerForKey(QStringLiteral("autolocBackgroundInterval")), 45);

    // Clicking the update checkbox writes false, so it opened checked.
    control<QCheckBox>("notifyUpdateCheck")->click();
    EXPECT_FALSE(Defaults::standardUserDefaults().boolForKey(QStringLiteral("notifyUpdate")));
    control<QDoubleSpinBox>("tableFontSizeField")->setValue(15);
    EXPECT_EQ(Defaults::standardUserDefaults().doubleForKey(QStringLiteral("tableFontSize")), 15.0);
}

TEST_F(PreferencesTest, TheLockIntervalOffersOneSecondAndUpAndLeavesAHandEditedZeroAlone)
{
    Defaults& defaults = Defaults::standardUserDefaults();
    const QString key = QStringLiteral("autolocBackgroundInterval");
    delegate().applicationWillFinishLaunching();
    defaults.setObject(Value::boolean(true), QStringLiteral("autolocBackgroundEnabled"));
    defaults.setObject(Value::int32(0), key); // as a hand-edited settings file may hold
    delegate().openPreferences();
    settle();
    QSpinBox* interval = control<QSpinBox>("autolockIntervalField");
    ASSERT_TRUE(interval->isEnabled());
    // The stored 0 is shown as it is, and merely opening the window does not write it back.
    EXPECT_EQ(interval->value(), 0) << "the field shows what is stored";
    EXPECT_EQ(defaults.integerForKey(key), 0) << "opening the window changes nothing";

    // Once the user moves it, 0 is no longer offered, by arrow or by typing.
    QTest::keyClick(interval, Qt::Key_Up);
    EXPECT_EQ(defaults.integerForKey(key), 1);
    // Down from 1, then a typed 0 confirmed with Return: both are refused, the minimum is now 1,
    // and 1 stays stored.
    QTest::keyClick(interval, Qt::Key_Down);
    interval->selectAll();
    QTest::keyClicks(interval, QStringLiteral("0"));
    QTest::keyClick(interval, Qt::Key_Return);
    settle();
    EXPECT_EQ(interval->minimum(), 1);
    EXPECT_EQ(interval->value(), 1);
    EXPECT_EQ(defaults.integerForKey(key), 1);

    // Settings changed elsewhere are shown as they are, and raising the floor writes nothing.
    for (const int stored : {0, 75}) {
        defaults.setObject(Value::int32(stored), key);
        EXPECT_EQ(interval->value(), stored);
        EXPECT_EQ(defaults.integerForKey(key), stored);
    }
}

class AboutTest : public ShellTest {};

TEST_F(AboutTest, LoadsOnceShowsTheProductAndKeepsAVisibleWindowWhereItIs)
{
    QvAboutBoxController* about = QvAboutBoxController::sharedAboutBoxController();
    // A single shared controller: asking twice gives the same one.
    EXPECT_EQ(about, QvAboutBoxController::sharedAboutBoxController());
    delegate().openAbout();
    settle();
    // Loads after the first opening, the count that later openings must not raise.
    const int loads = about->loadCount();
    EXPECT_GE(loads, 1);
    QWidget* window = about->AboutBox();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("About Calvorin"));
    EXPECT_EQ(about->appName(), QStringLiteral("Calvorin"));
    EXPECT_EQ(about->vendorName(), QStringLiteral("Korvane Software - Zundel"));
    EXPECT_EQ(about->releaseString(), QStringLiteral("3.6.2"));
    EXPECT_EQ(about->buildString(), QStringLiteral(CALVORIN_BUILD_VERSION));
    EXPECT_EQ(about->appStantment(), QStringLiteral("Store your contacts secure and encrypted"));
    QStringList shown;
    for (QLabel* label : window->findChildren<QLabel*>())
        shown << label->text();
    // Each of these texts must be one label's whole text.
    for (const QString& text : {QStringLiteral("Calvorin"), QStringLiteral("3.6.2"), about->copyrightNote(),
                                QStringLiteral("Store your contacts secure and encrypted")})
        EXPECT_TRUE(shown.contains(text)) << qPrintable(text);
    EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("userGuideButton"))->isVisible());
    keepPicture(window, QStringLiteral("about"));

    // Moved and retitled while shown: opening About again must neither move the window nor reload
    // it.
    window->move(window->pos() + QPoint(40, 30));
    const QPoint moved = window->pos();
    window->setWindowTitle(QStringLiteral("kept while shown"));
    delegate().openAbout();
    EXPECT_EQ(window->pos(), moved);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("kept while shown"));
    EXPECT_EQ(about->AboutBox(), window);
    // Closed and opened again: the same window comes back with its own title, with no new load.
    window->close();
    delegate().openAbout();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("About Calvorin"));
    EXPECT_EQ(about->AboutBox(), window);
    EXPECT_EQ(about->loadCount(), loads) << "loaded once, shown again";
    window->close();
}

// Preferences and About have no menu bar on this desktop: the keys of the
// application's commands answer in them all the same, from whatever has the focus.
TEST_F(AboutTest, TheApplicationsKeysAnswerInPreferencesAndAbout)
{
    // Counts each quit the controller approves.
    int quitsApproved = 0;
    QObject::connect(&controller, &DocumentController::terminationApproved, [&quitsApproved] { ++quitsApproved; });
    const auto openPreferences = [this]() -> QWidget* {
        delegate().openPreferences();
        return &preferences();
    };
    // Preferences is closed first, so Ctrl+Comma from About shows in preferencesShown going from 0
    // to 1.
    const auto openAbout = [this]() -> QWidget* {
        preferences().close();
        delegate().openAbout();
        return QvAboutBoxController::sharedAboutBoxController()->AboutBox();
    };
    // Each counter must rise by exactly one after the key, whatever it stood at before.
    const auto documentCount = [this] { return qsizetype(controller.documents().size()); };
    const auto chooserCount = [this] { return chooser.requests.size(); };
    // The guide opens, or an alert says it is missing.
    const auto guideAnswers = [this] { return opener.opened.size() + responder.alerts().size(); };
    // 1 while the preferences window is shown, else 0.
    const auto preferencesShown = [this] { return qsizetype(preferences().isVisible()); };
    const auto quitCount = [&quitsApproved] { return qsizetype(quitsApproved); };
    const struct {
        const char* window;
        std::function<QWidget*()> open;
        QKeyCombination key;
        std::function<qsizetype()> answers;
    } cases[] = {
        {"Preferences", openPreferences, Qt::CTRL | Qt::Key_N, documentCount},
        {"Preferences", openPreferences, Qt::CTRL | Qt::Key_O, chooserCount},
        {"Preferences", openPreferences, QKeyCombination(Qt::Key_F1), guideAnswers},
        {"Preferences", openPreferences, Qt::CTRL | Qt::Key_Q, quitCount},
        {"About", openAbout, Qt::CTRL | Qt::Key_N, documentCount},
        {"About", openAbout, Qt::CTRL | Qt::Key_O, chooserCount},
        {"About", openAbout, QKeyCombination(Qt::Key_F1), guideAnswers},
        {"About", openAbout, Qt::CTRL | Qt::Key_Comma, preferencesShown},
        {"About", openAbout, Qt::CTRL | Qt::Key_Q, quitCount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, %2").arg(QLatin1String(c.window), QKeySequence(c.key).toString()).toStdString());
        QWidget* window = c.open();
        ASSERT_TRUE(window);
        window->activateWindow();
        // The key is only sent once the window is active, so it reaches this window and not
        // another.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QWidget* focus = QApplication::focusWidget();
        const qsizetype before = c.answers();
        // Sent to the focused control where it is in this window, else to the window itself, as a
        // key press would go.
        QTest::keyClick(focus && focus->window() == window ? focus : window, c.key.key(), c.key.keyboardModifiers());
        settle();
        EXPECT_EQ(c.answers(), before + 1);
        // Documents a key opened are closed, so each case starts with none open.
        for (Document* document : controller.documents())
            document->close();
        settle();
    }
}

// Records what the controller is asked to open.
class RecordingController : public QvRevertDocController {
public:
    // Records the local path, then opens the document as the base controller does, passing the
    // completion on.
    void openDocumentWithContentsOfURL(const QUrl& url, bool display, OpenCompletion completion = {}) override
    {
        reopened.append(url.toLocalFile());
        QvRevertDocController::openDocumentWithContentsOfURL(url, display, std::move(completion));
    }
    QStringList reopened;
};

class RevertControllerTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The controller registers the document type itself, so that it can create and reopen
        // documents.
        reverting.registerContactsDocumentType();
    }
    void TearDown() override
    {
        // Its documents are closed before the shared teardown runs.
        for (Document* document : reverting.documents())
            document->close();
        ShellTest::TearDown();
    }
    // An untitled document with a password, written to `name`, given that file and marked
    // unchanged: a clean document with a file behind it.
    MyDocument* saved(const QString& name)
    {
        auto* document = static_cast<MyDocument*>(reverting.openUntitledDocumentAndDisplay(true, nullptr));
        document->setPlainPassword(QString::fromLatin1(kPassword));
        QString why;
        const QUrl url = QUrl::fromLocalFile(path(name));
        EXPECT_TRUE(document->writeToURL(url, QStringLiteral("calvorin"), &why));
        document->setFileURL(url);
        document->updateChangeCount(Document::ChangeCleared);
        settle();
        return document;
    }
    RecordingController reverting;
};

TEST_F(RevertControllerTest, SavesAnEditedDocumentFirstAndReopensOnlyAfterASuccessfulSave)
{
    MyDocument* clean = saved(QStringLiteral("clean.calvorin"));
    // A clean document is not saved; its reopening waits for the event loop.
    reverting.advancedLockDocument(clean);
    EXPECT_TRUE(reverting.reopened.isEmpty()) << "on the next turn of the loop";
    settle();
    EXPECT_EQ(reverting.reopened, QStringList{clean->fileURL().toLocalFile()});
    // The reopened file is the one already open, so the count stays at one.
    EXPECT_EQ(reverting.documents().size(), 1) << "the open document is shown, not read again";

    reverting.reopened.clear();
    // The file as saved, to tell that locking an edited document writes it again.
    const QByteArray before = [&] {
        QFile f(clean->fileURL().toLocalFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    clean->addTheRecord(clean->myArrayController()->newObject());
    ASSERT_TRUE(clean->isDocumentEdited());
    // Edited, it is saved before it is reopened.
    reverting.advancedLockDocument(clean);
    settle();
    EXPECT_FALSE(clean->isDocumentEdited()) << "saved first";
    QFile after(clean->fileURL().toLocalFile());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_NE(after.readAll(), before);
    EXPECT_EQ(reverting.reopened, QStringList{clean->fileURL().toLocalFile()});

    // An untitled document: the save asks for a file; cancelled, or into a folder that is not there.
    for (const QStringList& answer : {QStringList{}, QStringList{path(QStringLiteral("no/such/folder.calvorin"))}}) {
        SCOPED_TRACE(answer.join(QString()).toStdString());
        reverting.reopened.clear();
        auto* untitled = static_cast<MyDocument*>(reverting.openUntitledDocumentAndDisplay(true, nullptr));
        untitled->setPlainPassword(QString::fromLatin1(kPassword));
        untitled->addTheRecord(untitled->myArrayController()->newObject());
        chooser.answerWith(answer);
        reverting.advancedLockDocument(untitled);
        settle();
        EXPECT_TRUE(untitled->isDocumentEdited());
        EXPECT_TRUE(untitled->fileURL().isEmpty());
        EXPECT_TRUE(reverting.reopened.isEmpty());
        untitled->updateChangeCount(Document::ChangeCleared);
        untitled->close();
        settle();
    }
}

TEST_F(RevertControllerTest, ReopeningADocumentWithoutAFileOrOneClosedMeanwhileDoesNothing)
{
    auto* untitled = static_cast<MyDocument*>(reverting.openUntitledDocumentAndDisplay(true, nullptr));
    // An untitled document has no file to reopen.
    reverting.CloseAndReopenTheDoc(untitled);
    MyDocument* closing = saved(QStringLiteral("closing.calvorin"));
    // The lock leaves the reopening to the next turn of the loop; the document is closed before
    // that turn comes.
    reverting.advancedLockDocument(closing);
    closing->close();
    settle();
    // A null document is passed over as well.
    reverting.CloseAndReopenTheDoc(nullptr);
    EXPECT_TRUE(reverting.reopened.isEmpty());
    EXPECT_TRUE(responder.alerts().isEmpty()) << "no word of files that cannot be opened";
}

} // namespace

TEST_F(PreferencesTest, TabGoesRoundTheWindowAndSpacePicksAPanel)
{
    delegate().openPreferences();
    settle();
    preferences().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&preferences()));

    // From a window that opened with no focus, Tab goes round its controls
    // and the panel buttons of the toolbar, and comes back.
    QList<QWidget*> visited;
    // Twelve presses go round the window's controls, starting from the window itself while nothing
    // has the focus.
    for (int i = 0; i < 12; ++i) {
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : &preferences();
        QTest::keyClick(from, Qt::Key_Tab);
        if (QWidget* now = QApplication::focusWidget(); now && !visited.contains(now))
            visited << now;
    }
    EXPECT_TRUE(visited.contains(control<QWidget>("startupActionPopup")));
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        // The toolbar's own button for each panel item must take the focus on the way round.
        QWidget* button = toolbarDelegate()->toolbar()->widgetForAction(items().at(index));
        ASSERT_TRUE(button);
        EXPECT_TRUE(visited.contains(button));
    }

    // Advanced then Font, so each Space is a real change of panel.
    for (int index : {2, 1}) {
        SCOPED_TRACE(index);
        QWidget* button = toolbarDelegate()->toolbar()->widgetForAction(items().at(index));
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        finishResize();
        EXPECT_EQ(tabs()->currentIndex(), index);
    }
}
