/*
 * Turns presses, moves and releases in picture coordinates into Answer values; the caller keeps
 * the meshes and pairs and applies what the answers say. A press may grab a mesh point or a pair
 * marker, move computes what to draw, and release ends the grab, testing a dropped point against
 * the mesh rule. heldSide tells whether a grab is on, and heldPair tells a marker grab from a
 * point grab. The held point's index and the insertion flags live in the window's variables behind
 * the Fields pointers, so those must outlive this object.
 */
#include "meshinteraction.h"

#include <QLineF>
#include <QRect>

#include <algorithm>

MeshInteraction::MeshInteraction(Policy policy, Fields fields)
    : policy(policy)
    , fields(fields)
{
    // These three are dereferenced without a further test; grid and agganciato may be null and are
    // tested before each use.
    Q_ASSERT(fields.punto && fields.addHLine && fields.addVLine);
}

bool MeshInteraction::meshesFit(const Meshes &meshes)
{
    // Zero inner lines is valid. Three pixels each way leave at least one pixel inside the border,
    // which the clamps to 1..width - 2 in release() rely on.
    if (meshes.v < 0 || meshes.h < 0 || meshes.size.width() < 3 || meshes.size.height() < 3)
        return false;
    // The product is taken in 64 bits so that large line counts cannot overflow it. With v = 2 and
    // h = 1 both meshes need 4 * 3 = 12 points.
    const qint64 points = qint64(meshes.v + 2) * (meshes.h + 2);
    return meshes.first.size() == points && meshes.second.size() == points;
}

bool MeshInteraction::heldPointExists(const Meshes &meshes, int point)
{
    return meshesFit(meshes) && point >= 0 && point < meshes.first.size();
}

void MeshInteraction::hold(int side, int point, const QPoint &from, Qt::MouseButton button)
{
    *fields.punto = point;
    heldSide = side;
    heldFrom = from;
    draggedTo = from;
    heldButton = button;
    // Marks this as a point grab for move, release, cancelGrab and letGo.
    heldPair = -1;
    if (fields.grid)
        *fields.grid = side == 0 ? QStringLiteral("src") : QStringLiteral("dst");
    if (fields.agganciato)
        *fields.agganciato = true;
}

void MeshInteraction::holdMarker(int side, int pair, int end, const QPointF &from,
                                 Qt::MouseButton button)
{
    // A marker grab leaves punto, grid and agganciato alone, which is why letGo skips those
    // mirrors for it.
    heldSide = side;
    heldButton = button;
    heldPair = pair;
    heldEnd = end;
    markerFrom = markerTo = from;
}

void MeshInteraction::letGo()
{
    // Read before heldPair is cleared below, or every grab would look like a point grab. The index
    // in punto is kept after the grab ends.
    const bool point = heldPair < 0;
    heldSide = -1;
    heldButton = Qt::NoButton;
    heldPair = -1;
    withNeighbours = false;
    heldMesh.clear();
    if (!point)
        return;
    if (fields.grid)
        fields.grid->clear();
    if (fields.agganciato)
        *fields.agganciato = false;
}

MeshInteraction::Cancelled MeshInteraction::cancelGrab()
{
    Cancelled cancelled;
    if (!isHolding())
        return cancelled;
    // Filled in before letGo, which clears the side and the pair copied here.
    if (heldPair >= 0)
        cancelled = {true, heldSide, -1, QPoint(), heldPair, heldEnd, markerFrom};
    else
        cancelled = {true, heldSide, *fields.punto, heldFrom, -1, 0, QPointF()};
    letGo();
    return cancelled;
}

MeshInteraction::Cancelled MeshInteraction::reset()
{
    const Cancelled cancelled = cancelGrab();
    endModes();
    return cancelled;
}

bool MeshInteraction::escape(Cancelled &cancelled)
{
    // One call ends one thing: with a grab and a mode both on, the first call cancels the grab and
    // the next leaves the mode. `cancelled` is written only when a grab ended.
    if (isHolding()) {
        cancelled = cancelGrab();
        return true;
    }
    if (!inMode() && !matching)
        return false;
    endModes();
    matching = false;
    return true;
}

