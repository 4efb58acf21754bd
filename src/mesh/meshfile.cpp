#include "meshfile.h"

#include "common/imagefiles.h"
#include "common/regularfile.h"
#include "common/textscanner.h"
#include "common/workingdir.h"
#include "mesh/meshgrid.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace {

// Four numbers and a colour name: a first line longer than this is no mesh file's.
constexpr qint64 headerLimit = 256;
// The colour name is UTF-8 text of at most this many bytes: four numbers and the longest name
// stay well within the first line's limit.
constexpr qsizetype maxColourBytes = 64;

void appendPoints(QByteArray &bytes, const MeshPoints &points)
{
    for (const QPoint &p : points) {
        bytes += QByteArray::number(p.x()) + ' ';
        bytes += QByteArray::number(p.y()) + ' ';
    }
}

enum class PointsRead { Complete, TooFew, NotANumber };

PointsRead readPoints(TextScanner &scanner, qint64 count, MeshPoints &points)
{
    points.clear();
    points.reserve(count);
    for (qint64 i = 0; i < 2 * count; ++i) {
        const QString word = scanner.word();
        if (word.isEmpty())
            return PointsRead::TooFew;
        bool ok = false;
        const int value = word.toInt(&ok);
        if (!ok)
            return PointsRead::NotANumber;
        if (i % 2 == 0)
            points << QPoint(value, 0);
        else
            points.last().setY(value);
    }
    return PointsRead::Complete;
}

int digits(qint64 value)
{
    return int(QByteArray::number(value).size());
}

// The longest file a mesh of v x h inner lines over a picture of `size` can be: each point
// "x y " as the program writes it, with room for a sign or a leading zero per number and a
// carriage return or a second blank beside each separator, as a hand-edited file may hold.
qint64 meshFileLimit(const QSize &size, qint64 v, qint64 h)
{
    const qint64 perPoint = digits(size.width()) + digits(size.height()) + 6;
    return headerLimit + 8 + 2 * (v + 2) * (h + 2) * perPoint;
}

// The engine walks the cells from the picture's edges inwards and samples at the points:
// a mesh must cover exactly the picture.
bool fitsPicture(const MeshPoints &points, int v, int h, const QSize &size)
{
    const QRect picture(QPoint(0, 0), size);
    for (int r = 0; r <= h + 1; ++r) {
        for (int c = 0; c <= v + 1; ++c) {
            const QPoint p = points.at(r * (v + 2) + c);
            if (!picture.contains(p))
                return false;
            if ((c == 0 && p.x() != 0) || (c == v + 1 && p.x() != size.width() - 1))
                return false;
            if ((r == 0 && p.y() != 0) || (r == h + 1 && p.y() != size.height() - 1))
                return false;
        }
    }
    return true;
}

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
}

// The colour is one word of line 1, read back exactly when it is UTF-8 text (no half of a
// surrogate pair), not empty, short enough, and free of what the reader takes for a separator;
// any other name is written as the default colour.
QByteArray writableColour(const QString &colour)
{
    const QByteArray bytes = colour.toUtf8();
    const bool readable = !bytes.isEmpty() && bytes.size() <= maxColourBytes
        && QString::fromUtf8(bytes) == colour
        && std::none_of(bytes.cbegin(), bytes.cend(), isSeparator);
    return readable ? bytes : QByteArrayLiteral("blue");
}

// The colour name of line 1 as text, when it is text this program could have written.
std::optional<QString> colourText(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError() || text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

bool refuse(QString *problem, const QString &reason)
{
    if (problem)
        *problem = reason;
    return false;
}

} // namespace

bool meshFitsPicture(const MeshPoints &points, int v, int h, const QSize &size)
{
    return v >= 0 && h >= 0 && innerLinesFit(size.width(), v) && innerLinesFit(size.height(), h)
        && points.size() == qint64(v + 2) * (h + 2) && fitsPicture(points, v, h, size);
}

QByteArray formatMeshFile(const MeshFile &mesh)
{
    QByteArray bytes = QByteArray::number(mesh.width) + ' ' + QByteArray::number(mesh.height) + ' '
        + QByteArray::number(mesh.pair.v) + ' ' + QByteArray::number(mesh.pair.h) + ' '
        + writableColour(mesh.pair.gridColour) + '\n';
    appendPoints(bytes, mesh.pair.src);
    bytes += '\n';
    appendPoints(bytes, mesh.pair.dst);
    return bytes;
}

bool writeMeshFile(const QString &path, const MeshFile &mesh, QString *reason)
{
    return replaceFile(path, formatMeshFile(mesh), reason);
}

