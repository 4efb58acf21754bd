/*
 * Keeps the last session in three files side by side: a short text record, the mesh points and the
 * matching pairs. The record dates the other two, which are refused when they are older than it,
 * so a save has to write the record first. The points are also matched against the line counts
 * already in the caller's pair, so a restore has to read the record first. Each reader works on
 * local values and hands them over only once every check has passed.
 */
#include "lastdata.h"

#include "common/textscanner.h"
#include "common/workingdir.h"
#include "mesh/meshfile.h"
#include "mesh/meshrules.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

// Two paths and three short lines.
constexpr qint64 lastDataLimit = 16 * 1024;

// The optional sixth line: the size the pair was fitted to and each picture's fit.
QString fitLine(const LastData &data)
{
    if (data.srcFit == PictureFit::None && data.dstFit == PictureFit::None)
        return QString();
    // The leading line feed ends the selection colour's line, which the writer leaves open. The
    // line holds four words, or eight or twelve when one or two pictures are aligned.
    QString line = QStringLiteral("\n%1 %2 %3 %4")
                       .arg(data.fittedSize.width())
                       .arg(data.fittedSize.height())
                       .arg(pictureFitName(data.srcFit), pictureFitName(data.dstFit));
    for (const auto &[fit, alignment] : {std::pair {data.srcFit, &data.srcAlignment},
                                         std::pair {data.dstFit, &data.dstAlignment}}) {
        if (fit != PictureFit::Align)
            continue;
        // Enough digits that the picture comes back moved exactly as it was.
        for (double number : alignmentNumbers(*alignment))
            line += QLatin1Char(' ') + QString::number(number, 'g', 17);
    }
    return line;
}

// Starts from "no fit" and fills `data` only after the last check, so a malformed line leaves the
// pair unfitted, not half fitted.
void readFitLine(const QString &line, LastData &data)
{
    data.srcFit = data.dstFit = PictureFit::None;
    data.fittedSize = QSize();
    data.srcAlignment = data.dstAlignment = QTransform();
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A record of five lines gives an empty line here and ends as no fit.
    if (words.size() < 4)
        return;
    bool wide = false;
    bool high = false;
    const QSize size(words.at(0).toInt(&wide), words.at(1).toInt(&high));
    const std::optional<PictureFit> src = pictureFitNamed(words.at(2));
    const std::optional<PictureFit> dst = pictureFitNamed(words.at(3));
    // The fitted pictures are held in memory: a size no picture may have is no fit.
    if (!wide || !high || size.width() < 3 || size.height() < 3 || size.width() > 65535
        || size.height() > 65535 || !src || !dst)
        return;
    // Each aligned picture's four numbers follow, and nothing else.
    QTransform alignments[2];
    // One position serves both pictures. With both aligned, the source takes words 4 to 7 and the
    // destination 8 to 11; with only the destination aligned, it takes 4 to 7 itself.
    int next = 4;
    for (const auto &[fit, alignment] :
         {std::pair {*src, &alignments[0]}, std::pair {*dst, &alignments[1]}}) {
        if (fit != PictureFit::Align)
            continue;
        QList<double> numbers;
        for (; next < words.size() && numbers.size() < 4; ++next) {
            bool ok = false;
            numbers << words.at(next).toDouble(&ok);
            if (!ok)
                return;
        }
        // A line that breaks off early gives fewer than four numbers here, and alignmentFrom
        // decides on the shorter list.
        const std::optional<QTransform> read = alignmentFrom(numbers);
        if (!read)
            return;
        *alignment = *read;
    }
    if (next != words.size())
        return;
    data.fittedSize = size;
    data.srcFit = *src;
    data.dstFit = *dst;
    data.srcAlignment = alignments[0];
    data.dstAlignment = alignments[1];
}

} // namespace

QString lastDataFilePath()
{
    return workingFilePath(QStringLiteral("lastData.dat"));
}

bool storableLine(const QString &text)
{
    // The round trip uses the same local encoding as the file. A character it lacks comes back as
    // a substitute, so the comparison fails. An empty text passes.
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
    // All four texts are tested before anything is written, because a line feed inside one would
    // shift every line after it when the record is read.
    for (const auto &[text, what] : fields) {
        if (!storableLine(*text)) {
            // The points and pairs have to go as well: with no record to be older than, the
            // leftovers of the earlier pictures would pass the age test of their readers.
            removeLastData();
            if (problem)
                *problem = QStringLiteral("%1 does not fit on one line").arg(QLatin1String(what));
            return false;
        }
    }
    // The vertical count comes first on the third line: 7 vertical and 5 horizontal lines are
    // written as "7 5". The reader relies on that order.
    const QByteArray bytes
        = (data.srcName + QLatin1Char('\n') + data.dstName + QLatin1Char('\n')
           + QString::number(data.mesh.v) + QLatin1Char(' ') + QString::number(data.mesh.h)
           + QLatin1Char('\n') + data.mesh.gridColour + QLatin1Char('\n') + data.mesh.selectedColour
           + fitLine(data))
              .toLocal8Bit();
    return replaceFile(lastDataFilePath(), bytes, problem, WriteMode::InPlaceWhenNeeded);
}

