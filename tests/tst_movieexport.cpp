/*
 * Movies are exported as MP4, WebM, GIF or a PNG series into a temporary folder and judged by
 * reading them back. request() builds a small synthetic morph, exportMovie() writes it,
 * decodeMovie() or QImage loads the result, and evenPictures() computes the expected frames apart
 * from the export; lossy formats are compared by PSNR, unreduced PNG pictures exactly. Other tests
 * cover frame plans, refusals, aborts, failed writes, leftover temporaries, reduction and quality.
 * The folder is new for each data row and is also the current directory, so relative file names
 * land in it.
 */
#include "export/movieencoder.h"
#include "export/movieexport.h"
#include "filesizelimit.h"
#include "mesh/meshgrid.h"
#include "morph/morphengine.h"
#include "morph/smoothmorph.h"
#include "moviereader.h"
#include "recordingprogress.h"
#include "series/morphseries.h"
#include "series/snapshotseries.h"
#include "settings/settingsfile.h"

// Test data columns are stored as QVariant, so an enum used in addColumn() and QFETCH() has to be
// declared as a metatype; MovieSize is declared below for the same reason. MovieQuality is only
// looped over and needs none.
Q_DECLARE_METATYPE(MorphRendering)

#include <QDir>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Movies written through FFmpeg's libraries and read back by its own demuxers and decoders,
// compared with the engine's pictures in even steps of the same morph.
Q_DECLARE_METATYPE(MovieSize)

class TestMovieExport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formats_data();
    void formats();
    void pngSeriesIsEvenlyPaced_data();
    void pngSeriesIsEvenlyPaced();
    void framePlans_data();
    void framePlans();
    void holdsRepeatTheirPicture();
    void holdsOutOfRangeAreRefused();
    void oddSizeIsPaddedByItsEdge();
    void abortLeavesNoFileAndKeepsTheOldOne_data();
    void abortLeavesNoFileAndKeepsTheOldOne();
    void unwritablePlacesAreReported_data();
    void unwritablePlacesAreReported();
    void fullDiskGivesTheLibrarysReason_data();
    void fullDiskGivesTheLibrarysReason();
    void temporariesNameTheirProcess_data();
    void temporariesNameTheirProcess();
    void orphansOfCrashedRunsAreRemoved();
    void fileNamesChooseTheFormat();
    void gifFasterThanItPlaysIsRefused();
    void gifPixelsThatStayCostLittle_data();
    void gifPixelsThatStayCostLittle();
    void frameSizes_data();
    void frameSizes();
    void reducedAsEncoded_data();
    void reducedAsEncoded();
    void reductionSmoothsFineDetail_data();
    void reductionSmoothsFineDetail();
    void qualityTradesDetailForSize();
    void sizeAndQualityNames();

private:
    // A pair with features to warp: a ramp and a disc, a mesh with inner points moved.
    MovieRequest request(const QString &file, int pictures, QSize size = QSize(48, 32)) const;
    // The movie's frames straight from the movie's rendering: picture k at the pace of
    // "settings.cfg" for
    // k / (pictures - 1), the ends the pictures themselves, the logo where the series puts it;
    // then in the order given (by default one way, and back to the start when asked).
    QList<QImage> evenPictures(const MovieRequest &movie, QList<int> order = {}) const;
    // Hidden entries count too, because the temporaries of an export begin with a dot. QDir sorts
    // by name by default, so two listings can be compared directly.
    QStringList entries() const
    {
        return QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Held by pointer so that init() can replace it: resetting it deletes the previous folder with
    // all it holds.
    std::unique_ptr<QTemporaryDir> dir;
};

void TestMovieExport::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(QDir::setCurrent(dir->path()));
}

void TestMovieExport::cleanup()
{
    // Leaves the folder before it is deleted, by the next init() or with the test object, so that
    // the process does not stand in a directory that is gone.
    QDir::setCurrent(QDir::tempPath());
}

// The result depends on the arguments and the folder alone, so a test can call this again and get
// the same morph. The two pictures are handed over in memory; "a.bmp" and "b.bmp" are only names
// and are not written, which lets tests expect an empty folder after a refused export.
MovieRequest TestMovieExport::request(const QString &file, int pictures, QSize size) const
{
    QImage src(size, QImage::Format_RGB32);
    QImage dst(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // The ramps stop short of full intensity: at a width of 48 the last column has red 47
            // * 255 / 48 = 249. Smooth ramps also suit the lossy codecs, so the PSNR floors can be
            // set high.
            src.setPixel(x, y, qRgb(x * 255 / size.width(), 40, y * 255 / size.height()));
            dst.setPixel(x, y, qRgb(200, y * 255 / size.height(), 90));
        }
    QPainter painter(&dst);
    painter.setBrush(Qt::yellow);
    // The disc scales with the picture: for 48 x 32 it starts at (16, 8) and measures 24 x 16.
    painter.drawEllipse(QRect(QPoint(size.width() / 3, size.height() / 4), size / 2));
    painter.end();
    MeshPoints srcMesh = regularGrid(size, 2, 1);
    MeshPoints dstMesh = srcMesh;
    // Only the destination mesh is changed, and its two points go opposite ways, so the in-between
    // pictures are warped and not merely blended.
    dstMesh[5] += QPoint(3, 2);
    dstMesh[6] -= QPoint(2, 3);
    MovieRequest movie;
    movie.source
        = {dir->filePath("a.bmp"), dir->filePath("b.bmp"), src, dst, srcMesh, dstMesh, 2, 1, true};
    movie.pictures = pictures;
    // Ten a second is exactly ten hundredths per GIF frame, and it turns a hold of 0.1 s into one
    // more frame, which the frame plans below count on.
    movie.fps = 10;
    movie.file = dir->filePath(file);
    return movie;
}