void MeshInteraction::endModes()
{
    *fields.addHLine = *fields.addVLine = false;
    deleting.reset();
}

void MeshInteraction::enterDeletion(GridLine line)
{
    // endModes also clears `deleting`, so the new line kind is set after it.
    endModes();
    matching = false;
    deleting = line;
}

void MeshInteraction::enterMode(GridLine line)
{
    matching = false;
    deleting.reset();
    (line == GridLine::Horizontal ? *fields.addHLine : *fields.addVLine) = true;
}

void MeshInteraction::endMatching()
{
    // The Cancelled result is dropped: the pairs a marker would go back to are going too.
    cancelGrab();
    matching = false;
}

void MeshInteraction::enterMatching()
{
    endModes();
    matching = true;
}

void MeshInteraction::setNeighbourRadius(double pixels)
{
    // A value outside the range is pulled to its nearer end, so 1 becomes 4.
    radius = std::clamp(pixels, 4.0, 20000.0);
}

int MeshInteraction::markerAt(int side, const QPoint &at, const Meshes &meshes) const
{
    if (!meshes.pairs || (side != 0 && side != 1))
        return -1;
    // Flips the end when side 0 shows destinations: with firstEnd 1, side 0 gives end 1 and side 1
    // gives end 0.
    const int end = side ^ meshes.firstEnd;
    int nearest = -1;
    // Starting from the reach rejects farther markers without a separate test.
    double best = meshes.reach;
    for (int i = 0; i < meshes.pairs->size(); ++i) {
        const std::optional<QPointF> &p
            = end == 0 ? (*meshes.pairs)[i].src : (*meshes.pairs)[i].dst;
        // A pair may still lack the end shown on this side; it has no marker here.
        if (!p)
            continue;
        const double d = QLineF(*p, QPointF(at)).length();
        // A marker exactly at the reach counts, and of two equally near the later one wins.
        if (d <= best) {
            best = d;
            nearest = i;
        }
    }
    return nearest;
}

QPointF MeshInteraction::insidePicture(const QPoint &at, const QSize &size)
{
    // The size must not be empty, since std::clamp needs its lower bound not above the upper;
    // callers test that first. In a picture 100 wide, x = 130 becomes 99.
    return QPointF(std::clamp(at.x(), 0, size.width() - 1),
                   std::clamp(at.y(), 0, size.height() - 1));
}

MeshInteraction::Answer MeshInteraction::markerAnswer(Answer::Kind kind) const
{
    // Reads the live grab, so release calls it before letGo.
    Answer answer;
    answer.kind = kind;
    answer.side = heldSide;
    answer.pair = heldPair;
    answer.end = heldEnd;
    answer.at = markerTo;
    return answer;
}

MeshPoints MeshInteraction::draggedMesh(const QPoint &to) const
{
    if (!withNeighbours) {
        // The copy is changed and heldMesh stays as grabbed, so successive moves do not add up.
        MeshPoints moved = heldMesh;
        moved[*fields.punto] = to;
        return moved;
    }
    return MeshPoints();
}

