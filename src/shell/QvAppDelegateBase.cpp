/*
 * Implements the generic application delegate. One shared instance, found through
 * applicationDelegate(), publishes its start-up and name values by key path for the preferences
 * window and announces each real change. At launch, adjustBeforeFinishingLaunching registers a
 * callback that fills every document window's Help and Edit menus. executeDocumentStartupAsInPref
 * then reads the stored start-up action and either arms a one-second timer, shows the open panel,
 * or resolves the bookmark of the chosen document. The timer, missing-document alert and
 * document-open paths emit startupStepEnded when they finish. Deferred callbacks capture a
 * QPointer, so they do nothing once the delegate is gone.
 */
#include "shell/QvAppDelegateBase.h"

#include "shell/QvAboutBoxController.h"
#include "shell/QvPrefToolbarDelegate.h"

#include "platform/Alert.h"
#include "platform/CommandKeys.h"
#include "platform/Defaults.h"
#include "platform/Document.h"
#include "platform/DocumentController.h"
#include "platform/DocumentWindow.h"
#include "platform/FileChooser.h"
#include "platform/FileRevealer.h"
#include "platform/MainQueue.h"
#include "platform/ValueTransformer.h"
#include "platform/WindowSize.h"
#include "toolkit/QvAppSupportUtility.h"
#include "toolkit/QvBookmark.h"
#include "toolkit/QvValueTransformers.h"
#include "update/QvPhoneHome.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>

#include <chrono>

namespace {
// Shown in the start-up document field whenever no usable document is stored; it is shared by the
// missing-document alert, a failed selection, clearing and testing.
const QString kPleaseSelect = QStringLiteral("Please select a file or change startup option");

// Holds the first delegate constructed; the QPointer turns null when that delegate is destroyed,
// so a later one can take its place.
QPointer<QvAppDelegateBase>& sharedDelegate()
{
    static QPointer<QvAppDelegateBase> delegate;
    return delegate;
}

// Every start-up setting is read and written through the standard user defaults.
Defaults& defaults()
{
    return Defaults::standardUserDefaults();
}
} // namespace

QvAppDelegateBase::QvAppDelegateBase(QObject* parent)
    : Observable(parent),
      m_appName(QStringLiteral("Calvorin")),
      m_vendorName(QStringLiteral("Korvane Software - Zundel")),
      m_releaseString(QvAppSupportUtility::calcReleaseString(QvAppSupportUtility::kReleaseNumber))
{
    // Only a delegate made while no shared one exists becomes shared; further instances leave it
    // unchanged.
    if (!sharedDelegate())
        sharedDelegate() = this;
    // Registers a transformer built with reference 0 under the name "valueNot0", so bindings can
    // refer to it by that name.
    ValueTransformer::setValueTransformer(std::make_shared<const QvValueNotEqualToRef>(0), QStringLiteral("valueNot0"));
}

QvAppDelegateBase::~QvAppDelegateBase()
{
    // Invalidates a start-up timer that is still pending when the delegate is destroyed.
    if (m_startupTimer)
        m_startupTimer->invalidate();
}

QvAppDelegateBase* QvAppDelegateBase::applicationDelegate()
{
    return sharedDelegate();
}

DocumentController* QvAppDelegateBase::controller()
{
    return DocumentController::sharedDocumentController();
}

// Values for bindings

void QvAppDelegateBase::announce(const char* keyPath)
{
    emit valueChangedForKeyPath(QString::fromLatin1(keyPath));
}

void QvAppDelegateBase::setDocumentIsOpening(bool opening)
{
    // Equal values return early, so a no-op set sends no change notification to bound views.
    if (m_documentIsOpening == opening)
        return;
    m_documentIsOpening = opening;
    announce("documentIsOpening");
}

void QvAppDelegateBase::setStartupDocPathMessageString(const QString& message)
{
    if (m_startupDocPathMessageString == message)
        return;
    m_startupDocPathMessageString = message;
    announce("StartupDocPathMessageString");
}

void QvAppDelegateBase::setStartupDocSpecified(bool specified)
{
    if (m_startupDocSpecified == specified)
        return;
    m_startupDocSpecified = specified;
    announce("StartupDocSpecified");
}

