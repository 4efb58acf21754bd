/*
 * Drives the preview of a morph and compares what it shows, pixel for pixel, with pictures
 * computed straight from the engine. Some tests open the dialog through the main window's own
 * commands and inspect it while it runs; others build a bare canvas and step it by hand. Settings,
 * pictures and meshes have to be in place before the preview opens, so each test writes them
 * first. The player tests record every picture at the moment it is announced and check the
 * recordings after the play has stopped.
 */
#include "meshfixtures.h"
#include "morph/morphengine.h"
#include "morph/scrollingviewmorph.h"
#include "morph/smoothmorph.h"
#include "morph/viewmorph.h"
#include "settings/exportchoices.h"
#include "settings/preferences.h"
#include "settings/settingsfile.h"
#include "settings/timingchoices.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QtTest>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

// The slots ending in _data supply rows to the test of the same name, which then runs once per
// row. The tests share no state but the fixture, which is started and finished around each row.
class TestMorphPreview : public QObject
{
    Q_OBJECT

private slots:
    // These tests hold the windows to the design's rectangles.
    void initTestCase() { useDesignMetrics(); }
    // Qt Test calls init and cleanup around every data row, not just every function, so settings
    // and pictures one row leaves in the window are not meant to reach the next.
    void init();
    void cleanup();

