#include "morphseries.h"

#include "common/imagefiles.h"
#include "morph/logoplacement.h"
#include "morph/morphengine.h"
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

    QImage step(int i)
    {
        input.alfa = paceAlfa(i, paceSteps, input.alfa);
        QImage &picture = pictures[next];
        next = (next + 1) % int(pictures.size());
        morphPicture(input, picture, intermediate);
        return picture;
    }
};

} // namespace

namespace {

SeriesJob morphJob(const MorphSeriesSource &source, int count, int paceSteps, int buffers)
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

SeriesJob morphSeriesJob(const MorphSeriesSource &source, int count, int buffers)
{
    return morphJob(source, count, count, buffers);
}

SeriesJob morphMovieJob(const MorphSeriesSource &source, int count, int buffers)
{
    return morphJob(source, count, count - 1, buffers);
}

QString seriesLogoFile()
{
    const LogoSetting logo = readSnapshotLogo();
    return logo.insertLogo == 1 ? logo.logoName : QString();
}
