/*
 * Checks that each change to a mesh pair becomes one step on the window's undo stack, and that
 * refused or cancelled changes add nothing. The data-driven tests pass an edit's name to
 * perform(), which queues answers for the dialogs, calls the window's commands or sends mouse
 * events through drag(), and leaves the result in the window. The tests then compare snapshots
 * from state(), the drawn pixmaps, the action texts and the last-data file. Answers must be queued
 * before the command that asks for them, and a mesh must be set up with acceptMesh() before an
 * edit that grabs a point.
 */
#include "app/velantwindow.h"
#include "mesh/colormesh.h"
#include "mesh/fullsizemesh.h"
#include "mesh/lastdata.h"
#include "mesh/meshbase.h"
#include "mesh/meshfile.h"
#include "mesh/meshgrid.h"
#include "mesh/meshundo.h"
#include "windowfixture.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QUndoStack>
#include <QtTest>

// Undo and redo of the main window's mesh edits: each edit made as a user makes it, then taken
// back and made again, comparing everything a mesh state holds and what the window shows.
class TestMeshUndo : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each data row as well as each plain test, so
    // start() and finish() bracket every row.
    void init() { start(); }
    void cleanup() { finish(); }

    void undoAndRedoEachEdit_data();
    void undoAndRedoEachEdit();
    void refusedOrCancelledEditsAddNoStep_data();
    void refusedOrCancelledEditsAddNoStep();
    void reducedDisplayIsRedrawnReduced();
    void undoingTheFirstMeshLeavesNoMesh();
    void newPictureAndCleanEmptyTheStack();
    void commandsInBothMenusWithTheirKeys();

private:
    // Makes the edit named `edit` through the window's own commands and mouse handlers.
    void perform(const QString &edit);
    void drag(bool source, QPoint from, QPoint to);
    // MeshPair is filled by position: source points, destination points, vertical lines,
    // horizontal lines, grid colour, selected colour. The two point lists, the two counts and the
    // two colours have matching types, so a swap within a pair would still compile.
    MeshPair state() const
    {
        return {window->getPuntiMeshSrc(), window->getPuntiMeshDst(),
                window->getVerLines(),     window->getHorLines(),
                window->getGridColor(),    window->getSelectedGridColor()};
    }
    QUndoStack &stack() const { return *window->undoStack(); }
    // Window position of a picture's top left pixel. The source starts at the left edge and the
    // destination ends at the right one, so a 320 pixel wide destination begins at width - 320;
    // both lie below the menu bar. Mouse positions in the tests are picture coordinates added to
    // this.
    QPoint origin(bool source) const
    {
        return QPoint(source ? 0 : window->width() - window->getDstImage().width(),
                      window->win.menuBar->height());
    }
};

void TestMeshUndo::drag(bool source, QPoint from, QPoint to)
{
    QTest::mousePress(window.get(), Qt::LeftButton, {}, origin(source) + from);
    // One move at the midpoint lets the window handle a drag in progress before the release gives
    // the final place.
    QTest::mouseMove(window.get(), origin(source) + (from + to) / 2);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, origin(source) + to);
}

