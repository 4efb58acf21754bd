/*
 * Edits a mesh through the full-size editor and checks what the main window keeps of it. A test
 * opens two pictures, then runEditor queues a function as the answer to the next dialog and calls
 * the window's mesh1 or mesh2. That function plays mouse and key events on the canvas, copies what
 * it sees into locals of the test, and returns accept or reject as the dialog's result. Those
 * locals and the window are compared once the editor has closed. The size and edge-scroll tables
 * call plain functions instead and need no dialog.
 */
#include "common/displaylayout.h"
#include "mesh/colormesh.h"
#include "mesh/fullsizemesh.h"
#include "mesh/lastdata.h"
#include "mesh/meshgrid.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QtTest>

#include <functional>

// The full-size mesh editor, run from the main window with its dialog driven by script: points
// dragged and lines inserted on its canvas, then OK or Cancel.
class TestFullSizeMesh : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    // These tests hold the windows to the design's rectangles.
    void initTestCase() { useDesignMetrics(); }
    void init() { start(); }
    void cleanup() { finish(); }

    void initialSize_data();
    void initialSize();
    void layout();
    void highestIndexWins();
    void dragPastTheEdgeAndRefusedDrops();
    void cancelDropsEverything();
    void okHandsBackToAReducedDisplay();
    void insertionRefusals_data();
    void insertionRefusals();
    void dragAtAnyZoom_data();
    void dragAtAnyZoom();
    void zoomKeepsThePointUnderThePointer();
    void edgeScrollSteps_data();
    void edgeScrollSteps();

private:
    void openPair(QSize size, int v, int h);
    // Runs the editor on `name`; `inside` acts on it while it is shown and returns its answer.
    void runEditor(const char *name, std::function<int(fullSizeMesh &)> inside);
    // The canvas is the widget that takes the mouse events. Its coordinates are its own, not those
    // of the dialog or the viewport.
    static scrollingArea *canvas(fullSizeMesh &editor) { return editor.win.scrollImg; }
    QString status() const { return window->win.status->currentMessage(); }
};

// Queues two file names and then lets open1() and open2() take one each, so the order of the
// answers decides which picture becomes the source. The line counts are inner lines only: 4 and 3
// give 6 * 5 = 30 points, numbered row by row, so point 7 is row 1, column 1.
void TestFullSizeMesh::openPair(QSize size, int v, int h)
{
    prompts->fileAnswers << picture("face1.bmp", size, Qt::white)
                         << picture("face2.bmp", size, Qt::gray);
    window->open1();
    window->open2();
    window->dati.v = v;
    window->dati.h = h;
    // Lays out the points for the new line counts. Tests that need a bent mesh overwrite single
    // points after openPair, not before, or this call would undo them.
    window->calcolaPunti(v, h);
    window->enableMenuCommands();
}

// The answer is queued before the command that opens the dialog, because that command runs the
// dialog to its end and returns only then. A name other than "mesh1" opens the editor through
// mesh2().
void TestFullSizeMesh::runEditor(const char *name, std::function<int(fullSizeMesh &)> inside)
{
    // `inside` is captured by value, so the queued function owns its copy.
    prompts->dialogAnswers.push_back([inside](QDialog &dialog) {
        dialog.show();
        // If the window never appears, `inside` is not run. The caller's locals then keep their
        // starting values, such as -1 or false, and its comparisons fail.
        if (!QTest::qWaitForWindowExposed(&dialog))
            return int(QDialog::Rejected);
        return inside(static_cast<fullSizeMesh &>(dialog));
    });
    if (QByteArray(name) == "mesh1")
        window->mesh1();
    else
        window->mesh2();
}

