// On a real X display with a stacking window manager, the keyboard belongs to
// the document window again right after any of its sheets ends: Ctrl+S typed
// on the keyboard saves the document. Sheets are opened by the window's
// commands and ended as a user ends them, with keys and clicks that go
// through the display and the window manager like a person's. A key of the
// menus reaches its command also from a field that the platform's own key
// bindings would give it to. And while another program holds the keyboard,
// as a screen locker does, the application is in the background: the
// automatic lock comes.
#include "shell/ApplicationShell.h"
#include "shell/QvRevertDocController.h"

#include "document/MyDocument.h"
#include "document/FilteringArrayController.h"
#include "common/Sanitizer.h"
#include "exchange/ExchangeInstall.h"
#include "exchange/MyDataImportManager.h"
#include "platform/AddressBook.h"
#include "platform/Alert.h"
#include "platform/Defaults.h"
#include "platform/DocumentWindow.h"
#include "platform/FileChooser.h"
#include "platform/Sheet.h"
#include "update/QvPhoneHome.h"
#include "update/loopback_mirror.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QMessageBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <xcb/xcb.h>

namespace {

constexpr const char* kPassword = "secret-1";

// The keyboard and the mouse of the display, as a person uses them.
void input(const QStringList& arguments)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(xdotool.waitForFinished(10000)) << "xdotool did not end";
    ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
}
void pressKeys(const QString& keys) { input({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys}); }
void typeText(const QString& text) { input({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}); }
// Where the display has put a top-level window, which the toolkit may learn
// only later when the window manager has just moved it.
QPoint placeOnDisplay(QWidget* window)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
    if (!xwininfo.waitForFinished(10000) || xwininfo.exitCode() != 0)
        return window->mapToGlobal(QPoint());
    QPoint place;
    for (const QByteArray& line : xwininfo.readAllStandardOutput().split('\n')) {
        const QByteArray text = line.trimmed();
        if (text.startsWith("Absolute upper-left X:"))
            place.setX(text.mid(text.indexOf(':') + 1).trimmed().toInt());
        else if (text.startsWith("Absolute upper-left Y:"))
            place.setY(text.mid(text.indexOf(':') + 1).trimmed().toInt());
    }
    return place;
}
void click(QWidget* widget)
{
    const QPoint centre = placeOnDisplay(widget->window()) + widget->mapTo(widget->window(), widget->rect().center());
    input({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
           QStringLiteral("click"), QStringLiteral("1")});
}

// Set CALVORIN_PICTURES to a folder to keep a picture of the screen where a step fails.
std::string screenKeptAs(const char* step)
{
    const QString folder = qEnvironmentVariable("CALVORIN_PICTURES");
    if (folder.isEmpty())
        return {};
    QDir().mkpath(folder);
    const QString name = QDir(folder).filePath(QString::fromLatin1(step).replace(QLatin1Char(' '), QLatin1Char('-')) +
                                               QStringLiteral(".png"));
    QGuiApplication::primaryScreen()->grabWindow(0).save(name);
    return " (screen kept in " + name.toStdString() + ")";
}

// The window that has the display's keyboard focus, as the display tells
// it: 0 for none, the root or the pointer's window.
xcb_window_t displayFocusOn(xcb_connection_t* connection)
{
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
    std::free(reply);
    if (focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return 0;
    for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem;
         xcb_screen_next(&screen))
        if (screen.data->root == focus)
            return 0;
    return focus;
}
WId displayFocus()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? displayFocusOn(x11->connection()) : 0;
}

bool displayFocusIsOn(QWidget* window)
{
    return window && window->isVisible() && window->windowHandle() && displayFocus() == window->winId();
}

