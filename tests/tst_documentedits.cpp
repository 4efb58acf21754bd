/*
 * Drives the main window and its full-size editor with simulated mouse, keys and commands, then
 * checks the document that results. A Place hides which view is being worked, so perform() can
 * make one named edit in any of them and checkUndoRedo() can take it back and repeat it. Dialogs
 * open inside the call under test, so their answers have to be queued in prompts beforehand;
 * runEditor() queues code that acts inside the editor. Further tests restart the window to see
 * what was kept, and check the questions asked, refused edits and drags that take neighbours
 * along.
 */
#include "app/velantwindow.h"
#include "mesh/colormesh.h"
#include "mesh/fullsizemesh.h"
#include "mesh/lastdata.h"
#include "mesh/morphdocument.h"
#include "windowfixture.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QUndoStack>
#include <QtTest>

#include <functional>

// Every edit goes through the document, wherever it is made: in the main window at full size, in
// the main window on reduced pictures, and in the full-size editor, each one step that undo takes
// back exactly and redo makes again.
class TestDocumentEdits : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each data row as well as each plain test, so an
    // edit or a queued answer of one row does not depend on the row before.
    void init() { start(); }
    void cleanup() { finish(); }

    void everyEditInEveryView_data();
    void everyEditInEveryView();
    void reducedDragsLandWhereFullSizeOnesDo_data();
    void reducedDragsLandWhereFullSizeOnesDo();
    void editorAsksBeforeDroppingChanges_data();
    void editorAsksBeforeDroppingChanges();
    void editorOpensFittedAndShowsItsZoom();
    void pairsComeBackAtTheNextStart();
    void discardedMeshDoesNotComeBack();
    void refusedDeletionNamesThePoint();
    void fitQuestionDefaultsToCrop();
    void dragWithNeighboursStartsAtOneCellAndAHalf();

private:
    // Which of the three places an edit is made in. Data rows carry it as an int, and
    // everyEditInEveryView() casts it back.
    enum class View { FullSize, Reduced, Editor };

    // Where the edits are made: the widget that takes the mouse, a picture point of `side` on
    // it, the view's commands, and the document and undo actions it works with.
    struct Place
    {
        QWidget *widget = nullptr;
        // Turns a point in full-size picture pixels into widget coordinates, so perform() can use
        // the same numbers at any scale. Side 0 is the source, 1 the destination; the editor's
        // version ignores the side.
        std::function<QPoint(int side, QPoint at)> onScreen;
        std::function<void()> horizontalMode, verticalMode, matching, colours;
        // Like the mode commands above, these only arm a deletion: the press that follows picks
        // the line.
        std::function<void()> deleteHorizontal, deleteVertical;
        // The document that the widget edits: the main window's, or the editor's own, which
        // reaches the main one only when the editor is accepted.
        MorphDocument *doc = nullptr;
        // Both are looked up when the Place is built, and checkUndoRedo() tests them for null
        // before use.
        QAction *undo = nullptr;
        QAction *redo = nullptr;
    };

    // A 640 x 480 pair under a 4 x 3 mesh with one complete pair, shown at full size or reduced
    // to half.
    void openMeshedPair(bool reduced);
    // The result holds pointers into the present window, so build a new Place after newWindow()
    // rather than keeping an old one.
    Place mainWindowPlace(double scale);
    Place editorPlace(fullSizeMesh &editor);
    void perform(const Place &place, const QString &edit);
    void checkUndoRedo(const Place &place, const MeshPair &before, const MeshPair &after);
    void runEditor(const char *name, std::function<int(fullSizeMesh &)> inside);
    // Asks the present window each time, so after newWindow() it gives the new document. A
    // reference taken earlier belongs to the old window.
    MorphDocument &doc() const { return window->document(); }
};

