/*
 * Starts the built renderer as a child process on small pictures and meshes, and compares what it
 * writes, its exit status and its standard error with the engine called in-process or with a
 * table's text. init() fills a new temporary folder before each row, so tests can reuse names such
 * as src.bmp and pair.msh without sharing files. The usual path is render(), which waits for the
 * program and gathers its output, and then engineResult() for the picture to expect. Tests that
 * signal a running job start their own QProcess instead, and compare listings from contentsOf()
 * taken before and after.
 */
#include "common/imagefiles.h"
#include "externaltool.h"
#include "mesh/meshfile.h"
#include "mesh/meshfit.h"
#include "mesh/meshgrid.h"
#include "mesh/meshrules.h"
#include "mesh/projectfile.h"
#include "meshfixtures.h"
#include "morph/morphengine.h"
#include "morph/smoothmorph.h"
#include "series/snapshotseries.h"
#include "smalldisk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineF>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <unistd.h>
#include <vector>

// The command-line renderer, run as the user runs it, against the engine called in-process.
class TestVelantRender : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void frameEqualsTheEngine_data();
    void frameEqualsTheEngine();
    void weightsAndKindsEqualTheEngine_data();
    void weightsAndKindsEqualTheEngine();
    void errors_data();
    void errors();
    void help();
    void seriesAndMovie();
    void sharedMovies();
    void movieStepsEqualSinglePictures_data();
    void movieStepsEqualSinglePictures();
    void threadsOfTheEnvironmentChecked();
    void fitMesh();
    void outputsNeverReplaceInputs_data();
    void outputsNeverReplaceInputs();
    void picturesOfDifferentSizesAreNotDecoded();
    void interruptionLeavesTheFolderAsItWas_data();
    void interruptionLeavesTheFolderAsItWas();
    void interruptionAtAnyMoment_data();
    void interruptionAtAnyMoment();
    void killedRunsAreSweptByTheNext_data();
    void killedRunsAreSweptByTheNext();
    void fullDiskGivesTheSystemsReason_data();
    void fullDiskGivesTheSystemsReason();
    void outputFormats_data();
    void outputFormats();
    void fitsDestinationOfAnotherSize_data();
    void fitsDestinationOfAnotherSize();
    void libraryWarningsStayQuiet();
    void faces();
    void projectStandsForTheThreeFiles();

private:
    // A status of -1 lies outside the 0 to 255 a process can exit with. It stays when the program
    // crashes or does not finish, so a comparison with an expected status fails then.
    struct Run
    {
        int status = -1;
        QByteArray out;
        QByteArray err;
    };
    // Blocks until the program ends. It runs in the temporary folder, so relative names in
    // `arguments` mean files there, and so does a settings.cfg a test has written.
    Run render(const QStringList &arguments, const QByteArray &threads = QByteArray());
    // Needs the folder made by init(), and a relative name. It only joins the two, so it serves
    // for outputs that do not exist yet as well.
    QString path(const QString &name) const { return dir->filePath(name); }
    // Every file and folder under the temporary folder, hidden ones too, with the files' bytes
    // as a hash: what a refused or interrupted run must leave as it was.
    QMap<QString, QByteArray> contents() const { return contentsOf(dir->path()); }
    // Static and given its folder, as interruptionAtAnyMoment() keeps fifteen folders apart inside
    // the temporary one.
    static QMap<QString, QByteArray> contentsOf(const QString &folder);
    // The big pair of the interruption tests (160 x 120, a 5 x 4 mesh) in `folder`.
    static bool makeBigPair(const QString &folder);
    // The picture the engine computes in-process from the same files.
    // With `colour`, the colours at a weight of their own.
    QImage engineResult(bool srcToDst, double alfa, bool smooth = false,
                        std::optional<double> colour = std::nullopt) const
    {
        QImage src;
        QImage dst;
        // A null picture stands for an input that could not be loaded. It equals no written
        // picture, so a comparison fails instead of passing by chance.
        if (!loadPicture(path("src.bmp"), src) || !loadPicture(path("dst.bmp"), dst))
            return QImage();
        QImage picture;
        MeshPoints intermediate;
        // Pictures and meshes go in with the source first whatever the way; the direction alone
        // decides which of them is the start.
        const MorphInput input
            = pairMorphInput(src, dst, mesh.pair.src, mesh.pair.dst, mesh.pair.v, mesh.pair.h,
                             srcToDst ? MorphDirection::SrcToDst : MorphDirection::DstToSrc, alfa);
        // The smooth renderer takes both weights as arguments, and without a colour weight the
        // shape's serves for both. The exact one has the colour weight inside its input, so it is
        // put there by weighed() when one is given.
        if (smooth)
            SmoothMorph(input).render(alfa, colour.value_or(alfa), picture);
        else if (colour)
            morphPicture(weighed(input, *colour), picture, intermediate);
        else
            morphPicture(input, picture, intermediate);
        return picture;
    }

    // Takes the input by value, so the caller's const one keeps its single weight.
    static MorphInput weighed(MorphInput input, double colour)
    {
        input.colourAlfa = colour;
        return input;
    }

    // Replaced by init() and deleted by cleanup(); the folder on disk goes with it.
    std::unique_ptr<QTemporaryDir> dir;
    // The same mesh that init() writes to pair.msh. The engine gets it from here, so a mistake in
    // reading the file would show as a difference between the pictures.
    MeshFile mesh;
};

void TestVelantRender::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    // A fixed seed gives the same pictures and meshes in every run. Each call below draws from the
    // same generator, so adding or moving one changes everything after it.
    QRandomGenerator random(31);
    const int w = 64;
    const int h = 48;
    QVERIFY(fixtures::noisePicture(random, w, h)
                .convertToFormat(QImage::Format_RGB32)
                .save(path("src.bmp"), "BMP"));
    QVERIFY(fixtures::noisePicture(random, w, h)
                .convertToFormat(QImage::Format_RGB32)
                .save(path("dst.bmp"), "BMP"));
    // One row more than the others, 64 x 49, to be refused beside a source of 64 x 48.
    QVERIFY(fixtures::noisePicture(random, w, h + 1)
                .convertToFormat(QImage::Format_RGB32)
                .save(path("taller.bmp"), "BMP"));
    // Three vertical and two horizontal lines. With the border that makes rows of 5 points and 4
    // such rows, 20 in all, of which 6 lie inside. The output folders carry the same numbers as
    // H2-V3.
    mesh = MeshFile {w,
                     h,
                     {fixtures::jitteredGrid(random, w, h, 3, 2, 5, 5),
                      fixtures::jitteredGrid(random, w, h, 3, 2, 5, 5),
                      3,
                      2,
                      "blue",
                      {}}};
    QVERIFY(writeMeshFile(path("pair.msh"), mesh));
    MeshFile other = mesh;
    // Only the width stated in the file changes, not the points: the file is still a mesh, but for
    // pictures of 30 x 48.
    other.width = 30;
    QVERIFY(writeMeshFile(path("other-size.msh"), other));
    QFile garbage(path("garbage.msh"));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a mesh\n");
}

void TestVelantRender::cleanup()
{
    // Removes the folder as soon as the row is over.
    dir.reset();
}

QMap<QString, QByteArray> TestVelantRender::contentsOf(const QString &folder)
{
    // A map is sorted by its keys, so two listings compare equal whatever order the file system
    // gives the entries in.
    QMap<QString, QByteArray> found;
    // Hidden entries matter most here: the program's temporary names begin with a dot. Without
    // NoDotAndDotDot each folder would list itself and its parent.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        // Folders get a fixed word in place of a hash, so an empty folder left behind is noticed
        // too.
        QByteArray hash("folder");
        // A link to a file is not a folder and is hashed by the bytes it leads to. A file that
        // cannot be opened still gets an entry.
        if (!it.fileInfo().isDir()) {
            QFile file(name);
            hash = file.open(QIODevice::ReadOnly)
                ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
                : QByteArray("unreadable");
        }
        // Cuts off the folder and the slash after it: with "/tmp/x", "/tmp/x/a/b.png" becomes
        // "a/b.png". The folder must therefore be given without a slash at its end.
        found.insert(name.mid(folder.size() + 1), hash);
    }
    return found;
}