// Another program on the display, with a connection of its own.
class OtherProgram {
public:
    OtherProgram() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~OtherProgram() { xcb_disconnect(m_connection); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // The whole keyboard, as a screen locker or a window switcher takes it:
    // the focus stays where it was.
    bool grabKeyboard()
    {
        if (xcb_connection_has_error(m_connection))
            return false;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
            m_connection,
            xcb_grab_keyboard(m_connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        return grabbed;
    }
    WId displayFocus() { return displayFocusOn(m_connection); }

private:
    xcb_connection_t* m_connection;
};

// Alerts wait for the keyboard, as they do for a person.
class PersonAtTheKeyboard : public AlertResponder {
public:
    PersonAtTheKeyboard() : m_install(this) {}
    std::optional<int> answer(const ShownAlert&) override { return std::nullopt; }

private:
    ScopedSeam<AlertResponder> m_install;
};

AddressBookPerson adaByron()
{
    AddressBookPerson ada;
    ada.firstName = QStringLiteral("Ada");
    ada.lastName = QStringLiteral("Byron");
    return ada;
}

class KeyboardOnDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "this test needs an X display";
        installExchangeManagers();
        controller.registerContactsDocumentType();
        shell = std::make_unique<ApplicationShell>(controller);
        const QString refused = LoopbackMirror::refusedUrl();
        QvPhoneHome::sharedPhoneHome()->SetValueAppRelease(30602, QStringLiteral("Calvorin"), refused, refused, refused,
                                                          refused);
        Defaults::standardUserDefaults().setObject(Value::dateFromDateTime(QDateTime::currentDateTime()),
                                                   QLatin1String(QvPhoneHome::kLastCheckDateKey));
        shell->setQuitHandler([] {});
    }
    void TearDown() override
    {
        for (Document* document : controller.documents())
            document->close();
        QTest::qWait(50);
        shell.reset();
    }

    // The document as a user has it: a saved file opened by the application,
    // unlocked by typing its password.
    void openSavedDocument()
    {
        file = dir.filePath(QStringLiteral("book.calvorin"));
        {
            auto* made = static_cast<MyDocument*>(controller.openUntitledDocumentAndDisplay(false, nullptr));
            made->setPlainPassword(QString::fromLatin1(kPassword));
            QString why;
            ASSERT_TRUE(made->writeToURL(QUrl::fromLocalFile(file), QStringLiteral("calvorin"), &why)) << qPrintable(why);
            made->close();
        }
        shell->launch({file});
        ASSERT_TRUE(QTest::qWaitFor([this] { return !controller.documents().isEmpty(); }, 5000));
        document = static_cast<MyDocument*>(controller.documents().first());
        window = document->myWindow();
        ASSERT_TRUE(QTest::qWaitFor([this] { return displayFocusIsOn(window); }, 5000))
            << "the window manager never gave the new window the keyboard";
        typeText(QString::fromLatin1(kPassword));
        pressKeys(QStringLiteral("Return"));
        ASSERT_TRUE(QTest::qWaitFor([this] { return document->isDecrypted(); }, 5000)) << "typing the password did not unlock";
    }

