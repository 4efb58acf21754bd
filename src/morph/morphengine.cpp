#include "morphengine.h"

#include "morphcells.h"

#include <algorithm>
#include <cmath>
#include <utility>

double paceAlfa(const PaceSetting &pace, double currentStepValue, double totalStepsNumber,
                double previousAlfa)
{
    const double ratio = currentStepValue / totalStepsNumber;
    double alfa = previousAlfa;
    switch (pace.morphingType) {
    case 1:
        alfa = ratio;
        break;
    case 2: {
        // Half of pi as 3.1415926535 / 2, so that the last step gives exactly 1.0.
        const double alfa_temp = ratio * 1.57079632675;
        alfa = std::sin(alfa_temp);
        break;
    }
    case 3: {
        const double k = pace.sigmoidParameter;
        const double k_temp = ratio * k * 2 - k;
        const double alfa_temp = 1 / (std::exp(k_temp) + 1);
        alfa = 1 - alfa_temp;
        break;
    }
    default:
        break;
    }
    // A hand-edited parameter such as "nan" must not reach the pixel arithmetic.
    return std::isfinite(alfa) ? alfa : previousAlfa;
}

double paceAlfa(double currentStepValue, double totalStepsNumber, double previousAlfa)
{
    return paceAlfa(readPace(), currentStepValue, totalStepsNumber, previousAlfa);
}

void interpolateMesh(const MeshPoints &start, const MeshPoints &end, double alfa,
                     MeshPoints &intermediate)
{
    const int n = std::min(start.size(), end.size());
    if (intermediate.size() != n)
        intermediate.resize(n);
    const QPoint *s = start.constData();
    const QPoint *e = end.constData();
    QPoint *t = intermediate.data();
    for (int i = 0; i < n; ++i) {
        const double x1 = s[i].x() * (1 - alfa) + e[i].x() * alfa;
        const double y1 = s[i].y() * (1 - alfa) + e[i].y() * alfa;
        t[i] = QPoint(roundHalfDown(x1), roundHalfDown(y1));
    }
}

namespace {

// One triangle of the cell test. The numerators are exact integers; dividing them by b0 in
// double keeps only their sign relative to b0's, and b0 = 0 (no area) holds no point.
bool inTriangle(qint64 Px, qint64 Py, qint64 V1x, qint64 V1y, qint64 V2x, qint64 V2y, qint64 V3x,
                qint64 V3y)
{
    const qint64 app1 = V2x - Px;
    const qint64 app2 = V3y - Py;
    const qint64 app3 = V3x - Px;
    const qint64 app4 = V2y - Py;
    const qint64 app5 = V1x - Px;
    const qint64 app6 = V1y - Py;
    const qint64 b0 = (V2x - V1x) * (V3y - V1y) - (V3x - V1x) * (V2y - V1y);
    if (b0 == 0)
        return false;
    const double b1 = double(app1 * app2 - app3 * app4) / double(b0);
    const double b2 = double(app3 * app6 - app5 * app2) / double(b0);
    const double b3 = double(app5 * app4 - app1 * app6) / double(b0);
    return !(b1 < 0) && !(b2 < 0) && !(b3 < 0);
}

bool hasArea(qint64 V1x, qint64 V1y, qint64 V2x, qint64 V2y, qint64 V3x, qint64 V3y)
{
    return (V2x - V1x) * (V3y - V1y) - (V3x - V1x) * (V2y - V1y) != 0;
}

} // namespace

int pointInCell(int Px, int Py, int V1x, int V1y, int V2x, int V2y, int V3x, int V3y, int V4x,
                int V4y)
{
    // The corners decide first: in a folded cell V4 can lie inside the first triangle, and its
    // pixel still belongs to the second. A triangle without area claims not even its corners.
    const bool firstHasArea = hasArea(V1x, V1y, V2x, V2y, V3x, V3y);
    if (firstHasArea
        && ((Px == V1x && Py == V1y) || (Px == V2x && Py == V2y) || (Px == V3x && Py == V3y)))
        return 1;
    if (Px == V4x && Py == V4y && hasArea(V1x, V1y, V4x, V4y, V3x, V3y))
        return 2;
    if (firstHasArea && inTriangle(Px, Py, V1x, V1y, V2x, V2y, V3x, V3y))
        return 1;
    if (inTriangle(Px, Py, V1x, V1y, V4x, V4y, V3x, V3y))
        return 2;
    return 0;
}

