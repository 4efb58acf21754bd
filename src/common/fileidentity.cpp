/*
 * Decides whether two names reach one file, and finds the first output that would land on an
 * input. The constructor does all the file system work: stat() for names that exist, a canonical
 * path for the rest. sameAs() then only compares stored values, so an identity describes the
 * moment it was made and does not follow later changes on disk.
 */
#include "fileidentity.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <sys/stat.h>

namespace {

QByteArray realPath(const QByteArray &path)
{
    char *resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return QByteArray();
    QByteArray result(resolved);
    std::free(resolved);
    return result;
}

// The canonical path a file that does not exist yet would get: the nearest folder on its way
// that exists, resolved, and the rest of the name as written.
QByteArray futurePath(const QByteArray &path)
{
    // For "out/new/a.bmp" with only "out" there, parts move from head to rest until head is "out";
    // resolved as "/d/out", it gives "/d/out/new/a.bmp".
    QByteArray head = path;
    QByteArray rest;
    while (true) {
        const qsizetype slash = head.lastIndexOf('/');
        if (slash < 0) {
            rest = head + (rest.isEmpty() ? QByteArray() : '/' + rest);
            head = ".";
        } else {
            const QByteArray last = head.mid(slash + 1);
            rest = last + (rest.isEmpty() ? QByteArray() : '/' + rest);
            head = slash == 0 ? QByteArray("/") : head.left(slash);
        }
        const QByteArray resolved = realPath(head);
        if (!resolved.isEmpty()) {
            const QString cleaned = QDir::cleanPath(QFile::decodeName(rest));
            return resolved + (resolved.endsWith('/') ? "" : "/") + QFile::encodeName(cleaned);
        }
        // Neither of these gets any shorter, so the loop would not end.
        if (head == "." || head == "/")
            return QByteArray();
    }
}

} // namespace

FileIdentity::FileIdentity(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return;
    struct stat info;
    if (::stat(name.constData(), &info) == 0) {
        found = true;
        device = info.st_dev;
        inode = info.st_ino;
        canonical = realPath(name);
    } else {
        canonical = futurePath(name);
    }
}

bool FileIdentity::sameAs(const FileIdentity &other) const
{
    // Hard links have different canonical paths, so the inode decides when both files exist.
    if (found && other.found)
        return device == other.device && inode == other.inode;
    // An empty path comes from an empty name or a failed lookup and matches nothing, not even
    // another empty one.
    return !canonical.isEmpty() && canonical == other.canonical;
}

bool sameFile(const QString &a, const QString &b)
{
    return FileIdentity(a).sameAs(FileIdentity(b));
}

std::optional<Overwrite> findOverwrite(const QStringList &outputs, const QList<InputFile> &inputs)
{
    QList<FileIdentity> identities;
    for (const InputFile &input : inputs)
        identities << FileIdentity(input.path);
    for (const QString &output : outputs) {
        const FileIdentity written(output);
        for (qsizetype i = 0; i < inputs.size(); ++i) {
            if (written.sameAs(identities.at(i)))
                return Overwrite {output, inputs.at(i)};
        }
    }
    return std::nullopt;
}