    QByteArray fileBytes() const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1) : QByteArray();
    }
    void addRecord()
    {
        const DictionaryRef record = document->myArrayController()->newObject();
        record->setObject(Value(QStringLiteral("Edited")), QStringLiteral("firstName"));
        document->addTheRecord(record);
    }
    // The sheet that has this button is up and the window manager gave it
    // the keyboard (a progress sheet may come and go before it).
    QAbstractButton* buttonOfSheetWithKeyboard(const char* name)
    {
        QAbstractButton* button = nullptr;
        const bool up = QTest::qWaitFor(
            [&] {
                QDialog* shown = Sheet::attachedSheet(window);
                button = shown ? shown->findChild<QAbstractButton*>(QLatin1String(name)) : nullptr;
                return button && displayFocusIsOn(shown);
            },
            10000);
        EXPECT_TRUE(up) << "no sheet with " << name << " came up with the keyboard" << screenKeptAs(name);
        return up ? button : nullptr;
    }
    void endWithButton(const char* name)
    {
        if (QAbstractButton* button = buttonOfSheetWithKeyboard(name))
            click(button);
    }
    void endWithEscape()
    {
        const bool up = QTest::qWaitFor(
            [&] {
                QDialog* shown = Sheet::attachedSheet(window);
                return shown && displayFocusIsOn(shown);
            },
            10000);
        EXPECT_TRUE(up) << "no sheet came up with the keyboard" << screenKeptAs("escape");
        if (up)
            pressKeys(QStringLiteral("Escape"));
    }
    // What is up on the window and in front of it, for a failure's message.
    QString shownSheets() const
    {
        QStringList shown;
        if (QDialog* sheet = Sheet::attachedSheet(window))
            shown << QStringLiteral("sheet %1 (%2 in all)").arg(sheet->objectName()).arg(Sheet::count(window));
        if (QWidget* modal = QApplication::activeModalWidget())
            shown << QStringLiteral("modal %1 \"%2\"").arg(modal->objectName(), modal->windowTitle());
        return shown.join(QStringLiteral(", "));
    }
    QString whereTheKeyboardIs() const
    {
        const QWindow* focus = QGuiApplication::focusWindow();
        return QStringLiteral("the display gives it to 0x%1, the window is 0x%2 at %3,%4; the toolkit gives it to %5")
            .arg(displayFocus(), 0, 16)
            .arg(window->winId(), 0, 16)
            .arg(window->x())
            .arg(window->y())
            .arg(focus ? QStringLiteral("0x%1 \"%2\"").arg(focus->winId(), 0, 16).arg(focus->title()) : QStringLiteral("none"));
    }
    MyDataImportManager* importer() const { return static_cast<MyDataImportManager*>(document->myImportManager()); }

    QTemporaryDir dir;
    PersonAtTheKeyboard person;
    ScriptedFileChooser chooser;
    MemoryAddressBook book{{adaByron()}, true};
    QvRevertDocController controller;
    std::unique_ptr<ApplicationShell> shell;
    QString file;
    MyDocument* document = nullptr;
    DocumentWindow* window = nullptr;
};

} // namespace

