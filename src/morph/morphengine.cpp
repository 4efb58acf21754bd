

#include "morphengine.h"

#include "morphcells.h"
#include "morphkernels.h"
#include "workerpool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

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

QString pairLayoutProblem(const QImage &start, const QImage &end, int verLines, int horLines,
                          qsizetype startPoints, qsizetype endPoints)
{
    if (start.isNull() || end.isNull())
        return QStringLiteral("a picture is missing");
    if (start.size() != end.size())
        return QStringLiteral("the pictures differ in size");
    if (!isWordPicture(start) || !isWordPicture(end))
        return QStringLiteral("the pictures must have 32-bit pixels");
    if (verLines < 0 || horLines < 0)
        return QStringLiteral("a number of mesh lines is negative");
    const qint64 points = qint64(verLines + 2) * (horLines + 2);
    if (startPoints != points || endPoints != points)
        return QStringLiteral("a mesh has the wrong number of points");
    return QString();
}

QString morphInputProblem(const MorphInput &input)
{
    const QImage &src = input.srcImage;
    const QImage &dst = input.dstImage;
    const QString layout = pairLayoutProblem(src, dst, input.verLines, input.horLines,
                                             input.startMesh.size(), input.endMesh.size());
    if (!layout.isEmpty())
        return layout;
    if (!insidePicture(input.startMesh, src.size()) || !insidePicture(input.endMesh, src.size()))
        return QStringLiteral("a mesh point lies outside the pictures");
    // Sample indices are 32-bit.
    if (qint64(src.bytesPerLine()) * src.height() / 4 > std::numeric_limits<int>::max()
        || qint64(dst.bytesPerLine()) * dst.height() / 4 > std::numeric_limits<int>::max())
        return QStringLiteral("the pictures are too large");
    if (!(input.alfa >= 0 && input.alfa <= 1))
        return QStringLiteral("the weight of the end picture is not between 0 and 1");
    if (!(input.blendAlfa() >= 0 && input.blendAlfa() <= 1))
        return QStringLiteral("the weight of the end picture's colours is not between 0 and 1");
    return QString();
}

namespace {

// The pixels of both pictures and of the result, as rows of 32-bit words.
struct Canvas
{
    // The picture has the start picture's size, or `outSize` when one is given.
    Canvas(const MorphInput &input, QImage &picture, QSize outSize = QSize())
    {
        const bool forward = input.direction == MorphDirection::SrcToDst;
        const QImage &start = forward ? input.srcImage : input.dstImage;
        const QImage &end = forward ? input.dstImage : input.srcImage;
        geometry.width = start.width();
        geometry.height = start.height();
        startBits = reinterpret_cast<const QRgb *>(start.constBits());
        endBits = reinterpret_cast<const QRgb *>(end.constBits());
        geometry.startStride = int(start.bytesPerLine() / 4);
        geometry.endStride = int(end.bytesPerLine() / 4);
        if (!outSize.isValid())
            outSize = start.size();
        if (picture.size() != outSize || !isWordPicture(picture))
            picture = QImage(outSize, start.format());
        outBits = reinterpret_cast<QRgb *>(picture.bits());
        outStride = picture.bytesPerLine() / 4;
    }

    QRgb *outRow(int y) const { return outBits + qsizetype(y) * outStride; }

    PictureGeometry geometry;
    const QRgb *startBits = nullptr;
    const QRgb *endBits = nullptr;
    QRgb *outBits = nullptr;
    qsizetype outStride = 0;
};

// Per cell c, its first triangle's map at 2c and its second's at 2c + 1; and the map a run in
// each triangle takes, the same or -1 for a cell whose corners do not move.
struct MeshMaps
{
    TriangleMap *maps;
    int *runMaps;
};

// The rows a thread walks and blends at a time.
constexpr int bandUnits = 8;

// A row's start that only a walk through the row above can tell.
constexpr int unknownStart = std::numeric_limits<int>::min();

// Rows from ... to - 1 walked on `grid` from `cell`, row `from`'s start, only for where each
// next row starts: the start of row `to`, and of each row after `from` into `starts` when
// given. `runs` has room for a row's runs, which are dropped.
int walkForStarts(const CellGrid &grid, int cell, int from, int to, Run *runs, int *starts)
{
    MorphTrace ignored;
    for (int row = from; row < to; ++row) {
        int count = 0;
        cell = grid.walkRow(cell, row, nullptr, runs, count, ignored);
        if (starts)
            starts[row + 1] = cell;
    }
    return cell;
}

// Stage one: the cell walk, row by row, as runs. It carries its cell from pixel to pixel and
// row to row: what one row's walk finds depends only on the cell it starts from, `i`.
class Walk
{
public:
    // runMaps[2c + t - 1]: the map of triangle t of cell c, as a run gives it. The trace's last
    // triangle is that of row `lastRow`, in whatever order the rows are walked.
    Walk(const CellGrid &grid, const int *runMaps, int lastRow)
        : grid(grid)
        , runMaps(runMaps)
        , lastRow(lastRow)
    { }