// The QVERIFY, QCOMPARE and QFAIL calls in here return from perform() alone. The calling test is
// marked as failed but runs on, so its later checks may fail as a consequence.
void TestMeshUndo::perform(const QString &edit)
{
    // On the 4 x 3 grid of a 320 x 240 pair the inner columns lie at x = 65, 128, 191, 254 and
    // the inner rows at y = 60, 119, 178.
    if (edit == "drop on the source") {
        drag(true, QPoint(65, 119), QPoint(60, 115));
    } else if (edit == "drop on the destination") {
        drag(false, QPoint(128, 60), QPoint(124, 58));
    } else if (edit == "refused drop") {
        // Point 8 starts at x = 128 and its right neighbour stands at x = 191, so a drop at x =
        // 200 carries it past that neighbour in the same row.
        drag(true, QPoint(128, 60), QPoint(200, 60));
        QVERIFY(window->win.status->currentMessage().startsWith("Error on point"));
    } else if (edit == "horizontal line clicked in the source") {
        window->addHorizontalLine();
        // The command alone adds no line; the click that follows gives its place. (100, 100) falls
        // between columns 65 and 128 and rows 60 and 119, away from the grid's points.
        QTest::mousePress(window.get(), Qt::LeftButton, {}, origin(true) + QPoint(100, 100));
    } else if (edit == "vertical line clicked in the destination") {
        window->addVerticalLine();
        QTest::mousePress(window.get(), Qt::LeftButton, {}, origin(false) + QPoint(100, 100));
    } else if (edit == "refused line") {
        // Point 13 moved to within a pixel of point 8 leaves no room for a row between them.
        window->dati.puntiMeshDst[13] = QPoint(191, 61);
        window->addHorizontalLine();
        QTest::mousePress(window.get(), Qt::LeftButton, {}, origin(false) + QPoint(170, 61));
        QCOMPARE(prompts->warnings.size(), 1);
        prompts->warnings.clear();
    } else if (edit == "set mesh of the same density") {
        // Counts as a step when the current mesh has been shaped, because the regular grid
        // replaces the moved points even though the density stays 4 x 3.
        acceptMesh(4, 3);
    } else if (edit == "set mesh left as it is") {
        // Accepted without a change of density or colour, on a still regular grid.
        acceptMesh(4, 3);
        acceptMesh(4, 3);
    } else if (edit == "cancelled set mesh") {
        prompts->dialogAnswers.push_back([](QDialog &) { return int(QDialog::Rejected); });
        window->setMesh();
    } else if (edit == "load mesh") {
        // The file is made for the pair's own 320 x 240 size. With 2 vertical lines a row holds 4
        // points, so index 5 is row 1, column 1, the first inner point; moving it in the
        // destination makes the two meshes differ.
        MeshFile file {320, 240, {regularGrid(QSize(320, 240), 2, 1), {}, 2, 1, "green", {}}};
        file.pair.dst = file.pair.src;
        file.pair.dst[5] = QPoint(100, 130);
        QVERIFY(writeMeshFile(dir->filePath("other.msh"), file));
        prompts->fileAnswers << dir->filePath("other.msh");
        window->loadMesh();
    } else if (edit == "unreadable mesh file") {
        QFile bad(dir->filePath("bad.msh"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // The header gives 640 x 480 where the pair is 320 x 240, and just three numbers follow
        // it.
        bad.write("640 480 2 1 green\n1 2 3\n");
        bad.close();
        prompts->fileAnswers << bad.fileName();
        window->loadMesh();
        QCOMPARE(prompts->warnings.size(), 1);
        prompts->warnings.clear();
    } else if (edit == "full-size editor OK") {
        prompts->dialogAnswers.push_back([](QDialog &dialog) {
            dialog.show();
            // The dialog must be on screen before it gets mouse events. If it never appears, the
            // answer is Rejected and the caller's check that the state changed fails.
            if (!QTest::qWaitForWindowExposed(&dialog))
                return int(QDialog::Rejected);
            // The cast is unchecked, so this answer has to be taken by the full-size editor and no
            // other dialog. Positions on the canvas are picture coordinates and need no origin().
            auto *canvas = static_cast<fullSizeMesh &>(dialog).win.scrollImg;
            // Two drops in the editor; its OK is still one step.
            QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(128, 60));
            QTest::mouseMove(canvas, QPoint(131, 64));
            QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(131, 64));
            // Row 3, column 3 of the grid: point 3 * 6 + 3 = 21, a different one from point 8
            // moved just above.
            QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(191, 178));
            QTest::mouseMove(canvas, QPoint(188, 175));
            QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(188, 175));
            return int(QDialog::Accepted);
        });
        window->mesh1();
    } else if (edit == "cancelled full-size editor") {
        prompts->dialogAnswers.push_back([](QDialog &dialog) {
            auto *canvas = static_cast<fullSizeMesh &>(dialog).win.scrollImg;
            // A finished drop before the cancel gives the editor a change to throw away;
            // cancelling an untouched editor would prove little.
            QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(128, 60));
            QTest::mouseMove(canvas, QPoint(131, 64));
            QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(131, 64));
            return int(QDialog::Rejected);
        });
        window->mesh2();
    } else if (edit == "colour change") {
        prompts->dialogAnswers.push_back([](QDialog &dialog) {
            auto &colours = static_cast<colorMesh &>(dialog);
            // Both colours are set, so undo and redo have to carry the grid colour and the
            // selected colour together.
            colours.win.colors->setCurrentText("white");
            colours.win.selectedColor->setCurrentText("magenta");
            return int(QDialog::Accepted);
        });
        window->meshColor();
    } else if (edit == "cancelled colour change") {
        prompts->dialogAnswers.push_back([](QDialog &) { return int(QDialog::Rejected); });
        window->meshColor();
    } else {
        QFAIL(qPrintable("no such edit: " + edit));
    }
}