// Each picture is computed once and then picked by its number, so a repeated frame, held or on the
// way back, is the identical image. The number of pictures must be at least 2, since both ends are
// put in regardless.
QList<QImage> TestMovieExport::evenPictures(const MovieRequest &movie, QList<int> order) const
{
    const int n = movie.pictures;
    const MorphSeriesSource &source = movie.source;
    MorphInput input = pairMorphInput(
        source.src, source.dst, source.puntiMeshSrc, source.puntiMeshDst, source.v, source.h,
        source.srcToDst ? MorphDirection::SrcToDst : MorphDirection::DstToSrc);
    QList<QImage> pictures {source.srcToDst ? source.src : source.dst};
    for (int k = 1; k < n - 1; ++k) {
        // The previous alfa goes into the call for the next one, so the steps must be taken in
        // rising order. With 5 pictures, k runs over 1, 2 and 3 out of 4; with 2 the loop does not
        // run.
        input.alfa = paceAlfa(k, n - 1, input.alfa);
        QImage picture;
        MeshPoints intermediate;
        // Follows the rendering that the request names, since the two engines need not give equal
        // pixels. The mesh that the second one also returns is not needed here.
        const bool made = movie.rendering == MorphRendering::Smooth
            ? smoothMorphPicture(input, picture)
            : morphPicture(input, picture, intermediate);
        if (!made)
            qFatal("the engine refused the pair");
        pictures << picture;
    }
    pictures << (source.srcToDst ? source.dst : source.src);
    // Only the logo and its place are taken from this job; the pictures come from the loop above.
    const SeriesJob logo = morphSeriesJob(source, n);
    for (QImage &picture : pictures) {
        // QImage's comparison fails between different formats, so the expected pictures are
        // brought to the one the tests convert the read pictures to.
        picture = picture.convertToFormat(QImage::Format_RGB32);
        if (!logo.logo.isNull())
            QPainter(&picture).drawImage(logo.logoAt, logo.logo);
    }
    // The default order ends a return trip on the start picture and knows nothing of holds or of
    // looping. For 3 pictures it is 0 1 2 1 0. A test of a looping GIF or of held pictures passes
    // its own order.
    if (order.isEmpty()) {
        for (int k = 0; k < n; ++k)
            order << k;
        if (movie.returnTrip)
            for (int k = n - 2; k >= 0; --k)
                order << k;
    }
    QList<QImage> frames;
    for (int k : order)
        frames << pictures.at(k);
    return frames;
}

void TestMovieExport::formats_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("returnTrip");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("codec");
    // The floor belongs to the row because codecs lose differently: 32 dB is asked of VP9, 35 of
    // H.264 and 38 of GIF on these smooth pictures.
    QTest::addColumn<double>("minimumPsnr");
    QTest::addColumn<QList<int>>("order");
    const QList<int> oneWay {0, 1, 2, 3, 4};
    QTest::newRow("mp4") << "m.mp4" << false << "mov,mp4,m4a,3gp,3g2,mj2"
                         << "h264" << 35.0 << oneWay;
    // The end picture once at the turn; a movie that does not loop ends on its start picture.
    QTest::newRow("mp4 there and back") << "m.mp4" << true << "mov,mp4,m4a,3gp,3g2,mj2"
                                        << "h264" << 35.0 << QList<int> {0, 1, 2, 3, 4, 3, 2, 1, 0};
    QTest::newRow("webm") << "m.webm" << false << "matroska,webm"
                          << "vp9" << 32.0 << oneWay;
    QTest::newRow("gif") << "m.gif" << false << "gif"
                         << "gif" << 38.0 << oneWay;
    // A looping GIF goes on with its start picture: it does not show it twice at the seam.
    QTest::newRow("gif there and back") << "m.gif" << true << "gif"
                                        << "gif" << 38.0 << QList<int> {0, 1, 2, 3, 4, 3, 2, 1};
}