// `threads`: the value of VELANT_THREADS, when not empty.
TestVelantRender::Run TestVelantRender::render(const QStringList &arguments,
                                               const QByteArray &threads)
{
    QProcess process;
    process.setWorkingDirectory(dir->path());
    // When empty, the child inherits the environment of the test as it is. Otherwise the variable
    // is added to a copy, so the test's own environment does not change.
    if (!threads.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELANT_THREADS", QString::fromLatin1(threads));
        process.setProcessEnvironment(environment);
    }
    process.start(QStringLiteral(VELANT_RENDER), arguments);
    Run run;
    // A crash and a run longer than 60 seconds both return with status -1 and no text. If the
    // program is still running, the destructor of `process` ends it.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

void TestVelantRender::frameEqualsTheEngine_data()
{
    // Each row gives the arguments together with the weight they should come to, so the test
    // checks both the reading of the options and the picture.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("settings"); // empty: no file
    QTest::addColumn<bool>("srcToDst");
    QTest::addColumn<double>("alfa");
    QTest::addColumn<bool>("smooth");
    QTest::addColumn<QByteArray>("threads"); // VELANT_THREADS
    QTest::newRow("alfa, default direction")
        << QStringList {"--alfa", "0.37"} << QByteArray() << true << 0.37 << false << QByteArray();
    QTest::newRow("alfa, destination to source")
        << QStringList {"--direction", "dst-to-src", "--alfa=0.5"} << QByteArray() << false << 0.5
        << false << QByteArray();
    // Step 3 of 10 is the weight 0.3, as no settings.cfg exists to ask for another pace.
    QTest::newRow("step without settings: linear")
        << QStringList {"--step", "3", "--of", "10"} << QByteArray() << true << 0.3 << false
        << QByteArray();
    // The share is 2/5 = 0.4, and the pace turns it into the sine of 0.4 of a quarter turn, about
    // 0.588. The second line of the settings chooses the pace.
    QTest::newRow("step with the sinusoidal pace")
        << QStringList {"--step", "2", "--of", "5", "--direction", "dst-to-src"}
        << QByteArray("1\n2\n10\n0") << false << std::sin(2.0 / 5 * 1.57079632675) << false
        << QByteArray();
    // No pace has the number 9. The run is still expected to succeed, with the weight 0 and not
    // the linear 0.4.
    QTest::newRow("step with an unknown pace: alfa stays 0")
        << QStringList {"--step", "2", "--of", "5"} << QByteArray("1\n9\n10\n0") << true << 0.0
        << false << QByteArray();
    // engineResult() is told nothing of threads, so this row also asks that their number leaves
    // every pixel as it is.
    QTest::newRow("smooth on three threads")
        << QStringList {"--render", "smooth", "--threads", "3", "--alfa", "0.37"} << QByteArray()
        << true << 0.37 << true << QByteArray();
    QTest::newRow("smooth, destination to source, VELANT_THREADS")
        << QStringList {"--render=smooth", "--direction", "dst-to-src", "--alfa", "0.6"}
        << QByteArray() << false << 0.6 << true << QByteArray("5");
    // The option and the variable disagree here, 1 against 7; the run must accept both and give
    // the same picture.
    QTest::newRow("exact on one thread")
        << QStringList {"--render", "exact", "--threads", "1", "--alfa", "0.37"} << QByteArray()
        << true << 0.37 << false << QByteArray("7");
}

void TestVelantRender::frameEqualsTheEngine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, settings);
    QFETCH(bool, srcToDst);
    QFETCH(double, alfa);
    QFETCH(bool, smooth);
    QFETCH(QByteArray, threads);
    if (!settings.isEmpty()) {
        // Declared inside the block so that the file is closed, and its bytes handed over, before
        // the program starts.
        QFile file(path("settings.cfg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    // The program's "Smooth pictures" is no default of the command line's.
    QFile preferences(path("velant.conf"));
    QVERIFY(preferences.open(QIODevice::WriteOnly));
    preferences.write("[rendering]\nsmooth=true\n");
    // Closed by hand, since `preferences` stays in scope while the program runs.
    preferences.close();
    const Run run = render(arguments
                               + QStringList {"--output", path("out.bmp"), path("src.bmp"),
                                              path("dst.bmp"), path("pair.msh")},
                           threads);
    // Compared before the status, so that a run that fails shows its own message in the test's
    // report.
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);

    const QImage expected = engineResult(srcToDst, alfa, smooth);
    // Stops here if the inputs could not be loaded, with a clearer failure than two unequal
    // pictures.
    QVERIFY(!expected.isNull());
    QImage written;
    QVERIFY(written.load(path("out.bmp"), "BMP"));
    // Comparing pictures takes their format into account. Both are brought to one format, so that
    // only the pixels decide.
    QCOMPARE(written.convertToFormat(QImage::Format_RGB32),
             expected.convertToFormat(QImage::Format_RGB32));
}

void TestVelantRender::weightsAndKindsEqualTheEngine_data()
{
    // `shape` is the weight of the geometry and `colour` that of the mix. Each row works out by
    // hand what its options should make of the two.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("srcToDst");
    QTest::addColumn<double>("shape"); // -1: both pictures unwarped
    QTest::addColumn<double>("colour");
    QTest::addColumn<bool>("smooth");
    QTest::newRow("shape and colours apart")
        << QStringList {"--shape-alfa", "0.3", "--colour-alfa=0.8"} << true << 0.3 << 0.8 << false;
    QTest::newRow("shape and colours apart, smooth, destination to source")
        << QStringList {"--shape-alfa", "0.9",    "--colour-alfa", "0.2",
                        "--render",     "smooth", "--direction",   "dst-to-src"}
        << false << 0.9 << 0.2 << true;
    // The shape moves on to 0.4 while the colours stay at 0, those of the start picture alone.
    QTest::newRow("warp the start picture, smooth")
        << QStringList {"--alfa", "0.4", "--kind", "warp-start", "--render", "smooth"} << true
        << 0.4 << 0.0 << true;
    // Step 1 of 4 moves the shape to 0.25; the colours are at 1, those of the end picture alone.
    QTest::newRow("warp the end picture at a step")
        << QStringList {"--step", "1", "--of", "4", "--kind", "warp-end"} << true << 0.25 << 1.0
        << false;
    // Step 3 of 4 takes the shape to 0.75. The colours follow only up to the share given with
    // hold, and so stop at 0.5.
    QTest::newRow("morph and hold past its share")
        << QStringList {"--step", "3", "--of", "4", "--kind", "hold:0.5"} << true << 0.75 << 0.5
        << false;
    // The span ends at 0.8, so at 0.5 the colours are 0.5 / 0.8 = 0.625 of their way through it.
    // The pace is applied to that share, while the shape keeps the plain 0.5.
    QTest::newRow("colours at their own pace within their span")
        << QStringList {"--alfa", "0.5", "--colour-pace", "sigmoid:8", "--colour-span", "0:0.8"}
        << true << 0.5 << paceAlfa(PaceSetting {3, 8}, 0.5 / 0.8, 1, 0) << false;
    // No warped picture to ask the engine for: the -1 sends this row to the pixel loop at the end
    // of the test.
    QTest::newRow("dissolve only, destination to source")
        << QStringList {"--alfa", "0.4", "--kind", "dissolve", "--direction", "dst-to-src"} << false
        << -1.0 << 0.4 << false;
}

// One picture at two weights, or at a kind's or the colours' pace: the engine's picture at the
// weights these give; "Dissolve only" the plain cross-dissolve of the pictures.
void TestVelantRender::weightsAndKindsEqualTheEngine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, srcToDst);
    QFETCH(double, shape);
    QFETCH(double, colour);
    QFETCH(bool, smooth);
    const Run run = render(arguments
                           + QStringList {"--output", path("out.bmp"), path("src.bmp"),
                                          path("dst.bmp"), path("pair.msh")});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    QImage written;
    QVERIFY(written.load(path("out.bmp"), "BMP"));
    written = written.convertToFormat(QImage::Format_RGB32);
    // Warped rows are done after one comparison; the rest of the function serves only the
    // dissolve.
    if (shape >= 0) {
        QCOMPARE(
            written,
            engineResult(srcToDst, shape, smooth, colour).convertToFormat(QImage::Format_RGB32));
        return;
    }
    // Start and end follow the direction: from destination to source the start is dst.bmp, so a
    // weight of 0.4 takes 0.4 of src.bmp.
    QImage start, end;
    QVERIFY(loadPicture(path(srcToDst ? "src.bmp" : "dst.bmp"), start));
    QVERIFY(loadPicture(path(srcToDst ? "dst.bmp" : "src.bmp"), end));
    for (int y = 0; y < written.height(); ++y) {
        for (int x = 0; x < written.width(); ++x) {
            const QRgb s = start.pixel(x, y);
            const QRgb e = end.pixel(x, y);
            // Each channel is mixed on its own. With 100 at the start, 200 at the end and a weight
            // of 0.4 the sum is 80 + 60 = 140. The rounding is the program's own function, so both
            // sides treat fractions alike.
            auto mix
                = [colour](int a, int b) { return roundHalfDown(b * colour + a * (1 - colour)); };
            QCOMPARE(
                written.pixel(x, y),
                qRgb(mix(qRed(s), qRed(e)), mix(qGreen(s), qGreen(e)), mix(qBlue(s), qBlue(e))));
        }
    }
}