void TestDocumentEdits::openMeshedPair(bool reduced)
{
    // The limits must be set before the pair is opened, since the scale is chosen from them. 640 x
    // 480 against 320 x 240 gives a factor of 0.5; against 700 x 500 it fits and is not scaled.
    window->param.OkImageWidth = reduced ? 320 : 700;
    window->param.OkImageHeight = reduced ? 240 : 500;
    openPair(QSize(640, 480));
    acceptMesh(4, 3);
    // Edits replace the whole MeshPair: copy it, change the copy and hand it to edit(), which
    // records one undo step. The pair's source end lies on even coordinates, so at half size (300,
    // 300) is exactly (150, 150).
    MeshPair withPair = doc().meshes();
    withPair.pairs = {FeaturePair {QPointF(300, 300), QPointF(310, 296)}};
    doc().edit("a pair", withPair);
    // A failed check in a helper leaves the helper alone; the calling test carries on, and Qt Test
    // still counts the failure.
    QCOMPARE(window->param.isScaled, reduced);
}

TestDocumentEdits::Place TestDocumentEdits::mainWindowPlace(double scale)
{
    Place place;
    place.widget = window.get();
    place.onScreen = [this, scale](int side, QPoint at) {
        // The source picture starts at the left edge and the destination ends at the right one, so
        // its origin is the window's width less the picture's. Both lie below the menu bar, whose
        // height is added to y.
        const QPoint origin(side == 0 ? 0 : window->width() - window->pixd.width(),
                            window->win.menuBar->height());
        return origin + QPoint(qRound(at.x() * scale), qRound(at.y() * scale));
    };
    place.horizontalMode = [this] { window->addHorizontalLine(); };
    place.verticalMode = [this] { window->addVerticalLine(); };
    place.matching = [this] { window->matchPoints(); };
    place.colours = [this] { window->meshColor(); };
    place.deleteHorizontal = [this] { window->deleteHorizontalLine(); };
    place.deleteVertical = [this] { window->deleteVerticalLine(); };
    place.doc = &doc();
    place.undo = window->meshUndoAction;
    place.redo = window->meshRedoAction;
    return place;
}

TestDocumentEdits::Place TestDocumentEdits::editorPlace(fullSizeMesh &editor)
{
    scrollingArea *canvas = editor.win.scrollImg;
    // At real size a canvas pixel is a picture pixel, so no position is lost to rounding. Without
    // this the editor may still be fitted to its view and zoomed out.
    canvas->zoomToRealSize();
    Place place;
    place.widget = canvas;
    place.onScreen = [canvas](int, QPoint at) { return canvas->toCanvas(at); };
    place.horizontalMode = [canvas] { canvas->addHorizontalLine(); };
    place.verticalMode = [canvas] { canvas->addVerticalLine(); };
    place.matching = [canvas] { canvas->matchPoints(); };
    place.colours = [canvas] { canvas->meshColor(); };
    place.deleteHorizontal = [canvas] { canvas->deleteHorizontalLine(); };
    place.deleteVertical = [canvas] { canvas->deleteVerticalLine(); };
    place.doc = &editor.document();
    // Found by object name; a renamed action gives null here.
    place.undo = canvas->findChild<QAction *>("undo");
    place.redo = canvas->findChild<QAction *>("redo");
    return place;
}

void TestDocumentEdits::runEditor(const char *name, std::function<int(fullSizeMesh &)> inside)
{
    // Queued before the editor is opened, because mesh1() and mesh2() run the dialog and return
    // only when it is over. The value from `inside` becomes the dialog's result, so Accepted hands
    // the editor's meshes back and Rejected drops them.
    prompts->dialogAnswers.push_back([inside](QDialog &dialog) {
        dialog.show();
        // Mouse and key events need a window that is really shown. If it does not appear in time,
        // `inside` is not run, so callers set flags within it and check them afterwards.
        if (!QTest::qWaitForWindowExposed(&dialog))
            return int(QDialog::Rejected);
        return inside(static_cast<fullSizeMesh &>(dialog));
    });
    // Any name other than "mesh1" opens the second editor.
    if (QByteArray(name) == "mesh1")
        window->mesh1();
    else
        window->mesh2();
}