void TestMovieExport::formats()
{
    QFETCH(QString, file);
    QFETCH(bool, returnTrip);
    QFETCH(double, minimumPsnr);
    QFETCH(QList<int>, order);
    // A pace and a logo of "settings.cfg", which the movie must follow as the series does.
    QImage logo(QSize(6, 4), QImage::Format_RGB32);
    logo.fill(Qt::green);
    QVERIFY(logo.save(dir->filePath("logo.bmp")));
    QVERIFY(writeSettings({1, 2, 5, 10, 1, dir->filePath("logo.bmp"), 4}));

    MovieRequest movie = request(file, 5);
    movie.returnTrip = returnTrip;
    RecordingProgress progress;
    QString problem;
    QCOMPARE(exportMovie(movie, progress, &problem), MovieResult::Written);
    QCOMPARE(problem, QString());
    const int frames = int(order.size());
    // Three counts must agree with the order expected: the one computed before the export, the
    // total announced to the progress and the last value reported. For the MP4 there and back all
    // are 9.
    QCOMPARE(movieFrameCount(movie), frames);
    QCOMPARE(progress.total, frames);
    QCOMPARE(progress.values.last(), frames);

    const DecodedMovie decoded = decodeMovie(movie.file);
    QCOMPARE(decoded.problem, QString());
    QTEST(decoded.container, "container");
    QTEST(decoded.codec, "codec");
    QCOMPARE(decoded.frames.size(), frames);
    QCOMPARE(decoded.frames.first().size(), QSize(48, 32));
    // The rate is compared to two decimals: 10 pictures a second give 1000.
    QCOMPARE(qRound(decoded.fps() * 100), 1000);

    const QList<QImage> expected = evenPictures(movie, order);
    for (int k = 0; k < frames; ++k) {
        const double p = psnr(decoded.frames.at(k), expected.at(k));
        QVERIFY2(p >= minimumPsnr, qPrintable(QString("frame %1: %2 dB").arg(k).arg(p)));
    }
    // Nothing but the movie is left beside it.
    QVERIFY(!entries().filter(QRegularExpression("^\\.")).size());
    // A file that starts as a private temporary can keep permissions for its owner alone; the
    // finished movie has to be readable by others as well.
    QCOMPARE(QFileInfo(movie.file).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
}

void TestMovieExport::pngSeriesIsEvenlyPaced_data()
{
    QTest::addColumn<bool>("returnTrip");
    QTest::addColumn<int>("pictures");
    QTest::addColumn<MorphRendering>("rendering");
    // Two pictures are the smallest series: no in-between picture is computed, so only the ends
    // and the logo are compared.
    QTest::newRow("one way, 2") << false << 2 << MorphRendering::Smooth;
    QTest::newRow("one way, 6") << false << 6 << MorphRendering::Smooth;
    QTest::newRow("there and back, 6") << true << 6 << MorphRendering::Smooth;
    QTest::newRow("exact, one way, 6") << false << 6 << MorphRendering::Exact;
    QTest::newRow("exact, there and back, 6") << true << 6 << MorphRendering::Exact;
}

// Losslessly: the exported pictures are the engine's, byte for byte, at a sigmoid pace.
void TestMovieExport::pngSeriesIsEvenlyPaced()
{
    QFETCH(bool, returnTrip);
    QFETCH(int, pictures);
    QFETCH(MorphRendering, rendering);
    QImage logo(QSize(6, 4), QImage::Format_RGB32);
    logo.fill(Qt::green);
    QVERIFY(logo.save(dir->filePath("logo.bmp")));
    QVERIFY(writeSettings({1, 3, 7, 10, 1, dir->filePath("logo.bmp"), 1}));

    MovieRequest movie = request("frames.png", pictures);
    movie.returnTrip = returnTrip;
    movie.rendering = rendering;
    // Runs the morph backwards, from destination to source, the direction the other exports here
    // leave out.
    movie.source.srcToDst = false;
    RecordingProgress progress;
    QCOMPARE(exportMovie(movie, progress, nullptr), MovieResult::Written);
    const QList<QImage> expected = evenPictures(movie);
    // For a PNG series the file name given becomes a folder: frames.png leads to frames/ with
    // numbered pictures inside. The numbers are padded to four digits, so sorting by name gives
    // the order of the frames.
    const QStringList written = QDir(dir->filePath("frames")).entryList(QDir::Files, QDir::Name);
    QCOMPARE(written.size(), expected.size());
    QCOMPARE(written.first(), QString("frames-0000.png"));
    for (int k = 0; k < expected.size(); ++k) {
        const QImage picture(pngSeriesPicture(movie.file, k));
        QCOMPARE(picture.convertToFormat(QImage::Format_RGB32), expected.at(k));
    }
    // A second export never replaces a folder that may hold anything.
    QString problem;
    QCOMPARE(exportMovie(movie, progress, &problem), MovieResult::Failed);
    QCOMPARE(problem, dir->filePath("frames") + " already exists");
}

void TestMovieExport::framePlans_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("pictures");
    QTest::addColumn<bool>("returnTrip");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<double>("holdStart");
    QTest::addColumn<double>("holdEnd");
    QTest::addColumn<QList<int>>("plan");
    QTest::newRow("two pictures") << "m.mp4" << 2 << false << true << 0.0 << 0.0
                                  << QList<int> {0, 1};
    // One way and there and back come out alike here: after 1 the loop itself returns to 0, so
    // nothing is left to add.
    QTest::newRow("two there and back, looping")
        << "m.gif" << 2 << true << true << 0.0 << 0.0 << QList<int> {0, 1};
    QTest::newRow("two there and back, once")
        << "m.gif" << 2 << true << false << 0.0 << 0.0 << QList<int> {0, 1, 0};
    // Only a GIF loops by itself.
    QTest::newRow("mp4 there and back")
        << "m.mp4" << 3 << true << true << 0.0 << 0.0 << QList<int> {0, 1, 2, 1, 0};
    // At 10 pictures a second: 0.2 s is two frames more, 0.25 s rounds to three.
    QTest::newRow("held at the start")
        << "m.png" << 3 << false << true << 0.2 << 0.0 << QList<int> {0, 0, 0, 1, 2};
    QTest::newRow("held at both ends")
        << "m.webm" << 3 << false << true << 0.1 << 0.25 << QList<int> {0, 0, 1, 2, 2, 2, 2};
    // Each hold of 0.1 s adds one frame. The end picture is held once at the turn, and the start
    // picture is held at the beginning only, as the loop leads back to it.
    QTest::newRow("held at the turn of a loop")
        << "m.gif" << 4 << true << true << 0.1 << 0.1 << QList<int> {0, 0, 1, 2, 3, 3, 2, 1};
}

