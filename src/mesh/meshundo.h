#pragma once

#include "mesh/meshpoints.h"

#include <QString>
#include <QUndoCommand>

#include <functional>

// Everything a mesh edit can change, as a plain value: restoring one gives back the meshes of
// both pictures, their line counts and the two colours exactly.
struct MeshState
{
    MeshPoints src;
    MeshPoints dst;
    int v = 0;
    int h = 0;
    QString gridColour;
    QString selectedColour;

    bool operator==(const MeshState &other) const
    {
        return src == other.src && dst == other.dst && v == other.v && h == other.h
            && gridColour == other.gridColour && selectedColour == other.selectedColour;
    }
    bool operator!=(const MeshState &other) const { return !(*this == other); }
};

// One finished mesh edit on an undo stack. The edit has already been made when the command is
// pushed, so its first redo does nothing; later ones put `after` back through `apply`.
class MeshEditCommand : public QUndoCommand
{
public:
    using Apply = std::function<void(const MeshState &)>;

    MeshEditCommand(const QString &text, MeshState before, MeshState after, Apply apply);

    void undo() override;
    void redo() override;

private:
    MeshState before;
    MeshState after;
    Apply apply;
    bool done = true;
};
