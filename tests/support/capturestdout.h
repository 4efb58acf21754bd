#pragma once

#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

// What `run` prints on standard output, which is sent to a temporary file meanwhile.
template<typename Run> QByteArray captureStdout(Run run)
{
    QTemporaryFile file;
    if (!file.open())
        return "cannot capture standard output";
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(file.handle(), STDOUT_FILENO);
    run();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    file.seek(0);
    return file.readAll();
}