QPoint mapTriangle(int Px, int Py, int Ax, int Ay, int Bx, int By, int Cx, int Cy, int destAx,
                   int destAy, int destBx, int destBy, int destCx, int destCy)
{
    // A vertical edge A-B would make the divisor of lamda1 zero; C then takes A's place.
    if (Ax == Bx) {
        std::swap(Ax, Cx);
        std::swap(Ay, Cy);
        std::swap(destAx, destCx);
        std::swap(destAy, destCy);
    }
    const double app1 = Bx - Ax;
    const double app2 = Px - Ax;
    const double app3 = Cx - Ax;
    const double app4 = By - Ay;
    const double denominator = (Cy - Ay) * app1 - app3 * app4;
    if (denominator == 0)
        return QPoint(Px, Py);
    const double lamda2 = ((Py - Ay) * app1 - app2 * app4) / denominator;
    const double lamda1 = (app2 - app3 * lamda2) / app1;
    const double mu1 = 1 - lamda1 - lamda2;
    const double x1 = destAx * mu1 + destBx * lamda1 + destCx * lamda2;
    const double y1 = destAy * mu1 + destBy * lamda1 + destCy * lamda2;
    return QPoint(roundHalfDown(x1), roundHalfDown(y1));
}

bool isWordPicture(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return true;
    default:
        return false;
    }
}

namespace {

bool insidePicture(const MeshPoints &mesh, const QSize &size)
{
    return std::all_of(mesh.cbegin(), mesh.cend(), [&size](const QPoint &p) {
        return p.x() >= 0 && p.y() >= 0 && p.x() < size.width() && p.y() < size.height();
    });
}

} // namespace

QString morphInputProblem(const MorphInput &input)
{
    const QImage &src = input.srcImage;
    const QImage &dst = input.dstImage;
    if (src.isNull() || dst.isNull())
        return QStringLiteral("a picture is missing");
    if (src.size() != dst.size())
        return QStringLiteral("the pictures differ in size");
    if (!isWordPicture(src) || !isWordPicture(dst))
        return QStringLiteral("the pictures must have 32-bit pixels");
    if (input.verLines < 0 || input.horLines < 0)
        return QStringLiteral("a number of mesh lines is negative");
    const qint64 points = qint64(input.verLines + 2) * (input.horLines + 2);
    if (input.startMesh.size() != points || input.endMesh.size() != points)
        return QStringLiteral("a mesh has the wrong number of points");
    if (!insidePicture(input.startMesh, src.size()) || !insidePicture(input.endMesh, src.size()))
        return QStringLiteral("a mesh point lies outside the pictures");
    if (!(input.alfa >= 0 && input.alfa <= 1))
        return QStringLiteral("the weight of the end picture is not between 0 and 1");
    return QString();
}

namespace {

// The pixels of both pictures and of the result, as rows of 32-bit words.
struct Canvas
{
    Canvas(const MorphInput &input, QImage &picture)
    {
        const bool forward = input.direction == MorphDirection::SrcToDst;
        const QImage &start = forward ? input.srcImage : input.dstImage;
        const QImage &end = forward ? input.dstImage : input.srcImage;
        width = start.width();
        height = start.height();
        startBits = reinterpret_cast<const QRgb *>(start.constBits());
        endBits = reinterpret_cast<const QRgb *>(end.constBits());
        startStride = start.bytesPerLine() / 4;
        endStride = end.bytesPerLine() / 4;
        if (picture.size() != start.size() || !isWordPicture(picture))
            picture = QImage(start.size(), start.format());
        outBits = reinterpret_cast<QRgb *>(picture.bits());
        outStride = picture.bytesPerLine() / 4;
    }

