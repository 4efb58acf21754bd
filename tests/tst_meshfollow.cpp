#include "faces/facelandmarks.h"
#include "mesh/fullsizemesh.h"
#include "mesh/lastdata.h"
#include "mesh/meshfit.h"
#include "mesh/meshgrid.h"
#include "mesh/meshrules.h"
#include "mesh/morphdocument.h"
#include "windowfixture.h"

#include <QAction>
#include <QLineF>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QUndoStack>
#include <QtTest>

#include <cmath>

// The mesh made to follow the pictures from the windows: matching pairs clicked and fitted, the
// automatic fit, and a point dragged with its neighbours; each one undoable step.
class TestMeshFollow : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void init() { start(); }
    void cleanup() { finish(); }

    void pairsClickedThenFitted();
    void pairsOnAReducedDisplay();
    void automaticFitFollowsAMovedPhotograph();
    void shiftDragCarriesNeighbours();
    void widenedShiftDragKeepsEveryCell();
    void editorMatchesItsOwnEnds();
    void facesFoundAndFitted();
    void facesAlignAPictureOfAnotherSize();
    void editorFindsAndFitsTheFaces();

private:
    QString status() const { return window->win.status->currentMessage(); }
    QAction *action(const char *name) const
    {
        return window->findChild<QAction *>(QLatin1String(name));
    }
    // scikit-image's astronaut as the source and a copy moved 10 right and 6 down as the
    // destination, with a 9 x 9 mesh.
    void openFacePair();
    QPoint onSource(QPoint p) const { return p + QPoint(0, window->win.menuBar->height()); }
    QPoint onDestination(QPoint p) const
    {
        return p
            + QPoint(window->width() - window->getDstImage().width(),
                     window->win.menuBar->height());
    }
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(window.get(), button, {}, at);
        QTest::mouseRelease(window.get(), button, {}, at);
    }
};

// Four features clicked in the source and their matches, 6 pixels right and 4 up, in the
// destination: the fit moves every inner point of the destination mesh by that shift.
void TestMeshFollow::pairsClickedThenFitted()
{
    openPair();
    acceptMesh(4, 3);
    const MeshPoints src = window->getPuntiMeshSrc();
    action("meshMatchAction")->trigger();
    QCOMPARE(window->cursor().shape(), Qt::CrossCursor);
    QVERIFY(status().startsWith("Match points"));
    const QList<QPoint> features {{40, 40}, {280, 50}, {150, 200}, {250, 190}};
    for (const QPoint &f : features) {
        click(onSource(f));
        click(onDestination(f + QPoint(6, -4)));
    }
    QCOMPARE(window->getFeaturePairs().size(), 4);
    QCOMPARE(*window->getFeaturePairs()[2].dst, QPointF(156, 196));
    QCOMPARE(status(), QString("Pairs: 4 complete of 4"));
    // The markers show on both pictures: a ring around each end.
    QVERIFY(window->pixs.toImage().pixelColor(40 + 4, 40) != QColor(Qt::white));
    // A marker dragged on the destination, then one pair deleted with a right click on it.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, onDestination(QPoint(46, 36)));
    QTest::mouseMove(window.get(), onDestination(QPoint(47, 35)));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, onDestination(QPoint(46, 36)));
    QCOMPARE(*window->getFeaturePairs()[0].dst, QPointF(46, 36));
    click(onSource(QPoint(250, 190)), Qt::RightButton);
    QCOMPARE(window->getFeaturePairs().size(), 3);
    QVERIFY(window->getVerLines() == 4);

    const int steps = window->undoStack()->count();
    action("meshFitPairsAction")->trigger();
    QCOMPARE(window->undoStack()->count(), steps + 1);
    QVERIFY2(status().startsWith("The destination mesh follows 3 pairs"), qPrintable(status()));
    // However narrow the window, the whole message is the bar's tooltip.
    QCOMPARE(window->win.status->toolTip(), status());
    const MeshPoints dst = window->getPuntiMeshDst();
    QCOMPARE(window->getPuntiMeshSrc(), src);
    // Within a cell of a pair every point follows the shift, but for the pixels the fixed border
    // bends it away.
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) {
            const QPoint p = src[r * 6 + c];
            const QPoint moved = dst[r * 6 + c] - p;
            const FeaturePairs &kept = window->getFeaturePairs();
            if (std::any_of(kept.begin(), kept.end(),
                            [&](const FeaturePair &f) { return QLineF(*f.src, p).length() <= 64; }))
                QVERIFY2(QLineF(moved, QPoint(6, -4)).length() <= 2,
                         qPrintable(QString("%1, %2 moved %3, %4")
                                        .arg(p.x())
                                        .arg(p.y())
                                        .arg(moved.x())
                                        .arg(moved.y())));
        }
    QCOMPARE(firstFailingPoint(dst, 4, 3, QSize(320, 240)), -1);
    window->undoStack()->undo();
    QCOMPARE(window->getPuntiMeshDst(), src);

    // Right click away from the markers ends the mode; Escape would have too.
    click(onSource(QPoint(200, 100)), Qt::RightButton);
    QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
    // A new picture starts without pairs, once the user lets them go.
    prompts->choiceAnswers.push_back(0);
    prompts->fileAnswers << dir->filePath("face1.bmp");
    window->open1();
    QVERIFY(window->getFeaturePairs().isEmpty());
}

