#include "meshfile.h"

#include "app/imagefiles.h"
#include "settings/textscanner.h"
#include "settings/workingdir.h"

#include <QFile>
#include <QFileInfo>

namespace {

void appendPoints(QByteArray &bytes, const MeshPoints &points)
{
    for (const QPoint &p : points) {
        bytes += QByteArray::number(p.x()) + ' ';
        bytes += QByteArray::number(p.y()) + ' ';
    }
}

bool readPoints(TextScanner &scanner, int count, MeshPoints &points)
{
    // Grown as the numbers come, so that a short file claiming a huge mesh costs nothing.
    points.clear();
    for (int i = 0; i < count; ++i) {
        int x = 0;
        int y = 0;
        if (!scanner.integer(x) || !scanner.integer(y))
            return false;
        points << QPoint(x, y);
    }
    return true;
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

bool refuse(QString *problem, const QString &reason)
{
    if (problem)
        *problem = reason;
    return false;
}

} // namespace

QByteArray formatMeshFile(const MeshFile &mesh)
{
    QByteArray bytes = QByteArray::number(mesh.width) + ' ' + QByteArray::number(mesh.height) + ' '
        + QByteArray::number(mesh.v) + ' ' + QByteArray::number(mesh.h) + ' '
        + mesh.colour.toLocal8Bit() + '\n';
    appendPoints(bytes, mesh.src);
    bytes += '\n';
    appendPoints(bytes, mesh.dst);
    return bytes;
}

bool writeMeshFile(const QString &path, const MeshFile &mesh)
{
    return replaceFile(path, formatMeshFile(mesh));
}

bool readMeshFile(const QString &path, const QSize &imageSize, MeshFile &mesh, QString *problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(problem, QStringLiteral("cannot be read"));
    TextScanner scanner(file.readAll());

    MeshFile read;
    if (!scanner.integer(read.width) || !scanner.integer(read.height) || !scanner.integer(read.v)
        || !scanner.integer(read.h))
        return refuse(problem, QStringLiteral("is not a mesh file"));
    read.colour = scanner.word();
    scanner.line();
    if (QSize(read.width, read.height) != imageSize)
        return refuse(problem,
                      QStringLiteral("is for pictures of %1 x %2, not %3 x %4")
                          .arg(read.width)
                          .arg(read.height)
                          .arg(imageSize.width())
                          .arg(imageSize.height()));
    // Each line of points needs distinct columns and rows to lie on; more lines than pixels
    // cannot come from a mesh over this picture.
    if (read.v < 0 || read.h < 0 || read.v > read.width - 2 || read.h > read.height - 2)
        return refuse(problem, QStringLiteral("has line counts that do not fit the pictures"));
    const int count = (read.v + 2) * (read.h + 2);
    if (!readPoints(scanner, count, read.src))
        return refuse(problem, QStringLiteral("holds too few source points"));
    scanner.line();
    if (!readPoints(scanner, count, read.dst))
        return refuse(problem, QStringLiteral("holds too few destination points"));
    if (!fitsPicture(read.src, read.v, read.h, imageSize)
        || !fitsPicture(read.dst, read.v, read.h, imageSize))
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

QString withMeshExtension(const QString &fileName)
{
    if (QFileInfo(fileName).fileName().contains(QLatin1Char('.')))
        return fileName;
    return fileName + QStringLiteral(".msh");
}