bool readMeshFile(const QString &path, const QSize &imageSize, MeshFile &mesh, QString *problem)
{
    QFile file(path);
    QString notAFile;
    if (!openRegularFile(file, &notAFile))
        return refuse(problem,
                      notAFile == QLatin1String("is not a regular file")
                          ? notAFile
                          : QStringLiteral("cannot be read"));
    const qint64 fileSize = file.size();
    // A mesh needs two points across and down; a thinner picture has no room for one.
    if (imageSize.width() < 2 || imageSize.height() < 2)
        return refuse(problem,
                      QStringLiteral("cannot be used: a mesh needs pictures of at least 2 x 2 "
                                     "pixels, these are %1 x %2")
                          .arg(imageSize.width())
                          .arg(imageSize.height()));
    // Nothing longer than a mesh with as many lines as the pictures have pixels is read at all;
    // the counts of line 1 then bound the rest.
    if (fileSize > meshFileLimit(imageSize, imageSize.width() - 2, imageSize.height() - 2))
        return refuse(problem, QStringLiteral("is too long for a mesh of these pictures"));
    QByteArray bytes = file.readLine(headerLimit + 1);

    MeshFile read;
    TextScanner header(bytes);
    if (!header.integer(read.width) || !header.integer(read.height) || !header.integer(read.pair.v)
        || !header.integer(read.pair.h))
        return refuse(problem, QStringLiteral("is not a mesh file"));
    const QByteArray colour = header.wordBytesOnLine();
    if (QSize(read.width, read.height) != imageSize)
        return refuse(problem,
                      QStringLiteral("is for pictures of %1 x %2, not %3 x %4")
                          .arg(read.width)
                          .arg(read.height)
                          .arg(imageSize.width())
                          .arg(imageSize.height()));
    if (colour.isEmpty())
        return refuse(problem, QStringLiteral("names no line colour"));
    // A name the writer could not give back as it is, is not taken in either.
    if (colour.size() > maxColourBytes)
        return refuse(
            problem,
            QStringLiteral("names a line colour longer than %1 bytes").arg(maxColourBytes));
    const std::optional<QString> colourName = colourText(colour);
    if (!colourName)
        return refuse(problem, QStringLiteral("names a line colour that is not UTF-8 text"));
    read.pair.gridColour = *colourName;
    if (!bytes.endsWith('\n') && bytes.size() < fileSize)
        return refuse(problem,
                      QStringLiteral("has a first line longer than %1 bytes").arg(headerLimit));
    // Each line of points needs distinct columns and rows to lie on; more lines than pixels
    // cannot come from a mesh over this picture.
    if (read.pair.v < 0 || read.pair.h < 0 || read.pair.v > read.width - 2
        || read.pair.h > read.height - 2)
        return refuse(problem, QStringLiteral("has line counts that do not fit the pictures"));
    const qint64 limit = meshFileLimit(imageSize, read.pair.v, read.pair.h);
    if (fileSize > limit)
        return refuse(problem, QStringLiteral("is too long for a mesh of these line counts"));
    bytes += file.read(limit + 1 - bytes.size());
    if (bytes.size() > limit)
        return refuse(problem, QStringLiteral("is too long for a mesh of these line counts"));

    TextScanner scanner(bytes);
    scanner.line();
    const qint64 count = qint64(read.pair.v + 2) * (read.pair.h + 2);
    const auto points = [&](MeshPoints &into, const QString &which) {
        switch (readPoints(scanner, count, into)) {
        case PointsRead::Complete:
            return true;
        case PointsRead::TooFew:
            return refuse(problem, QStringLiteral("holds too few %1 points").arg(which));
        case PointsRead::NotANumber:
            return refuse(problem,
                          QStringLiteral("holds something other than a number among "
                                         "the %1 points")
                              .arg(which));
        }
        return false;
    };
    if (!points(read.pair.src, QStringLiteral("source")))
        return false;
    scanner.line();
    if (!points(read.pair.dst, QStringLiteral("destination")))
        return false;
    if (!fitsPicture(read.pair.src, read.pair.v, read.pair.h, imageSize)
        || !fitsPicture(read.pair.dst, read.pair.v, read.pair.h, imageSize))
        return refuse(problem, QStringLiteral("has points off the pictures or off their border"));
    mesh = read;
    return true;
}

QString proposedMeshFileName(const QString &srcName, const QString &dstName, int h, int v)
{
    return QFileInfo(srcName).path() + QLatin1Char('/') + pictureBaseName(srcName)
        + QLatin1Char('-') + pictureBaseName(dstName) + QStringLiteral("-H") + QString::number(h)
        + QStringLiteral("-V") + QString::number(v) + QStringLiteral(".msh");
}
