#include "app/velantwindow.h"
#include "mesh/meshfile.h"
#include "mesh/meshgrid.h"
#include "windowfixture.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestVelantWindow : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    // These tests hold the windows to the design's rectangles.
    void initTestCase() { useDesignMetrics(); }
    void init();
    void cleanup();

    void actions_data();
    void actions();
    void menus();
    void startsEmpty();
    void commandStates();
    void failedOpenKeepsNameAndPicture();
    void refusalLeavesThePairShown();
    void scalingThroughTheWindow();
    void windowAlready2wPlus4KeepsScaleState();
    void cleanEmptiesWindowAndForgetsLastData();
    void paintsPlaceholdersAndStrip();
    void rightButtonOpensMenuOnlyWithBothImages();
    void pictureOfAnotherSize_data();
    void pictureOfAnotherSize();
    void shapedMeshComesBack_data();
    void shapedMeshComesBack();
    void rememberedFitIsCheckedFirst_data();
    void rememberedFitIsCheckedFirst();
    void restoreNeverWaitsOnAFifo();
    void cleanAsksBeforeDroppingShapedMesh();
    void statusReturnsToTheState();

private:
    QPoint onSource(const QPoint &p) const { return p + QPoint(0, window->win.menuBar->height()); }
    // Drags point `point` of the source mesh by `by`, as the user would.
    void dragSourcePoint(int point, const QPoint &by)
    {
        const QPoint from = window->getPuntiMeshSrc().at(point);
        QTest::mousePress(window.get(), Qt::LeftButton, {}, onSource(from));
        QTest::mouseMove(window.get(), onSource(from + by));
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, onSource(from + by));
    }
    // The window as the user sees it, after the repaint that sets the command state.
    void settle() { window->repaint(); }
    QString status() const { return window->win.status->currentMessage(); }
    QStringList enabledOfSixteen() const;
    void open(void (VelantWindow::*command)(), const QString &answer)
    {
        prompts->fileAnswers << answer;
        (window.get()->*command)();
        settle();
    }
};

void TestVelantWindow::init()
{
    start();
}

void TestVelantWindow::cleanup()
{
    finish();
}

QStringList TestVelantWindow::enabledOfSixteen() const
{
    const auto &r = window->rightClickMenu;
    QStringList on;
    for (QAction *a :
         {r.meshSetAction, r.meshAddHLineAction, r.meshAddVLineAction, window->meshSaveAction,
          window->meshLoadAction, window->meshColorAction, r.meshImg1Action, r.meshImg2Action,
          r.morphMorphSDAction, r.morphMorphDSAction, r.morphSaveSnapshotsSDAction,
          r.morphSaveSnapshotsDSAction, r.morphAviSDAction, r.morphAviDSAction, r.morphAviSDSAction,
          r.morphAviDSDAction})
        if (a->isEnabled())
            on << a->objectName();
    return on;
}

