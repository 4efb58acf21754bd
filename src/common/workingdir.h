#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The program keeps its own files ("settings.cfg", "lastData.dat", "help.htm") in the working
// directory, or in the folder set with setOwnFilesFolder. When the working directory has been
// removed the toolkit reports an empty path; the name then stays relative, so that opening it
// fails instead of landing in the root folder.
QString workingFilePath(const QString &name);

// Started from the application menu, the program keeps its files in a folder of its own: a menu
// starts it wherever the desktop likes, often the home folder. Empty (the default): the working
// directory, looked up at each call, as from a terminal.
void setOwnFilesFolder(const QString &folder);
QString ownFilesFolder();

// The program's own folder under the user's data folder: "velant" in `xdgDataHome`, or in
// `home`/.local/share when `xdgDataHome` is empty or relative (relative values are to be ignored,
// as the base directory rules say). Empty when neither is an absolute path.
QString userDataFolder(const QString &xdgDataHome, const QString &home);

// Makes `folder`, and the folders above it, when missing: the last one readable by the user only,
// as it keeps the names of the user's pictures. False, with the reason, when there is no folder
// there afterwards.
bool makeOwnFilesFolder(const QString &folder, QString *reason = nullptr);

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
