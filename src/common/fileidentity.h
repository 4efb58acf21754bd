#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <sys/types.h>

// Which file a name stands for: the device and inode it reaches once links are followed, or,
// for a name that reaches no file yet, the canonical path it would be created under (its
// nearest existing folder resolved, the rest as written). "a.bmp", "./a.bmp", "/d/a.bmp", a link
// to it and a hard link of it are one file.
class FileIdentity
{
public:
    explicit FileIdentity(const QString &path);

    bool sameAs(const FileIdentity &other) const;
    bool exists() const { return found; }

private:
    bool found = false;
    dev_t device = 0;
    ino_t inode = 0;
    QByteArray canonical;
};

bool sameFile(const QString &a, const QString &b);

// A file a command reads, and what it is to the user: "source picture", "mesh file".
struct InputFile
{
    QString role;
    QString path;
};

// Finds which of `inputs` writing each of `outputs` would replace: the first such pair, the
// output first. Each name is looked at once, so a series of a thousand pictures costs a
// thousand lookups.
struct Overwrite
{
    QString output;
    InputFile input;
};
std::optional<Overwrite> findOverwrite(const QStringList &outputs, const QList<InputFile> &inputs);
