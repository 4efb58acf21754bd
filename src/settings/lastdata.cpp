#include "lastdata.h"

#include "common/textscanner.h"
#include "common/workingdir.h"

#include <QFile>

namespace {

// Two paths and three short lines.
constexpr qint64 lastDataLimit = 16 * 1024;

} // namespace

QString lastDataFilePath()
{
    return workingFilePath(QStringLiteral("lastData.dat"));
}

bool writeLastData(const LastData &data)
{
    // One value a line: a name with a line end would read back as another pair. Such a pair is
    // not remembered, and neither is the one before it, which is no longer the last.
    for (const QString *text :
         {&data.srcName, &data.dstName, &data.mesh.gridColour, &data.mesh.selectedColour}) {
        if (text->contains(QLatin1Char('\n')) || text->contains(QLatin1Char('\r'))) {
            removeLastData();
            return false;
        }
    }
    const QByteArray bytes = (data.srcName + QLatin1Char('\n') + data.dstName + QLatin1Char('\n')
                              + QString::number(data.mesh.v) + QLatin1Char(' ')
                              + QString::number(data.mesh.h) + QLatin1Char('\n')
                              + data.mesh.gridColour + QLatin1Char('\n') + data.mesh.selectedColour)
                                 .toLocal8Bit();
    return replaceFile(lastDataFilePath(), bytes, nullptr, WriteMode::InPlaceWhenNeeded);
}

bool readLastData(LastData &data)
{
    const std::optional<QByteArray> bytes = readBoundedFile(lastDataFilePath(), lastDataLimit);
    if (!bytes)
        return false;
    TextScanner scanner(*bytes);
    data.srcName = scanner.line();
    data.dstName = scanner.line();
    // As a stream reads two numbers: once one is not a number, both that and the next are 0.
    TextScanner counts(scanner.line().toLocal8Bit());
    data.mesh = MeshPair();
    if (counts.integer(data.mesh.v))
        counts.integer(data.mesh.h);
    data.mesh.gridColour = scanner.line();
    data.mesh.selectedColour = scanner.line();
    return true;
}

void removeLastData()
{
    QFile::remove(lastDataFilePath());
}