    void sliderShowsTheSteps_data();
    void sliderShowsTheSteps();
    void dialogAsBuilt_data();
    void dialogAsBuilt();
    void viewMeshTwiceRestoresTheBarePicture_data();
    void viewMeshTwiceRestoresTheBarePicture();
    void sigmoidBackAtZeroIsComputed();
    void resizeRule_data();
    void resizeRule();
    void largePicturesAreScaled_data();
    void largePicturesAreScaled();
    void reducedStepIsTheWholePictureReduced_data();
    void reducedStepIsTheWholePictureReduced();
    void smoothPicturesInThePreview_data();
    void smoothPicturesInThePreview();
    void kindsInThePreview_data();
    void kindsInThePreview();
    void playerFollowsTheKind();
    void logoAtItsCorner_data();
    void logoAtItsCorner();
    void playsTheExportsPicturesAndStops();
    void loopTurnsAtBothEnds();
    void spaceAndTheSliderPause();
    void picturesComputedAheadAreTheDirectOnes_data();
    void picturesComputedAheadAreTheDirectOnes();
    void aPaceChangedWhilePlayingShowsNoStalePicture();

private:
    // The export's choices the player follows.
    void exportChoices(int pictures, int fps)
    {
        // Fields not set here keep the defaults of ExportChoices. A failing QVERIFY leaves only
        // this helper: the test is marked as failed, but its caller runs on.
        ExportChoices choices;
        choices.pictures = pictures;
        choices.fps = fps;
        QVERIFY(saveExportChoices(choices));
    }
    // Opening for writing only truncates the file, so each call replaces the settings as a whole.
    // The file is flushed and closed when the QFile goes out of scope, so the new content is on
    // disk when the call returns.
    void writeSettings(const QByteArray &content)
    {
        QFile file(settingsFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Gives the window two pictures and a warped mesh, as the user would have set them.
    void setUpMorph(QImage src, QImage dst, int v, int h);
    // Runs a preview command; `inspect` sees the dialog while it is open.
    void runPreview(void (VelantWindow::*command)(),
                    const std::function<void(viewMorph &)> &inspect)
    {
        // The answer is queued before the command starts, because the command returns only after
        // its dialog has been answered. It holds `inspect` by reference, so it must be used up
        // within this call. The cast is unchecked: the command has to open a viewMorph. `inspect`
        // returns nothing because a failing QVERIFY or QCOMPARE leaves by a plain return, which a
        // function returning int could not contain; the int is returned here instead.
        fixture.prompts->dialogAnswers.push_back([&inspect](QDialog &dialog) {
            inspect(static_cast<viewMorph &>(dialog));
            return int(QDialog::Accepted);
        });
        (fixture.window.get()->*command)();
    }
    // The picture the engine gives for this step, straight from the model.
    QImage engineResult(bool srcToDst, double alfa) const;

    // Owns the window under test, its scripted answers to dialogs and the directory the tests
    // write to. The helpers above reach the model through `fixture.window->dati`.
    WindowFixture fixture;
};

namespace {

QImage shown(const scrollingViewMorph &canvas)
{
    // The format a pixmap hands back depends on the platform, and QImage's comparison treats
    // different formats as unequal. Bringing both sides to RGB32, here and in asShown, leaves only
    // size and colour to compare.
    return canvas.pic.toImage().convertToFormat(QImage::Format_RGB32);
}

QImage asShown(const QImage &picture)
{
    return picture.convertToFormat(QImage::Format_RGB32);
}

QImage noise(int seed, int width, int height)
{
    // The generator is seeded afresh on each call, so a seed and a size give the same picture
    // every time, while seeds 1 and 2 give the two different pictures of a morph.
    QRandomGenerator random(seed);
    return fixtures::noisePicture(random, width, height).convertToFormat(QImage::Format_RGB32);
}

} // namespace

void TestMorphPreview::init()
{
    fixture.start(false);
}

void TestMorphPreview::cleanup()
{
    fixture.finish();
}

void TestMorphPreview::setUpMorph(QImage src, QImage dst, int v, int h)
{
    // A fixed seed makes a failure repeatable. Both meshes draw on the same generator one after
    // the other, so they differ from each other and the morph has something to warp.
    QRandomGenerator random(17);
    auto &dati = fixture.window->dati;
    dati.src = src;
    dati.dst = dst;
    dati.v = v;
    dati.h = h;
    const int w = src.width();
    const int ht = src.height();
    // The jitter passed is a third of a cell in each direction, in whole pixels. For a 60 x 40
    // picture with v = 3 and h = 2 that is 60 / 4 / 3 = 5 across and 40 / 3 / 3 = 4 down, well
    // under the spacing of 15 and 13. Both sizes come from `src`, so `dst` must be equally large.
    dati.puntiMeshSrc
        = fixtures::jitteredGrid(random, w, ht, v, h, w / (v + 1) / 3, ht / (h + 1) / 3);
    dati.puntiMeshDst
        = fixtures::jitteredGrid(random, w, ht, v, h, w / (v + 1) / 3, ht / (h + 1) / 3);
    dati.coloreGriglia = QStringLiteral("blue");
}

// Works from the window's model and not from the dialog, so it is an independent reference for the
// full-size picture without a mesh. If the engine refuses the input the result is a null image,
// which equals no picture shown, and the comparison with it fails.
QImage TestMorphPreview::engineResult(bool srcToDst, double alfa) const
{
    const auto &dati = fixture.window->dati;
    const MorphInput input
        = pairMorphInput(dati.src, dati.dst, dati.puntiMeshSrc, dati.puntiMeshDst, dati.v, dati.h,
                         srcToDst ? MorphDirection::SrcToDst : MorphDirection::DstToSrc, alfa);
    QImage picture;
    MeshPoints intermediate;
    if (!morphPicture(input, picture, intermediate))
        return QImage();
    return asShown(picture);
}

void TestMorphPreview::sliderShowsTheSteps_data()
{
    QTest::addColumn<bool>("srcToDst");
    QTest::newRow("source to destination") << true;
    QTest::newRow("destination to source") << false;
}

// Without a settings file: 10 linear steps. 0 and 10 show the pictures themselves, 5 the
// engine's half-way picture.
void TestMorphPreview::sliderShowsTheSteps()
{
    QFETCH(bool, srcToDst);
    setUpMorph(noise(1, 60, 40), noise(2, 60, 40), 3, 2);
    // Going from destination to source swaps the two ends, so the start picture is then `dst`. The
    // same slider positions are checked either way.
    const QImage start = asShown(srcToDst ? fixture.window->dati.src : fixture.window->dati.dst);
    const QImage end = asShown(srcToDst ? fixture.window->dati.dst : fixture.window->dati.src);
    const QImage halfWay = engineResult(srcToDst, 0.5);
    // Guards the test itself: if the half-way picture equalled an end, a slider that did nothing
    // could pass the comparison below.
    QVERIFY(halfWay != start && halfWay != end);

    runPreview(srcToDst ? &VelantWindow::morphSrcToDst : &VelantWindow::morphDstToSrc,
               [&](viewMorph &dialog) {
                   scrollingViewMorph &canvas = *dialog.win.scrollImg;
                   QCOMPARE(canvas.param.nome, QString(srcToDst ? "SrcToDst" : "DstToSrc"));
                   QCOMPARE(dialog.win.slider->value(), 0);
                   QCOMPARE(shown(canvas), start);
                   dialog.win.slider->setValue(5);
                   QCOMPARE(canvas.param.alfa, 0.5);
                   QCOMPARE(shown(canvas), halfWay);
                   dialog.win.slider->setValue(10);
                   QCOMPARE(canvas.param.alfa, 1.0);
                   QCOMPARE(shown(canvas), end);
                   // `puntiT` is the mesh of the step shown. At the last step it must have arrived
                   // exactly at the mesh of the picture it ends on, which again depends on the
                   // direction.
                   QCOMPARE(canvas.dati.puntiT,
                            srcToDst ? fixture.window->dati.puntiMeshDst
                                     : fixture.window->dati.puntiMeshSrc);
               });
}

void TestMorphPreview::dialogAsBuilt_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("steps");
    QTest::newRow("no settings file: 10 steps") << QByteArray() << 10;
    QTest::newRow("sigmoid: steps on line 4") << QByteArray("1\n3\n12\n7\n0") << 7;
    QTest::newRow("hand-edited 50 steps") << QByteArray("1\n1\n50\n0") << 50;
    QTest::newRow("0 steps: only the start picture") << QByteArray("1\n1\n0\n0") << 0;
}

void TestMorphPreview::dialogAsBuilt()
{
    QFETCH(QByteArray, settings);
    QFETCH(int, steps);
    if (!settings.isEmpty())
        writeSettings(settings);
    // The picture is 400 wide so that the dialog's size follows from it: 400 + 4 = 404 lies above
    // the minimum width of 320. With the 60-pixel pictures of other tests the minimum would decide
    // the width and hide the rule.
    setUpMorph(noise(1, 400, 50), noise(2, 400, 50), 2, 2);
    runPreview(&VelantWindow::morphSrcToDst, [&](viewMorph &dialog) {
        QCOMPARE(dialog.objectName(), QString("SrcToDst"));
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.windowTitle(), QString("Velant: preview of morphing process"));
        QCOMPARE(dialog.numSteps, double(steps));
        QCOMPARE(dialog.win.slider->minimum(), 0);
        QCOMPARE(dialog.win.slider->maximum(), steps);
        QCOMPARE(dialog.win.slider->pageStep(), 1);
        QCOMPARE(dialog.win.slider->tickPosition(), QSlider::TicksBothSides);
        QVERIFY(dialog.win.slider->hasTracking());
        QCOMPARE(dialog.win.viewMesh->text(), QString("View mesh"));
        QCOMPARE(dialog.win.OkButton->text(), QString("&Ok"));
        // The parts carry their member path as object name, so they can be found by name.
        // Comparing the pointers shows that the name leads to the very widget and not to another
        // of the same type.
        QCOMPARE(dialog.findChild<QSlider *>("win.slider"), dialog.win.slider);
        QCOMPARE(dialog.findChild<QPushButton *>("win.viewMesh"), dialog.win.viewMesh);
        QCOMPARE(dialog.findChild<QPushButton *>("win.OkButton"), dialog.win.OkButton);
        QCOMPARE(dialog.win.scrollImg->size(), QSize(400, 50));
        QCOMPARE(dialog.win.scrollView->widget(), dialog.win.scrollImg);
        // 4 and 44 pixels more than the picture, and the player's row of 30.
        QCOMPARE(dialog.size(), QSize(404, 124));
        QCOMPARE(dialog.minimumSize(), QSize(320, 70));
        QCOMPARE(dialog.win.playButton->text(), QString("&Play"));
        QVERIFY(!dialog.playing());
        QVERIFY(dialog.windowFlags() & Qt::WindowMinMaxButtonsHint);
        // The spy has to be attached before the click, since it counts only signals sent after
        // that. The click closes the dialog as accepted.
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        dialog.win.OkButton->click();
        QCOMPARE(accepted.count(), 1);
    });
}

void TestMorphPreview::viewMeshTwiceRestoresTheBarePicture_data()
{
    QTest::addColumn<int>("step");
    QTest::newRow("first step") << 0;
    QTest::newRow("half way") << 5;
    QTest::newRow("last step") << 10;
}