MeshInteraction::Answer MeshInteraction::press(Qt::MouseButton button, Qt::MouseButtons held,
                                               int side, const QPoint &at, const Meshes &meshes,
                                               Qt::KeyboardModifiers modifiers)
{
    Answer answer;
    if (isHolding()) {
        // Another button while the grab's own is down waits for that release; a new press of
        // the grab's button, or one after it went up unseen, means the release went elsewhere.
        if (button != heldButton && (held & heldButton))
            return answer;
        // The cancelled grab travels in the same answer as whatever this press goes on to do,
        // which is why the answer is passed through the helpers below.
        answer.cancelled = cancelGrab();
    }
    // Must follow cancelGrab, which reads the held point's index from punto.
    if (policy.forgetPointOnPress)
        *fields.punto = -1;
    if (matching)
        return matchingPress(button, side, at, meshes, answer);

    // Handled before the side is tested, so a right press outside both pictures still leaves the
    // modes or opens the menu.
    if (button == Qt::RightButton) {
        if (inMode()) {
            endModes();
            answer.kind = Answer::Kind::LeaveModes;
        } else {
            answer.kind = Answer::Kind::OpenMenu;
        }
        return answer;
    }
    if (side != 0 && side != 1)
        return answer;
    if (deleting)
        return deleteAt(answer, side, at, meshes);
    // The horizontal mode wins when both are on.
    if (*fields.addHLine)
        return insertInto(answer, GridLine::Horizontal, side, at, meshes);
    if (*fields.addVLine)
        return insertInto(answer, GridLine::Vertical, side, at, meshes);

    // Points left over from an earlier mesh are no mesh: there is nothing to grab.
    if (!meshesFit(meshes) || (meshes.v == 0 && meshes.h == 0))
        return answer;
    const MeshPoints &mesh = side == 0 ? meshes.first : meshes.second;
    const int picked = pickMeshPoint(mesh, meshes.size, at, policy.pickOrder, meshes.pickSquare);
    if (picked < 0)
        return answer;
    // The point's own position is kept as its origin, not the press position, which may be a few
    // pixels off; a cancel then restores it exactly.
    hold(side, picked, mesh.at(picked), button);
    // hold() does not take the mesh; move and redrag compare its size with the current one before
    // drawing.
    heldMesh = mesh;
    withNeighbours = modifiers.testFlag(Qt::ShiftModifier);
    // Each grab with neighbours starts from a fresh radius, so a change made during one drag does
    // not carry into the next.
    if (withNeighbours)
        setNeighbourRadius(startingNeighbourRadius(meshes));
    answer.kind = Answer::Kind::Pick;
    answer.side = side;
    answer.point = picked;
    return answer;
}

MeshInteraction::Answer MeshInteraction::matchingPress(Qt::MouseButton button, int side,
                                                       const QPoint &at, const Meshes &meshes,
                                                       Answer answer)
{
    // Gives -1 outside both pictures, so a right press there ends the mode.
    const int marker = markerAt(side, at, meshes);
    answer.side = side;
    if (button == Qt::RightButton) {
        // A right press on a marker takes its pair away; anywhere else it ends the mode.
        if (marker >= 0) {
            answer.kind = Answer::Kind::DeletePair;
            answer.pair = marker;
        } else {
            matching = false;
            answer.kind = Answer::Kind::LeaveModes;
        }
        return answer;
    }
    if ((side != 0 && side != 1) || meshes.size.isEmpty())
        return answer;
    answer.end = side ^ meshes.firstEnd;
    if (marker >= 0) {
        const FeaturePair &pair = (*meshes.pairs)[marker];
        // The end can be dereferenced because markerAt returns only pairs whose end on this side
        // is set.
        holdMarker(side, marker, answer.end, answer.end == 0 ? *pair.src : *pair.dst, button);
        answer.kind = Answer::Kind::PickMarker;
        answer.pair = marker;
        answer.at = markerFrom;
        return answer;
    }
    // In a 100 x 80 picture (99, 79) is accepted and (100, 79) is not.
    if (!QRect(QPoint(), meshes.size).contains(at))
        return answer;
    // Nothing is held after this: the new end is placed by the press alone, and applyToPairs
    // stores it.
    answer.kind = Answer::Kind::AddPairEnd;
    answer.at = QPointF(at);
    return answer;
}

MeshInteraction::Answer MeshInteraction::insert(GridLine line, int side, const QPoint &at,
                                                const Meshes &meshes)
{
    return insertInto(Answer(), line, side, at, meshes);
}

MeshInteraction::Answer MeshInteraction::insertInto(Answer answer, GridLine line, int side,
                                                    const QPoint &at, const Meshes &meshes)
{
    // A reference to the window's own flag, so clearing it here ends the mode there too.
    bool &mode = line == GridLine::Horizontal ? *fields.addHLine : *fields.addVLine;
    // A mode left over from a mesh that is gone has nothing to insert into: it ends quietly.
    if (!meshesFit(meshes)) {
        mode = false;
        return answer;
    }
    // Set even when the click lies in no cell; the caller must read the insertion's outcome.
    answer.kind = Answer::Kind::Insert;
    answer.side = side;
    answer.line = line;
    answer.insertion
        = insertLine(line, meshes.first, meshes.second, side == 0 ? meshes.first : meshes.second,
                     meshes.v, meshes.h, meshes.size, at);
    // A click on a cell side or on the border lies in no cell: the mode stays for another try.
    if (answer.insertion.outcome != LineInsertion::Outcome::NoCell)
        mode = false;
    return answer;
}

