#pragma once

#include <QFile>
#include <QString>

#include <optional>

// The program reads and writes files of its own only: a FIFO would block an open for ever, a
// device would be read without end or replaced by a rename, a folder is no file at all. Every
// reader and writer asks here first.

// Why `path` cannot be read as a file: "does not exist", "is not a regular file"; nothing when it
// is a regular file or a link to one.
std::optional<QString> readableFileProblem(const QString &path);
inline bool isRegularFile(const QString &path)
{
    return !readableFileProblem(path);
}

// Opens `file` (named already) for reading when it is a regular file, without ever waiting on
// what it is: the name is opened without blocking and looked at through the descriptor, so that
// a FIFO put in place meanwhile is refused too. False, with the reason, otherwise.
bool openRegularFile(QFile &file, QString *problem = nullptr);

// An output that exists and is neither a regular file nor a link to one (a device, a FIFO, a
// socket, a folder, or a link to one of these) must not be written or renamed over: "is not a
// regular file". A missing name, a dangling link and a regular file are nothing to refuse.
std::optional<QString> outputNodeProblem(const QString &path);

// The same for an output that is a folder of its own (a series, a folder of PNG pictures): a
// folder there is fine, anything else but a missing name is refused ("is not a folder").
std::optional<QString> outputFolderProblem(const QString &path);
