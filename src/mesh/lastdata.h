#pragma once

#include "common/imagefiles.h"
#include "mesh/meshfit.h"
#include "mesh/meshpair.h"

#include <QSize>
#include <QString>

// "lastData.dat" in the program's folder (workingFilePath): the last pair of pictures, the mesh
// density and the colours, restored at the next start. The file keeps no points.
struct LastData
{
    QString srcName;
    QString dstName;
    MeshPair mesh;
    // A picture of the pair fitted to `fittedSize` as it was opened; its file is another size.
    // Kept as a sixth line only while a fit is in force, so that the file is otherwise the
    // five lines it always was: the size, the two fits' words, then the four numbers of each
    // aligned picture's similarity, the source's first.
    PictureFit srcFit = PictureFit::None;
    PictureFit dstFit = PictureFit::None;
    QSize fittedSize = QSize();
    QTransform srcAlignment = QTransform();
    QTransform dstAlignment = QTransform();
};

QString lastDataFilePath();

// Whether `text` is kept as one line of the file and read back as it is: no line feed, no
// carriage return at its end (it would be taken for part of the line end), nothing the local
// encoding cannot give back. The reader and the writer take exactly such names and colours.
bool storableLine(const QString &text);

// Five lines; the last one without a line feed. Written through a temporary file, so that a
// failed write leaves the previous file whole. A pair with a name or colour that is not
// storable is not remembered, and neither is the one before it, which is no longer the last:
// the file is removed. False then, or when the file cannot be written; `problem`, when given,
// says which, in words that follow "not remembered: ".
bool writeLastData(const LastData &data, QString *problem = nullptr);

// False when there is no file, or one holding what the writer never writes (a line ending in a
// carriage return of its own). Missing lines read as empty, a missing or non-numeric count as 0.
bool readLastData(LastData &data);

// Removes "lastData.dat" and the points and pairs beside it.
void removeLastData();
// Removes only the points and pairs: what a dropped mesh leaves of the last data.
void forgetLastPoints();

// "lastData.msh" beside "lastData.dat": the points of the last meshes in the mesh file format,
// so that the next start shows the mesh as it was left, not only a regular grid of its density.
QString lastPointsFilePath();

// Writes the points of `pair` over pictures of `size`; a pair without a mesh removes the file.
bool writeLastPoints(const MeshPair &pair, const QSize &size);

// The points kept for pictures of `size` and the density of the last data, into `pair`'s points.
// False, `pair` untouched, for a missing or unreadable file, one for other pictures or another
// density, and one older than "lastData.dat", which an earlier pair left; false too for points
// that break the rule, which would come back folded, and then `folded`, when given, is set.
bool readLastPoints(const QSize &size, MeshPair &pair, bool *folded = nullptr);

// "lastData.pairs" beside "lastData.dat": the complete matching pairs of the last pictures, in the
// format `velant-render --pairs` reads, after a comment line naming the pictures' size. A pair
// still waiting for its destination end is not kept.
QString lastPairsFilePath();
constexpr const char *lastPairsHeader = "# Velant matching pairs over pictures of";

// Writes the complete pairs kept for pictures of `size`; none removes the file.
bool writeLastPairs(const FeaturePairs &pairs, const QSize &size);

// The pairs kept for pictures of `size`. False, `pairs` untouched, for a missing or unreadable
// file, one for pictures of another size, and one older than "lastData.dat".
bool readLastPairs(const QSize &size, FeaturePairs &pairs);
