#include "mesh/meshgrid.h"
#include "mesh/meshinteraction.h"

#include <QtTest>

// The interaction without any widget: sequences of presses, moves and releases with second
// buttons, commands and mesh changes between them, as both windows feed them.
namespace {

using Kind = MeshInteraction::Answer::Kind;

// The window's fields the interaction works through, and a 320 x 240 pair with v 4, h 3:
// columns at 0, 65, 128, 191, 254, 319 and rows at 0, 60, 119, 178, 239; point 7 is (65, 60).
struct Rig
{
    explicit Rig(bool editor = false)
        : interaction(editor ? MeshInteraction::Policy {PickOrder::HighestIndexWins, true, true}
                             : MeshInteraction::Policy {},
                      {&punto, &addHLine, &addVLine, &grid, &agganciato})
    {
        src = dst = regularGrid(size, v, h);
    }

    MeshInteraction::Meshes meshes() const { return {src, dst, v, h, size, &pairs, firstEnd}; }
    MeshInteraction::Answer press(Qt::MouseButton b, Qt::MouseButtons held, int side, QPoint at,
                                  Qt::KeyboardModifiers modifiers = {})
    {
        return interaction.press(b, held, side, at, meshes(), modifiers);
    }
    MeshInteraction::Answer move(QPoint at) { return interaction.move(at, meshes()); }
    MeshInteraction::Answer release(Qt::MouseButton b, Qt::MouseButtons held, QPoint at)
    {
        return interaction.release(b, held, at, meshes());
    }
    // Applies an answer as the windows do: a drop is committed, a drag moves nothing.
    void commit(const MeshInteraction::Answer &a)
    {
        if (a.kind == Kind::Drop)
            (a.side == 0 ? src : dst) = a.mesh;
    }

    int punto = 0;
    bool addHLine = false;
    bool addVLine = false;
    QString grid;
    bool agganciato = false;
    QSize size {320, 240};
    int v = 4;
    int h = 3;
    MeshPoints src;
    MeshPoints dst;
    FeaturePairs pairs;
    int firstEnd = 0;
    MeshInteraction interaction;
};

} // namespace

class TestMeshInteraction : public QObject
{
    Q_OBJECT

private slots:
    void pickDragDrop_data();
    void pickDragDrop();
    void secondButtonsWaitForTheGrabsRelease();
    void everyEndOfAGrabIsChecked_data();
    void everyEndOfAGrabIsChecked();
    void aLostReleaseEndsTheGrabAtTheNextPress();
    void resetPutsThePointBackAndEndsTheModes();
    void meshChangesUnderAGrabOrAModeAreHarmless_data();
    void meshChangesUnderAGrabOrAModeAreHarmless();
    void rightButtonAndEscape();
    void insertionModes();
    void pickOrderFollowsThePolicy();
    void matchingPairs();
    void shiftDragCarriesNeighbours();
};

void TestMeshInteraction::pickDragDrop_data()
{
    QTest::addColumn<bool>("editor");
    QTest::addColumn<int>("side");
    QTest::newRow("main window, source") << false << 0;
    QTest::newRow("main window, destination") << false << 1;
    QTest::newRow("editor") << true << 0;
}

void TestMeshInteraction::pickDragDrop()
{
    QFETCH(bool, editor);
    QFETCH(int, side);
    Rig rig(editor);
    auto picked = rig.press(Qt::LeftButton, Qt::LeftButton, side, QPoint(67, 58));
    QCOMPARE(picked.kind, Kind::Pick);
    QCOMPARE(picked.point, 7);
    QCOMPARE(rig.punto, 7);
    QCOMPARE(rig.grid, side == 0 ? QString("src") : QString("dst"));
    QVERIFY(rig.agganciato);

    auto dragged = rig.move(QPoint(80, 70));
    QCOMPARE(dragged.kind, Kind::Drag);
    QCOMPARE(dragged.mesh.at(7), QPoint(80, 70));
    // Outside the picture's inner area nothing is drawn and the drag keeps its last place.
    QCOMPARE(rig.move(QPoint(0, 70)).kind, Kind::Nothing);

    // The main window drops where the button goes up, the editor where the drag left the point.
    auto dropped = rig.release(Qt::LeftButton, Qt::NoButton, QPoint(90, 75));
    QCOMPARE(dropped.kind, Kind::Drop);
    QCOMPARE(dropped.side, side);
    QCOMPARE(dropped.mesh.at(7), editor ? QPoint(80, 70) : QPoint(90, 75));
    QCOMPARE(rig.grid, QString());
    QVERIFY(!rig.agganciato);
    QVERIFY(!rig.interaction.isHolding());
    QCOMPARE(rig.move(QPoint(100, 100)).kind, Kind::Nothing);
}

