/*
 * Builds paths in the working directory and replaces or reads whole files, reporting failure
 * through the return value alone.
 */
#include "workingdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

std::optional<QByteArray> readBoundedFile(const QString &path, qint64 limit)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > limit)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asks for one byte more than allowed, so that a file that grew after the size check is
    // noticed: with a limit of 100, getting 101 bytes means refusal.
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}
