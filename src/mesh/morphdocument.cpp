#include "morphdocument.h"

#include "common/imagefiles.h"
#include "mesh/lastdata.h"
#include "mesh/meshgrid.h"
#include "mesh/meshundo.h"
#include "settings/settingsfile.h"

#include <QUndoStack>

#include <algorithm>

namespace {

// Whether both pictures can be read and fit the memory, told by their headers before either is
// decoded.
bool bothReadable(const QString &first, const QString &second)
{
    QSize size;
    return checkPicture(first, size) == PictureLoad::Loaded
        && checkPicture(second, size) == PictureLoad::Loaded;
}

} // namespace

MorphDocument::MorphDocument(QObject *parent)
    : QObject(parent)
    , history(new QUndoStack(this))
{ }

MorphDocument::~MorphDocument() = default;

std::unique_ptr<MorphDocument> MorphDocument::editingCopy() const
{
    auto copy = std::make_unique<MorphDocument>();
    copy->data = data;
    copy->keepsFiles = false;
    return copy;
}

int MorphDocument::completePairs() const
{
    return int(std::count_if(data.mesh.pairs.begin(), data.mesh.pairs.end(),
                             [](const FeaturePair &p) { return p.complete(); }));
}

bool MorphDocument::hasPair() const
{
    return !data.src.isNull() && !data.dst.isNull() && data.src.size() == data.dst.size();
}

bool MorphDocument::meshIsHandMade() const
{
    const MeshPair &mesh = data.mesh;
    if (!mesh.pairs.isEmpty())
        return true;
    const qint64 points = qint64(mesh.v + 2) * (mesh.h + 2);
    if (!hasMesh() || mesh.src.size() != points || mesh.dst.size() != points)
        return false;
    // A regular grid is made again with "Set mesh" in a moment; anything else is the user's work.
    const MeshPoints grid = regularGrid(data.src.size(), mesh.v, mesh.h);
    return mesh.src != grid || mesh.dst != grid;
}

void MorphDocument::openPicture(int side, const QImage &image, const QString &name, PictureFit fit,
                                const QTransform &alignment)
{
    const bool source = side == 0;
    (source ? data.src : data.dst) = image;
    (source ? data.srcName : data.dstName) = name;
    (source ? data.srcFit : data.dstFit) = fit;
    (source ? data.srcAlignment : data.dstAlignment)
        = fit == PictureFit::Align ? alignment : QTransform();
    data.lastOpen = source ? QStringLiteral("src") : QStringLiteral("dst");
    (source ? data.mesh.src : data.mesh.dst).clear();
    forgetPairWork();
    // The points and pairs kept for the next start were the mesh that has just gone: a discarded
    // mesh must not come back with the pair still named in "lastData.dat".
    if (keepsFiles)
        forgetLastPoints();
    // A new picture starts new work: the project it belonged to stays as it was saved.
    project.clear();
    emit picturesChanged();
    emit projectChanged();
}

void MorphDocument::forgetPairWork()
{
    data.mesh.v = data.mesh.h = 0;
    data.mesh.pairs.clear();
    data.seriesSavedSD = data.seriesSavedDS = false;
    data.seriesUnfinishedSD = data.seriesUnfinishedDS = false;
    history->clear();
}

void MorphDocument::clean()
{
    // The names, the colours and the mesh arrays stay: nothing shows them once the pictures go.
    data.src = QImage();
    data.dst = QImage();
    data.srcFit = data.dstFit = PictureFit::None;
    data.srcAlignment = data.dstAlignment = QTransform();
    data.lastOpen.clear();
    forgetPairWork();
    if (keepsFiles)
        removeLastData();
    // The window is empty: no project is open any more.
    project.clear();
    emit picturesChanged();
    emit projectChanged();
}

bool MorphDocument::edit(const QString &text, const MeshPair &after)
{
    if (after == data.mesh)
        return false;
    MeshPair before = data.mesh;
    apply(after);
    history->push(new MeshEditCommand(text, std::move(before), after,
                                      [this](const MeshPair &state) { apply(state); }));
    return true;
}