void TestFullSizeMesh::initialSize_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("expected");
    // On a 1024 x 768 desktop with 25-pixel buttons the largest size is 974 x 697.
    QTest::newRow("fits") << QSize(320, 240) << QSize(324, 279);
    // Below the limits the editor is 4 pixels wider and 39 higher than the picture: 320 x 240
    // gives 324 x 279. Each side is limited on its own, so 500 x 700 keeps 504 in width, while 739
    // in height is cut to 697.
    QTest::newRow("too wide and too high") << QSize(2000, 1500) << QSize(974, 697);
    QTest::newRow("too wide") << QSize(2000, 300) << QSize(974, 339);
    QTest::newRow("too high") << QSize(500, 700) << QSize(504, 697);
}

void TestFullSizeMesh::initialSize()
{
    QFETCH(QSize, image);
    QTEST(fullSizeEditorSize(image, QSize(1024, 768), 25), "expected");
}

void TestFullSizeMesh::layout()
{
    // The screen size is set before the editor is built, so the expected geometry does not depend
    // on the desktop the test runs on.
    window->param.screenW = 1024;
    window->param.screenH = 768;
    openPair(QSize(320, 240), 4, 3);
    // Built directly rather than through runEditor, so the checks can stand in the test function
    // itself, where a failed QCOMPARE returns from the test.
    fullSizeMesh editor(window.get(), "mesh1");
    QCOMPARE(editor.size(), QSize(324, 279));
    QCOMPARE(editor.minimumSize(), QSize(243, 85));
    QCOMPARE(editor.windowTitle(), QString("Velant: modify the mesh"));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // The view takes 240 + 4 = 244 pixels and leaves a strip of 35 below it. A 25-pixel button
    // sits in that strip with 5 above and 5 below, hence y = 249.
    QCOMPARE(editor.win.scrollView->geometry(), QRect(0, 0, 324, 244));
    QCOMPARE(editor.win.selectedPoint->geometry(), QRect(10, 254, 63, 15));
    QCOMPARE(editor.win.buttonOk->geometry(), QRect(164, 249, 70, 25));
    QCOMPARE(editor.win.buttonCancel->geometry(), QRect(244, 249, 70, 25));
    QCOMPARE(canvas(editor)->size(), QSize(320, 240));
    editor.resize(500, 400);
    // Cancel keeps its distance from the lower right corner: 324 - 244 = 80 and 279 - 249 = 30
    // before, so 500 - 80 = 420 and 400 - 30 = 370 now. The strip stays 35 high, which gives the
    // view 365.
    QCOMPARE(editor.win.buttonCancel->pos(), QPoint(420, 370));
    QCOMPARE(editor.win.scrollView->size(), QSize(500, 365));
}

void TestFullSizeMesh::highestIndexWins()
{
    openPair(QSize(320, 240), 4, 3);
    window->dati.puntiMeshSrc[8] = QPoint(69, 62); // pick squares of 7 and 8 overlap
    int grabbed = -1;
    QString label;
    runEditor("mesh1", [&](fullSizeMesh &editor) {
        // The press is closer to point 7, near (65, 60), than to point 8 at (69, 62). Distance
        // therefore does not decide the pick, the higher index does.
        QTest::mousePress(canvas(editor), Qt::LeftButton, {}, QPoint(66, 61));
        grabbed = canvas(editor)->param.punto;
        label = editor.win.selectedPoint->text();
        QTest::mouseRelease(canvas(editor), Qt::LeftButton, {}, QPoint(66, 61));
        // The label is read once while the button is down and once after release, so the joined
        // text shows that it is cleared again.
        label += "|" + editor.win.selectedPoint->text();
        return int(QDialog::Rejected);
    });
    QCOMPARE(grabbed, 8);
    QCOMPARE(label, QString("Point: 8|Point:"));
    QCOMPARE(status(), QString("No changes on the mesh"));
}