void TestMorphPreview::viewMeshTwiceRestoresTheBarePicture()
{
    QFETCH(int, step);
    // Between plain black and plain white a step can only give greys, so a blue pixel can come
    // from nothing but the mesh, which setUpMorph colours blue.
    QImage black(60, 40, QImage::Format_RGB32);
    black.fill(Qt::black);
    QImage white(60, 40, QImage::Format_RGB32);
    white.fill(Qt::white);
    setUpMorph(black, white, 3, 2);
    runPreview(&VelantWindow::morphSrcToDst, [&](viewMorph &dialog) {
        scrollingViewMorph &canvas = *dialog.win.scrollImg;
        dialog.win.slider->setValue(step);
        // Taken before the mesh is switched on; the last check compares against it to show that
        // the lines were never drawn into the picture itself.
        const QImage bare = shown(canvas);
        const QRgb blue = qRgb(0, 0, 255);

        dialog.win.viewMesh->click();
        QCOMPARE(dialog.win.viewMesh->text(), QString("Hide mesh"));
        QVERIFY(canvas.param.mesh);
        const QImage withMesh = shown(canvas);
        const MeshPoints &t = canvas.dati.puntiT;
        // Points are stored row by row with the border points included, so a row holds v + 2 = 5
        // of them. Index 1 * 5 + 2 = 7 is row 1, column 2, away from the border on every side.
        QCOMPARE(withMesh.pixel(t[1 * 5 + 2]), blue); // an inner point
        QVERIFY(withMesh.pixel(0, 0) != blue); // the border is not drawn

        // The mesh stays while the slider moves, and follows the step.
        dialog.win.slider->setValue(step == 5 ? 6 : 5);
        // The slider has moved to another step, 6 when the row is at 5 and otherwise 5. The point
        // is looked up again in `puntiT`, as the mesh lies elsewhere at that step.
        QCOMPARE(shown(canvas).pixel(canvas.dati.puntiT[1 * 5 + 2]), blue);
        dialog.win.slider->setValue(step);
        QCOMPARE(shown(canvas), withMesh);

        dialog.win.viewMesh->click();
        QCOMPARE(dialog.win.viewMesh->text(), QString("View mesh"));
        QVERIFY(!canvas.param.mesh);
        QCOMPARE(shown(canvas), bare);
    });
}

// The dialog opens on the plain start picture (alfa 0 from construction), but the sigmoid never
// reaches 0: back at step 0 the picture is computed.
void TestMorphPreview::sigmoidBackAtZeroIsComputed()
{
    // A sigmoid pace with parameter 5 and 10 slider steps. The same 5 appears in the exponent
    // below.
    writeSettings("1\n3\n5\n10\n0");
    QImage black(40, 30, QImage::Format_RGB32);
    black.fill(Qt::black);
    QImage white(40, 30, QImage::Format_RGB32);
    white.fill(Qt::white);
    setUpMorph(black, white, 1, 1);
    // The sigmoid at step 0: exp(-5) is about 0.00674, so the result is 1 - 1 / 1.00674, about
    // 0.0067.
    const double alfaAtZero = 1 - 1 / (std::exp(-5.0) + 1);
    runPreview(&VelantWindow::morphSrcToDst, [&](viewMorph &dialog) {
        scrollingViewMorph &canvas = *dialog.win.scrollImg;
        QCOMPARE(shown(canvas), asShown(black));
        // The slider must leave 0 first: setting the value it already has sends no signal, and
        // nothing would be computed.
        dialog.win.slider->setValue(3);
        dialog.win.slider->setValue(0);
        QCOMPARE(canvas.param.alfa, alfaAtZero);
        QCOMPARE(shown(canvas), engineResult(true, alfaAtZero));
        // White enters with a weight of 0.0067, and 255 * 0.0067 is about 1.7, shown as 2. Both
        // pictures are plain, so the warp does not affect the value, and the test can tell this
        // picture from the pure black one shown at opening.
        QCOMPARE(shown(canvas).pixel(20, 15), qRgb(2, 2, 2));
    });
}

void TestMorphPreview::resizeRule_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("scrollView");
    QTest::addColumn<QPoint>("slider");
    QTest::addColumn<QPoint>("viewMesh");
    QTest::addColumn<QPoint>("ok");
    // The design's rule in all but the player's row of 30 at the bottom.
    QTest::newRow("minimum") << QSize(320, 70) << QRect(0, 0, 320, 0) << QPoint(10, 5)
                             << QPoint(160, 7) << QPoint(240, 7);
    // Traced for 501 x 430: the controls take the lowest 70 pixels, leaving 430 - 70 = 360 to the
    // picture. The slider starts 5 below that at 365 and the buttons 7 below at 367. "View mesh"
    // begins at half the width, 501 / 2 = 250 in whole pixels, and Ok 80 from the right edge at
    // 421. At the minimum height of 70 the picture's area shrinks to 0.
    QTest::newRow("larger") << QSize(501, 430) << QRect(0, 0, 501, 360) << QPoint(10, 365)
                            << QPoint(250, 367) << QPoint(421, 367);
}

void TestMorphPreview::resizeRule()
{
    QFETCH(QSize, size);
    QFETCH(QRect, scrollView);
    QFETCH(QPoint, slider);
    QFETCH(QPoint, viewMesh);
    QFETCH(QPoint, ok);
    setUpMorph(noise(1, 60, 40), noise(2, 60, 40), 1, 1);
    runPreview(&VelantWindow::morphSrcToDst, [&](viewMorph &dialog) {
        // The layout is tested on a window that is really on screen, so it is shown and waited for
        // before the resize. The window system may apply the new size later, which is why the size
        // is polled before any geometry is read.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.resize(size);
        QTRY_COMPARE(dialog.size(), size);
        QCOMPARE(dialog.win.scrollView->geometry(), scrollView);
        QCOMPARE(dialog.win.slider->geometry(), QRect(slider, QSize(140, 30)));
        QCOMPARE(dialog.win.viewMesh->geometry(), QRect(viewMesh, QSize(70, 25)));
        QCOMPARE(dialog.win.OkButton->geometry(), QRect(ok, QSize(70, 25)));
        // The player's row lies under the buttons, within the dialog.
        QCOMPARE(dialog.win.playButton->y(), size.height() - 31);
        QVERIFY(dialog.win.playButton->geometry().top() > ok.y() + 25);
        QVERIFY(dialog.win.position->geometry().right() < size.width());
        dialog.hide();
    });
}