bool readLastData(LastData &data)
{
    const std::optional<QByteArray> bytes = readBoundedFile(lastDataFilePath(), lastDataLimit);
    if (!bytes)
        return false;
    TextScanner scanner(*bytes);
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
    // The counts are tested as text, since the numbers read from them no longer show a carriage
    // return.
    const QString *lines[] {&read.srcName, &read.dstName, &counts, &read.mesh.gridColour,
                            &read.mesh.selectedColour};
    for (const QString *text : lines) {
        if (text->endsWith(QLatin1Char('\r')))
            return false;
    }
    // A bad sixth line costs only the fit; the names, counts and colours are still restored.
    readFitLine(scanner.line(), read);
    data = read;
    return true;
}

void removeLastData()
{
    QFile::remove(lastDataFilePath());
    forgetLastPoints();
}

void forgetLastPoints()
{
    // The results are ignored: removing a file that is not there just returns false.
    QFile::remove(lastPointsFilePath());
    QFile::remove(lastPairsFilePath());
}

QString lastPointsFilePath()
{
    return workingFilePath(QStringLiteral("lastData.msh"));
}

bool writeLastPoints(const MeshPair &pair, const QSize &size)
{
    // Only a pair with both counts at zero has no mesh. One with 3 vertical lines and no
    // horizontal ones is still written.
    if (pair.v == 0 && pair.h == 0) {
        QFile::remove(lastPointsFilePath());
        return true;
    }
    // The selection colour is cleared in a copy, so the caller's pair keeps it. readLastPoints
    // takes no colour from this file.
    MeshPair kept = pair;
    kept.selectedColour.clear();
    // A failed write keeps the earlier file: it holds the points of this pair as they were a step
    // before, or, older than "lastData.dat", is passed over at the next start.
    return writeMeshFile(lastPointsFilePath(), {size.width(), size.height(), kept});
}

// `pair` must come in with the counts of the record; they are compared with the file's and then
// used to check its points.
bool readLastPoints(const QSize &size, MeshPair &pair, bool *folded)
{
    const QFileInfo points(lastPointsFilePath());
    const QFileInfo data(lastDataFilePath());
    // Equal times are accepted, so points written within the same clock step as the record still
    // count as its own.
    if (!points.isFile() || (data.exists() && points.lastModified() < data.lastModified()))
        return false;
    MeshFile file;
    if (!readMeshFile(points.filePath(), size, file) || file.pair.v != pair.v
        || file.pair.h != pair.h)
        return false;
    // A result of 0 or more is the index of a point that breaks the rule. `folded` is set to true
    // here and is not cleared on other paths, so the caller has to start it as false.
    if (firstFailingPoint(file.pair.src, pair.v, pair.h, size) >= 0
        || firstFailingPoint(file.pair.dst, pair.v, pair.h, size) >= 0) {
        if (folded)
            *folded = true;
        return false;
    }
    pair.src = file.pair.src;
    pair.dst = file.pair.dst;
    return true;
}

QString lastPairsFilePath()
{
    return workingFilePath(QStringLiteral("lastData.pairs"));
}

bool writeLastPairs(const FeaturePairs &pairs, const QSize &size)
{
    QString text = QStringLiteral("%1 %2 %3\n")
                       .arg(QLatin1String(lastPairsHeader))
                       .arg(size.width())
                       .arg(size.height());
    // The text already holds its header line, so this count, not the text's length, tells whether
    // there is a pair to keep.
    int kept = 0;
    for (const FeaturePair &pair : pairs) {
        // Both ends are dereferenced below, so a pair with an end still open has to be skipped
        // first.
        if (!pair.complete())
            continue;
        // Enough digits that a pair comes back exactly as it was placed.
        text += QStringLiteral("%1 %2 %3 %4\n")
                    .arg(pair.src->x(), 0, 'g', 17)
                    .arg(pair.src->y(), 0, 'g', 17)
                    .arg(pair.dst->x(), 0, 'g', 17)
                    .arg(pair.dst->y(), 0, 'g', 17);
        ++kept;
    }
    if (kept == 0) {
        QFile::remove(lastPairsFilePath());
        return true;
    }
    return replaceFile(lastPairsFilePath(), text.toUtf8());
}

bool readLastPairs(const QSize &size, FeaturePairs &pairs)
{
    const QFileInfo file(lastPairsFilePath());
    const QFileInfo data(lastDataFilePath());
    if (!file.isFile() || (data.exists() && file.lastModified() < data.lastModified()))
        return false;
    const std::optional<QByteArray> bytes = readBoundedFile(file.filePath(), 4 << 20);
    if (!bytes)
        return false;
    // The first line names the size of the pictures the pairs were placed on.
    const QByteArray first = bytes->left(bytes->indexOf('\n')).trimmed();
    // The whole first line is rebuilt and compared. For pictures of 640 by 480 it must end in "640
    // 480"; pairs placed on 800 by 600 are refused.
    const QByteArray expected = QStringLiteral("%1 %2 %3")
                                    .arg(QLatin1String(lastPairsHeader))
                                    .arg(size.width())
                                    .arg(size.height())
                                    .toUtf8();
    if (first != expected)
        return false;
    FeaturePairs read;
    // The size is checked above because that line is a mere comment in the pairs format. The file
    // is opened a second time here for the pairs themselves.
    if (!readPairsFile(file.filePath(), size, read))
        return false;
    pairs = read;
    return true;
}
