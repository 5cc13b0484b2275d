/*
 * Checks whether a release newer than m_myAppRelease is published by downloading a feed from up to
 * four mirror addresses and comparing its latest release number. Only one check runs at a time. A
 * request made while a check runs only widens which outcomes will be reported: available, up to
 * date, or failed. The Download helper tries the mirrors in order and posts the parsed feed, or
 * null when every mirror failed, back through the main queue to checkDone. The date of the last
 * successful check is kept in Defaults and drives the daily checks and the invitation to turn
 * reports on.
 */
#include "update/QvPhoneHome.h"

#include "platform/Alert.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/MainQueue.h"
#include "platform/UrlOpener.h"
#include "toolkit/QvAppSupportUtility.h"
#include "update/UpdateFeed.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

// One download of the feed: the mirrors one after another, each given up when
// it fails, refuses, answers other than 2xx, sends a body that is too big or
// not a usable feed, stalls, or takes longer than the deadline.
class QvPhoneHome::Download : public QObject {
public:
    // Parented to the checker so that it is deleted with it; the network manager and the timer are
    // its own children and go with it.
    Download(QvPhoneHome* owner, QStringList addresses, Limits limits, std::function<void(DictionaryRef)> completion)
        : QObject(owner)
        , m_owner(owner)
        , m_addresses(std::move(addresses))
        , m_limits(limits)
        , m_completion(std::move(completion))
        , m_network(new QNetworkAccessManager(this))
        , m_deadline(new QTimer(this))
    {
        m_deadline->setSingleShot(true);
        // A mirror that runs past the deadline is treated like one that failed; ask restarts the
        // timer for each mirror.
        connect(m_deadline, &QTimer::timeout, this, [this] { nextMirror(); });
    }

    // dropReply disconnects and aborts a reply still in flight, so that its finished signal cannot
    // call back into a half-destroyed download.
    ~Download() override { dropReply(); }

    void start() { ask(0); }

private:
    void ask(int index)
    {
        m_index = index;
        // A partial body from the previous mirror must not mix with this one.
        m_body.clear();
        // Only web addresses are asked: no mirror is a local file.
        QUrl url;
        while (m_index < m_addresses.size() && (url = UpdateFeed::address(Value(m_addresses[m_index]))).isEmpty())
            ++m_index;
        if (url.isEmpty()) {
            finish(nullptr);
            return;
        }
        QNetworkRequest request(url);
        // Redirects are followed only when they do not step down from https to http, and at most
        // maxRedirects times.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(m_limits.maxRedirects);
        // A transfer with no data for this many milliseconds is aborted; the reply then finishes
        // with an error and mirrorAnswered moves on.
        request.setTransferTimeout(int(m_limits.transferTimeout.count()));
        // Never answered from the cache, so an old feed cannot hide a new release.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        m_reply = m_network->get(request);
        // Gives up on a declared length over the limit before any body arrives; a body without the
        // header is bounded by readBounded instead.
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > m_limits.maxBodyBytes)
                nextMirror();
        });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] {
            if (!readBounded())
                nextMirror();
        });
        connect(m_reply, &QNetworkReply::finished, this, [this] { mirrorAnswered(); });
        m_deadline->start(m_limits.deadline);
    }

    // Takes what has arrived; false once the body is past the limit.
    bool readBounded()
    {
        // Reads at most one byte past the limit. With a limit of 1000 and 600 bytes held, up to
        // 401 bytes are read. Reaching 1001 bytes, or bytes still left unread, means the body is
        // too big.
        m_body += m_reply->read(m_limits.maxBodyBytes + 1 - m_body.size());
        return m_body.size() <= m_limits.maxBodyBytes && m_reply->bytesAvailable() == 0;
    }

    void mirrorAnswered()
    {
        // An absent status gives 0, which fails the 2xx test.
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // readBounded here also takes bytes that were still buffered when the reply finished.
        if (m_reply->error() != QNetworkReply::NoError || status < 200 || status > 299 || !readBounded()) {
            nextMirror();
            return;
        }
        DictionaryRef feed = UpdateFeed::read(m_body);
        if (!feed) {
            nextMirror();
            return;
        }
        // Stops the deadline before reporting, so the timer cannot move on to another mirror
        // afterwards.
        dropReply();
        finish(std::move(feed));
    }

    void nextMirror()
    {
        dropReply();
        ask(m_index + 1);
    }

    void dropReply()
    {
        m_deadline->stop();
        if (!m_reply)
            return;
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        // Disconnecting before abort matters: abort emits finished, which would otherwise run
        // mirrorAnswered and skip a mirror a second time.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        // deleteLater, because this may run inside one of the reply's own signals.
        reply->deleteLater();
    }

    // Runs once per download, after which the download deletes itself; the completion is moved
    // into the posted call.
    void finish(DictionaryRef feed)
    {
        // The result reaches the checker through the main queue, and not at
        // all once the checker is gone.
        MainQueue::post(m_owner, [completion = std::move(m_completion), feed = std::move(feed)] { completion(feed); });
        deleteLater();
    }

    QvPhoneHome* m_owner;
    QStringList m_addresses;
    Limits m_limits;
    std::function<void(DictionaryRef)> m_completion;
    QNetworkAccessManager* m_network;
    QTimer* m_deadline;
    // QPointer becomes null if the reply is destroyed elsewhere, for example with the network
    // manager.
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    int m_index = 0;
};

