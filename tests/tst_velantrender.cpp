#include "common/imagefiles.h"
#include "externaltool.h"
#include "mesh/meshfile.h"
#include "meshfixtures.h"
#include "morph/morphengine.h"
#include "series/snapshotseries.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The command-line renderer, run as the user runs it, against the engine called in-process.
class TestVelantRender : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void frameEqualsTheEngine_data();
    void frameEqualsTheEngine();
    void errors_data();
    void errors();
    void help();
    void seriesAndMovie();
    void sharedMovies();

private:
    struct Run
    {
        int status = -1;
        QByteArray out;
        QByteArray err;
    };
    Run render(const QStringList &arguments);
    QString path(const QString &name) const { return dir->filePath(name); }
    // The picture the engine computes in-process from the same files.
    QImage engineResult(bool srcToDst, double alfa) const
    {
        QImage src;
        QImage dst;
        if (!loadPicture(path("src.bmp"), src) || !loadPicture(path("dst.bmp"), dst))
            return QImage();
        QImage picture;
        MeshPoints intermediate;
        morphPicture(
            pairMorphInput(src, dst, mesh.pair.src, mesh.pair.dst, mesh.pair.v, mesh.pair.h,
                           srcToDst ? MorphDirection::SrcToDst : MorphDirection::DstToSrc, alfa),
            picture, intermediate);
        return picture;
    }

    std::unique_ptr<QTemporaryDir> dir;
    MeshFile mesh;
};

void TestVelantRender::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    QRandomGenerator random(31);
    const int w = 64;
    const int h = 48;
    QVERIFY(fixtures::noisePicture(random, w, h)
                .convertToFormat(QImage::Format_RGB32)
                .save(path("src.bmp"), "BMP"));
    QVERIFY(fixtures::noisePicture(random, w, h)
                .convertToFormat(QImage::Format_RGB32)
                .save(path("dst.bmp"), "BMP"));
    QVERIFY(fixtures::noisePicture(random, w, h + 1)
                .convertToFormat(QImage::Format_RGB32)
                .save(path("taller.bmp"), "BMP"));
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
    other.width = 30;
    QVERIFY(writeMeshFile(path("other-size.msh"), other));
    QFile garbage(path("garbage.msh"));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a mesh\n");
}

void TestVelantRender::cleanup()
{
    dir.reset();
}

TestVelantRender::Run TestVelantRender::render(const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir->path());
    process.start(QStringLiteral(VELANT_RENDER), arguments);
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

void TestVelantRender::frameEqualsTheEngine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("settings"); // empty: no file
    QTest::addColumn<bool>("srcToDst");
    QTest::addColumn<double>("alfa");
    QTest::newRow("alfa, default direction")
        << QStringList {"--alfa", "0.37"} << QByteArray() << true << 0.37;
    QTest::newRow("alfa, destination to source")
        << QStringList {"--direction", "dst-to-src", "--alfa=0.5"} << QByteArray() << false << 0.5;
    QTest::newRow("step without settings: linear")
        << QStringList {"--step", "3", "--of", "10"} << QByteArray() << true << 0.3;
    QTest::newRow("step with the sinusoidal pace")
        << QStringList {"--step", "2", "--of", "5", "--direction", "dst-to-src"}
        << QByteArray("1\n2\n10\n0") << false << std::sin(2.0 / 5 * 1.57079632675);
    QTest::newRow("step with an unknown pace: alfa stays 0")
        << QStringList {"--step", "2", "--of", "5"} << QByteArray("1\n9\n10\n0") << true << 0.0;
}

void TestVelantRender::frameEqualsTheEngine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, settings);
    QFETCH(bool, srcToDst);
    QFETCH(double, alfa);
    if (!settings.isEmpty()) {
        QFile file(path("settings.cfg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    const Run run = render(arguments
                           + QStringList {"--output", path("out.bmp"), path("src.bmp"),
                                          path("dst.bmp"), path("pair.msh")});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);

    const QImage expected = engineResult(srcToDst, alfa);
    QVERIFY(!expected.isNull());
    QImage written;
    QVERIFY(written.load(path("out.bmp"), "BMP"));
    QCOMPARE(written.convertToFormat(QImage::Format_RGB32),
             expected.convertToFormat(QImage::Format_RGB32));
}

