#pragma once

#include "mesh/meshpair.h"

#include <QString>
#include <QUndoCommand>

#include <functional>

// One finished mesh edit on an undo stack, holding the pair before and after it as plain values.
// The edit has already been made when the command is pushed, so its first redo does nothing; later
// ones put `after` back through `apply`.
class MeshEditCommand : public QUndoCommand
{
public:
    using Apply = std::function<void(const MeshPair &)>;

    MeshEditCommand(const QString &text, MeshPair before, MeshPair after, Apply apply);

    void undo() override;
    void redo() override;

private:
    MeshPair before;
    MeshPair after;
    Apply apply;
    bool done = true;
};