void TestMeshUndo::undoAndRedoEachEdit_data()
{
    // The first column must be a name that perform() knows, since any other ends in its QFAIL. The
    // second is the full text of the undo action after the edit.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("undoText");
    // Points are numbered row by row with the border included. Four vertical lines give 6 points a
    // row, so the grab at (65, 119), row 2 and column 1, is 2 * 6 + 1 = 13.
    QTest::newRow("drop") << "drop on the source"
                          << "Undo move of point 13";
    // The grab at (128, 60) is row 1, column 2: 1 * 6 + 2 = 8.
    QTest::newRow("drop, destination") << "drop on the destination"
                                       << "Undo move of point 8";
    QTest::newRow("horizontal line") << "horizontal line clicked in the source"
                                     << "Undo horizontal line";
    QTest::newRow("vertical line") << "vertical line clicked in the destination"
                                   << "Undo vertical line";
    QTest::newRow("set mesh over a shaped mesh") << "set mesh of the same density"
                                                 << "Undo set mesh";
    QTest::newRow("load mesh") << "load mesh"
                               << "Undo load mesh";
    QTest::newRow("full-size editor") << "full-size editor OK"
                                      << "Undo full-size edit";
    QTest::newRow("colours") << "colour change"
                             << "Undo colour change";
}

void TestMeshUndo::undoAndRedoEachEdit()
{
    QFETCH(QString, edit);
    QFETCH(QString, undoText);
    openPair();
    acceptMesh(4, 3, "red");
    drag(true, QPoint(65, 60), QPoint(70, 66)); // a shaped mesh, which a new grid would lose
    // Setting the mesh and dragging point 7 are one step each, so the edit under test has to bring
    // the count to 3.
    QCOMPARE(stack().count(), 2);

    const MeshPair before = state();
    const QImage shownBefore = window->pixs.toImage();
    const QImage shownBeforeDst = window->pixd.toImage();
    perform(edit);
    const MeshPair after = state();
    const QImage shownAfter = window->pixs.toImage();
    // Without a real change the comparisons after undo and redo would pass for an edit that did
    // nothing.
    QVERIFY(after != before);
    QCOMPARE(stack().count(), 3);
    QCOMPARE(window->meshUndoAction->text(), undoText);
    QVERIFY(!window->meshRedoAction->isEnabled());

    // Each step puts back the state exactly, draws it and writes the last data again.
    QVERIFY(QFile::remove(lastDataFilePath()));
    window->meshUndoAction->trigger();
    QVERIFY(state() == before);
    QCOMPARE(window->pixs.toImage(), shownBefore);
    QCOMPARE(window->pixd.toImage(), shownBeforeDst);
    LastData last;
    QVERIFY(readLastData(last));
    QCOMPARE(last.mesh.v, before.v);
    QCOMPARE(last.mesh.h, before.h);
    QCOMPARE(last.mesh.gridColour, before.gridColour);
    QCOMPARE(last.mesh.selectedColour, before.selectedColour);
    // replace() changes undoText in place, which is fine here because its last use as the undo
    // text is above.
    QCOMPARE(window->meshRedoAction->text(), undoText.replace("Undo", "Redo"));

    // Removed again so that the redo has to write the file itself.
    QVERIFY(QFile::remove(lastDataFilePath()));
    window->meshRedoAction->trigger();
    QVERIFY(state() == after);
    QCOMPARE(window->pixs.toImage(), shownAfter);
    QVERIFY(readLastData(last));
    QCOMPARE(last.mesh.v, after.v);
    QCOMPARE(last.mesh.h, after.h);
    QCOMPARE(last.mesh.gridColour, after.gridColour);

    // And back through both earlier steps to the pair without a mesh.
    window->meshUndoAction->trigger();
    // The three undos take back the edit, the drag and the set mesh in that order, which ends at
    // zero lines.
    window->meshUndoAction->trigger();
    window->meshUndoAction->trigger();
    QCOMPARE(window->getVerLines(), 0);
    QCOMPARE(window->getHorLines(), 0);
    QVERIFY(!window->meshUndoAction->isEnabled());
}