// Answers the six bound key paths; any other path yields an empty Value.
Value QvAppDelegateBase::valueForKeyPath(const QString& keyPath) const
{
    if (keyPath == QLatin1String("StartupDocPathMessageString"))
        return Value::string(m_startupDocPathMessageString);
    if (keyPath == QLatin1String("StartupDocSpecified"))
        return Value::boolean(m_startupDocSpecified);
    if (keyPath == QLatin1String("documentIsOpening"))
        return Value::boolean(m_documentIsOpening);
    if (keyPath == QLatin1String("appName"))
        return Value::string(m_appName);
    if (keyPath == QLatin1String("vendorName"))
        return Value::string(m_vendorName);
    if (keyPath == QLatin1String("releaseString"))
        return Value::string(m_releaseString);
    return {};
}

// Writes go through the setters so each real change is announced; appName, vendorName,
// releaseString and unknown paths are refused with false.
bool QvAppDelegateBase::setValueForKeyPath(const Value& value, const QString& keyPath)
{
    if (keyPath == QLatin1String("StartupDocPathMessageString"))
        setStartupDocPathMessageString(value.stringValue());
    else if (keyPath == QLatin1String("StartupDocSpecified"))
        setStartupDocSpecified(value.boolValue());
    else if (keyPath == QLatin1String("documentIsOpening"))
        setDocumentIsOpening(value.boolValue());
    else
        return false;
    return true;
}

// Launching

bool QvAppDelegateBase::applicationShouldOpenUntitledFile() const
{
    // The document system opens an untitled document by itself only for the new-document action,
    // which is also the fallback for invalid stored values.
    return startupAction() == NewDocumentAction;
}

QvAppDelegateBase::StartupAction QvAppDelegateBase::startupAction() const
{
    // Read whole: the low bits of a long number could name an action by chance.
    const qint64 tag = defaults().objectForKey(QLatin1String(kStartupActionTag)).longLongValue();
    // Example: a stored 2 gives OpenPanelAction; 7 or -1 fall outside 0..3 and give
    // NewDocumentAction.
    return tag >= NewDocumentAction && tag <= SelectedDocumentAction ? StartupAction(tag) : NewDocumentAction;
}

void QvAppDelegateBase::insertMenuItem(QMenu* menu, QAction* action, int index)
{
    // The index counts existing actions, separators included; index 1 places the action right
    // after the first item.
    const QList<QAction*> actions = menu->actions();
    if (index >= 0 && index < actions.size())
        menu->insertAction(actions.at(index), action);
    else
        menu->addAction(action);
}

void QvAppDelegateBase::adjustBeforeFinishingLaunching()
{
    // The callback outlives this call and runs for each document window; the guard makes it a
    // no-op once the delegate is destroyed.
    QPointer<QvAppDelegateBase> guard(this);
    DocumentWindow::setApplicationCommands([guard](DocumentWindow& window) {
        if (guard)
            guard->addApplicationCommands(window);
    });
}

// Any name other than "openUserGuide" yields the preferences command, so callers get one of
// exactly two commands.
QvAppDelegateBase::KeyedCommand QvAppDelegateBase::keyedCommand(const QString& name) const
{
    if (name == QLatin1String("openUserGuide"))
        return {name, getUserGuideName(), QKeySequence::HelpContents, &QvAppDelegateBase::openUserGuide};
    // Where the desktop names no key for the preferences (most do not), the common Ctrl+, opens them.
    QKeySequence preferencesKeys(QKeySequence::Preferences);
    if (preferencesKeys.isEmpty())
        preferencesKeys = QKeySequence(Qt::CTRL | Qt::Key_Comma);
    return {QStringLiteral("openPreferences"), QStringLiteral("Preferences\u2026"), preferencesKeys,
            &QvAppDelegateBase::openPreferences};
}

void QvAppDelegateBase::addApplicationCommands(DocumentWindow& window)
{
    QPointer<QvAppDelegateBase> guard(this);
    // Turns a member function into a closure that calls it only while the delegate still exists,
    // since window commands may outlive it.
    auto run = [guard](void (QvAppDelegateBase::*member)()) {
        return [guard, member] {
            if (guard)
                (guard.data()->*member)();
        };
    };
    // Name, text, keys and handler all come from keyedCommand, so these menu items match the
    // standalone actions built in applicationActions.
    auto addKeyed = [&window, &run, this](QMenu* menu, const char* name) {
        const KeyedCommand command = keyedCommand(QLatin1String(name));
        window.addCommand(menu, command.name, command.text, command.shortcut, run(command.run));
    };
    QMenu* help = window.helpMenu();
    addKeyed(help, "openUserGuide");
    help->addSeparator();
    window.addCommand(help, QStringLiteral("visitUs"), tr("Calvorin on the Web"), {}, run(&QvAppDelegateBase::visitUs));
    window.addCommand(help, QStringLiteral("visitAppUrl"), tr("Calvorin Product Page"), {},
                      run(&QvAppDelegateBase::visitAppUrl));
    window.addCommand(help, QStringLiteral("visitTwitter"), tr("Follow Calvorin"), {},
                      run(&QvAppDelegateBase::visitTwitter));
    window.addCommand(help, QStringLiteral("emailUs"), tr("Write to Support…"), {}, run(&QvAppDelegateBase::emailUs));
    help->addSeparator();
    window.addCommand(help, QStringLiteral("openAbout"), tr("About Calvorin"), {}, run(&QvAppDelegateBase::openAbout));

    // Directly below the first item of the menu.
    QAction* update = window.addCommand(nullptr, QStringLiteral("checkForLastReleaseAvailable"),
                                        QStringLiteral("Software Update\u2026"), {},
                                        run(&QvAppDelegateBase::checkForLastReleaseAvailable));
    // Index 1 is the slot after the user guide item, which was added first; if the menu is
    // shorter, insertMenuItem appends instead.
    insertMenuItem(help, update, 1);

    QMenu* edit = window.editMenu();
    edit->addSeparator();
    addKeyed(edit, "openPreferences");
    window.validateCommands();
}

