#include "workingdir.h"

#include <QDir>

QString workingFilePath(const QString &name)
{
    const QString dir = QDir::currentPath();
    return dir.isEmpty() ? name : dir + QLatin1Char('/') + name;
}