void TestVelantRender::errors_data()
{
    // QtTest builds the table before init() runs, when there is no temporary folder yet. The %1 is
    // therefore left in the arguments and messages for errors() to fill in.
    QTest::addColumn<QStringList>("arguments"); // %1 stands for the temporary folder
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    // Enough for one picture, so that a row made from it can fail only through what it adds or
    // changes.
    const QStringList frame {"--alfa", "0.5", "--output", "%1/out.bmp"};
    auto files = [](const char *src, const char *dst, const char *msh) {
        return QStringList {QString("%1/") + src, QString("%1/") + dst, QString("%1/") + msh};
    };
    const QStringList good = files("src.bmp", "dst.bmp", "pair.msh");
    QTest::newRow("mesh file that is no mesh")
        << frame + files("src.bmp", "dst.bmp", "garbage.msh") << 1
        << "velant-render: %1/garbage.msh is not a mesh file";
    // The mesh was written with a width of 30 and its height left alone; the message gives the
    // file's size first and then the pictures'.
    QTest::newRow("mesh file for another size")
        << frame + files("src.bmp", "dst.bmp", "other-size.msh") << 1
        << "velant-render: %1/other-size.msh is for pictures of 30 x 48, not 64 x 48";
    QTest::newRow("missing mesh file") << frame + files("src.bmp", "dst.bmp", "none.msh") << 1
                                       << "velant-render: %1/none.msh cannot be read";
    QTest::newRow("missing source picture") << frame + files("none.bmp", "dst.bmp", "pair.msh") << 1
                                            << "velant-render: %1/none.bmp cannot be read as a "
                                               "picture";
    // pair.msh exists and can be read, so it is refused for its contents and not as a missing
    // file.
    QTest::newRow("a mesh file is no picture")
        << frame + files("src.bmp", "pair.msh", "pair.msh") << 1
        << "velant-render: %1/pair.msh cannot be read as a picture";
    QTest::newRow("pictures of different sizes")
        << frame + files("src.bmp", "taller.bmp", "pair.msh") << 1
        << "velant-render: %1/taller.bmp is 64 x 49, the source picture 64 x 48 (--fit crop, "
           "--fit pad or --fit align brings it to the source's size)";
    QTest::newRow("output folder missing")
        << QStringList {"--alfa", "0.5", "--output", "%1/no/out.bmp"} + good << 1
        << "velant-render: %1/no/out.bmp cannot be written: No such file or directory";

    // A command line that is wrong in itself ends with status 2 and this hint. A file or folder
    // that fails ends with status 1 and without it.
    const QString help = " (try 'velant-render --help')";
    QTest::newRow("no arguments")
        << QStringList() << 2
        << "velant-render: give --step and --of, --alfa, --series, --movie or --fit-mesh" + help;
    QTest::newRow("unknown option") << QStringList {"--speed", "3"} + frame + good << 2
                                    << "velant-render: unknown option '--speed'" + help;
    QTest::newRow("both ways of giving alfa") << QStringList {"--step", "1", "--of", "2"} + frame
            + good << 2 << "velant-render: give either --step and --of or --alfa, not both" + help;
    // A step without its count is no complete way to give the weight, so the message is the one
    // for no arguments at all. The relative x.bmp would land in the temporary folder, where
    // errors() looks for it.
    QTest::newRow("step without a count")
        << QStringList {"--step", "1", "--output", "x.bmp"} + good << 2
        << "velant-render: give --step and --of, --alfa, --series, --movie or --fit-mesh" + help;
    // Steps go up to the count itself, so 11 of 10 is the first that is too large.
    QTest::newRow("step beyond the count")
        << QStringList {"--step", "11", "--of", "10", "--output", "x.bmp"} + good << 2
        << "velant-render: step 11 lies beyond the 10 steps" + help;
    QTest::newRow("no steps") << QStringList {"--step", "0", "--of", "0", "--output", "x.bmp"}
            + good << 2
                              << "velant-render: the number of steps must be a whole number from "
                                 "1, not '0'"
            + help;
    QTest::newRow("alfa beyond 1") << QStringList {"--alfa", "1.5", "--output", "x.bmp"} + good << 2
                                   << "velant-render: the weight must be a number from 0 to 1, "
                                      "not '1.5'"
            + help;
    QTest::newRow("unknown direction")
        << QStringList {"--direction", "back"} + frame + good << 2
        << "velant-render: the direction must be src-to-dst or dst-to-src, not 'back'" + help;
    QTest::newRow("no output") << QStringList {"--alfa", "0.5"} + good << 2
                               << "velant-render: give the picture to write with --output" + help;
    // Cuts the mesh file off the list and keeps the two pictures.
    QTest::newRow("a file too few") << frame + good.mid(0, 2) << 2
                                    << "velant-render: give the source picture, the destination "
                                       "picture and the mesh file, or a project"
            + help;
    // A correct start of a series, to which the rows below add the one thing that is refused.
    const QStringList series {"--series", "4"};
    // The folder is named after the two pictures and the 2 and 3 lines of the mesh. errors() puts
    // a plain file under that name, so the folder cannot be made.
    QTest::newRow("series folder blocked")
        << QStringList {"--series", "3"} + files("src.bmp", "dst.bmp", "pair.msh") << 1
        << "velant-render: %1/src-dst-H2-V3 cannot be created: Not a directory";
    QTest::newRow("series of one") << QStringList {"--series", "1"} + good << 2
                                   << "velant-render: the series needs 2 to 1000 pictures, not "
                                      "'1'"
            + help;
    QTest::newRow("series with a single picture's options") << series + frame + good << 2
                                                            << "velant-render: --series writes "
                                                               "its own pictures: it takes no "
                                                               "--step, --of, --alfa or --output"
            + help;
    QTest::newRow("movie without series") << frame + QStringList {"--avi", "m.avi"} + good << 2
                                          << "velant-render: --avi, --fps and --return-trip need "
                                             "--series"
            + help;
    QTest::newRow("return trip without movie") << series + QStringList {"--return-trip"} + good << 2
                                               << "velant-render: --fps and --return-trip belong "
                                                  "to --avi"
            + help;
    QTest::newRow("frame rate out of range")
        << series + QStringList {"--avi", "m.avi", "--fps", "100"} + good << 2
        << "velant-render: the frame rate must be a whole number from 1 to 99, not '100'" + help;
    // 51 lies within the general range of 1 to 99 and is refused only because of the format, just
    // past its limit of 50.
    QTest::newRow("GIF faster than it plays") << QStringList {"--movie", "%1/x.gif", "--fps", "51"}
            + good << 2 << "velant-render: a GIF plays at most 50 pictures a second" + help;
    QTest::newRow("movie of an unknown format")
        << QStringList {"--movie", "%1/x.avi"} + good << 2
        << "velant-render: the movie's name must end in .mp4, .webm, .gif or .png, not "
           "'%1/x.avi'"
            + help;
    QTest::newRow("movie with a series")
        << QStringList {"--movie", "%1/x.mp4", "--series", "4"} + good << 2
        << "velant-render: --movie computes its own pictures: it "
           "takes no --series, --avi, --step, --of, --alfa or "
           "--output"
            + help;
    QTest::newRow("pictures without a movie") << frame + good + QStringList {"--pictures", "5"} << 2
                                              << "velant-render: --pictures and --no-loop belong "
                                                 "to --movie"
            + help;
    QTest::newRow("size without a movie")
        << series + QStringList {"--size", "720p"} + good << 2
        << "velant-render: --size, --quality, --hold-start and --hold-end belong to --movie" + help;
    QTest::newRow("hold without a movie")
        << frame + QStringList {"--hold-end", "1"} + good << 2
        << "velant-render: --size, --quality, --hold-start and --hold-end belong to --movie" + help;
    // Just past the limit. A value that is no number, as in the next row, gets the same message.
    QTest::newRow("hold too long") << QStringList {"--movie", "%1/x.gif", "--hold-start", "10.5"}
            + good << 2 << "velant-render: a hold lasts 0 to 10 seconds, not '10.5'" + help;
    QTest::newRow("hold of no number") << QStringList {"--movie", "%1/x.gif", "--hold-end=long"}
            + good << 2 << "velant-render: a hold lasts 0 to 10 seconds, not 'long'" + help;
    QTest::newRow("size of no known name")
        << QStringList {"--movie", "%1/x.mp4", "--size", "4k"} + good << 2
        << "velant-render: the size must be original, 1080p, 720p or 480p, not '4k'" + help;
    QTest::newRow("quality of no known name")
        << QStringList {"--movie", "%1/x.mp4", "--quality=best"} + good << 2
        << "velant-render: the quality must be high, balanced or small, not 'best'" + help;
    QTest::newRow("movie in a missing folder")
        << QStringList {"--movie", "%1/none/x.mp4"} + good << 1
        << "velant-render: %1/none/x.mp4 was not written: No such file or directory";
    // Complete by itself once the three files follow. It names the output, so the rows below fail
    // for what they add.
    const QStringList fit {"--fit-mesh", "%1/out.msh"};
    QTest::newRow("pairs without a fit") << frame + QStringList {"--pairs", "%1/p.txt"} + good << 2
                                         << "velant-render: --pairs belongs to --fit-mesh" + help;
    QTest::newRow("rendering of no known name")
        << QStringList {"--render", "bilinear"} + frame + good << 2
        << "velant-render: the rendering must be exact or smooth, not 'bilinear'" + help;
    QTest::newRow("no threads") << QStringList {"--threads", "0"} + frame + good << 2
                                << "velant-render: the threads must be a whole number from 1 to "
                                   "256, not '0'"
            + help;
    // "exact" is a valid rendering: the option is refused for standing beside --fit-mesh, not for
    // its value.
    QTest::newRow("fit with a rendering") << fit + QStringList {"--render", "exact"} + good << 2
                                          << "velant-render: --fit-mesh writes a mesh: it takes "
                                             "only --pairs, --faces and --fit"
            + help;
    QTest::newRow("fit with a picture's options")
        << fit + frame + good << 2
        << "velant-render: --fit-mesh writes a mesh: it takes only --pairs, --faces and --fit"
            + help;
    QTest::newRow("picture of an unknown format")
        << QStringList {"--alfa", "0.5", "--output", "%1/out.gif"} + good << 2
        << "velant-render: the picture's name must end in .bmp, .png, .jpg or .jpeg, not "
           "'%1/out.gif'"
            + help;
    QTest::newRow("picture without an extension")
        << QStringList {"--alfa", "0.5", "--output", "%1/out"} + good << 2
        << "velant-render: the picture's name must end in .bmp, .png, .jpg or .jpeg, not "
           "'%1/out'"
            + help;
    QTest::newRow("unknown fit")
        << frame + QStringList {"--fit", "stretch"} + good << 2
        << "velant-render: the fit must be crop, pad or align, not 'stretch'" + help;
    QTest::newRow("faces without a fit") << QStringList {"--faces"} + frame + good << 2
                                         << "velant-render: --faces belongs to --fit-mesh" + help;
    // Finding faces needs no mesh, so the third file is one too many and the message asks for the
    // two pictures.
    QTest::newRow("faces found with a mesh")
        << QStringList {"--find-faces", "%1/found.txt"} + good << 2
        << "velant-render: give the source picture and the destination picture" + help;
    QTest::newRow("faces found with a picture's options")
        << QStringList {"--find-faces", "%1/found.txt"} + frame + good.mid(0, 2) << 2
        << "velant-render: --find-faces writes pairs: it takes only --fit" + help;
    QTest::newRow("fit through a missing pairs file")
        << fit + QStringList {"--pairs", "%1/none.txt"} + good << 1
        << "velant-render: %1/none.txt cannot be read or is too large";
    QTest::newRow("fit through pairs outside the pictures")
        << fit + QStringList {"--pairs", "%1/outside.txt"} + good << 1
        << "velant-render: line 2 of %1/outside.txt lies outside the 64 x 48 pictures";
    // An empty name counts as a value that was given, and fails for its ending rather than as an
    // option without a value.
    QTest::newRow("fit into an empty name") << QStringList {"--fit-mesh", ""} + good << 2
                                            << "velant-render: the mesh's name must end in .msh, "
                                               "not ''"
            + help;
    QTest::newRow("fit into another kind of file")
        << QStringList {"--fit-mesh", "%1/out.txt"} + good << 2
        << "velant-render: the mesh's name must end in .msh, not '%1/out.txt'" + help;
    // The file holds a comment line and nothing else. It can be read, so the complaint is about
    // the missing pairs.
    QTest::newRow("fit through an empty pairs file")
        << fit + QStringList {"--pairs", "%1/empty.txt"} + good << 1
        << "velant-render: no pairs in %1/empty.txt";
    QTest::newRow("fit into a missing folder")
        << QStringList {"--fit-mesh", "%1/none/out.msh"} + good << 1
        << "velant-render: %1/none/out.msh cannot be written: No such file or directory";
    // A complete pair of weights with an output, for the rows that add something the pair
    // excludes.
    const QStringList weights {"--shape-alfa", "0.3",      "--colour-alfa",
                               "0.6",          "--output", "%1/out.bmp"};
    QTest::newRow("shape without colours")
        << QStringList {"--shape-alfa", "0.3", "--output", "%1/out.bmp"} + good << 2
        << "velant-render: give both --shape-alfa and --colour-alfa" + help;
    QTest::newRow("weights with a one-weight picture's options")
        << weights + QStringList {"--alfa", "0.5"} + good << 2
        << "velant-render: --shape-alfa and --colour-alfa give one picture's weights themselves: "
           "they take no --alfa, --step, --of, --series, --movie, --kind or --colour-pace"
            + help;
    QTest::newRow("weights with a kind")
        << weights + QStringList {"--kind", "dissolve"} + good << 2
        << "velant-render: --shape-alfa and --colour-alfa give one picture's weights themselves: "
           "they take no --alfa, --step, --of, --series, --movie, --kind or --colour-pace"
            + help;
    // There is no --output here either; the weight out of range is what gets reported.
    QTest::newRow("colours beyond 1")
        << QStringList {"--shape-alfa", "0.3", "--colour-alfa", "1.5"} + good << 2
        << "velant-render: the weight must be a number from 0 to 1, not '1.5'" + help;
    // The place is numbered 2 because %1 stands for the temporary folder throughout the table.
    // arg() fills the lowest number it finds, which in this text is %2.
    const QString kindHelp = "velant-render: the kind must be morph, warp-start, warp-end, "
                             "dissolve or hold:SHARE (0 to 1), not '%2'"
        + help;
    // Among them a kind in the wrong case, a share missing, empty or beyond 1, and a share given
    // to a kind that takes none.
    for (const char *kind : {"sideways", "hold", "hold:1.5", "hold:", "morph:0.5", "Dissolve"})
        QTest::addRow("kind '%s'", kind)
            << frame + QStringList {"--kind", kind} + good << 2 << kindHelp.arg(kind);
    const QString paceHelp = "velant-render: the colours' pace must be linear, sine or sigmoid:K "
                             "(K from 1 to 99), not '%2'"
        + help;
    // A sigmoid without its number, with one below the range and with a letter; and a number given
    // to a pace that takes none.
    for (const char *pace : {"cubic", "sigmoid", "sigmoid:0", "sigmoid:k", "linear:3"})
        QTest::addRow("colour pace '%s'", pace)
            << frame + QStringList {"--colour-pace", pace} + good << 2 << paceHelp.arg(pace);
    const QString spanHelp = "velant-render: the colours' span must be START:END, shares from 0 "
                             "to 1 with START no later than END, not '%2'"
        + help;
    // The start after the end, one share only, shares beyond either limit, three shares, and
    // letters. An equal start and end are not among them, as START may be as late as END.
    for (const char *span : {"0.8:0.2", "0.5", "0:1.2", "-0.1:0.5", "0:0.5:1", "a:b"})
        QTest::addRow("colour span '%s'", span)
            << series + QStringList {"--colour-span", span} + good << 2 << spanHelp.arg(span);
    QTest::newRow("fit with a kind") << fit + QStringList {"--kind", "warp-end"} + good << 2
                                     << "velant-render: --fit-mesh writes a mesh: it takes only "
                                        "--pairs, --faces and --fit"
            + help;
    QTest::newRow("faces found with a colour pace")
        << QStringList {"--find-faces", "%1/found.txt", "--colour-pace", "sine"} + good.mid(0, 2)
        << 2 << "velant-render: --find-faces writes pairs: it takes only --fit" + help;
    // --of must come last here: with anything after it, the next word would be taken as its value.
    QTest::newRow("option without its value") << frame + good
            + QStringList {"--of"} << 2 << "velant-render: option '--of' needs a value" + help;
}

