#include "workingdir.h"

#include "common/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace {
QString &ownFolder()
{
    static QString folder;
    return folder;
}
} // namespace

QString workingFilePath(const QString &name)
{
    const QString dir = ownFolder().isEmpty() ? QDir::currentPath() : ownFolder();
    return dir.isEmpty() ? name : dir + QLatin1Char('/') + name;
}

void setOwnFilesFolder(const QString &folder)
{
    ownFolder() = folder;
}

QString ownFilesFolder()
{
    return ownFolder();
}

QString userDataFolder(const QString &xdgDataHome, const QString &home)
{
    const auto absolute = [](const QString &path) { return path.startsWith(QLatin1Char('/')); };
    QString base;
    if (absolute(xdgDataHome))
        base = xdgDataHome;
    else if (absolute(home))
        base = home + QLatin1String("/.local/share");
    else
        return QString();
    return QDir::cleanPath(base + QLatin1String("/velant"));
}

bool makeOwnFilesFolder(const QString &folder, QString *reason)
{
    errno = 0;
    if (!QFileInfo::exists(folder) && QDir().mkpath(QFileInfo(folder).absolutePath()))
        QDir().mkdir(folder,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const int code = errno;
    // Made here or before, perhaps by another start of the program meanwhile.
    if (QFileInfo(folder).isDir())
        return true;
    if (reason) {
        if (QFileInfo::exists(folder))
            *reason = QStringLiteral("it is not a folder");
        else
            *reason = code ? QString::fromLocal8Bit(std::strerror(code))
                           : QStringLiteral("it cannot be made");
    }
    return false;
}

bool replaceFile(const QString &path, const QByteArray &bytes, QString *reason, WriteMode mode)
{
    // The temporary file would be renamed over a device or a FIFO (a link's target included).
    if (const std::optional<QString> node = outputNodeProblem(path)) {
        if (reason)
            *reason = QStringLiteral("it ") + *node;
        return false;
    }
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
    QFile file(path);
    if (!openRegularFile(file) || file.size() > limit)
        return std::nullopt;
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}