    QRgb startAt(int x, int y) const { return startBits[qsizetype(y) * startStride + x]; }
    QRgb endAt(int x, int y) const { return endBits[qsizetype(y) * endStride + x]; }
    QRgb *outRow(int y) const { return outBits + qsizetype(y) * outStride; }

    int width = 0;
    int height = 0;
    const QRgb *startBits = nullptr;
    const QRgb *endBits = nullptr;
    QRgb *outBits = nullptr;
    qsizetype startStride = 0;
    qsizetype endStride = 0;
    qsizetype outStride = 0;
};

int clampInto(int value, int size)
{
    return value < 0 ? 0 : (value >= size ? size - 1 : value);
}

// The exact blend of every pair of channel values for one alfa: 64 KiB, rebuilt per picture,
// far cheaper than three double blends for each of a full picture's pixels.
class BlendTable
{
public:
    explicit BlendTable(double alfa)
    {
        const double beta = 1 - alfa;
        for (int s = 0; s < 256; ++s)
            for (int d = 0; d < 256; ++d)
                table[s * 256 + d] = uchar(roundHalfDown(d * alfa + s * beta) & 0xff);
    }

    QRgb operator()(QRgb rgbSrc, QRgb rgbDst) const
    {
        const QRgb r = table[(rgbSrc >> 8 & 0xff00) | (rgbDst >> 16 & 0xff)];
        const QRgb g = table[(rgbSrc & 0xff00) | (rgbDst >> 8 & 0xff)];
        const QRgb b = table[(rgbSrc << 8 & 0xff00) | (rgbDst & 0xff)];
        return 0xff000000u | r << 16 | g << 8 | b;
    }

private:
    uchar table[256 * 256];
};

// One triangle of the intermediate mesh with its two images, ready for the pixels of a run.
// The operations and their order are those of `mapTriangle`; only what does not depend on the
// pixel is taken out of the loop.
class TriangleMap
{
public:
    TriangleMap(QPoint a, QPoint b, QPoint c, QPoint startA, QPoint startB, QPoint startC,
                QPoint endA, QPoint endB, QPoint endC)
    {
        if (a.x() == b.x()) {
            std::swap(a, c);
            std::swap(startA, startC);
            std::swap(endA, endC);
        }
        Ax = a.x();
        Ay = a.y();
        app1 = b.x() - a.x();
        app3 = c.x() - a.x();
        app4 = b.y() - a.y();
        Cy = c.y();
        denominator = (Cy - Ay) * app1 - app3 * app4;
        s[0] = startA.x();
        s[1] = startB.x();
        s[2] = startC.x();
        s[3] = startA.y();
        s[4] = startB.y();
        s[5] = startC.y();
        e[0] = endA.x();
        e[1] = endB.x();
        e[2] = endC.x();
        e[3] = endA.y();
        e[4] = endB.y();
        e[5] = endC.y();
    }

    void run(const Canvas &canvas, const BlendTable &blend, int y, int x0, int x1) const
    {
        const double rowTerm = (y - Ay) * app1;
        QRgb *out = canvas.outRow(y);
        const int w = canvas.width;
        const int h = canvas.height;
        for (int x = x0; x <= x1; ++x) {
            const double app2 = x - Ax;
            const double lamda2 = (rowTerm - app2 * app4) / denominator;
            const double lamda1 = (app2 - app3 * lamda2) / app1;
            const double mu1 = 1 - lamda1 - lamda2;
            const int sx = roundHalfDown(s[0] * mu1 + s[1] * lamda1 + s[2] * lamda2);
            const int sy = roundHalfDown(s[3] * mu1 + s[4] * lamda1 + s[5] * lamda2);
            const int ex = roundHalfDown(e[0] * mu1 + e[1] * lamda1 + e[2] * lamda2);
            const int ey = roundHalfDown(e[3] * mu1 + e[4] * lamda1 + e[5] * lamda2);
            out[x] = blend(canvas.startAt(clampInto(sx, w), clampInto(sy, h)),
                           canvas.endAt(clampInto(ex, w), clampInto(ey, h)));
        }
    }

private:
    int Ax = 0;
    int Ay = 0;
    int Cy = 0;
    double app1 = 0;
    double app3 = 0;
    double app4 = 0;
    double denominator = 0;
    double s[6] = {};
    double e[6] = {};
};

void dissolveRun(const Canvas &canvas, const BlendTable &blend, int y, int x0, int x1)
{
    const QRgb *start = canvas.startBits + qsizetype(y) * canvas.startStride;
    const QRgb *end = canvas.endBits + qsizetype(y) * canvas.endStride;
    QRgb *out = canvas.outRow(y);
    for (int x = x0; x <= x1; ++x)
        out[x] = blend(start[x], end[x]);
}

} // namespace

