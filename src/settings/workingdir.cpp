#include "workingdir.h"

#include <QDir>
#include <QSaveFile>

QString workingFilePath(const QString &name)
{
    const QString dir = QDir::currentPath();
    return dir.isEmpty() ? name : dir + QLatin1Char('/') + name;
}

bool replaceFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // commit() does not notice a failure of the last buffered write: flush and check first.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