void TestMeshInteraction::secondButtonsWaitForTheGrabsRelease()
{
    Rig rig;
    QCOMPARE(rig.press(Qt::LeftButton, Qt::LeftButton, 0, QPoint(65, 60)).kind, Kind::Pick);
    // No menu, no insertion, no second grab while the point is held.
    QCOMPARE(rig.press(Qt::RightButton, Qt::LeftButton | Qt::RightButton, 0, QPoint(65, 60)).kind,
             Kind::Nothing);
    QCOMPARE(rig.release(Qt::RightButton, Qt::LeftButton, QPoint(65, 60)).kind, Kind::Nothing);
    QCOMPARE(
        rig.press(Qt::MiddleButton, Qt::LeftButton | Qt::MiddleButton, 1, QPoint(128, 60)).kind,
        Kind::Nothing);
    QVERIFY(rig.interaction.isHolding());
    QCOMPARE(rig.punto, 7);
    QCOMPARE(rig.move(QPoint(70, 65)).kind, Kind::Drag);
    QCOMPARE(rig.release(Qt::LeftButton, Qt::MiddleButton, QPoint(70, 65)).kind, Kind::Drop);
}

void TestMeshInteraction::everyEndOfAGrabIsChecked_data()
{
    QTest::addColumn<bool>("editor");
    QTest::addColumn<int>("releasedButton");
    QTest::addColumn<int>("stillHeld");
    QTest::newRow("main window, left release") << false << int(Qt::LeftButton) << 0;
    QTest::newRow("editor, left release") << true << int(Qt::LeftButton) << 0;
    // The grab's button went up unseen; the middle button's release is the last one.
    QTest::newRow("editor, middle release after the left went up")
        << true << int(Qt::MiddleButton) << 0;
    QTest::newRow("main window, right release after the left went up")
        << false << int(Qt::RightButton) << 0;
}

void TestMeshInteraction::everyEndOfAGrabIsChecked()
{
    QFETCH(bool, editor);
    QFETCH(int, releasedButton);
    QFETCH(int, stillHeld);
    Rig rig(editor);
    const MeshPoints before = rig.src;
    QCOMPARE(rig.press(Qt::LeftButton, Qt::LeftButton, 0, QPoint(65, 60)).kind, Kind::Pick);
    // Across its right neighbour (128, 60): the mesh folds.
    QCOMPARE(rig.move(QPoint(150, 60)).kind, Kind::Drag);
    auto answer = rig.release(Qt::MouseButton(releasedButton), Qt::MouseButtons(stillHeld),
                              QPoint(150, 60));
    QCOMPARE(answer.kind, Kind::Refuse);
    QCOMPARE(answer.held, 7);
    QVERIFY(answer.point >= 7);
    QCOMPARE(answer.mesh, before);
    rig.commit(answer);
    QCOMPARE(rig.src, before);
    QVERIFY(!rig.interaction.isHolding());
}

void TestMeshInteraction::aLostReleaseEndsTheGrabAtTheNextPress()
{
    Rig rig;
    QCOMPARE(rig.press(Qt::LeftButton, Qt::LeftButton, 0, QPoint(65, 60)).kind, Kind::Pick);
    rig.move(QPoint(70, 65));
    // The release went to a modal window. The next press on empty space grabs nothing and
    // drags nothing; it hands back the held point to put back.
    auto answer = rig.press(Qt::LeftButton, Qt::LeftButton, 0, QPoint(30, 200));
    QCOMPARE(answer.kind, Kind::Nothing);
    QVERIFY(answer.cancelled.wasHeld);
    QCOMPARE(answer.cancelled.point, 7);
    QCOMPARE(answer.cancelled.from, QPoint(65, 60));
    QVERIFY(!rig.interaction.isHolding());
    QCOMPARE(rig.grid, QString());
    QCOMPARE(rig.release(Qt::LeftButton, Qt::NoButton, QPoint(30, 200)).kind, Kind::Nothing);
}