    // Rows y0 ... y1 - 1 into `runs`, which has room for (y1 - y0) x width of them;
    // rowFirstRun[y - y0] ... rowFirstRun[y - y0 + 1] - 1 are row y's runs.
    void rows(int y0, int y1, Run *runs, int *rowFirstRun)
    {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            rowFirstRun[y - y0] = count;
            int rowRuns = 0;
            i = grid.walkRow(i, y, runMaps, runs + count, rowRuns, seen);
            count += rowRuns;
            if (y == lastRow)
                lastRowTriangle = seen.lastTriangle;
        }
        rowFirstRun[y1 - y0] = count;
    }

    // The cell row y's walk starts from: `starts` gives it, or, after a row whose last pixel
    // lies in several cells, the walk through the rows above from the nearest known start tells
    // it, on this thread's grid, whose spans are near. `runs` has room for a row's runs, which
    // are dropped.
    int startOf(int y, const int *starts, Run *runs) const
    {
        int from = y;
        while (starts[from] == unknownStart)
            --from;
        return walkForStarts(grid, starts[from], from, y, runs, nullptr);
    }

    // The cell the next row starts from.
    int i = 0;
    MorphTrace seen;
    // The triangle of row lastRow's last pixel; -1 until that row is walked.
    int lastRowTriangle = -1;

private:
    const CellGrid &grid;
    const int *runMaps;
    int lastRow;
};

// What a thread keeps from band to band: the runs of the rows it walked and the sample
// indices of a row. On a cache line of its own: the threads' scratches lie side by side, and
// the walk moves the end of its runs at every run.
struct alignas(64) BandScratch
{
    // Kept from picture to picture: a series or a preview asks for the same sizes.
    void fit(int rows, int width)
    {
        rowFirstRun.resize(size_t(rows) + 1);
        indices.resize(2 * (size_t(width) + indexPadding));
        indexWidth = width;
    }

    int *idxS() { return indices.data(); }
    int *idxE() { return indices.data() + indexWidth + indexPadding; }

    // Room for `count` runs; left unwritten, as the walk writes each run it reports.
    Run *runsFor(size_t count)
    {
        if (runRoom < count) {
            runs.reset(new Run[count]);
            runRoom = count;
        }
        return runs.get();
    }

    std::unique_ptr<Run[]> runs;
    size_t runRoom = 0;
    std::vector<int> rowFirstRun;
    std::vector<int> indices;
    int indexWidth = 0;
};

struct StageTwo
{
    const Canvas &canvas;
    const KernelOps &ops;
    const BlendWeights &weights;
    bool inFloat;
    MeshMaps maps;

    static constexpr int prefetchRows = 16;
    static constexpr int sampleRowsAhead = 4;

    // In integers: the guess may lie outside the picture, where a prefetch does no harm.
    static void prefetchAt(const QRgb *bits, qsizetype index)
    {
        __builtin_prefetch(
            reinterpret_cast<const void *>(quintptr(bits) + quintptr(index) * sizeof(QRgb)));
    }

    void prefetchRow(const QRgb *row) const
    {
        for (int x = 0; x < canvas.geometry.width; x += 16)
            __builtin_prefetch(row + x);
    }