// Each failure is one line on standard error naming the file and the problem, and leaves no
// picture behind.
void TestVelantRender::errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    // The fetched list is a copy belonging to this row, so it can be changed in place.
    for (QString &argument : arguments)
        argument.replace(QLatin1String("%1"), dir->path());
    QFile outside(path("outside.txt"));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write("1 1 2 2\n10 10 64 20\n");
    outside.close();
    QFile empty(path("empty.txt"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.write("# no pairs yet\n");
    empty.close();
    // A file where the series folder of the source picture would go.
    QFile blocker(path("src-dst-H2-V3"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Run run = render(arguments);
    QCOMPARE(run.status, status);
    // The whole text is compared, line break included, so a second line or a warning before the
    // message would fail as well.
    QCOMPARE(QString::fromLocal8Bit(run.err),
             message.replace(QLatin1String("%1"), dir->path()) + QLatin1Char('\n'));
    QCOMPARE(run.out, QByteArray());
    // The three names under which rows of the table would leave a picture or a mesh. The folder is
    // new for each row, so a file found here comes from this run.
    QVERIFY(!QFile::exists(path("out.bmp")));
    QVERIFY(!QFile::exists(path("x.bmp")));
    QVERIFY(!QFile::exists(path("out.msh")));
}

// The destination mesh fitted through pairs of a shift, and by the pictures' own motion: the
// mesh file written keeps the source mesh, reads back, and keeps the rule.
void TestVelantRender::fitMesh()
{
    QFile pairs(path("pairs.txt"));
    QVERIFY(pairs.open(QIODevice::WriteOnly));
    // From (32, 24) to (35, 22) is +3 and -2; y grows downwards, so minus is up.
    pairs.write("# one feature, moved 3 right and 2 up\n32 24 35 22\n");
    pairs.close();
    Run run = render({"--fit-mesh", path("shifted.msh"), "--pairs", path("pairs.txt"),
                      path("src.bmp"), path("dst.bmp"), path("pair.msh")});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray());
    MeshFile shifted;
    QVERIFY(readMeshFile(path("shifted.msh"), QSize(64, 48), shifted));
    // The fit may move only the destination's points. The source mesh and the numbers of lines
    // have to come back as they went in.
    QCOMPARE(shifted.pair.src, mesh.pair.src);
    QCOMPARE(shifted.pair.v, 3);
    QCOMPARE(shifted.pair.h, 2);
    // Expects -1, no point that breaks the rule for meshes.
    QCOMPARE(firstFailingPoint(shifted.pair.dst, 3, 2, QSize(64, 48)), -1);
    // The point nearest the pair follows the shift; the others go the same way, less far, as
    // the map fades to the fixed border.
    int nearest = -1;
    // The six inner points: in rows of five they are places 1 to 3 of the second and third rows.
    // The strict comparison keeps the earlier point if two are equally near.
    for (int i : {6, 7, 8, 11, 12, 13})
        if (nearest < 0
            || QLineF(mesh.pair.src[i], QPointF(32, 24)).length()
                < QLineF(mesh.pair.src[nearest], QPointF(32, 24)).length())
            nearest = i;
    // The nearest point must land within 1.5 pixels of the full shift, as mesh points are whole
    // numbers and it need not lie on the pair. No inner point may go further than the shift or the
    // opposite way.
    for (int i : {6, 7, 8, 11, 12, 13}) {
        const QPoint moved = shifted.pair.dst[i] - mesh.pair.src[i];
        if (i == nearest)
            QVERIFY(QLineF(moved, QPointF(3, -2)).length() <= 1.5);
        QVERIFY(moved.x() >= 0 && moved.x() <= 3 && moved.y() <= 0 && moved.y() >= -2);
    }

    // Two noise pictures have no motion worth the name; the mesh still keeps the rule.
    run = render(
        {"--fit-mesh", path("moved.msh"), path("src.bmp"), path("dst.bmp"), path("pair.msh")});
    QCOMPARE(run.status, 0);
    MeshFile moved;
    QVERIFY(readMeshFile(path("moved.msh"), QSize(64, 48), moved));
    QCOMPARE(moved.pair.src, mesh.pair.src);
    QCOMPARE(firstFailingPoint(moved.pair.dst, 3, 2, QSize(64, 48)), -1);
}

void TestVelantRender::outputFormats_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("magic");
    // Decides whether the pixels are compared or just the size.
    QTest::addColumn<bool>("exact"); // JPEG is lossy
    QTest::newRow("bmp") << "out.bmp" << QByteArray("BM") << true;
    QTest::newRow("png") << "out.png" << QByteArray("\x89PNG") << true;
    QTest::newRow("jpg") << "out.jpg" << QByteArray("\xff\xd8\xff") << false;
    // The ending is matched whatever its case, and .jpeg gives the same format as .jpg.
    QTest::newRow("jpeg in capitals") << "OUT.JPEG" << QByteArray("\xff\xd8\xff") << false;
}

// --output writes the format its extension names, the same picture in each.
void TestVelantRender::outputFormats()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, magic);
    QFETCH(bool, exact);
    const Run run = render({"--alfa", "0.4", "--output", path(name), path("src.bmp"),
                            path("dst.bmp"), path("pair.msh")});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray());
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Looks at the first bytes, since a file could carry the right name and still hold another
    // format.
    QVERIFY(file.readAll().startsWith(magic));
    const QImage expected = engineResult(true, 0.4).convertToFormat(QImage::Format_RGB32);
    const QImage written = QImage(path(name)).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(written.size(), expected.size());
    // JPEG changes pixels slightly when it is written, so an exact comparison holds only for the
    // other two.
    if (exact)
        QCOMPARE(written, expected);
}

void TestVelantRender::fitsDestinationOfAnotherSize_data()
{
    QTest::addColumn<QString>("fit");
    // The colours along the middle row of the in-between picture at alfa 1, the fitted destination
    // itself, at x = 2, 20, 44 and 61.
    QTest::addColumn<QList<QColor>>("row");
    // Filling 64 x 48 from a 48 x 48 square means scaling it to 64 x 64 and cutting the height.
    // The border between red and blue moves from x = 24 to 32, and colour reaches both edges.
    QTest::newRow("crop") << "crop" << QList<QColor> {Qt::red, Qt::red, Qt::blue, Qt::blue};
    // The square keeps its size and gets (64 - 48) / 2 = 8 black columns on each side. Red then
    // runs from 8 to 31 and blue from 32 to 55, so 2 and 61 are black.
    QTest::newRow("pad") << "pad" << QList<QColor> {Qt::black, Qt::red, Qt::blue, Qt::black};
}

// --fit brings a destination of another size to the source's, as the program's question does.
void TestVelantRender::fitsDestinationOfAnotherSize()
{
    QFETCH(QString, fit);
    QFETCH(QList<QColor>, row);
    // Red on the left half, blue on the right, so that one row of the result tells how the square
    // was placed.
    QImage square(48, 48, QImage::Format_RGB32);
    square.fill(Qt::blue);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 24; ++x)
            square.setPixel(x, y, qRgb(255, 0, 0));
    QVERIFY(square.save(path("square.png")));
    const Run run = render({"--fit", fit, "--alfa", "1", "--output", path("out.png"),
                            path("src.bmp"), path("square.png"), path("pair.msh")});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    const QImage written(path("out.png"));
    QCOMPARE(written.size(), QSize(64, 48));
    // Far enough from the borders at 8, 32 and 56 that smoothing while scaling does not touch
    // them.
    const int xs[] = {2, 20, 44, 61};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(written.pixelColor(xs[i], 24), row.at(i));
    // The fit applies to the picture in memory; the file given as destination keeps its size.
    QCOMPARE(QImage(path("square.png")).size(), QSize(48, 48));
}