MeshInteraction::Answer MeshInteraction::deleteAt(Answer answer, int side, const QPoint &at,
                                                  const Meshes &meshes)
{
    // `deleting` must hold a value here; press tests it before calling.
    const GridLine line = *deleting;
    // A mode left over from a mesh that is gone has nothing to delete from: it ends quietly.
    if (!meshesFit(meshes)) {
        deleting.reset();
        return answer;
    }
    answer.kind = Answer::Kind::DeleteLine;
    answer.side = side;
    answer.line = line;
    // A line is as easy to take as a point: within half its pick square.
    answer.deletion
        = deleteLine(line, meshes.first, meshes.second, side == 0 ? meshes.first : meshes.second,
                     meshes.v, meshes.h, meshes.size, at, meshes.pickSquare / 2.0);
    // A click near no line leaves the mode for another try.
    if (answer.deletion.outcome != LineDeletion::Outcome::NoLine)
        deleting.reset();
    return answer;
}

MeshInteraction::Answer MeshInteraction::move(const QPoint &at, const Meshes &meshes)
{
    Answer answer;
    if (!isHolding())
        return answer;
    if (heldPair >= 0) {
        // An empty picture has no pixel to clamp to.
        if (meshes.size.isEmpty())
            return answer;
        markerTo = insidePicture(at, meshes.size);
        return markerAnswer(Answer::Kind::DragMarker);
    }
    // The size comparison catches a mesh that gained or lost points since the grab, where the held
    // index could name another point.
    if (!heldPointExists(meshes) || heldMesh.size() != meshes.first.size())
        return answer;
    // The outermost pixels belong to the border: a 100 x 80 picture allows x from 1 to 98 and y
    // from 1 to 78.
    const QRect allowed(1, 1, meshes.size.width() - 2, meshes.size.height() - 2);
    // Unlike a marker, a point is not clamped: the move is ignored and draggedTo keeps the last
    // allowed position, where dropWhereDragged will drop it.
    if (!allowed.contains(at))
        return answer;
    draggedTo = at;
    return redrag(meshes);
}

MeshInteraction::Answer MeshInteraction::redrag(const Meshes &meshes) const
{
    Answer answer;
    // Works from the stored pointer position, so a new radius can be shown without a mouse move.
    if (!isHolding() || heldPair >= 0 || heldMesh.size() != meshes.first.size())
        return answer;
    answer.kind = Answer::Kind::Drag;
    answer.side = heldSide;
    answer.point = *fields.punto;
    if (withNeighbours) {
        // Computed afresh from the mesh at the grab, so a smaller radius lets outer points return
        // to their places.
        const QList<QPointF> proposed = dragWithNeighbours(heldMesh, *fields.punto, draggedTo,
                                                           radius, meshes.v, meshes.h, meshes.size);
        // The proposed positions are fractional and are rounded to whole pixels. keepRule is not
        // applied here, only at the drop.
        answer.mesh.resize(proposed.size());
        for (int i = 0; i < proposed.size(); ++i)
            answer.mesh[i] = proposed[i].toPoint();
    } else {
        answer.mesh = draggedMesh(draggedTo);
    }
    return answer;
}