void TestDocumentEdits::perform(const Place &place, const QString &edit)
{
    const MeshPair &mesh = place.doc->meshes();
    // Point 8 is the second inner point of the first inner row; the cell (1, 1) holds (200, 200).
    const QPoint point = mesh.src.at(8);
    // Clearing the lowest bit makes both coordinates even, so that at half size the target falls
    // on a whole screen pixel. Point 8 of an even 640 x 480 grid is (256, 120), which gives (266,
    // 128).
    const QPoint target((point.x() + 10) & ~1, (point.y() + 8) & ~1);
    QWidget *w = place.widget;
    if (edit == "drop" || edit == "drop with neighbours") {
        const Qt::KeyboardModifiers keys
            = edit == "drop" ? Qt::KeyboardModifiers() : Qt::ShiftModifier;
        QTest::mousePress(w, Qt::LeftButton, keys, place.onScreen(0, point));
        // A stop halfway makes this a drag with intermediate moves, not a jump from press to
        // release.
        QTest::mouseMove(w, place.onScreen(0, (point + target) / 2));
        QTest::mouseMove(w, place.onScreen(0, target));
        QTest::mouseRelease(w, Qt::LeftButton, keys, place.onScreen(0, target));
    } else if (edit == "horizontal line" || edit == "vertical line") {
        (edit == "horizontal line" ? place.horizontalMode : place.verticalMode)();
        // In a line mode the press alone makes the edit; no release is needed.
        QTest::mousePress(w, Qt::LeftButton, {}, place.onScreen(0, QPoint(200, 200)));
    } else if (edit == "horizontal line deleted") {
        place.deleteHorizontal();
        // On the second inner row, halfway between two points of it.
        const QPoint on = (mesh.src.at(2 * 6 + 1) + mesh.src.at(2 * 6 + 2)) / 2;
        QTest::mousePress(w, Qt::LeftButton, {}, place.onScreen(0, on));
    } else if (edit == "vertical line deleted") {
        // Column 3, between its points in rows 1 and 2: with 6 points a row these are 9 and 15. On
        // an even grid the press is at (384, 180), clear of both points, so it picks the line.
        place.deleteVertical();
        const QPoint on = (mesh.src.at(6 + 3) + mesh.src.at(2 * 6 + 3)) / 2;
        QTest::mousePress(w, Qt::LeftButton, {}, place.onScreen(0, on));
    } else if (edit == "pair end placed") {
        place.matching();
        // Far from the pair at (300, 300), so the press starts a new pair instead of taking hold
        // of that one.
        QTest::mousePress(w, Qt::LeftButton, {}, place.onScreen(0, QPoint(100, 90)));
    } else if (edit == "pair moved") {
        place.matching();
        QTest::mousePress(w, Qt::LeftButton, {}, place.onScreen(0, QPoint(300, 300)));
        QTest::mouseMove(w, place.onScreen(0, QPoint(330, 310)));
        QTest::mouseRelease(w, Qt::LeftButton, {}, place.onScreen(0, QPoint(340, 320)));
    } else if (edit == "pair deleted") {
        place.matching();
        QTest::mousePress(w, Qt::RightButton, {}, place.onScreen(0, QPoint(300, 300)));
    } else if (edit == "colour change") {
        // The answer has to be waiting before colours() opens the dialog. Both colours must differ
        // from those in use, or the caller finds the meshes unchanged and fails.
        prompts->dialogAnswers.push_back([](QDialog &dialog) {
            auto &colours = static_cast<colorMesh &>(dialog);
            colours.win.colors->setCurrentText("white");
            colours.win.selectedColor->setCurrentText("magenta");
            return int(QDialog::Accepted);
        });
        place.colours();
    } else {
        QFAIL(qPrintable("no such edit: " + edit));
    }
}

void TestDocumentEdits::checkUndoRedo(const Place &place, const MeshPair &before,
                                      const MeshPair &after)
{
    QVERIFY(place.undo && place.redo);
    QVERIFY(place.undo->isEnabled());
    // Undo and redo are compared with whole MeshPairs, so points, pairs and colours must all come
    // back, not just the part that was edited.
    place.undo->trigger();
    QVERIFY(place.doc->meshes() == before);
    QVERIFY(place.redo->isEnabled());
    place.redo->trigger();
    QVERIFY(place.doc->meshes() == after);
}

