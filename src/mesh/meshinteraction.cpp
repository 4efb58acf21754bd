#include "meshinteraction.h"

#include <QRect>

MeshInteraction::MeshInteraction(Policy policy, Fields fields)
    : policy(policy)
    , fields(fields)
{
    Q_ASSERT(fields.punto && fields.addHLine && fields.addVLine);
}

bool MeshInteraction::meshesFit(const Meshes &meshes)
{
    if (meshes.v < 0 || meshes.h < 0 || meshes.size.width() < 3 || meshes.size.height() < 3)
        return false;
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
    if (fields.grid)
        *fields.grid = side == 0 ? QStringLiteral("src") : QStringLiteral("dst");
    if (fields.agganciato)
        *fields.agganciato = true;
}

void MeshInteraction::letGo()
{
    heldSide = -1;
    heldButton = Qt::NoButton;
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
    cancelled = {true, heldSide, *fields.punto, heldFrom};
    letGo();
    return cancelled;
}

MeshInteraction::Cancelled MeshInteraction::reset()
{
    const Cancelled cancelled = cancelGrab();
    *fields.addHLine = *fields.addVLine = false;
    return cancelled;
}

bool MeshInteraction::escape(Cancelled &cancelled)
{
    if (isHolding()) {
        cancelled = cancelGrab();
        return true;
    }
    if (!inMode())
        return false;
    *fields.addHLine = *fields.addVLine = false;
    return true;
}

void MeshInteraction::enterMode(GridLine line)
{
    (line == GridLine::Horizontal ? *fields.addHLine : *fields.addVLine) = true;
}

MeshInteraction::Answer MeshInteraction::press(Qt::MouseButton button, Qt::MouseButtons held,
                                               int side, const QPoint &at, const Meshes &meshes)
{
    Answer answer;
    if (isHolding()) {
        // Another button while the grab's own is down waits for that release; a new press of
        // the grab's button, or one after it went up unseen, means the release went elsewhere.
        if (button != heldButton && (held & heldButton))
            return answer;
        answer.cancelled = cancelGrab();
    }
    if (policy.forgetPointOnPress)
        *fields.punto = -1;

    if (button == Qt::RightButton) {
        if (inMode()) {
            *fields.addHLine = *fields.addVLine = false;
            answer.kind = Answer::Kind::LeaveModes;
        } else {
            answer.kind = Answer::Kind::OpenMenu;
        }
        return answer;
    }
    if (side != 0 && side != 1)
        return answer;
    // The horizontal mode wins when both are on.
    if (*fields.addHLine)
        return insertInto(answer, GridLine::Horizontal, side, at, meshes);
    if (*fields.addVLine)
        return insertInto(answer, GridLine::Vertical, side, at, meshes);

    // Points left over from an earlier mesh are no mesh: there is nothing to grab.
    if (!meshesFit(meshes) || (meshes.v == 0 && meshes.h == 0))
        return answer;
    const MeshPoints &mesh = side == 0 ? meshes.first : meshes.second;
    const int picked = pickMeshPoint(mesh, meshes.size, at, policy.pickOrder);
    if (picked < 0)
        return answer;
    hold(side, picked, mesh.at(picked), button);
    answer.kind = Answer::Kind::Pick;
    answer.side = side;
    answer.point = picked;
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
    bool &mode = line == GridLine::Horizontal ? *fields.addHLine : *fields.addVLine;
    // A mode left over from a mesh that is gone has nothing to insert into: it ends quietly.
    if (!meshesFit(meshes)) {
        mode = false;
        return answer;
    }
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

MeshInteraction::Answer MeshInteraction::move(const QPoint &at, const Meshes &meshes)
{
    Answer answer;
    if (!isHolding() || !heldPointExists(meshes))
        return answer;
    const QRect allowed(1, 1, meshes.size.width() - 2, meshes.size.height() - 2);
    if (!allowed.contains(at))
        return answer;
    draggedTo = at;
    answer.kind = Answer::Kind::Drag;
    answer.side = heldSide;
    answer.point = *fields.punto;
    answer.mesh = heldSide == 0 ? meshes.first : meshes.second;
    answer.mesh[*fields.punto] = at;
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
    const int side = heldSide;
    const int point = *fields.punto;
    const QPoint from = heldFrom;
    const QPoint to = policy.dropWhereDragged ? draggedTo : at;
    letGo();
    // The meshes changed under the grab without a reset: there is nothing sound to drop into.
    if (!heldPointExists(meshes, point))
        return answer;

    answer.side = side;
    answer.held = point;
    answer.mesh = side == 0 ? meshes.first : meshes.second;
    answer.mesh[point] = to;
    const int refused = refusedDropPoint(answer.mesh, point, meshes.v, meshes.h, meshes.size);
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