void TestFullSizeMesh::dragPastTheEdgeAndRefusedDrops()
{
    openPair(QSize(320, 240), 4, 3);
    MeshPoints accepted;
    MeshPoints afterRefusal;
    QStringList warnings;
    runEditor("mesh1", [&](fullSizeMesh &editor) {
        scrollingArea *c = canvas(editor);
        // Point 7 dragged on past the picture's edge stays where it last was inside, and is
        // dropped there.
        QTest::mousePress(c, Qt::LeftButton, {}, QPoint(65, 60));
        // This is the last position inside the picture. The next move has another y, 70, so a
        // point that followed the pointer or was clamped to the edge would not end at (5, 62).
        QTest::mouseMove(c, QPoint(5, 62));
        QTest::mouseMove(c, QPoint(-40, 70));
        QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(-40, 70));
        accepted = editor.getPuntiMeshS();
        // Point 8 dragged across its right neighbour: refused, and the canvas goes back to the
        // state after the first drop.
        QTest::mousePress(c, Qt::LeftButton, {}, QPoint(128, 60));
        // Point 9 lies near x = 192, so at 200 point 8 has passed it and the cells between them
        // fold.
        QTest::mouseMove(c, QPoint(200, 60));
        QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(200, 60));
        // Read from the canvas's own points, not through the editor's getter as after the first
        // drop, so the refused move is checked where it was made.
        afterRefusal = c->dati.puntiThis;
        return int(QDialog::Accepted);
    });
    MeshPoints expected = regularGrid(QSize(320, 240), 4, 3);
    expected[7] = QPoint(5, 62);
    QCOMPARE(accepted, expected);
    QCOMPARE(afterRefusal, expected);
    // The list holds exactly one warning, which also shows that the drop beyond the edge was
    // accepted without one.
    QCOMPARE(prompts->warnings,
             QStringList {"Error on point 8:\nnon-convex polygons are not admitted!"});
    // OK hands the edited source mesh back. The destination mesh is compared with the regular grid
    // to show that a drag in one editor does not move the other mesh.
    QCOMPARE(window->getPuntiMeshSrc(), expected);
    QCOMPARE(window->getPuntiMeshDst(), regularGrid(QSize(320, 240), 4, 3));
}

void TestFullSizeMesh::cancelDropsEverything()
{
    openPair(QSize(320, 240), 4, 3);
    // Makes the destination differ from the source, so the checks would notice if the two meshes
    // were mixed up.
    window->dati.puntiMeshDst[7] = QPoint(70, 66);
    const MeshPoints src = window->getPuntiMeshSrc();
    const MeshPoints dst = window->getPuntiMeshDst();
    const QImage shown = window->pixs.toImage();
    bool changed = false;
    runEditor("mesh2", [&](fullSizeMesh &editor) {
        scrollingArea *c = canvas(editor);
        QTest::mousePress(c, Qt::LeftButton, {}, QPoint(70, 66));
        QTest::mouseMove(c, QPoint(80, 70));
        QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(80, 70));
        c->addHorizontalLine();
        // addHorizontalLine() only arms the insertion; this press places the line. It falls
        // between rows 1 and 2, so point 7 in row 1 keeps its index.
        QTest::mousePress(c, Qt::LeftButton, {}, QPoint(100, 100));
        // The colour dialog is answered by the same script.
        prompts->dialogAnswers.push_back([](QDialog &dialog) {
            static_cast<colorMesh &>(dialog).win.colors->setCurrentText("red");
            return int(QDialog::Accepted);
        });
        // Opens the colour dialog, which takes the answer queued just above. The order matters:
        // the answer has to be waiting before the dialog asks for it.
        c->meshColor();
        // Proves that the drag, the line and the colour all took effect in the editor. Without
        // this the test would also pass if nothing had been edited and there was nothing to drop.
        changed = editor.getHorLines() == 4 && editor.getPuntiMeshD().at(7) == QPoint(80, 70)
            && editor.getGridColor() == "red" && c->dati.coloreGriglia == "red";
        return int(QDialog::Rejected);
    });
    QVERIFY(changed);
    QCOMPARE(status(), QString("No changes on the mesh"));
    QCOMPARE(window->getPuntiMeshSrc(), src);
    QCOMPARE(window->getPuntiMeshDst(), dst);
    QCOMPARE(window->getHorLines(), 3);
    QCOMPARE(window->getGridColor(), QString("blue"));
    QCOMPARE(window->pixs.toImage(), shown);
}

