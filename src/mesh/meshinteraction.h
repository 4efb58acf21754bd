#pragma once

#include "mesh/meshinsertion.h"
#include "mesh/meshpoints.h"
#include "mesh/meshrules.h"

#include <QPoint>
#include <QSize>
#include <QString>

// The mouse's work on a pair of meshes, kept in one place for the main window and the full-size
// editor: which point is held, on which side, where it came from, and the two line insertion
// modes. The windows translate their events into picture coordinates, ask this class what to
// do, and show the answer; they never keep interaction state of their own.
class MeshInteraction
{
public:
    // Where a window differs from the other.
    struct Policy
    {
        // Among overlapping pick squares the main window takes the lowest index, the editor the
        // highest.
        PickOrder pickOrder = PickOrder::LowestIndexWins;
        // The main window drops the point where the button is let go; the editor where the drag
        // last left it inside the picture.
        bool dropWhereDragged = false;
        // The editor forgets its point at every press that is not ignored.
        bool forgetPointOnPress = false;
    };

    // The window's own fields for the design's interaction state; this class reads and writes
    // them, so they always tell the truth. `grid` ("src", "dst" or "") and `agganciato` are
    // optional mirrors of the grab.
    struct Fields
    {
        int *punto = nullptr;
        bool *addHLine = nullptr;
        bool *addVLine = nullptr;
        QString *grid = nullptr;
        bool *agganciato = nullptr;
    };

    // The meshes as the window holds them when an event arrives. Side 0 is `first`, side 1
    // `second`; an insertion grows both, searching the cell in the clicked side's mesh.
    struct Meshes
    {
        const MeshPoints &first;
        const MeshPoints &second;
        int v = 0;
        int h = 0;
        QSize size;
    };

    // What a cancelled grab leaves to put back: point `point` of `side` goes back to `from`.
    struct Cancelled
    {
        bool wasHeld = false;
        int side = 0;
        int point = -1;
        QPoint from;
    };

    struct Answer
    {
        enum class Kind {
            Nothing,
            LeaveModes, // a right press ended the insertion modes
            OpenMenu,
            Insert, // `insertion` tells the outcome for `line`; a refusal also left that mode
            Pick, // `point` of `side` is now held
            Drag, // draw `mesh` for `side`: the held point at the pointer
            Drop, // `mesh` for `side` keeps the rule: commit it
            Refuse // the drop breaks the rule at `point`; the mesh stays as it was
        };
        Kind kind = Kind::Nothing;
        int side = 0;
        int point = -1;
        GridLine line = GridLine::Horizontal;
        LineInsertion insertion;
        MeshPoints mesh;
        // With Refuse: the number of the point that was held.
        int held = -1;
        // A press that found a stale grab ended it first: put its point back.
        Cancelled cancelled;
    };

    MeshInteraction(Policy policy, Fields fields);

    // `side` is the picture under the press (-1 for none), `at` the press in its coordinates,
    // `held` the buttons down after the press. A press of another button while a point is held
    // is ignored; a press that shows the grab's release was lost (it went to a modal window)
    // first ends that stale grab.
    Answer press(Qt::MouseButton button, Qt::MouseButtons held, int side, const QPoint &at,
                 const Meshes &meshes);
    // `at` in the held side's picture coordinates.
    Answer move(const QPoint &at, const Meshes &meshes);
    // Only the release of the grab's button (or any release once it is up) ends the grab, and
    // every grab that ends this way is checked against the rule.
    Answer release(Qt::MouseButton button, Qt::MouseButtons held, const QPoint &at,
                   const Meshes &meshes);

    void enterMode(GridLine line);
    // A click in `side` while `line`'s mode is on: the outcome to show. The mode ends unless the
    // click lay in no cell; a mode whose meshes are gone ends with nothing to show.
    Answer insert(GridLine line, int side, const QPoint &at, const Meshes &meshes);
    // Ends the grab without a drop; the window puts the point back where it came from.
    Cancelled cancelGrab();
    // Ends the grab and both insertion modes: for every command that drops or replaces the mesh.
    Cancelled reset();
    // Escape: ends a grab first, else the insertion modes. False when there was nothing to end.
    bool escape(Cancelled &cancelled);

    bool isHolding() const { return heldSide >= 0; }
    int holdingSide() const { return heldSide; }
    int heldPoint() const { return *fields.punto; }
    bool inMode() const { return *fields.addHLine || *fields.addVLine; }

private:
    void hold(int side, int point, const QPoint &from, Qt::MouseButton button);
    void letGo();
    Answer insertInto(Answer answer, GridLine line, int side, const QPoint &at,
                      const Meshes &meshes);
    static bool meshesFit(const Meshes &meshes);
    static bool heldPointExists(const Meshes &meshes, int point);
    bool heldPointExists(const Meshes &meshes) const
    {
        return heldPointExists(meshes, *fields.punto);
    }

    Policy policy;
    Fields fields;
    int heldSide = -1;
    QPoint heldFrom;
    QPoint draggedTo;
    Qt::MouseButton heldButton = Qt::NoButton;
};