MeshInteraction::Answer MeshInteraction::release(Qt::MouseButton button, Qt::MouseButtons held,
                                                 const QPoint &at, const Meshes &meshes)
{
    Answer answer;
    if (!isHolding())
        return answer;
    if (button != heldButton && (held & heldButton))
        return answer;
    if (heldPair >= 0) {
        // Otherwise the marker stays where the last move put it.
        if (!policy.dropWhereDragged && !meshes.size.isEmpty())
            markerTo = insidePicture(at, meshes.size);
        answer = markerAnswer(Answer::Kind::DropMarker);
        letGo();
        return answer;
    }
    // Copied before letGo clears the mesh and the neighbour flag. Letting go first means every
    // return below leaves no grab behind.
    const int side = heldSide;
    const int point = *fields.punto;
    const QPoint from = heldFrom;
    const QPoint to = policy.dropWhereDragged ? draggedTo : at;
    const MeshPoints grabbed = heldMesh;
    const bool carried = withNeighbours;
    const double reach = radius;
    letGo();
    // The meshes changed under the grab without a reset: there is nothing sound to drop into.
    if (!heldPointExists(meshes, point) || grabbed.size() != meshes.first.size())
        return answer;

    answer.side = side;
    answer.held = point;
    if (carried) {
        // Dropped with its neighbours: never refused, the points that would fold are held back.
        const QPoint inside(std::clamp(to.x(), 1, meshes.size.width() - 2),
                            std::clamp(to.y(), 1, meshes.size.height() - 2));
        const MeshFit fit = keepRule(
            grabbed,
            dragWithNeighbours(grabbed, point, inside, reach, meshes.v, meshes.h, meshes.size),
            meshes.v, meshes.h, meshes.size);
        answer.kind = Answer::Kind::Drop;
        answer.point = point;
        answer.mesh = fit.mesh;
        answer.heldBack = fit.heldBack;
        return answer;
    }
    // The position is not clamped here, so a drop outside the picture is refused below.
    answer.mesh = grabbed;
    answer.mesh[point] = to;
    const int refused = refusedDropPoint(answer.mesh, point, meshes.v, meshes.h, meshes.size);
    // The refused index may differ from the held one, as moving a point can leave a neighbour
    // outside its own quadrilateral. The held point is then set back, making answer.mesh equal to
    // the grabbed mesh again.
    if (refused >= 0) {
        answer.kind = Answer::Kind::Refuse;
        answer.point = refused;
        answer.mesh[point] = from;
    } else {
        answer.kind = Answer::Kind::Drop;
        answer.point = point;
    }
    return answer;
}

double MeshInteraction::startingNeighbourRadius(const Meshes &meshes)
{
    // About one cell and a half each way, so that a drag with neighbours starts by taking the
    // points around the held one, however dense the mesh and large the picture.
    const double cellWidth = double(meshes.size.width()) / (meshes.v + 1);
    // v inner lines make v + 1 cells, so a mesh without inner lines does not divide by zero. For
    // 800 x 300 pixels with v = 3 and h = 2 the cells are 200 x 100 and the radius is 300.
    const double cellHeight = double(meshes.size.height()) / (meshes.h + 1);
    return 1.5 * std::max(cellWidth, cellHeight);
}

bool MeshInteraction::applyToPairs(FeaturePairs &pairs, const Answer &answer)
{
    switch (answer.kind) {
    case Answer::Kind::AddPairEnd:
        if (answer.end == 0) {
            pairs << FeaturePair {answer.at, std::nullopt};
        } else {
            // With destinations lacking in pairs 1 and 3, the new end goes to pair 1; with none
            // lacking, it starts a pair that has no source yet.
            auto open = std::find_if(pairs.begin(), pairs.end(),
                                     [](const FeaturePair &p) { return p.src && !p.dst; });
            if (open != pairs.end())
                open->dst = answer.at;
            else
                pairs << FeaturePair {std::nullopt, answer.at};
        }
        return true;
    case Answer::Kind::DragMarker:
    case Answer::Kind::DropMarker:
        // An index that no longer exists changes nothing, yet the result is true because the
        // answer was about pairs.
        if (answer.pair >= 0 && answer.pair < pairs.size())
            (answer.end == 0 ? pairs[answer.pair].src : pairs[answer.pair].dst) = answer.at;
        return true;
    case Answer::Kind::DeletePair:
        if (answer.pair >= 0 && answer.pair < pairs.size())
            pairs.removeAt(answer.pair);
        return true;
    default:
        return false;
    }
}

bool MeshInteraction::putBackMarker(FeaturePairs &pairs, const Cancelled &cancelled)
{
    // A cancelled point grab has pair -1 and ends here.
    if (!cancelled.wasHeld || cancelled.pair < 0 || cancelled.pair >= pairs.size())
        return false;
    (cancelled.end == 0 ? pairs[cancelled.pair].src : pairs[cancelled.pair].dst)
        = cancelled.fromMarker;
    return true;
}