QList<QAction*> QvAppDelegateBase::applicationActions()
{
    // Built on the first call and cached; later calls return the same action objects, so every
    // window shares them. The two made here are parented to this delegate.
    if (m_applicationActions.isEmpty()) {
        m_applicationActions = DocumentWindow::makeControllerCommands(this);
        for (const char* name : {"openPreferences", "openUserGuide"}) {
            const KeyedCommand command = keyedCommand(QLatin1String(name));
            auto* action = new QAction(command.text, this);
            action->setObjectName(command.name);
            action->setShortcut(command.shortcut);
            // This is passed as the context object, so Qt drops the connection when the delegate
            // is destroyed.
            connect(action, &QAction::triggered, this, command.run);
            m_applicationActions.append(action);
        }
    }
    return m_applicationActions;
}

void QvAppDelegateBase::carryApplicationCommands(QWidget* window)
{
    // A null window is ignored.
    if (!window)
        return;
    window->addActions(applicationActions());
    CommandKeys::letCommandsWin(window);
}

// The start-up document

QUrl QvAppDelegateBase::resolveStoredBookmark(bool* isStale) const
{
    *isStale = false;
    // An empty or unresolvable stored bookmark gives an empty URL; isStale is reset first, so
    // callers see only this resolution's answer.
    return QvBookmark::urlForBookmark(defaults().dataForKey(QLatin1String(kStartupSelectedDocBookmark)), isStale);
}

bool QvAppDelegateBase::renewBookmark(const QUrl& url)
{
    // Builds a new read-write bookmark from the URL that the stale one still resolved to; an empty
    // result or a refused write returns false and replaces nothing.
    const QByteArray fresh = QvBookmark::bookmarkForURL_RW(url);
    if (fresh.isEmpty())
        return false;
    if (!defaults().setObject(Value::data(fresh), QLatin1String(kStartupSelectedDocBookmark)))
        return false;
    // Reports the renewal through the bound message field.
    setStartupDocPathMessageString(QStringLiteral("Bookmark renewed"));
    return true;
}

bool QvAppDelegateBase::accessGranted(const QUrl& url)
{
    const QFileInfo info(url.toLocalFile());
    // On this system, access means a non-empty local path naming a readable regular file;
    // directories, missing files and non-file URLs fail.
    return !url.toLocalFile().isEmpty() && info.isFile() && info.isReadable();
}

void QvAppDelegateBase::openStartupDocument(const QUrl& url)
{
    DocumentController* documents = controller();
    // Without a document controller nothing opens and startupStepEnded is not emitted.
    if (!documents)
        return;
    QPointer<QvAppDelegateBase> guard(this);
    // The completion ends the start-up step whatever its arguments say, so a failed open still
    // emits startupStepEnded.
    documents->openDocumentWithContentsOfURL(url, true, [guard](Document*, bool) {
        if (guard)
            emit guard->startupStepEnded();
    });
}