// Pictures shown reduced cannot have their points dragged, but pairs can be matched on them: the
// clicks land in full-size picture pixels.
void TestMeshFollow::pairsOnAReducedDisplay()
{
    window->param.OkImageWidth = 462;
    window->param.OkImageHeight = 658;
    openPair(QSize(1000, 500));
    acceptMesh(4, 3);
    QVERIFY(window->param.isScaled);
    action("meshMatchAction")->trigger();
    const double scale = window->param.scala;
    const QPoint shownSrc(qRound(300 * scale), qRound(200 * scale));
    click(onSource(shownSrc));
    const int dstLeft = window->width() - window->pixd.width();
    click(QPoint(dstLeft, window->win.menuBar->height()) + shownSrc);
    QCOMPARE(window->getFeaturePairs().size(), 1);
    const QPointF src = *window->getFeaturePairs()[0].src;
    const QPointF dst = *window->getFeaturePairs()[0].dst;
    QVERIFY2(std::abs(src.x() - 300) <= 2 && std::abs(src.y() - 200) <= 2,
             qPrintable(QString("%1,%2").arg(src.x()).arg(src.y())));
    QCOMPARE(dst, src);
    // No point of the mesh was dragged by those clicks.
    QCOMPARE(window->getPuntiMeshSrc(), regularGrid(QSize(1000, 500), 4, 3));
}

void TestMeshFollow::automaticFitFollowsAMovedPhotograph()
{
    const QImage photo = QImage(QFINDTESTDATA("data/tulips.jpg"));
    QVERIFY(!photo.isNull());
    // The destination is the photograph moved 9 pixels right and 5 down.
    QImage moved(photo.size(), QImage::Format_RGB32);
    moved.fill(Qt::black);
    for (int y = 5; y < moved.height(); ++y)
        for (int x = 9; x < moved.width(); ++x)
            moved.setPixel(x, y, photo.pixel(x - 9, y - 5));
    QVERIFY(photo.save(dir->filePath("a.bmp")));
    QVERIFY(moved.save(dir->filePath("b.bmp")));
    prompts->fileAnswers << dir->filePath("a.bmp") << dir->filePath("b.bmp");
    window->open1();
    window->open2();
    window->repaint();
    acceptMesh(5, 5);
    const MeshPoints before = window->getPuntiMeshDst();
    action("meshFitAutoAction")->trigger();
    const MeshPoints after = window->getPuntiMeshDst();
    QCOMPARE(firstFailingPoint(after, 5, 5, photo.size()), -1);
    int followed = 0;
    for (int r = 1; r <= 5; ++r)
        for (int c = 1; c <= 5; ++c) {
            const QPoint miss = after[r * 7 + c] - (before[r * 7 + c] + QPoint(9, 5));
            followed += miss.manhattanLength() <= 2;
        }
    QVERIFY2(followed >= 20, qPrintable(QString::number(followed)));
    QVERIFY(status().startsWith("The destination mesh follows the images' content"));
    window->undoStack()->undo();
    QCOMPARE(window->getPuntiMeshDst(), before);
}