void TestMeshInteraction::resetPutsThePointBackAndEndsTheModes()
{
    Rig rig(true);
    rig.interaction.enterMode(GridLine::Vertical);
    rig.addVLine = false;
    QCOMPARE(rig.press(Qt::LeftButton, Qt::LeftButton, 0, QPoint(128, 119)).kind, Kind::Pick);
    rig.move(QPoint(130, 125));
    rig.interaction.enterMode(GridLine::Horizontal);
    const auto cancelled = rig.interaction.reset();
    QVERIFY(cancelled.wasHeld);
    QCOMPARE(cancelled.side, 0);
    QCOMPARE(cancelled.point, 14);
    QCOMPARE(cancelled.from, QPoint(128, 119));
    QVERIFY(!rig.addHLine && !rig.addVLine);
    QVERIFY(!rig.agganciato);
    QCOMPARE(rig.release(Qt::LeftButton, Qt::NoButton, QPoint(130, 125)).kind, Kind::Nothing);
    QVERIFY(!rig.interaction.reset().wasHeld);
}

void TestMeshInteraction::meshChangesUnderAGrabOrAModeAreHarmless_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("h");
    QTest::addColumn<bool>("emptyMeshes");
    QTest::newRow("grab, meshes dropped") << "grab" << 0 << 0 << true;
    QTest::newRow("grab, a denser mesh") << "grab" << 40 << 40 << false;
    QTest::newRow("grab, a 0 x 0 mesh") << "grab" << 0 << 0 << false;
    QTest::newRow("horizontal mode, meshes dropped") << "h" << 0 << 0 << true;
    QTest::newRow("vertical mode, meshes dropped") << "v" << 4 << 3 << true;
    QTest::newRow("horizontal mode, counts and points disagree") << "h" << 5 << 3 << false;
}

void TestMeshInteraction::meshChangesUnderAGrabOrAModeAreHarmless()
{
    QFETCH(QString, mode);
    QFETCH(int, v);
    QFETCH(int, h);
    QFETCH(bool, emptyMeshes);
    Rig rig;
    if (mode == "grab") {
        QCOMPARE(rig.press(Qt::LeftButton, Qt::LeftButton, 0, QPoint(254, 178)).kind, Kind::Pick);
        QCOMPARE(rig.punto, 22);
    } else {
        rig.interaction.enterMode(mode == "h" ? GridLine::Horizontal : GridLine::Vertical);
    }
    if (emptyMeshes) {
        rig.src.clear();
        rig.dst.clear();
    } else if (mode == "grab") {
        rig.src = rig.dst = regularGrid(rig.size, v, h);
    }
    rig.v = v;
    rig.h = h;
    if (mode == "grab") {
        // The point held belongs to a mesh that is gone: it is neither read nor written, even
        // where the new mesh has a point of that number.
        QCOMPARE(rig.move(QPoint(100, 100)).kind, Kind::Nothing);
        QCOMPARE(rig.release(Qt::LeftButton, Qt::NoButton, QPoint(100, 100)).kind, Kind::Nothing);
        QVERIFY(!rig.interaction.isHolding());
    } else {
        QCOMPARE(rig.press(Qt::LeftButton, Qt::LeftButton, 0, QPoint(100, 100)).kind,
                 Kind::Nothing);
        QVERIFY(!rig.interaction.inMode());
    }
}

void TestMeshInteraction::rightButtonAndEscape()
{
    Rig rig;
    QCOMPARE(rig.press(Qt::RightButton, Qt::RightButton, -1, QPoint()).kind, Kind::OpenMenu);
    rig.interaction.enterMode(GridLine::Horizontal);
    rig.interaction.enterMode(GridLine::Vertical);
    QVERIFY(rig.interaction.inMode());
    QCOMPARE(rig.press(Qt::RightButton, Qt::RightButton, 0, QPoint(100, 100)).kind,
             Kind::LeaveModes);
    QVERIFY(!rig.addHLine && !rig.addVLine);

    MeshInteraction::Cancelled cancelled;
    QVERIFY(!rig.interaction.escape(cancelled));
    rig.interaction.enterMode(GridLine::Vertical);
    QVERIFY(rig.interaction.escape(cancelled));
    QVERIFY(!cancelled.wasHeld);
    QVERIFY(!rig.interaction.inMode());
    QCOMPARE(rig.press(Qt::LeftButton, Qt::LeftButton, 1, QPoint(128, 119)).kind, Kind::Pick);
    QVERIFY(rig.interaction.escape(cancelled));
    QVERIFY(cancelled.wasHeld);
    QCOMPARE(cancelled.side, 1);
    QVERIFY(!rig.interaction.isHolding());
}

