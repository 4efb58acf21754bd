#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The program keeps its own files ("settings.cfg", "lastData.dat", "help.htm") in the working
// directory. When that directory has been removed the toolkit reports an empty path; the name
// then stays relative, so that opening it fails instead of landing in the root folder.
QString workingFilePath(const QString &name);

enum class WriteMode {
    Atomic, // through a temporary file only
    InPlaceWhenNeeded, // in place when no temporary file can be made beside the file
};

// Replaces the file at `path` with `bytes` through a temporary file beside it, so that a failed
// write never leaves a half-written file in place of a good one. False when it failed, with the
// system's reason in `reason` when given. With InPlaceWhenNeeded a file in a folder where no new
// file can be made (a shared install) is written in place instead, all bytes checked.
bool replaceFile(const QString &path, const QByteArray &bytes, QString *reason = nullptr,
                 WriteMode mode = WriteMode::Atomic);

// The bytes of `path` when it is a regular file of at most `limit` bytes; nothing otherwise.
// A device, a pipe or a folder is never opened, and no more than `limit` bytes are ever read,
// even from a file that grows meanwhile.
std::optional<QByteArray> readBoundedFile(const QString &path, qint64 limit);
