#pragma once
// Writing a whole file so that it is replaced only once every byte is on disk:
// the bytes go to a temporary file beside it first, and a failed write leaves
// the old file as it was. The folder is synced after the rename, so that a
// power loss after a write that said it was done cannot bring the old file back.

#include "platform/Seam.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

namespace FileWrite {

// False, with the system's reason in `error`, when the file could not be written.
// `replaced` tells whether the file holds the new bytes all the same: true when
// only the sync of its folder failed after the rename.
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr, bool* replaced = nullptr);
// The file made of `pieces`, one after the other.
bool writeWholeFile(const QString& path, const QByteArrayList& pieces, QString* error = nullptr,
                    bool* replaced = nullptr);

} // namespace FileWrite

// Makes what a folder lists durable: the names renamed into it so far are
// found there after a power loss.
class FolderSync {
public:
    virtual ~FolderSync() = default;
    // 0, or the system's errno of the failure.
    virtual int syncFolder(const QString& folder) = 0;

    static int sync(const QString& folder) { return Seam<FolderSync>::current().syncFolder(folder); }
    static FolderSync& production();
};

// For tests: records the folders instead of syncing them, and answers `failure`.
class RecordingFolderSync : public FolderSync {
public:
    RecordingFolderSync() : m_install(this) {}
    int syncFolder(const QString& folder) override
    {
        synced.append(folder);
        return failure;
    }

    QStringList synced;
    int failure = 0;

private:
    ScopedSeam<FolderSync> m_install;
};
