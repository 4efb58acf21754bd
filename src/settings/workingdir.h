#pragma once

#include <QString>

// The program keeps its own files ("settings.cfg", "lastData.dat", "help.htm") in the working
// directory. When that directory has been removed the toolkit reports an empty path; the name
// then stays relative, so that opening it fails instead of landing in the root folder.
QString workingFilePath(const QString &name);
