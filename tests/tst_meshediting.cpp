/*
 * Takes the main window through laying, dragging, saving, loading, recolouring and restoring a
 * mesh, and compares its stored points, status text, pixels and files with expected values. init
 * and cleanup put a new window around each data row, and answers to dialogs are queued in prompts
 * before the call that opens them. The usual mesh has 4 vertical and 3 horizontal lines over
 * pictures of 320 x 240. Points are numbered row by row with the borders counted, so that mesh has
 * 6 points a row and 30 in all, and point 7 is row 1, column 1.
 */
#include "app/velantwindow.h"
#include "mesh/colormesh.h"
#include "mesh/meshbase.h"
#include "mesh/meshfile.h"
#include "mesh/meshgrid.h"
#include "mesh/meshrules.h"
#include "windowfixture.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// The main window's mesh commands, driven as a user would: dialogs answered by script, points
// dragged with the mouse on the offscreen window.
class TestMeshEditing : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    // These tests hold the windows to the design's rectangles.
    void initTestCase() { useDesignMetrics(); }
    void init();
    void cleanup();

    void setMeshLaysGridAndRemembersIt();
    void cancelledSetMeshChangesNothing();
    void dialogLimitsAndColours_data();
    void dialogLimitsAndColours();
    void pickSquare_data();
    void pickSquare();
    void lowestIndexWinsAndBordersNeverMove();
    void drops_data();
    void drops();
    void destinationSideAndMarker();
    void rightPressInInsertionModeOnlyLeavesIt();
    void reducedDisplay();
    void meshFileSaveAndLoad();
    void refusedMeshFileKeepsMesh();
    void meshNeverReplacesAPicture_data();
    void meshNeverReplacesAPicture();
    void pairThatCannotBeKeptIsToldOnce();
    void restoreSkipsPairOfDifferentSizes();
    void restoreAtStart_data();
    void restoreAtStart();
    void insertingLinesByClicks();
    void insertionRefusals_data();
    void insertionRefusals();
    void meshColours_data();
    void meshColours();

private:
    QString status() const { return window->win.status->currentMessage(); }
    // Window position of a point given in source or destination picture coordinates.
    QPoint onSource(QPoint p) const { return p + QPoint(0, window->win.menuBar->height()); }
    // The destination picture stands against the right edge, so its origin depends on the window
    // width. In a window 644 wide a picture of 320 starts at 324, and its x = 65 is window x 389.
    QPoint onDestination(QPoint p) const
    {
        return p
            + QPoint(window->width() - window->getDstImage().width(),
                     window->win.menuBar->height());
    }
};

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so a caller that
// has to tell the two apart must check for the file itself.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestMeshEditing::init()
{
    start();
}

void TestMeshEditing::cleanup()
{
    finish();
}

void TestMeshEditing::setMeshLaysGridAndRemembersIt()
{
    openPair();
    // The vertical count comes first, the same order in which the last data and the mesh file
    // store the two.
    acceptMesh(4, 3, "red");
    QCOMPARE(window->getVerLines(), 4);
    QCOMPARE(window->getHorLines(), 3);
    QCOMPARE(window->getPuntiMeshSrc(), regularGrid(QSize(320, 240), 4, 3));
    QCOMPARE(window->getPuntiMeshDst(), window->getPuntiMeshSrc());
    QCOMPARE(window->getGridColor(), QString("red"));
    QCOMPARE(status(),
             QString("Click near a point of a mesh and drag it elsewhere in the image space"));
    QVERIFY(window->rightClickMenu.morphMorphSDAction->isEnabled());
    QVERIFY(window->meshSaveAction->isEnabled());

    // The inner lines are drawn into the display in the chosen colour; the border lines are not.
    const QImage shown = window->pixs.toImage();
    // (100, 60) lies on the first inner row and (65, 30) on the first inner column, both away from
    // the crossings. (100, 0) is on the top border and keeps the white of the source picture.
    QCOMPARE(shown.pixelColor(100, 60), QColor("red"));
    QCOMPARE(shown.pixelColor(65, 30), QColor("red"));
    QCOMPARE(shown.pixelColor(100, 0), QColor(Qt::white));

    QFile lastData(dir->filePath("lastData.dat"));
    QVERIFY(lastData.open(QIODevice::ReadOnly));
    // The match is exact: the two paths, the counts, the mesh colour and the selection colour,
    // with no line end after the last.
    QCOMPARE(lastData.readAll(),
             (dir->filePath("face1.bmp") + "\n" + dir->filePath("face2.bmp") + "\n4 3\nred\nyellow")
                 .toLocal8Bit());
}

void TestMeshEditing::cancelledSetMeshChangesNothing()
{
    openPair();
    acceptMesh(2, 2);
    const MeshPoints before = window->getPuntiMeshSrc();
    // The answer has to be queued first, since the dialog runs within the setMesh call.
    prompts->dialogAnswers.push_back([](QDialog &) { return int(QDialog::Rejected); });
    window->setMesh();
    QCOMPARE(status(), QString("No changes on the mesh"));
    QCOMPARE(window->getPuntiMeshSrc(), before);
    QCOMPARE(window->getVerLines(), 2);
}

