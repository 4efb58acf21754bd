#pragma once

#include "mesh/meshfit.h"
#include "mesh/meshinsertion.h"
#include "mesh/meshpoints.h"
#include "mesh/meshrules.h"

#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>

#include <optional>

// The mouse's work on a pair of meshes, kept in one place for the main window and the full-size
// editor: which point or pair marker is held, on which side, where it came from, the two line
// insertion modes and the matching mode, and the reach of a drag with neighbours (Shift). The
// windows translate their events into picture coordinates, ask this class what to do, and show the
// answer; they never keep interaction state of their own.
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
        // The matching pairs, where the window keeps them, and which of their ends side 0 shows
        // (0 the source ends, 1 the destination ends).
        const FeaturePairs *pairs = nullptr;
        int firstEnd = 0;
        // How near a press must come to a marker to take it, in picture pixels.
        double reach = 5;
        // The side of a point's pick square in picture pixels: larger on a reduced picture.
        int pickSquare = SENSIBLE_GRID_POINT_AREA_WIDTH;
    };

    // What a cancelled grab leaves to put back: point `point` of `side` goes back to `from`.
    // A held marker puts back end `end` of pair `pair` to `fromMarker` instead.
    struct Cancelled
    {
        bool wasHeld = false;
        int side = 0;
        int point = -1;
        QPoint from;
        int pair = -1;
        int end = 0;
        QPointF fromMarker;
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
            Drop, // `mesh` for `side` keeps the rule: commit it (`heldBack` points held back)
            Refuse, // the drop breaks the rule at `point`; the mesh stays as it was
            AddPairEnd, // a new end `end` at `at`: a source end starts a pair, a destination end
                        // completes the first pair that lacks one
            PickMarker, // end `end` of pair `pair` is now held
            DragMarker, // end `end` of pair `pair` follows the pointer to `at`
            DropMarker, // end `end` of pair `pair` stays at `at`
            DeletePair, // pair `pair` is to go
            DeleteLine // `deletion` tells the outcome for `line`; a click near no line keeps
                       // the mode
        };
        Kind kind = Kind::Nothing;
        int side = 0;
        int point = -1;
        GridLine line = GridLine::Horizontal;
        LineInsertion insertion;
        LineDeletion deletion;
        MeshPoints mesh;
        // With Refuse: the number of the point that was held.
        int held = -1;
        int heldBack = 0;
        int pair = -1;
        int end = 0;
        QPointF at;
        // A press that found a stale grab ended it first: put its point back.
        Cancelled cancelled;
    };

    MeshInteraction(Policy policy, Fields fields);

    // `side` is the picture under the press (-1 for none), `at` the press in its coordinates,
    // `held` the buttons down after the press. A press of another button while a point is held
    // is ignored; a press that shows the grab's release was lost (it went to a modal window)
    // first ends that stale grab.
    // With Shift held, a point grabbed carries its neighbours.
    Answer press(Qt::MouseButton button, Qt::MouseButtons held, int side, const QPoint &at,
                 const Meshes &meshes, Qt::KeyboardModifiers modifiers = {});
    // `at` in the held side's picture coordinates.
    Answer move(const QPoint &at, const Meshes &meshes);
    // Only the release of the grab's button (or any release once it is up) ends the grab, and
    // every grab that ends this way is checked against the rule.
    Answer release(Qt::MouseButton button, Qt::MouseButtons held, const QPoint &at,
                   const Meshes &meshes);

    // The insertion modes, the deletion mode and the matching mode exclude each other.
    void enterMode(GridLine line);
    // The next click near an inner line of kind `line` takes it out of both meshes.
    void enterDeletion(GridLine line);
    void enterMatching();
    // For the commands that drop the pictures, and with them the pairs.
    void endMatching();
    // A click in `side` while `line`'s mode is on: the outcome to show. The mode ends unless the
    // click lay in no cell; a mode whose meshes are gone ends with nothing to show.
    Answer insert(GridLine line, int side, const QPoint &at, const Meshes &meshes);
    // Ends the grab without a drop; the window puts the point back where it came from.
    Cancelled cancelGrab();
    // Ends the grab and both insertion modes: for every command that drops or replaces the mesh.
    // The matching mode stays: pairs do not depend on the mesh.
    Cancelled reset();
    // Escape: ends a grab first, else the insertion modes. False when there was nothing to end.
    bool escape(Cancelled &cancelled);

    bool isHolding() const { return heldSide >= 0; }
    int holdingSide() const { return heldSide; }
    int heldPoint() const { return *fields.punto; }
    bool isHoldingMarker() const { return isHolding() && heldPair >= 0; }
    // The insertion modes and the deletion mode.
    bool inMode() const { return *fields.addHLine || *fields.addVLine || deleting; }
    bool inDeletion() const { return deleting.has_value(); }
    bool inMatching() const { return matching; }

    // What the matching mode's answers do to the pairs a window keeps: false for an answer that
    // is not about pairs.
    static bool applyToPairs(FeaturePairs &pairs, const Answer &answer);
    // The marker a cancelled grab held goes back; false when it held none.
    static bool putBackMarker(FeaturePairs &pairs, const Cancelled &cancelled);

    // The reach of a drag with neighbours, which the wheel changes while it lasts.
    bool isDraggingNeighbours() const { return isHolding() && withNeighbours; }
    double neighbourRadius() const { return radius; }
    // The reach a drag with neighbours starts with on `meshes`.
    static double startingNeighbourRadius(const Meshes &meshes);
    void setNeighbourRadius(double pixels);
    // The display of the drag as it stands, for a window that redraws on a change of radius.
    Answer redrag(const Meshes &meshes) const;

private:
    void hold(int side, int point, const QPoint &from, Qt::MouseButton button);
    void holdMarker(int side, int pair, int end, const QPointF &from, Qt::MouseButton button);
    int markerAt(int side, const QPoint &at, const Meshes &meshes) const;
    MeshPoints draggedMesh(const QPoint &to) const;
    // A marker never leaves the picture.
    static QPointF insidePicture(const QPoint &at, const QSize &size);
    // The held marker's answer, where it stands now.
    Answer markerAnswer(Answer::Kind kind) const;
    Answer matchingPress(Qt::MouseButton button, int side, const QPoint &at, const Meshes &meshes,
                         Answer answer);
    void letGo();
    void endModes();
    Answer deleteAt(Answer answer, int side, const QPoint &at, const Meshes &meshes);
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
    // The held side's mesh as it was at the grab: a drag is always drawn and dropped from it.
    MeshPoints heldMesh;
    bool withNeighbours = false;
    double radius = 80;
    bool matching = false;
    std::optional<GridLine> deleting;
    int heldPair = -1;
    int heldEnd = 0;
    QPointF markerFrom;
    QPointF markerTo;
};
