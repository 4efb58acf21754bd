/*
 * Replays named sequences of commands and mouse events on the main window and its full-size
 * editor, then checks that the window's state is still consistent. sequences_data() makes a row of
 * each key in allSequences(); sequences() opens a pair, sets a 4 x 3 mesh, runs the row's function
 * and ends with checkWindowIsSound(). Answers to dialogs are queued in the fixture's prompts
 * before the command that opens the dialog, because the command returns only after the dialog has
 * been answered. The remaining tests follow the modes, the keys and the movie commands step by
 * step with the same helpers.
 */
#include "mesh/colormesh.h"
#include "mesh/fullsizemesh.h"
#include "mesh/meshgrid.h"
#include "mesh/meshrules.h"
#include "output/numsnapshots.h"
#include "windowfixture.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>

#include <functional>
#include <map>

// Sequences of commands and mouse buttons that once crashed the program, read points that were
// gone or kept a folded mesh, driven through the real widgets. After each one the window must
// hold no point, keep meshes that match their counts and the rule, and let a press on empty
// space change nothing.
class TestInteractionSequences : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void init() { start(); }
    void cleanup() { finish(); }

    void sequences_data();
    void sequences();
    void escapeAndTheStatusTellTheMode();
    void editorKeysReachTheCanvas();
    void movieCommandsFollowThePair();

private:
    using Sequence = std::function<void(TestInteractionSequences &)>;
    // The functions take the test object as an argument instead of capturing it, so a static
    // function can build the table and both the data function and the test can read it.
    static const std::map<QString, Sequence> &allSequences();

    QString status() const { return window->win.status->currentMessage(); }
    QAction *action(const char *name) const
    {
        auto *a = window->findChild<QAction *>(QLatin1String(name));
        // A misspelt name stops the whole run with the name in the message, instead of a null
        // pointer being triggered later.
        if (!a)
            qFatal("no action %s", name);
        return a;
    }
    // Turns a point of the source picture into window coordinates: the picture starts at the left
    // edge, just below the menu bar.
    QPoint onSource(QPoint p) const { return p + QPoint(0, window->win.menuBar->height()); }
    QPoint onDestination(QPoint p) const
    {
        // The destination picture ends at the window's right edge. The shift is worked out at each
        // call, so it follows a picture of another width opened in between.
        return p
            + QPoint(window->width() - window->getDstImage().width(),
                     window->win.menuBar->height());
    }
    // Mouse events with the buttons still held given explicitly, as a second button makes them.
    static void send(QWidget *w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
                     QPoint at)
    {
        // sendEvent() delivers at once: when it returns, the handler has run and the next line can
        // check the result.
        QMouseEvent event(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }
    void press(QPoint at, Qt::MouseButton b = Qt::LeftButton, Qt::MouseButtons held = {})
    {
        // The buttons of a press include the one just pressed, those of a release do not. A right
        // press with the left held therefore passes Left as held and is sent with both, while its
        // release is sent with Left alone.
        send(window.get(), QEvent::MouseButtonPress, b, held | b, at);
    }
    void moveTo(QPoint at, Qt::MouseButtons held = Qt::LeftButton)
    {
        send(window.get(), QEvent::MouseMove, Qt::NoButton, held, at);
    }
    void release(QPoint at, Qt::MouseButton b = Qt::LeftButton, Qt::MouseButtons held = {})
    {
        send(window.get(), QEvent::MouseButtonRelease, b, held, at);
    }
    // Answers the next "Set mesh" dialog with these counts.
    void answerMesh(int v, int h)
    {
        // The counts are copied, since the answer runs after this function has returned. The cast
        // is unchecked, so the next dialog to open has to be the mesh one.
        prompts->dialogAnswers.push_back([=](QDialog &dialog) {
            auto &mesh = static_cast<meshBase &>(dialog);
            mesh.win.vLines->setValue(v);
            mesh.win.hLines->setValue(h);
            return int(QDialog::Accepted);
        });
    }
    // A right press must not open the menu while a point is held; should it open, it is
    // closed again so that the test can fail instead of waiting.
    void closeAnyMenuSoon()
    {
        // An open menu may run its own event loop, in which this timer still fires. Where no popup
        // is open after 300 ms, nothing happens.
        QTimer::singleShot(300, [] {
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        });
    }
    void checkWindowIsSound();
    void runEditor(const char *name, std::function<int(fullSizeMesh &)> inside);

    // QtTest runs all rows on one object and nothing resets this count, so a second sequence using
    // it would have to set it to 0 first.
    int menusOpened = 0;
};