    // The picture's rows, walked and blended in bands.
    int units() const { return canvas.geometry.height; }
    int lastRow() const { return canvas.geometry.height - 1; }
    // Whether row y's start is worth finding before the bands: a band walked downwards carries
    // its walk from row to row, and the thread walking upwards finds the few others itself.
    bool startWanted(int y) const { return y % bandUnits == 0; }

    // Rows y0 ... y1 - 1, downwards or upwards (`step` 1 or -1). Downwards the band is walked
    // from the cell `starts` gives for y0, then blended; upwards each row is walked from its own
    // start and blended in turn, so that the walk steps each cell's spans one row back rather
    // than jumping from the band below to the top of this one.
    void band(int y0, int y1, int step, Walk &walk, const int *starts, BandScratch &scratch) const
    {
        const int width = canvas.geometry.width;
        if (step > 0) {
            Run *runs = scratch.runsFor(size_t(y1 - y0) * size_t(width));
            walk.i = walk.startOf(y0, starts, runs);
            walk.rows(y0, y1, runs, scratch.rowFirstRun.data());
            rows(y0, y1, step, runs, scratch.rowFirstRun.data(), scratch.idxS(), scratch.idxE());
            return;
        }
        Run *runs = scratch.runsFor(size_t(width));
        for (int y = y1 - 1; y >= y0; --y) {
            walk.i = walk.startOf(y, starts, runs);
            walk.rows(y, y + 1, runs, scratch.rowFirstRun.data());
            rows(y, y + 1, step, runs, scratch.rowFirstRun.data(), scratch.idxS(), scratch.idxE());
        }
    }

    // Stage two for rows y0 ... y1 - 1, downwards or upwards: the sample indices of every run,
    // then the whole row blended at once. `rowFirstRun` holds row y's first run at y - y0 and
    // points into `runs`.
    void rows(int y0, int y1, int step, const Run *runs, const int *rowFirstRun, int *idxS,
              int *idxE) const
    {
        const int width = canvas.geometry.width;
        const int height = canvas.geometry.height;
        const int startStride = canvas.geometry.startStride;
        const int endStride = canvas.geometry.endStride;
        for (int y = step > 0 ? y0 : y1 - 1; y >= y0 && y < y1; y += step) {
            // The samples are loaded by index, which the processor does not stream ahead as it
            // streams a plain row; they lie around the pixel's own row, so fetch rows ahead.
            const int ahead = y + step * prefetchRows;
            if (ahead >= 0 && ahead < height) {
                prefetchRow(canvas.startBits + qsizetype(ahead) * startStride);
                prefetchRow(canvas.endBits + qsizetype(ahead) * endStride);
            }
            const int first = rowFirstRun[y - y0];
            ops.mapRow(maps.maps, runs + first, rowFirstRun[y - y0 + 1] - first, canvas.geometry, y,
                       idxS, idxE);
            // Each index is replaced by the sample it names.
            QRgb *samplesS = reinterpret_cast<QRgb *>(idxS);
            QRgb *samplesE = reinterpret_cast<QRgb *>(idxE);
            // A few rows on, the samples lie about as many rows past these: fetch them now.
            if (const int ahead = y + step * sampleRowsAhead; ahead >= 0 && ahead < height) {
                const qsizetype downS = qsizetype(step) * sampleRowsAhead * startStride;
                const qsizetype downE = qsizetype(step) * sampleRowsAhead * endStride;
                for (int x = 0; x < width; x += 8) {
                    prefetchAt(canvas.startBits, idxS[x] + downS);
                    prefetchAt(canvas.endBits, idxE[x] + downE);
                }
            }
            // Unrolled, the loop's own counting no longer competes with the loads.
#pragma GCC unroll 8
            for (int x = 0; x < width; ++x) {
                samplesS[x] = canvas.startBits[idxS[x]];
                samplesE[x] = canvas.endBits[idxE[x]];
            }
            (inFloat ? ops.blendFloat : ops.blendDouble)(samplesS, samplesE, canvas.outRow(y),
                                                         width, weights);
        }
    }
};

// Stage two for a view that samples the picture: only the rows and columns it shows, each
// pixel through the same operations as in the whole picture.
struct SampledStageTwo
{
    const Canvas &canvas;
    const KernelOps &ops;
    const BlendWeights &weights;
    bool inFloat;
    MeshMaps maps;
    const PictureSamples &samples;
    const std::function<void(int, const int *, const int *, int)> &seeSamples;