TEST_F(KeyboardOnDesktopTest, ControlSSavesRightAfterEachKindOfSheetEnds)
{
    ASSERT_NO_FATAL_FAILURE(openSavedDocument());
    const auto writeFile = [&](const char* name, const QByteArray& text) {
        QFile file(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };
    const QString people = writeFile("people.csv", "First Name,Last Name\nAnn,Lee\nBob,Ray\nCid,Fox\n");
    // Enough rows for the importing sheet to come on screen; a sanitizer
    // build reads them several times slower, and needs fewer for that.
#if defined(CALVORIN_ASAN)
    constexpr int kManyRows = 20000;
#else
    constexpr int kManyRows = 100000;
#endif
    QByteArray manyRows = "First Name,Last Name\n";
    for (int row = 0; row < kManyRows; ++row)
        manyRows += "Ann" + QByteArray::number(row) + ",Lee\n";
    const QString many = writeFile("many.csv", manyRows);

    struct Case {
        const char* sheet;
        std::function<void()> openAndEnd;
    };
    const auto importThroughProgressSheets = [&](const QString& path) {
        chooser.answerWith(path);
        window->perform(QStringLiteral("importFromText"));
        ASSERT_TRUE(buttonOfSheetWithKeyboard("importButton"));
        for (qsizetype column = 0; column < 2; ++column)
            importer()->destFieldArray()->objectAtIndex(column).dictionary()->setObject(
                Value::int32(int(column) + 3), QvDataImportManager::kDestination);
        importer()->calcNumberOfImportedFields();
        endWithButton("importButton");
    };
    const auto importPeople = [&] { importThroughProgressSheets(people); };
    // A small import is over before its progress sheets could come on screen,
    // and how its sheets cross the window manager differs from run to run: it
    // is done three times. A large one has its importing sheet on screen for
    // a moment.
    const std::vector<Case> table = {
        {"text import, done through its progress sheets", importPeople},
        {"text import, done again", importPeople},
        {"text import, done a third time", importPeople},
        {"text import, cancelled", [&] {
             chooser.answerWith(people);
             window->perform(QStringLiteral("importFromText"));
             endWithButton("cancelButton");
         }},
        {"address-book import", [&] {
             window->perform(QStringLiteral("importFromAddressBook"));
             endWithButton("importAllButton");
         }},
        {"export", [&] {
             window->perform(QStringLiteral("exportToText"));
             endWithEscape();
         }},
        {"alert", [&] {
             window->perform(QStringLiteral("lockDocument"));
             endWithEscape();
         }},
        {"password", [&] {
             window->perform(QStringLiteral("documentPassword"));
             endWithEscape();
         }},
        {"categories", [&] {
             window->perform(QStringLiteral("editCategoriesSheet"));
             endWithEscape();
         }},
        {"captions", [&] {
             window->perform(QStringLiteral("editLabelSheet"));
             endWithEscape();
         }},
        // Last: every save after it has all these contacts to write.
        {"text import of many rows", [&] { importThroughProgressSheets(many); }},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.sheet);
        addRecord();
        ASSERT_TRUE(document->isDocumentEdited());
        c.openAndEnd();
        // Bounded generously: the import of many rows takes a while on a busy machine.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Sheet::count(window) == 0 && !QApplication::activeModalWidget(); }, 120000))
            << "the sheet did not end: " << qPrintable(shownSheets()) << screenKeptAs(c.sheet);
        // As soon as a person can: the display and the application both give
        // the window the keyboard, and stay so for a moment.
        const auto keyboardBack = [&] {
            return displayFocusIsOn(window) && QGuiApplication::focusWindow() == window->windowHandle();
        };
        ASSERT_TRUE(QTest::qWaitFor(keyboardBack, 10000))
            << "the keyboard did not come back to the window: " << qPrintable(whereTheKeyboardIs()) << screenKeptAs(c.sheet);
        QTest::qWait(250);
        ASSERT_TRUE(QTest::qWaitFor(keyboardBack, 5000))
            << "the keyboard went away from the window again: " << qPrintable(whereTheKeyboardIs()) << screenKeptAs(c.sheet);
        const QByteArray before = fileBytes();
        pressKeys(QStringLiteral("ctrl+s"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !document->isDocumentEdited() && fileBytes() != before; }, 120000))
            << "Ctrl+S did not save" << screenKeptAs(c.sheet);
        ASSERT_TRUE(document->isDecrypted());
    }
    EXPECT_EQ(document->myArray()->count(), qsizetype(table.size()) + 3 * 4 + 1 + kManyRows + 1);
}

// A file of bytes that no encoding reads ends in an alert on the window, and
// Return answers it as soon as the display has given it the keyboard. Run in
// several fresh processes: how a new application's first sheets cross the
// window manager differs from start to start.
TEST_F(KeyboardOnDesktopTest, AlertOfAFailedImportAnswersReturn)
{
    ASSERT_NO_FATAL_FAILURE(openSavedDocument());
    QFile noise(dir.filePath(QStringLiteral("noise.csv")));
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
    std::mt19937 bytes(7);
    QByteArray data(4096, '\0');
    for (char& byte : data)
        byte = char(bytes() & 0xff);
    noise.write(data);
    noise.close();

    // The file is chosen in the application's own chooser, which goes just before the reading starts.
    ScopedSeam<FileChooser> production(&FileChooser::production());
    window->perform(QStringLiteral("importFromText"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QDialog* shown = Sheet::attachedSheet(window);
            return shown && displayFocusIsOn(shown);
        },
        10000))
        << "the chooser did not come up with the keyboard" << screenKeptAs("chooser");
    typeText(noise.fileName());
    pressKeys(QStringLiteral("Return"));
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            alert = qobject_cast<QMessageBox*>(Sheet::attachedSheet(window));
            return alert && displayFocusIsOn(alert);
        },
        10000))
        << "no alert came up with the keyboard: " << qPrintable(shownSheets()) << screenKeptAs("failed import");
    EXPECT_TRUE(alert->text().contains(QStringLiteral("is not a text file"))) << qPrintable(alert->text());
    pressKeys(QStringLiteral("Return"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Sheet::count(window) == 0 && !QApplication::activeModalWidget(); }, 5000))
        << "Return did not answer the alert: " << qPrintable(whereTheKeyboardIs()) << screenKeptAs("failed import");
}