void TestInteractionSequences::checkWindowIsSound()
{
    // An empty name means that no point is held; during a drag in the source picture it is "src".
    QCOMPARE(window->param.grid, QString());
    QVERIFY(!status().startsWith("Point:"));
    const int v = window->getVerLines();
    const int h = window->getHorLines();
    const QSize size = window->getSrcImage().size();
    // Both counts at 0 stand for no mesh, so there are no points to measure.
    if (v != 0 || h != 0) {
        // The border adds two lines in each direction: a 4 x 3 mesh has 6 * 5 = 30 points. The
        // index runs along the rows, so point 7 is row 1, column 1 (1 * 6 + 1) and point 14 is row
        // 2, column 2.
        QCOMPARE(window->getPuntiMeshSrc().size(), (v + 2) * (h + 2));
        QCOMPARE(window->getPuntiMeshDst().size(), (v + 2) * (h + 2));
        // -1 means that no point breaks the rule.
        QCOMPARE(firstFailingPoint(window->getPuntiMeshSrc(), v, h, size), -1);
        QCOMPARE(firstFailingPoint(window->getPuntiMeshDst(), v, h, size), -1);
    }
    // A press on empty space grabs nothing and drags nothing: no ghost of an earlier grab.
    const MeshPoints src = window->getPuntiMeshSrc();
    // Copies taken before the gesture. Comparing whole meshes also catches a stale index that
    // moves some point far from the mouse.
    const MeshPoints dst = window->getPuntiMeshDst();
    // A sequence may have left warnings of its own, so the count is compared with this one and not
    // with 0.
    const int warnings = prompts->warnings.size();
    press(onSource(QPoint(3, 200)));
    moveTo(onSource(QPoint(40, 190)));
    release(onSource(QPoint(40, 190)));
    QCOMPARE(window->getPuntiMeshSrc(), src);
    QCOMPARE(window->getPuntiMeshDst(), dst);
    QCOMPARE(window->getVerLines(), v);
    QCOMPARE(window->getHorLines(), h);
    QVERIFY2(!status().contains("Error on point"), qPrintable(status()));
    QCOMPARE(prompts->warnings.size(), warnings);
    QCOMPARE(window->param.grid, QString());
}

void TestInteractionSequences::runEditor(const char *name,
                                         std::function<int(fullSizeMesh &)> inside)
{
    // Queued first: trigger() below does not return until the editor is closed. What the inner
    // function returns becomes the editor's result, and the mouse events it sends need the dialog
    // on screen.
    prompts->dialogAnswers.push_back([inside](QDialog &dialog) {
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog))
            return int(QDialog::Rejected);
        return inside(static_cast<fullSizeMesh &>(dialog));
    });
    // "mesh1" opens the source's editor, any other name the destination's. With a QByteArray on
    // one side the comparison is of the text, not of two pointers.
    action(name == QByteArray("mesh1") ? "meshImg1Action" : "meshImg2Action")->trigger();
}

