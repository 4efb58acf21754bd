#include "morphseries.h"

#include "common/imagefiles.h"
#include "morph/logoplacement.h"
#include "morph/morphengine.h"
#include "morph/morphtiming.h"
#include "settings/preferences.h"
#include "settings/settingsfile.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The state a series carries from one picture to the next: the pace of a step whose curve
// gives no number keeps the weight of the step before. The pictures take turns in a few
// buffers: the ones before are being written while the next picture is computed.
struct SeriesEngine
{
    MorphInput input;
    std::vector<QImage> pictures;
    int next = 0;
    MeshPoints intermediate;
    // Picture i is at the pace of i / paceSteps.
    int paceSteps = 0;
    // Prepared once for the whole series when it renders smoothly.
    std::optional<SmoothMorph> smooth;

    MorphTiming timing;
    MorphWeights weights;

    QImage step(int i)
    {
        weights = timedWeights(readPace(), timing, i, paceSteps, weights);
        QImage &picture = pictures[next];
        next = (next + 1) % int(pictures.size());
        render(weights, picture);
        return picture;
    }

    void render(MorphWeights at, QImage &picture)
    {
        timeInput(input, timing.kind, at);
        if (smooth)
            smooth->render(at.shape, at.colour, picture);
        else
            morphPicture(input, picture, intermediate);
    }
};

SeriesJob morphJob(const MorphSeriesSource &source, int count, int paceSteps, int buffers,
                   const SeriesRendering &how)
{
    const bool forward = source.srcToDst;
    SeriesJob job;
    job.names = forward ? seriesNames(source.srcName, source.dstName, source.h, source.v)
                        : seriesNames(source.dstName, source.srcName, source.h, source.v);
    job.count = count;
    job.first = forward ? source.src : source.dst;
    job.last = forward ? source.dst : source.src;

    auto engine = std::make_shared<SeriesEngine>();
    engine->paceSteps = paceSteps;
    engine->pictures.resize(size_t(std::max(2, buffers)));
    engine->input
        = pairMorphInput(source.src, source.dst, source.puntiMeshSrc, source.puntiMeshDst, source.v,
                         source.h, forward ? MorphDirection::SrcToDst : MorphDirection::DstToSrc);
    engine->timing = how.timing.value_or(readMorphTiming());
    unwarpForKind(engine->input, engine->timing.kind);
    const MorphRendering rendering = how.rendering.value_or(
        Preferences::smoothPictures() ? MorphRendering::Smooth : MorphRendering::Exact);
    if (rendering == MorphRendering::Smooth) {
        engine->smooth.emplace(engine->input, how.outSize);
        const SmoothFrame &frame = engine->smooth->prepared();
        // Pictures the smooth rendering refuses, the exact engine refuses as well.
        if (!engine->smooth->problem().isEmpty()) {
            engine->smooth.reset();
        } else if (frame.start.size() != job.first.size()) {
            job.first = frame.start;
            job.last = frame.end;
        }
    }
    // The kinds' end pictures are morphs of their own; the design's are the pictures.
    if (!engine->timing.plain()) {
        const QImage start = job.first;
        const QImage end = job.last;
        for (QImage *picture : {&job.first, &job.last}) {
            const MorphWeights at = picture == &job.first ? firstWeights(engine->timing)
                                                          : lastWeights(engine->timing);
            const int own = endPictureAt(engine->timing.kind, at);
            if (own != 0)
                *picture = own < 0 ? start : end;
            else
                engine->render(at, *picture);
        }
    }
    job.inBetween = [engine](int i) { return engine->step(i); };

    const LogoSetting logo = readSnapshotLogo();
    if (logo.insertLogo == 1) {
        QImage picture;
        if (loadPicture(logo.logoName, picture)) {
            if (const auto at
                = logoPlacement(job.first.size(), picture.size(), logo.logoPosition)) {
                job.logo = picture;
                job.logoAt = *at;
            }
        }
    }
    return job;
}

} // namespace

SeriesJob morphSeriesJob(const MorphSeriesSource &source, int count, int buffers,
                         const SeriesRendering &how)
{
    return morphJob(source, count, count, buffers, how);
}

SeriesJob morphMovieJob(const MorphSeriesSource &source, int count, int buffers,
                        const SeriesRendering &how)
{
    return morphJob(source, count, count - 1, buffers, how);
}

QString seriesLogoFile()
{
    const LogoSetting logo = readSnapshotLogo();
    return logo.insertLogo == 1 ? logo.logoName : QString();
}