// A screen locker takes the whole keyboard and leaves the focus on the
// window: the application is in the background, and the document locks
// after the shortest delay with nothing of it left on screen or in memory.
TEST_F(KeyboardOnDesktopTest, DocumentLocksAutomaticallyWhileAnotherProgramHoldsTheKeyboard)
{
    Defaults& defaults = Defaults::standardUserDefaults();
    ASSERT_TRUE(defaults.setObject(Value::boolean(true), QStringLiteral("autolocBackgroundEnabled")));
    ASSERT_TRUE(defaults.setObject(Value::int32(30), QStringLiteral("autolocBackgroundInterval")));
    ASSERT_NO_FATAL_FAILURE(openSavedDocument());
    addRecord();
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, 5000));

    OtherProgram locker;
    ASSERT_TRUE(QTest::qWaitFor([&] { return locker.grabKeyboard(); }, 5000)) << "the keyboard could not be grabbed";
    EXPECT_EQ(locker.displayFocus(), window->winId()) << "the grab moved the focus";
    const bool locked = QTest::qWaitFor([&] { return document->isEncrypted(); }, 60000);
    ASSERT_TRUE(locked) << "not locked after a minute under the grab: " << qPrintable(whereTheKeyboardIs())
                        << screenKeptAs("under grab");
    EXPECT_EQ(document->myArray()->count(), 0);
    auto* password = window->findChild<QLineEdit*>(QStringLiteral("passwordToDecryptField"));
    ASSERT_TRUE(password);
    EXPECT_TRUE(QTest::qWaitFor([&] { return password->isVisible(); }, 5000)) << "the window does not show the lock";
    EXPECT_FALSE(document->myTableView()->isVisible());
}

TEST_F(KeyboardOnDesktopTest, ControlELeavesEditModeFromAFieldWhoseOwnEditingKeysStillWork)
{
    ASSERT_NO_FATAL_FAILURE(openSavedDocument());
    pressKeys(QStringLiteral("ctrl+shift+n"));
    QWidget* firstName = window->findChild<QWidget*>(QStringLiteral("edit_firstName"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstName && firstName->hasFocus(); }, 5000))
        << "Add did not put the cursor in First name" << screenKeptAs("add");
    ASSERT_EQ(document->selectedView(), MyDocument::EditModeView);

    // Select all, typing and undo act on the field.
    pressKeys(QStringLiteral("ctrl+a"));
    typeText(QStringLiteral("Ada"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return document->myArrayController()->valueForKeyPath(QStringLiteral("selection.firstName")).stringValue() == "Ada"; },
        5000))
        << screenKeptAs("typed");
    pressKeys(QStringLiteral("ctrl+z"));
    QTest::qWait(200);
    EXPECT_EQ(document->myArray()->count(), 1) << "the field's undo, not the document's Add";

    // A line edit on X11 takes Ctrl+E for the end of its line; the menu's Edit Mode wins.
    pressKeys(QStringLiteral("ctrl+e"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return document->selectedView() == MyDocument::ViewModeView; }, 5000))
        << "Ctrl+E stayed in the field" << screenKeptAs("ctrl-e");
}
