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

private:
    bool found = false;
    dev_t device = 0;
    ino_t inode = 0;
    QByteArray canonical;
};

// Whether the two names stand for one file.
bool sameFile(const QString &a, const QString &b);

// A file a command reads, and what it is to the user: "source picture", "mesh file".
struct InputFile
{
    QString role;
    QString path;
};

// An output that would replace an input.
struct Overwrite
{
    QString output;
    InputFile input;
};

// The first of `outputs` that is one of `inputs`, with that input; nothing when none is. Each
// name is looked up once, so a series of a thousand pictures costs a thousand lookups.
std::optional<Overwrite> findOverwrite(const QStringList &outputs, const QList<InputFile> &inputs);