bool MorphDocument::commit(const MeshInteraction::Answer &answer, bool firstIsSource)
{
    using Kind = MeshInteraction::Answer::Kind;
    MeshPair after = data.mesh;
    const bool source = (answer.side == 0) == firstIsSource;
    switch (answer.kind) {
    case Kind::Drop:
        (source ? after.src : after.dst) = answer.mesh;
        return edit(tr("move of point %1").arg(answer.point), after);
    case Kind::Insert: {
        const LineInsertion &done = answer.insertion;
        if (done.outcome != LineInsertion::Outcome::Inserted)
            return false;
        after.src = firstIsSource ? done.first : done.second;
        after.dst = firstIsSource ? done.second : done.first;
        const bool horizontal = answer.line == GridLine::Horizontal;
        (horizontal ? after.h : after.v) += 1;
        return edit(horizontal ? tr("horizontal line") : tr("vertical line"), after);
    }
    case Kind::DeleteLine: {
        const LineDeletion &done = answer.deletion;
        if (done.outcome != LineDeletion::Outcome::Deleted)
            return false;
        after.src = firstIsSource ? done.first : done.second;
        after.dst = firstIsSource ? done.second : done.first;
        const bool horizontal = answer.line == GridLine::Horizontal;
        (horizontal ? after.h : after.v) -= 1;
        return edit(horizontal ? tr("deletion of horizontal line %1").arg(done.index)
                               : tr("deletion of vertical line %1").arg(done.index),
                    after);
    }
    case Kind::AddPairEnd:
    case Kind::DropMarker:
    case Kind::DeletePair: {
        MeshInteraction::applyToPairs(after.pairs, answer);
        // The pair a new end went to: the first that differs from before.
        int changed = 0;
        while (changed < data.mesh.pairs.size() && changed < after.pairs.size()
               && data.mesh.pairs.at(changed) == after.pairs.at(changed))
            ++changed;
        const int number = (answer.kind == Kind::AddPairEnd ? changed : answer.pair) + 1;
        const QString text = answer.kind == Kind::AddPairEnd ? tr("end of pair %1")
            : answer.kind == Kind::DropMarker                ? tr("move of pair %1")
                                                             : tr("deletion of pair %1");
        return edit(text.arg(number), after);
    }
    default:
        return false;
    }
}

bool MorphDocument::takeEdits(const QString &text, const MorphDocument &copy)
{
    return edit(text, copy.meshes());
}

void MorphDocument::apply(const MeshPair &state)
{
    data.mesh = state;
    // A shaped mesh is never lost: the next start shows it as it is now.
    QString problem;
    if (!saveLastData(&problem))
        emit lastDataNotKept(problem);
    emit meshesChanged();
}

void MorphDocument::seriesStarted(bool fromSource, int count)
{
    (fromSource ? data.numFramesSD : data.numFramesDS) = count;
    emit seriesChanged();
}

void MorphDocument::seriesFinished(bool fromSource, bool whole)
{
    (fromSource ? data.seriesUnfinishedSD : data.seriesUnfinishedDS) = !whole;
    // The movie commands stay offered after an incomplete series, and say why they refuse it.
    (fromSource ? data.seriesSavedSD : data.seriesSavedDS) = true;
    emit seriesChanged();
}

bool MorphDocument::saveLastData(QString *problem)
{
    if (!keepsFiles)
        return true;
    MeshPair density = data.mesh;
    density.src.clear();
    density.dst.clear();
    density.pairs.clear();
    const LastData last {data.srcName, data.dstName,    density,           data.srcFit,
                         data.dstFit,  data.src.size(), data.srcAlignment, data.dstAlignment};
    if (!writeLastData(last, problem))
        return false;
    saveLastPoints();
    return true;
}

void MorphDocument::saveLastPoints()
{
    if (!keepsFiles)
        return;
    writeLastPoints(data.mesh, data.src.size());
    writeLastPairs(data.mesh.pairs, data.src.size());
}