    // The view's rows, walked and blended in bands; the picture's rows below the last shown
    // one play no part.
    int units() const { return int(samples.rows.size()); }
    int lastRow() const { return samples.rows.back(); }
    // Each row shown is walked from its own start.
    bool startWanted(int) const { return true; }

    // View rows v0 ... v1 - 1, downwards or upwards, each from its picture row walked from the
    // cell `starts` gives for it: only the rows shown are walked, a row shown twice once.
    void band(int v0, int v1, int step, Walk &walk, const int *starts, BandScratch &scratch) const
    {
        int walked = -1;
        Run *runs = scratch.runsFor(size_t(canvas.geometry.width));
        for (int v = step > 0 ? v0 : v1 - 1; v >= v0 && v < v1; v += step) {
            const int y = samples.rows[size_t(v)];
            if (y != walked) {
                walk.i = walk.startOf(y, starts, runs);
                walk.rows(y, y + 1, runs, scratch.rowFirstRun.data());
                walked = y;
            }
            row(v, step, y, runs, runs + scratch.rowFirstRun[1], scratch.idxS(), scratch.idxE());
        }
    }

    // The picture row of view row v, or -1 past the view.
    int shownRow(int v) const
    {
        return v >= 0 && v < int(samples.rows.size()) ? samples.rows[size_t(v)] : -1;
    }

    // View row v from picture row y, whose runs cover it from left to right.
    void row(int v, int step, int y, const Run *run, const Run *runEnd, int *idxS, int *idxE) const
    {
        const int *columns = samples.columns.data();
        const int viewWidth = int(samples.columns.size());
        const qsizetype rowS = qsizetype(y) * canvas.geometry.startStride;
        const qsizetype rowE = qsizetype(y) * canvas.geometry.endStride;
        int first = 0;
        for (; run < runEnd && first < viewWidth; ++run) {
            int end = first;
            while (end < viewWidth && columns[end] <= run->x1)
                ++end;
            if (end == first)
                continue;
            if (run->map < 0) {
                for (int k = first; k < end; ++k) {
                    idxS[k] = int(rowS + columns[k]);
                    idxE[k] = int(rowE + columns[k]);
                }
            } else {
                ops.mapPoints(maps.maps[run->map], canvas.geometry, y, columns + first, end - first,
                              idxS + first, idxE + first);
            }
            first = end;
        }
        if (seeSamples)
            seeSamples(v, idxS, idxE, viewWidth);
        QRgb *samplesS = reinterpret_cast<QRgb *>(idxS);
        QRgb *samplesE = reinterpret_cast<QRgb *>(idxE);
        // The picture is far larger than the view, so its samples are rarely in the cache: a few
        // view rows on, they lie about as many sampled rows past these, fetch them now. One
        // sample in four covers every cache line the reductions that matter touch.
        if (const int ahead = shownRow(v + step * StageTwo::sampleRowsAhead); ahead >= 0) {
            const qsizetype downS = qsizetype(ahead - y) * canvas.geometry.startStride;
            const qsizetype downE = qsizetype(ahead - y) * canvas.geometry.endStride;
            for (int x = 0; x < viewWidth; x += 4) {
                StageTwo::prefetchAt(canvas.startBits, idxS[x] + downS);
                StageTwo::prefetchAt(canvas.endBits, idxE[x] + downE);
            }
        }
#pragma GCC unroll 8
        for (int x = 0; x < viewWidth; ++x) {
            samplesS[x] = canvas.startBits[idxS[x]];
            samplesE[x] = canvas.endBits[idxE[x]];
        }
        (inFloat ? ops.blendFloat : ops.blendDouble)(samplesS, samplesE, canvas.outRow(v),
                                                     viewWidth, weights);
    }
};