void TestMeshEditing::dialogLimitsAndColours_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("currentV");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<int>("maxV");
    QTest::addColumn<int>("maxH");
    QTest::addColumn<int>("shownV");
    QTest::addColumn<QStringList>("colours");

    const QStringList standard {"blue", "black", "red", "white", "yellow", "green", "magenta"};
    // A count above the limit is cut down when the dialog opens, so 120 is shown as 50 here. In
    // the next row, one pixel wider, the limit is 100 and 120 is shown as 99.
    QTest::newRow("500 wide, count above 99")
        << QSize(500, 240) << 120 << "blue" << 50 << 50 << 50 << standard;
    QTest::newRow("501 wide, count above 99")
        << QSize(501, 501) << 120 << "red" << 100 << 100 << 99
        << QStringList {"red", "black", "blue", "white", "yellow", "green", "magenta"};
    // Columns 0 to 19 hold 9 gaps of 2 pixels, which 8 lines make; rows 0 to 8 hold 4 such gaps,
    // which 3 lines make.
    QTest::newRow("small picture: every gap 2 pixels")
        << QSize(20, 9) << 5 << "magenta" << 8 << 3 << 5
        << QStringList {"magenta", "black", "red", "white", "yellow", "green", "blue"};
    // An unknown colour is put in front of the complete standard list, whereas a listed one
    // changes places with blue.
    QTest::newRow("colour not in the list")
        << QSize(320, 240) << 3 << "orange" << 50 << 50 << 3 << QStringList {"orange"} + standard;
}

void TestMeshEditing::dialogLimitsAndColours()
{
    QFETCH(QSize, size);
    QFETCH(int, currentV);
    QFETCH(QString, colour);
    openPair(size);
    // Written straight into the window's data, so that the dialog can meet a count such as 120
    // without a mesh of that density being laid.
    window->dati.v = currentV;
    meshBase dialog(colour, "yellow", window.get());
    QCOMPARE(dialog.size(), QSize(257, 271));
    QCOMPARE(dialog.windowTitle(), QString("Velant: settings of the mesh"));
    QCOMPARE(dialog.objectName(), QString("meshBase"));
    QCOMPARE(dialog.win.vLines->geometry(), QRect(160, 30, 50, 24));
    QCOMPARE(dialog.win.setSelectionColor->objectName(), QString("setSelectionColor"));
    QTEST(dialog.win.vLines->maximum(), "maxV");
    QTEST(dialog.win.hLines->maximum(), "maxH");
    QTEST(dialog.getV(), "shownV");
    QStringList items;
    for (int i = 0; i < dialog.win.setColor->count(); ++i)
        items << dialog.win.setColor->itemText(i);
    QTEST(items, "colours");
    QCOMPARE(dialog.getGridColor(), colour);
    QCOMPARE(dialog.getSelectedGridColor(), QString("yellow"));
}

void TestMeshEditing::pickSquare_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<bool>("grabbed");

    // Point 7 of the 4 x 3 grid over 320 x 240 sits at (65, 60).
    for (int x = 62; x <= 67; ++x)
        QTest::addRow("x %d", x) << QPoint(x, 60) << true;
    // The square is not centred on its point: it reaches 3 pixels to the left and up but 2 to the
    // right and down. So x from 62 to 67 and y from 57 to 62 hit, while 61, 68 and y = 63 miss.
    QTest::newRow("x 61") << QPoint(61, 60) << false;
    QTest::newRow("x 68") << QPoint(68, 60) << false;
    QTest::newRow("y 57") << QPoint(65, 57) << true;
    QTest::newRow("y 62") << QPoint(65, 62) << true;
    QTest::newRow("y 63") << QPoint(65, 63) << false;
}

void TestMeshEditing::pickSquare()
{
    QFETCH(QPoint, press);
    QFETCH(bool, grabbed);
    openPair();
    acceptMesh(4, 3);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, onSource(press));
    // param.grid tells whether a point is held and on which side; empty means none. param.punto is
    // compared only when a point is held.
    QCOMPARE(window->param.grid, grabbed ? QString("src") : QString());
    if (grabbed) {
        QCOMPARE(window->param.punto, 7);
        QCOMPARE(status(), QString("Point: 7  You can drag it inside the source image"));
    }
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, onSource(press));
}

void TestMeshEditing::lowestIndexWinsAndBordersNeverMove()
{
    openPair();
    acceptMesh(4, 3);
    // Point 8 moved next to point 7: their squares overlap at x = 66 and 67.
    window->dati.puntiMeshSrc[8] = QPoint(70, 60);
    // x = 67 is 2 right of point 7 at 65 and 3 left of point 8 at 70, so both squares take it and
    // the lower index wins. x = 70 is beyond the reach of point 7 and gives 8.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, onSource(QPoint(67, 60)));
    QCOMPARE(window->param.punto, 7);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, onSource(QPoint(67, 60)));
    QTest::mousePress(window.get(), Qt::LeftButton, {}, onSource(QPoint(70, 60)));
    QCOMPARE(window->param.punto, 8);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, onSource(QPoint(70, 60)));

    // Border points (a side point and a corner) cannot be grabbed, on either side.
    for (QPoint border : {QPoint(1, 60), QPoint(65, 1), QPoint(318, 238)}) {
        // Each position is one pixel off a border point, near enough to grab it if it were an
        // inner one: (1, 60) is beside the left end of the first inner row, (65, 1) below the top
        // of the first inner column, and (318, 238) next to the corner at (319, 239).
        QTest::mousePress(window.get(), Qt::LeftButton, {}, onSource(border));
        QCOMPARE(window->param.grid, QString());
        QTest::mousePress(window.get(), Qt::LeftButton, {}, onDestination(border));
        QCOMPARE(window->param.grid, QString());
    }

    // Without a mesh, points left from an earlier one are not grabbed.
    prompts->choiceAnswers.push_back(0); // the moved point is let go
    prompts->fileAnswers << dir->filePath("face1.bmp");
    window->open1();
    QTest::mousePress(window.get(), Qt::LeftButton, {}, onDestination(QPoint(65, 60)));
    QCOMPARE(window->param.grid, QString());
}