void TestDocumentEdits::everyEditInEveryView_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("view");
    const QStringList edits {"drop",
                             "drop with neighbours",
                             "horizontal line",
                             "vertical line",
                             "horizontal line deleted",
                             "vertical line deleted",
                             "pair end placed",
                             "pair moved",
                             "pair deleted",
                             "colour change"};
    const std::pair<View, const char *> views[]
        = {{View::FullSize, "full size"}, {View::Reduced, "reduced"}, {View::Editor, "editor"}};
    // Ten edits in three views make 30 rows, named like "drop, reduced".
    for (const QString &edit : edits)
        for (const auto &[view, name] : views)
            QTest::addRow("%s, %s", qPrintable(edit), name) << edit << int(view);
}

void TestDocumentEdits::everyEditInEveryView()
{
    QFETCH(QString, edit);
    QFETCH(int, view);
    openMeshedPair(View(view) == View::Reduced);
    const MeshPair before = doc().meshes();
    // Opening the pair and adding its feature pair may already have left steps, so the count is
    // compared with this one, not with zero.
    const int steps = doc().undoStack()->count();

    if (View(view) != View::Editor) {
        // The factor means something only when the pair is scaled; otherwise 1.0 is used.
        const Place place = mainWindowPlace(window->param.isScaled ? window->param.scala : 1.0);
        perform(place, edit);
        const MeshPair after = doc().meshes();
        QVERIFY2(after != before, "the edit changed nothing");
        QCOMPARE(doc().undoStack()->count(), steps + 1);
        checkUndoRedo(place, before, after);
        return;
    }

    MeshPair afterEditor;
    // The checks inside the editor are gathered in this flag, because QVERIFY returns without a
    // value and so cannot stand in a lambda that returns an int. It stays false if the lambda
    // leaves early.
    bool checked = false;
    runEditor("mesh1", [&](fullSizeMesh &editor) {
        const Place place = editorPlace(editor);
        perform(place, edit);
        afterEditor = editor.document().meshes();
        // The editor's own stack starts empty, so one edit must give exactly one step, however
        // many moves the drag had.
        if (afterEditor == before || editor.document().undoStack()->count() != 1)
            return int(QDialog::Rejected);
        // The editor's own undo and redo, then OK hands everything back as one step.
        place.undo->trigger();
        checked = editor.document().meshes() == before;
        place.redo->trigger();
        checked = checked && editor.document().meshes() == afterEditor;
        return int(QDialog::Accepted);
    });
    QVERIFY2(checked, "the editor's undo or redo did not put its state back");
    QVERIFY(doc().meshes() == afterEditor);
    QCOMPARE(doc().undoStack()->count(), steps + 1);
    // The editor is closed by now, so the main window's actions must undo its whole session in one
    // step. The scale plays no part here, as nothing is clicked.
    checkUndoRedo(mainWindowPlace(1.0), before, afterEditor);
}

void TestDocumentEdits::reducedDragsLandWhereFullSizeOnesDo_data()
{
    QTest::addColumn<double>("factor");
    QTest::newRow("a quarter") << 0.25;
    QTest::newRow("a third") << 1.0 / 3;
    QTest::newRow("a half") << 0.5;
}

