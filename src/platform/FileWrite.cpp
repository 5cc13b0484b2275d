#include "platform/FileWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The system's own reason for errno `code`, as the user's alert shows it.
QString reasonFor(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Every byte of `bytes` to `fd`. A short write says nothing of why the disk stopped taking
// bytes, so the loop goes on until the system refuses with a reason (a full disk, a quota,
// the largest file allowed) and keeps that reason in `code`.
bool writeAll(int fd, const QByteArray& bytes, int* code)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            *code = errno;
            return false;
        }
        if (written == 0) {
            *code = ENOSPC;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// 0 once what `fd` refers to is on disk, or the errno of the failure. A file system that
// cannot sync (EINVAL) or takes no writes (EROFS) has nothing more to put on disk.
int syncToDisk(int fd)
{
    if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS)
        return 0;
    return errno;
}

// The folder that holds the file the rename put in place: a link is followed
// to its target, as the save followed it.
QString folderOfWrittenFile(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    return QFileInfo(target.isEmpty() ? path : target).absolutePath();
}

class SystemFolderSync : public FolderSync {
public:
    int syncFolder(const QString& folder) override
    {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A folder the user may write into but not list cannot be opened to be
        // synced; the file itself is written and synced, so the save stands.
        if (fd < 0)
            return errno == EACCES ? 0 : errno;
        const int code = syncToDisk(fd);
        ::close(fd);
        return code;
    }
};

} // namespace

FolderSync& FolderSync::production()
{
    static SystemFolderSync sync;
    return sync;
}

bool FileWrite::writeWholeFile(const QString& path, const QByteArray& bytes, QString* error, bool* replaced)
{
    return writeWholeFile(path, QByteArrayList{bytes}, error, replaced);
}

bool FileWrite::writeWholeFile(const QString& path, const QByteArrayList& pieces, QString* error, bool* replaced)
{
    if (replaced)
        *replaced = false;
    // The bytes go to the file straight from the caller's buffers, with no copy of them left
    // in one of the file's own.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    int code = 0;
    bool written = true;
    for (qsizetype i = 0; written && i < pieces.size(); ++i)
        written = writeAll(file.handle(), pieces[i], &code);
    // Some file systems report a full disk or quota only when the bytes are flushed.
    if (written && (code = syncToDisk(file.handle())) != 0)
        written = false;
    if (!written) {
        file.cancelWriting();
        if (error)
            *error = reasonFor(code);
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (replaced)
        *replaced = true;
    // Until the folder is on disk, a power loss can undo the rename.
    code = FolderSync::sync(folderOfWrittenFile(path));
    if (code != 0) {
        if (error)
            *error = reasonFor(code);
        return false;
    }
    return true;
}
