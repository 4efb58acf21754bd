#pragma once

#include "mesh/meshpoints.h"
#include "morph/smoothmorph.h"
#include "series/snapshotseries.h"
#include "settings/timingchoices.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// What a snapshot series of a morph is made from: the two pictures with the names they were
// loaded from, the two meshes, and the direction.
struct MorphSeriesSource
{
    QString srcName;
    QString dstName;
    QImage src;
    QImage dst;
    MeshPoints puntiMeshSrc;
    MeshPoints puntiMeshDst;
    int v = 0;
    int h = 0;
    bool srcToDst = true;
};

// How a series' in-between pictures are computed.
struct SeriesRendering
{
    // The exact engine or the smooth rendering; none: as "Smooth pictures" in velant.conf says,
    // read when the series starts.
    std::optional<MorphRendering> rendering;
    // The smooth rendering computes the pictures at this size when it is smaller than theirs,
    // from pictures reduced once with an area filter (the exact engine always at theirs).
    QSize outSize;
    // The kind of morph and the colours' pace; none: as [timing] in velant.conf says, read when
    // the series starts. With the plain timing the series is the design's, picture for picture.
    std::optional<MorphTiming> timing;
};

// The series of `count` pictures as the snapshot commands save it: named after the pictures and
// the mesh, beside the start picture; the in-between pictures at the pace of "settings.cfg"
// (read again for each), for steps 1/count to (count - 2)/count; the logo of "settings.cfg",
// when it asks for one, at one position for the whole series (unscaled, on pictures of the
// output's size). Another timing than the plain one also computes the end pictures, at
// `lastWeights` for the last. The in-between pictures take turns
// in `buffers` pixel buffers (at least two): the caller may hold the buffers - 1 pictures before
// while it asks for the next one, which is then computed without a copy.
SeriesJob morphSeriesJob(const MorphSeriesSource &source, int count, int buffers = seriesBuffers,
                         const SeriesRendering &how = SeriesRendering());

// The same pictures spaced for a movie of `count` pictures: picture k at the pace of
// k / (count - 1), so that every step of a linear pace is as long as the others and the end
// picture follows the last in-between one by a step of that length too.
SeriesJob morphMovieJob(const MorphSeriesSource &source, int count, int buffers = seriesBuffers,
                        const SeriesRendering &how = SeriesRendering());

// The logo the series of "settings.cfg" stamp into their pictures, which they read; empty when
// the settings ask for none.
QString seriesLogoFile();