void TestMovieExport::framePlans()
{
    QFETCH(QString, file);
    QFETCH(int, pictures);
    MovieRequest movie = request(file, pictures);
    QFETCH(bool, returnTrip);
    QFETCH(bool, loop);
    QFETCH(double, holdStart);
    QFETCH(double, holdEnd);
    movie.returnTrip = returnTrip;
    movie.loop = loop;
    movie.holdStart = holdStart;
    movie.holdEnd = holdEnd;
    // Only the plan is computed, no file is written; the rows rely on the 10 pictures a second set
    // by request().
    QTEST(movieFramePlan(movie), "plan");
}

// Held pictures are frames of the movie like any other: a player shows them for their time.
void TestMovieExport::holdsRepeatTheirPicture()
{
    // A GIF is the hard case, because equal pictures following each other could be merged into one
    // with a longer delay; the test asks for each as a frame of its own.
    MovieRequest movie = request("held.gif", 3);
    movie.holdStart = 0.3;
    movie.holdEnd = 0.5;
    RecordingProgress progress;
    QString problem;
    QCOMPARE(exportMovie(movie, progress, &problem), MovieResult::Written);
    QCOMPARE(problem, QString());
    const DecodedMovie decoded = decodeMovie(movie.file);
    QCOMPARE(decoded.problem, QString());
    // 0.3 s adds three frames to the first picture and 0.5 s adds five to the last: 4 + 1 + 6 = 11
    // frames.
    const QList<int> order {0, 0, 0, 0, 1, 2, 2, 2, 2, 2, 2};
    QCOMPARE(decoded.frames.size(), order.size());
    const QList<QImage> expected = evenPictures(movie, order);
    for (int k = 0; k < order.size(); ++k) {
        const double p = psnr(decoded.frames.at(k), expected.at(k));
        QVERIFY2(p >= 38, qPrintable(QString("frame %1: %2 dB").arg(k).arg(p)));
    }
}

void TestMovieExport::holdsOutOfRangeAreRefused()
{
    // NaN is tried because comparisons with it are false: a check that only asked whether the
    // value is below 0 or above 10 would let it through.
    for (const double seconds : {-0.5, 10.5, std::nan("")}) {
        for (const bool atStart : {true, false}) {
            MovieRequest movie = request("long.mp4", 3);
            (atStart ? movie.holdStart : movie.holdEnd) = seconds;
            RecordingProgress progress;
            QString problem;
            QCOMPARE(exportMovie(movie, progress, &problem), MovieResult::Failed);
            QCOMPARE(problem, QString("a hold lasts 0 to 10 seconds"));
            QCOMPARE(entries(), QStringList());
        }
    }
    MovieRequest longest = request("longest.png", 2);
    longest.fps = 1;
    // Exactly 10 seconds is still allowed. At one picture a second each hold adds 10 frames to the
    // 2 pictures, which makes 22 files.
    longest.holdStart = longest.holdEnd = 10;
    RecordingProgress progress;
    QCOMPARE(exportMovie(longest, progress, nullptr), MovieResult::Written);
    QCOMPARE(QDir(dir->filePath("longest")).entryList(QDir::Files).size(), 22);
}

void TestMovieExport::oddSizeIsPaddedByItsEdge()
{
    MovieRequest movie = request("odd.mp4", 3, QSize(33, 25));
    RecordingProgress progress;
    QCOMPARE(exportMovie(movie, progress, nullptr), MovieResult::Written);
    const DecodedMovie decoded = decodeMovie(movie.file);
    QCOMPARE(decoded.frames.size(), 3);
    const QImage last = decoded.frames.last();
    // H.264 with its usual halved colour planes needs even sides, so 33 x 25 grows by one column
    // and one row to 34 x 26.
    QCOMPARE(last.size(), QSize(34, 26));
    // The added column and row repeat their neighbours, not black and not stretched.
    QVERIFY(psnr(decoded.frames.first().copy(0, 0, 33, 25), movie.source.src) >= 40);
    QVERIFY(psnr(last.copy(0, 0, 33, 25), movie.source.dst) >= 30);
    // Column 33 is compared with column 32 over the 25 original rows, and row 25 with row 24 over
    // the 33 original columns. The PSNR floor leaves room for coding loss, while a black border
    // would fall far below it.
    QVERIFY(psnr(last.copy(33, 0, 1, 25), last.copy(32, 0, 1, 25)) >= 35);
    QVERIFY(psnr(last.copy(0, 25, 33, 1), last.copy(0, 24, 33, 1)) >= 35);
}

void TestMovieExport::abortLeavesNoFileAndKeepsTheOldOne_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("mp4") << "m.mp4";
    QTest::newRow("gif") << "m.gif";
    QTest::newRow("png") << "m.png";
}

void TestMovieExport::abortLeavesNoFileAndKeepsTheOldOne()
{
    QFETCH(QString, file);
    MovieRequest movie = request(file, 20);
    // The PNG row starts without an earlier result: an existing folder would be refused at once,
    // and the abort would never be reached.
    if (!file.endsWith(".png")) {
        // The block closes this file, and so flushes it, before the export looks at the folder.
        QFile earlier(movie.file);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier movie");
    }
    const QStringList before = entries();
    RecordingProgress progress;
    // Stops at 7 of 20, when pictures have been made and the movie is still incomplete.
    progress.abortAt = 7;
    QCOMPARE(exportMovie(movie, progress, nullptr), MovieResult::Aborted);
    // Equal listings mean that the unfinished temporary is gone too, since entries() shows hidden
    // names.
    QCOMPARE(entries(), before);
    if (!file.endsWith(".png")) {
        QFile earlier(movie.file);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("an earlier movie"));
    }
}

void TestMovieExport::unwritablePlacesAreReported_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("mp4 in a missing folder") << "missing/m.mp4";
    QTest::newRow("gif under a plain file") << "plain/m.gif";
    QTest::newRow("png in a missing folder") << "missing/m.png";
}