namespace {
QvPhoneHome* g_shared = nullptr;
// Makes creation happen once: after the post routine has deleted the instance, sharedPhoneHome
// returns null rather than making another.
bool g_sharedMade = false;
} // namespace

QvPhoneHome::QvPhoneHome(Defaults* defaults, QObject* parent) : QObject(parent), m_defaults(defaults) {}

// A download still running is a child: it goes with its network objects and
// reports nothing, and a result already posted is dropped with the checker.
QvPhoneHome::~QvPhoneHome() = default;

// Null before the application object exists and after it has been destroyed.
QvPhoneHome* QvPhoneHome::sharedPhoneHome()
{
    // It holds network objects, which must not outlive the application object.
    if (!g_sharedMade && QCoreApplication::instance()) {
        g_sharedMade = true;
        g_shared = new QvPhoneHome();
        qAddPostRoutine([] {
            delete g_shared;
            g_shared = nullptr;
        });
    }
    return g_shared;
}

void QvPhoneHome::SetValueAppRelease(qint64 release, const QString& appName, const QString& url1, const QString& url2,
                                     const QString& url3, const QString& url4)
{
    m_myAppRelease = release;
    m_myAppName = appName;
    m_myPlistUrl1 = url1;
    m_myPlistUrl2 = url2;
    m_myPlistUrl3 = url3;
    m_myPlistUrl4 = url4;
}

// Falls back to the standard user defaults when no Defaults was given.
Defaults& QvPhoneHome::defaults() const
{
    return m_defaults ? *m_defaults : Defaults::standardUserDefaults();
}

// With reports on, a daily check that reports an available update; otherwise a daily check that
// reports nothing, plus the invitation to turn reports on.
void QvPhoneHome::startupProcedure()
{
    if (defaults().boolForKey(QString::fromLatin1(kNotifyUpdateKey))) {
        dailyVerboseCheckForLastReleaseAvailable();
    } else {
        dailySilentCheckForLastReleaseAvailable();
        inCaseInviteToCheckForLastReleaseAvailable();
    }
}

void QvPhoneHome::checkForLastReleaseAvailableWithNotify()
{
    // Reports every outcome: an update available, already up to date, or a failed connection.
    checkForLastReleaseAvailableAndNotifyIsAvailable(true, true);
}

void QvPhoneHome::dailySilentCheckForLastReleaseAvailable()
{
    // While a check runs, this only joins it; otherwise it checks at most once per local day.
    if (m_isChekingUpdateSystem || lastCheckNotToday())
        checkForLastReleaseAvailableAndNotifyIsAvailable(false, false);
}