void TestMeshEditing::drops_data()
{
    QTest::addColumn<QPoint>("grab");
    QTest::addColumn<QPoint>("drop");
    QTest::addColumn<int>("failing"); // -1: accepted

    // The 4 x 3 grid over 320 x 240: point 7 at (65, 60), point 14 at (128, 119).
    const QPoint p7(65, 60);
    const QPoint p14(128, 119);
    QTest::newRow("inside its cell") << p7 << QPoint(80, 70) << -1;
    // Two points may share a position: landing exactly on the neighbour at (128, 60) is accepted,
    // and going past it to (150, 60) is refused.
    QTest::newRow("onto its right neighbour") << p7 << QPoint(128, 60) << -1;
    // The edge pixels belong to the border points, so an inner point may not be dropped on x = 0
    // or y = 239.
    QTest::newRow("on the left edge") << p7 << QPoint(0, 60) << 7;
    QTest::newRow("on the bottom row") << p7 << QPoint(65, 239) << 7;
    QTest::newRow("outside the window") << p7 << QPoint(-20, 60) << 7;
    QTest::newRow("across the right neighbour") << p7 << QPoint(150, 60) << 7;
    // Point 14 pushed above its upper neighbour: point 8, earlier in index order, fails first.
    QTest::newRow("folding a neighbour") << p14 << QPoint(128, 55) << 8;
}

void TestMeshEditing::drops()
{
    QFETCH(QPoint, grab);
    QFETCH(QPoint, drop);
    QFETCH(int, failing);
    openPair();
    acceptMesh(4, 3);
    const MeshPoints before = window->getPuntiMeshSrc();
    // The index is looked up by position, so the grab column has to hold exact grid positions;
    // without a match indexOf would give -1.
    const int grabbed = before.indexOf(grab);

    QTest::mousePress(window.get(), Qt::LeftButton, {}, onSource(grab));
    QCOMPARE(window->param.punto, grabbed);
    QTest::mouseMove(window.get(), onSource(grab + QPoint(4, 3)));
    QCOMPARE(window->getPuntiMeshSrc(), before); // the stored mesh waits for the drop
    // The release is what stores or refuses the move. Either way it ends the drag, so param.grid
    // is empty afterwards.
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, onSource(drop));
    QCOMPARE(window->param.grid, QString());

    if (failing < 0) {
        MeshPoints expected = before;
        expected[grabbed] = drop;
        QCOMPARE(window->getPuntiMeshSrc(), expected);
        QCOMPARE(status(),
                 QString("Click near a point of a mesh and drag it elsewhere in the image space"));
    } else {
        QCOMPARE(window->getPuntiMeshSrc(), before);
        QCOMPARE(status(),
                 QString("Error on point %1: non-convex polygons are not admitted!").arg(failing));
        QCOMPARE(window->win.status->palette().color(QPalette::Window), QColor("yellow"));
    }
    // The two sides start out equal but are separate lists, so a drag in the source picture leaves
    // the destination points alone, accepted or not.
    QCOMPARE(window->getPuntiMeshDst(), before);
}

void TestMeshEditing::destinationSideAndMarker()
{
    openPair();
    acceptMesh(4, 3);
    // A neighbour already breaking the rule (as a loaded file may) refuses every drop that
    // leaves it so, and is the one named.
    window->dati.puntiMeshDst[15] = QPoint(300, 119);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, onDestination(QPoint(65, 60)));
    QCOMPARE(window->param.grid, QString("dst"));
    QCOMPARE(status(), QString("Point: 7  You can drag it inside the destination image"));
    // Point 7 could go to (70, 70) by itself. Point 15 is in row 2, column 3 and so not next to
    // point 7 in row 1, column 1, which shows that the check on release looks beyond the moved
    // point and those beside it.
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, onDestination(QPoint(70, 70)));
    QCOMPARE(status(), QString("Error on point 15: non-convex polygons are not admitted!"));
    QCOMPARE(window->getPuntiMeshDst().at(7), QPoint(65, 60));

    // Moving point 15 back cures it.
    window->dati.puntiMeshDst[15] = QPoint(191, 119);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, onDestination(QPoint(191, 119)));
    QCOMPARE(window->param.punto, 15);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, onDestination(QPoint(195, 121)));
    QCOMPARE(window->getPuntiMeshDst().at(15), QPoint(195, 121));
    QCOMPARE(window->getPuntiMeshSrc().at(15), QPoint(191, 119));

    // While a source point is held the partner point in the destination picture is marked.
    // The pixel beside the point, off the mesh lines, turns from the picture's grey to green on
    // the screen, and back with the next repaint.
    const QPoint besidePoint7 = onDestination(QPoint(64, 59));
    auto onScreen = [&] {
        // The marker goes away with a plain repaint, so it has to be looked for on the painted
        // window and not in the stored pixmap.
        return window->screen()->grabWindow(window->winId()).toImage().pixelColor(besidePoint7);
    };
    QCOMPARE(onScreen(), QColor(Qt::gray));
    QTest::mousePress(window.get(), Qt::LeftButton, {}, onSource(QPoint(65, 60)));
    QCOMPARE(onScreen(), QColor("green"));
    window->repaint();
    QCOMPARE(onScreen(), QColor(Qt::gray));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, onSource(QPoint(65, 60)));
}

