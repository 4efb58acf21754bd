#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

// One folder for the whole run, which is also the working directory, where the program keeps
// its own files.
inline const QDir &fuzzFolder()
{
    static QTemporaryDir dir;
    static const bool entered = dir.isValid() && QDir::setCurrent(dir.path());
    if (!entered)
        std::abort();
    static const QDir folder(dir.path());
    return folder;
}

inline QString writeInput(const QString &name, const uint8_t *data, size_t size)
{
    const QString path = fuzzFolder().filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}
