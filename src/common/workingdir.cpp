#include "workingdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

QString workingFilePath(const QString &name)
{
    const QString dir = QDir::currentPath();
    return dir.isEmpty() ? name : dir + QLatin1Char('/') + name;
}

bool replaceFile(const QString &path, const QByteArray &bytes, QString *reason, WriteMode mode)
{
    QSaveFile file(path);
    // Only where the temporary file is refused for want of permission does Qt write in place.
    file.setDirectWriteFallback(mode == WriteMode::InPlaceWhenNeeded);
    // Qt reports a write cut short by a full disk as "Unknown error": the failing call's errno
    // still names the cause.
    const auto fail = [&] {
        const int code = errno;
        if (reason)
            *reason = code ? QString::fromLocal8Bit(std::strerror(code)) : file.errorString();
        file.cancelWriting();
        return false;
    };
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return fail();
    // commit() does not notice a failure of the last buffered write: flush and check first.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return fail();
    if (!file.commit()) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    return true;
}

std::optional<QByteArray> readBoundedFile(const QString &path, qint64 limit)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > limit)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}