void TestMovieExport::unwritablePlacesAreReported()
{
    QFETCH(QString, file);
    // This plain file stands where one of the rows needs a folder, so creating anything below it
    // must fail; the folder "missing" is not made at all.
    QFile plain(dir->filePath("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QStringList before = entries();
    RecordingProgress progress;
    QString problem;
    QCOMPARE(exportMovie(request(file, 4), progress, &problem), MovieResult::Failed);
    // The text must carry a real reason: an error code that was not passed on properly would end
    // up as an "Unknown" one.
    QVERIFY2(!problem.isEmpty() && !problem.contains("Unknown"), qPrintable(problem));
    QCOMPARE(entries(), before);
    QVERIFY(progress.values.isEmpty()); // refused before any picture was computed
}

// GIF delays are hundredths of a second: anything faster than 50 a second would not play at
// the pace asked for, so it is refused before any picture is computed.
void TestMovieExport::gifFasterThanItPlaysIsRefused()
{
    MovieRequest movie = request("fast.gif", 4);
    movie.fps = maxGifFps + 1;
    RecordingProgress progress;
    QString problem;
    QCOMPARE(exportMovie(movie, progress, &problem), MovieResult::Failed);
    QCOMPARE(problem, QString("a GIF plays at most 50 pictures a second"));
    QVERIFY(progress.values.isEmpty());
    QCOMPARE(entries(), QStringList());
    // The limit itself must work: 50 a second is a delay of exactly 2 hundredths.
    movie.fps = maxGifFps;
    QCOMPARE(exportMovie(movie, progress, &problem), MovieResult::Written);
}

void TestMovieExport::fullDiskGivesTheLibrarysReason_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("webm") << "big.webm";
    // The PNG pictures are encoded in memory: the write that fails gives the system's reason.
    QTest::newRow("png") << "big.png";
}

void TestMovieExport::fullDiskGivesTheLibrarysReason()
{
    QFETCH(QString, file);
    // Twelve pictures of 320 x 240 are needed to outgrow the limit set below, for the movie as a
    // whole and for a PNG picture by itself.
    MovieRequest movie = request(file, 12, QSize(320, 240));
    RecordingProgress progress;
    QString problem;
    MovieResult result;
    {
        // A limit on file size stands in for the full disk. It lives only inside these braces, so
        // the checks and the test's own output run without it.
        FileSizeLimit limit(2000);
        result = exportMovie(movie, progress, &problem);
    }
    QCOMPARE(result, MovieResult::Failed);
    // This is the system's text for EFBIG, the error of a write beyond the file size limit.
    // Finding it in the message shows that the cause was carried through and not replaced by a
    // general one.
    QVERIFY2(problem.contains("File too large"), qPrintable(problem));
    QCOMPARE(entries(), QStringList());
}

void TestMovieExport::temporariesNameTheirProcess_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("temporary");
    // %1 is filled with the process number when the test runs; six letters or digits follow it. A
    // movie keeps its suffix within the temporary name, while the folder of a PNG series has none.
    QTest::newRow("mp4") << "m.mp4"
                         << "^\\.m\\.mp4\\.velant-%1-[A-Za-z0-9]{6}$";
    QTest::newRow("png folder") << "m.png"
                                << "^\\.m\\.velant-%1-[A-Za-z0-9]{6}$";
}

// While it is made, the movie is one hidden entry beside its final name that says which program
// and which process made it: what a later run needs to tell an orphan from work under way.
void TestMovieExport::temporariesNameTheirProcess()
{
    QFETCH(QString, file);
    QFETCH(QString, temporary);
    const MovieRequest movie = request(file, 6);
    QStringList during;
    RecordingProgress progress;
    // The folder is listed from inside the export, at the third of six pictures, when the
    // temporary must exist and the final name must not.
    progress.onValue = [&](int value) {
        if (value == 3)
            during = entries();
    };
    QCOMPARE(exportMovie(movie, progress, nullptr), MovieResult::Written);
    QCOMPARE(during.size(), 1);
    QVERIFY2(QRegularExpression(temporary.arg(QCoreApplication::applicationPid()))
                 .match(during.first())
                 .hasMatch(),
             qPrintable(during.first()));
    // Once finished, only the final name remains: the folder "m" for the PNG series, the file
    // itself for the MP4.
    QCOMPARE(entries(), QStringList {QFileInfo(file).suffix() == "png" ? "m" : "m.mp4"});
}

namespace {

// A process number no process has: a child's, once it has ended and been waited for.
qint64 endedProcess()
{
    // The child leaves through _exit, so it neither runs the exit handlers inherited from the test
    // nor writes out its copy of buffered output a second time.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    // Until it is waited for, an ended child stays in the process table and its number still
    // counts as taken; only after this call does it belong to no process.
    waitpid(child, &status, 0);
    return child;
}

// Sets both the access and the modification time to `ageSeconds` before now and returns whether
// that worked. A link is stamped itself; following it would change the time of the folder it
// points to.
bool makeOld(const QString &path, qint64 ageSeconds)
{
    const timespec at {time(nullptr) - ageSeconds, 0};
    const timespec times[2] {at, at};
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW)
        == 0;
}

// True only if the file could be created and all four bytes of "part" were taken; it is closed on
// return.
bool makeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("part") == 4;
}

} // namespace