void QvAppDelegateBase::executeDocumentStartupAsInPref()
{
    using namespace std::chrono_literals;
    QPointer<QvAppDelegateBase> guard(this);
    switch (startupAction()) {
    case NewDocumentAction:
        // Waits one second so documents opened by other paths during launch can appear first;
        // newDocIfNoDocOpened then creates one only if none exist.
        m_startupTimer = Timer::scheduledTimer(1000ms, [guard] {
            if (guard)
                guard->newDocIfNoDocOpened();
        });
        break;
    case OpenPanelIfNoDocumentAction:
        m_startupTimer = Timer::scheduledTimer(1000ms, [guard] {
            if (guard)
                guard->openDialogIfNoDocOpened();
        });
        break;
    case OpenPanelAction:
        // Shows the open panel at once, whatever is already open; this path emits no
        // startupStepEnded.
        if (DocumentController* documents = controller())
            documents->openDocument();
        break;
    case SelectedDocumentAction: {
        bool stale = false;
        QUrl url = resolveStoredBookmark(&stale);
        // A stale bookmark is renewed and resolved again; if renewal fails, the stale URL is still
        // used.
        if (!url.isEmpty() && stale && renewBookmark(url))
            url = resolveStoredBookmark(&stale);
        // A URL without a local path counts as missing too. The alert is posted to the main queue
        // rather than shown now, and m_missingAlertQueued keeps startupAnswerPending true until it
        // runs.
        if (url.isEmpty() || url.toLocalFile().isEmpty()) {
            m_missingAlertQueued = true;
            MainQueue::post(this, [guard] {
                if (guard)
                    guard->runMissingDocumentAlert();
            });
            return;
        }
        if (accessGranted(url)) {
            openStartupDocument(url);
            return;
        }
        // Here a path is stored but unreadable. The field keeps "specified" true and asks for
        // reselection, unlike the missing case, which clears it.
        setStartupDocPathMessageString(QStringLiteral("Not valid Startup Document selected. Please re-select"));
        setStartupDocSpecified(true);
        const Alert refusal(
            QStringLiteral("The system is negating the access to the document selected to be opened at startup"),
            QStringLiteral("It must be selected in the preferences or the startup action must be changed"),
            {QStringLiteral("Open Preferences"), QStringLiteral("Cancel")}, Alert::WarningStyle);
        // Only the first button opens the preferences; this path emits no startupStepEnded.
        if (refusal.runModal() == Alert::FirstButtonReturn)
            openPreferences();
        break;
    }
    default:
        break;
    }
}

void QvAppDelegateBase::runMissingDocumentAlert()
{
    // Clears the queued flag as soon as the alert starts, so startupAnswerPending no longer counts
    // it.
    m_missingAlertQueued = false;
    setStartupDocPathMessageString(kPleaseSelect);
    setStartupDocSpecified(false);
    const Alert missing(QStringLiteral("Preference was set to open at startup a document without specifying it"),
                        QStringLiteral("You can fix the problem in the preferences"),
                        {QStringLiteral("Open Preferences"), QStringLiteral("Cancel")}, Alert::WarningStyle);
    if (missing.runModal() == Alert::FirstButtonReturn)
        openPreferences();
    // Emitted after the modal alert closes, whichever button was chosen.
    emit startupStepEnded();
}

bool QvAppDelegateBase::startupAnswerPending() const
{
    // True from the moment a timer is armed or the alert queued until that step runs; the
    // open-panel action and a successful document open set neither, so they report false.
    return m_missingAlertQueued || (m_startupTimer && m_startupTimer->isValid());
}

void QvAppDelegateBase::newDocIfNoDocOpened()
{
    DocumentController* documents = controller();
    // Creates a document only if none is open and none is still opening, so the deferred step
    // cannot add a second window; startupStepEnded is emitted regardless.
    if (documents && documents->documents().isEmpty() && !m_documentIsOpening)
        documents->newDocument();
    emit startupStepEnded();
}

void QvAppDelegateBase::openDialogIfNoDocOpened()
{
    DocumentController* documents = controller();
    // Same checks as newDocIfNoDocOpened, but shows the open panel instead of creating a document.
    if (documents && documents->documents().isEmpty() && !m_documentIsOpening)
        documents->openDocument();
    emit startupStepEnded();
}

void QvAppDelegateBase::selectStartupDoc()
{
    FileChooserOptions options;
    options.title = tr("Start-up Document");
    options.prompt = QStringLiteral("Select");
    // Empty extensions are dropped, so the default list of one empty string leaves
    // allowedExtensions empty and sets no type description.
    for (const QString& type : allowedStartupDocExtensions())
        if (!type.isEmpty())
            options.allowedExtensions.append(type);
    if (DocumentController* documents = controller(); documents && !options.allowedExtensions.isEmpty())
        options.typeDescription = documents->displayNameForType(options.allowedExtensions.first());
    QPointer<QvAppDelegateBase> guard(this);
    FileChooser::chooseToOpen(m_prefWindow, options, [guard](const QStringList& paths) {
        // An empty list, as after a cancelled chooser, changes nothing; when several files come
        // back, the last one is used.
        if (!guard || paths.isEmpty())
            return;
        const QByteArray bookmark = QvBookmark::bookmarkForURL_RW(QUrl::fromLocalFile(paths.last()));
        // A file that cannot be remembered leaves the previous choice in place.
        if (bookmark.isEmpty()
            || !defaults().setObject(Value::data(bookmark), QLatin1String(kStartupSelectedDocBookmark))) {
            guard->setStartupDocPathMessageString(kPleaseSelect);
            return;
        }
        // On success the message is cleared and a document is marked as specified.
        guard->setStartupDocPathMessageString(QString());
        guard->setStartupDocSpecified(true);
    });
}