void QvPhoneHome::dailyVerboseCheckForLastReleaseAvailable()
{
    if (m_isChekingUpdateSystem || lastCheckNotToday())
        checkForLastReleaseAvailableAndNotifyIsAvailable(true, false);
}

void QvPhoneHome::silentCheckForLastReleaseAvailable()
{
    checkForLastReleaseAvailableAndNotifyIsAvailable(false, false);
}

// Merges with a running check. For example, a silent check (false, false) joined by (true, true)
// reports its single result in full.
void QvPhoneHome::checkForLastReleaseAvailableAndNotifyIsAvailable(bool notifyIsAvailable, bool notAvailable)
{
    if (m_isChekingUpdateSystem) {
        m_reportAvailable = m_reportAvailable || notifyIsAvailable;
        m_reportNotAvailable = m_reportNotAvailable || notAvailable;
        return;
    }
    m_isChekingUpdateSystem = true;
    m_reportAvailable = notifyIsAvailable;
    m_reportNotAvailable = notAvailable;
    // The completion arrives later through the main queue and is dropped if the checker is gone.
    getDictionaryFromTheNet([this](const DictionaryRef& feed) { checkDone(feed); });
}

void QvPhoneHome::checkDone(const DictionaryRef& feed)
{
    const bool reportAvailable = m_reportAvailable;
    const bool reportNotAvailable = m_reportNotAvailable;
    // The check is over before any alert: a request made while one is up
    // starts a check of its own instead of joining this finished one.
    m_isChekingUpdateSystem = false;
    m_reportAvailable = m_reportNotAvailable = false;
    if (!feed) {
        if (reportNotAvailable)
            notifyAboutFailedChechForUpdate();
        return;
    }
    // Only an arrived feed counts as today's check, even one without a release number.
    setInPreferencesTodayWasChecked();
    const std::optional<qint64> latest = UpdateFeed::latestRelease(*feed);
    // A feed without a release reports nothing, whichever flags were set.
    if (!latest)
        return;
    // An equal release counts as up to date.
    if (*latest > m_myAppRelease) {
        if (reportAvailable)
            notifyAboutUpdateAvailable(feed);
    } else if (reportNotAvailable) {
        notifyAboutYourAppIsLastAvailable(feed);
    }
}

Value QvPhoneHome::lastCheckDate() const
{
    // The settings file is the user's: anything but a date there is no date.
    const Value stored = defaults().objectForKey(QString::fromLatin1(kLastCheckDateKey));
    return stored.isDate() && stored.toDateTime().isValid() ? stored : Value();
}

bool QvPhoneHome::lastCheckNotToday() const
{
    const Value stored = lastCheckDate();
    if (stored.isNull())
        return true;
    // Compared by local calendar day: a check at 23:50 followed by one at 00:10 the next day
    // counts as not today.
    return stored.toDateTime().toLocalTime().date() != Clock::now().toLocalTime().date();
}

void QvPhoneHome::setInPreferencesTodayWasChecked()
{
    defaults().setObject(Value::dateFromDateTime(Clock::now()), QString::fromLatin1(kLastCheckDateKey));
}

void QvPhoneHome::inCaseInviteToCheckForLastReleaseAvailable()
{
    const Value stored = lastCheckDate();
    // Invites when there was never a check, or the last one is more than kInvitationInterval old.
    // For example, if the interval were 2592000 (30 days), a check 31 days ago gives −2678400,
    // which is below −2592000, so the alert is shown.
    if (!stored.isNull() &&
        stored.dateValue() - Value::dateFromDateTime(Clock::now()).dateValue() >= -kInvitationInterval)
        return;
    // The buttons map in order to FirstButtonReturn, SecondButtonReturn and the default case.
    Alert alert;
    alert.addButtonWithTitle(QStringLiteral("OK"));
    alert.addButtonWithTitle(QStringLiteral("Zundel Site"));
    alert.addButtonWithTitle(QStringLiteral("Cancel"));
    if (stored.isNull()) {
        alert.setMessageText(
            QStringLiteral("Would you like that %1 informs you now for any available update?").arg(m_myAppName));
    } else {
        alert.setMessageText(QStringLiteral("It is more then %1 days this app doesn't report to you for updates.\n"
                                            "Would you like that %2 informs you now for any available update?")
                                 .arg(QString::number(qint64(kInvitationInterval / 86400.0)), m_myAppName));
    }
    if (!defaults().boolForKey(QString::fromLatin1(kNotifyUpdateKey)))
        alert.setInformativeText(QStringLiteral("Suggested option is to have the update report enabled.\n"
                                                "Use the Preference Dialog to enable this feature."));
    alert.setAlertStyle(Alert::WarningStyle);
    switch (alert.runModal()) {
    case Alert::FirstButtonReturn:
        // Joins a check that is still running rather than being dropped.
        checkForLastReleaseAvailableWithNotify();
        break;
    case Alert::SecondButtonReturn:
        QvAppSupportUtility::visitUs();
        break;
    default:
        break;
    }
}