// A crash leaves its temporaries behind. The next export into the folder removes those of this
// program whose process has ended, however recent; nothing else.
void TestMovieExport::orphansOfCrashedRunsAreRemoved()
{
    const QString ended = QString::number(endedProcess());
    // The test's own process serves as the one still running, as it surely lives throughout the
    // export.
    const QString alive = QString::number(QCoreApplication::applicationPid());
    const qint64 twoDays = 2 * 24 * 3600;
    const auto entry = [&](const QString &name) { return dir->filePath(name); };

    // Both kinds of leftovers are laid out: the single file of a movie, and the folder of a PNG
    // series with two pictures in it.
    QVERIFY(makeFile(entry(".old.mp4.velant-" + ended + "-abcDEF")));
    QVERIFY(QDir().mkdir(entry(".old.velant-" + ended + "-folder")));
    QVERIFY(makeFile(entry(".old.velant-" + ended + "-folder/old-0000.png")));
    QVERIFY(makeFile(entry(".old.velant-" + ended + "-folder/old-0001.png")));
    const QStringList removed {".old.mp4.velant-" + ended + "-abcDEF",
                               ".old.velant-" + ended + "-folder",
                               ".fresh.mp4.velant-" + ended + "-abcdef"};

    // A folder holding a folder is not one of ours; a link is never followed.
    QVERIFY(QDir().mkpath(entry(".deep.velant-" + ended + "-folder/inner")));
    // The link points to the test folder itself, so a clean-up that followed it would reach the
    // entries that have to stay.
    QVERIFY(QFile::link(entry("."), entry(".link.velant-" + ended + "-abcdef")));
    // Its process still running, or not named as ours; and a recent one, which goes too.
    QVERIFY(makeFile(entry(".fresh.mp4.velant-" + ended + "-abcdef")));
    QVERIFY(makeFile(entry(".running.mp4.velant-" + alive + "-abcdef")));
    // Only three characters follow the process number here where a temporary has six, so the name
    // does not match although its process has ended.
    QVERIFY(makeFile(entry(".notes.velant-" + ended + "-abc")));
    QVERIFY(makeFile(entry(".notes")));
    // The times are set after everything has been created, because adding an entry to a folder
    // renews that folder's time. The ".fresh" file keeps its own, to show that age does not
    // protect an orphan.
    for (const QString &name : entries()) {
        if (!name.startsWith(".fresh"))
            QVERIFY(makeOld(entry(name), twoDays));
    }
    // What should remain is taken from the real listing minus the expected removals, so the
    // comparison below catches an orphan left behind as well as an entry removed wrongly.
    QStringList kept = entries();
    for (const QString &name : removed)
        kept.removeAll(name);

    RecordingProgress progress;
    QCOMPARE(exportMovie(request("new.gif", 3), progress, nullptr), MovieResult::Written);
    QStringList after = entries();
    // removeAll() returns how many it took out: the new movie must be there exactly once, and it
    // has to leave the list before the comparison.
    QVERIFY(after.removeAll("new.gif") == 1);
    QCOMPARE(after, kept);
}

void TestMovieExport::fileNamesChooseTheFormat()
{
    // The suffix is matched whatever its case. An unsupported suffix, or a name without a dot such
    // as "mp4", gives no format at all.
    QCOMPARE(movieFormatOf("a/b.MP4"), MovieFormat::Mp4);
    QCOMPARE(movieFormatOf("b.webm"), MovieFormat::WebM);
    QCOMPARE(movieFormatOf("b.gif"), MovieFormat::Gif);
    QCOMPARE(movieFormatOf("b.png"), MovieFormat::PngSeries);
    QCOMPARE(movieFormatOf("b.avi"), std::nullopt);
    QCOMPARE(movieFormatOf("mp4"), std::nullopt);
    // Only the last suffix is dropped, so a dot within the name survives in both the folder and
    // the picture.
    QCOMPARE(pngSeriesPicture("/x/run.1.png", 12), QString("/x/run.1/run.1-0012.png"));
}

void TestMovieExport::frameSizes_data()
{
    QTest::addColumn<QSize>("pictures");
    QTest::addColumn<MovieSize>("size");
    QTest::addColumn<QSize>("frame");
    QTest::newRow("a phone's photo into 1080p")
        << QSize(4032, 3024) << MovieSize::Fit1080 << QSize(1440, 1080);
    // Sides come out at the nearest even number. Here the width limits: 1000 * 1280 / 3000 = 426.7
    // becomes 426. For 855 x 481 the height limits, and 855 * 480 / 481 = 853.2 becomes 854.
    QTest::newRow("a panorama into 720p")
        << QSize(3000, 1000) << MovieSize::Fit720 << QSize(1280, 426);
    QTest::newRow("upright into 480p") << QSize(1001, 2001) << MovieSize::Fit480 << QSize(240, 480);
    QTest::newRow("just too large, rounded up to even")
        << QSize(855, 481) << MovieSize::Fit480 << QSize(854, 480);
    QTest::newRow("a thread of a picture keeps two pixels")
        << QSize(1, 5000) << MovieSize::Fit480 << QSize(2, 480);
    // Evenness is asked of reduced sizes only; a picture that fits keeps its odd sides.
    QTest::newRow("fits already: never enlarged")
        << QSize(1919, 1079) << MovieSize::Fit1080 << QSize(1919, 1079);
    QTest::newRow("the frame itself") << QSize(1280, 720) << MovieSize::Fit720 << QSize(1280, 720);
    QTest::newRow("the pictures' own size, odd")
        << QSize(4033, 3025) << MovieSize::Original << QSize(4033, 3025);
}