void TestMeshFollow::shiftDragCarriesNeighbours()
{
    openPair();
    acceptMesh(4, 3);
    const MeshPoints before = window->getPuntiMeshSrc();
    // Point 14 at (128, 119), with Shift; the wheel widens the reach while the drag lasts.
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::ShiftModifier, onSource(QPoint(128, 119)));
    QWheelEvent wheel(onSource(QPoint(128, 119)), window->mapToGlobal(onSource(QPoint(128, 119))),
                      QPoint(), QPoint(0, 120), Qt::LeftButton, Qt::ShiftModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.get(), &wheel);
    QTest::mouseMove(window.get(), onSource(QPoint(140, 127)));
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::ShiftModifier,
                        onSource(QPoint(140, 127)));
    const MeshPoints after = window->getPuntiMeshSrc();
    QCOMPARE(after[14], QPoint(140, 127));
    // Its neighbours, 63 pixels away, came part of the way; the corners did not move.
    for (int n : {8, 13, 15, 20}) {
        const QPoint shift = after[n] - before[n];
        QVERIFY2(shift != QPoint() && std::abs(shift.x()) < 12,
                 qPrintable(QString("point %1 moved by %2").arg(n).arg(shift.x())));
    }
    QCOMPARE(after[0], before[0]);
    QCOMPARE(firstFailingPoint(after, 4, 3, QSize(320, 240)), -1);
    window->undoStack()->undo();
    QCOMPARE(window->getPuntiMeshSrc(), before);
}

// Found by driving the window at random: a circle widened by 30 notches carries every point of
// a dense mesh onto one pixel. Every cell keeps an area (the rule alone let them flatten).
void TestMeshFollow::widenedShiftDragKeepsEveryCell()
{
    openPair();
    const int lines = 40;
    acceptMesh(lines, lines);
    const int point = 20 * (lines + 2) + 20;
    const QPoint from = window->getPuntiMeshSrc()[point];
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::ShiftModifier, onSource(from));
    for (int notch = 0; notch < 30; ++notch) {
        QWheelEvent wheel(onSource(from), window->mapToGlobal(onSource(from)), QPoint(),
                          QPoint(0, 120), Qt::LeftButton, Qt::ShiftModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(window.get(), &wheel);
    }
    QTest::mouseMove(window.get(), onSource(QPoint(300, 10)));
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::ShiftModifier, onSource(QPoint(300, 10)));
    const MeshPoints after = window->getPuntiMeshSrc();
    QVERIFY(after != regularGrid(QSize(320, 240), lines, lines));
    QCOMPARE(firstFailingPoint(after, lines, lines, QSize(320, 240)), -1);
    QCOMPARE(firstFlatCell(after, lines, lines), -1);
}

// The destination editor adds destination ends: they complete the pairs started in the main
// window, and OK hands them back.
void TestMeshFollow::editorMatchesItsOwnEnds()
{
    openPair();
    acceptMesh(4, 3);
    action("meshMatchAction")->trigger();
    click(onSource(QPoint(100, 100)));
    click(onSource(QPoint(200, 150)));
    prompts->dialogAnswers.push_back([](QDialog &dialog) {
        auto &editor = static_cast<fullSizeMesh &>(dialog);
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog))
            return int(QDialog::Rejected);
        scrollingArea *c = editor.win.scrollImg;
        c->findChild<QAction *>("matchPoints")->trigger();
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(104, 98));
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(205, 151));
        return int(QDialog::Accepted);
    });
    action("meshImg2Action")->trigger();
    const FeaturePairs pairs = window->getFeaturePairs();
    QCOMPARE(pairs.size(), 2);
    QCOMPARE(pairs[0], (FeaturePair {QPointF(100, 100), QPointF(104, 98)}));
    QCOMPARE(pairs[1], (FeaturePair {QPointF(200, 150), QPointF(205, 151)}));
}

// A portrait and a copy moved 10 right and 6 down: Find faces adds the faces' pairs as one step
// and, again, replaces them; the fit to the faces follows the move on the face; a cat is named in
// a warning and changes nothing; without the model the commands are greyed out and say which
// package brings it.
void TestMeshFollow::openFacePair()
{
    const QImage portrait = QImage(QStringLiteral(VELANT_SKIMAGE_DATA "/astronaut.png"))
                                .convertToFormat(QImage::Format_RGB32);
    QVERIFY(!portrait.isNull());
    QImage moved(portrait.size(), QImage::Format_RGB32);
    moved.fill(Qt::black);
    {
        QPainter painter(&moved);
        painter.drawImage(10, 6, portrait);
    }
    QVERIFY(portrait.save(dir->filePath("face.png")));
    QVERIFY(moved.save(dir->filePath("moved.png")));
    window->param.OkImageWidth = 600;
    window->param.OkImageHeight = 600;
    prompts->fileAnswers << dir->filePath("face.png") << dir->filePath("moved.png");
    window->open1();
    window->open2();
    acceptMesh(9, 9);
}

