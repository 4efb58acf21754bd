// The mesh reader on any bytes; what it accepts is saved and reads back the same, and goes
// through the engine both ways, the fast route giving the plain route's pixels.
#include "fuzzfiles.h"
#include "mesh/meshfile.h"
#include "morph/morphengine.h"

#include <QImage>

#include <cstdio>

namespace {

QImage pattern(QSize size, int seed)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 37 + seed) & 255, (y * 53) & 255, (x ^ y) & 255));
    return picture;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = writeInput(QStringLiteral("input.msh"), data, size);
    // The picture size the file claims, kept small so that each input morphs quickly.
    int width = 0;
    int height = 0;
    const QByteArray head(reinterpret_cast<const char *>(data), int(qMin<size_t>(size, 32)));
    if (std::sscanf(head.constData(), "%d %d", &width, &height) != 2 || width < 2 || height < 2
        || width > 48 || height > 48)
        width = height = 16;
    MeshFile mesh;
    QString problem;
    if (!readMeshFile(path, QSize(width, height), mesh, &problem))
        return 0;
    const QByteArray saved = formatMeshFile(mesh);
    const QString again
        = writeInput(QStringLiteral("again.msh"),
                     reinterpret_cast<const uint8_t *>(saved.constData()), size_t(saved.size()));
    MeshFile reread;
    if (!readMeshFile(again, QSize(width, height), reread, &problem)
        || reread.pair.gridColour != mesh.pair.gridColour || reread.pair.src != mesh.pair.src
        || reread.pair.dst != mesh.pair.dst || reread.pair.v != mesh.pair.v
        || reread.pair.h != mesh.pair.h)
        std::abort();
    for (const MorphDirection direction : {MorphDirection::SrcToDst, MorphDirection::DstToSrc}) {
        const double alfa = double(size % 7) / 6;
        const MorphInput input = pairMorphInput(
            pattern(QSize(width, height), 1), pattern(QSize(width, height), 90), mesh.pair.src,
            mesh.pair.dst, mesh.pair.v, mesh.pair.h, direction, alfa);
        QImage fast;
        QImage plain;
        MeshPoints fastMesh;
        MeshPoints plainMesh;
        if (!morphPicture(input, fast, fastMesh) || !morphPictureReference(input, plain, plainMesh))
            std::abort(); // an accepted mesh is one the engine works on
        if (fast != plain || fastMesh != plainMesh)
            std::abort();
    }
    return 0;
}