void TestMeshEditing::rightPressInInsertionModeOnlyLeavesIt()
{
    openPair();
    acceptMesh(4, 3);
    window->param.addHLine = true;
    window->param.addVLine = true;
    QTest::mousePress(window.get(), Qt::RightButton, {}, onSource(QPoint(100, 100)));
    // One right press ends both modes together and is used up by doing so, hence no context menu.
    QVERIFY(!window->param.addHLine);
    QVERIFY(!window->param.addVLine);
    QVERIFY(!window->menu.contextMenu->isVisible());
    QCOMPARE(status(),
             QString("Click near a point of a mesh and drag it elsewhere in the image space"));

    // In a mode, a left press goes to the insertion and grabs nothing.
    window->param.addVLine = true;
    // Without a mode, a press at (65, 60) takes point 7, so an empty param.grid shows that the
    // mode was asked first.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, onSource(QPoint(65, 60)));
    QCOMPARE(window->param.grid, QString());
    // Taken down by hand, as otherwise the right press below would end the mode instead of opening
    // the menu.
    window->param.addVLine = false;

    // Otherwise a right press opens the menu, and waits for it.
    bool shown = false;
    // The right press does not return while the menu is open, so the look at the menu has to be
    // arranged beforehand. The zero timer fires in the menu's own event loop, notes that it is
    // visible and closes it; without the close the press would go on waiting.
    QTimer::singleShot(0, this, [&] {
        shown = window->menu.contextMenu->isVisible();
        window->menu.contextMenu->close();
    });
    QTest::mousePress(window.get(), Qt::RightButton, {}, onSource(QPoint(100, 100)));
    QVERIFY(shown);
}

void TestMeshEditing::reducedDisplay()
{
    // These limits are set before the pictures are opened, so that they apply to them. The width
    // decides for 1000 x 500: 462 / 1000 = 0.462, which gives 500 * 0.462 = 231 rows, well under
    // 658.
    window->param.OkImageWidth = 462;
    window->param.OkImageHeight = 658;
    openPair(QSize(1000, 500));
    acceptMesh(4, 3, "red");
    QCOMPARE(status(),
             QString("Click near a point of a mesh and drag it elsewhere in the image space"));
    // Column 1 lies at x = 201 in the picture, 201 * 0.462 = 92.9 on the screen.
    QCOMPARE(window->getPuntiMeshSrc().at(7).x(), 201);
    const QImage shown = window->pixs.toImage();
    QCOMPARE(shown.size(), QSize(462, 231));
    // 92.9 is rounded to 93 and not cut to 92, so the line fills screen column 93 and column 92
    // still shows the white picture.
    QCOMPARE(shown.pixelColor(93, 20), QColor("red"));
    QCOMPARE(shown.pixelColor(92, 20), QColor(Qt::white));
    QVERIFY(window->rightClickMenu.meshAddHLineAction->isEnabled());
    QVERIFY(window->rightClickMenu.morphMorphSDAction->isEnabled());

    // A press on the reduced picture takes the point shown under it, as at full size.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, onSource(QPoint(93, 58)));
    // The stored points stay in full picture pixels, so the press has to be scaled back before it
    // is compared with them: 93 / 0.462 = 201.3, within reach of the column at 201.
    QCOMPARE(window->param.grid, QString("src"));
    QCOMPARE(window->param.punto, 7);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, onSource(QPoint(93, 58)));
}

