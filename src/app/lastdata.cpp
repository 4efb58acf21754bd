/*
 * Keeps the last session as five lines of text: two names, the two counts, two colours.
 */
#include "lastdata.h"

#include "settings/textscanner.h"
#include "settings/workingdir.h"

#include <QFile>

QString lastDataFilePath()
{
    return workingFilePath(QStringLiteral("lastData.dat"));
}

bool writeLastData(const LastData &data)
{
    const QByteArray bytes
        = (data.srcName + QLatin1Char('\n') + data.dstName + QLatin1Char('\n')
           + QString::number(data.v) + QLatin1Char(' ') + QString::number(data.h)
           + QLatin1Char('\n') + data.coloreGriglia + QLatin1Char('\n') + data.selectedGridColor)
              .toLocal8Bit();
    return replaceFile(lastDataFilePath(), bytes);
}

bool readLastData(LastData &data)
{
    QFile file(lastDataFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The lines must be read in the order writeLastData puts them.
    TextScanner scanner(file.readAll());
    data.srcName = scanner.line();
    data.dstName = scanner.line();
    // Both counts share the third line, so it gets a scanner of its own: "10 12" gives v 10 and h
    // 12.
    TextScanner counts(scanner.line().toLocal8Bit());
    data.v = counts.wordAsInt();
    data.h = counts.wordAsInt();
    data.coloreGriglia = scanner.line();
    data.selectedGridColor = scanner.line();
    return true;
}

void removeLastData()
{
    QFile::remove(lastDataFilePath());
}