void TestMeshInteraction::insertionModes()
{
    Rig rig;
    rig.interaction.enterMode(GridLine::Vertical);
    rig.interaction.enterMode(GridLine::Horizontal);
    // On a cell side: no cell, the mode stays for another click.
    auto onSide = rig.press(Qt::LeftButton, Qt::LeftButton, 0, QPoint(100, 60));
    QCOMPARE(onSide.kind, Kind::Insert);
    QCOMPARE(onSide.insertion.outcome, LineInsertion::Outcome::NoCell);
    QVERIFY(rig.addHLine);
    // The horizontal mode wins and ends alone; a click in the destination searches its mesh.
    auto inserted = rig.press(Qt::MiddleButton, Qt::MiddleButton, 1, QPoint(100, 100));
    QCOMPARE(inserted.kind, Kind::Insert);
    QCOMPARE(inserted.line, GridLine::Horizontal);
    QCOMPARE(inserted.side, 1);
    QCOMPARE(inserted.insertion.outcome, LineInsertion::Outcome::Inserted);
    QCOMPARE(inserted.insertion.first.size(), 36);
    QVERIFY(!rig.addHLine);
    QVERIFY(rig.addVLine);
    QVERIFY(!rig.interaction.isHolding());
    // A refusal ends the mode too.
    rig.src[7] = QPoint(64, 60);
    rig.src[8] = QPoint(65, 60);
    auto refused = rig.press(Qt::LeftButton, Qt::LeftButton, 0, QPoint(100, 100));
    QCOMPARE(refused.insertion.outcome, LineInsertion::Outcome::NoSpace);
    QVERIFY(!rig.interaction.inMode());
}

void TestMeshInteraction::pickOrderFollowsThePolicy()
{
    for (bool editor : {false, true}) {
        Rig rig(editor);
        rig.src[8] = QPoint(69, 60);
        // (67, 60) lies in the pick squares of both point 7 and point 8.
        auto picked = rig.press(Qt::LeftButton, Qt::LeftButton, 0, QPoint(67, 60));
        QCOMPARE(picked.point, editor ? 8 : 7);
        rig.release(Qt::LeftButton, Qt::NoButton, QPoint(67, 60));
        // A miss: the editor forgets its point, the main window keeps the number.
        QCOMPARE(rig.press(Qt::LeftButton, Qt::LeftButton, 0, QPoint(30, 200)).kind, Kind::Nothing);
        QCOMPARE(rig.punto, editor ? -1 : 7);
        // Border points are never grabbed.
        QCOMPARE(rig.press(Qt::LeftButton, Qt::LeftButton, 0, QPoint(0, 60)).kind, Kind::Nothing);
    }
}