void TestFullSizeMesh::okHandsBackToAReducedDisplay()
{
    // Set before the pictures are opened, so that they are shown reduced. The width is the tighter
    // limit: 462 / 1000 = 0.462, and 500 * 0.462 = 231, the size checked at the end.
    window->param.OkImageWidth = 462;
    window->param.OkImageHeight = 658;
    openPair(QSize(1000, 500), 4, 3);
    window->mostraScaledMesh(&window->dati.src, window->dati.puntiMeshSrc);
    window->mostraScaledMesh(&window->dati.dst, window->dati.puntiMeshDst);
    QVERIFY(window->param.isScaled);
    QVERIFY(window->rightClickMenu.meshImg2Action->isEnabled());
    // Removes the record kept so far, so the one read back at the end can only have been written
    // after this point.
    QFile::remove(dir->filePath("lastData.dat"));
    runEditor("mesh2", [](fullSizeMesh &editor) {
        scrollingArea *c = canvas(editor);
        // It opens with the whole picture in view; at the real size a canvas pixel is one of
        // the picture's.
        c->zoomToRealSize();
        c->addVerticalLine();
        QTest::mousePress(c, Qt::LeftButton, {}, QPoint(300, 200)); // cell (1, 1)
        return int(QDialog::Accepted);
    });
    QCOMPARE(window->getVerLines(), 5);
    // Five vertical and three horizontal inner lines give (5 + 2) * (3 + 2) = 35 points. The line
    // goes into both meshes, and as both were regular they stay equal.
    QCOMPARE(window->getPuntiMeshSrc().size(), 35);
    QCOMPARE(window->getPuntiMeshDst(), window->getPuntiMeshSrc());
    // Column 2 is new, halfway between x = 201 and 400: on the reduced display at 300 * 0.462.
    QCOMPARE(window->getPuntiMeshSrc().at(2), QPoint(300, 0));
    const QImage shown = window->pixd.toImage();
    QCOMPARE(shown.size(), QSize(462, 231));
    // 300 * 0.462 = 138.6, rounded to column 139. Row 20 lies well above the first inner
    // horizontal line, at about 58, so the blue found there belongs to the new column.
    QCOMPARE(shown.pixelColor(qRound(300 * 0.462), 20), QColor("blue"));
    QCOMPARE(status(),
             QString("Click near a point of a mesh and drag it elsewhere in the image space"));
    // OK keeps the last data as undo and redo of the same edit do.
    LastData last;
    QVERIFY(readLastData(last));
    QCOMPARE(last.mesh.v, 5);
}

// 40 x 30 pictures, v = 2, h = 1, the source's inner row bent so that a column through cell
// (0, 2) breaks the rule at point 6.
void TestFullSizeMesh::insertionRefusals_data()
{
    // The wording depends on whether the bent mesh is the one being edited. If it is, point 6 is
    // lit on the canvas and the text points to it; if not, the canvas cannot show it, so the text
    // gives the number alone and nothing is marked.
    QTest::addColumn<QString>("editor");
    QTest::addColumn<bool>("bentSource");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("marked");

    QTest::newRow("source editor, source bent")
        << "mesh1" << true
        << "Error: non-convex polygon would be created in source mesh!\nTry to change the "
           "illuminated point (6) or an adjacent one before"
        << true;
    QTest::newRow("source editor, destination bent")
        << "mesh1" << false
        << "Error: non-convex polygon would be created in destination mesh "
           "at point 6!\n"
        << false;
    QTest::newRow("destination editor, destination bent")
        << "mesh2" << false
        << "Error: non-convex polygon would be created in destination mesh!\nTry to change the "
           "illuminated point (6) or an adjacent one before"
        << true;
    QTest::newRow("destination editor, source bent")
        << "mesh2" << true
        << "Error: non-convex polygon would be created in source mesh at "
           "point 6!\n"
        << false;
}