void TestMorphPreview::largePicturesAreScaled_data()
{
    QTest::addColumn<int>("extraWidth");
    QTest::addColumn<int>("extraHeight");
    // The excess is what the picture has beyond the room the screen leaves. The rows vary which
    // side needs the stronger reduction. On a 1920 x 1080 screen the room is 1900 x 950: "far
    // wider" gives 1900 / 4900 = 0.39 against 950 / 980 = 0.97, so the width decides. With equal
    // excess the height decides, 0.97 against 1900 / 1930 = 0.98.
    QTest::newRow("taller excess") << 20 << 30;
    QTest::newRow("far wider") << 3000 << 30;
    QTest::newRow("far taller") << 30 << 3000;
    QTest::newRow("equal excess") << 30 << 30;
}

// A picture larger than the screen allows is shown reduced, and the mesh with it.
void TestMorphPreview::largePicturesAreScaled()
{
    QFETCH(int, extraWidth);
    QFETCH(int, extraHeight);
    // The bounds are worked out from the screen the test runs on, so the test holds for any screen
    // size and the pictures are always just too large for it.
    const QSize desktop = QGuiApplication::primaryScreen()->size();
    const int okWidth = desktop.width() - 20;
    // The player's row of 30 is taken from the room the screen leaves the picture.
    const int okHeight = desktop.height() - 100 - 30;
    const int w = okWidth + extraWidth;
    const int h = okHeight + extraHeight;
    QImage black(w, h, QImage::Format_RGB32);
    black.fill(Qt::black);
    QImage white(w, h, QImage::Format_RGB32);
    white.fill(Qt::white);
    setUpMorph(black, white, 3, 3);
    runPreview(&VelantWindow::morphSrcToDst, [&](viewMorph &dialog) {
        scrollingViewMorph &canvas = *dialog.win.scrollImg;
        QCOMPARE(canvas.param.OkImageWidth, okWidth);
        QCOMPARE(canvas.param.OkImageHeight, okHeight);
        QVERIFY(canvas.param.scale);
        // The one factor that brings both sides within their bounds.
        const double s = std::min(double(okHeight) / h, double(okWidth) / w);
        QCOMPARE(canvas.m.m11(), s);
        QCOMPARE(canvas.m.m22(), s);
        // The size is taken from Qt's own transformation with the same matrix, so the rounding of
        // fractional sizes is Qt's on both sides. The widget must then take on the size of the
        // reduced pixmap.
        QCOMPARE(canvas.pic.size(), black.transformed(canvas.m).size());
        QCOMPARE(canvas.size(), canvas.pic.size());
        QVERIFY(canvas.pic.width() <= okWidth && canvas.pic.height() <= okHeight);

        dialog.win.slider->setValue(4);
        const QImage bare = shown(canvas);
        dialog.win.viewMesh->click();
        // `puntiT` stays in the coordinates of the full picture; only drawing reduces it. The
        // matrix therefore has to be applied to find the pixel: index 2 * 5 + 2 = 12 is the centre
        // point of the 5 x 5 mesh.
        const QPoint inner = canvas.m.map(canvas.dati.puntiT[2 * 5 + 2]);
        QCOMPARE(shown(canvas).pixel(inner), qRgb(0, 0, 255));
        dialog.win.viewMesh->click();
        QCOMPARE(shown(canvas), bare);
        // Shown a second time, the mesh must land on the same pixel, so hiding and showing does
        // not apply the reduction twice.
        dialog.win.viewMesh->click();
        QCOMPARE(shown(canvas).pixel(inner), qRgb(0, 0, 255));
    });
}

void TestMorphPreview::reducedStepIsTheWholePictureReduced_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("room"); // what the canvas may show unreduced
    QTest::addColumn<QImage::Format>("format");
    // The smaller of the two ratios decides. Here that is 200 / 600, one third, as the height
    // would fit as it is. The second row gives 130 / 131, barely a reduction, and the third 77 /
    // 479, about 0.161, which falls on no even pixel grid. ARGB32 rows bring in pictures with an
    // alpha channel.
    QTest::newRow("a third, by width")
        << QSize(600, 400) << QSize(200, 400) << QImage::Format_RGB32;
    QTest::newRow("nearly whole, by height")
        << QSize(257, 131) << QSize(300, 130) << QImage::Format_RGB32;
    QTest::newRow("odd factor, by height")
        << QSize(641, 479) << QSize(640, 77) << QImage::Format_ARGB32;
    QTest::newRow("a half, by width") << QSize(500, 300) << QSize(250, 300) << QImage::Format_RGB32;
    QTest::newRow("a tenth of a narrow strip")
        << QSize(1203, 41) << QSize(120, 40) << QImage::Format_ARGB32;
}

// A reduced preview computes only the pixels it shows; what it shows is, pixel for pixel, the
// whole step's picture reduced as the preview always reduced it, at the ends and in between,
// either way.
void TestMorphPreview::reducedStepIsTheWholePictureReduced()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, room);
    QFETCH(QImage::Format, format);
    const int w = picture.width();
    const int h = picture.height();
    QRandomGenerator random(w + h);
    const QImage src = fixtures::noisePicture(random, w, h).convertToFormat(format);
    const QImage dst = fixtures::noisePicture(random, w, h).convertToFormat(format);
    // The same third of a cell as in setUpMorph: 4 inner points make 5 cells across, hence w / 15,
    // and 3 make 4 cells down, hence h / 12.
    const MeshPoints srcMesh = fixtures::jitteredGrid(random, w, h, 4, 3, w / 15, h / 12);
    const MeshPoints dstMesh = fixtures::jitteredGrid(random, w, h, 4, 3, w / 15, h / 12);
    for (const char *direction : {"SrcToDst", "DstToSrc"}) {
        scrollingViewMorph canvas(srcMesh, dstMesh, 4, 3, src, dst, "blue", false, nullptr,
                                  direction);
        // The bounds the canvas got at construction are replaced by the row's, so the test does
        // not depend on the screen. They take effect with the next morph(), so they must be set
        // before it.
        canvas.param.OkImageWidth = room.width();
        canvas.param.OkImageHeight = room.height();
        const bool forward = QByteArray(direction) == "SrcToDst";
        // The last step returns from the end to the middle, so anything the canvas keeps from
        // showing an end picture must not leak into a computed one.
        for (int step : {0, 3, 5, 10, 7}) {
            canvas.setAlfa(step, 10);
            canvas.morph();
            QVERIFY(canvas.param.scale);
            QImage whole;
            MeshPoints intermediate;
            // The engine runs at full size for every step. Its picture is the reference only in
            // between, but its intermediate mesh is compared at the ends as well.
            QVERIFY(morphPicture(
                pairMorphInput(src, dst, srcMesh, dstMesh, 4, 3,
                               forward ? MorphDirection::SrcToDst : MorphDirection::DstToSrc,
                               canvas.param.alfa),
                whole, intermediate));
            // The ends show the pictures themselves, here with their alpha channel.
            const QImage &unreduced = step == 0 ? (forward ? src : dst)
                : step == 10                    ? (forward ? dst : src)
                                                : whole;
            // The reference goes through a pixmap and the canvas's own matrix, so even the choice
            // of source pixel for each shown one has to agree.
            const QImage reduced
                = QPixmap::fromImage(unreduced).transformed(canvas.m).toImage().convertToFormat(
                    QImage::Format_RGB32);
            QVERIFY(reduced.width() <= room.width() || reduced.height() <= room.height());
            QCOMPARE(shown(canvas), reduced);
            QCOMPARE(canvas.dati.puntiT, intermediate);
        }
    }
}

