// Writing a whole file: the folder that holds it is synced once the new file
// is in place, and a failure anywhere on the way is a failed write.
#include "platform/FileWrite.h"

#include "common/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Returns the marker "<missing>" when the file cannot be opened, so a missing file never matches
// expected contents, even empty ones.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Notes what the file named `watched` holds at the moment its folder is synced.
class WitnessFolderSync : public RecordingFolderSync {
public:
    // Reads the watched file before passing the call on, so `seen` shows what the file held at the
    // moment of the sync, not after the write returns.
    int syncFolder(const QString& folder) override
    {
        seen.append(contentsOf(watched));
        return RecordingFolderSync::syncFolder(folder);
    }

    QString watched;
    QByteArrayList seen;
};

} // namespace

TEST(FileWrite, SyncsTheFolderOfTheReplacedFileAfterTheRename)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("real")));
    // Canonical, so it compares equal to the resolved folder the write is expected to report as
    // synced.
    const QString real = QDir(dir.filePath(QStringLiteral("real"))).canonicalPath();
    const QString target = real + QStringLiteral("/book");
    // Starts with "old", so the first two cases replace an existing file rather than create one.
    ASSERT_TRUE(FileWrite::writeWholeFile(target, QByteArray("old")));
    // A link elsewhere: the rename happens beside the file it points to.
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, link));

    const struct {
        const char* name;
        QString path;
        QString folder;
    } cases[] = {
        {"the file", target, real},
        {"a link to it", link, real},
        {"a new file", dir.filePath(QStringLiteral("new")), QDir(dir.path()).canonicalPath()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh witness per case keeps `synced` and `seen` to this case's single sync.
        WitnessFolderSync sync;
        sync.watched = c.path;
        // Joins the two pieces passed as a list, e.g. "new for " + "the file" gives "new for the
        // file".
        const QByteArray bytes = QByteArray("new for ") + c.name;
        QString error;
        bool replaced = false;
        EXPECT_TRUE(FileWrite::writeWholeFile(c.path, QByteArrayList{"new for ", c.name}, &error, &replaced))
            << error.toStdString();
        EXPECT_TRUE(replaced);
        EXPECT_EQ(sync.synced, QStringList{c.folder});
        // Finding the new bytes already there shows the folder was synced after the rename, not
        // before.
        EXPECT_EQ(sync.seen, QByteArrayList{bytes}) << "synced once the new file is in place";
    }
    // Writing through the link replaced the file it points to and left the link itself in place.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST(FileWrite, AFailureToSyncTheFolderFailsTheWrite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("book"));
    RecordingFolderSync sync;
    // Makes the folder sync report EIO; the write must turn that code into its error text.
    sync.failure = EIO;

    QString error;
    bool replaced = false;
    EXPECT_FALSE(FileWrite::writeWholeFile(path, QByteArray("new"), &error, &replaced));
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EIO)));
    EXPECT_TRUE(replaced) << "the rename was done; only its folder may not be on disk";
    EXPECT_EQ(contentsOf(path), "new");

    // A write that fails before the rename leaves the old file and syncs nothing.
    sync.synced.clear();
    // Clears the sync failure, so only the size limit can fail this write.
    sync.failure = 0;
    // A 2-byte limit makes writing the 6 bytes of "longer" fail with EFBIG before any rename.
    withFileSizeLimit(2, [&] { EXPECT_FALSE(FileWrite::writeWholeFile(path, QByteArray("longer"), &error, &replaced)); });
    EXPECT_FALSE(replaced);
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_TRUE(sync.synced.isEmpty());
    EXPECT_EQ(contentsOf(path), "new");
}

TEST(FileWrite, TheSystemSyncsAFolderOrSaysWhyNot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FolderSync& system = FolderSync::production();
    // Success is 0; otherwise the errno value: ENOENT for a missing path, ENOTDIR for a file.
    EXPECT_EQ(system.syncFolder(dir.path()), 0);
    EXPECT_EQ(system.syncFolder(dir.filePath(QStringLiteral("missing"))), ENOENT);
    ASSERT_TRUE(FileWrite::writeWholeFile(dir.filePath(QStringLiteral("file")), QByteArray("x")));
    EXPECT_EQ(system.syncFolder(dir.filePath(QStringLiteral("file"))), ENOTDIR);
}

TEST(FileWrite, AFolderThatCannotBeListedStillTakesTheSave)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser lists every folder";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("file"));
    // Write and search but no read: the folder cannot be listed, yet files can still be created in
    // it.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::WriteOwner | QFile::ExeOwner));
    // Gives read back on exit so the temporary folder can be removed.
    const auto restore = qScopeGuard([&] { QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    QString error;
    EXPECT_TRUE(FileWrite::writeWholeFile(path, QByteArray("new"), &error)) << error.toStdString();
}
