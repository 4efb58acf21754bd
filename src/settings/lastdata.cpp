/*
 * Saves the last picture pair, the mesh counts and the colours as five lines of text in the local
 * encoding, and reads them back. The writer puts each string through storableLine before it builds
 * the bytes, and the reader takes the lines in the same order, so the two must change together. A
 * refused string also removes the file that was there.
 */
#include "lastdata.h"

#include "common/textscanner.h"
#include "common/workingdir.h"

#include <QFile>

#include <utility>

namespace {

// Two paths and three short lines.
constexpr qint64 lastDataLimit = 16 * 1024;

} // namespace

QString lastDataFilePath()
{
    return workingFilePath(QStringLiteral("lastData.dat"));
}

bool storableLine(const QString &text)
{
    // The round trip through the local encoding finds characters it would replace: where that
    // encoding is Latin-1, a Cyrillic letter comes back as a question mark and the texts differ.
    return !text.contains(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\r'))
        && QString::fromLocal8Bit(text.toLocal8Bit()) == text;
}

bool writeLastData(const LastData &data, QString *problem)
{
    const std::pair<const QString *, const char *> fields[] {
        {&data.srcName, "the source picture's name"},
        {&data.dstName, "the destination picture's name"},
        {&data.mesh.gridColour, "the line colour"},
        {&data.mesh.selectedColour, "the selection colour"}};
    for (const auto &[text, what] : fields) {
        if (!storableLine(*text)) {
            removeLastData();
            if (problem)
                *problem = QStringLiteral("%1 does not fit on one line").arg(QLatin1String(what));
            return false;
        }
    }
    // With v 8 and h 6 the third line is "8 6".
    const QByteArray bytes = (data.srcName + QLatin1Char('\n') + data.dstName + QLatin1Char('\n')
                              + QString::number(data.mesh.v) + QLatin1Char(' ')
                              + QString::number(data.mesh.h) + QLatin1Char('\n')
                              + data.mesh.gridColour + QLatin1Char('\n') + data.mesh.selectedColour)
                                 .toLocal8Bit();
    return replaceFile(lastDataFilePath(), bytes, problem, WriteMode::InPlaceWhenNeeded);
}

bool readLastData(LastData &data)
{
    const std::optional<QByteArray> bytes = readBoundedFile(lastDataFilePath(), lastDataLimit);
    if (!bytes)
        return false;
    TextScanner scanner(*bytes);
    // Everything is read into a local first: a refused file returns before the assignment at the
    // end, so the caller's data stays as it was.
    LastData read;
    read.srcName = scanner.line();
    read.dstName = scanner.line();
    // As a stream reads two numbers: once one is not a number, both that and the next are 0.
    const QString counts = scanner.line();
    TextScanner numbers(counts.toLocal8Bit());
    if (numbers.integer(read.mesh.v))
        numbers.integer(read.mesh.h);
    read.mesh.gridColour = scanner.line();
    read.mesh.selectedColour = scanner.line();
    const QString *lines[] {&read.srcName, &read.dstName, &counts, &read.mesh.gridColour,
                            &read.mesh.selectedColour};
    for (const QString *text : lines) {
        if (text->endsWith(QLatin1Char('\r')))
            return false;
    }
    data = read;
    return true;
}

void removeLastData()
{
    QFile::remove(lastDataFilePath());
}