void TestMorphPreview::smoothPicturesInThePreview_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("room");
    QTest::addColumn<bool>("smooth");
    // 90 x 70 fits into 400 x 400, so this row renders at full size; the others are reduced by one
    // third or by 77 / 479. The last row repeats the second with the preference off.
    QTest::newRow("whole, smooth") << QSize(90, 70) << QSize(400, 400) << true;
    QTest::newRow("a third, smooth") << QSize(600, 400) << QSize(200, 400) << true;
    QTest::newRow("odd factor, smooth") << QSize(641, 479) << QSize(640, 77) << true;
    QTest::newRow("a third, smooth pictures off") << QSize(600, 400) << QSize(200, 400) << false;
}

// With "Smooth pictures" on, each step is the smooth rendering at the size shown, from the
// pictures reduced once; off, it is the exact engine's, reduced as the preview always did.
void TestMorphPreview::smoothPicturesInThePreview()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, room);
    QFETCH(bool, smooth);
    // Stored before the canvas is built, so the canvas works under one setting from its first
    // picture to its last.
    QVERIFY(Preferences::setSmoothPictures(smooth));
    const int w = picture.width();
    const int h = picture.height();
    QRandomGenerator random(w * h);
    const QImage src = fixtures::noisePicture(random, w, h).convertToFormat(QImage::Format_RGB32);
    const QImage dst = fixtures::noisePicture(random, w, h).convertToFormat(QImage::Format_RGB32);
    const MeshPoints srcMesh = fixtures::jitteredGrid(random, w, h, 4, 3, w / 15, h / 12);
    const MeshPoints dstMesh = fixtures::jitteredGrid(random, w, h, 4, 3, w / 15, h / 12);
    for (const char *direction : {"SrcToDst", "DstToSrc"}) {
        scrollingViewMorph canvas(srcMesh, dstMesh, 4, 3, src, dst, "blue", false, nullptr,
                                  direction);
        canvas.param.OkImageWidth = room.width();
        canvas.param.OkImageHeight = room.height();
        const MorphDirection way = QByteArray(direction) == "SrcToDst" ? MorphDirection::SrcToDst
                                                                       : MorphDirection::DstToSrc;
        for (int step : {0, 3, 5, 10}) {
            canvas.setAlfa(step, 10);
            canvas.morph();
            const MorphInput input
                = pairMorphInput(src, dst, srcMesh, dstMesh, 4, 3, way, canvas.param.alfa);
            QImage expected;
            MeshPoints intermediate;
            // Needed with smooth pictures too: the picture is then replaced by the smooth
            // rendering below, but the mesh compared at the end of the loop comes from here.
            QVERIFY(morphPicture(input, expected, intermediate));
            if (smooth) {
                // The size is read from what the canvas shows, so the reference is rendered for
                // exactly those pixels. The ends get no exception here: steps 0 and 10 are also
                // held to the smooth rendering.
                const QSize size = shown(canvas).size();
                const SmoothMorph morph(input, size);
                QVERIFY(morph.render(canvas.param.alfa, expected));
                QVERIFY(size.width() <= room.width() || size.height() <= room.height());
            } else {
                const bool forward = way == MorphDirection::SrcToDst;
                const QImage unreduced = step == 0 ? (forward ? src : dst)
                    : step == 10                   ? (forward ? dst : src)
                                                   : expected;
                expected = QPixmap::fromImage(unreduced).transformed(canvas.m).toImage();
            }
            QCOMPARE(shown(canvas), asShown(expected));
            QCOMPARE(canvas.dati.puntiT, intermediate);
        }
    }
}

void TestMorphPreview::kindsInThePreview_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSize>("room");
    QTest::addColumn<bool>("smooth");
    for (const MorphKind kind : {MorphKind::WarpStart, MorphKind::Dissolve, MorphKind::WarpEnd}) {
        const QString name = morphKindTitle(kind);
        // Three rows for each of the three kinds. A room of 50 forces the 90-pixel picture down to
        // 50 / 90, about 0.56, and a room of 400 leaves it whole. The kind travels as an int and
        // is cast back in the test.
        QTest::addRow("%s, whole", qPrintable(name)) << int(kind) << QSize(400, 400) << false;
        QTest::addRow("%s, reduced", qPrintable(name)) << int(kind) << QSize(50, 400) << false;
        QTest::addRow("%s, smooth", qPrintable(name)) << int(kind) << QSize(50, 400) << true;
    }
}