// Each sequence starts on a 320 x 240 pair with a 4 x 3 mesh: point 7 at (65, 60), point 14 at
// (128, 119).
const std::map<QString, TestInteractionSequences::Sequence> &
TestInteractionSequences::allSequences()
{
    using T = TestInteractionSequences;
    // Built at the first call and kept until the program ends, so the reference returned stays
    // valid.
    static const std::map<QString, Sequence> sequences {
        {"main window: horizontal mode, the source opened again, a click",
         [](T &t) {
             t.action("meshAddHLineAction")->trigger();
             t.prompts->fileAnswers << t.dir->filePath("face1.bmp");
             // Opening the source again drops the mesh while the mode is still on. The click that
             // follows must not add a line to a mesh that is gone.
             t.action("fileImg1Action")->trigger();
             t.press(t.onSource(QPoint(100, 100)));
             t.release(t.onSource(QPoint(100, 100)));
             QVERIFY(!t.window->param.addHLine);
             QCOMPARE(t.window->getVerLines(), 0);
             QCOMPARE(t.window->cursor().shape(), Qt::ArrowCursor);
         }},
        {"main window: horizontal mode, Clean, both opened again, a click",
         [](T &t) {
             t.action("meshAddHLineAction")->trigger();
             // Here both pictures go as well, and the mode must not survive into the pair opened
             // next.
             t.action("fileCleanAction")->trigger();
             t.openPair();
             t.press(t.onSource(QPoint(100, 100)));
             t.release(t.onSource(QPoint(100, 100)));
             QVERIFY(!t.window->param.addHLine);
             QCOMPARE(t.window->getPuntiMeshSrc().size(), 0);
         }},
        {"main window: vertical mode, a destination of another size, a click",
         [](T &t) {
             t.action("meshAddVLineAction")->trigger();
             t.prompts->fileAnswers << t.picture("small.bmp", QSize(200, 100), Qt::black);
             t.prompts->choiceAnswers.push_back(3); // kept at its own size
             // Only the destination changes, but the click lands on the source: the mode has to
             // end for both pictures.
             t.action("fileImg2Action")->trigger();
             t.press(t.onSource(QPoint(100, 100)));
             t.release(t.onSource(QPoint(100, 100)));
             QVERIFY(!t.window->param.addVLine);
         }},
        {"main window: a point held while the source is opened again",
         [](T &t) {
             t.press(t.onSource(QPoint(65, 60)));
             t.prompts->fileAnswers << t.dir->filePath("face1.bmp");
             t.action("fileImg1Action")->trigger();
             // This release belongs to a press made on the old mesh, so the point it held no
             // longer exists.
             t.release(t.onSource(QPoint(70, 65)));
             // A second, complete gesture, which would drag the old point if its number had been
             // kept.
             t.press(t.onSource(QPoint(30, 200)));
             t.moveTo(t.onSource(QPoint(40, 190)));
             t.release(t.onSource(QPoint(40, 190)));
         }},
        {"main window: a destination point held while the destination is opened again",
         [](T &t) {
             t.press(t.onDestination(QPoint(65, 60)));
             t.prompts->fileAnswers << t.dir->filePath("face2.bmp");
             t.action("fileImg2Action")->trigger();
             t.release(t.onDestination(QPoint(70, 65)));
             t.press(t.onDestination(QPoint(30, 200)));
             t.moveTo(t.onDestination(QPoint(40, 190)));
             t.release(t.onDestination(QPoint(40, 190)));
         }},
        {"main window: a right press while a point is held, then a denser mesh",
         [](T &t) {
             QObject::connect(t.window->menu.contextMenu, &QMenu::aboutToShow,
                              [&t] { ++t.menusOpened; });
             t.press(t.onSource(QPoint(128, 119)));
             // The timer is started before the press, because a menu that opened would hold up the
             // code after it.
             t.closeAnyMenuSoon();
             t.press(t.onSource(QPoint(128, 119)), Qt::RightButton, Qt::LeftButton);
             t.release(t.onSource(QPoint(128, 119)), Qt::RightButton, Qt::LeftButton);
             // Checked before the new mesh is set: the left button still holds the point, so the
             // right press must not have opened anything.
             QCOMPARE(t.menusOpened, 0);
             t.answerMesh(40, 40);
             t.action("meshSetAction")->trigger();
             t.moveTo(t.onSource(QPoint(130, 121)));
             t.release(t.onSource(QPoint(130, 121)));
             QCOMPARE(t.window->getVerLines(), 40);
             // The new mesh has 42 * 42 = 1764 points, so a stale index 14 would still be valid
             // and would move a point without a crash. Only the comparison with the regular grid
             // shows that.
             QCOMPARE(t.window->getPuntiMeshSrc(), regularGrid(QSize(320, 240), 40, 40));
         }},
        {"main window: a mesh of no lines set while a point is held",
         [](T &t) {
             t.press(t.onSource(QPoint(128, 119)));
             // Even by the (v + 2) * (h + 2) count, no lines leave 4 points at most, so the move
             // that follows would read point 14 past the end.
             t.answerMesh(0, 0);
             t.action("meshSetAction")->trigger();
             t.moveTo(t.onSource(QPoint(130, 121)));
             t.release(t.onSource(QPoint(130, 121)));
             QCOMPARE(t.window->getVerLines(), 0);
         }},
        {"main window: the preview opened while a point is held",
         [](T &t) {
             t.press(t.onSource(QPoint(128, 119)));
             t.moveTo(t.onSource(QPoint(135, 125)));
             // The preview is dismissed as soon as it opens. No release is sent to the main
             // window, as happens when a dialog takes the mouse over.
             t.prompts->dialogAnswers.push_back([](QDialog &) { return int(QDialog::Rejected); });
             t.action("morphMorphSDAction")->trigger();
             // The release went to the preview: the point is back where it was.
             QCOMPARE(t.window->getPuntiMeshSrc().at(14), QPoint(128, 119));
         }},
        {"main window: the full-size editor opened and cancelled while a point is held",
         [](T &t) {
             // Nothing lets this point go except the opening of the editor; the soundness check
             // afterwards requires that none is held.
             t.press(t.onDestination(QPoint(128, 119)));
             t.prompts->dialogAnswers.push_back([](QDialog &) { return int(QDialog::Rejected); });
             t.action("meshImg1Action")->trigger();
         }},
        {"main window: a picture that cannot be read chosen while a point is held",
         [](T &t) {
             t.press(t.onSource(QPoint(128, 119)));
             // No such file has been made, so the load fails. The mesh must stay at 4 lines, yet
             // the held point has to be let go.
             t.prompts->fileAnswers << t.dir->filePath("missing.bmp");
             t.action("fileImg1Action")->trigger();
             QCOMPARE(t.window->getVerLines(), 4);
         }},
        {"main window: undo back to no mesh while a mode is on",
         [](T &t) {
             t.action("meshAddVLineAction")->trigger();
             // The mesh was the first step, so undo leaves none, and a mode for adding lines
             // cannot stay on without one.
             t.action("meshUndoAction")->trigger();
             QCOMPARE(t.window->getVerLines(), 0);
             QVERIFY(!t.window->param.addVLine);
             t.press(t.onSource(QPoint(100, 100)));
             t.release(t.onSource(QPoint(100, 100)));
             QCOMPARE(t.window->getVerLines(), 0);
             // Redo also shows that the click recorded nothing: a new step on the undo stack would
             // have discarded the mesh waiting to be redone.
             t.action("meshRedoAction")->trigger();
             QCOMPARE(t.window->getVerLines(), 4);
         }},
        {"main window: a drag across a neighbour ended by a middle press and release",
         [](T &t) {
             t.press(t.onSource(QPoint(65, 60)));
             // Point 7 starts at x = 65 and its right neighbour is near x = 128, so at 150 the
             // mesh is folded.
             t.moveTo(t.onSource(QPoint(150, 60)));
             t.press(t.onSource(QPoint(150, 60)), Qt::MiddleButton, Qt::LeftButton);
             t.release(t.onSource(QPoint(150, 60)), Qt::MiddleButton, Qt::LeftButton);
             // The middle button must not end the drag, since the left is still down. The left
             // release below does, and it is then that the fold is refused and the point put back.
             QCOMPARE(t.window->param.grid, QString("src"));
             t.release(t.onSource(QPoint(150, 60)));
             QVERIFY(t.status().startsWith("Error on point"));
             QCOMPARE(t.window->getPuntiMeshSrc().at(7), QPoint(65, 60));
             // The error was expected. Left in the status bar, it would fail the soundness check,
             // which takes such a message as coming from its own gesture.
             t.window->win.status->clearMessage();
         }},

        {"editor: a right press while a point is held, the left let go, then the colour command",
         [](T &t) {
             t.runEditor("mesh1", [&t](fullSizeMesh &editor) {
                 scrollingArea *c = editor.win.scrollImg;
                 int opened = 0;
                 QObject::connect(c->contextMenu, &QMenu::aboutToShow, [&] { ++opened; });
                 // These positions are the canvas's own, without the shift for the menu bar that
                 // the main window needs.
                 send(c, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {128, 119});
                 t.closeAnyMenuSoon();
                 send(c, QEvent::MouseButtonPress, Qt::RightButton,
                      Qt::LeftButton | Qt::RightButton, {128, 119});
                 // The left button goes up first, outside the 320 x 240 picture and with the right
                 // still down; the point has to be let go even so.
                 send(c, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::RightButton, {400, 400});
                 send(c, QEvent::MouseButtonRelease, Qt::RightButton, {}, {400, 400});
                 // The check macros cannot be used in a function that returns int. Rejecting the
                 // editor reports the failure instead: the colour is then not taken over and the
                 // comparison after runEditor() fails.
                 if (opened != 0 || c->param.agganciato)
                     return int(QDialog::Rejected);
                 // The colour dialog opens inside the editor, so its answer is queued while the
                 // editor's own is still running.
                 t.prompts->dialogAnswers.push_back([](QDialog &dialog) {
                     static_cast<colorMesh &>(dialog).win.colors->setCurrentText("red");
                     return int(QDialog::Accepted);
                 });
                 c->findChild<QAction *>("meshColor")->trigger();
                 return int(QDialog::Accepted);
             });
             QCOMPARE(t.window->getGridColor(), QString("red"));
         }},
        {"editor: a drag across a neighbour ended by a middle press, then OK",
         [](T &t) {
             t.runEditor("mesh2", [&t](fullSizeMesh &editor) {
                 scrollingArea *c = editor.win.scrollImg;
                 send(c, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {65, 60});
                 send(c, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {150, 60});
                 // Away from every point, so that it grabs nothing.
                 send(c, QEvent::MouseButtonPress, Qt::MiddleButton,
                      Qt::LeftButton | Qt::MiddleButton, {220, 200});
                 // The drag ends here, at a point that would fold the mesh, with the middle button
                 // still down. That release must not count as a click.
                 send(c, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::MiddleButton, {220, 200});
                 send(c, QEvent::MouseButtonRelease, Qt::MiddleButton, {}, {220, 200});
                 return int(QDialog::Accepted);
             });
             // Exactly one: the editor reports the fold in a warning, where the main window uses
             // the status bar, and OK must not report it again.
             QCOMPARE(t.prompts->warnings.size(), 1);
             QVERIFY(t.prompts->warnings.first().startsWith("Error on point"));
             QCOMPARE(t.window->getPuntiMeshDst().at(7), QPoint(65, 60));
             t.prompts->warnings.clear();
         }},
        {"editor: a point held when the vertical mode starts",
         [](T &t) {
             t.runEditor("mesh1", [](fullSizeMesh &editor) {
                 scrollingArea *c = editor.win.scrollImg;
                 send(c, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {128, 119});
                 send(c, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {140, 130});
                 // Starting the mode cancels the drag, so the release after it must neither drop
                 // the point at (140, 130) nor insert a column there.
                 c->findChild<QAction *>("addVerticalLine")->trigger();
                 send(c, QEvent::MouseButtonRelease, Qt::LeftButton, {}, {140, 130});
                 // The point went back; the next click inserts a column.
                 if (c->dati.puntiThis.at(14) != QPoint(128, 119) || c->param.agganciato)
                     return int(QDialog::Rejected);
                 send(c, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {100, 100});
                 send(c, QEvent::MouseButtonRelease, Qt::LeftButton, {}, {100, 100});
                 return int(QDialog::Accepted);
             });
             // The click at x = 100 puts the new column to the left of column 2. Rows grow from 6
             // to 7 points, and the point in row 2 moves to column 3: 2 * 7 + 3 = 17.
             QCOMPARE(t.window->getVerLines(), 5);
             // Point 14 went back to (128, 119); with the new column it is point 17.
             QCOMPARE(t.window->getPuntiMeshSrc().at(17), QPoint(128, 119));
         }},
    };
    return sequences;
}