void TestDocumentEdits::reducedDragsLandWhereFullSizeOnesDo()
{
    QFETCH(double, factor);
    // 960 x 720 pictures and targets on multiples of 12 pixels: shown exactly at each factor.
    const QSize size(960, 720);
    // Divides evenly at each factor: (93, 48) at a quarter, (124, 64) at a third, (186, 96) at a
    // half. A target off this grid would be rounded on the screen, and the two results could
    // differ by a pixel.
    const QPoint target(372, 192);
    auto dropAt = [&](double scale, QPoint to) {
        // Built anew on each call, because the test replaces the window between the full-size and
        // the reduced drop.
        const Place place = mainWindowPlace(scale);
        const QPoint from = doc().meshes().src.at(8);
        QTest::mousePress(window.get(), Qt::LeftButton, {}, place.onScreen(0, from));
        QTest::mouseMove(window.get(), place.onScreen(0, to));
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, place.onScreen(0, to));
    };

    window->param.OkImageWidth = 1000;
    window->param.OkImageHeight = 800;
    openPair(size);
    acceptMesh(4, 3);
    QVERIFY(!window->param.isScaled);
    dropAt(1.0, target);
    // A copy by value, so it outlives the window it came from.
    const MeshPoints atFullSize = doc().meshes().src;
    QCOMPARE(atFullSize.at(8), target);

    // A new start with nothing to restore, on a screen that shows the pair reduced.
    QVERIFY(QFile::remove(lastDataFilePath()));
    newWindow();
    // Set after newWindow(), which starts afresh, and before openPair(), which picks the scale.
    // Rounding guards against a product such as 960 * (1.0 / 3) falling just short of 320.
    window->param.OkImageWidth = qRound(size.width() * factor);
    window->param.OkImageHeight = qRound(size.height() * factor);
    openPair(size);
    acceptMesh(4, 3);
    QVERIFY(window->param.isScaled);
    QCOMPARE(window->param.scala, factor);
    dropAt(factor, target);
    QCOMPARE(doc().meshes().src, atFullSize);

    // Past its right neighbour the point breaks the rule: refused as at full size.
    const MeshPoints kept = doc().meshes().src;
    const int steps = doc().undoStack()->count();
    // Point 9 is at (576, 180) on the even grid, so the drop is at (600, 180), again whole pixels
    // at each factor. Neither the points nor the undo count may change.
    dropAt(factor, doc().meshes().src.at(9) + QPoint(24, 0));
    QCOMPARE(doc().meshes().src, kept);
    QCOMPARE(doc().undoStack()->count(), steps);
    QVERIFY(window->win.status->currentMessage().startsWith("Error on point 8"));
}

void TestDocumentEdits::editorAsksBeforeDroppingChanges_data()
{
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("how");
    // -1: no question expected; else the answer given.
    QTest::addColumn<int>("answer");
    // Whether the editor is gone after the attempt; `keeps` says whether the main document then
    // holds the editor's meshes. Answers 0, 1 and 2 are keep, discard and go on editing.
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("keeps");
    QTest::newRow("escape, no change") << false << "escape" << -1 << true << false;
    QTest::newRow("cancel, no change") << false << "cancel" << -1 << true << false;
    QTest::newRow("escape, keep") << true << "escape" << 0 << true << true;
    QTest::newRow("escape, discard") << true << "escape" << 1 << true << false;
    QTest::newRow("escape, go on editing") << true << "escape" << 2 << false << false;
    QTest::newRow("cancel, discard") << true << "cancel" << 1 << true << false;
    QTest::newRow("window closed, keep") << true << "close" << 0 << true << true;
    QTest::newRow("window closed, go on") << true << "close" << 2 << false << false;
}

void TestDocumentEdits::editorAsksBeforeDroppingChanges()
{
    QFETCH(bool, changed);
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(bool, keeps);
    openMeshedPair(false);
    const MeshPair before = doc().meshes();
    MeshPair inEditor;
    bool stayedOpen = false;
    bool escapeEndedTheDragFirst = true;
    runEditor("mesh1", [&](fullSizeMesh &editor) {
        const Place place = editorPlace(editor);
        if (changed)
            perform(place, "drop");
        // Taken after the optional drop, so it is both what the cancelled drag must leave alone
        // and what "keep" must hand back.
        inEditor = editor.document().meshes();
        // An Escape during a drag ends the drag alone.
        const QPoint point = inEditor.src.at(9);
        // The drag is begun in unchanged rows too: there Escape must end it without closing the
        // editor, though closing would need no question.
        QTest::mousePress(place.widget, Qt::LeftButton, {}, place.onScreen(0, point));
        QTest::mouseMove(place.widget, place.onScreen(0, point + QPoint(6, 6)));
        QTest::keyClick(&editor, Qt::Key_Escape);
        escapeEndedTheDragFirst = editor.isVisible() && editor.document().meshes() == inEditor;
        QTest::mouseRelease(place.widget, Qt::LeftButton, {}, place.onScreen(0, point));
        // Queued only once the drag is over, so it is there for the question that the closing step
        // raises.
        if (answer >= 0)
            prompts->choiceAnswers.push_back(answer);
        if (how == "escape")
            QTest::keyClick(&editor, Qt::Key_Escape);
        else if (how == "cancel")
            editor.win.buttonCancel->click();
        else
            editor.close();
        stayedOpen = editor.isVisible();
        // An editor that stayed open is ended by hand, so that the lambda can return and mesh1()
        // can finish.
        if (stayedOpen)
            editor.done(QDialog::Rejected);
        return editor.result();
    });
    QVERIFY(escapeEndedTheDragFirst);
    QCOMPARE(prompts->questions.size(), answer >= 0 ? 1 : 0);
    if (answer >= 0) {
        QCOMPARE(prompts->questionAnswers.at(0),
                 QStringList({"Keep the changes", "Discard the changes", "Go on editing"}));
        // Keeping is the default, so a hasty Enter loses no work.
        QCOMPARE(prompts->defaultAnswers.at(0), 0);
    }
    QCOMPARE(!stayedOpen, closes);
    QVERIFY(doc().meshes() == (keeps ? inEditor : before));
}