void TestMeshInteraction::matchingPairs()
{
    Rig rig;
    rig.interaction.enterMode(GridLine::Horizontal);
    rig.interaction.enterMatching();
    QVERIFY(!rig.addHLine && rig.interaction.inMatching());

    // A source end starts a pair, a destination end completes it; the window keeps them.
    auto added = rig.press(Qt::LeftButton, Qt::LeftButton, 0, QPoint(100, 100));
    QCOMPARE(added.kind, Kind::AddPairEnd);
    QCOMPARE(added.end, 0);
    QCOMPARE(added.at, QPointF(100, 100));
    rig.pairs << FeaturePair {added.at, std::nullopt};
    added = rig.press(Qt::LeftButton, Qt::LeftButton, 1, QPoint(110, 104));
    QCOMPARE(added.end, 1);
    rig.pairs[0].dst = added.at;
    // Near a marker of its side a press takes it: no mesh point is grabbed under it.
    rig.pairs << FeaturePair {QPointF(64, 61), QPointF(70, 60)};
    auto marker = rig.press(Qt::LeftButton, Qt::LeftButton, 0, QPoint(66, 62));
    QCOMPARE(marker.kind, Kind::PickMarker);
    QCOMPARE(marker.pair, 1);
    QVERIFY(rig.interaction.isHoldingMarker());
    QCOMPARE(rig.grid, QString());
    auto dragged = rig.move(QPoint(400, 50)); // kept inside the picture
    QCOMPARE(dragged.kind, Kind::DragMarker);
    QCOMPARE(dragged.at, QPointF(319, 50));
    // A second button waits; Escape would put the marker back.
    QCOMPARE(rig.press(Qt::RightButton, Qt::LeftButton | Qt::RightButton, 0, QPoint(1, 1)).kind,
             Kind::Nothing);
    auto dropped = rig.release(Qt::LeftButton, {}, QPoint(90, 80));
    QCOMPARE(dropped.kind, Kind::DropMarker);
    QCOMPARE(dropped.at, QPointF(90, 80));
    QCOMPARE(dropped.end, 0);
    rig.pairs[1].src = dropped.at;
    QCOMPARE(rig.press(Qt::LeftButton, Qt::LeftButton, 1, QPoint(70, 59)).kind, Kind::PickMarker);
    const auto cancelled = rig.interaction.cancelGrab();
    QCOMPARE(cancelled.pair, 1);
    QCOMPARE(cancelled.end, 1);
    QCOMPARE(cancelled.fromMarker, QPointF(70, 60));

    // A right press on a marker deletes its pair; anywhere else it ends the mode.
    auto deleted = rig.press(Qt::RightButton, Qt::RightButton, 1, QPoint(111, 103));
    QCOMPARE(deleted.kind, Kind::DeletePair);
    QCOMPARE(deleted.pair, 0);
    QVERIFY(rig.interaction.inMatching());
    QCOMPARE(rig.press(Qt::RightButton, Qt::RightButton, 0, QPoint(200, 200)).kind,
             Kind::LeaveModes);
    QVERIFY(!rig.interaction.inMatching());

    // The destination editor shows the destination ends on its only side.
    Rig editor(true);
    editor.firstEnd = 1;
    editor.interaction.enterMatching();
    QCOMPARE(editor.press(Qt::LeftButton, Qt::LeftButton, 0, QPoint(30, 40)).end, 1);
    MeshInteraction::Cancelled none;
    QVERIFY(editor.interaction.escape(none));
    QVERIFY(!editor.interaction.inMatching());
}

void TestMeshInteraction::shiftDragCarriesNeighbours()
{
    for (bool editor : {false, true}) {
        Rig rig(editor);
        auto picked
            = rig.press(Qt::LeftButton, Qt::LeftButton, 0, QPoint(128, 119), Qt::ShiftModifier);
        QCOMPARE(picked.kind, Kind::Pick);
        QVERIFY(rig.interaction.isDraggingNeighbours());
        rig.interaction.setNeighbourRadius(100);
        auto dragged = rig.move(QPoint(140, 125));
        QCOMPARE(dragged.kind, Kind::Drag);
        QCOMPARE(dragged.mesh.at(14), QPoint(140, 125));
        // Point 13 at (65, 119), 63 pixels away, comes along part of the way; 7 does not.
        QVERIFY(dragged.mesh.at(13).x() > 65 && dragged.mesh.at(13).x() < 77);
        QCOMPARE(dragged.mesh.at(0), QPoint(0, 0));
        rig.interaction.setNeighbourRadius(40);
        QCOMPARE(rig.interaction.redrag(rig.meshes()).mesh.at(13), QPoint(65, 119));

        // Far across its neighbours: never refused, the points that would fold held back.
        rig.move(QPoint(300, 200));
        auto dropped = rig.release(Qt::LeftButton, {}, QPoint(300, 200));
        QCOMPARE(dropped.kind, Kind::Drop);
        QVERIFY(dropped.heldBack > 0);
        QCOMPARE(firstFailingPoint(dropped.mesh, rig.v, rig.h, rig.size), -1);
        QVERIFY(!rig.interaction.isDraggingNeighbours());
    }
}

QTEST_GUILESS_MAIN(TestMeshInteraction)
#include "tst_meshinteraction.moc"
