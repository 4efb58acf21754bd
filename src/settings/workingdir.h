#pragma once

#include <QString>

// The program keeps its own files ("settings.cfg", "lastData.dat", "help.htm") in the working
// directory. When that directory has been removed the toolkit reports an empty path; the name
// then stays relative, so that opening it fails instead of landing in the root folder.
QString workingFilePath(const QString &name);

class QByteArray;

// Replaces the file at `path` with `bytes` through a temporary file beside it, so that a failed
// write never leaves a half-written file in place of a good one. False when it failed.
bool replaceFile(const QString &path, const QByteArray &bytes);
