/*
 * Clearing `done` in undo is what lets a later redo call `apply`; both hand over a whole MeshPair,
 * not a difference.
 */
#include "meshundo.h"

#include <utility>

MeshEditCommand::MeshEditCommand(const QString &text, MeshPair before, MeshPair after, Apply apply)
    : QUndoCommand(text)
    , before(std::move(before))
    , after(std::move(after))
    , apply(std::move(apply))
{ }

void MeshEditCommand::undo()
{
    apply(before);
    done = false;
}

void MeshEditCommand::redo()
{
    if (!done)
        apply(after);
    done = true;
}