void TestDocumentEdits::editorOpensFittedAndShowsItsZoom()
{
    // The picture, 2016 x 1512, is larger than this screen both ways, so the editor cannot show it
    // whole at 100 %.
    window->param.screenW = 1366;
    window->param.screenH = 768;
    openPair(QSize(2016, 1512));
    acceptMesh(8, 6);
    runEditor("mesh2", [&](fullSizeMesh &editor) {
        scrollingArea *canvas = editor.win.scrollImg;
        const QSize room = editor.win.scrollView->viewport()->size();
        // The whole picture in view, and the zoom said.
        [&] {
            // These checks sit in an inner lambda that returns nothing, because the macros leave
            // by a plain return, which the outer one, returning an int, does not allow.
            QVERIFY(canvas->zoom() < 1);
            QVERIFY(canvas->width() <= room.width() && canvas->height() <= room.height());
            QCOMPARE(editor.win.zoomLevel->text(),
                     QString("Zoom: %1 %").arg(qRound(canvas->zoom() * 100)));
            canvas->zoomToRealSize();
            QCOMPARE(editor.win.zoomLevel->text(), QString("Zoom: 100 %"));
        }();
        return int(QDialog::Rejected);
    });
}

void TestDocumentEdits::pairsComeBackAtTheNextStart()
{
    openMeshedPair(false);
    MeshPair shaped = doc().meshes();
    // The fractions 12.25, 400.5 and 20.125 have exact binary forms, so the comparison after the
    // restart shows whether positions were rounded on the way.
    shaped.pairs << FeaturePair {QPointF(12.25, 400.5), QPointF(20.125, 390)}
                 << FeaturePair {QPointF(50, 60), std::nullopt};
    shaped.dst[8] += QPoint(7, 3);
    doc().edit("shaped", shaped);
    const FeaturePairs complete = {shaped.pairs.at(0), shaped.pairs.at(1)};

    newWindow();
    QCOMPARE(doc().meshes().dst, shaped.dst);
    // The pair still waiting for its destination end is not kept.
    QCOMPARE(doc().pairs(), complete);
    // What is restored at the start is the initial state, not an edit, so there must be nothing to
    // undo.
    QCOMPARE(doc().undoStack()->count(), 0);

    // Pairs kept for pictures of another size stay where they are.
    QVERIFY(writeLastPairs(complete, QSize(641, 480)));
    // One pixel of width, 641 against 640, is enough to leave the pairs out, while the shaped mesh
    // still comes back.
    newWindow();
    QVERIFY(doc().pairs().isEmpty());
    QCOMPARE(doc().meshes().dst, shaped.dst);
}

void TestDocumentEdits::discardedMeshDoesNotComeBack()
{
    openMeshedPair(false);
    MeshPair shaped = doc().meshes();
    shaped.dst[8] += QPoint(7, 3);
    doc().edit("shaped", shaped);
    // Another destination, the shaped mesh discarded: the next start shows the grid alone.
    prompts->choiceAnswers.push_back(0);
    prompts->fileAnswers << picture("other.bmp", QSize(640, 480), Qt::black);
    // The new picture has the size of the old pair, so no question about fitting arises and the
    // one about the shaped mesh is the only one.
    window->open2();
    QCOMPARE(prompts->questions.size(), 1);
    QVERIFY(!QFile::exists(lastPointsFilePath()));
    QVERIFY(!QFile::exists(lastPairsFilePath()));
    newWindow();
    QVERIFY(doc().pairs().isEmpty());
    // Equal meshes mean an unshaped grid: the shift of (7, 3) given to point 8 is gone.
    QCOMPARE(doc().meshes().dst, doc().meshes().src);
}