// The cell the walk starts each of rows 0 ... rowCount - 1 from, as one walk through every row
// from the top carries it. A row hands the next the cell of its last pixel; where a single cell
// holds that pixel, the walk finds that one cell whatever way it came, since the walk and its
// scan answer only a cell that holds the pixel. So only a row whose last pixel lies in several
// cells (on their shared edge, or in folded cells) is walked to learn it; the rest take a few
// cell tests, and the threads can walk their rows from exact starts. Here the rows to walk, in
// `chains` of consecutive rows (first, last), each from a row whose start is known; the start
// of each row after a chain's row is left to `walkChain`.
void rowStarts(const CellGrid &grid, const MorphInput &input, int width, int rowCount,
               std::vector<int> &starts, std::vector<std::pair<int, int>> &chains)
{
    // Only cells whose corners reach the last column can hold a last pixel; by their top row.
    struct Reach
    {
        int top;
        int bottom;
        int cell;
    };
    std::vector<Reach> reaching;
    const QPoint *t = grid.points;
    const int stride = grid.stride;
    for (int c = 0; c + stride + 1 < input.startMesh.size(); ++c) {
        if (!grid.isCell(c))
            continue;
        const QPoint corners[4] = {t[c], t[c + 1], t[c + stride], t[c + stride + 1]};
        int right = corners[0].x();
        int top = corners[0].y();
        int bottom = top;
        for (const QPoint &p : corners) {
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        if (right >= width - 1)
            reaching.push_back({top, bottom, c});
    }
    std::sort(reaching.begin(), reaching.end(),
              [](const Reach &a, const Reach &b) { return a.top < b.top; });

    starts.resize(size_t(rowCount));
    chains.clear();
    std::vector<Reach> reach;
    size_t next = 0;
    int i = 0;
    for (int y = 0; y < rowCount; ++y) {
        starts[size_t(y)] = i;
        while (next < reaching.size() && reaching[next].top <= y)
            reach.push_back(reaching[next++]);
        reach.erase(std::remove_if(reach.begin(), reach.end(),
                                   [y](const Reach &r) { return r.bottom < y; }),
                    reach.end());
        int holders = 0;
        int cell = -1;
        for (const Reach &r : reach) {
            if (grid.holds(r.cell, width - 1, y) && holders++ == 0)
                cell = r.cell;
        }
        if (holders > 1) {
            if (!chains.empty() && chains.back().second == y - 1)
                chains.back().second = y;
            else
                chains.emplace_back(y, y);
            i = unknownStart; // for walkChain, or the walk itself, to find
        } else if (holders == 0) {
            i = 0; // the walk starts over after a pixel no cell holds
        } else {
            i = grid.nextRowStart(cell + 1, cell, y);
        }
    }
}

// Rows first ... last walked on `grid` (one of the calling thread's) from the start of the
// first, each handing the next its start.
void walkChain(const CellGrid &grid, int width, std::pair<int, int> chain, int *starts,
               int rowCount)
{
    thread_local std::vector<Run> runs;
    runs.resize(size_t(width));
    const int last = std::min(chain.second, rowCount - 2);
    if (last >= chain.first)
        walkForStarts(grid, starts[chain.first], chain.first, last + 1, runs.data(), starts);
}

// Room for every triangle's map, worked out once for the picture (a triangle spans many rows)
// by `fillMaps`.
MeshMaps triangleMaps(const MorphInput &input)
{
    thread_local std::vector<TriangleMap> maps;
    thread_local std::vector<int> runMaps;
    maps.resize(2 * size_t(input.startMesh.size()));
    runMaps.resize(maps.size());
    return {maps.data(), runMaps.data()};
}

// The maps of cells from ... to - 1.
void fillMaps(const CellGrid &grid, const MorphInput &input, const MeshMaps &meshMaps, int from,
              int to)
{
    TriangleMap *maps = meshMaps.maps;
    int *runMaps = meshMaps.runMaps;
    const QPoint *t = grid.points;
    const QPoint *startP = input.startMesh.constData();
    const QPoint *endP = input.endMesh.constData();
    const int stride = grid.stride;
    to = std::min(to, int(input.startMesh.size()) - stride - 1);
    for (int c = from; c < to; ++c) {
        if (!grid.isCell(c))
            continue;
        const int v1 = c, v2 = c + stride, v3 = c + stride + 1, v4 = c + 1;
        const bool still = startP[v1] == endP[v1] && startP[v2] == endP[v2]
            && startP[v3] == endP[v3] && startP[v4] == endP[v4];
        runMaps[2 * c] = still ? -1 : 2 * c;
        runMaps[2 * c + 1] = still ? -1 : 2 * c + 1;
        // First triangle V1 V3 V2, second V1 V4 V3.
        maps[2 * c] = makeTriangleMap(t[v1], t[v3], t[v2], startP[v1], startP[v3], startP[v2],
                                      endP[v1], endP[v3], endP[v2]);
        maps[2 * c + 1] = makeTriangleMap(t[v1], t[v4], t[v3], startP[v1], startP[v4], startP[v3],
                                          endP[v1], endP[v4], endP[v3]);
    }
}

} // namespace