// A PNG with a damaged optional chunk reads, with a warning of its library; the tool keeps its
// standard error for its own errors.
void TestVelantRender::libraryWarningsStayQuiet()
{
    QImage picture(path("dst.bmp"));
    picture.setText("Comment", "made for a test");
    // PNG is the format here that stores the comment as a chunk of its own, beside the pixels.
    QVERIFY(picture.save(path("noted.png")));
    QFile file(path("noted.png"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The comment must stand in the file as plain text to be found and changed. Were it
    // compressed, the check below would stop the test instead of damaging some other place.
    const qsizetype text = bytes.indexOf("made for a test");
    QVERIFY(text > 0);
    bytes[text] = 'M'; // the chunk's checksum no longer matches
    // Reading has left the position at the end. The length has not changed, so writing from the
    // start replaces the file completely.
    file.seek(0);
    file.write(bytes);
    file.close();
    const Run run = render({"--alfa", "0.5", "--output", path("out.bmp"), path("src.bmp"),
                            path("noted.png"), path("pair.msh")});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray());
}

void TestVelantRender::help()
{
    // These arguments lack an output and all three files. Help is given all the same, so it must
    // be answered before the rest is checked.
    const Run run = render({"--alfa", "0.5", "--help"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray());
    QVERIFY(run.out.startsWith("Usage: velant-render [--direction src-to-dst|dst-to-src] "
                               "(--step K --of N | --alfa A)\n"));
    QVERIFY(run.out.contains("  --help          display this help and exit\n"));

    // As with the help, the incomplete rest of the line does not matter.
    const Run version = render({"--alfa", "0.5", "--version"});
    QCOMPARE(version.status, 0);
    QCOMPARE(version.err, QByteArray());
    QCOMPARE(version.out, QByteArray("velant-render " VELANT_VERSION "\n"));
    QVERIFY(run.out.contains("  --version       display the version and exit\n"));
}

// The series the snapshot command would save, then a movie there and back made from it.
void TestVelantRender::seriesAndMovie()
{
    // No output name is given for the series: its folder goes beside the start picture. --avi only
    // adds the movie made from it.
    const Run run
        = render({"--direction", "dst-to-src", "--series", "5", "--avi", path("trip.avi"), "--fps",
                  "4", "--return-trip", path("src.bmp"), path("dst.bmp"), path("pair.msh")});
    QCOMPARE(run.err, QByteArray());
    // Not on a terminal: no progress, and the writer's trace lines are silenced too.
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.status, 0);

    // The start picture comes first, and on the way back that is dst.bmp; the folder is dst-src
    // and not src-dst. The horizontal lines come before the vertical ones.
    const SeriesNames names
        = seriesNames(path("dst.bmp"), path("src.bmp"), mesh.pair.h, mesh.pair.v);
    QCOMPARE(names.folder, path("dst-src-H2-V3"));
    // Filled in by hand rather than through pairMorphInput(), which shows what the direction
    // changes: the pictures stay in their places, while the start mesh is the destination's.
    MorphInput input;
    QVERIFY(loadPicture(path("src.bmp"), input.srcImage));
    QVERIFY(loadPicture(path("dst.bmp"), input.dstImage));
    input.verLines = mesh.pair.v;
    input.horLines = mesh.pair.h;
    input.direction = MorphDirection::DstToSrc;
    input.startMesh = mesh.pair.dst;
    input.endMesh = mesh.pair.src;
    // A series divides by its number of pictures, so picture 2 of 5 has the weight 0.4 and not
    // 2/4. Movies divide by one less, as sharedMovies() shows.
    input.alfa = 0.4; // step 2 of 5, linear
    QImage expected;
    MeshPoints intermediate;
    QVERIFY(morphPicture(input, expected, intermediate));
    const auto read
        = [&](int k) { return QImage(names.framePath(k)).convertToFormat(QImage::Format_RGB32); };
    QCOMPARE(read(2), expected.convertToFormat(QImage::Format_RGB32));
    // The ends are compared with the files that were given, not with a rendering at 0 or 1.
    QCOMPARE(read(0), input.dstImage.convertToFormat(QImage::Format_RGB32));
    QCOMPARE(read(4), input.srcImage.convertToFormat(QImage::Format_RGB32));
    // Five pictures are numbered 0 to 4, and the way back adds 5 to 8 without repeating the turn.
    // Picture 4 + d equals 4 - d, so 6 is 2 again, and 9 must not exist.
    QCOMPARE(read(6), read(2)); // the mirrored copy
    QVERIFY(!QFile::exists(names.framePath(9)));

    // -count_frames makes ffprobe decode the stream and count, instead of trusting the header. It
    // prints the fields in its own order: 4 pictures a second first, then the 9 pictures.
    QCOMPARE(runTool("ffprobe",
                     {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                      "stream=nb_read_frames,r_frame_rate", "-of", "csv=p=0", path("trip.avi")})
                 .trimmed(),
             QByteArray("4/1,9"));
}

// Movies to share, made from the same engine pictures as the series.
void TestVelantRender::threadsOfTheEnvironmentChecked()
{
    // The last argument goes into VELANT_THREADS. The rest of the command line is correct, so only
    // the variable can be at fault.
    const Run run = render({"--alfa", "0.5", "--output", path("out.bmp"), path("src.bmp"),
                            path("dst.bmp"), path("pair.msh")},
                           "many");
    // Counts as wrong use, with status 2 as for a bad option, but without the hint about --help.
    QCOMPARE(run.status, 2);
    QCOMPARE(run.err,
             QByteArray("velant-render: VELANT_THREADS must be a whole number from 1, "
                        "not 'many'\n"));
    QVERIFY(!QFile::exists(path("out.bmp")));
}

void TestVelantRender::sharedMovies()
{
    // A name ending in .png asks for a folder of single pictures, called after the movie without
    // the ending.
    Run run = render({"--direction", "dst-to-src", "--movie", path("trip.png"), "--pictures", "4",
                      "--return-trip", path("src.bmp"), path("dst.bmp"), path("pair.msh")});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    // Four pictures there and three back, as the turn is not repeated: 4 + 3 = 7.
    QCOMPARE(QDir(path("trip")).entryList(QDir::Files).size(), 7);
    MorphInput input;
    QVERIFY(loadPicture(path("src.bmp"), input.srcImage));
    QVERIFY(loadPicture(path("dst.bmp"), input.dstImage));
    // Movies are smooth unless asked otherwise.
    QImage expected;
    // With four pictures the last is step 3, so number 2 has the weight 2/3. That makes even steps
    // from the first picture to the last.
    QVERIFY(smoothMorphPicture(pairMorphInput(input.srcImage, input.dstImage, mesh.pair.src,
                                              mesh.pair.dst, mesh.pair.v, mesh.pair.h,
                                              MorphDirection::DstToSrc, 2.0 / 3), // step 2 of 3
                               expected));
    expected = expected.convertToFormat(QImage::Format_RGB32);
    // The number is padded to four digits: 2 gives trip/trip-0002.png.
    const auto read = [&](int k) {
        return QImage(path("trip/trip-%1.png").arg(k, 4, 10, QLatin1Char('0')))
            .convertToFormat(QImage::Format_RGB32);
    };
    // The end picture once at the turn, the same pictures on the way back.
    QCOMPARE(read(2), expected);
    // The order is 0, 1, 2, 3, 2, 1, 0: file 3 is the end picture, 4 repeats 2, and 6 is the start
    // picture again.
    QCOMPARE(read(3), input.srcImage.convertToFormat(QImage::Format_RGB32));
    QCOMPARE(read(4), expected);
    QCOMPARE(read(6), input.dstImage.convertToFormat(QImage::Format_RGB32));

    run = render({"--movie", path("clip.mp4"), "--pictures", "6", "--fps", "12", path("src.bmp"),
                  path("dst.bmp"), path("pair.msh")});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, QByteArray()); // not even the encoder's statistics
    QCOMPARE(run.status, 0);
    // Codec, width, height, rate and count: without a return trip the six pictures asked for are
    // all there is.
    QCOMPARE(runTool("ffprobe",
                     {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                      "stream=codec_name,width,height,nb_read_frames,r_frame_rate", "-of",
                      "csv=p=0", path("clip.mp4")})
                 .trimmed(),
             QByteArray("h264,64,48,12/1,6"));

    // Pictures that fit the frame asked for keep their size, at the quality asked for.
    run = render({"--movie", path("small.webm"), "--pictures", "3", "--size", "480p", "--quality",
                  "small", path("src.bmp"), path("dst.bmp"), path("pair.msh")});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    QCOMPARE(runTool("ffprobe",
                     {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                      "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0",
                      path("small.webm")})
                 .trimmed(),
             QByteArray("vp9,64,48,3"));
}

void TestVelantRender::movieStepsEqualSinglePictures_data()
{
    QTest::addColumn<int>("pictures");
    QTest::addColumn<QByteArray>("settings"); // empty: no file, a linear pace
    QTest::addColumn<QStringList>("options");
    // The shortest movie, whose pictures are both ends. No weight is computed for it at all.
    QTest::newRow("2, linear") << 2 << QByteArray() << QStringList();
    QTest::newRow("3, linear") << 3 << QByteArray() << QStringList {"--direction", "dst-to-src"};
    // The second line of the settings chooses the pace here as well; the same file serves the
    // movie and the single pictures, which are compared with each other.
    QTest::newRow("10, sigmoid") << 10 << QByteArray("1\n3\n6\n10\n0") << QStringList();
    // Held pictures push all later ones back in the numbering, which the test has to allow for.
    QTest::newRow("10, sine, held")
        << 10 << QByteArray("1\n2\n10\n0") << QStringList {"--hold-start", "0.08", "--fps", "25"};
}

