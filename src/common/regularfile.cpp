#include "regularfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString notRegular = QStringLiteral("is not a regular file");

QString systemReason(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

std::optional<QString> readableFileProblem(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return QStringLiteral("does not exist");
    struct stat info;
    if (::stat(name.constData(), &info) != 0)
        return errno == ENOENT ? QStringLiteral("does not exist") : systemReason(errno);
    if (!S_ISREG(info.st_mode))
        return notRegular;
    return std::nullopt;
}

bool openRegularFile(QFile &file, QString *problem)
{
    const auto refuse = [problem](const QString &reason) {
        if (problem)
            *problem = reason;
        return false;
    };
    const QByteArray name = QFile::encodeName(file.fileName());
    if (name.isEmpty())
        return refuse(QStringLiteral("does not exist"));
    // O_NONBLOCK: opening a FIFO for reading returns at once instead of waiting for a writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        // A socket cannot be opened at all: it is still no file, rather than "No such device".
        struct stat info;
        if (::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode))
            return refuse(notRegular);
        return refuse(systemReason(code));
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return refuse(notRegular);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(file.errorString());
    }
    return true;
}

std::optional<QString> outputNodeProblem(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    // A name that reaches nothing (missing, or a dangling link) is made as it is today.
    if (name.isEmpty() || ::stat(name.constData(), &info) != 0)
        return std::nullopt;
    if (!S_ISREG(info.st_mode))
        return notRegular;
    return std::nullopt;
}

std::optional<QString> outputFolderProblem(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (name.isEmpty() || ::stat(name.constData(), &info) != 0)
        return std::nullopt;
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("is not a folder");
    return std::nullopt;
}