namespace {

// The stage's units (rows) in bands of `bandUnits` on `options`' threads, each band walked and
// blended by one thread, from the cells `rowStarts` finds on `grid`, the intermediate mesh's. The
// first thread takes bands from the bottom up, the others from the top down, so that each fetches
// ahead into rows of its own.
template<typename Stage>
MorphTrace walkAndBlend(const MorphInput &input, const MeshPoints &intermediate,
                        const CellGrid &grid, int width, int indexWidth,
                        const MorphOptions &options, const Stage &stage)
{
    thread_local std::vector<int> starts;
    thread_local std::vector<std::pair<int, int>> chains;
    MorphTrace all;
    const int rowCount = stage.lastRow() + 1;
    rowStarts(grid, input, width, rowCount, starts, chains);
    for (const auto &chain : chains)
        all.startRowsWalked += chain.second - chain.first + 1;
    // Only the chains that end above a start the bands want.
    chains.erase(std::remove_if(chains.begin(), chains.end(),
                                [&stage](const std::pair<int, int> &chain) {
                                    for (int y = chain.first + 1; y <= chain.second + 1; ++y) {
                                        if (stage.startWanted(y))
                                            return false;
                                    }
                                    return true;
                                }),
                 chains.end());

    const int units = stage.units();
    const int bands = (units + bandUnits - 1) / bandUnits;
    const int threads = std::max(
        1, std::min(options.threads > 0 ? options.threads : defaultMorphThreads(), bands));

    // Before any band: the rows walked for their starts, then the triangles' maps, shared out
    // between the threads. On many threads these would otherwise be a large part of a dense
    // mesh's picture.
    {
        const int chainCount = int(chains.size());
        const int cellCount = int(input.startMesh.size());
        const int mapParts = threads == 1 ? 1 : 4 * threads;
        const int parts = chainCount + mapParts;
        std::atomic<int> nextPart {0};
        const std::pair<int, int> *chainList = chains.data();
        int *startList = starts.data();
        const auto prepare = [&](int) {
            std::optional<CellGrid> ownGrid;
            for (int k = nextPart.fetch_add(1, std::memory_order_relaxed); k < parts;
                 k = nextPart.fetch_add(1, std::memory_order_relaxed)) {
                if (k < chainCount) {
                    if (!ownGrid)
                        ownGrid.emplace(intermediate, input.verLines, input.horLines, width);
                    walkChain(*ownGrid, width, chainList[k], startList, rowCount);
                } else {
                    const int part = k - chainCount;
                    fillMaps(grid, input, stage.maps, int(qint64(cellCount) * part / mapParts),
                             int(qint64(cellCount) * (part + 1) / mapParts));
                }
            }
        };
        runInParallel(std::min(threads, parts), prepare);
    }

    thread_local std::vector<BandScratch> scratches;
    if (int(scratches.size()) < threads)
        scratches.resize(size_t(threads));
    // Named here: in a helper, a thread_local would be the helper's own.
    const int *startCells = starts.data();
    BandScratch *scratch = scratches.data();

    // The next band from the top and one past the next from the bottom, in one word. From the
    // top in runs of consecutive bands, a share of what is left: a thread walking on from the
    // band it just did steps its cells' spans one row on, where a band far below would start
    // each cell afresh, and the runs shrink so that the threads end together.
    std::atomic<long long> ends {(long long)bands};
    const auto take = [&ends, threads](bool fromTop, int &count) {
        long long seen = ends.load(std::memory_order_relaxed);
        for (;;) {
            const int top = int(seen >> 32);
            const int bottom = int(seen & 0xffffffff);
            if (top >= bottom)
                return -1;
            count = fromTop ? std::max(1, (bottom - top) / (threads + 1)) : 1;
            const long long taken = fromTop ? (long long)(top + count) << 32 | unsigned(bottom)
                                            : (long long)top << 32 | unsigned(bottom - 1);
            if (ends.compare_exchange_weak(seen, taken, std::memory_order_relaxed))
                return fromTop ? top : bottom - 1;
        }
    };
    std::mutex merging;
    const auto work = [&](int thread) {
        // A grid of the thread's own: the grid keeps the spans it found last.
        const CellGrid ownGrid(intermediate, input.verLines, input.horLines, width);
        Walk walk(ownGrid, stage.maps.runMaps, stage.lastRow());
        BandScratch &own = scratch[thread];
        own.fit(bandUnits, indexWidth);
        const bool fromTop = thread > 0 || threads == 1;
        int count = 0;
        for (int first = take(fromTop, count); first >= 0; first = take(fromTop, count)) {
            for (int k = first; k < first + count; ++k)
                stage.band(k * bandUnits, std::min(units, (k + 1) * bandUnits), fromTop ? 1 : -1,
                           walk, startCells, own);
        }
        std::lock_guard lock(merging);
        all.scans += walk.seen.scans;
        all.unplaced += walk.seen.unplaced;
        if (walk.lastRowTriangle >= 0)
            all.lastTriangle = walk.lastRowTriangle;
    };
    runInParallel(threads, work);
    return all;
}

BlendWeights blendWeights(double alfa)
{
    BlendWeights weights;
    weights.alfa = alfa;
    weights.beta = 1 - alfa;
    weights.floatAlfa = float(weights.alfa);
    weights.floatBeta = float(weights.beta);
    return weights;
}

} // namespace