// Picture k of a movie of N is the picture `--step k --of N-1` renders: even steps of the pace,
// the last one as long as the others.
void TestVelantRender::movieStepsEqualSinglePictures()
{
    QFETCH(int, pictures);
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, options);
    if (!settings.isEmpty()) {
        // Closed at the end of the block, before the first run reads it. It stays in the folder,
        // so the single pictures below get the same pace.
        QFile file(path("settings.cfg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    const QStringList files {path("src.bmp"), path("dst.bmp"), path("pair.msh")};
    Run run
        = render(QStringList {"--movie", path("even.png"), "--pictures", QString::number(pictures)}
                 + options + files);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    // Two frames more of the start picture for 0.08 s at 25 a second.
    const int held = options.contains("--hold-start") ? 2 : 0;
    QCOMPARE(QDir(path("even")).entryList(QDir::Files).size(), pictures + held);
    // Keeps what stands before --hold-start, as that option and --fps are refused for a single
    // picture. Without it indexOf() gives -1, and mid(0, -1) takes the whole list.
    QStringList direction = options.mid(0, options.indexOf("--hold-start"));
    // The ends are the pictures themselves, as in a snapshot series, whatever the pace gives
    // there (a sigmoid's is near 0 and 1, not at them).
    const bool forward = direction.isEmpty();
    const QString ends[] {forward ? path("src.bmp") : path("dst.bmp"),
                          forward ? path("dst.bmp") : path("src.bmp")};
    for (int k = 0; k < pictures; ++k) {
        QString single = path(QString("single-%1.png").arg(k));
        // Both ends are compared with the input files directly, without another run.
        if (k == 0 || k == pictures - 1) {
            single = ends[k ? 1 : 0];
        } else {
            // A movie renders smoothly by default, one picture exactly.
            run = render(direction
                         + QStringList {"--render", "smooth", "--step", QString::number(k), "--of",
                                        QString::number(pictures - 1), "--output", single}
                         + files);
            QCOMPARE(run.status, 0);
        }
        // Picture 0 is file 0, and the held copies follow it. With two of them picture 1 is file 3
        // and picture 9 is file 11.
        const QImage frame(path("even/even-%1.png").arg(k + (k ? held : 0), 4, 10, QChar('0')));
        QVERIFY2(frame.convertToFormat(QImage::Format_RGB32)
                     == QImage(single).convertToFormat(QImage::Format_RGB32),
                 qPrintable(QString("picture %1 of %2").arg(k).arg(pictures)));
    }
    // Files 1 and 2 are the held copies; the last of them is still the start picture.
    if (held)
        QCOMPARE(QImage(path("even/even-0002.png")), QImage(path("even/even-0000.png")));
}

void TestVelantRender::outputsNeverReplaceInputs_data()
{
    QTest::addColumn<QStringList>("arguments"); // %1 stands for the temporary folder
    QTest::addColumn<QStringList>("setup"); // "copy FROM TO", "link TARGET NAME", "hard FROM TO"
    QTest::addColumn<QString>("message");

    // `before` is everything up to the output's name and `extension` the ending that option
    // accepts. The clash must not be hidden by a complaint about the format.
    struct Option
    {
        const char *name;
        QStringList before;
        QString extension;
    };
    const Option options[] {{"--output", {"--alfa", "0.5", "--output"}, ".bmp"},
                            {"--avi", {"--series", "3", "--avi"}, ".avi"},
                            {"--movie", {"--movie"}, ".gif"},
                            {"--fit-mesh", {"--fit-mesh"}, ".msh"}};
    // In the order of the three files on the command line, so one index serves for the role in the
    // message, the original and the place to exchange.
    const char *const roles[] {"source picture", "destination picture", "mesh file"};
    const char *const originals[] {"src.bmp", "dst.bmp", "pair.msh"};
    for (const Option &option : options) {
        // The input takes the output's ending, whatever it really holds: clash.gif is a copy of a
        // BMP picture or of the mesh. The refusal comes before anything is read, so the contents
        // do not matter.
        const QString input = "clash" + option.extension;
        for (int role = 0; role < 3; ++role) {
            QStringList files {"src.bmp", "dst.bmp", "pair.msh"};
            files[role] = input;
            const QStringList copy {QString("copy %1 %2").arg(originals[role], input)};
            // Five ways to name one file. In the last two the output has another name than the
            // input and is the same file only through the link. With four options and three roles
            // that makes 60 rows.
            const QList<std::pair<QString, QStringList>> spellings {
                {input, copy},
                {"./" + input, copy},
                {"%1/" + input, copy},
                {"link" + option.extension,
                 copy + QStringList {"link " + input + " link" + option.extension}},
                {"hard" + option.extension,
                 copy + QStringList {"hard " + input + " hard" + option.extension}}};
            for (const auto &[output, setup] : spellings) {
                // All four values go into the message with one call of arg(), which fills the
                // places in a single pass. Called one after another, they would fill the %1 inside
                // `output` too, which must stay for the test to replace.
                QTest::addRow("%s %s over the %s", option.name, qPrintable(output), roles[role])
                    << option.before + QStringList {output} + files << setup
                    << QString("velant-render: %1 %2 would replace the %3 %4")
                           .arg(option.name, output, roles[role], input);
            }
        }
    }
    // The pairs file is an input as well. It holds a picture here, which is never noticed, as the
    // names are compared first.
    QTest::newRow("--fit-mesh over its pairs file")
        << QStringList {"--fit-mesh", "p.msh", "--pairs", "p.msh", "src.bmp", "dst.bmp", "pair.msh"}
        << QStringList {"copy src.bmp p.msh"}
        << "velant-render: --fit-mesh p.msh would replace the pairs file p.msh";
    // A folder of PNG pictures is named after the movie, without its extension.
    QTest::newRow("--movie, its PNG folder over the mesh file")
        << QStringList {"--movie", "clash.png", "src.bmp", "dst.bmp", "clash"}
        << QStringList {"copy pair.msh clash"}
        << "velant-render: --movie ./clash would replace the mesh file clash";
    // The series is written beside the start picture: a mesh kept where one of its pictures
    // goes, and a destination that is a picture of an earlier series through a link.
    const QString frame1 = "src-dst-H2-V3/src-dst-H2-V3-num0001.bmp";
    // The mesh file itself lies where picture 1 of the new series would be written.
    QTest::newRow("--series over the mesh file")
        << QStringList {"--series", "3", "src.bmp", "dst.bmp", frame1}
        << QStringList {"copy pair.msh " + frame1}
        << "velant-render: --series ./" + frame1 + " would replace the mesh file " + frame1;
    // later.bmp is a link to a picture in the folder this series would write to, so its name alone
    // does not give the clash away.
    const QString earlier = "src-later-H2-V3/src-later-H2-V3-num0002.bmp";
    QTest::newRow("--series over a linked destination")
        << QStringList {"--series", "3", "src.bmp", "later.bmp", "pair.msh"}
        << QStringList {"copy dst.bmp " + earlier, "link " + earlier + " later.bmp"}
        << "velant-render: --series ./" + earlier
            + " would replace the destination picture later.bmp";
    // The movie is made from the series, and must not take the place of one of its pictures.
    const QString frame3 = "src-dst-H2-V3/src-dst-H2-V3-num0003.bmp";
    // Three pictures and the way back make 3 + 2 = 5, numbered 0 to 4, so number 3 exists only
    // because of --return-trip. Nothing has to be set up: both names are outputs, and neither file
    // is there yet.
    QTest::newRow("--avi over a picture of the series")
        << QStringList {"--series", "3",       "--return-trip", "--avi",
                        frame3,     "src.bmp", "dst.bmp",       "pair.msh"}
        << QStringList {}
        << "velant-render: --avi " + frame3 + " would replace the picture of the series ./"
            + frame3;
}

// Whatever names the output, as typed, through "./", absolute, through a symbolic or a hard
// link: an output that is an input is refused before anything is read or written, and every
// file stays as it was.
void TestVelantRender::outputsNeverReplaceInputs()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, setup);
    QFETCH(QString, message);
    for (const QString &step : setup) {
        const QStringList words = step.split(' ');
        // The names in a step are relative to the temporary folder and hold no spaces, as the step
        // is split at them.
        const QString from = path(words.at(1));
        const QString to = path(words.at(2));
        // The rows about a series place files in a folder that does not exist yet, and copying
        // does not make one.
        QVERIFY(QDir().mkpath(QFileInfo(to).path()));
        // On Unix QFile::link() makes a symbolic link. Qt has no call for a hard one, so the
        // system's is used, with :: to reach it.
        if (words.at(0) == "copy")
            QVERIFY(QFile::copy(from, to));
        else if (words.at(0) == "link")
            QVERIFY(QFile::link(from, to));
        else
            QCOMPARE(::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()),
                     0);
    }
    for (QString &argument : arguments)
        argument.replace("%1", dir->path());
    // Taken after the setup, so that the copies and links belong to what must not change.
    const QMap<QString, QByteArray> before = contents();
    const Run run = render(arguments);
    QCOMPARE(QString::fromLocal8Bit(run.err), message.replace("%1", dir->path()) + "\n");
    // Treated as wrong use, like the errors on the command line, and not as a file that failed.
    QCOMPARE(run.status, 2);
    QCOMPARE(contents(), before);
}

// A PNG whose header claims 5000 x 5000 pixels and whose pixel data is no zlib stream: decoded,
// it would be found unreadable.
static QByteArray pngOfSizeOnly(quint32 width, quint32 height)
{
    // PNG stores its numbers with the highest byte first: 5000 is 0x1388 and becomes 00 00 13 88.
    // The length is passed along because the zero bytes would otherwise end the array.
    const auto bigEndian = [](quint32 value) {
        const char bytes[] {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        return QByteArray(bytes, 4);
    };
    // The CRC-32 that PNG prescribes, one bit at a time; slow, but the data is a few bytes. It has
    // to be right for the reader to accept the header and report its size.
    const auto crc = [](const QByteArray &bytes) {
        quint32 c = 0xffffffffu;
        for (const char byte : bytes) {
            c ^= quint8(byte);
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        }
        return c ^ 0xffffffffu;
    };
    // The length counts the data alone, while the checksum covers the type and the data.
    const auto chunk = [&](const QByteArray &type, const QByteArray &data) {
        return bigEndian(quint32(data.size())) + type + data + bigEndian(crc(type + data));
    };
    // Explicit lengths again, since the header's last bytes are zeros. Its data comes to 4 + 4 + 5
    // = 13 bytes, as IHDR requires.
    return QByteArray("\x89PNG\r\n\x1a\n", 8)
        + chunk("IHDR", bigEndian(width) + bigEndian(height) + QByteArray("\x08\x02\0\0\0", 5))
        + chunk("IDAT", "not zlib") + chunk("IEND", "");
}

// The sizes come from the headers: a pair of different sizes is refused for its sizes before
// either picture is decoded, and so before the broken one is found unreadable.
void TestVelantRender::picturesOfDifferentSizesAreNotDecoded()
{
    // The picture with the unreadable pixels is the source. If it were decoded first, the message
    // would name huge.png and not the sizes.
    QFile huge(path("huge.png"));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    huge.write(pngOfSizeOnly(5000, 5000));
    huge.close();
    const Run run = render({"--alfa", "0.5", "--output", path("out.bmp"), path("huge.png"),
                            path("dst.bmp"), path("pair.msh")});
    QCOMPARE(QString::fromLocal8Bit(run.err),
             QString("velant-render: %1 is 64 x 48, the source picture 5000 x 5000 (--fit crop, "
                     "--fit pad or --fit align brings it to the source's size)\n")
                 .arg(path("dst.bmp")));
    // A matter of the files and not of the command line, so 1.
    QCOMPARE(run.status, 1);
}

void TestVelantRender::interruptionLeavesTheFolderAsItWas_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("message");

    const QString notWritten = "velant-render: interrupted by %1; %2 was not written";
    // A thousand pictures keep the job busy until the signal arrives; one that ends before fails
    // the test. Each kind of output has its own way of keeping unfinished work, so each is tried.
    for (const char *movie : {"long.mp4", "long.webm", "long.gif", "long.png"})
        QTest::addRow("%s", movie) << QStringList {"--movie", movie, "--pictures", "1000"}
                                   << int(SIGINT) << notWritten.arg("SIGINT", movie);
    QTest::newRow("mp4, SIGTERM") << QStringList {"--movie", "long.mp4", "--pictures", "1000"}
                                  << int(SIGTERM) << notWritten.arg("SIGTERM", "long.mp4");
    const QString notKept
        = "velant-render: interrupted by %1; the series ./big-other-H4-V5 was not kept";
    QTest::newRow("series") << QStringList {"--series", "1000"} << int(SIGINT)
                            << notKept.arg("SIGINT");
    // The series and the movie are one job: interrupted, it reports the series and keeps neither.
    QTest::newRow("series and movie, SIGTERM")
        << QStringList {"--series", "1000", "--avi", "long.avi", "--return-trip"} << int(SIGTERM)
        << notKept.arg("SIGTERM");
}