void TestInteractionSequences::sequences_data()
{
    QTest::addColumn<QString>("sequence");
    // The map is sorted by key, so the rows run in alphabetical order, not in the order written
    // above.
    for (const auto &entry : allSequences())
        QTest::newRow(qPrintable(entry.first)) << entry.first;
}

void TestInteractionSequences::sequences()
{
    QFETCH(QString, sequence);
    openPair();
    acceptMesh(4, 3);
    allSequences().at(sequence)(*this);
    // A failed check inside a sequence returns from its lambda only. Stopping here keeps the
    // soundness check from adding failures that merely follow from the first.
    if (QTest::currentTestFailed())
        return;
    checkWindowIsSound();
}

void TestInteractionSequences::escapeAndTheStatusTellTheMode()
{
    openPair();
    acceptMesh(4, 3);
    const QString hint("Click near a point of a mesh and drag it elsewhere in the image space");
    const QString abort("Right click to abort the operation");

    // The mode ends with its line, and the status says so.
    action("meshAddHLineAction")->trigger();
    QCOMPARE(status(), abort);
    press(onSource(QPoint(100, 100)));
    release(onSource(QPoint(100, 100)));
    // One line more than the 3 accepted: the click was used by the mode, which then ended by
    // itself.
    QCOMPARE(window->getHorLines(), 4);
    QCOMPARE(status(), hint);

    // Escape leaves the mode: the next click adds nothing.
    action("meshAddVLineAction")->trigger();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QVERIFY(!window->param.addVLine);
    QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(status(), hint);
    press(onSource(QPoint(100, 100)));
    release(onSource(QPoint(100, 100)));
    QCOMPARE(window->getVerLines(), 4);

    // Escape during a drag puts the point back.
    const MeshPoints before = window->getPuntiMeshSrc();
    press(onSource(QPoint(128, 119)));
    moveTo(onSource(QPoint(140, 125)));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    // Escape lets go of the point while the button is still down, so the release that follows must
    // not drop it at (140, 125).
    QCOMPARE(window->param.grid, QString());
    release(onSource(QPoint(140, 125)));
    QCOMPARE(window->getPuntiMeshSrc(), before);
    QCOMPARE(status(), hint);
}