void QvAppDelegateBase::clearStartupSelectedDoc()
{
    // Overwrites the stored bookmark with empty data rather than removing the key.
    defaults().setObject(Value::data(QByteArray()), QLatin1String(kStartupSelectedDocBookmark));
    setStartupDocPathMessageString(kPleaseSelect);
    setStartupDocSpecified(false);
}

void QvAppDelegateBase::showInFinderStartupDoc()
{
    bool stale = false;
    QUrl url = resolveStoredBookmark(&stale);
    // After a renewal the fresh URL is preferred, but the stale one is kept if re-resolving fails;
    // nothing is revealed unless the path exists.
    if (!url.isEmpty() && stale && renewBookmark(url)) {
        const QUrl fresh = resolveStoredBookmark(&stale);
        if (!fresh.isEmpty())
            url = fresh;
    }
    const QString path = url.toLocalFile();
    if (!path.isEmpty() && QFileInfo::exists(path))
        FileRevealer::reveal(path);
}

void QvAppDelegateBase::testOpenStartupDoc()
{
    bool stale = false;
    const QUrl url = resolveStoredBookmark(&stale);
    // A stale bookmark is renewed in the settings, while the URL resolved above is the one tested
    // and opened.
    if (!url.isEmpty() && stale)
        renewBookmark(url);
    if (url.toLocalFile().isEmpty()) {
        setStartupDocPathMessageString(kPleaseSelect);
        return;
    }
    // An unreadable file opens nothing and leaves the message unchanged.
    if (accessGranted(url))
        openStartupDocument(url);
}

// Help, web and e-mail

void QvAppDelegateBase::visitUs()
{
    QvAppSupportUtility::visitUs();
}

void QvAppDelegateBase::visitAppUrl()
{
    QvAppSupportUtility::visitAppUrl();
}

void QvAppDelegateBase::visitTwitter()
{
    QvAppSupportUtility::visitTwitter();
}

void QvAppDelegateBase::emailUs()
{
    QvAppSupportUtility::emailUs();
}

void QvAppDelegateBase::openUserGuide()
{
    QvAppSupportUtility::openUserGuide(getUserGuideName());
}

void QvAppDelegateBase::checkForLastReleaseAvailable()
{
    // Does nothing when there is no shared update checker.
    if (QvPhoneHome* checker = QvPhoneHome::sharedPhoneHome())
        checker->checkForLastReleaseAvailableWithNotify();
}

// Preferences and About

void QvAppDelegateBase::showPreferencesWindow()
{
    // The window is supplied from outside through setPrefWindow; if it is unset or already
    // destroyed, nothing is shown.
    QWidget* window = m_prefWindow;
    if (!window)
        return;
    // Centres the window only when it is hidden, so an open window keeps its current position.
    if (!window->isVisible())
        WindowSize::centreOnScreen(window);
    window->show();
    window->raise();
    window->activateWindow();
}

void QvAppDelegateBase::openPreferences()
{
    showPreferencesWindow();
}

void QvAppDelegateBase::openPreferencesAtTab(int index)
{
    showPreferencesWindow();
    // The tab is chosen through the toolbar delegate found among the window's children; if there
    // is none, the window still opens at its current tab.
    if (m_prefWindow)
        if (auto* toolbar = m_prefWindow->findChild<QvPrefToolbarDelegate*>())
            toolbar->SetPanelTab(index);
}

void QvAppDelegateBase::openPreferencesAtSenderTagTab(QObject* sender)
{
    if (!sender)
        return;
    // Actions carry the tab index in data(), other objects in a "tag" property; a missing or
    // non-numeric tag converts to 0.
    const QVariant tag = qobject_cast<QAction*>(sender) ? static_cast<QAction*>(sender)->data() : sender->property("tag");
    openPreferencesAtTab(tag.toInt());
}

void QvAppDelegateBase::openAbout()
{
    QvAboutBoxController::sharedAboutBoxController()->openAboutBox();
}