void TestDocumentEdits::refusedDeletionNamesThePoint()
{
    // Point 4 leans over point 7: without row 1 point 7 would break the rule.
    openPair(QSize(100, 100));
    acceptMesh(1, 2);
    MeshPair bent = doc().meshes();
    // Rows have 3 points here, so 4 and 7 are the inner points of rows 1 and 2. Without row 1 the
    // right cell has corners (50, 0), (100, 0), (100, about 66) and (98, 60). Its diagonal from
    // (50, 0) passes y = 60 at x of about 95, so (98, 60) lies beyond it and dents the cell.
    bent.src[4] = QPoint(98, 40);
    bent.src[7] = QPoint(98, 60);
    doc().edit("bent", bent);
    const int steps = doc().undoStack()->count();
    window->deleteHorizontalLine();
    const Place place = mainWindowPlace(1.0);
    // Pressed on the destination side, where row 1 is still straight, so the height of its edge
    // point 3 holds at x = 20 too.
    QTest::mousePress(window.get(), Qt::LeftButton, {},
                      place.onScreen(1, QPoint(20, bent.dst.at(3).y())));
    QCOMPARE(window->win.status->currentMessage(),
             QString("Error on point 7: non-convex polygons are not admitted!"));
    QVERIFY(doc().meshes() == bent);
    QCOMPARE(doc().undoStack()->count(), steps);
    // A refused deletion also leaves the mode, so the next press does not try to delete again.
    QVERIFY(!window->meshInteraction().inMode());
}

void TestDocumentEdits::fitQuestionDefaultsToCrop()
{
    openPair(QSize(320, 240));
    prompts->choiceAnswers.push_back(3);
    prompts->fileAnswers << picture("wide.bmp", QSize(400, 240), Qt::black);
    window->open2();
    // value() gives an empty string if no question was asked, so this fails cleanly where at()
    // would stop the program. It also backs the next check, as a missing default would read as 0
    // there.
    QCOMPARE(prompts->questionAnswers.value(0).value(0), QString("Scale and crop the centre"));
    QCOMPARE(prompts->defaultAnswers.value(0), 0);
}

void TestDocumentEdits::dragWithNeighboursStartsAtOneCellAndAHalf()
{
    window->param.OkImageWidth = 320;
    window->param.OkImageHeight = 240;
    openPair(QSize(4032, 3024));
    acceptMesh(8, 6);
    const Place place = mainWindowPlace(window->param.scala);
    // Rows have 10 points, so this is row 2, column 3, at (1344, 864): an inner point with
    // neighbours on all sides.
    const QPoint point = doc().meshes().src.at(2 * 10 + 3);
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::ShiftModifier, place.onScreen(0, point));
    // 4032 / 9 = 448 pixels a cell across, 3024 / 7 = 432 down: the wider one counts.
    QCOMPARE(window->meshInteraction().neighbourRadius(), 1.5 * 448);
    // Taken after the press and before the move, so a difference shows that the drag itself is
    // drawn before the button is released.
    const QImage plain = window->pixs.toImage();
    QTest::mouseMove(window.get(), place.onScreen(0, point + QPoint(60, 40)));
    QVERIFY(window->pixs.toImage() != plain);
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::ShiftModifier,
                        place.onScreen(0, point + QPoint(60, 40)));
    // Several neighbours went along.
    int moved = 0;
    // Only the source is dragged, so points that differ from the destination are those that moved.
    // The radius of 672 takes in the eight points around, the diagonal ones being about 622 away.
    for (int i = 0; i < doc().meshes().src.size(); ++i)
        moved += doc().meshes().src.at(i) != doc().meshes().dst.at(i);
    QVERIFY(moved > 4);
}

// Widgets need a full QApplication, which this macro sets up; the guiless variant would not do.
QTEST_MAIN(TestDocumentEdits)
#include "tst_documentedits.moc"