// A long job, sent a signal once its first file appears: it stops between two pictures, takes
// away every file and folder it made, temporary or not, and exits with 128 + the signal.
void TestVelantRender::interruptionLeavesTheFolderAsItWas()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, signal);
    QFETCH(QString, message);
    QVERIFY(makeBigPair(dir->path()));
    // Taken after the pair is written, so that only what the program makes counts as new.
    const QMap<QString, QByteArray> before = contents();

    // Not through render(), which would wait for the end and leave no moment for a signal.
    QProcess process;
    process.setWorkingDirectory(dir->path());
    process.start(QStringLiteral(VELANT_RENDER),
                  arguments + QStringList {"big.bmp", "other.bmp", "big.msh"});
    QVERIFY(process.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    // The first new entry shows that there is something to clean up. The limit of 60 seconds keeps
    // a program that never writes from blocking the tests.
    while (contents().size() == before.size() && process.state() == QProcess::Running
           && clock.elapsed() < 60000)
        QThread::msleep(5);
    QVERIFY2(process.state() == QProcess::Running, "the job ended before it was interrupted");
    // The result 0 tells that the signal was sent.
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    QVERIFY(process.waitForFinished(60000));
    // A normal exit means that the program caught the signal and ended by itself. The code is then
    // 128 + 2 = 130 for SIGINT and 128 + 15 = 143 for SIGTERM.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()), message + "\n");
    QCOMPARE(process.exitCode(), 128 + signal);
    QCOMPARE(contents(), before);
}

bool TestVelantRender::makeBigPair(const QString &folder)
{
    // Its own seed, so every folder gets the same three files and the runs side by side do the
    // same work.
    QRandomGenerator random(5);
    const int w = 160;
    const int h = 120;
    // The second a moved copy of the first, so that the automatic fit can follow it to the end.
    const QImage big = fixtures::noisePicture(random, w, h).convertToFormat(QImage::Format_RGB32);
    // Pixel (x, y) of the copy is (x + 2, y + 1) of the first picture. The rectangle reaches past
    // the right and lower edges, where copy() fills in pixels.
    if (!big.save(folder + "/big.bmp", "BMP")
        || !big.copy(QRect(2, 1, w, h)).save(folder + "/other.bmp", "BMP"))
        return false;
    // Five vertical and four horizontal lines, which is where the H4-V5 in the expected folder
    // names comes from.
    const MeshFile pair {w,
                         h,
                         {fixtures::jitteredGrid(random, w, h, 5, 4, 5, 5),
                          fixtures::jitteredGrid(random, w, h, 5, 4, 5, 5),
                          5,
                          4,
                          "blue",
                          {}}};
    return writeMeshFile(folder + "/big.msh", pair);
}

void TestVelantRender::interruptionAtAnyMoment_data()
{
    QTest::addColumn<QStringList>("arguments");
    // For a folder its name is enough; the test accepts everything below it too.
    QTest::addColumn<QStringList>("outputs"); // what a run that ends first adds
    for (const char *movie : {"long.mp4", "long.webm", "long.gif"})
        QTest::addRow("%s", movie)
            << QStringList {"--movie", movie, "--pictures", "1000"} << QStringList {movie};
    QTest::newRow("png folder") << QStringList {"--movie", "long.png", "--pictures", "1000"}
                                << QStringList {"long"};
    QTest::newRow("series") << QStringList {"--series", "1000"} << QStringList {"big-other-H4-V5"};
    QTest::newRow("series and AVI")
        << QStringList {"--series", "300", "--avi", "long.avi", "--return-trip"}
        << QStringList {"big-other-H4-V5", "long.avi"};
    QTest::newRow("fit") << QStringList {"--fit-mesh", "fitted.msh"} << QStringList {"fitted.msh"};
}

// A signal at any of 15 moments through the first second of a job, SIGINT and SIGTERM in turn,
// the runs side by side each in a folder of its own: whatever the moment, the folder is left as
// it was (or, for a job done before the signal came, holds only its outputs besides).
void TestVelantRender::interruptionAtAnyMoment()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, outputs);
    constexpr int moments = 15;
    // Hides the class's Run inside this function. The process is held by pointer because a
    // QProcess can be neither copied nor moved.
    struct Run
    {
        QString folder;
        QMap<QString, QByteArray> before;
        std::unique_ptr<QProcess> process;
        int signal = 0;
        bool sent = false;
    };
    std::vector<Run> runs(moments);
    // All folders are filled before the first program starts, so that this work does not fall into
    // the second being measured.
    for (int i = 0; i < moments; ++i) {
        Run &run = runs[size_t(i)];
        run.folder = path(QString::number(i));
        QVERIFY(QDir().mkdir(run.folder));
        QVERIFY(makeBigPair(run.folder));
        run.before = contentsOf(run.folder);
        // Even moments get SIGINT and odd ones SIGTERM: eight and seven of the fifteen.
        run.signal = i % 2 ? SIGTERM : SIGINT;
    }
    QElapsedTimer clock;
    clock.start();
    for (Run &run : runs) {
        run.process = std::make_unique<QProcess>();
        run.process->setWorkingDirectory(run.folder);
        run.process->start(QStringLiteral(VELANT_RENDER),
                           arguments + QStringList {"big.bmp", "other.bmp", "big.msh"});
        QVERIFY(run.process->waitForStarted());
    }
    // Moment i: i fifteenths of a second after the runs started.
    for (int left = moments; left > 0;) {
        for (int i = 0; i < moments; ++i) {
            Run &run = runs[size_t(i)];
            if (run.sent || clock.elapsed() < i * 1000 / moments)
                continue;
            // Counted as sent even if the program is no longer running, or the loop would wait for
            // it without end.
            run.sent = true;
            --left;
            if (run.process->state() == QProcess::Running)
                ::kill(pid_t(run.process->processId()), run.signal);
        }
        QThread::msleep(2);
    }
    for (int i = 0; i < moments; ++i) {
        Run &run = runs[size_t(i)];
        QVERIFY(run.process->waitForFinished(60000));
        const QString moment = QString("moment %1: ").arg(i);
        const QByteArray err = run.process->readAllStandardError();
        QMap<QString, QByteArray> after = contentsOf(run.folder);
        // Three endings are possible: finished before the signal, stopped by its handler, or
        // killed by the signal itself. The first two are told apart here by the exit code.
        if (run.process->exitStatus() == QProcess::NormalExit && run.process->exitCode() == 0) {
            // Done before the signal: its outputs, and nothing else.
            for (auto it = after.begin(); it != after.end();)
                it = std::any_of(outputs.cbegin(), outputs.cend(),
                                 [&](const QString &o) {
                                     // The slash keeps the output `long` from taking in other
                                     // names that only begin alike, such as a leftover long.tmp.
                                     return it.key() == o || it.key().startsWith(o + "/");
                                 })
                    ? after.erase(it)
                    : std::next(it);
        } else if (run.process->exitStatus() == QProcess::NormalExit) {
            // The code must match the signal sent to this very run, not merely be one of the two.
            QVERIFY2(run.process->exitCode() == 128 + run.signal,
                     qPrintable(moment + QString::fromLocal8Bit(err)));
            QVERIFY2(err.startsWith("velant-render: interrupted by "), qPrintable(moment + err));
        }
        // Killed by the signal before its handler was in place: nothing was made yet.
        QVERIFY2(after == run.before,
                 qPrintable(moment + QStringList(after.keys()).join(' ') + " | " + err));
    }
}

void TestVelantRender::killedRunsAreSweptByTheNext_data()
{
    QTest::addColumn<QStringList>("killed");
    // The pattern is tied to both ends of the name, so it matches a folder but not the files
    // inside it. The test can then expect exactly one match.
    QTest::addColumn<QString>("left"); // what the killed run leaves, a regular expression
    QTest::addColumn<QStringList>("next");
    // The next movie has another name and another format, so what is swept cannot depend on the
    // name of the killed one.
    QTest::newRow("movie") << QStringList {"--movie", "long.mp4", "--pictures", "1000"}
                           << "^\\.long\\.mp4\\.velant-\\d+-\\w{6}$"
                           << QStringList {"--movie", "short.gif", "--pictures", "2"};
    QTest::newRow("png folder") << QStringList {"--movie", "long.png", "--pictures", "1000"}
                                << "^\\.long\\.velant-\\d+-\\w{6}$"
                                << QStringList {"--movie", "short.gif", "--pictures", "2"};
    // The unfinished series lies inside the series folder, so the next run must write to the same
    // folder. It does, as the pictures and the mesh are the same.
    QTest::newRow("series") << QStringList {"--series", "1000"}
                            << "^big-other-H4-V5/\\.unfinished-big-other-H4-V5-\\d+$"
                            << QStringList {"--series", "2"};
}

