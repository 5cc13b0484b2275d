#pragma once
#include "platform/Seam.h"

#include <QList>
#include <QUrl>

class QWidget;

// Opens an address in the user's handler for its scheme (the browser, the
// mail program, the file manager).
//
//   -[NSWorkspace openURL:]  ->  UrlOpener::open(url), true when a handler took it
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool openUrl(const QUrl& url) = 0;

    static bool open(const QUrl& url) { return Seam<UrlOpener>::current().openUrl(url); }
    // Opens the address for a command of the user's; when no handler takes it,
    // tells the user so (tellNotOpened). True when a handler took it.
    static bool openOrTell(const QUrl& url, QWidget* window = nullptr);
    // The alert that nothing on the desktop could open the address; it names
    // the file's path, the mail address or the web address. A sheet on window,
    // an application-modal alert without one.
    static void tellNotOpened(const QUrl& url, QWidget* window = nullptr);
    static UrlOpener& production();
};

// For tests: records the addresses instead of opening them.
class RecordingUrlOpener : public UrlOpener {
public:
    RecordingUrlOpener() : m_install(this) {}
    bool openUrl(const QUrl& url) override
    {
        opened.append(url);
        return answer;
    }

    QList<QUrl> opened;
    bool answer = true;

private:
    ScopedSeam<UrlOpener> m_install;
};