namespace {

// How many mesh points lie on the face of openFacePair's portrait, each fitted within 3 px of
// where the move takes it; -1 when one lies further.
int pointsFollowingTheFace(const MeshPoints &src, const MeshPoints &dst)
{
    int onFace = 0;
    for (int i = 0; i < src.size(); ++i) {
        if (!QRect(185, 90, 75, 75).contains(src[i]))
            continue;
        if (QLineF(dst[i], src[i] + QPointF(10, 6)).length() > 3)
            return -1;
        ++onFace;
    }
    return onFace;
}

} // namespace

void TestMeshFollow::facesFoundAndFitted()
{
    openFacePair();
    QVERIFY(QImage(QStringLiteral(VELANT_SKIMAGE_DATA "/chelsea.png"))
                .scaled(window->getSrcImage().size())
                .save(dir->filePath("cat.png")));
    QVERIFY(action("meshFindFacesAction")->isEnabled());
    QCOMPARE(action("meshFindFacesAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));

    // A pair of the user's own stays through both searches.
    const FeaturePair own {QPointF(20, 20), QPointF(25, 22)};
    MeshPair withOwn = window->document().meshes();
    withOwn.pairs << own;
    window->document().edit("own pair", withOwn);
    int steps = window->undoStack()->count();
    action("meshFindFacesAction")->trigger();
    QCOMPARE(window->undoStack()->count(), steps + 1);
    const int found = window->getFeaturePairs().size();
    QVERIFY2(found >= 1 + faceLandmarkCount, qPrintable(QString::number(found)));
    QVERIFY2(status().contains("pairs on the faces"), qPrintable(status()));
    action("meshFindFacesAction")->trigger();
    QCOMPARE(window->getFeaturePairs().size(), found);
    QCOMPARE(window->getFeaturePairs().first(), own);

    steps = window->undoStack()->count();
    action("meshFitFacesAction")->trigger();
    QCOMPARE(window->undoStack()->count(), steps + 1);
    QCOMPARE(window->getFeaturePairs().size(), found);
    const MeshPoints src = window->getPuntiMeshSrc();
    const MeshPoints dst = window->getPuntiMeshDst();
    QVERIFY(pointsFollowingTheFace(src, dst) > 0);
    window->undoStack()->undo();
    QCOMPARE(window->getPuntiMeshDst(), src);

    // A cat: named, and nothing changes.
    prompts->choiceAnswers.push_back(0);
    prompts->fileAnswers << dir->filePath("cat.png");
    window->open2();
    acceptMesh(9, 9);
    const MeshPair before = window->document().meshes();
    steps = window->undoStack()->count();
    action("meshFindFacesAction")->trigger();
    QCOMPARE(prompts->warnings.last(), QString("No face was found in cat.png"));
    QCOMPARE(window->undoStack()->count(), steps);
    QVERIFY(window->document().meshes().pairs == before.pairs);

    qputenv("VELANT_FACE_MODEL", dir->filePath("missing.dat").toLocal8Bit());
    window->enableMenuCommands();
    qunsetenv("VELANT_FACE_MODEL");
    for (const char *name : {"meshFindFacesAction", "meshFitFacesAction"}) {
        QVERIFY(!action(name)->isEnabled());
        QVERIFY(action(name)->toolTip().contains("libdlib-data"));
    }
}

// A copy of another size, turned, reduced and shifted, opened as the destination: aligned by
// the faces, its face lands on the source's, and it comes back so at the next start and with
// the project. Where a picture has no face, or the model is missing, the answer is greyed out
// and says why.
void TestMeshFollow::facesAlignAPictureOfAnotherSize()
{
    const QImage portrait = QImage(QStringLiteral(VELANT_SKIMAGE_DATA "/astronaut.png"))
                                .convertToFormat(QImage::Format_RGB32);
    QVERIFY(!portrait.isNull());
    QTransform t;
    t.translate(350, 230);
    t.rotate(-9);
    t.scale(0.8, 0.8);
    t.translate(-256, -256);
    QImage other(QSize(640, 480), QImage::Format_RGB32);
    other.fill(Qt::black);
    {
        QPainter painter(&other);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(t);
        painter.drawImage(0, 0, portrait);
    }
    QVERIFY(portrait.save(dir->filePath("face.png")));
    QVERIFY(other.save(dir->filePath("other.png")));
    QVERIFY(
        QFile::copy(QStringLiteral(VELANT_SKIMAGE_DATA "/chelsea.png"), dir->filePath("cat.png")));
    window->param.OkImageWidth = 700;
    window->param.OkImageHeight = 700;
    MorphDocument &doc = window->document();

    prompts->fileAnswers << dir->filePath("face.png") << dir->filePath("other.png");
    window->open1();
    prompts->choiceAnswers.push_back(2);
    window->open2();
    QCOMPARE(prompts->questionAnswers.last().value(2),
             QString("Align the face to the other picture's face"));
    QVERIFY(prompts->unavailableAnswers.last().isEmpty());
    QCOMPARE(doc.state().dstFit, PictureFit::Align);
    const QImage aligned = doc.picture(1);
    QCOMPARE(aligned.size(), portrait.size());
    const FaceSearch source = findFaces(portrait);
    const FaceSearch moved = findFaces(aligned);
    QVERIFY(source.largest && moved.largest);
    for (const auto &[a, b] :
         {std::pair {source.largest->leftEyeCentre(), moved.largest->leftEyeCentre()},
          std::pair {source.largest->rightEyeCentre(), moved.largest->rightEyeCentre()},
          std::pair {source.largest->mouthCentre(), moved.largest->mouthCentre()}})
        QVERIFY2(QLineF(a, b).length() < 3, qPrintable(QString::number(QLineF(a, b).length())));

    // Remembered: the next start and the project move the file's picture again, to the pixel.
    acceptMesh(4, 4);
    newWindow();
    QCOMPARE(window->document().state().dstFit, PictureFit::Align);
    QCOMPARE(window->document().picture(1), aligned);
    const QString project = dir->filePath("aligned.velant");
    prompts->fileAnswers << project;
    window->saveProjectAs();
    newWindow();
    QVERIFY(window->openProjectFile(project));
    QCOMPARE(window->document().picture(1), aligned);
    QVERIFY(!window->isWindowModified());

    // A cat has no face; without the model nothing can be looked for.
    for (const auto &[file, reason, withoutModel] :
         {std::tuple {"cat.png", "No face was found in cat.png", false},
          std::tuple {"other.png", "libdlib-data", true}}) {
        if (withoutModel)
            qputenv("VELANT_FACE_MODEL", dir->filePath("missing.dat").toLocal8Bit());
        prompts->fileAnswers << dir->filePath(QLatin1String(file));
        prompts->choiceAnswers.push_back(3);
        window->open2();
        qunsetenv("VELANT_FACE_MODEL");
        QVERIFY2(prompts->unavailableAnswers.last().value(2).contains(QLatin1String(reason)),
                 qPrintable(prompts->unavailableAnswers.last().value(2)));
        QCOMPARE(window->document().state().dstFit, PictureFit::None);
    }
    QCOMPARE(prompts->unavailableChosen, 0);
}

// The face commands of the full-size editor: each one step of its own history, and OK hands
// them back to the window as one.
void TestMeshFollow::editorFindsAndFitsTheFaces()
{
    openFacePair();
    const int steps = window->undoStack()->count();
    FeaturePairs found;
    QStringList undoTexts;
    prompts->dialogAnswers.push_back([&](QDialog &dialog) {
        auto &editor = static_cast<fullSizeMesh &>(dialog);
        scrollingArea *c = editor.win.scrollImg;
        QAction *undo = c->findChild<QAction *>("undo");
        QAction *find = c->findChild<QAction *>("findFaces");
        QAction *fit = c->findChild<QAction *>("fitMeshToFaces");
        if (!find || !fit || !find->isEnabled() || !fit->isEnabled())
            return int(QDialog::Rejected);
        find->trigger();
        found = c->pairs;
        undoTexts << undo->text();
        fit->trigger();
        undoTexts << undo->text();
        undo->trigger();
        undoTexts << undo->text();
        c->findChild<QAction *>("redo")->trigger();
        return int(QDialog::Accepted);
    });
    action("meshImg2Action")->trigger();
    QCOMPARE(undoTexts,
             QStringList({"Undo find faces", "Undo fit to the faces", "Undo find faces"}));
    QVERIFY2(found.size() >= faceLandmarkCount, qPrintable(QString::number(found.size())));
    QCOMPARE(window->undoStack()->count(), steps + 1);
    QCOMPARE(window->getFeaturePairs(), found);
    const MeshPoints src = window->getPuntiMeshSrc();
    const MeshPoints dst = window->getPuntiMeshDst();
    QVERIFY(pointsFollowingTheFace(src, dst) > 0);
}

QTEST_MAIN(TestMeshFollow)
#include "tst_meshfollow.moc"
