/*
 * Opens addresses through the desktop and tells the user when nothing took one. openOrTell asks
 * the opener the seam currently holds and, on failure, shows a warning naming the address by
 * nameOf: a sheet on the given window, or an application-modal alert without one.
 */
#include "platform/UrlOpener.h"

#include "platform/Alert.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>

namespace {
class DesktopUrlOpener : public UrlOpener {
public:
    // An invalid address is refused before the desktop is asked.
    bool openUrl(const QUrl& url) override { return url.isValid() && QDesktopServices::openUrl(url); }
};

QString tr(const char* text)
{
    return QCoreApplication::translate("UrlOpener", text);
}

// What the user knows the address as: a path, a mail address without its
// subject, a web address without any password in it.
QString nameOf(const QUrl& url)
{
    if (url.isLocalFile())
        return QDir::toNativeSeparators(url.toLocalFile());
    // A mailto address with an empty path falls through to the display string.
    if (url.scheme() == QLatin1String("mailto") && !url.path().isEmpty())
        return url.path();
    return url.toDisplayString(QUrl::RemovePassword);
}
} // namespace

UrlOpener& UrlOpener::production()
{
    static DesktopUrlOpener opener;
    return opener;
}

bool UrlOpener::openOrTell(const QUrl& url, QWidget* window)
{
    // Goes through the seam, so a RecordingUrlOpener's answer decides here too.
    if (open(url))
        return true;
    tellNotOpened(url, window);
    return false;
}

void UrlOpener::tellNotOpened(const QUrl& url, QWidget* window)
{
    const Alert alert(tr("“%1” could not be opened.").arg(nameOf(url)),
                      tr("No application on this computer could open it. Install one, or choose a default "
                         "application for it in the desktop's settings, and try again."),
                      {tr("OK")}, Alert::WarningStyle);
    // The sheet's completion is empty: nothing runs when it ends.
    if (window)
        alert.beginSheetModalForWindow(window, {});
    else
        alert.runModal();
}
