/*
 * Implements the static helpers that reach outside the application. Each web address is built from
 * the build-time host plus a fixed path, and every address or file goes to UrlOpener::openOrTell.
 * Both newer-version warnings share one two-button alert whose first button opens the home page.
 * The support e-mail joins the product name, the dotted text from calcReleaseString and the
 * running system's name into a percent-encoded mailto subject. The user guide is searched for as a
 * PDF in an ordered list of folders, and the first match is opened.
 */
#include "toolkit/QvAppSupportUtility.h"

#include "platform/Alert.h"
#include "platform/BuildConfig.h"
#include "platform/UrlOpener.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

namespace {

// Always https on the configured host; each caller passes an absolute path such as "/support/".
QUrl siteUrl(const QString& path)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromUtf8(CALVORIN_WEB_HOST));
    url.setPath(path);
    return url;
}

bool runNewerVersionAlert(const QString& message, const QString& informative)
{
    const Alert alert(message, informative, {QStringLiteral("Go to Download Last Version"), QStringLiteral("Cancel")},
                      Alert::WarningStyle);
    if (alert.runModal() != Alert::FirstButtonReturn)
        return false;
    // The first button opens the home page through visitDravik; any other answer returns false and
    // opens nothing.
    QvAppSupportUtility::visitDravik();
    return true;
}

} // namespace

void QvAppSupportUtility::emailUs()
{
    UrlOpener::openOrTell(supportEmailUrl(operatingSystemName()));
}

void QvAppSupportUtility::visitUs()
{
    UrlOpener::openOrTell(homePageUrl());
}

void QvAppSupportUtility::visitDravikMajorUpgrade()
{
    UrlOpener::openOrTell(supportPageUrl());
}

void QvAppSupportUtility::visitAppUrl()
{
    UrlOpener::openOrTell(productPageUrl());
}

void QvAppSupportUtility::visitTwitter()
{
    UrlOpener::openOrTell(socialPageUrl());
}

QUrl QvAppSupportUtility::homePageUrl()
{
    return siteUrl(QStringLiteral("/"));
}

QUrl QvAppSupportUtility::supportPageUrl()
{
    return siteUrl(QStringLiteral("/support/"));
}

QUrl QvAppSupportUtility::productPageUrl()
{
    return siteUrl(QStringLiteral("/osx/calvorin"));
}

QUrl QvAppSupportUtility::socialPageUrl()
{
    // Unlike the other pages, this address is taken whole from the build setting and parsed
    // strictly, so a malformed setting gives an invalid URL.
    return QUrl(QString::fromUtf8(CALVORIN_SOCIAL_URL), QUrl::StrictMode);
}

bool QvAppSupportUtility::sayFilecreatedWithANewerVersion()
{
    return runNewerVersionAlert(
        QStringLiteral("The document you requested to open was created with a more recent version of this application"),
        QStringLiteral("To open this file you need a release of this application equal or successive to the one used to "
                       "create this file.\n\nProbably you are using an outdated release.\nYou can download for free the "
                       "last version of this application from our site"));
}

bool QvAppSupportUtility::dataIn_ApplicationSupportFolder_CreatedWithANewerVersion()
{
    return runNewerVersionAlert(
        QStringLiteral("Data file the software tryed to open from the Application Support folder was created with a more "
                       "recent version of this application"),
        QStringLiteral("You need a release of this application equal or successive to the one used to create this data "
                       "file.\n\nPlease use a more recent version of this application"));
}