// kill -9 leaves what no handler could take away; the next run of its kind into the same folder
// removes it, whatever its age.
void TestVelantRender::killedRunsAreSweptByTheNext()
{
    QFETCH(QStringList, killed);
    QFETCH(QString, left);
    QFETCH(QStringList, next);
    QVERIFY(makeBigPair(dir->path()));
    const QRegularExpression leftover(left);
    // Lists the folder anew at each call, as it is asked while the program runs, after the kill
    // and after the next run.
    const auto leftovers = [&] {
        QStringList found;
        for (const QString &name : contents().keys())
            if (leftover.match(name).hasMatch())
                found << name;
        return found;
    };
    QProcess process;
    process.setWorkingDirectory(dir->path());
    process.start(QStringLiteral(VELANT_RENDER),
                  killed + QStringList {"big.bmp", "other.bmp", "big.msh"});
    QVERIFY(process.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    // Waits for the temporary entry itself and not for just any new one, since that entry is what
    // has to be left behind.
    while (leftovers().isEmpty() && process.state() == QProcess::Running && clock.elapsed() < 60000)
        QThread::msleep(5);
    QVERIFY2(process.state() == QProcess::Running, "the job ended before it was killed");
    // SIGKILL cannot be caught, so no handler of the program gets to clean up.
    QCOMPARE(::kill(pid_t(process.processId()), SIGKILL), 0);
    QVERIFY(process.waitForFinished(60000));
    // Makes sure there is something to sweep. Without it the last check would pass even if the
    // next run removed nothing.
    QCOMPARE(leftovers().size(), 1);

    // The next run has to succeed as well as sweep, and without a word about it on standard error.
    const Run run
        = render(next + QStringList {path("big.bmp"), path("other.bmp"), path("big.msh")});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    QCOMPARE(leftovers(), QStringList());
}

void TestVelantRender::fullDiskGivesTheSystemsReason_data()
{
    QTest::addColumn<QStringList>("arguments"); // "disk/" is the small file system
    QTest::addColumn<bool>("picturesOnDisk");
    QTest::addColumn<QString>("written"); // the line up to the reason, a regular expression

    // The disk fills up through the output alone here; the inputs lie outside it.
    QTest::newRow("--output") << QStringList {"--alfa", "0.5", "--output", "disk/out.bmp"} << false
                              << "disk/out\\.bmp cannot be written: ";
    // The series goes beside its start picture, here on the small disk.
    QTest::newRow("--series") << QStringList {
        "--series",
        "10"} << true << "disk/src-dst-H2-V3/src-dst-H2-V3-num00\\d\\d\\.bmp cannot be written: ";
    // The series fits beside its start picture on the ordinary disk, and only the movie goes to
    // the small one.
    QTest::newRow("--avi") << QStringList {"--series", "10", "--avi", "disk/m.avi"} << false
                           << "disk/m\\.avi was not written: Couldn't write to AVI File: ";
    // The encoder says at which stage, the system why.
    for (const char *movie : {"disk/m.mp4", "disk/m.webm", "disk/m.gif", "disk/m.png"})
        QTest::addRow("--movie %s", movie + 5)
            << QStringList {"--movie", movie, "--pictures", "20"} << false
            << QRegularExpression::escape(movie)
                + " was not written: (the file cannot be (written|completed): )?";
}

// Each output, written to a disk that fills up, says why in the system's words, on one line,
// and leaves no temporary file on it.
void TestVelantRender::fullDiskGivesTheSystemsReason()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, picturesOnDisk);
    QFETCH(QString, written);
    const SmallDisk disk(path("disk"), 48);
    // Mounting a file system may not be allowed where the tests run. The row is then skipped with
    // the reason, rather than failed.
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.why()));
    QStringList inputs {"src.bmp", "dst.bmp", "pair.msh"};
    if (picturesOnDisk) {
        // Three files of 12 kB leave the disk too little room for the first picture.
        for (QString &input : inputs) {
            // Copied before the name changes, since `input` is both the file to copy and, with
            // "disk/" in front, the argument for the program.
            QVERIFY(QFile::copy(path(input), path("disk/" + input)));
            input.prepend("disk/");
        }
    } else {
        // Nearly full already: room for less than any of the outputs.
        QFile filler(path("disk/filler"));
        // The block ends before the program starts, which closes the file. A buffer not yet
        // written would leave the disk with more room than intended.
        QVERIFY(filler.open(QIODevice::WriteOnly));
        QCOMPARE(filler.write(QByteArray(40 * 1024, 'f')), 40 * 1024);
    }
    // Taken once the inputs or the filler are in place, so that they do not count as left behind.
    const QStringList onDiskBefore
        = QDir(path("disk")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const Run run = render(arguments + inputs);
    QCOMPARE(run.status, 1);
    const QString error = QString::fromLocal8Bit(run.err);
    // Tied to the start and the end, so nothing may come before or after the one line. The
    // system's reason must follow directly on the stage.
    QVERIFY2(QRegularExpression("^velant-render: " + written + "No space left on device\n$")
                 .match(error)
                 .hasMatch(),
             qPrintable(error));
    QStringList left
        = QDir(path("disk")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.removeAll("src-dst-H2-V3"); // the series keeps what it wrote before the disk was full
    QCOMPARE(left, onDiskBefore);
}

// A portrait and a copy moved 12 right and 8 down: the pairs found follow the move, the mesh
// fitted to them follows it at the face, a cat has no face, and a copy of another size is aligned
// by the faces.
void TestVelantRender::faces()
{
    const QImage portrait = QImage(QStringLiteral(VELANT_SKIMAGE_DATA "/astronaut.png"))
                                .convertToFormat(QImage::Format_RGB32);
    QVERIFY(!portrait.isNull());
    QImage moved(portrait.size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the shifted portrait leaves 12 columns and 8 rows
    // uncovered.
    moved.fill(Qt::black);
    {
        // The painter must be gone before the picture is saved or scaled; the block ends it.
        QPainter painter(&moved);
        painter.drawImage(12, 8, portrait);
    }
    QVERIFY(portrait.save(path("face.png")));
    QVERIFY(moved.save(path("moved.png")));
    // Brought to the portrait's size, so that the missing face is the only thing wrong with it.
    QVERIFY(QImage(QStringLiteral(VELANT_SKIMAGE_DATA "/chelsea.png"))
                .scaled(portrait.size())
                .save(path("cat.png")));
    // Scaled and then cut to 640 x 480, so it differs from the portrait in size as well as in the
    // place of the face.
    QVERIFY(moved.scaled(640, 640).copy(0, 80, 640, 480).save(path("wide.png")));
    const QSize size = portrait.size();
    // The same regular grid on both sides: whatever the destination's points do afterwards comes
    // from the fit.
    MeshFile grid {size.width(),
                   size.height(),
                   {regularGrid(size, 9, 9), regularGrid(size, 9, 9), 9, 9, "blue", {}}};
    QVERIFY(writeMeshFile(path("grid.msh"), grid));

    Run run = render({"--find-faces", path("found.txt"), path("face.png"), path("moved.png")});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray());
    FeaturePairs pairs;
    QVERIFY(readPairsFile(path("found.txt"), size, pairs));
    QVERIFY(pairs.size() >= 68);
    QList<double> misses;
    // How far the point found lies from where the move puts it. A source point (200, 100) belongs
    // at (212, 108); found at (212, 109), it misses by 1.
    for (const FeaturePair &pair : pairs)
        misses << QLineF(*pair.src + QPointF(12, 8), *pair.dst).length();
    std::sort(misses.begin(), misses.end());
    // The median rather than the average, so that a few badly placed points do not decide. The
    // list has to be sorted for its middle element to be that.
    QVERIFY2(misses[misses.size() / 2] < 1.0,
             qPrintable(QString::number(misses[misses.size() / 2])));

    // The faces' pairs, and those of the file besides: the same pairs twice change nothing.
    for (const QStringList &extra : {QStringList(), QStringList {"--pairs", path("found.txt")}}) {
        run = render(QStringList {"--fit-mesh", path("fitted.msh"), "--faces"} + extra
                     + QStringList {path("face.png"), path("moved.png"), path("grid.msh")});
        QCOMPARE(run.status, 0);
        MeshFile fitted;
        QVERIFY(readMeshFile(path("fitted.msh"), size, fitted));
        QCOMPARE(firstFailingPoint(fitted.pair.dst, 9, 9, size), -1);
        // The mesh points on the face land within 3 pixels of the move (the median).
        QList<double> onFace;
        // Picks the mesh points with x from 180 to 264 and y from 85 to 169 in the portrait.
        // Points further away may lag behind the move and are not judged.
        for (int i = 0; i < grid.pair.src.size(); ++i)
            if (QRect(180, 85, 85, 85).contains(grid.pair.src[i]))
                onFace << QLineF(fitted.pair.dst[i], grid.pair.src[i] + QPointF(12, 8)).length();
        // A median of one or two points would say little; this also keeps the index below from
        // reaching into an empty list.
        QVERIFY(onFace.size() >= 4);
        std::sort(onFace.begin(), onFace.end());
        QVERIFY2(onFace[onFace.size() / 2] <= 3,
                 qPrintable(QString::number(onFace[onFace.size() / 2])));
    }

    // A mirror image is no motion the flow can follow: said so, and nothing written.
    QVERIFY(portrait.mirrored(true, false).save(path("mirrored.png")));
    run = render({"--fit-mesh", path("flowed.msh"), path("face.png"), path("mirrored.png"),
                  path("grid.msh")});
    // The flow failing is a matter of the pictures, so the status is 1, and the message names both
    // of them and the mesh that was not written.
    QCOMPARE(run.status, 1);
    QCOMPARE(QString::fromLocal8Bit(run.err),
             QString("velant-render: the pictures' motion could not be followed for most of %1 "
                     "and %2: %3 was not written\n")
                 .arg(path("face.png"), path("mirrored.png"), path("flowed.msh")));
    QVERIFY(!QFile::exists(path("flowed.msh")));
    // With the faces it can: their pairs are the fit.
    run = render({"--fit-mesh", path("flowed.msh"), "--faces", path("face.png"),
                  path("mirrored.png"), path("grid.msh")});
    QCOMPARE(run.status, 0);

    run = render({"--find-faces", path("none.txt"), path("face.png"), path("cat.png")});
    // The message has to name the cat's picture, as the portrait beside it does have a face.
    QCOMPARE(run.status, 1);
    QCOMPARE(QString::fromLocal8Bit(run.err),
             QString("velant-render: No face was found in %1\n").arg(path("cat.png")));
    QVERIFY(!QFile::exists(path("none.txt")));

    // Aligned by the faces, the wide copy's face lands on the portrait's.
    run = render({"--find-faces", path("aligned.txt"), "--fit", "align", path("face.png"),
                  path("wide.png")});
    QCOMPARE(run.status, 0);
    QVERIFY(readPairsFile(path("aligned.txt"), size, pairs));
    misses.clear();
    for (const FeaturePair &pair : pairs)
        misses << QLineF(*pair.src, *pair.dst).length();
    std::sort(misses.begin(), misses.end());
    QVERIFY2(misses[misses.size() / 2] < 2.0,
             qPrintable(QString::number(misses[misses.size() / 2])));

    // Without the model the face commands say which package brings it.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points to a file that is not there, so the test does not depend on whether a model is
    // installed.
    environment.insert("VELANT_FACE_MODEL", path("missing.dat"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELANT_RENDER),
                  {"--find-faces", path("found.txt"), path("face.png"), path("moved.png")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardError().contains("libdlib-data"));
}

void TestVelantRender::projectStandsForTheThreeFiles()
{
    // The paths are absolute and the size and mesh are those of init(), so the project says the
    // same as the three files on a command line.
    Project project;
    project.srcPath = path("src.bmp");
    project.dstPath = path("dst.bmp");
    project.size = QSize(mesh.width, mesh.height);
    project.mesh = mesh.pair;
    QVERIFY(writeProject(path("pair.velant"), project));
    const QStringList files {"src.bmp", "dst.bmp", "pair.msh"};
    // Ends with --output, so that the next word added is the name of the picture.
    const QStringList picture {"--alfa", "0.4", "--direction", "dst-to-src", "--output"};
    QCOMPARE(render(picture + QStringList {"three.png"} + files).status, 0);
    QCOMPARE(render(picture + QStringList {"project.png", "pair.velant"}).status, 0);
    QImage three;
    QImage fromProject;
    QVERIFY(loadPicture(path("three.png"), three));
    QVERIFY(loadPicture(path("project.png"), fromProject));
    // Both pictures went through the same format without loss, so they must agree in every pixel.
    QCOMPARE(fromProject, three);

    // The series is named after the project's pictures, as after the files'.
    QCOMPARE(render({"--series", "3", "pair.velant"}).status, 0);
    QVERIFY(!QDir(dir->path()).entryList({"src-dst*"}, QDir::Dirs).isEmpty());

    // A project keeps its fits; a damaged one is refused with its reason.
    QCOMPARE(render({"--alfa", "0.5", "--output", "x.png", "--fit", "pad", "pair.velant"}).status,
             2);
    QFile damaged(path("damaged.velant"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // Valid up to the missing closing brace: the format's name alone must not be enough to accept
    // it.
    damaged.write("{\"format\": \"velant-project\"");
    damaged.close();
    const Run refused = render({"--alfa", "0.5", "--output", "x.png", "damaged.velant"});
    // A damaged file is a failure of the input, so 1 and not 2.
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains("is not a Velant project"), refused.err.constData());
}

// QImage, and QPainter on one, work without a window system here, so a core application will do
// and the tests need no display.
QTEST_GUILESS_MAIN(TestVelantRender)
#include "tst_velantrender.moc"