void TestVelantWindow::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<bool>("enabled");

    auto row = [](const char *name, const char *text, const char *description, QKeySequence key,
                  bool enabled) {
        QTest::newRow(name) << name << text << description << key << enabled;
    };
    const QKeySequence none;
    row("fileImg1Action", "&Source", "Open source image", QKeySequence("Ctrl+S"), true);
    row("fileImg2Action", "&Destination", "Open destination image", QKeySequence("Ctrl+D"), true);
    row("fileCleanAction", "Clean", "Clean the widget", none, true);
    row("fileOptionsAction", "Options", "Settings", none, true);
    row("fileQuitAction", "&Quit", "Quit program", QKeySequence("Ctrl+Q"), true);
    row("meshSetAction", "&Set mesh",
        "Choose the number of horizontal and vertical lines of the mesh", QKeySequence("Alt+S"),
        false);
    row("meshAddHLineAction", "&Horizontal", "Add an horizontal line in the mesh",
        QKeySequence("Alt+R"), false);
    row("meshAddVLineAction", "&Vertical", "Add a vertical line in the mesh", QKeySequence("Alt+C"),
        false);
    row("meshLoadAction", "Load mesh", "Load a mesh", QKeySequence("F3"), false);
    row("meshSaveAction", "Save mesh", "Save the mesh", QKeySequence("F2"), false);
    row("meshColorAction", "Change mesh's color", "Change the color of the mesh", none, false);
    row("meshImg1Action", "Source", "Open and modify the mesh of souce image",
        QKeySequence("Alt+1"), false);
    row("meshImg2Action", "Destination", "Open and modify the mesh of the destination image",
        QKeySequence("Alt+2"), false);
    row("morphMorphSDAction", "Source -> destination",
        "Preview morphing process from source to destination image", QKeySequence("Ctrl+Alt+S"),
        false);
    row("morphMorphDSAction", "Destination -> source",
        "Preview morphing process from destination to source image", QKeySequence("Ctrl+Alt+D"),
        false);
    row("morphSaveSnapshotsSDAction", "Source -> destination",
        "Save snapshots of morphing process from source to destination image", none, false);
    row("morphSaveSnapshotsDSAction", "Destination -> source",
        "Save snapshots of morphing process from destination to source image", none, false);
    row("morphAviSDAction", "Source -> destination",
        "Create an AVI file from source to destination image", none, false);
    row("morphAviDSAction", "Destination -> source",
        "Create an AVI file from destination to source image", none, false);
    row("morphAviSDSAction", "Src -> dst -> src",
        "Create an AVI file: source -> destination -> source", none, false);
    row("morphAviDSDAction", "Dst -> src -> dst",
        "Create an AVI file: destination -> source ->destination", none, false);
    row("helpAction", "View help", "View Velant's documentation", QKeySequence("F1"), true);
    row("aboutAction", "About Velant", "View informations about this program", none, true);
}

void TestVelantWindow::actions()
{
    QFETCH(QString, name);
    auto *action = window->findChild<QAction *>(name);
    QVERIFY(action);
    QTEST(action->text(), "text");
    QTEST(action->statusTip(), "description");
    QTEST(action->shortcut(), "key");
    QTEST(action->isEnabled(), "enabled");
}