void TestMovieExport::frameSizes()
{
    QFETCH(QSize, pictures);
    QFETCH(MovieSize, size);
    QFETCH(QSize, frame);
    QCOMPARE(movieFrameSize(pictures, size), frame);
}

void TestMovieExport::reducedAsEncoded_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<MovieSize>("size");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<double>("minimumPsnr");
    QTest::newRow("mp4 by a fifth") << "r.mp4" << MovieSize::Fit480 << QSize(800, 480) << 34.0;
    QTest::newRow("webm by a fifth") << "r.webm" << MovieSize::Fit480 << QSize(800, 480) << 32.0;
    QTest::newRow("gif by a fifth") << "r.gif" << MovieSize::Fit480 << QSize(800, 480) << 33.0;
    // no
    QTest::newRow("mp4 by more than half")
        << "h.mp4" << MovieSize::Fit480 << QSize(800, 480) << 34.0;
}

// Pictures larger than the frame asked for are reduced, with a smoothing filter, as they are
// encoded: the movie's pictures are the series' pictures reduced, in every format.
void TestMovieExport::reducedAsEncoded()
{
    QFETCH(QString, file);
    QFETCH(MovieSize, size);
    QFETCH(QSize, frame);
    QFETCH(double, minimumPsnr);
    // The first letter of the file name picks the size: "h" stands for 2000 x 1200, reduced to two
    // fifths, the others for 1000 x 600, reduced to four fifths. Both have the shape 5:3 and so
    // end at 800 x 480.
    MovieRequest movie
        = request(file, 3, file.startsWith("h") ? QSize(2000, 1200) : QSize(1000, 600));
    movie.size = size;
    RecordingProgress progress;
    QString problem;
    QCOMPARE(exportMovie(movie, progress, &problem), MovieResult::Written);
    QCOMPARE(problem, QString());
    const DecodedMovie decoded = decodeMovie(movie.file);
    QCOMPARE(decoded.problem, QString());
    QCOMPARE(decoded.frames.size(), 3);
    const QList<QImage> expected = evenPictures(movie);
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(decoded.frames.at(k).size(), frame);
        // Qt's own smooth scaling serves as an independent reference. Its filter need not match
        // the export's pixel for pixel, so even the lossless PNG picture below is compared by
        // PSNR.
        const QImage reduced
            = expected.at(k).scaled(frame, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double p = psnr(decoded.frames.at(k), reduced);
        QVERIFY2(p >= minimumPsnr, qPrintable(QString("frame %1: %2 dB").arg(k).arg(p)));
    }

    // A PNG series is reduced alike, losslessly: closer still.
    MovieRequest pictures = movie;
    pictures.file = dir->filePath("r.png");
    QCOMPARE(exportMovie(pictures, progress, &problem), MovieResult::Written);
    // Picture 1 of 3 is the computed one between the two ends.
    const QImage png
        = QImage(pngSeriesPicture(pictures.file, 1)).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(png.size(), frame);
    QVERIFY(psnr(png, expected.at(1).scaled(frame, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
            >= 38);
}

void TestMovieExport::reductionSmoothsFineDetail_data()
{
    // The two rows lie on either side of one half, 800 / 1000 and 800 / 2000, and so reach both
    // filters named in the rows.
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::newRow("by a fifth (Lanczos)") << QSize(1000, 600) << QSize(800, 480);
    QTest::newRow("to two fifths (area)") << QSize(2000, 1200) << QSize(800, 480);
}

// Stripes one pixel wide, finer than the reduced picture can show, become an even grey: a
// reduction that picked pixels would keep black and white ones.
void TestMovieExport::reductionSmoothsFineDetail()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QImage stripes(from, QImage::Format_RGB32);
    for (int y = 0; y < from.height(); ++y)
        for (int x = 0; x < from.width(); ++x)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    PictureReducer reducer(from, to);
    const QImage reduced = reducer.reduce(stripes);
    QCOMPARE(reduced.size(), to);
    int darkest = 255;
    int lightest = 0;
    // The borders aside, where the filter meets the picture's edge.
    for (int y = 4; y < to.height() - 4; ++y)
        for (int x = 4; x < to.width() - 4; ++x) {
            // Green alone is enough, since the stripes hold only black, white and the greys
            // between.
            darkest = std::min(darkest, qGreen(reduced.pixel(x, y)));
            lightest = std::max(lightest, qGreen(reduced.pixel(x, y)));
        }
    // The bounds lie a quarter of the range from either end, 64 and 255 - 64 = 191. A true average
    // is near 127, while a single pixel copied from a stripe would give 0 or 255.
    QVERIFY2(darkest >= 64 && lightest <= 191,
             qPrintable(QString("from %1 to %2").arg(darkest).arg(lightest)));
    // A reducer serves one source size: a picture of any other gives a null image, which a caller
    // has to check for.
    QVERIFY(reducer.reduce(stripes.copy(0, 0, 10, 10)).isNull());
}

// The same morph at each quality: the higher, the closer to the pictures and the larger the
// file.
void TestMovieExport::qualityTradesDetailForSize()
{
    for (const QString &suffix : {QStringLiteral("mp4"), QStringLiteral("webm")}) {
        // -1 marks that there is no earlier quality to compare with. Both values start afresh for
        // each suffix, as sizes of different codecs say nothing about each other.
        qint64 lastBytes = -1;
        double lastPsnr = 0;
        // The order matters: going from the highest quality down, each step must lower both the
        // size and the PSNR strictly.
        for (MovieQuality quality :
             {MovieQuality::High, MovieQuality::Balanced, MovieQuality::Small}) {
            MovieRequest movie
                = request(movieQualityName(quality) + "." + suffix, 4, QSize(320, 240));
            movie.quality = quality;
            RecordingProgress progress;
            QCOMPARE(exportMovie(movie, progress, nullptr), MovieResult::Written);
            const qint64 bytes = QFileInfo(movie.file).size();
            const DecodedMovie decoded = decodeMovie(movie.file);
            QCOMPARE(decoded.frames.size(), 4);
            // Picture 2 of 4 is a computed one, neither of the two ends.
            const double p = psnr(decoded.frames.at(2), evenPictures(movie).at(2));
            if (lastBytes >= 0) {
                QVERIFY2(bytes < lastBytes,
                         qPrintable(QString("%1: %2 bytes after %3")
                                        .arg(movie.file)
                                        .arg(bytes)
                                        .arg(lastBytes)));
                QVERIFY2(
                    p < lastPsnr,
                    qPrintable(QString("%1: %2 dB after %3").arg(movie.file).arg(p).arg(lastPsnr)));
            }
            lastBytes = bytes;
            lastPsnr = p;
        }
    }
}

void TestMovieExport::sizeAndQualityNames()
{
    // Each name must lead back to the value it came from. Reading is strict: "1080" without its
    // "p" and "High" with a capital are not accepted.
    for (MovieSize size :
         {MovieSize::Original, MovieSize::Fit1080, MovieSize::Fit720, MovieSize::Fit480})
        QCOMPARE(movieSizeOf(movieSizeName(size)), size);
    for (MovieQuality quality : {MovieQuality::High, MovieQuality::Balanced, MovieQuality::Small})
        QCOMPARE(movieQualityOf(movieQualityName(quality)), quality);
    QCOMPARE(movieSizeName(MovieSize::Fit720), QString("720p"));
    QCOMPARE(movieQualityName(MovieQuality::Balanced), QString("balanced"));
    QCOMPARE(movieSizeOf("1080"), std::nullopt);
    QCOMPARE(movieQualityOf("High"), std::nullopt);
}

namespace {

// A gradient with a small square moving over it by `step`.
QImage movingSquare(int step)
{
    // The square advances 4 pixels a step: at step 0 it covers columns 10 to 19, at step 11
    // columns 54 to 63. It stays within the picture, and all but a few pixels are the same from
    // one step to the next.
    QImage picture(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 255 / 160, 60 + y, 255 - x * 255 / 160));
    QPainter painter(&picture);
    painter.fillRect(QRect(10 + 4 * step, 50, 10, 10), Qt::yellow);
    return picture;
}

} // namespace

