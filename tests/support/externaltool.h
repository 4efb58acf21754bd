#pragma once

#include <QByteArray>
#include <QDebug>
#include <QProcess>
#include <QStringList>

// Runs an outside reader (ffprobe, ImageMagick) and gives its standard output; empty when it
// could not run or failed, with its complaint on the test log.
inline QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAllStandardError();
        return QByteArray();
    }
    return process.readAllStandardOutput();
}
