/*
 * Names the hidden temporaries of running jobs and clears away those left by processes that have
 * ended. The process number is written into each name, and both cleaners read it back with a
 * pattern and ask processGone before they touch the entry. The naming functions and the patterns
 * must therefore change together. The cleaners skip what they cannot match or remove, and count
 * what is really gone.
 */
#include "temporaries.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <limits>
#include <unistd.h>

namespace {

const QString marker = QStringLiteral(".velant-");

bool removeOrphan(const QFileInfo &entry)
{
    // isFile and isDir follow a link to its target, so links are turned away first.
    if (entry.isSymLink())
        return false;
    if (entry.isFile())
        return QFile::remove(entry.filePath());
    if (!entry.isDir())
        return false;
    QDir folder(entry.filePath());
    const QFileInfoList inside = folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                      | QDir::NoDotAndDotDot);
    // The whole folder is looked through before anything is deleted, so one with a subfolder or a
    // link in it stays whole.
    for (const QFileInfo &file : inside) {
        if (file.isSymLink() || !file.isFile())
            return false;
    }
    for (const QFileInfo &file : inside)
        QFile::remove(file.filePath());
    return QDir().rmdir(entry.filePath());
}

} // namespace

bool processGone(qint64 pid)
{
    // To kill, 0 and negative numbers mean groups of processes. Ten digits can also exceed pid_t:
    // 9999999999 would be cut to another number, so it counts as not gone.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    // EPERM: it exists, under another user.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

QString temporaryTemplate(const QString &finalPath)
{
    const QFileInfo target(finalPath);
    return target.path() + QStringLiteral("/.") + target.fileName() + marker
        + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-XXXXXX");
}

int removeStaleTemporaries(const QString &folder, qint64 ageSeconds)
{
    static const QRegularExpression name(
        QStringLiteral("^\\..+\\.velant-(\\d{1,10})-[A-Za-z0-9]{6}$"));
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-ageSeconds);
    int removed = 0;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        {QStringLiteral(".*") + marker + QStringLiteral("*")},
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QRegularExpressionMatch match = name.match(entry.fileName());
        if (!match.hasMatch() || (ageSeconds > 0 && entry.lastModified().toUTC() > cutoff)
            || !processGone(match.captured(1).toLongLong()))
            continue;
        if (removeOrphan(entry))
            ++removed;
    }
    return removed;
}

QString unfinishedSeriesFolder(const QString &seriesFolder, const QString &fileName)
{
    return seriesFolder + QStringLiteral("/.unfinished-") + fileName + QLatin1Char('-')
        + QString::number(QCoreApplication::applicationPid());
}

int removeOrphanedSeriesStaging(const QString &seriesFolder)
{
    static const QRegularExpression name(QStringLiteral("^\\.unfinished-.+-(\\d{1,10})$"));
    int removed = 0;
    // Links are left out, as removeRecursively deletes all a folder holds, subfolders too.
    const QFileInfoList entries
        = QDir(seriesFolder)
              .entryInfoList({QStringLiteral(".unfinished-*")},
                             QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        const QRegularExpressionMatch match = name.match(entry.fileName());
        if (match.hasMatch() && processGone(match.captured(1).toLongLong())
            && QDir(entry.filePath()).removeRecursively())
            ++removed;
    }
    return removed;
}