bool MorphDocument::restoreLastData()
{
    LastData last;
    if (!readLastData(last))
        return false;
    Storage restored;
    restored.srcName = last.srcName;
    restored.dstName = last.dstName;
    restored.mesh.gridColour = last.mesh.gridColour;
    restored.mesh.selectedColour = last.mesh.selectedColour;
    // Sizes are compared from the headers before anything is decoded, unless a picture was
    // fitted to its partner, which is done again from its file as it was opened.
    // A pair whose pictures now differ in size, and were not fitted, comes back as the two
    // pictures with no mesh: the window shows that a picture is still to be chosen.
    if (!bothReadable(last.srcName, last.dstName) || !loadPicture(last.srcName, restored.src)
        || !loadPicture(last.dstName, restored.dst)) {
        // The colours come back even when the pictures do not.
        data.mesh.gridColour = last.mesh.gridColour;
        data.mesh.selectedColour = last.mesh.selectedColour;
        return false;
    }
    // A remembered size that is not the partner's, or would not fit the memory, is ignored
    // like a stale points file.
    if (!rememberedFitUsable(last.fittedSize,
                             last.srcFit != PictureFit::None ? restored.dst.size()
                                                             : restored.src.size()))
        last.srcFit = last.dstFit = PictureFit::None;
    restored.src = fitPicture(restored.src, last.fittedSize, last.srcFit, last.srcAlignment);
    restored.dst = fitPicture(restored.dst, last.fittedSize, last.dstFit, last.dstAlignment);
    restored.srcFit = last.srcFit;
    restored.dstFit = last.dstFit;
    restored.srcAlignment = last.srcAlignment;
    restored.dstAlignment = last.dstAlignment;
    restored.lastOpen = QStringLiteral("dst");
    // Any density the grid can hold comes back, however it was reached (a loaded mesh, inserted
    // lines); a count beyond that alone is dropped, and so is every count of no pair.
    const QSize size = restored.src.size();
    const bool pair = size == restored.dst.size();
    MeshPair &mesh = restored.mesh;
    mesh.v = pair && innerLinesFit(size.width(), last.mesh.v) ? last.mesh.v : 0;
    mesh.h = pair && innerLinesFit(size.height(), last.mesh.h) ? last.mesh.h : 0;
    mesh.src = regularGrid(size, mesh.v, mesh.h);
    mesh.dst = mesh.src;
    // The points and pairs as they were left, where they still belong to this pair.
    foldedPointsRestored = false;
    if (restored.src.size() == restored.dst.size()) {
        readLastPoints(size, mesh, &foldedPointsRestored);
        readLastPairs(size, mesh.pairs);
    }
    data = restored;
    history->clear();
    emit picturesChanged();
    return true;
}

Project MorphDocument::asProject() const
{
    Project out;
    out.srcPath = data.srcName;
    out.dstPath = data.dstName;
    out.srcFit = data.srcFit;
    out.dstFit = data.dstFit;
    out.srcAlignment = data.srcAlignment;
    out.dstAlignment = data.dstAlignment;
    out.size = data.src.size();
    out.mesh = data.mesh;
    if (!hasMesh())
        out.mesh.src = out.mesh.dst = MeshPoints();
    out.numFramesSD = data.numFramesSD;
    out.numFramesDS = data.numFramesDS;
    const PaceSetting pace = readPace();
    out.paceType = pace.morphingType;
    if (pace.morphingType == 3)
        out.sigmoidParameter = pace.sigmoidParameter;
    out.preferences = morphPreferences();
    out.unknown = saved.unknown;
    return out;
}

bool MorphDocument::sameAsSaved(const Project &now) const
{
    return now.srcPath == saved.srcPath && now.dstPath == saved.dstPath
        && now.srcFit == saved.srcFit && now.dstFit == saved.dstFit
        && now.srcAlignment == saved.srcAlignment && now.dstAlignment == saved.dstAlignment
        && now.size == saved.size && now.mesh == saved.mesh && now.numFramesSD == saved.numFramesSD
        && now.numFramesDS == saved.numFramesDS;
}

bool MorphDocument::isModified() const
{
    return !project.isEmpty() && !sameAsSaved(asProject());
}

void MorphDocument::setSaved()
{
    saved = asProject();
    wasModified = false;
    emit projectChanged();
}

bool MorphDocument::saveProject(const QString &path, QString *reason)
{
    if (!writeProject(path, asProject(), reason))
        return false;
    project = path;
    setSaved();
    return true;
}

void MorphDocument::openProject(const QString &path, const Project &opened, const QImage &src,
                                const QImage &dst, const QString &srcName, const QString &dstName)
{
    Storage restored;
    restored.src = src;
    restored.dst = dst;
    restored.srcName = srcName;
    restored.dstName = dstName;
    restored.srcFit = opened.srcFit;
    restored.dstFit = opened.dstFit;
    restored.srcAlignment = opened.srcAlignment;
    restored.dstAlignment = opened.dstAlignment;
    restored.lastOpen = QStringLiteral("dst");
    restored.mesh = opened.mesh;
    restored.numFramesSD = opened.numFramesSD;
    restored.numFramesDS = opened.numFramesDS;
    data = restored;
    history->clear();
    project = path;
    saved = opened;
    wasModified = false;
    saveLastData();
    emit picturesChanged();
    emit projectChanged();
}