void TestMeshEditing::meshFileSaveAndLoad()
{
    openPair();
    acceptMesh(4, 3, "green");
    // Makes the two sides differ, so that a load which swapped them or read one of them twice
    // would be noticed.
    window->dati.puntiMeshDst[7] = QPoint(70, 66);
    const MeshPoints src = window->getPuntiMeshSrc();
    const MeshPoints dst = window->getPuntiMeshDst();

    prompts->fileAnswers << dir->filePath("mymesh");
    window->saveMesh();
    // The proposed name puts the horizontal count first, H3-V4, while the header inside the file
    // has the vertical one first, 4 3. The answer given has no ending, and .msh is added to it.
    QCOMPARE(prompts->proposedName, dir->filePath("face1-face2-H3-V4.msh"));
    QCOMPARE(prompts->lastFilter, QString("meshes (*.msh)"));
    QFile saved(dir->filePath("mymesh.msh"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = saved.readAll().split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QByteArray("320 240 4 3 green"));
    // The 60 numbers are the x and y of (4 + 2) * (3 + 2) = 30 points, borders included. The space
    // after the last one makes split return an empty piece at the end, hence 61.
    QCOMPARE(lines.at(1).split(' ').size(), 61); // 60 numbers, each followed by a space
    QVERIFY(lines.at(2).endsWith(' '));

    // A different mesh and colour are put in place first, so that the values compared after the
    // load must come from the file. The selection colour is not part of the file: the white set
    // here has to survive the load.
    acceptMesh(1, 1, "blue");
    window->dati.selectedGridColor = "white";
    prompts->fileAnswers << saved.fileName();
    window->loadMesh();
    QCOMPARE(window->getVerLines(), 4);
    QCOMPARE(window->getHorLines(), 3);
    QCOMPARE(window->getGridColor(), QString("green"));
    QCOMPARE(window->getSelectedGridColor(), QString("white"));
    QCOMPARE(window->getPuntiMeshSrc(), src);
    QCOMPARE(window->getPuntiMeshDst(), dst);
    QVERIFY(window->rightClickMenu.morphMorphSDAction->isEnabled());
    QVERIFY(prompts->warnings.isEmpty());

    // A file that cannot be written is not reported as saved, and the system says why.
    prompts->fileAnswers << dir->filePath("no such folder/m.msh");
    window->saveMesh();
    // The last but one line is the system's own message, so this expectation holds where a missing
    // folder is reported in these words.
    QCOMPARE(prompts->warnings,
             QStringList {"Error: not suitable mesh name!\n" + dir->filePath("no such folder/m.msh")
                          + "\nNo such file or directory\nTry to give another file name"});
}

void TestMeshEditing::meshNeverReplacesAPicture_data()
{
    QTest::addColumn<QString>("answer"); // %1 stands for the temporary folder
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("picture");
    // Qt Test runs this function before init prepares the row, so the folder is left as %1 and
    // filled in by the test.
    QTest::newRow("the source picture") << "%1/face1.bmp"
                                        << "the source picture"
                                        << "face1.bmp";
    QTest::newRow("the destination, through ./") << "%1/./face2.bmp"
                                                 << "the destination picture"
                                                 << "face2.bmp";
    QTest::newRow("the source, through a link") << "%1/link.msh"
                                                << "the source picture"
                                                << "face1.bmp";
}

void TestMeshEditing::meshNeverReplacesAPicture()
{
    QFETCH(QString, answer);
    QFETCH(QString, role);
    QFETCH(QString, picture);
    openPair();
    acceptMesh(2, 2);
    // The link has another name and ends in .msh, yet writing to it would write into face1.bmp.
    // Comparing names as text would miss that, just as it would miss the ./ in the destination
    // row.
    QVERIFY(QFile::link(dir->filePath("face1.bmp"), dir->filePath("link.msh")));
    const QByteArray before = fileBytes(dir->filePath(picture));
    answer = answer.arg(dir->path());
    prompts->fileAnswers << answer;
    window->saveMesh();
    QCOMPARE(prompts->warnings,
             QStringList {"Warning: nothing was written!\n" + answer + "\nwould replace " + role
                          + "\n" + dir->filePath(picture)});
    // The refusal has to come before the file is opened for writing, because opening it that way
    // would already empty the picture.
    QCOMPARE(fileBytes(dir->filePath(picture)), before);
}

// A name the last data cannot hold is said once for the pair, not at each edit; nothing of the
// pair is kept, and the pair before it is not either.
void TestMeshEditing::pairThatCannotBeKeptIsToldOnce()
{
    QFile old(dir->filePath("lastData.dat"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("/p/old1.bmp\n/p/old2.bmp\n2 2\nblue\nyellow");
    old.close();
    // The carriage return in the first name is the part that the last data, with one value on each
    // line, cannot hold.
    prompts->fileAnswers << picture("face1.bmp\r", QSize(320, 240), Qt::white)
                         << picture("face2.bmp", QSize(320, 240), Qt::gray);
    window->open1();
    window->open2();
    acceptMesh(2, 2);
    acceptMesh(3, 3);
    QCOMPARE(prompts->warnings,
             QStringList {"Warning: these pictures will not be restored at the next start!\n"
                          "the source picture's name does not fit on one line"});
    // The older pair written above must go as well: left in place, it would come back at the next
    // start instead of the pictures now in use.
    QVERIFY(!QFile::exists(dir->filePath("lastData.dat")));
    // Another pair is told again.
    prompts->fileAnswers << picture("face3.bmp\r", QSize(320, 240), Qt::black);
    window->open1();
    acceptMesh(2, 2);
    // A new source with the same destination counts as another pair, so the total goes from 1 to
    // 2.
    QCOMPARE(prompts->warnings.size(), 2);
}

// Pictures of different sizes are no pair: they come back as the two pictures without a mesh,
// and the window says a picture is still to be chosen, as after opening them.
void TestMeshEditing::restoreSkipsPairOfDifferentSizes()
{
    const QString a = picture("a.bmp", QSize(320, 240), Qt::white);
    // One column more than the other picture is enough. The counts and colours written below are
    // in order, so the sizes alone decide.
    const QString b = picture("b.bmp", QSize(321, 240), Qt::gray);
    QFile file(dir->filePath("lastData.dat"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write((a + "\n" + b + "\n4 3\nred\nwhite").toLocal8Bit());
    file.close();
    // The last data is read while the new window starts, so the file has to be complete and closed
    // by now.
    newWindow();
    QCOMPARE(window->param.lastOpen, QString("dst"));
    QCOMPARE(window->getSrcImage().size(), QSize(320, 240));
    QCOMPARE(window->getDstImage().size(), QSize(321, 240));
    QCOMPARE(window->getHorLines() + window->getVerLines(), 0);
    QVERIFY(!window->rightClickMenu.meshSetAction->isEnabled());
    window->repaint();
    QCOMPARE(window->win.status->currentMessage(),
             QString("Loaded destination image. Choose source one"));
}

void TestMeshEditing::refusedMeshFileKeepsMesh()
{
    // One column wider than the size stored in other.msh, so that file is refused for its size
    // although its points form a regular grid.
    openPair(QSize(321, 240));
    acceptMesh(2, 2);
    const MeshPoints before = window->getPuntiMeshSrc();

    MeshFile other {320, 240, {regularGrid(QSize(320, 240), 4, 3), {}, 4, 3, "red", {}}};
    // The initialiser leaves dst empty. Filling it makes a complete mesh, so that the size is the
    // one thing that does not suit the open pair.
    other.pair.dst = other.pair.src;
    QVERIFY(writeMeshFile(dir->filePath("other.msh"), other));
    QFile hostile(dir->filePath("hostile.msh"));
    QVERIFY(hostile.open(QIODevice::WriteOnly));
    // The size matches the open pictures, so the refusal has to come from the rest: a negative
    // count, an absurd one, and two numbers where the points should be.
    hostile.write("321 240 -5 99999 blue\n0 0");
    hostile.close();

    for (const QString &name : {dir->filePath("other.msh"), hostile.fileName()}) {
        prompts->fileAnswers << name;
        window->loadMesh();
    }
    QCOMPARE(prompts->warnings,
             QStringList(2, "Error: not suitable mesh loaded!\nTry with another mesh file"));
    QCOMPARE(window->getPuntiMeshSrc(), before);
    QCOMPARE(window->getVerLines(), 2);
    QCOMPARE(window->getGridColor(), QString("blue"));

    // A cancelled dialog does nothing at all.
    prompts->fileAnswers << QString();
    window->loadMesh();
    QCOMPARE(prompts->warnings.size(), 2);
}

void TestMeshEditing::restoreAtStart_data()
{
    QTest::addColumn<QByteArray>("settings"); // empty: no settings file
    QTest::addColumn<QString>("counts");
    QTest::addColumn<bool>("picturesFound");
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("h");
    QTest::addColumn<QString>("lastOpen");

    QTest::newRow("no settings file") << QByteArray() << "4 3" << true << 4 << 3 << "dst";
    // The first line of the settings decides: 1 restores, while 0 or a text such as yes does not.
    // Without the file the pair is restored.
    QTest::newRow("settings ask for it")
        << QByteArray("1\n1\n10\n0") << "4 3" << true << 4 << 3 << "dst";
    QTest::newRow("settings say no") << QByteArray("0\n1\n10\n0") << "4 3" << true << 0 << 0 << "";
    QTest::newRow("first line text")
        << QByteArray("yes\n1\n10\n0") << "4 3" << true << 0 << 0 << "";
    QTest::newRow("no mesh lines") << QByteArray() << "0 0" << true << 0 << 0 << "dst";
    // Each count is taken on its own: one the picture cannot hold is dropped alone.
    QTest::newRow("negative count") << QByteArray() << "-4 3" << true << 0 << 3 << "dst";
    QTest::newRow("absurd count") << QByteArray() << "2000000000 3" << true << 0 << 3 << "dst";
    // These counts still leave gaps of 2 pixels: (158 + 1) * 2 = 318 fits into the 319 steps
    // across, and (118 + 1) * 2 = 238 into the 239 down. The dialog stops at 50 for this size.
    QTest::newRow("denser than the dialog offers, as inserted lines make it")
        << QByteArray() << "158 118" << true << 158 << 118 << "dst";
    // Here every gap is a single pixel: 318 lines fill columns 1 to 318 between the borders at 0
    // and 319, and 238 lines fill rows 1 to 238. One line more, as in the next two rows, has no
    // column or row of its own, and that count becomes 0.
    QTest::newRow("as dense as insertion reaches")
        << QByteArray() << "318 238" << true << 318 << 238 << "dst";
    QTest::newRow("more columns than the picture takes")
        << QByteArray() << "319 3" << true << 0 << 3 << "dst";
    QTest::newRow("more rows than the picture takes")
        << QByteArray() << "4 239" << true << 4 << 0 << "dst";
    // Only the second picture is removed, yet neither comes back: lastOpen stays empty.
    QTest::newRow("pictures gone") << QByteArray() << "4 3" << false << 0 << 0 << "";
}

void TestMeshEditing::restoreAtStart()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, counts);
    QFETCH(bool, picturesFound);
    const QString a = picture("a.bmp", QSize(320, 240), Qt::white);
    const QString b = picture("b.bmp", QSize(320, 240), Qt::gray);
    if (!picturesFound)
        QFile::remove(b);
    QFile file(dir->filePath("lastData.dat"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write((a + "\n" + b + "\n" + counts + "\nred\nwhite").toLocal8Bit());
    file.close();
    if (!settings.isEmpty()) {
        // cfg is closed when it leaves this block, so its bytes are in the file before newWindow
        // starts reading.
        QFile cfg(dir->filePath("settings.cfg"));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write(settings);
    }

    newWindow();
    QFETCH(int, v);
    QFETCH(int, h);
    QCOMPARE(window->getVerLines(), v);
    QCOMPARE(window->getHorLines(), h);
    QTEST(window->param.lastOpen, "lastOpen");
    // lastOpen tells the two outcomes apart: dst after a restore, even one without mesh lines, and
    // empty when nothing was restored. The expected grid is built from the counts that remain, so
    // dropping one count must still leave a regular grid for the other.
    if (window->param.lastOpen == "dst") {
        QCOMPARE(window->getGridColor(), QString("red"));
        QCOMPARE(window->getSelectedGridColor(), QString("white"));
        QCOMPARE(window->getPuntiMeshSrc(), regularGrid(QSize(320, 240), v, h));
        QCOMPARE(window->getPuntiMeshDst(), window->getPuntiMeshSrc());
        const int bars = window->win.menuBar->height() + window->win.status->height();
        // The width is both pictures plus 4 pixels: 320 + 320 + 4 = 644.
        QCOMPARE(window->size(), QSize(644, bars + 240));
        // A line in either direction is enough for morphing. With 0 0 the pictures are there and a
        // mesh can be set, but there is nothing yet to morph with.
        QCOMPARE(window->rightClickMenu.morphMorphSDAction->isEnabled(), v + h > 0);
        QVERIFY(window->rightClickMenu.meshSetAction->isEnabled());
    } else {
        QCOMPARE(window->size(), QSize(550, 300));
        QVERIFY(!window->rightClickMenu.meshSetAction->isEnabled());
    }
}

void TestMeshEditing::insertingLinesByClicks()
{
    openPair();
    acceptMesh(4, 3);
    const QString abort("Right click to abort the operation");

    // Both modes at once: the horizontal one takes the first click, the vertical one stays.
    window->addVerticalLine();
    window->addHorizontalLine();
    QCOMPARE(window->cursor().shape(), Qt::CrossCursor);
    QCOMPARE(status(), abort);
    // The click at y = 100 picks the cell between the rows at 60 and 119, and the new row goes
    // halfway and not through the click: (60 + 119) / 2 = 89 in whole numbers. Both meshes get it,
    // though only the destination was clicked. Six rows of 6 make 36 points, and point 13 is row
    // 2, column 1.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, onDestination(QPoint(100, 100)));
    QCOMPARE(window->getHorLines(), 4);
    QCOMPARE(window->getPuntiMeshSrc().size(), 36);
    QCOMPARE(window->getPuntiMeshDst(), window->getPuntiMeshSrc());
    QCOMPARE(window->getPuntiMeshSrc().at(13), QPoint(65, 89));
    QVERIFY(!window->param.addHLine);
    QVERIFY(window->param.addVLine);
    // The cursor returns to the arrow although the vertical mode is still waiting; the status line
    // goes on telling of it.
    QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(status(), abort);
    QVERIFY(fileBytes(dir->filePath("lastData.dat")).endsWith("\n4 4\nblue\nyellow"));
    QCOMPARE(window->pixd.toImage().pixelColor(100, 89), QColor("blue"));

    // A click on a cell side lies in no cell: nothing happens and the mode stays.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, onSource(QPoint(65, 30)));
    // x = 65 is the first inner column itself, so the click belongs to neither of the cells beside
    // it.
    QVERIFY(window->param.addVLine);
    QCOMPARE(window->getVerLines(), 4);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, onSource(QPoint(100, 100)));
    QCOMPARE(window->getVerLines(), 5);
    // The new column makes 7 points in each of the 6 rows, 42 in all.
    QCOMPARE(window->getPuntiMeshSrc().size(), 42);
    QVERIFY(!window->param.addVLine);
    QVERIFY(prompts->warnings.isEmpty());
    // -1 means that no point breaks the convexity rule, so the points of the denser mesh can go on
    // being dragged.
    QCOMPARE(firstFailingPoint(window->getPuntiMeshSrc(), 5, 4, QSize(320, 240)), -1);
}

// 40 x 30 pictures, v = 2, h = 1, with the inner row of one mesh bent.
void TestMeshEditing::insertionRefusals_data()
{
    QTest::addColumn<bool>("bentSource");
    QTest::addColumn<QPolygon>("innerRow"); // points 5 and 6
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<QString>("warning");

    // With v = 2 a row has 4 points, so 5 and 6 are the inner ones. Both are moved far to the
    // right: point 6 at x = 36 leaves 3 pixels to the border at 39, and the new column has to pass
    // through them.
    const QPolygon folding {{27, 17}, {36, 17}}; // a column through cell (0, 2) breaks point 6
    QTest::newRow("source breaks the rule")
        << true << folding << false << QPoint(32, 3)
        << "Error: non-convex polygon would be created in source mesh!\nTry to change the "
           "illuminated point (6) or an adjacent one before";
    QTest::newRow("destination breaks the rule")
        << false << folding << false << QPoint(32, 3)
        << "Error: non-convex polygon would be created in destination mesh!\nTry to change the "
           "illuminated point (6) or an adjacent one before";
    // Point 6 at y = 28 is right above the bottom row at 29, with no pixel row left between. The
    // click is left of point 5 and in the source, where there is room, so a new line has to fit
    // along its whole length and in both meshes.
    QTest::newRow("no space for a horizontal line in the destination")
        << false << QPolygon {{13, 14}, {26, 28}} << true << QPoint(10, 20)
        << "Error: not enough space for a\nnew horizontal line in this sector.";
    // Points 5 and 6 lie at x = 25 and 26, with no pixel column between them for a new point.
    QTest::newRow("no space for a vertical line in the source")
        << true << QPolygon {{25, 14}, {26, 14}} << false << QPoint(20, 25)
        << "Error: not enough space for a\nnew vertical line in this sector.";
}

void TestMeshEditing::insertionRefusals()
{
    QFETCH(bool, bentSource);
    QFETCH(QPolygon, innerRow);
    QFETCH(bool, horizontal);
    QFETCH(QPoint, click);
    QFETCH(QString, warning);
    openPair(QSize(40, 30));
    acceptMesh(2, 1);
    // A reference into the window's data: the points are set without the check that a drag goes
    // through, and later reads of bent see the mesh as it then is.
    MeshPoints &bent = bentSource ? window->dati.puntiMeshSrc : window->dati.puntiMeshDst;
    bent[5] = innerRow.at(0);
    bent[6] = innerRow.at(1);
    // Setting the points does not redraw the pictures, so both are drawn again before their pixels
    // are examined.
    window->mostraMesh(&window->dati.src, window->dati.puntiMeshSrc);
    window->mostraMesh(&window->dati.dst, window->dati.puntiMeshDst);
    const MeshPoints src = window->getPuntiMeshSrc();
    const MeshPoints dst = window->getPuntiMeshDst();
    // Both modes are on so that the end can show which one a refusal takes down: its own, while
    // the other stays.
    window->addVerticalLine();
    window->addHorizontalLine();

    // Called directly with a position in the source picture, also in the rows where it is the
    // destination that refuses.
    const int result = horizontal ? window->addHorLine(click, &window->dati.src)
                                  : window->addVerLine(click, &window->dati.src);
    // 1 is the result of a refusal. Whichever mesh is at fault, both keep their points and the
    // counts stay at 2 and 1.
    QCOMPARE(result, 1);
    QCOMPARE(prompts->warnings, QStringList {warning});
    QCOMPARE(window->getPuntiMeshSrc(), src);
    QCOMPARE(window->getPuntiMeshDst(), dst);
    QCOMPARE(window->getVerLines(), 2);
    QCOMPARE(window->getHorLines(), 1);
    QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(window->param.addHLine, !horizontal);
    QCOMPARE(window->param.addVLine, horizontal);

    // The point named is marked, red around green, in its own picture until it is redrawn.
    const bool marked = warning.contains("illuminated");
    const QImage shown = (bentSource ? window->pixs : window->pixd).toImage();
    const QImage other = (bentSource ? window->pixd : window->pixs).toImage();
    // The mesh was kept, so the 6 in the warning counts in the present rows of 4 points and not in
    // the rows of 5 that the insertion would have made.
    const QPoint named = bent.at(6);
    // Compared with marked because the two rows about missing space name no point, and there these
    // pixels must not carry the marker's colours.
    QCOMPARE(shown.pixelColor(named - QPoint(1, 1)) == QColor("green"), marked);
    QCOMPARE(shown.pixelColor(named - QPoint(3, 1)) == QColor("red"), marked);
    QVERIFY(other.pixelColor(named - QPoint(1, 1)) != QColor("green"));
    window->mostraMesh(bentSource ? &window->dati.src : &window->dati.dst, bent);
    QVERIFY((bentSource ? window->pixs : window->pixd).toImage().pixelColor(named - QPoint(1, 1))
            != QColor("green"));
}

// The colour list puts the current colour on top; "blue" takes its old place.
void TestMeshEditing::meshColours_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("list");
    QTest::newRow("blue") << "blue" << QStringList {"blue",   "black", "red",    "white",
                                                    "yellow", "green", "magenta"};
    QTest::newRow("magenta") << "magenta" << QStringList {"magenta", "black", "red", "white",
                                                          "yellow",  "green", "blue"};
    QTest::newRow("green") << "green" << QStringList {"green",  "black", "red",    "white",
                                                      "yellow", "blue",  "magenta"};
}

void TestMeshEditing::meshColours()
{
    QFETCH(QString, current);
    QFETCH(QStringList, list);
    openPair();
    acceptMesh(4, 3, current);

    auto items = [](const QComboBox *box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    };
    // Built but not run, just to read its size and lists. The same colour is passed for mesh and
    // selection, so both boxes must offer the same order.
    colorMesh shown(current, current, window.get(), "colorWin", true);
    QCOMPARE(shown.size(), QSize(259, 176));
    QCOMPARE(shown.windowTitle(), QString("Velant: change mesh's color"));
    QCOMPARE(shown.win.colors->geometry(), QRect(130, 30, 90, 21));
    QCOMPARE(items(shown.win.colors), list);
    QCOMPARE(items(shown.win.selectedColor), list);
    QCOMPARE(shown.getGridColor(), current);

    // Cancel touches nothing.
    const QByteArray lastData = fileBytes(dir->filePath("lastData.dat"));
    // With the file gone any write shows: it must still be missing after Cancel, and be back with
    // the new colours after OK.
    QFile::remove(dir->filePath("lastData.dat"));
    prompts->dialogAnswers.push_back([](QDialog &) { return int(QDialog::Rejected); });
    window->meshColor();
    QCOMPARE(status(), QString("No changes on the mesh"));
    QCOMPARE(window->getGridColor(), current);
    QVERIFY(!QFile::exists(dir->filePath("lastData.dat")));

    // OK applies both colours, redraws and remembers them.
    prompts->dialogAnswers.push_back([](QDialog &dialog) {
        // The cast is not checked at run time. It holds because the next dialog to take an answer
        // is the colorMesh that meshColor opens, so this answer must not be queued ahead of
        // another dialog.
        auto &colours = static_cast<colorMesh &>(dialog);
        colours.win.colors->setCurrentText("white");
        colours.win.selectedColor->setCurrentText("black");
        return int(QDialog::Accepted);
    });
    window->meshColor();
    QCOMPARE(window->getGridColor(), QString("white"));
    QCOMPARE(window->getSelectedGridColor(), QString("black"));
    QCOMPARE(window->pixs.toImage().pixelColor(100, 60), QColor("white"));
    // The destination picture is grey, so white at this place on the first inner row has to be the
    // line.
    QCOMPARE(window->pixd.toImage().pixelColor(100, 60), QColor("white"));
    QCOMPARE(status(),
             QString("Click near a point of a mesh and drag it elsewhere in the image space"));
    QVERIFY(fileBytes(dir->filePath("lastData.dat")).endsWith("\n4 3\nwhite\nblack"));
    // The copy was read before the file was removed, so this shows that laying the mesh had
    // written it.
    QVERIFY(!lastData.isEmpty());
}

QTEST_MAIN(TestMeshEditing)
#include "tst_meshediting.moc"