void TestInteractionSequences::editorKeysReachTheCanvas()
{
    openPair();
    acceptMesh(4, 3);
    // The results are collected here and verified once the editor has closed. An editor that never
    // became active leaves them false, so the test fails.
    bool stayedOpen = false;
    bool modeOn = false;
    bool escapeLeftTheMode = false;
    runEditor("mesh1", [&](fullSizeMesh &editor) {
        scrollingArea *c = editor.win.scrollImg;
        editor.activateWindow();
        // Shortcuts work only in the active window, so being on screen is not enough here.
        if (!QTest::qWaitForWindowActive(&editor))
            return int(QDialog::Rejected);
        // Alt+C starts a vertical line; the Cancel button's mnemonic does not take it.
        QTest::keyClick(&editor, Qt::Key_C, Qt::AltModifier);
        modeOn = c->param.addVLine;
        // Escape ends the mode, not the editor.
        QTest::keyClick(&editor, Qt::Key_Escape);
        escapeLeftTheMode = !c->param.addVLine && c->cursor().shape() == Qt::ArrowCursor;
        // A result of 0 is also QDialog::Rejected, so visibility is what tells an open editor from
        // a cancelled one.
        stayedOpen = editor.isVisible() && editor.result() == 0;
        // With no mode on, Escape is the dialog's own: it cancels.
        QTest::keyClick(&editor, Qt::Key_Escape);
        // The second Escape has already ended the dialog; its own result is passed on.
        return editor.result();
    });
    QVERIFY(modeOn);
    QVERIFY(escapeLeftTheMode);
    QVERIFY(stayedOpen);
    QCOMPARE(status(), QString("No changes on the mesh"));
}