// The kind of morph of velant.conf reaches every route of the preview: each step shows the
// engine's picture at the kind's weights of that step, and the mesh drawn is the one the shape
// gives ("Dissolve only" keeps the start mesh).
void TestMorphPreview::kindsInThePreview()
{
    QFETCH(int, kind);
    QFETCH(QSize, room);
    QFETCH(bool, smooth);
    QVERIFY(Preferences::setSmoothPictures(smooth));
    MorphTiming timing;
    timing.kind = MorphKind(kind);
    // Saved before the canvas exists, so the steps set below are weighted by this kind. The pace
    // stays at its default, which is linear, so a step's share is simply step / 10.
    QVERIFY(saveMorphTiming(timing));
    const int w = 90, h = 70;
    QRandomGenerator random(23);
    const QImage src = fixtures::noisePicture(random, w, h).convertToFormat(QImage::Format_RGB32);
    const QImage dst = fixtures::noisePicture(random, w, h).convertToFormat(QImage::Format_RGB32);
    const MeshPoints srcMesh = fixtures::jitteredGrid(random, w, h, 4, 3, 6, 6);
    const MeshPoints dstMesh = fixtures::jitteredGrid(random, w, h, 4, 3, 6, 6);
    scrollingViewMorph canvas(srcMesh, dstMesh, 4, 3, src, dst, "blue", false, nullptr, "SrcToDst");
    canvas.param.OkImageWidth = room.width();
    canvas.param.OkImageHeight = room.height();
    for (int step : {0, 4, 10}) {
        canvas.setAlfa(step, 10);
        canvas.morph();
        const double share = step / 10.0;
        // Shape moves the mesh and colour blends the pictures. At step 4 the share is 0.4, giving
        // shape 0.4 and colour 0 for WarpStart, shape 0.4 and colour 1 for WarpEnd, and shape 0
        // and colour 0.4 for Dissolve.
        const MorphWeights weights = timing.kind == MorphKind::WarpStart ? MorphWeights {share, 0}
            : timing.kind == MorphKind::WarpEnd                          ? MorphWeights {share, 1}
                                                                         : MorphWeights {0, share};
        QCOMPARE(canvas.param.alfa, weights.shape);
        QCOMPARE(canvas.param.colourAlfa, weights.colour);
        MorphInput input
            = pairMorphInput(src, dst, srcMesh, dstMesh, 4, 3, MorphDirection::SrcToDst);
        // The input was paired without a weight; this puts in the kind's two weights. It has to
        // come before both the exact engine and the smooth one, which read the same input.
        timeInput(input, timing.kind, weights);
        QImage expected;
        MeshPoints intermediate;
        QVERIFY(morphPicture(input, expected, intermediate));
        const QSize size = shown(canvas).size();
        // Makes sure a row meant to be reduced really is: with a room of 50 the shown width must
        // be below 90.
        QVERIFY(smooth || room.width() > w || size.width() < w);
        if (smooth)
            QVERIFY(SmoothMorph(input, size).render(weights.shape, weights.colour, expected));
        else
            expected = QPixmap::fromImage(expected).transformed(canvas.m).toImage();
        QCOMPARE(shown(canvas), asShown(expected));
        QCOMPARE(canvas.dati.puntiT, timing.kind == MorphKind::Dissolve ? srcMesh : intermediate);
    }
}

// The player computes its pictures ahead at the kind's weights too: "Warp the start picture"
// plays the start picture's colours only, the mesh moving at the pace.
void TestMorphPreview::playerFollowsTheKind()
{
    MorphTiming timing;
    timing.kind = MorphKind::WarpStart;
    QVERIFY(saveMorphTiming(timing));
    // Five pictures are numbered 0 to 4, and the play shows 1 to 4. At 10 a second there are 100
    // ms between them, in which the next ones can be computed ahead.
    exportChoices(5, 10);
    setUpMorph(noise(1, 60, 40), noise(2, 60, 40), 3, 2);
    runPreview(&VelantWindow::morphSrcToDst, [&](viewMorph &dialog) {
        scrollingViewMorph &canvas = *dialog.win.scrollImg;
        QList<QImage> pictures;
        // The picture is copied while the signal is being sent, when the canvas still shows it;
        // the next one replaces it. The connection must be made before the play starts or the
        // first picture would be missed.
        connect(&dialog, &viewMorph::pictureShown, [&](int) { pictures << shown(canvas); });
        dialog.playOrPause();
        QTRY_VERIFY(!dialog.playing());
        QCOMPARE(pictures.size(), 4);
        QVERIFY(dialog.picturesComputedAhead() > 0);
        const auto &dati = fixture.window->dati;
        for (int k = 1; k <= 4; ++k) {
            MorphInput input
                = pairMorphInput(dati.src, dati.dst, dati.puntiMeshSrc, dati.puntiMeshDst, dati.v,
                                 dati.h, MorphDirection::SrcToDst, k / 4.0);
            // pairMorphInput was given the pace k / 4 as its weight. Setting the colour back to 0
            // leaves the mesh moving while the colours stay those of the start picture.
            input.colourAlfa = 0;
            QImage expected;
            MeshPoints intermediate;
            QVERIFY(morphPicture(input, expected, intermediate));
            QCOMPARE(pictures.at(k - 1), asShown(expected));
        }
        QCOMPARE(canvas.param.colourAlfa, 0.0);
        // The label names both weights once they differ.
        QCOMPARE(dialog.win.position->text(), QString("picture 5 of 5, shape 1.000, colour 0.000"));
    });
}

void TestMorphPreview::logoAtItsCorner_data()
{
    QTest::addColumn<QString>("logoLine"); // %1: the logo's path
    QTest::addColumn<QPoint>("corner"); // (-1, -1): no logo
    QTest::newRow("upper left") << "1 %1 1" << QPoint(5, 5);
    // The logo keeps 5 pixels from the edges. In a canvas of 200 x 100 with a logo of 32 x 32 the
    // right-hand corners start at 200 - 32 - 5 = 163 and the lower ones at 100 - 32 - 5 = 63.
    QTest::newRow("upper right") << "1 %1 2" << QPoint(163, 5);
    QTest::newRow("lower left") << "1 %1 3" << QPoint(5, 63);
    QTest::newRow("lower right") << "1 %1 4" << QPoint(163, 63);
    QTest::newRow("position from a hand-edited file") << "1 %1 9" << QPoint(-1, -1);
    QTest::newRow("logo switched off") << "0 %1 4" << QPoint(-1, -1);
    QTest::newRow("logo file missing") << "1 %1.missing 4" << QPoint(-1, -1);
}