void TestMeshUndo::refusedOrCancelledEditsAddNoStep_data()
{
    QTest::addColumn<QString>("edit");
    QTest::newRow("drop breaking the rule") << "refused drop";
    QTest::newRow("line with no room") << "refused line";
    QTest::newRow("set mesh cancelled") << "cancelled set mesh";
    QTest::newRow("set mesh that changes nothing") << "set mesh left as it is";
    QTest::newRow("mesh file refused") << "unreadable mesh file";
    QTest::newRow("editor cancelled") << "cancelled full-size editor";
    QTest::newRow("colours cancelled") << "cancelled colour change";
}

void TestMeshUndo::refusedOrCancelledEditsAddNoStep()
{
    QFETCH(QString, edit);
    openPair();
    acceptMesh(4, 3, "red");
    const int steps = stack().count();
    // The text is compared along with the count, so a top step that was altered or replaced
    // without changing the count would show up too.
    const QString text = window->meshUndoAction->text();
    perform(edit);
    QCOMPARE(stack().count(), steps);
    QCOMPARE(window->meshUndoAction->text(), text);
}

void TestMeshUndo::reducedDisplayIsRedrawnReduced()
{
    // Limits for the displayed size, set before the pair is opened. A 1000 x 500 picture brought
    // to a width of 462 is 500 * 0.462 = 231 high, well within 658, so the width decides.
    window->param.OkImageWidth = 462;
    window->param.OkImageHeight = 658;
    openPair(QSize(1000, 500));
    acceptMesh(4, 3, "red");
    const QImage shownBefore = window->pixs.toImage();
    QCOMPARE(shownBefore.size(), QSize(462, 231));
    // Density and colour both change, so the drawing must differ and the undo has to redraw it, at
    // the reduced size.
    acceptMesh(6, 2, "green");
    QVERIFY(window->pixs.toImage() != shownBefore);

    window->meshUndoAction->trigger();
    QCOMPARE(window->getVerLines(), 4);
    QCOMPARE(window->pixs.toImage(), shownBefore);
    QCOMPARE(window->win.status->currentMessage(),
             QString("Click near a point of a mesh and drag it elsewhere in the image space"));
    // Lines are clicked into a reduced picture as into a full-size one.
    QVERIFY(window->rightClickMenu.meshAddHLineAction->isEnabled());
}

