/*
 * Builds each document's main window: the File, Edit, Window and Help menus and a toolbar, with
 * every command a named QAction kept in m_commands. A command's trigger, validateCommands and
 * perform all pass through isEnabledNow, which refuses when the document is gone or closed,
 * refuses an edit command the focused widget has no slot for, and otherwise asks
 * Document::validateMenuItem. The document's signals, focus changes and each menu's aboutToShow
 * drive updateTitle and validateCommands. Application-wide commands are held in one shared
 * callback that every window runs while it is being built. Closing the window is handed to the
 * document.
 */
#include "platform/DocumentWindow.h"

#include "platform/Clipboard.h"
#include "platform/CommandKeys.h"
#include "platform/Document.h"
#include "platform/DocumentController.h"
#include "platform/LiteralText.h"
#include "platform/Sheet.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenuBar>
#include <QToolBar>
#include <QUndoStack>

namespace {
// A function-local static, so every window shares one callback. It stays empty, and adds nothing,
// until setApplicationCommands sets it.
std::function<void(DocumentWindow&)>& applicationCommands()
{
    static std::function<void(DocumentWindow&)> addCommands;
    return addCommands;
}


// A standard edit command's action name and the slot it calls on the focused widget, e.g. "cut"
// calls cut().
struct EditCommand {
    const char* name;
    const char* slot;
};
constexpr EditCommand kEditCommands[] = {{"cut", "cut"}, {"copy", "copy"}, {"paste", "paste"}, {"selectAll", "selectAll"}};

// Returns null for any name other than the four edit commands; isEnabledNow relies on this to tell
// edit commands from the rest.
const EditCommand* editCommand(const QString& name)
{
    for (const EditCommand& command : kEditCommands)
        if (name == QLatin1String(command.name))
            return &command;
    return nullptr;
}

// The commands of the File menu that belong to the application rather than to a document.
struct ControllerCommand {
    QString name;
    QString text;
    QKeySequence shortcut;
    void (DocumentController::*run)();
};

// The table is rebuilt on every call, so its texts come from tr() at that moment. An unknown name
// gives a default command whose run is null; the callers here only pass the three listed names.
ControllerCommand controllerCommand(const char* name)
{
    const ControllerCommand commands[] = {
        {QStringLiteral("newDocument"), DocumentWindow::tr("&New"), QKeySequence::New, &DocumentController::newDocument},
        {QStringLiteral("openDocument"), DocumentWindow::tr("&Open…"), QKeySequence::Open,
         &DocumentController::openDocument},
        {QStringLiteral("terminate"), DocumentWindow::tr("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q),
         &DocumentController::terminate},
    };
    for (const ControllerCommand& command : commands)
        if (command.name == QLatin1String(name))
            return command;
    return {};
}
} // namespace

DocumentWindow::DocumentWindow(Document* document, QWidget* parent) : QMainWindow(parent), m_document(document)
{
    resize(800, 560);
    m_toolbar = addToolBar(tr("Toolbar"));
    m_toolbar->setObjectName(QStringLiteral("documentToolbar"));
    m_toolbar->setMovable(false);
    buildMenus();
    if (document) {
        connect(document, &Document::changeCountChanged, this, &DocumentWindow::updateTitle);
        connect(document, &Document::fileURLChanged, this, &DocumentWindow::updateTitle);
        connect(document, &Document::userInterfaceStateChanged, this, &DocumentWindow::validateCommands);
    }
    // The edit commands follow the focused field.
    connect(qApp, &QApplication::focusChanged, this, &DocumentWindow::validateCommands);
    // A key the menus show runs their command also from a field that would take it.
    CommandKeys::letCommandsWin(this);
    // What is copied in the window is known as the window's, so that the document can take it back.
    Clipboard::watchCopies();
    // Runs after buildMenus, so the callback finds the menus already in place, and before the
    // first validateCommands, so its commands are validated along with the rest.
    if (applicationCommands())
        applicationCommands()(*this);
    // Sets the first title and command states, since no document signal has fired yet.
    updateTitle();
    validateCommands();
}

DocumentWindow::~DocumentWindow()
{
    // The base class still destroys the child widgets after this body, which
    // moves the focus; validating commands then would reach members already gone.
    disconnect(qApp, nullptr, this, nullptr);
}

// Replaces any earlier callback; windows already built keep the commands they got.
void DocumentWindow::setApplicationCommands(std::function<void(DocumentWindow&)> addCommands)
{
    applicationCommands() = std::move(addCommands);
}

// These actions look up the shared controller when triggered and do nothing when there is none; no
// document validates them, unlike commands made with addCommand.
QList<QAction*> DocumentWindow::makeControllerCommands(QObject* owner)
{
    QList<QAction*> actions;
    for (const char* name : {"newDocument", "openDocument", "terminate"}) {
        const ControllerCommand command = controllerCommand(name);
        auto* action = new QAction(command.text, owner);
        action->setObjectName(command.name);
        action->setShortcut(command.shortcut);
        QObject::connect(action, &QAction::triggered, owner, [run = command.run] {
            if (DocumentController* controller = DocumentController::sharedDocumentController())
                (controller->*run)();
        });
        actions.append(action);
    }
    return actions;
}

void DocumentWindow::buildMenus()
{
    // Looked up when a command runs, not when the menu is built: the document's own controller
    // first, otherwise the shared one.
    auto controller = [this] {
        DocumentController* own = m_document ? m_document->documentController() : nullptr;
        return own ? own : DocumentController::sharedDocumentController();
    };
    // Wraps a Document member so the command does nothing once m_document, a QPointer, has become
    // null.
    auto onDocument = [this](void (Document::*member)()) {
        return [this, member] {
            if (m_document)
                (m_document->*member)();
        };
    };

    auto addControllerCommand = [this, controller](const char* name) {
        const ControllerCommand command = controllerCommand(name);
        // New, Open and Quit go through addCommand, so the document validates them like any other
        // command; in a window without a document they are disabled.
        addCommand(m_fileMenu, command.name, command.text, command.shortcut, [controller, run = command.run] {
            if (DocumentController* c = controller())
                (c->*run)();
        });
    };

    m_fileMenu = menuBar()->addMenu(tr("&File"));
    addControllerCommand("newDocument");
    addControllerCommand("openDocument");
    m_fileMenu->addSeparator();
    addCommand(m_fileMenu, QStringLiteral("performClose"), tr("&Close"), QKeySequence(Qt::CTRL | Qt::Key_W),
               onDocument(&Document::performClose));
    addCommand(m_fileMenu, QStringLiteral("saveDocument"), tr("&Save"), QKeySequence::Save,
               onDocument(&Document::saveDocument));
    addCommand(m_fileMenu, QStringLiteral("saveDocumentAs"), tr("Save &As…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
               onDocument(&Document::saveDocumentAs));
    addCommand(m_fileMenu, QStringLiteral("revertDocumentToSaved"), tr("Re&vert"), {},
               onDocument(&Document::revertDocumentToSaved));
    m_fileMenu->addSeparator();
    addCommand(m_fileMenu, QStringLiteral("runPageLayout"), tr("Page Set&up…"), {}, onDocument(&Document::runPageLayout));
    addCommand(m_fileMenu, QStringLiteral("printDocument"), tr("&Print…"), QKeySequence::Print,
               onDocument(&Document::printDocument));
    m_fileMenu->addSeparator();
    addControllerCommand("terminate");

    m_editMenu = menuBar()->addMenu(tr("&Edit"));
    addCommand(m_editMenu, QStringLiteral("undo"), tr("&Undo"), QKeySequence::Undo, [this] {
        if (m_document)
            m_document->undoManager()->undo();
    });
    addCommand(m_editMenu, QStringLiteral("redo"), tr("&Redo"), QKeySequence::Redo, [this] {
        if (m_document)
            m_document->undoManager()->redo();
    });
    m_editMenu->addSeparator();
    const QString editTexts[] = {tr("Cu&t"), tr("&Copy"), tr("&Paste"), tr("Select &All")};
    const QKeySequence editKeys[] = {QKeySequence::Cut, QKeySequence::Copy, QKeySequence::Paste, QKeySequence::SelectAll};
    // kEditCommands, editTexts and editKeys are paired by index, so all three must keep the same
    // order and length. The separator before index 3 sets Select All apart.
    for (int i = 0; i < 4; ++i) {
        if (i == 3)
            m_editMenu->addSeparator();
        // Points into the static constexpr table, so the captured pointer stays valid for as long
        // as the action lives.
        const char* slot = kEditCommands[i].slot;
        addCommand(m_editMenu, QLatin1String(kEditCommands[i].name), editTexts[i], editKeys[i],
                   [this, slot] { runEditCommand(slot); });
    }

    m_windowMenu = menuBar()->addMenu(tr("&Window"));
    addCommand(m_windowMenu, QStringLiteral("performMiniaturize"), tr("&Minimize"), QKeySequence(Qt::CTRL | Qt::Key_M),
               [this] { showMinimized(); });
    m_windowMenu->addSeparator();
    connect(m_windowMenu, &QMenu::aboutToShow, this, &DocumentWindow::fillWindowMenu);

    m_helpMenu = menuBar()->addMenu(tr("&Help"));

    // Each menu revalidates just before it shows; for the Window menu this runs after
    // fillWindowMenu, which was connected first.
    for (QMenu* menu : {m_fileMenu, m_editMenu, m_windowMenu, m_helpMenu})
        connect(menu, &QMenu::aboutToShow, this, &DocumentWindow::validateCommands);
}

// With a null menu, the action is added to the window itself so its shortcut still works.
// Registering reuses the name as the key, so a second command with the same name replaces the
// first in m_commands and the first is no longer validated.
QAction* DocumentWindow::addCommand(QMenu* menu, const QString& name, const QString& text, const QKeySequence& shortcut,
                                    std::function<void()> handler)
{
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    if (menu)
        menu->addAction(action);
    else
        addAction(action);
    m_commands.insert(name, action);
    connect(action, &QAction::triggered, this, [this, action, handler = std::move(handler)] {
        // Checked again: the state may have changed since the menu was validated.
        if (isEnabledNow(action))
            handler();
        else
            action->setEnabled(false);
    });
    // Sets the initial state right away, so a command added after the last validation does not
    // show as enabled when it should not be.
    action->setEnabled(isEnabledNow(action));
    return action;
}

// QAction::trigger does nothing on a disabled action, so the action is enabled first; the
// triggered handler then checks isEnabledNow once more.
bool DocumentWindow::perform(const QString& name)
{
    QAction* action = command(name);
    if (!action || !isEnabledNow(action))
        return false;
    action->setEnabled(true);
    action->trigger();
    return true;
}

// The document is asked last, so validateMenuItem never sees an edit command that the focused
// widget could not carry out.
bool DocumentWindow::isEnabledNow(QAction* action)
{
    if (!m_document || m_document->isClosed())
        return false;
    if (editCommand(action->objectName()) && !editCommandApplies(action->objectName()))
        return false;
    return m_document->validateMenuItem(action);
}

// Example: with a QLineEdit focused, indexOfSlot("copy()") finds its slot and Copy is enabled;
// with a button focused, nothing is found and Copy is disabled. No focus widget also means
// disabled.
bool DocumentWindow::editCommandApplies(const QString& name) const
{
    const EditCommand* edit = editCommand(name);
    QWidget* focus = focusWidget();
    return edit && focus && focus->metaObject()->indexOfSlot(QByteArray(edit->slot) + "()") >= 0;
}

// Calls the slot by name on whatever has the focus at the moment of triggering, and does nothing
// when nothing has the focus.
void DocumentWindow::runEditCommand(const char* slot)
{
    if (QWidget* focus = focusWidget())
        QMetaObject::invokeMethod(focus, slot);
}

// Besides the enabled states, the Undo and Redo texts take the stack's current step name, e.g.
// undoText "Typing" gives "&Undo Typing". The Help menu shows only when something has been added
// to it.
void DocumentWindow::validateCommands()
{
    for (QAction* action : std::as_const(m_commands))
        action->setEnabled(isEnabledNow(action));
    if (m_document) {
        const QUndoStack* undo = m_document->undoManager();
        if (QAction* action = command(QStringLiteral("undo")))
            action->setText(undo->undoText().isEmpty() ? tr("&Undo") : tr("&Undo %1").arg(undo->undoText()));
        if (QAction* action = command(QStringLiteral("redo")))
            action->setText(undo->redoText().isEmpty() ? tr("&Redo") : tr("&Redo %1").arg(undo->redoText()));
    }
    m_helpMenu->menuAction()->setVisible(!m_helpMenu->isEmpty());
}

// Rebuilt on every show: the previous document entries are deleted, and deleting an action also
// removes it from the menu. Without a controller, the menu keeps only Minimize.
void DocumentWindow::fillWindowMenu()
{
    qDeleteAll(m_windowListActions);
    m_windowListActions.clear();
    DocumentController* controller = m_document ? m_document->documentController() : nullptr;
    if (!controller)
        return;
    for (Document* document : controller->documents()) {
        auto* action = m_windowMenu->addAction(LiteralText::forAccessKeys(document->displayName()));
        action->setCheckable(true);
        action->setChecked(document == m_document);
        // Guards against a document deleted while the menu entry still exists; its entry then does
        // nothing.
        QPointer<Document> target(document);
        connect(action, &QAction::triggered, this, [target] {
            if (target)
                target->showWindows();
        });
        m_windowListActions.append(action);
    }
}

// "[*]" is where Qt puts the modified mark, and setWindowModified shows or hides it. An untitled
// document's URL gives an empty local path, which clears windowFilePath.
void DocumentWindow::updateTitle()
{
    if (!m_document)
        return;
    // Every call writes the title to the window system again, even unchanged
    // (three properties on X11): an import that marks each of its records
    // changed would flood the window manager. Only what differs goes out.
    const QString title = LiteralText::forWindowTitle(m_document->displayName()) + QStringLiteral("[*]");
    if (windowTitle() != title)
        setWindowTitle(title);
    const bool edited = m_document->isDocumentEdited();
    if (isWindowModified() != edited)
        setWindowModified(edited);
    const QString path = m_document->fileURL().toLocalFile();
    if (windowFilePath() != path)
        setWindowFilePath(path);
}

// Sheet::attachedSheet takes a non-const window, hence the cast.
QDialog* DocumentWindow::attachedSheet() const
{
    return Sheet::attachedSheet(const_cast<DocumentWindow*>(this));
}

// Ignoring the event keeps the window open while performClose may ask about saving. Once the
// document has closed, isClosed is true, so the window's own close then reaches the base class.
void DocumentWindow::closeEvent(QCloseEvent* event)
{
    // The document decides: it may ask about unsaved changes first, and closes the window itself.
    if (m_document && !m_document->isClosed()) {
        event->ignore();
        m_document->performClose();
        return;
    }
    QMainWindow::closeEvent(event);
}