void TestMorphPreview::logoAtItsCorner()
{
    QFETCH(QString, logoLine);
    QFETCH(QPoint, corner);
    QImage logo(32, 32, QImage::Format_RGB32);
    logo.fill(Qt::red);
    const QString logoPath = fixture.dir->filePath("logo.bmp");
    QVERIFY(logo.save(logoPath, "BMP"));
    // A linear pace and 10 steps, then the logo's line: a switch, the path and the corner from 1
    // to 4.
    writeSettings("1\n1\n10\n" + logoLine.arg(logoPath).toLocal8Bit() + "\n");

    QImage grey(200, 100, QImage::Format_RGB32);
    grey.fill(Qt::gray);
    // With no inner lines the grid has only its corner points, and both pictures are the same
    // grey. Red can therefore come only from the logo.
    const MeshPoints grid = fixtures::regularGrid(200, 100, 0, 0);
    scrollingViewMorph canvas(grid, grid, 0, 0, grey, grey, "blue", true, nullptr, "SrcToDst");
    QCOMPARE(canvas.size(), QSize(200, 100));
    // The widget is painted as the user would see it, whereas shown() reads just the pixmap the
    // canvas holds.
    const QImage painted = canvas.grab().toImage();
    const QRgb red = qRgb(255, 0, 0);
    int redPixels = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            redPixels += painted.pixel(x, y) == red;
    if (corner.x() < 0) {
        // The test must end here when no logo is expected, because (-1, -1) is not a pixel that
        // can be read.
        QCOMPARE(redPixels, 0);
        return;
    }
    // The count shows that the logo is painted whole, unscaled and once; the two opposite corners
    // then fix its place.
    QCOMPARE(redPixels, 32 * 32);
    QCOMPARE(painted.pixel(corner), red);
    QCOMPARE(painted.pixel(corner + QPoint(31, 31)), red);
    QVERIFY(painted.pixel(corner - QPoint(1, 1)) != red);
}

// Play shows pictures 1 ... N - 1 of the export's N in turn at the pace of k / (N - 1), the
// slider following by its own steps, and stops on the end picture; Play again starts over.
void TestMorphPreview::playsTheExportsPicturesAndStops()
{
    writeSettings("1\n3\n6\n8\n0"); // a sigmoid pace, 8 slider steps
    exportChoices(5, 50);
    setUpMorph(noise(1, 60, 40), noise(2, 60, 40), 3, 2);
    runPreview(&VelantWindow::morphSrcToDst, [&](viewMorph &dialog) {
        scrollingViewMorph &canvas = *dialog.win.scrollImg;
        QList<int> shownPictures;
        QList<QImage> pictures;
        QList<int> sliderSteps;
        connect(&dialog, &viewMorph::pictureShown, [&](int k) {
            shownPictures << k;
            pictures << shown(canvas);
            sliderSteps << dialog.win.slider->value();
        });
        // Picture 0 is already on screen when the dialog opens, so the first play begins with 1.
        // After the play has ended, the second begins with 0, as the list at the bottom shows.
        dialog.win.playButton->click();
        QVERIFY(dialog.playing());
        QCOMPARE(dialog.win.playButton->text(), QString("&Pause"));
        QTRY_VERIFY(!dialog.playing());
        QCOMPARE(shownPictures, QList<int>({1, 2, 3, 4}));
        // Picture k of 0 to 4 corresponds to slider step k * 8 / 4, so the four pictures land on
        // whole steps. Moving the slider this way must not count as a hand on it, or the play
        // would pause.
        QCOMPARE(sliderSteps, QList<int>({2, 4, 6, 8}));
        QCOMPARE(dialog.win.playButton->text(), QString("&Play"));
        double alfa = 0;
        for (int k = 1; k <= 4; ++k) {
            // Each call receives the alfa of the picture before, starting from 0, so the loop has
            // to go through the pictures in the order they were played.
            alfa = paceAlfa(PaceSetting {3, 6}, k, 4, alfa);
            QCOMPARE(pictures.at(k - 1), engineResult(true, alfa));
        }
        QCOMPARE(dialog.win.position->text(),
                 QString("picture 5 of 5, alfa %1").arg(alfa, 0, 'f', 3));

        shownPictures.clear();
        dialog.win.playButton->click();
        QTRY_VERIFY(!dialog.playing());
        QCOMPARE(shownPictures, QList<int>({0, 1, 2, 3, 4}));
    });
}

// Loop plays there and back until paused, each end picture once at its turn.
void TestMorphPreview::loopTurnsAtBothEnds()
{
    exportChoices(3, 50);
    setUpMorph(noise(1, 40, 30), noise(2, 40, 30), 1, 1);
    runPreview(&VelantWindow::morphDstToSrc, [&](viewMorph &dialog) {
        QList<int> shownPictures;
        connect(&dialog, &viewMorph::pictureShown, [&](int k) {
            shownPictures << k;
            // Loop never stops by itself, so the ninth picture pauses it from within the signal.
            // Nine pictures cover two full rounds of 1, 2, 1, 0 and the first of a third, so both
            // ends are turned at twice.
            if (shownPictures.size() == 9)
                dialog.playOrPause();
        });
        dialog.win.loop->setChecked(true);
        dialog.playOrPause();
        QTRY_VERIFY(!dialog.playing());
        QCOMPARE(shownPictures, QList<int>({1, 2, 1, 0, 1, 2, 1, 0, 1}));
        QCOMPARE(dialog.playedPicture(), 1);
        // Without Loop the play goes on to the end and stops there.
        dialog.win.loop->setChecked(false);
        // The play was paused on picture 1 on its way up, so it resumes with 2. That is the end
        // picture, and without Loop the play stops on it.
        shownPictures.clear();
        dialog.playOrPause();
        QTRY_VERIFY(!dialog.playing());
        QCOMPARE(shownPictures, QList<int>({2}));
    });
}

void TestMorphPreview::spaceAndTheSliderPause()
{
    // 200 pictures at 5 a second last about 40 seconds, far longer than the test. When the player
    // is found stopped, it is the key or the slider that stopped it and not the end of the play.
    exportChoices(200, 5);
    setUpMorph(noise(1, 40, 30), noise(2, 40, 30), 1, 1);
    runPreview(&VelantWindow::morphSrcToDst, [&](viewMorph &dialog) {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Even on the focused OK button, Space plays and pauses, and leaves the dialog open.
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.win.OkButton->setFocus();
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::keyClick(dialog.win.OkButton, Qt::Key_Space);
        QVERIFY(dialog.playing());
        QTest::keyClick(dialog.win.OkButton, Qt::Key_Space);
        QVERIFY(!dialog.playing());
        QCOMPARE(accepted.count(), 0);
        // The hand on the slider takes over; the player goes on from the slider's step.
        dialog.playOrPause();
        QVERIFY(dialog.playing());
        // Sent by hand in place of a mouse press on the slider. The player has to pause at the
        // press, before any value changes.
        emit dialog.win.slider->sliderPressed();
        QVERIFY(!dialog.playing());
        dialog.win.slider->setValue(5);
        // Step 5 of 10 falls at 5 * 199 / 10 = 99.5, which is rounded up to picture 100.
        QCOMPARE(dialog.playedPicture(), 100); // step 5 of 10 is picture 100 of 0 ... 199
        QCOMPARE(dialog.win.position->text(), QString("step 5 of 10, alfa 0.500"));
        dialog.hide();
    });
}

