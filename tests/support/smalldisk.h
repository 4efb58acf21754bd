#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

// A file system of its own, a few kilobytes of memory (tmpfs), mounted on `folder` while this
// lives: a write that fills it fails as on a full disk, "No space left on device". Only root
// may mount one; `why()` then says why there is none.
class SmallDisk
{
public:
    SmallDisk(const QString &folder, int kilobytes)
        : path(QFile::encodeName(folder))
    {
        if (geteuid() != 0) {
            problem = QStringLiteral("a file system of its own can be mounted only as root");
            return;
        }
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
        if (::mount("velant-test", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData())
            != 0) {
            problem = QStringLiteral("no tmpfs can be mounted here: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        mounted = true;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(path.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return mounted; }
    QString why() const { return problem; }

private:
    QByteArray path;
    bool mounted = false;
    QString problem;
};
