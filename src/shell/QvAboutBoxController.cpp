/*
 * Serves one about box per application. sharedAboutBoxController makes the controller lazily,
 * parented to the application object, and registers a post routine that deletes it. openAboutBox
 * builds the dialog on first use through loadMyNibFile, which binds the dialog's widgets, under
 * the name "about", to what valueForKeyPath answers and wires its two buttons; later calls reuse
 * that dialog. Name, vendor and release come from the application delegate when there is one, the
 * build from a build configuration macro, the other texts from the controller's own fields.
 */
#include "shell/QvAboutBoxController.h"

#include "shell/QvAppDelegateBase.h"
#include "shell/ShellResources.h"
#include "ui_AboutBox.h"

#include "platform/Binding.h"
#include "platform/BuildConfig.h"
#include "platform/WindowSize.h"

#include <QCoreApplication>
#include <QDialog>

namespace {
// A function-local QPointer clears itself when the controller is deleted, so a later call makes a
// new one.
QPointer<QvAboutBoxController>& shared()
{
    static QPointer<QvAboutBoxController> controller;
    return controller;
}

class AboutBoxWindow : public QDialog {
public:
    AboutBoxWindow()
    {
        ui.setupUi(this);
        setWindowIcon(ShellResources::applicationIcon());
        ui.appIcon->setPixmap(ShellResources::applicationIcon().pixmap(96, 96));
        // Keeps the dialog at least as large as its layout, wrapped text included, each time it is
        // shown or its layout changes.
        WindowSize::fitToLayout(this);
    }
    Ui::AboutBox ui;
};
} // namespace

QvAboutBoxController* QvAboutBoxController::sharedAboutBoxController()
{
    if (!shared()) {
        shared() = new QvAboutBoxController;
        // Its window goes while the application can still take it down: as a
        // child of the application object it would be deleted only after the
        // windowing system has gone, and taking a shown window down then crashes.
        qAddPostRoutine([] { delete shared().data(); });
    }
    return shared();
}

QvAboutBoxController::QvAboutBoxController()
    : Observable(QCoreApplication::instance()),
      m_appStantment(QStringLiteral("Store your contacts secure and encrypted")),
      m_copyrightNote(QStringLiteral("Copyright © Korvane Software - Zundel. All rights reserved."))
{
}

QvAboutBoxController::~QvAboutBoxController()
{
    // Deleting the controller takes its window with it.
    delete m_aboutBox;
}

QString QvAboutBoxController::appName() const
{
    QvAppDelegateBase* delegate = QvAppDelegateBase::applicationDelegate();
    // An empty string when there is no delegate.
    return delegate ? delegate->appName() : QString();
}

QString QvAboutBoxController::vendorName() const
{
    QvAppDelegateBase* delegate = QvAppDelegateBase::applicationDelegate();
    return delegate ? delegate->vendorName() : QString();
}

QString QvAboutBoxController::releaseString() const
{
    QvAppDelegateBase* delegate = QvAppDelegateBase::applicationDelegate();
    return delegate ? delegate->releaseString() : QString();
}

QString QvAboutBoxController::buildString() const
{
    return QStringLiteral(CALVORIN_BUILD_VERSION);
}

// The binding reads these by name; any other key path gives an empty Value.
Value QvAboutBoxController::valueForKeyPath(const QString& keyPath) const
{
    if (keyPath == QLatin1String("appName"))
        return Value::string(appName());
    if (keyPath == QLatin1String("vendorName"))
        return Value::string(vendorName());
    if (keyPath == QLatin1String("releaseString"))
        return Value::string(releaseString());
    if (keyPath == QLatin1String("buildString"))
        return Value::string(buildString());
    if (keyPath == QLatin1String("appStantment"))
        return Value::string(m_appStantment);
    if (keyPath == QLatin1String("copyrightNote"))
        return Value::string(m_copyrightNote);
    if (keyPath == QLatin1String("hasUserGuide"))
        return Value::boolean(m_hasUserGuide);
    return {};
}

bool QvAboutBoxController::loadMyNibFile()
{
    auto* window = new AboutBoxWindow;
    QString errors;
    // On a failed binding nothing is kept, so the next openAboutBox tries to load again.
    if (!Binding::bindTree(window, {{QStringLiteral("about"), this}}, &errors)) {
        qWarning("About window: %s", qPrintable(errors));
        delete window;
        return false;
    }
    // Looks the delegate up at each click, so it follows a delegate that changed; the connection
    // ends with the window.
    QObject::connect(window->ui.userGuideButton, &QPushButton::clicked, window, [] {
        if (QvAppDelegateBase* delegate = QvAppDelegateBase::applicationDelegate())
            delegate->openUserGuide();
    });
    // Closing only hides the dialog; it stays in m_aboutBox and is shown again next time.
    QObject::connect(window->ui.closeButton, &QPushButton::clicked, window, &QDialog::close);
    m_aboutBox = window;
    m_topLevelObjects = {window};
    ++m_loadCount;
    return true;
}

void QvAboutBoxController::openAboutBox()
{
    if (!m_aboutBox && !loadMyNibFile())
        return;
    QWidget* window = m_aboutBox;
    // No menu bar here on this desktop: the application's keys answer all the
    // same. Asked each time, as the window, loaded once, may outlive the
    // delegate that first showed it.
    if (QvAppDelegateBase* delegate = QvAppDelegateBase::applicationDelegate())
        delegate->carryApplicationCommands(window);
    // Only a hidden box is sized, centred and titled; one already open stays where the user put it
    // and is raised.
    if (!window->isVisible()) {
        // Sized first, so centreOnScreen centres the final size.
        window->adjustSize();
        WindowSize::centreOnScreen(window);
        window->setWindowTitle(QStringLiteral("About %1").arg(QStringLiteral("Calvorin")));
    }
    window->show();
    window->raise();
    window->activateWindow();
}