void TestMorphPreview::picturesComputedAheadAreTheDirectOnes_data()
{
    QTest::addColumn<int>("extraWidth"); // beyond what the screen shows unreduced; 0: small
    QTest::addColumn<bool>("smooth");
    QTest::addColumn<bool>("mesh");
    QTest::newRow("whole") << 0 << false << false;
    QTest::newRow("whole, with the mesh") << 0 << false << true;
    QTest::newRow("reduced") << 300 << false << false;
    QTest::newRow("reduced, smooth") << 300 << true << false;
}

// While a picture is shown the next ones are computed ahead; each shown is, pixel for pixel and
// mesh for mesh, the one the canvas computes for that step directly, in the player's order.
void TestMorphPreview::picturesComputedAheadAreTheDirectOnes()
{
    QFETCH(int, extraWidth);
    QFETCH(bool, smooth);
    QFETCH(bool, mesh);
    QVERIFY(Preferences::setSmoothPictures(smooth));
    writeSettings("1\n2\n6\n8\n0"); // a sinusoidal pace
    exportChoices(6, 10);
    // The room is the screen's width less 20, so 300 pixels more than the screen is sure to be
    // reduced. Without extra width the picture is small and shown whole.
    const int w = extraWidth ? QGuiApplication::primaryScreen()->size().width() + extraWidth : 60;
    const int h = extraWidth ? 90 : 40;
    setUpMorph(noise(1, w, h), noise(2, w, h), 3, 2);
    runPreview(&VelantWindow::morphDstToSrc, [&](viewMorph &dialog) {
        scrollingViewMorph &canvas = *dialog.win.scrollImg;
        QCOMPARE(canvas.param.scale, extraWidth > 0);
        if (mesh)
            dialog.win.viewMesh->click();
        QList<int> order;
        QList<QImage> pictures;
        QList<MeshPoints> meshes;
        connect(&dialog, &viewMorph::pictureShown, [&](int k) {
            order << k;
            pictures << shown(canvas);
            meshes << canvas.dati.puntiT;
        });
        dialog.playOrPause();
        QTRY_VERIFY(!dialog.playing());
        QCOMPARE(order, QList<int>({1, 2, 3, 4, 5}));
        // Without this check the comparisons could pass with every picture computed at its turn,
        // and the pictures computed ahead would go untested.
        QVERIFY(dialog.picturesComputedAhead() > 0);
        double alfa = 0;
        for (int i = 0; i < order.size(); ++i) {
            alfa = paceAlfa(PaceSetting {2, 6}, order.at(i), 5, alfa);
            // The weight is set directly and not through setAlfa, whose steps would be the
            // slider's 8 and not the player's 5. Recomputing overwrites the canvas, which is
            // possible only because the play has ended and its pictures are stored.
            canvas.param.alfa = alfa;
            canvas.morph();
            QCOMPARE(pictures.at(i), shown(canvas));
            QCOMPARE(meshes.at(i), canvas.dati.puntiT);
            // The engine's picture has full size and no mesh, so it can be compared only in the
            // row that has neither a reduction nor a mesh.
            if (!extraWidth && !mesh)
                QCOMPARE(pictures.at(i), engineResult(false, alfa));
        }
    });
}

// Pictures computed ahead at a pace the settings no longer give are never shown: from the
// change on, every picture is the engine's at the new pace, across Loop's turns too.
void TestMorphPreview::aPaceChangedWhilePlayingShowsNoStalePicture()
{
    writeSettings("1\n1\n6\n8\n0"); // linear
    // At 25 pictures a second one is due every 40 ms. The 60 ms wait below exceeds that, so the
    // next pictures have had time to be finished under the old pace when the settings change.
    exportChoices(5, 25);
    setUpMorph(noise(1, 60, 40), noise(2, 60, 40), 3, 2);
    runPreview(&VelantWindow::morphSrcToDst, [&](viewMorph &dialog) {
        scrollingViewMorph &canvas = *dialog.win.scrollImg;
        QList<int> order;
        QList<QImage> pictures;
        int changedAfter = -1;
        connect(&dialog, &viewMorph::pictureShown, [&](int k) {
            order << k;
            pictures << shown(canvas);
            if (order.size() == 2) {
                // Time for pictures 3 and 4 to be computed ahead at the linear pace.
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
                // The change falls inside the signal for the second picture, so that picture is
                // still linear and the third is the first that must follow the sigmoid.
                writeSettings("1\n3\n6\n8\n0"); // sigmoid
                changedAfter = order.size();
            }
            if (order.size() == 9)
                dialog.playOrPause();
        });
        dialog.win.loop->setChecked(true);
        dialog.playOrPause();
        QTRY_VERIFY(!dialog.playing());
        QCOMPARE(order, QList<int>({1, 2, 3, 4, 3, 2, 1, 0, 1}));
        QCOMPARE(changedAfter, 2);
        for (int i = 0; i < order.size(); ++i) {
            // Indexes 0 and 1 were shown before the change. All later ones, including pictures 2
            // and 1 shown again on the way back, must have the new pace.
            const bool sigmoid = i >= changedAfter;
            const double alfa = paceAlfa(PaceSetting {sigmoid ? 3 : 1, 6}, order.at(i), 4, 0.0);
            // A weight of exactly 0 would show the source itself. Picture 0 comes up at index 7,
            // after the change, where the sigmoid gives a small weight above 0, so the engine's
            // picture is expected there.
            QCOMPARE(pictures.at(i),
                     alfa == 0 ? asShown(fixture.window->dati.src) : engineResult(true, alfa));
        }
    });
}

// Supplies the main function with a QApplication, which the widgets need. The moc file is included
// below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestMorphPreview)
#include "tst_morphpreview.moc"