void TestMovieExport::gifPixelsThatStayCostLittle_data()
{
    QTest::addColumn<QList<QImage>>("palettePictures");
    QTest::addColumn<bool>("small");
    // Step 11 is the last of the twelve pictures written below, so this palette knows both ends of
    // the movement.
    QTest::newRow("palette of the first and last")
        << QList<QImage> {movingSquare(0), movingSquare(11)} << true;
    // Without palette pictures the encoder has to manage with the first picture written to it.
    QTest::newRow("palette of the first picture") << QList<QImage> {} << true;
    // A palette that misses the pictures' colours: each picture is given its own.
    QImage blue(160, 120, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QTest::newRow("palette of another picture") << QList<QImage> {blue} << false;
}

// A GIF's pictures share one palette, so that the pixels that stay as they were cost next to
// nothing; and every picture decodes to nearly its frame, whatever the palette was made of.
void TestMovieExport::gifPixelsThatStayCostLittle()
{
    QFETCH(QList<QImage>, palettePictures);
    QFETCH(bool, small);
    const QSize size(160, 120);
    // After a failed step the remaining calls are skipped, so problem() is asked about the step
    // that failed. The check returns from the lambda only, not from the test.
    const auto encode = [&](const QString &file, int pictures) {
        MovieEncoder encoder;
        bool ok = encoder.open(file, VideoCodec::Gif, size, 10, false);
        // The palette pictures are given after open() and before the first write(), which needs a
        // palette.
        encoder.setPalettePictures(palettePictures);
        for (int k = 0; k < pictures; ++k)
            ok = ok && encoder.write(movingSquare(k));
        ok = ok && encoder.finish();
        QVERIFY2(ok, qPrintable(encoder.problem()));
    };
    encode(QStringLiteral("one.gif"), 1);
    encode(QStringLiteral("twelve.gif"), 12);
    const qint64 one = QFileInfo(QStringLiteral("one.gif")).size();
    const qint64 twelve = QFileInfo(QStringLiteral("twelve.gif")).size();
    QVERIFY(one > 0);
    // Eleven further pictures together must cost less than the first alone. The row with the
    // foreign palette is left out, because a palette for each picture takes space.
    if (small)
        QVERIFY2(twelve < 2 * one,
                 qPrintable(QString("%1 bytes, one picture %2").arg(twelve).arg(one)));
    const DecodedMovie decoded = decodeMovie(QStringLiteral("twelve.gif"));
    QCOMPARE(decoded.problem, QString());
    QCOMPARE(decoded.frames.size(), 12);
    // The closeness is asked in every row, so a poor palette may cost bytes but not colours.
    for (int k = 0; k < 12; ++k) {
        const double p = psnr(decoded.frames.at(k), movingSquare(k));
        QVERIFY2(p >= 38, qPrintable(QString("picture %1: %2 dB").arg(k).arg(p)));
    }
}

// No window is opened and painting goes to QImage alone, so an application without a GUI is enough
// and the test needs no display.
QTEST_GUILESS_MAIN(TestMovieExport)
#include "tst_movieexport.moc"
