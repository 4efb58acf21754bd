/*
 * Computes the whole in-between picture one pixel at a time, finding the pixel's cell, mapping it
 * into both pictures and blending the two samples. The current cell i is carried from pixel to
 * pixel and from row to row. It decides which cell gets a pixel that lies on a shared edge, so the
 * steps of the walk are part of the result and must not be reordered.
 */
#include "morphcells.h"

// Pixel by pixel, in the words of the rules: every pixel walks from the cell of the one before,
// is tested with `pointInCell`, mapped with `mapTriangle` and blended in double. Nothing is
// taken out of a loop, so that the fast route has something plain to be held against.

bool morphPictureReference(const MorphInput &input, QImage &picture, MeshPoints &intermediate,
                           MorphTrace *trace)
{
    // Checked before anything is written, so that a refusal leaves picture and intermediate
    // untouched.
    if (!morphInputProblem(input).isEmpty())
        return false;
    interpolateMesh(input.startMesh, input.endMesh, input.alfa, intermediate);

    const bool forward = input.direction == MorphDirection::SrcToDst;
    // The meshes already come in start and end order; only the pictures have to be exchanged for
    // the direction.
    const QImage &start = forward ? input.srcImage : input.dstImage;
    const QImage &end = forward ? input.dstImage : input.srcImage;
    if (picture.size() != start.size() || !isWordPicture(picture))
        picture = QImage(start.size(), start.format());
    const int width = picture.width();
    const int height = picture.height();
    const int v = input.verLines;
    const int h = input.horLines;
    const double alfa = input.blendAlfa();
    const MeshPoints &T = intermediate;
    const MeshPoints &S = input.startMesh;
    const MeshPoints &E = input.endMesh;
    // A cell goes by the index of its top left point, in rows of v + 2 points. With v = h = 1 the
    // cells are 0, 1, 3 and 4; points 2 and 5 end their rows and start no cell.
    auto isCell = [&](int i) { return i >= 0 && i < (v + 2) * (h + 1) && i % (v + 2) != v + 1; };
    auto triangleOf = [&](int i, int x, int y) {
        const QPoint V1 = T[i], V2 = T[i + v + 2], V3 = T[i + v + 3], V4 = T[i + 1];
        return pointInCell(x, y, V1.x(), V1.y(), V2.x(), V2.y(), V3.x(), V3.y(), V4.x(), V4.y());
    };
    auto clamped = [&](QPoint p) {
        return QPoint(qBound(0, p.x(), width - 1), qBound(0, p.y(), height - 1));
    };
    MorphTrace seen;

    int i = 0;
    for (int y = 0; y < height; ++y) {
        int lastCell = -1;
        for (int x = 0; x < width; ++x) {
            int triangolo = 0;
            while (isCell(i)) {
                triangolo = triangleOf(i, x, y);
                if (triangolo != 0)
                    break;
                // The walk goes down, up or right, never left. Stepping right past the last column
                // reaches an index that is no cell, which ends the loop and leaves the pixel to
                // the scan.
                if (y > T[i + v + 3].y())
                    i = i + v + 2;
                else if (y < T[i + 1].y())
                    i = i - (v + 2);
                else
                    i = i + 1;
            }
            if (triangolo == 0) {
                ++seen.scans;
                // Starts from cell 0, so among several cells holding the pixel the lowest index
                // wins.
                for (i = 0; i < (v + 2) * (h + 1); ++i) {
                    if (isCell(i) && (triangolo = triangleOf(i, x, y)) != 0)
                        break;
                }
            }

            QPoint puntoS(x, y);
            QPoint puntoD(x, y);
            if (triangolo == 0) {
                ++seen.unplaced;
                // The failed scan left i past the last cell; the next pixel walks from cell 0
                // again.
                i = 0;
                lastCell = -1;
            } else {
                const int v1 = i, v2 = i + v + 2, v3 = i + v + 3, v4 = i + 1;
                const bool still
                    = S[v1] == E[v1] && S[v2] == E[v2] && S[v3] == E[v3] && S[v4] == E[v4];
                if (!still) {
                    // First triangle V1 V3 V2, second V1 V4 V3.
                    const int b = triangolo == 1 ? v3 : v4;
                    const int c = triangolo == 1 ? v2 : v3;
                    puntoS = mapTriangle(x, y, T[v1].x(), T[v1].y(), T[b].x(), T[b].y(), T[c].x(),
                                         T[c].y(), S[v1].x(), S[v1].y(), S[b].x(), S[b].y(),
                                         S[c].x(), S[c].y());
                    puntoD = mapTriangle(x, y, T[v1].x(), T[v1].y(), T[b].x(), T[b].y(), T[c].x(),
                                         T[c].y(), E[v1].x(), E[v1].y(), E[b].x(), E[b].y(),
                                         E[c].x(), E[c].y());
                }
                lastCell = i;
                if (x == width - 1)
                    i = i + 1;
            }
            seen.lastTriangle = triangolo;

            // The mapped point can fall outside the picture, where pixel() has nothing to read.
            const QRgb rgbSrc = start.pixel(clamped(puntoS));
            const QRgb rgbDst = end.pixel(clamped(puntoD));
            // With alfa 0.5, start 100 and end 201 give 150.5, which becomes 150.
            const int red = roundHalfDown(qRed(rgbDst) * alfa + qRed(rgbSrc) * (1 - alfa));
            const int green = roundHalfDown(qGreen(rgbDst) * alfa + qGreen(rgbSrc) * (1 - alfa));
            const int blue = roundHalfDown(qBlue(rgbDst) * alfa + qBlue(rgbSrc) * (1 - alfa));
            picture.setPixel(x, y, qRgb(red, green, blue));
        }
        // The last pixel left i at lastCell + 1. With v = 1 and lastCell 1, i is 2: on the cell's
        // bottom line the next row starts from cell 3, otherwise from cell 0.
        if (lastCell >= 0)
            i = y == T[lastCell + v + 3].y() ? i + 1 : i - (v + 1);
    }
    if (trace)
        *trace = seen;
    return true;
}