void TestMeshUndo::undoingTheFirstMeshLeavesNoMesh()
{
    openPair();
    acceptMesh(4, 3);
    QVERIFY(window->rightClickMenu.morphMorphSDAction->isEnabled());
    window->meshUndoAction->trigger();
    // Paints at once, so drawing a pair without a mesh is exercised before the checks go on.
    window->repaint();
    QCOMPARE(window->getVerLines(), 0);
    QVERIFY(!window->rightClickMenu.morphMorphSDAction->isEnabled());
    QVERIFY(!window->meshSaveAction->isEnabled());
    QVERIFY(window->rightClickMenu.meshSetAction->isEnabled());
    // No grab on a pair without a mesh.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, origin(true) + QPoint(65, 60));
    QCOMPARE(window->param.grid, QString());

    window->meshRedoAction->trigger();
    QCOMPARE(window->getPuntiMeshSrc(), regularGrid(QSize(320, 240), 4, 3));
    QVERIFY(window->rightClickMenu.morphMorphSDAction->isEnabled());
}

void TestMeshUndo::newPictureAndCleanEmptyTheStack()
{
    openPair();
    acceptMesh(4, 3);
    perform("drop on the source");
    QCOMPARE(stack().count(), 2);

    // A cancelled choice keeps the pictures, and so their meshes' history.
    prompts->fileAnswers << QString();
    window->open2();
    QCOMPARE(stack().count(), 2);

    // Declining to drop the shaped mesh keeps everything, the picture too.
    const QString face3 = picture("face3.bmp", QSize(320, 240), Qt::black);
    const MeshPoints shaped = window->getPuntiMeshSrc();
    prompts->fileAnswers << face3;
    // Answer 1 declines and keeps the mesh; answer 0, queued further down, lets the new picture
    // in.
    prompts->choiceAnswers.push_back(1);
    window->open2();
    QCOMPARE(prompts->questions.size(), 1);
    QCOMPARE(stack().count(), 2);
    QCOMPARE(window->getPuntiMeshSrc(), shaped);
    // face3 is filled with black, so a gray pixel shows that the earlier destination is still
    // loaded.
    QCOMPARE(window->getDstImage().pixel(0, 0), QColor(Qt::gray).rgb());
    QCOMPARE(window->param.dstName, dir->filePath("face2.bmp"));

    prompts->fileAnswers << face3;
    prompts->choiceAnswers.push_back(0);
    window->open2();
    // QUndoStack counts undone steps as well, so 0 means that the stack was cleared and not merely
    // undone.
    QCOMPARE(stack().count(), 0);
    QVERIFY(!window->meshUndoAction->isEnabled());

    // Puts a new step on the emptied stack, so that clean() has something to remove.
    acceptMesh(2, 2);
    QCOMPARE(stack().count(), 1);
    window->clean();
    QCOMPARE(stack().count(), 0);
    QVERIFY(!window->meshUndoAction->isEnabled());
}

void TestMeshUndo::commandsInBothMenusWithTheirKeys()
{
    // Both menus must end with the very same two QAction objects. Sharing them keeps text and
    // enabled state alike, and gives each key a single owner; separate actions with equal
    // shortcuts would be ambiguous to Qt.
    for (QMenu *menu : {window->menu.meshMenu, window->menu.contextMenu}) {
        const QList<QAction *> actions = menu->actions();
        // Keeps the index size - 2 in range and requires at least one other command ahead of the
        // pair.
        QVERIFY(actions.size() >= 3);
        QCOMPARE(actions.at(actions.size() - 2), window->meshUndoAction);
        QCOMPARE(actions.last(), window->meshRedoAction);
    }
    QCOMPARE(window->meshUndoAction->shortcut(), QKeySequence("Ctrl+Z"));
    QCOMPARE(window->meshRedoAction->shortcut(), QKeySequence("Ctrl+Shift+Z"));

    // The keys reach the window.
    openPair();
    acceptMesh(4, 3);
    // Goes through the shortcut, where the other tests call trigger() on the action directly.
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(window->getVerLines(), 0);
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window->getVerLines(), 4);
}

// QTEST_MAIN supplies the QApplication that widgets need. The moc output is included below because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestMeshUndo)
#include "tst_meshundo.moc"