void TestVelantRender::errors_data()
{
    QTest::addColumn<QStringList>("arguments"); // %1 stands for the temporary folder
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    const QStringList frame {"--alfa", "0.5", "--output", "%1/out.bmp"};
    auto files = [](const char *src, const char *dst, const char *msh) {
        return QStringList {QString("%1/") + src, QString("%1/") + dst, QString("%1/") + msh};
    };
    const QStringList good = files("src.bmp", "dst.bmp", "pair.msh");
    QTest::newRow("mesh file that is no mesh")
        << frame + files("src.bmp", "dst.bmp", "garbage.msh") << 1
        << "velant-render: %1/garbage.msh is not a mesh file";
    QTest::newRow("mesh file for another size")
        << frame + files("src.bmp", "dst.bmp", "other-size.msh") << 1
        << "velant-render: %1/other-size.msh is for pictures of 30 x 48, not 64 x 48";
    QTest::newRow("missing mesh file") << frame + files("src.bmp", "dst.bmp", "none.msh") << 1
                                       << "velant-render: %1/none.msh cannot be read";
    QTest::newRow("missing source picture") << frame + files("none.bmp", "dst.bmp", "pair.msh") << 1
                                            << "velant-render: %1/none.bmp cannot be read as a "
                                               "picture";
    QTest::newRow("a mesh file is no picture")
        << frame + files("src.bmp", "pair.msh", "pair.msh") << 1
        << "velant-render: %1/pair.msh cannot be read as a picture";
    QTest::newRow("pictures of different sizes")
        << frame + files("src.bmp", "taller.bmp", "pair.msh") << 1
        << "velant-render: %1/taller.bmp is 64 x 49, the source picture 64 x 48";
    QTest::newRow("output folder missing")
        << QStringList {"--alfa", "0.5", "--output", "%1/no/out.bmp"} + good << 1
        << "velant-render: %1/no/out.bmp cannot be written";

    const QString help = " (try 'velant-render --help')";
    QTest::newRow("no arguments") << QStringList() << 2
                                  << "velant-render: give --step and --of, --alfa, or --series"
            + help;
    QTest::newRow("unknown option") << QStringList {"--speed", "3"} + frame + good << 2
                                    << "velant-render: unknown option '--speed'" + help;
    QTest::newRow("both ways of giving alfa") << QStringList {"--step", "1", "--of", "2"} + frame
            + good << 2 << "velant-render: give either --step and --of or --alfa, not both" + help;
    QTest::newRow("step without a count") << QStringList {"--step", "1", "--output", "x.bmp"}
            + good << 2 << "velant-render: give --step and --of, --alfa, or --series" + help;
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
    QTest::newRow("a file too few") << frame + good.mid(0, 2) << 2
                                    << "velant-render: give the source picture, the destination "
                                       "picture and the mesh file"
            + help;
    const QStringList series {"--series", "4"};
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
    QTest::newRow("size without a movie") << series + QStringList {"--size", "720p"}
            + good << 2 << "velant-render: --size and --quality belong to --movie" + help;
    QTest::newRow("size of no known name")
        << QStringList {"--movie", "%1/x.mp4", "--size", "4k"} + good << 2
        << "velant-render: the size must be original, 1080p, 720p or 480p, not '4k'" + help;
    QTest::newRow("quality of no known name")
        << QStringList {"--movie", "%1/x.mp4", "--quality=best"} + good << 2
        << "velant-render: the quality must be high, balanced or small, not 'best'" + help;
    QTest::newRow("movie in a missing folder")
        << QStringList {"--movie", "%1/none/x.mp4"} + good << 1
        << "velant-render: %1/none/x.mp4 was not written: No such file or directory";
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
    for (QString &argument : arguments)
        argument.replace(QLatin1String("%1"), dir->path());
    // A file where the series folder of the source picture would go.
    QFile blocker(path("src-dst-H2-V3"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Run run = render(arguments);
    QCOMPARE(run.status, status);
    QCOMPARE(QString::fromLocal8Bit(run.err),
             message.replace(QLatin1String("%1"), dir->path()) + QLatin1Char('\n'));
    QCOMPARE(run.out, QByteArray());
    QVERIFY(!QFile::exists(path("out.bmp")));
    QVERIFY(!QFile::exists(path("x.bmp")));
}

void TestVelantRender::help()
{
    const Run run = render({"--alfa", "0.5", "--help"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray());
    QVERIFY(run.out.startsWith("Usage: velant-render [--direction src-to-dst|dst-to-src] "
                               "(--step K --of N | --alfa A)\n"));
    QVERIFY(run.out.contains("  --help          display this help and exit\n"));
}

// The series the snapshot command would save, then a movie there and back made from it.
void TestVelantRender::seriesAndMovie()
{
    const Run run
        = render({"--direction", "dst-to-src", "--series", "5", "--avi", path("trip.avi"), "--fps",
                  "4", "--return-trip", path("src.bmp"), path("dst.bmp"), path("pair.msh")});
    QCOMPARE(run.err, QByteArray());
    // Not on a terminal: no progress, and the writer's trace lines are silenced too.
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.status, 0);

    const SeriesNames names
        = seriesNames(path("dst.bmp"), path("src.bmp"), mesh.pair.h, mesh.pair.v);
    QCOMPARE(names.folder, path("dst-src-H2-V3"));
    MorphInput input;
    QVERIFY(loadPicture(path("src.bmp"), input.srcImage));
    QVERIFY(loadPicture(path("dst.bmp"), input.dstImage));
    input.verLines = mesh.pair.v;
    input.horLines = mesh.pair.h;
    input.direction = MorphDirection::DstToSrc;
    input.startMesh = mesh.pair.dst;
    input.endMesh = mesh.pair.src;
    input.alfa = 0.4; // step 2 of 5, linear
    QImage expected;
    MeshPoints intermediate;
    QVERIFY(morphPicture(input, expected, intermediate));
    const auto read
        = [&](int k) { return QImage(names.framePath(k)).convertToFormat(QImage::Format_RGB32); };
    QCOMPARE(read(2), expected.convertToFormat(QImage::Format_RGB32));
    QCOMPARE(read(0), input.dstImage.convertToFormat(QImage::Format_RGB32));
    QCOMPARE(read(4), input.srcImage.convertToFormat(QImage::Format_RGB32));
    QCOMPARE(read(6), read(2)); // the mirrored copy
    QVERIFY(!QFile::exists(names.framePath(9)));

    QCOMPARE(runTool("ffprobe",
                     {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                      "stream=nb_read_frames,r_frame_rate", "-of", "csv=p=0", path("trip.avi")})
                 .trimmed(),
             QByteArray("4/1,9"));
}

// Movies to share, made from the same engine pictures as the series.
void TestVelantRender::sharedMovies()
{
    Run run = render({"--direction", "dst-to-src", "--movie", path("trip.png"), "--pictures", "4",
                      "--return-trip", path("src.bmp"), path("dst.bmp"), path("pair.msh")});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    QCOMPARE(QDir(path("trip")).entryList(QDir::Files).size(), 7);
    MorphInput input;
    QVERIFY(loadPicture(path("src.bmp"), input.srcImage));
    QVERIFY(loadPicture(path("dst.bmp"), input.dstImage));
    QImage expected;
    MeshPoints intermediate;
    QVERIFY(morphPicture(pairMorphInput(input.srcImage, input.dstImage, mesh.pair.src,
                                        mesh.pair.dst, mesh.pair.v, mesh.pair.h,
                                        MorphDirection::DstToSrc, 0.5), // step 2 of 4
                         expected, intermediate));
    expected = expected.convertToFormat(QImage::Format_RGB32);
    const auto read = [&](int k) {
        return QImage(path("trip/trip-%1.png").arg(k, 4, 10, QLatin1Char('0')))
            .convertToFormat(QImage::Format_RGB32);
    };
    QCOMPARE(read(2), expected);
    QCOMPARE(read(4), expected);
    QCOMPARE(read(6), input.dstImage.convertToFormat(QImage::Format_RGB32));

    run = render({"--movie", path("clip.mp4"), "--pictures", "6", "--fps", "12", path("src.bmp"),
                  path("dst.bmp"), path("pair.msh")});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, QByteArray()); // not even the encoder's statistics
    QCOMPARE(run.status, 0);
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

QTEST_GUILESS_MAIN(TestVelantRender)
#include "tst_velantrender.moc"