void TestFullSizeMesh::insertionRefusals()
{
    QFETCH(QString, editor);
    QFETCH(bool, bentSource);
    QFETCH(bool, marked);
    openPair(QSize(40, 30), 2, 1);
    // A reference into the window's own data, so the two changes below reach the mesh that the
    // editor is opened on.
    MeshPoints &bent = bentSource ? window->dati.puntiMeshSrc : window->dati.puntiMeshDst;
    // With two vertical lines a row has four points, so 5 and 6 are the inner points of the middle
    // row.
    bent[5] = QPoint(27, 17);
    bent[6] = QPoint(36, 17);
    const MeshPoints edited
        = editor == "mesh1" ? window->getPuntiMeshSrc() : window->getPuntiMeshDst();
    bool refused = false;
    QColor atPoint;
    runEditor(qPrintable(editor), [&](fullSizeMesh &dialog) {
        scrollingArea *c = canvas(dialog);
        c->addVerticalLine();
        const MeshPoints before = c->dati.puntiThis;
        // addVerLine is called directly instead of by a mouse press, because its return value of 1
        // reports the refusal. The rest checks that the points are unchanged, insertion is no
        // longer armed and the cursor is the arrow again.
        refused = c->addVerLine(QPoint(32, 3)) == 1 && c->dati.puntiThis == before
            && !c->param.addVLine && c->cursor().shape() == Qt::ArrowCursor
            && dialog.getVerLines() == 2;
        // Samples one pixel up and left of point 6 as it lies in the edited mesh: (35, 16) when
        // that mesh is the bent one. Green there means the point is lit.
        atPoint = c->grab().toImage().pixelColor(edited.at(6) - QPoint(1, 1));
        return int(QDialog::Rejected);
    });
    QVERIFY(refused);
    QFETCH(QString, warning);
    QCOMPARE(prompts->warnings, QStringList {warning});
    QCOMPARE(atPoint == QColor("green"), marked);
}

void TestFullSizeMesh::dragAtAnyZoom_data()
{
    QTest::addColumn<double>("zoom");
    QTest::newRow("real size") << 1.0;
    QTest::newRow("25 %") << 0.25;
    QTest::newRow("400 %") << 4.0;
}

// At every zoom a drag picks, moves and drops the same picture point to the same picture pixel,
// a drop on the outermost pixels is refused, and a click inserts its line in the cell under it.
void TestFullSizeMesh::dragAtAnyZoom()
{
    QFETCH(double, zoom);
    openPair(QSize(200, 160), 3, 3);
    const MeshPoints grid = window->getPuntiMeshSrc();
    const int point = 6; // row 1, column 1
    // A pixel every zoom reaches: at 25 % a screen pixel covers four picture pixels.
    const QPoint target = grid.at(point) + QPoint(10, -8);
    MeshPoints afterDrop;
    MeshPoints afterRefusal;
    int verLines = -1;
    runEditor("mesh1", [&](fullSizeMesh &dialog) {
        scrollingArea *c = canvas(dialog);
        dialog.resize(900, 700);
        c->setZoom(zoom, QPoint());
        // Turns a picture point into a canvas point at the zoom in force when it is called, so
        // setZoom() has to come first. The same picture coordinates then serve all three rows.
        const auto at = [&](QPoint p) { return c->toCanvas(p); };
        QTest::mousePress(c, Qt::LeftButton, {}, at(grid.at(point)));
        QTest::mouseMove(c, at(target));
        QTest::mouseRelease(c, Qt::LeftButton, {}, at(target));
        afterDrop = dialog.getPuntiMeshS();
        // Dragged past its right neighbour and dropped there: the cells fold, refused.
        QTest::mousePress(c, Qt::LeftButton, {}, at(target));
        QTest::mouseMove(c, at(QPoint(120, 40)));
        QTest::mouseRelease(c, Qt::LeftButton, {}, at(QPoint(120, 40)));
        afterRefusal = c->dati.puntiThis;
        c->addVerticalLine();
        // 128 and 100 are multiples of four, so at 25 % they scale to 32 and 25 without rounding
        // and the click falls in the same cell as at the other zooms.
        QTest::mouseClick(c, Qt::LeftButton, {}, at(QPoint(128, 100)));
        verLines = dialog.getVerLines();
        return int(QDialog::Rejected);
    });
    MeshPoints expected = grid;
    expected[point] = target;
    QCOMPARE(afterDrop, expected);
    QCOMPARE(afterRefusal, expected);
    // Only the second drop may warn. Which point the message names is left open, so just its
    // beginning is compared.
    QCOMPARE(prompts->warnings.size(), 1);
    QVERIFY2(prompts->warnings.first().startsWith("Error on point"),
             qPrintable(prompts->warnings.first()));
    QCOMPARE(verLines, 4);
}