// "Export movie..." goes with the morph commands, and a series' movie commands come back with
// the mesh that undo took away.
void TestInteractionSequences::movieCommandsFollowThePair()
{
    openPair();
    // Two pictures without a mesh are not enough to export a movie.
    QVERIFY(!action("morphExportMovieAction")->isEnabled());
    acceptMesh(4, 3);
    QVERIFY(action("morphExportMovieAction")->isEnabled());
    // Three steps keep the series short. Only the SD series is made, which is what the DS checks
    // below rely on.
    prompts->dialogAnswers.push_back([](QDialog &dialog) {
        static_cast<numSnapshots &>(dialog).win.numSteps->setValue(3);
        return int(QDialog::Accepted);
    });
    action("morphSaveSnapshotsSDAction")->trigger();
    QVERIFY(action("morphAviSDAction")->isEnabled());
    QVERIFY(!action("morphAviDSAction")->isEnabled());

    window->undoStack()->undo();
    QCOMPARE(window->getVerLines(), 0);
    QVERIFY(!action("morphAviSDAction")->isEnabled());
    QVERIFY(!action("morphExportMovieAction")->isEnabled());
    window->undoStack()->redo();
    // The series was made for this same mesh, so its movie commands return with it, while DS stays
    // off because its series was never made.
    QVERIFY(action("morphAviSDAction")->isEnabled());
    QVERIFY(action("morphAviSDSAction")->isEnabled());
    QVERIFY(!action("morphAviDSAction")->isEnabled());
    QVERIFY(action("morphExportMovieAction")->isEnabled());

    // A new picture is a new pair: its series is still to be made.
    prompts->fileAnswers << dir->filePath("face2.bmp");
    action("fileImg2Action")->trigger();
    // repaint() paints at once, where update() would wait for the event loop, so anything
    // refreshed by painting is in place before the checks.
    window->repaint();
    QVERIFY(!action("morphExportMovieAction")->isEnabled());
    QVERIFY(!action("morphAviSDAction")->isEnabled());
    acceptMesh(4, 3);
    // The same undo and redo brought the commands back above. Here they must not, as the series
    // belongs to the pair before the new picture.
    window->undoStack()->undo();
    window->undoStack()->redo();
    QVERIFY(!action("morphAviSDAction")->isEnabled());
    action("fileCleanAction")->trigger();
    window->repaint();
    QVERIFY(!action("morphExportMovieAction")->isEnabled());
}

QTEST_MAIN(TestInteractionSequences)
#include "tst_interactionsequences.moc"