// The four mirror addresses are tried in this order; the download is a child of the checker.
void QvPhoneHome::getDictionaryFromTheNet(std::function<void(DictionaryRef)> completion)
{
    auto* download = new Download(this, {m_myPlistUrl1, m_myPlistUrl2, m_myPlistUrl3, m_myPlistUrl4}, m_limits,
                                  std::move(completion));
    download->start();
}

void QvPhoneHome::openFeedAddress(const DictionaryRef& feed, const char* key)
{
    // The feed comes over plain HTTP: an address that is not a web page of
    // some host is replaced by the maker's home page.
    const QUrl url = feed ? UpdateFeed::address(feed->objectForKey(QString::fromLatin1(key))) : QUrl();
    if (url.isEmpty())
        QvAppSupportUtility::visitUs();
    else
        UrlOpener::openOrTell(url);
}

void QvPhoneHome::notifyAboutUpdateAvailable(const DictionaryRef& feed)
{
    // Falls back to 0 when there is no feed or it has no release number.
    const qint64 latest = feed ? UpdateFeed::latestRelease(*feed).value_or(0) : 0;
    const Alert alert(QStringLiteral("There is an update available for %1").arg(m_myAppName),
                      QStringLiteral("You are using release: %1\nLatest available release is: %2\n"
                                     "Zundel recommends to use always the latest release")
                          .arg(QvAppSupportUtility::calcReleaseString(m_myAppRelease),
                               QvAppSupportUtility::calcReleaseString(latest)),
                      {QStringLiteral("Download Update"), QStringLiteral("Download Page"), QStringLiteral("Later")},
                      Alert::WarningStyle);
    switch (alert.runModal()) {
    case Alert::FirstButtonReturn:
        openFeedAddress(feed, UpdateFeed::kDownloadKey);
        break;
    case Alert::SecondButtonReturn:
        openFeedAddress(feed, UpdateFeed::kDownloadPageKey);
        break;
    default:
        break;
    }
}

void QvPhoneHome::notifyAboutYourAppIsLastAvailable(const DictionaryRef& feed)
{
    const Alert alert(QStringLiteral("%1 is up to date").arg(m_myAppName),
                      QStringLiteral("You are using the latest available release.\n"
                                     "If you like, you can go to the Zundel download page to manually check it.\n\n"
                                     "Visit us and see all the macOS software we have available.\n"
                                     "We are one of the developers in the world with more macOS apps!\n"),
                      {QStringLiteral("Go to Zundel Download Page"), QStringLiteral("Close")}, Alert::WarningStyle);
    if (alert.runModal() == Alert::FirstButtonReturn)
        openFeedAddress(feed, UpdateFeed::kDownloadPageKey);
}

// Shown only when the check asked for failure reports and no mirror gave a usable feed.
void QvPhoneHome::notifyAboutFailedChechForUpdate()
{
    const Alert alert(QStringLiteral("%1 was not able to connect to the Zundel server").arg(m_myAppName),
                      QStringLiteral("It was not possible to enstablish a internet connection on the net with the "
                                     "Zundel upgrade server. Check your internet connection or try later."),
                      {QStringLiteral("OK")}, Alert::WarningStyle);
    alert.runModal();
}