QString QvAppSupportUtility::calcReleaseString(qint64 releaseNumber)
{
    const QString digits = QString::number(releaseNumber);
    const qsizetype length = digits.size();
    // Below four digits the number cannot be split into parts, so the result is empty.
    if (length < 4)
        return QString();
    QString major;
    QString minor;
    QString patch;
    // Four digits split 1/1/2 with no zero stripping: 1234 gives "1.2.34". Longer numbers keep the
    // last four for minor and patch: 30602 gives major "3", minor "06" -> "6", patch "02" -> "2",
    // hence "3.6.2".
    if (length == 4) {
        major = digits.mid(0, 1);
        minor = digits.mid(1, 1);
        patch = digits.mid(2, 2);
    } else {
        major = digits.left(length - 4);
        minor = digits.mid(length - 4, 2);
        if (minor.startsWith(QLatin1Char('0')))
            minor = minor.right(1);
        patch = digits.right(2);
        if (patch.startsWith(QLatin1Char('0')))
            patch = patch.right(1);
    }
    QString release = major + QLatin1Char('.') + minor + QLatin1Char('.') + patch;
    // A zero patch is dropped: 30600 gives "3.6.0" -> "3.6", and 30000 gives "3.0.0" -> "3.0",
    // since only one ".0" is removed.
    if (release.endsWith(QLatin1String(".0")))
        release.chop(2);
    return release;
}

QString QvAppSupportUtility::operatingSystemName()
{
    // On Linux the pretty product name is the distribution's PRETTY_NAME from os-release.
    const QString distribution = QSysInfo::prettyProductName().simplified();
    // An empty name from QSysInfo gives plain "Linux"; otherwise whitespace is simplified before
    // the name is appended.
    if (distribution.isEmpty())
        return QStringLiteral("Linux");
    return QStringLiteral("Linux ") + distribution;
}

QString QvAppSupportUtility::supportEmailSubject(const QString& systemName)
{
    // With kReleaseNumber 30602, the release part reads "rel. 3.6.2".
    return QStringLiteral("Support Request for %1 rel. %2 - %3")
        .arg(QLatin1String(kProductName), calcReleaseString(kReleaseNumber), systemName);
}

QUrl QvAppSupportUtility::supportEmailUrl(const QString& systemName)
{
    // Only unreserved characters stay as they are: "&", "?", "=", "#", line
    // ends and the rest are escaped and cannot start another header field.
    const QByteArray mailbox = QUrl::toPercentEncoding(QString::fromUtf8(CALVORIN_SUPPORT_EMAIL), "@");
    const QByteArray subject = QUrl::toPercentEncoding(supportEmailSubject(systemName));
    // The parts are already encoded, so they are joined as bytes and parsed strictly without
    // encoding them again; the mailbox keeps its "@" as is.
    return QUrl::fromEncoded("mailto:" + mailbox + "?subject=" + subject, QUrl::StrictMode);
}

QStringList QvAppSupportUtility::userGuideDirectories()
{
    QStringList directories;
    const QString programDir = QCoreApplication::applicationDirPath();
    // If the program folder is unknown, both entries near it are skipped; the system data folders
    // follow in their standard order.
    if (!programDir.isEmpty()) {
        directories.append(programDir);
        directories.append(QDir(programDir).filePath(QStringLiteral("../share/calvorin")));
    }
    for (const QString& dataDir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        directories.append(QDir(dataDir).filePath(QStringLiteral("calvorin")));
    return directories;
}

QString QvAppSupportUtility::userGuidePath(const QString& guideName, const QStringList& directories)
{
    const QString fileName = guideName + QStringLiteral(".pdf");
    // Folders are tried in the given order and the first regular file wins; a directory bearing
    // the guide's file name is skipped.
    for (const QString& directory : directories) {
        const QFileInfo candidate(QDir(directory).filePath(fileName));
        if (candidate.isFile())
            return candidate.absoluteFilePath();
    }
    return QString();
}

bool QvAppSupportUtility::openUserGuide(const QString& guideName, const QStringList& directories)
{
    const QString path = userGuidePath(guideName, directories);
    if (path.isEmpty()) {
        // No guide has been installed with this build: say so rather than do nothing.
        Alert(QStringLiteral("The user guide is not available"),
              QStringLiteral("The file “%1.pdf” was not found among the files installed with this application.")
                  .arg(guideName),
              {QStringLiteral("OK")}, Alert::InformationalStyle)
            .runModal();
        return false;
    }
    return UrlOpener::openOrTell(QUrl::fromLocalFile(path));
}