bool morphPicture(const MorphInput &input, QImage &picture, MeshPoints &intermediate,
                  MorphTrace *trace, const MorphOptions &options)
{
    if (!morphInputProblem(input).isEmpty())
        return false;
    interpolateMesh(input.startMesh, input.endMesh, input.alfa, intermediate);
    const Canvas canvas(input, picture);
    const int width = canvas.geometry.width;
    const CellGrid grid(intermediate, input.verLines, input.horLines, width);

    const MorphKernel kernel = kernelAvailable(options.kernel) ? options.kernel : bestKernel();
    // The float lanes are proved exact for the weight they blend with: the colours'.
    const BlendWeights weights = blendWeights(input.blendAlfa());
    const bool inFloat = floatBlendExact(input.blendAlfa(), kernel);
    const StageTwo stageTwo {canvas, kernelOps(kernel), weights, inFloat, triangleMaps(input)};
    const MorphTrace seen
        = walkAndBlend(input, intermediate, grid, width, width, options, stageTwo);
    if (trace) {
        *trace = seen;
        trace->floatBlend = inFloat;
    }
    return true;
}

bool morphSampledPicture(const MorphInput &input, const PictureSamples &samples, QImage &view,
                         MeshPoints &intermediate, MorphTrace *trace, const MorphOptions &options)
{
    if (!morphInputProblem(input).isEmpty() || samples.pictureSize != input.srcImage.size()
        || samples.columns.empty() || samples.rows.empty())
        return false;
    interpolateMesh(input.startMesh, input.endMesh, input.alfa, intermediate);
    const Canvas canvas(input, view, samples.viewSize());
    const int width = canvas.geometry.width;
    const CellGrid grid(intermediate, input.verLines, input.horLines, width);

    const MorphKernel kernel = kernelAvailable(options.kernel) ? options.kernel : bestKernel();
    // The float lanes are proved exact for the weight they blend with: the colours'.
    const BlendWeights weights = blendWeights(input.blendAlfa());
    const bool inFloat = floatBlendExact(input.blendAlfa(), kernel);
    const SampledStageTwo stageTwo {
        canvas,  kernelOps(kernel), weights, inFloat, triangleMaps(input),
        samples, options.seeSamples};
    const MorphTrace seen = walkAndBlend(input, intermediate, grid, width,
                                         samples.viewSize().width(), options, stageTwo);
    if (trace) {
        *trace = seen;
        trace->floatBlend = inFloat;
    }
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