// Ctrl and the wheel zoom about the pointer: the picture point under it stays under it. The zoom
// stops at 10 %, and Ctrl+1 brings the real size back.
void TestFullSizeMesh::zoomKeepsThePointUnderThePointer()
{
    openPair(QSize(600, 500), 2, 2);
    double zoomed = 0;
    QPoint before;
    QPoint after;
    double smallest = 0;
    QSize smallestSize;
    double real = 0;
    runEditor("mesh1", [&](fullSizeMesh &dialog) {
        scrollingArea *c = canvas(dialog);
        dialog.resize(400, 300);
        const QPoint pointer(150, 120);
        // The canvas moves inside the viewport when it scrolls. Adding its position gives the
        // pointer's place in the viewport, which stays fixed; the new position is subtracted again
        // after the zoom.
        const QPoint inViewport = pointer + c->pos();
        before = c->toPicture(pointer);
        QWheelEvent wheel(QPointF(pointer), c->mapToGlobal(QPointF(pointer)), QPoint(),
                          QPoint(0, 240), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                          false);
        // sendEvent delivers the event before it returns, so the zoom and the canvas position read
        // next are already the new ones.
        QApplication::sendEvent(c, &wheel);
        zoomed = c->zoom();
        after = c->toPicture(inViewport - c->pos());
        // Forty steps are far more than it takes to get from 1.5625 down to 0.1, so the later ones
        // test that the limit holds.
        for (int i = 0; i < 40; ++i)
            c->zoomOut();
        smallest = c->zoom();
        smallestSize = c->size();
        QTest::keyClick(c, Qt::Key_1, Qt::ControlModifier);
        real = c->zoom();
        return int(QDialog::Rejected);
    });
    // A wheel turn of 240 is two notches of 120, and 1.25 * 1.25 = 1.5625.
    QCOMPARE(zoomed, 1.5625);
    // Picture points and scroll positions are whole pixels, so rounding may shift the point by one
    // in total over both axes.
    QVERIFY2((after - before).manhattanLength() <= 1,
             qPrintable(QString("%1,%2 -> %3,%4")
                            .arg(before.x())
                            .arg(before.y())
                            .arg(after.x())
                            .arg(after.y())));
    QCOMPARE(smallest, 0.1);
    QCOMPARE(smallestSize, QSize(60, 50));
    QCOMPARE(real, 1.0);
}

void TestFullSizeMesh::edgeScrollSteps_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("step");
    QTest::newRow("middle: none") << QPoint(200, 150) << QPoint(0, 0);
    QTest::newRow("near the left edge") << QPoint(20, 150) << QPoint(-3, 0);
    QTest::newRow("on the left edge") << QPoint(0, 150) << QPoint(-13, 0);
    QTest::newRow("beyond the lower right corner") << QPoint(450, 330) << QPoint(38, 28);
    QTest::newRow("near the bottom") << QPoint(200, 290) << QPoint(0, 8);
}

void TestFullSizeMesh::edgeScrollSteps()
{
    QFETCH(QPoint, pointer);
    QTEST(edgeScrollStep(QSize(400, 300), pointer), "step");
}

// The editor and the main window are widgets, so this test needs a full QApplication.
QTEST_MAIN(TestFullSizeMesh)
#include "tst_fullsizemesh.moc"