bool morphPicture(const MorphInput &input, QImage &picture, MeshPoints &intermediate,
                  MorphTrace *trace)
{
    if (!morphInputProblem(input).isEmpty())
        return false;
    interpolateMesh(input.startMesh, input.endMesh, input.alfa, intermediate);
    const Canvas canvas(input, picture);
    const BlendTable blend(input.alfa);
    const CellGrid grid(intermediate, input.verLines, input.horLines, canvas.width);
    const QPoint *startP = input.startMesh.constData();
    const QPoint *endP = input.endMesh.constData();
    const int stride = grid.stride;
    MorphTrace seen;

    int i = 0;
    for (int y = 0; y < canvas.height; ++y) {
        int lastCell = -1;
        int x = 0;
        while (x < canvas.width) {
            const CellGrid::Found found = grid.find(i, x, y, seen);
            if (found.cell < 0) {
                dissolveRun(canvas, blend, y, x, x);
                seen.lastTriangle = 0;
                i = 0;
                lastCell = -1;
                ++x;
                continue;
            }
            // Every pixel up to the end of this triangle's span (and, in the second triangle,
            // short of the first one's) is found in the same cell at the walk's first test.
            int end = found.triangle == 1 ? found.first.hi : found.second.hi;
            if (found.triangle == 2 && !found.first.empty() && found.first.lo > x)
                end = std::min(end, found.first.lo - 1);
            if (found.corner == x)
                end = x;
            else if (found.triangle == 1 && found.corner > x)
                end = std::min(end, found.corner - 1);
            const int c = found.cell;
            const int v1 = c, v2 = c + stride, v3 = c + stride + 1, v4 = c + 1;
            if (startP[v1] == endP[v1] && startP[v2] == endP[v2] && startP[v3] == endP[v3]
                && startP[v4] == endP[v4]) {
                dissolveRun(canvas, blend, y, x, end);
            } else if (found.triangle == 1) {
                const QPoint *t = grid.points;
                TriangleMap(t[v1], t[v3], t[v2], startP[v1], startP[v3], startP[v2], endP[v1],
                            endP[v3], endP[v2])
                    .run(canvas, blend, y, x, end);
            } else {
                const QPoint *t = grid.points;
                TriangleMap(t[v1], t[v4], t[v3], startP[v1], startP[v4], startP[v3], endP[v1],
                            endP[v4], endP[v3])
                    .run(canvas, blend, y, x, end);
            }
            seen.lastTriangle = found.triangle;
            i = c;
            lastCell = c;
            if (end == canvas.width - 1)
                i = c + 1;
            x = end + 1;
        }
        if (lastCell >= 0)
            i = grid.nextRowStart(i, lastCell, y);
    }
    if (trace)
        *trace = seen;
    return true;
}

MorphInput pairMorphInput(const QImage &src, const QImage &dst, const MeshPoints &srcMesh,
                          const MeshPoints &dstMesh, int verLines, int horLines,
                          MorphDirection direction, double alfa)
{
    const bool forward = direction == MorphDirection::SrcToDst;
    MorphInput input;
    input.srcImage = src;
    input.dstImage = dst;
    input.startMesh = forward ? srcMesh : dstMesh;
    input.endMesh = forward ? dstMesh : srcMesh;
    input.verLines = verLines;
    input.horLines = horLines;
    input.direction = direction;
    input.alfa = alfa;
    return input;
}