static QStringList entries(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

static QMenu *submenuOf(const QMenu *menu, const QString &text)
{
    for (const QAction *a : menu->actions())
        if (a->text() == text)
            return a->menu();
    return nullptr;
}

void TestVelantWindow::menus()
{
    const auto &m = window->menu;
    QStringList bar;
    for (const QAction *a : window->win.menuBar->actions())
        bar << a->text();
    QCOMPARE(bar, QStringList({"&File", "M&esh", "&Morph", "&Help"}));
    QCOMPARE(entries(m.fileMenu),
             QStringList({"Open images", "Clean", "-", "Options", "-", "Open project...",
                          "Recent projects", "Save project", "Save project as...", "-", "&Quit"}));
    QCOMPARE(entries(m.meshMenu),
             QStringList({"&Set mesh", "Add a line", "Delete a line", "Match points",
                          "Fit the mesh to the pairs", "Fit the mesh automatically", "Find faces",
                          "Fit the mesh to the faces", "-", "Load mesh", "Save mesh", "-",
                          "Change mesh's color", "Real image size window", "-", "Undo", "Redo"}));
    QCOMPARE(entries(m.morphMenu),
             QStringList({"Preview morphing", "Save morphing's snapshots", "Make an AVI file",
                          "Export movie..."}));
    QCOMPARE(entries(m.helpMenu), QStringList({"View help", "About Velant"}));
    QCOMPARE(entries(m.contextMenu),
             QStringList({"Change Image", "-", "&Set mesh", "Add a line", "Delete a line",
                          "Match points", "Fit the mesh to the pairs", "Fit the mesh automatically",
                          "Find faces", "Fit the mesh to the faces", "Real image size window", "-",
                          "Preview morphing", "Save morphing's snapshots", "Make an AVI file", "-",
                          "Undo", "Redo"}));

    // The right-button menu and the menu bar show the very same submenus.
    const QList<std::tuple<QMenu *, QString, QString, QStringList>> shared {
        {m.fileMenu, "Open images", "Change Image", {"&Source", "&Destination"}},
        {m.meshMenu, "Add a line", "Add a line", {"&Horizontal", "&Vertical"}},
        {m.meshMenu, "Delete a line", "Delete a line", {"&Horizontal", "&Vertical"}},
        {m.meshMenu, "Real image size window", "Real image size window", {"Source", "Destination"}},
        {m.morphMenu,
         "Preview morphing",
         "Preview morphing",
         {"Source -> destination", "Destination -> source"}},
        {m.morphMenu,
         "Save morphing's snapshots",
         "Save morphing's snapshots",
         {"Source -> destination", "Destination -> source"}},
        {m.morphMenu,
         "Make an AVI file",
         "Make an AVI file",
         {"Source -> destination", "Destination -> source", "Src -> dst -> src",
          "Dst -> src -> dst"}}};
    for (const auto &[barMenu, barText, contextText, items] : shared) {
        QMenu *fromBar = submenuOf(barMenu, barText);
        QVERIFY2(fromBar, qPrintable(barText));
        QCOMPARE(submenuOf(m.contextMenu, contextText), fromBar);
        QCOMPARE(entries(fromBar), items);
    }
    // Greyed in one, greyed in both.
    QMenu *previews = submenuOf(m.contextMenu, "Preview morphing");
    QVERIFY(!previews->actions().first()->isEnabled());
    QCOMPARE(previews->actions().first(), window->rightClickMenu.morphMorphSDAction);
}

void TestVelantWindow::startsEmpty()
{
    QCOMPARE(window->size(), QSize(550, 300));
    QCOMPARE(status(), QString("Please choose two images"));
    QCOMPARE(window->win.status->height(), window->fontMetrics().height() + 4);
    QCOMPARE(window->win.status->geometry().bottom(), 299);
    QCOMPARE(window->win.menuBar->geometry().top(), 0);
    QCOMPARE(window->win.menuBar->width(), 550);
    QCOMPARE(window->getGridColor(), QString("blue"));
    QCOMPARE(window->getSelectedGridColor(), QString("yellow"));
    const QSize desktop(window->param.screenW, window->param.screenH);
    QCOMPARE(window->param.OkImageWidth, desktop.width() / 2 - 50);
    QCOMPARE(window->param.OkImageHeight, desktop.height() - 110);
    QCOMPARE(window->pos(),
             QPoint((desktop.width() - 550 - 8) / 2, (desktop.height() - 300 - 50) / 2));
    QVERIFY(enabledOfSixteen().isEmpty());
}

void TestVelantWindow::commandStates()
{
    const QString red = picture("red.bmp", QSize(40, 30), Qt::red);
    const QString blue = picture("blue.bmp", QSize(40, 30), Qt::blue);
    const QString big = picture("big.bmp", QSize(41, 30), Qt::green);

    open(&VelantWindow::open1, red);
    QCOMPARE(status(), QString("Loaded source image. Choose destination one"));
    // Every format the toolkit reads is offered, BMP first, in capitals too.
    QVERIFY2(prompts->lastFilter.startsWith("Images (*.bmp *."), qPrintable(prompts->lastFilter));
    for (const char *pattern : {" *.png", " *.jpg", " *.jpeg", " *.JPG", " *.PNG"})
        QVERIFY2(prompts->lastFilter.contains(pattern), pattern);
    QVERIFY(enabledOfSixteen().isEmpty());

    // The partner's dialog starts in the folder of the picture already open.
    prompts->choiceAnswers.push_back(3); // keep the picture of another size as it is
    open(&VelantWindow::open2, big);
    QCOMPARE(prompts->lastDir, QFileInfo(red).path());
    QCOMPARE(status(), QString("Loaded destination image. Choose source one"));
    QVERIFY(enabledOfSixteen().isEmpty());

    open(&VelantWindow::open2, blue);
    QCOMPARE(status(), QString("It is now possible to set the mesh"));
    QCOMPARE(enabledOfSixteen(), QStringList({"meshSetAction", "meshLoadAction"}));
    QCOMPARE(window->param.srcName, red);
    QCOMPARE(window->param.dstName, blue);

    // A mesh switched on by a command stays on through repaints, and the preview actions with it.
    window->dati.v = 2;
    window->enableMenuCommands();
    settle();
    QCOMPARE(enabledOfSixteen().size(), 12);
    QVERIFY(window->rightClickMenu.meshAddHLineAction->isEnabled());
    // Lines are inserted on reduced pictures too.
    window->param.isScaled = true;
    window->disableMenuCommands();
    window->enableMenuCommands();
    QVERIFY(window->rightClickMenu.meshAddHLineAction->isEnabled());
    QVERIFY(window->rightClickMenu.meshAddVLineAction->isEnabled());
    window->param.isScaled = false;

    // Opening a picture drops the mesh: back to Pair, no mesh.
    open(&VelantWindow::open1, red);
    QCOMPARE(window->getHorLines() + window->getVerLines(), 0);
    QCOMPARE(enabledOfSixteen(), QStringList({"meshSetAction", "meshLoadAction"}));

    window->clean();
    settle();
    QVERIFY(enabledOfSixteen().isEmpty());
    QCOMPARE(status(), QString("Please choose two images"));
}

void TestVelantWindow::failedOpenKeepsNameAndPicture()
{
    const QString red = picture("red.bmp", QSize(40, 30), Qt::red);
    open(&VelantWindow::open1, red);
    const QSize size = window->size();

    prompts->fileAnswers << QString();
    window->open1();
    QCOMPARE(status(), QString("Please choose a file!"));
    QCOMPARE(window->param.srcName, red);

    QFile junk(dir->filePath("junk.bmp"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    prompts->fileAnswers << junk.fileName();
    window->open1();
    const QString unreadable
        = "Please choose another file! " + junk.fileName() + " cannot be read as a picture.";
    QCOMPARE(status(), unreadable);
    QCOMPARE(window->param.srcName, red);
    QCOMPARE(window->getSrcImage().pixel(0, 0), QColor(Qt::red).rgb());
    QCOMPARE(window->size(), size);
    // The repaints that follow leave the refusal in view.
    settle();
    QCOMPARE(status(), unreadable);

    // A picture whose header claims more than the memory could hold says so, and is not read.
    const QString huge = QFINDTESTDATA("data/huge.png"); // 1000000 x 1000000, 1 row
    prompts->fileAnswers << huge;
    window->open1();
    settle();
    QCOMPARE(status(),
             "Please choose another file! " + huge
                 + " is 1000000 x 1000000 pixels, too large for the memory available.");
    QCOMPARE(window->param.srcName, red);

    // The next message of a command replaces the refusal; so does a picture that loads.
    open(&VelantWindow::open2, picture("blue.bmp", QSize(40, 30), Qt::blue));
    QCOMPARE(status(), QString("It is now possible to set the mesh"));
}

// With a pair shown, a picture that cannot be read is refused in the status bar and the pair
// stays as it was, whichever side it was meant for.
void TestVelantWindow::refusalLeavesThePairShown()
{
    const QString red = picture("red.bmp", QSize(40, 30), Qt::red);
    const QString blue = picture("blue.bmp", QSize(40, 30), Qt::blue);
    open(&VelantWindow::open1, red);
    open(&VelantWindow::open2, blue);
    QCOMPARE(status(), QString("It is now possible to set the mesh"));
    const QString absent = dir->filePath("absent.bmp");
    for (void (VelantWindow::*command)() : {&VelantWindow::open1, &VelantWindow::open2}) {
        open(command, absent);
        QCOMPARE(status(),
                 "Please choose another file! " + absent + " cannot be read as a picture.");
        QCOMPARE(window->param.srcName, red);
        QCOMPARE(window->param.dstName, blue);
        QCOMPARE(window->getSrcImage().pixel(0, 0), QColor(Qt::red).rgb());
        QCOMPARE(window->getDstImage().pixel(0, 0), QColor(Qt::blue).rgb());
        QVERIFY(window->rightClickMenu.meshSetAction->isEnabled());
    }
}

void TestVelantWindow::scalingThroughTheWindow()
{
    window->param.OkImageWidth = 462;
    window->param.OkImageHeight = 658;
    open(&VelantWindow::open1, picture("wide.bmp", QSize(1000, 500), Qt::red));
    QVERIFY(window->param.isScaled);
    QCOMPARE(window->param.scala, 0.462);
    QCOMPARE(window->pixs.size(), QSize(462, 231));
    const int bars = window->win.menuBar->height() + window->win.status->height();
    QCOMPARE(window->size(), QSize(928, bars + 231));
    QCOMPARE(
        window->win.status->geometry(),
        QRect(0, bars + 231 - window->win.status->height(), 928, window->win.status->height()));
    QCOMPARE(window->win.menuBar->width(), 928);

    // The partner is shown reduced by the same scale.
    open(&VelantWindow::open2, picture("wide2.bmp", QSize(1000, 500), Qt::blue));
    QCOMPARE(window->pixd.size(), QSize(462, 231));
    QCOMPARE(window->size(), QSize(928, bars + 231));

    // A small picture afterwards, kept at its own size: full size again, and the narrowest window.
    prompts->choiceAnswers.push_back(3);
    open(&VelantWindow::open1, picture("small.bmp", QSize(70, 20), Qt::red));
    QVERIFY(!window->param.isScaled);
    QCOMPARE(window->size(), QSize(150, bars + 20));
}

void TestVelantWindow::windowAlready2wPlus4KeepsScaleState()
{
    window->param.OkImageWidth = 462;
    window->param.OkImageHeight = 658;
    // 550 = 2 x 273 + 4: the window keeps its size and height.
    open(&VelantWindow::open1, picture("a.bmp", QSize(273, 100), Qt::red));
    QCOMPARE(window->size(), QSize(550, 300));
    QVERIFY(!window->param.isScaled);

    // A reduced first picture, then a partner exactly as wide as the window's halves: the
    // reduction stays in force although this picture would fit.
    open(&VelantWindow::open1, picture("wide.bmp", QSize(1000, 500), Qt::red));
    const QSize scaledWindow = window->size();
    prompts->choiceAnswers.push_back(3);
    open(&VelantWindow::open2, picture("b.bmp", QSize(462, 231), Qt::blue));
    QCOMPARE(window->size(), scaledWindow);
    QVERIFY(window->param.isScaled);
    QCOMPARE(window->param.scala, 0.462);
}

void TestVelantWindow::cleanEmptiesWindowAndForgetsLastData()
{
    QFile lastData(dir->filePath("lastData.dat"));
    QVERIFY(lastData.open(QIODevice::WriteOnly));
    lastData.close();
    open(&VelantWindow::open1, picture("a.bmp", QSize(100, 80), Qt::red));
    open(&VelantWindow::open2, picture("b.bmp", QSize(100, 80), Qt::blue));
    const QSize size = window->size();

    window->clean();
    QVERIFY(!QFile::exists(lastData.fileName()));
    QVERIFY(window->getSrcImage().isNull());
    QVERIFY(window->getDstImage().isNull());
    QVERIFY(window->param.lastOpen.isEmpty());
    QCOMPARE(window->size(), size);

    // A second Clean, without the file, is no error.
    window->clean();
    QCOMPARE(status(), QString("Please choose two images"));
}

void TestVelantWindow::paintsPlaceholdersAndStrip()
{
    const int M = window->win.menuBar->height();
    const int y = M + 10;
    const QColor grey("grey");

    QImage shot = window->grab().toImage();
    // Empty: two white areas with black outlines, 4 grey pixels between them.
    QCOMPARE(shot.pixelColor(100, y + 40), QColor(Qt::white));
    QCOMPARE(shot.pixelColor(272, y), QColor(Qt::black));
    for (int x = 273; x <= 276; ++x)
        QCOMPARE(shot.pixelColor(x, y), grey);
    QCOMPARE(shot.pixelColor(277, y), QColor(Qt::black));
    QCOMPARE(shot.pixelColor(400, y + 40), QColor(Qt::white));
    QCOMPARE(shot.pixelColor(549, y), QColor(Qt::black));

    // A 70-pixel source: window 150 wide, a 10-pixel strip from x = 70, the placeholder after it.
    open(&VelantWindow::open1, picture("red.bmp", QSize(70, 40), Qt::red));
    shot = window->grab().toImage();
    QCOMPARE(shot.width(), 150);
    QCOMPARE(shot.pixelColor(0, y), QColor(Qt::red));
    QCOMPARE(shot.pixelColor(69, y), QColor(Qt::red));
    for (int x = 70; x <= 79; ++x)
        QCOMPARE(shot.pixelColor(x, y), grey);
    QCOMPARE(shot.pixelColor(80, y), QColor(Qt::black));
    QCOMPARE(shot.pixelColor(110, y), QColor(Qt::white));
    QCOMPARE(shot.pixelColor(149, y), QColor(Qt::black));

    // The partner fills the right side exactly.
    open(&VelantWindow::open2, picture("blue.bmp", QSize(70, 40), Qt::blue));
    shot = window->grab().toImage();
    QCOMPARE(shot.pixelColor(79, y), grey);
    QCOMPARE(shot.pixelColor(80, y), QColor(Qt::blue));
    QCOMPARE(shot.pixelColor(149, M + 39), QColor(Qt::blue));

    // Opened from the destination side: placeholder on the left, picture on the right.
    window->clean();
    open(&VelantWindow::open2, picture("blue2.bmp", QSize(70, 40), Qt::blue));
    shot = window->grab().toImage();
    QCOMPARE(shot.pixelColor(0, y), QColor(Qt::black));
    QCOMPARE(shot.pixelColor(30, y), QColor(Qt::white));
    QCOMPARE(shot.pixelColor(69, y), QColor(Qt::black));
    QCOMPARE(shot.pixelColor(70, y), grey);
    QCOMPARE(shot.pixelColor(80, y), QColor(Qt::blue));
}

void TestVelantWindow::rightButtonOpensMenuOnlyWithBothImages()
{
    const QPoint inside(20, window->win.menuBar->height() + 20);
    bool shown = false;
    auto closeMenuSoon = [&] {
        QTimer::singleShot(0, this, [&] {
            shown = window->menu.contextMenu->isVisible();
            window->menu.contextMenu->close();
        });
    };

    open(&VelantWindow::open1, picture("a.bmp", QSize(100, 80), Qt::red));
    closeMenuSoon();
    QTest::mouseClick(window.get(), Qt::RightButton, {}, inside);
    QVERIFY(!shown);
    QCoreApplication::processEvents();

    open(&VelantWindow::open2, picture("b.bmp", QSize(100, 80), Qt::blue));
    closeMenuSoon();
    QTest::mousePress(window.get(), Qt::RightButton, {}, inside);
    QVERIFY(shown);
}

void TestVelantWindow::pictureOfAnotherSize_data()
{
    QTest::addColumn<int>("answer"); // the button: crop, pad, align the faces, keep
    // The destination's colours along its middle row, at x = 10, 60, 140 and 190; empty when the
    // destination keeps its own size.
    QTest::addColumn<QList<QColor>>("row");

    QTest::newRow("scale and crop the centre")
        << 0 << QList<QColor> {Qt::red, Qt::red, Qt::blue, Qt::blue};
    QTest::newRow("scale and pad") << 1 << QList<QColor> {Qt::black, Qt::red, Qt::blue, Qt::black};
    QTest::newRow("keep it as it is") << 3 << QList<QColor> {};
}

// A destination of another size is fitted to the source's size as asked, and the pair works from
// the fitted picture; its file stays as it was.
void TestVelantWindow::pictureOfAnotherSize()
{
    QFETCH(int, answer);
    QFETCH(QList<QColor>, row);
    open(&VelantWindow::open1, picture("wide.bmp", QSize(200, 100), Qt::white));
    // A square picture, red on the left and blue on the right.
    QImage square(100, 100, QImage::Format_RGB32);
    square.fill(Qt::blue);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 50; ++x)
            square.setPixel(x, y, qRgb(255, 0, 0));
    const QString squareName = dir->filePath("square.png");
    QVERIFY(square.save(squareName));
    prompts->choiceAnswers.push_back(answer);
    open(&VelantWindow::open2, squareName);

    QCOMPARE(prompts->questions.size(), 1);
    QVERIFY2(prompts->questions.first().contains("100 x 100")
                 && prompts->questions.first().contains("200 x 100"),
             qPrintable(prompts->questions.first()));
    QCOMPARE(prompts->questionAnswers.first().size(), 4);
    // Two plain pictures have no faces to align.
    QVERIFY(prompts->unavailableAnswers.first().contains(2));
    QCOMPARE(window->param.dstName, squareName);
    QCOMPARE(QImage(squareName).size(), QSize(100, 100));
    const QImage dst = window->getDstImage();
    if (row.isEmpty()) {
        QCOMPARE(dst.size(), QSize(100, 100));
        QCOMPARE(status(), QString("Loaded destination image. Choose source one"));
        return;
    }
    QCOMPARE(dst.size(), QSize(200, 100));
    const int xs[] = {10, 60, 140, 190};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(dst.pixelColor(xs[i], 50), row.at(i));
    QCOMPARE(status(), QString("It is now possible to set the mesh"));
    acceptMesh(2, 2);
    QVERIFY(window->rightClickMenu.morphMorphSDAction->isEnabled());
}

void TestVelantWindow::shapedMeshComesBack_data()
{
    QTest::addColumn<QSize>("dstSize");
    QTest::newRow("a pair of one size") << QSize(320, 240);
    QTest::newRow("a destination padded to the source's size") << QSize(240, 240);
}

// Drag a point, quit, start again: the same pictures with the same meshes, point for point.
void TestVelantWindow::shapedMeshComesBack()
{
    QFETCH(QSize, dstSize);
    open(&VelantWindow::open1, picture("face1.bmp", QSize(320, 240), Qt::white));
    if (dstSize != QSize(320, 240))
        prompts->choiceAnswers.push_back(1);
    open(&VelantWindow::open2, picture("face2.bmp", dstSize, Qt::gray));
    acceptMesh(4, 3);
    dragSourcePoint(7, QPoint(5, 4));
    dragSourcePoint(8, QPoint(-3, 6));
    const MeshPoints src = window->getPuntiMeshSrc();
    const MeshPoints dst = window->getPuntiMeshDst();
    QVERIFY(src != dst);
    const QImage dstImage = window->getDstImage();

    newWindow();
    QCOMPARE(window->getSrcImage().size(), QSize(320, 240));
    QCOMPARE(window->getDstImage(), dstImage);
    QCOMPARE(window->getPuntiMeshSrc(), src);
    QCOMPARE(window->getPuntiMeshDst(), dst);
    QVERIFY(window->rightClickMenu.morphMorphSDAction->isEnabled());

    // A points file that belongs to no such pair is passed over for the regular grid.
    QFile points(dir->filePath("lastData.msh"));
    QVERIFY(points.open(QIODevice::WriteOnly));
    points.write("320 240 4 3 blue\n0 0 1 1 garbage");
    points.close();
    newWindow();
    QCOMPARE(window->getVerLines(), 4);
    QCOMPARE(window->getPuntiMeshSrc().size(), 6 * 5);
    QVERIFY(window->getPuntiMeshSrc() != src);

    // Points that break the rule would come back folded: the grid instead, said once.
    MeshPair folded {window->getPuntiMeshSrc(), window->getPuntiMeshDst(), 4, 3, "blue", {}};
    folded.src[7] = folded.src[9] + QPoint(20, 0);
    QVERIFY(writeMeshFile(dir->filePath("lastData.msh"), {320, 240, folded}));
    newWindow();
    const MeshPoints grid = regularGrid(QSize(320, 240), 4, 3);
    QCOMPARE(window->getPuntiMeshSrc(), grid);
    QCOMPARE(status(), QString("The kept mesh was folded: the regular grid is shown instead"));
    newWindow();
    QCOMPARE(window->getPuntiMeshSrc(), grid);
    QCOMPARE(status(),
             QString("Click near a point of a mesh and drag it elsewhere in the image space"));
}

void TestVelantWindow::rememberedFitIsCheckedFirst_data()
{
    QTest::addColumn<QByteArray>("fitLine");
    QTest::addColumn<bool>("fitted");
    QTest::newRow("the partner's size") << QByteArray("320 240 none pad") << true;
    // Sizes the reader allows, that would cost gigabytes or are no partner's size at all.
    QTest::newRow("huge") << QByteArray("65535 65535 crop crop") << false;
    QTest::newRow("another size") << QByteArray("60000 3 none pad") << false;
}

// A remembered fit is only a number in a file: it is used when it is the partner's size, else
// passed over like stale points; the start never fits a picture to a size it did not check.
void TestVelantWindow::rememberedFitIsCheckedFirst()
{
    QFETCH(QByteArray, fitLine);
    QFETCH(bool, fitted);
    const QString src = picture("face1.bmp", QSize(320, 240), Qt::white);
    const QString dst = picture("face2.bmp", QSize(240, 240), Qt::gray);
    QFile data(dir->filePath("lastData.dat"));
    QVERIFY(data.open(QIODevice::WriteOnly));
    data.write(QFile::encodeName(src) + "\n" + QFile::encodeName(dst) + "\n4 3\nblue\nyellow\n"
               + fitLine);
    data.close();
    newWindow();
    QCOMPARE(window->getDstImage().size(), fitted ? QSize(320, 240) : QSize(240, 240));
    QVERIFY(window->getSrcImage().isNull() || window->getSrcImage().size() == QSize(320, 240));
}

// A FIFO named as a picture of the last pair, or as the points kept, is passed over at once.
void TestVelantWindow::restoreNeverWaitsOnAFifo()
{
    const QString fifo = dir->filePath("pipe.bmp");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(::mkfifo(QFile::encodeName(dir->filePath("lastData.msh")).constData(), 0600), 0);
    const QString src = picture("face1.bmp", QSize(320, 240), Qt::white);
    for (const QByteArray &names : {QFile::encodeName(fifo) + "\n" + QFile::encodeName(src),
                                    QFile::encodeName(src) + "\n" + QFile::encodeName(fifo)}) {
        QFile data(dir->filePath("lastData.dat"));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write(names + "\n4 3\nblue\nyellow\n");
        data.close();
        QElapsedTimer clock;
        clock.start();
        ::alarm(10); // a blocked open would hang the test for ever
        newWindow();
        ::alarm(0);
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(window->getSrcImage().isNull() || window->getDstImage().isNull());
    }
}

// Clean asks before it drops a shaped mesh, and a declined Clean changes nothing; a regular grid
// goes without a question.
void TestVelantWindow::cleanAsksBeforeDroppingShapedMesh()
{
    openPair();
    acceptMesh(3, 3);
    window->clean();
    QVERIFY(prompts->questions.isEmpty());
    QVERIFY(window->getSrcImage().isNull());

    openPair();
    acceptMesh(3, 3);
    dragSourcePoint(6, QPoint(4, 4));
    const MeshPoints shaped = window->getPuntiMeshSrc();
    prompts->choiceAnswers.push_back(1);
    window->clean();
    QCOMPARE(prompts->questions.size(), 1);
    QCOMPARE(prompts->questionAnswers.first(), QStringList({"Discard the mesh", "Cancel"}));
    QCOMPARE(window->getPuntiMeshSrc(), shaped);
    QVERIFY(!window->getSrcImage().isNull());
    QVERIFY(QFile::exists(dir->filePath("lastData.dat")));
    QCOMPARE(window->undoStack()->count(), 2);

    prompts->choiceAnswers.push_back(0);
    window->clean();
    QVERIFY(window->getSrcImage().isNull());
    QVERIFY(!QFile::exists(dir->filePath("lastData.dat")));
    QVERIFY(!QFile::exists(dir->filePath("lastData.msh")));
}

// A message with a time limit gives way to the state's own message on the usual colour, never to
// a blank or yellow bar; so does a cancelled choice of a picture.
void TestVelantWindow::statusReturnsToTheState()
{
    const QString dragHint("Click near a point of a mesh and drag it elsewhere in the image space");
    openPair();
    acceptMesh(3, 3);
    // A drop on the picture's outermost pixels is refused.
    const QPoint from = window->getPuntiMeshSrc().at(6);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, onSource(from));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, onSource(QPoint(0, from.y())));
    QVERIFY2(status().startsWith("Error on point 6"), qPrintable(status()));
    QCOMPARE(window->win.status->palette().color(QPalette::Window), QColor("yellow"));
    window->win.status->clearMessage(); // as its three seconds end
    QCOMPARE(status(), dragHint);
    QVERIFY(window->win.status->palette().color(QPalette::Window) != QColor("yellow"));

    open(&VelantWindow::open1, QString());
    QCOMPARE(status(), QString("Please choose a file!"));
    window->win.status->clearMessage();
    settle();
    QCOMPARE(status(), dragHint);
}

QTEST_MAIN(TestVelantWindow)
#include "tst_velantwindow.moc"
