#include "externaltool.h"
#include "filesizelimit.h"
#include "meshfixtures.h"
#include "morph/morphengine.h"
#include "recordingprogress.h"
#include "series/morphseries.h"
#include "series/snapshotseries.h"
#include "series/wholeseries.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

class TestSnapshotSeries : public QObject
{
    Q_OBJECT

private slots:
    void init() { dir.reset(new QTemporaryDir); }
    void names_data();
    void names();
    void seriesOfTen();
    void twoPicturesOnly();
    void abortKeepsWhatWasWritten();
    void trailTakesAwayOnlyWhatTheRunAdded_data();
    void trailTakesAwayOnlyWhatTheRunAdded();
    void logoAtOneCorner();
    void unwritableFolderIsReported();
    void fullDiskLeavesNoHalfPicture();
    void fullDiskMidwayStopsTheSeries();
    void filesAreTheBmpQtWrites();
    void mirroredCopies_data();
    void mirroredCopies();
    void mirrorStopsAtMissingPicture();
    void failedMirrorRemovesItsCopies();
    void morphSeriesSavesEachStep_data();
    void morphSeriesSavesEachStep();
    void wholeSeriesReplacesTheEarlierOne();
    void unfinishedSeriesLeavesTheEarlierOne_data();
    void unfinishedSeriesLeavesTheEarlierOne();
    void firstSeriesThatFailsLeavesNoFolder_data();
    void firstSeriesThatFailsLeavesNoFolder();
    void stagingOfKilledRunsIsSwept();

private:
    // The names of the series pictures in the series folder, and whatever else is there.
    QStringList folderContents(const SeriesNames &names) const
    {
        return QDir(names.folder)
            .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    static QImage plain(QColor colour, QSize size = QSize(7, 5))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }
    SeriesJob job(int count)
    {
        SeriesJob j;
        j.names = seriesNames(dir->filePath("a.bmp"), dir->filePath("b.bmp"), 2, 3);
        j.count = count;
        j.first = plain(Qt::red);
        j.last = plain(Qt::blue);
        j.inBetween = [](int i) { return plain(QColor(i, i, i)); };
        return j;
    }
    static QColor colourOf(const QString &path)
    {
        QImage image;
        return image.load(path, "BMP") ? image.pixelColor(1, 1) : QColor();
    }

    std::unique_ptr<QTemporaryDir> dir;
};

void TestSnapshotSeries::names_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("frame11");

    QTest::newRow("the worked example") << "/img/a.bmp"
                                        << "/img/b.bmp"
                                        << "/img/a-b-H2-V3"
                                        << "/img/a-b-H2-V3/a-b-H2-V3-num0011.bmp";
    QTest::newRow("destination first: beside the destination")
        << "/d/b.bmp"
        << "/img/a.bmp"
        << "/d/b-a-H2-V3"
        << "/d/b-a-H2-V3/b-a-H2-V3-num0011.bmp";
    QTest::newRow("names up to the first dot") << "/p/a.b.bmp"
                                               << "/q/c.d.bmp"
                                               << "/p/a-c-H2-V3"
                                               << "/p/a-c-H2-V3/a-c-H2-V3-num0011.bmp";
    QTest::newRow("relative path kept as given") << "pics/a.bmp"
                                                 << "b.bmp"
                                                 << "pics/a-b-H2-V3"
                                                 << "pics/a-b-H2-V3/a-b-H2-V3-num0011.bmp";
}

void TestSnapshotSeries::names()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    const SeriesNames names = seriesNames(first, second, 2, 3);
    QTEST(names.folder, "folder");
    QTEST(names.framePath(11), "frame11");
    QVERIFY(names.framePath(999).endsWith("-num0999.bmp"));
    QCOMPARE(names.writerBaseName(), names.fileName + "-num.bmp");
}

void TestSnapshotSeries::seriesOfTen()
{
    RecordingProgress progress;
    FileProblem problem;
    const SeriesJob j = job(10);
    QCOMPARE(writeSeries(j, progress, &problem), SeriesResult::Written);
    QCOMPARE(colourOf(j.names.framePath(0)), QColor(Qt::red));
    QCOMPARE(colourOf(j.names.framePath(8)), QColor(8, 8, 8));
    QCOMPARE(colourOf(j.names.framePath(9)), QColor(Qt::blue));
    QVERIFY(!QFile::exists(j.names.framePath(10)));
    QCOMPARE(progress.total, 10);
    QCOMPARE(progress.values, (QList<int> {1, 2, 3, 4, 5, 6, 7, 8, 10}));

    // Windows BMP, as another reader sees it.
    QCOMPARE(runTool("identify", {"-format", "%m %w %h", j.names.framePath(4)}),
             QByteArray("BMP3 7 5"));
}

void TestSnapshotSeries::twoPicturesOnly()
{
    SeriesJob j = job(2);
    int computed = 0;
    j.inBetween = [&](int) {
        ++computed;
        return plain(Qt::green);
    };
    RecordingProgress progress;
    QCOMPARE(writeSeries(j, progress, nullptr), SeriesResult::Written);
    QCOMPARE(computed, 0);
    QCOMPARE(colourOf(j.names.framePath(0)), QColor(Qt::red));
    QCOMPARE(colourOf(j.names.framePath(1)), QColor(Qt::blue));
    QCOMPARE(progress.values, QList<int> {2});
}

void TestSnapshotSeries::abortKeepsWhatWasWritten()
{
    // Abort pressed while file 5 is computed is noticed before file 6.
    RecordingProgress progress;
    progress.abortAt = 6;
    const SeriesJob j = job(20);
    QCOMPARE(writeSeries(j, progress, nullptr), SeriesResult::Aborted);
    for (int k : {0, 1, 5, 19})
        QVERIFY2(QFile::exists(j.names.framePath(k)), qPrintable(j.names.framePath(k)));
    QVERIFY(!QFile::exists(j.names.framePath(6)));
    QCOMPARE(progress.values.last(), 20);
}

void TestSnapshotSeries::trailTakesAwayOnlyWhatTheRunAdded_data()
{
    QTest::addColumn<bool>("folderBefore");
    QTest::newRow("new folder") << false;
    QTest::newRow("folder of an earlier series") << true;
}

// A cancelled run takes away the pictures it added, and the folder when it made it; pictures of
// an earlier series, and anything else in the folder, stay.
void TestSnapshotSeries::trailTakesAwayOnlyWhatTheRunAdded()
{
    QFETCH(bool, folderBefore);
    const SeriesJob j = job(6);
    QStringList before;
    if (folderBefore) {
        QVERIFY(QDir().mkpath(j.names.folder));
        QVERIFY(plain(Qt::yellow).save(j.names.framePath(2), "BMP"));
        QVERIFY(plain(Qt::yellow).save(j.names.folder + "/notes.bmp", "BMP"));
        before = QDir(j.names.folder).entryList(QDir::Files);
    }
    const SeriesTrail trail(j.names, 5);
    RecordingProgress progress;
    progress.abortAt = 4;
    QCOMPARE(writeSeries(j, progress, nullptr), SeriesResult::Aborted);
    QVERIFY(QFile::exists(j.names.framePath(3)));
    trail.removeAdded();
    QCOMPARE(QFileInfo::exists(j.names.folder), folderBefore);
    if (folderBefore)
        QCOMPARE(QDir(j.names.folder).entryList(QDir::Files), before);
}

void TestSnapshotSeries::logoAtOneCorner()
{
    SeriesJob j = job(4);
    j.first = plain(Qt::red, QSize(200, 100));
    j.last = plain(Qt::blue, QSize(200, 100));
    j.inBetween = [](int) { return plain(Qt::white, QSize(200, 100)); };
    j.logo = plain(Qt::green, QSize(32, 32));
    j.logoAt = QPoint(5, 63);
    RecordingProgress progress;
    QCOMPARE(writeSeries(j, progress, nullptr), SeriesResult::Written);
    for (int k = 0; k < 4; ++k) {
        QImage image;
        QVERIFY(image.load(j.names.framePath(k), "BMP"));
        QCOMPARE(image.pixelColor(5, 63), QColor(Qt::green));
        QCOMPARE(image.pixelColor(36, 94), QColor(Qt::green));
        QVERIFY(image.pixelColor(4, 63) != QColor(Qt::green));
        QVERIFY(image.pixelColor(37, 63) != QColor(Qt::green));
    }
}

void TestSnapshotSeries::unwritableFolderIsReported()
{
    SeriesJob j = job(5);
    // A file stands where the series folder should be made.
    QFile blocker(j.names.folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RecordingProgress progress;
    FileProblem problem;
    QCOMPARE(writeSeries(j, progress, &problem), SeriesResult::FolderFailed);
    QCOMPARE(problem.file, j.names.folder);
    QCOMPARE(problem.reason, QString("Not a directory"));
}

// The disk fills while a picture is written (a file size limit stands in for a full disk): no
// picture cut short stands under a series name for a movie to take, and no temporary file stays.
void TestSnapshotSeries::fullDiskLeavesNoHalfPicture()
{
    SeriesJob j = job(4);
    j.first = plain(Qt::red, QSize(100, 100));
    j.last = plain(Qt::blue, QSize(100, 100));
    j.inBetween = [](int) { return plain(Qt::gray, QSize(100, 100)); };
    RecordingProgress progress;
    FileProblem problem;
    SeriesResult result;
    {
        FileSizeLimit limit(10000); // a 100 x 100 BMP takes 30,054 bytes
        result = writeSeries(j, progress, &problem);
    }
    QCOMPARE(result, SeriesResult::WriteFailed);
    QCOMPARE(problem.file, j.names.framePath(3));
    QCOMPARE(problem.reason, QString("File too large"));
    QCOMPARE(QDir(j.names.folder).entryList(QDir::Files), QStringList());
}

// The disk fills at an in-between picture, written while the next ones are computed: the
// series stops there, the failing picture named; the pictures before it stay whole, none after it
// is written, and no temporary file stays.
void TestSnapshotSeries::fullDiskMidwayStopsTheSeries()
{
    SeriesJob j = job(12);
    j.first = plain(Qt::red, QSize(40, 40));
    j.last = plain(Qt::blue, QSize(40, 40));
    int computed = 0;
    j.inBetween = [&computed](int i) {
        ++computed;
        return plain(QColor(i, i, i), i < 5 ? QSize(40, 40) : QSize(100, 100));
    };
    RecordingProgress progress;
    FileProblem problem;
    SeriesResult result;
    {
        FileSizeLimit limit(10000); // 4,854 bytes for 40 x 40, 30,054 for 100 x 100
        result = writeSeries(j, progress, &problem);
    }
    QCOMPARE(result, SeriesResult::WriteFailed);
    QCOMPARE(problem.file, j.names.framePath(5));
    QCOMPARE(problem.reason, QString("File too large"));
    QStringList expected;
    for (int k : {0, 1, 2, 3, 4, 11})
        expected << QFileInfo(j.names.framePath(k)).fileName();
    QCOMPARE(QDir(j.names.folder).entryList(QDir::Files, QDir::Name), expected);
    for (int k = 1; k <= 4; ++k)
        QCOMPARE(colourOf(j.names.framePath(k)), QColor(k, k, k));
    // The engine is at most as many pictures ahead of the writer as it has buffers.
    QVERIFY2(computed <= 5 + seriesBuffers, qPrintable(QString::number(computed)));
    QCOMPARE(progress.values.last(), 12);
}

// Each file holds, byte for byte, what Qt's BMP writer makes of the picture: every row padding
// (widths 1 to 9 and wider), both 32-bit formats, any resolution, and pictures with transparent
// pixels.
void TestSnapshotSeries::filesAreTheBmpQtWrites()
{
    QRandomGenerator random(11);
    QList<QImage> pictures;
    for (int k = 0; k < 12; ++k) {
        QImage picture(1 + k % 9, 1 + random.bounded(4),
                       k % 3 == 1 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, random.generate() | (k == 5 ? 0 : 0xff000000u));
        picture.setDotsPerMeterX(1000 + random.bounded(5000));
        picture.setDotsPerMeterY(1000 + random.bounded(5000));
        pictures << picture;
    }
    // Wide enough for several groups of four pixels packed at once, one of them with a single
    // transparent pixel among them and one with it in the last few.
    for (const auto &[width, format, clearAt] :
         {std::tuple {38, QImage::Format_RGB32, -1}, std::tuple {21, QImage::Format_ARGB32, -1},
          std::tuple {33, QImage::Format_ARGB32, 9}, std::tuple {16, QImage::Format_ARGB32, 15}}) {
        QImage picture(width, 3, format);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, random.generate() | 0xff000000u);
        if (clearAt >= 0)
            picture.setPixel(clearAt, 1, 0x00123456u);
        pictures.insert(pictures.size() - 1, picture);
    }
    SeriesJob j = job(int(pictures.size()));
    j.first = pictures.first();
    j.last = pictures.last();
    j.inBetween = [&pictures](int i) { return pictures.at(i); };
    RecordingProgress progress;
    QCOMPARE(writeSeries(j, progress, nullptr), SeriesResult::Written);
    for (int k = 0; k < pictures.size(); ++k) {
        QByteArray expected;
        QBuffer buffer(&expected);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(pictures.at(k).save(&buffer, "BMP"));
        QFile file(j.names.framePath(k));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(file.readAll() == expected, qPrintable(QString("picture %1").arg(k)));
    }
}

void TestSnapshotSeries::mirroredCopies_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("n 2: 0 1 0") << 2;
    QTest::newRow("n 4: 0 1 2 3 2 1 0") << 4;
}

void TestSnapshotSeries::mirroredCopies()
{
    QFETCH(int, n);
    SeriesJob j = job(n);
    RecordingProgress progress;
    QCOMPARE(writeSeries(j, progress, nullptr), SeriesResult::Written);

    RecordingProgress copying;
    QCOMPARE(mirrorSeries(j.names, n, copying, nullptr), MirrorResult::Written);
    QCOMPARE(copying.total, n - 1);
    for (int k = n; k <= 2 * n - 2; ++k)
        QCOMPARE(colourOf(j.names.framePath(k)), colourOf(j.names.framePath(2 * n - 2 - k)));
    QVERIFY(!QFile::exists(j.names.framePath(2 * n - 1)));
}

void TestSnapshotSeries::mirrorStopsAtMissingPicture()
{
    SeriesJob j = job(5);
    RecordingProgress progress;
    QCOMPARE(writeSeries(j, progress, nullptr), SeriesResult::Written);
    QVERIFY(QFile::remove(j.names.framePath(3)));
    FileProblem problem;
    RecordingProgress copying;
    QCOMPARE(mirrorSeries(j.names, 5, copying, &problem), MirrorResult::LoadFailed);
    QCOMPARE(problem.file, j.names.framePath(3));
    QCOMPARE(problem.reason, QString("the picture is missing"));
    // Checked before the first copy: nothing was copied.
    for (int k = 5; k <= 8; ++k)
        QVERIFY(!QFile::exists(j.names.framePath(k)));

    // Abort: the copies so far stay, the rest is not made.
    QCOMPARE(writeSeries(j, progress, nullptr), SeriesResult::Written);
    RecordingProgress aborting;
    aborting.abortAt = 1;
    QCOMPARE(mirrorSeries(j.names, 5, aborting, nullptr), MirrorResult::Aborted);
    QVERIFY(QFile::exists(j.names.framePath(8)));
    QVERIFY(!QFile::exists(j.names.framePath(7)));
}

// A copy that cannot be written ends the copying, and the copies made before it go again.
void TestSnapshotSeries::failedMirrorRemovesItsCopies()
{
    SeriesJob j = job(5);
    RecordingProgress progress;
    QCOMPARE(writeSeries(j, progress, nullptr), SeriesResult::Written);
    QVERIFY(QDir().mkdir(j.names.framePath(6))); // where the copy of picture 2 goes
    FileProblem problem;
    RecordingProgress copying;
    QCOMPARE(mirrorSeries(j.names, 5, copying, &problem), MirrorResult::WriteFailed);
    QCOMPARE(problem.file, j.names.framePath(6));
    QVERIFY(!problem.reason.isEmpty());
    QVERIFY(!QFile::exists(j.names.framePath(8)));
    QVERIFY(!QFile::exists(j.names.framePath(7)));
    for (int k = 0; k < 5; ++k)
        QVERIFY(QFile::exists(j.names.framePath(k)));
}

// Pictures are saved while the next ones are computed into buffers taken in turn: every file
// must still hold its own step's picture.
void TestSnapshotSeries::morphSeriesSavesEachStep_data()
{
    QTest::addColumn<QByteArray>("preferences");
    QTest::addColumn<bool>("smooth");
    QTest::newRow("no velant.conf") << QByteArray() << false;
    QTest::newRow("smooth pictures off") << QByteArray("[rendering]\nsmooth=false\n") << false;
    QTest::newRow("smooth pictures on") << QByteArray("[rendering]\nsmooth=true\n") << true;
}

// Each step as the exact engine computes it, or as the smooth rendering does when "Smooth
// pictures" is on.
void TestSnapshotSeries::morphSeriesSavesEachStep()
{
    QFETCH(QByteArray, preferences);
    QFETCH(bool, smooth);
    QVERIFY(QDir::setCurrent(dir->path())); // no settings file: linear pace
    if (!preferences.isEmpty()) {
        QFile file(dir->filePath("velant.conf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(preferences);
    }
    QRandomGenerator random(11);
    MorphSeriesSource source;
    source.srcName = dir->filePath("a.bmp");
    source.dstName = dir->filePath("b.bmp");
    source.src = fixtures::noisePicture(random, 23, 17).convertToFormat(QImage::Format_RGB32);
    source.dst = fixtures::noisePicture(random, 23, 17).convertToFormat(QImage::Format_RGB32);
    source.v = 2;
    source.h = 1;
    source.puntiMeshSrc = fixtures::jitteredGrid(random, 23, 17, 2, 1, 4, 4);
    source.puntiMeshDst = fixtures::jitteredGrid(random, 23, 17, 2, 1, 4, 4);
    const int count = 7;
    const SeriesJob j = morphSeriesJob(source, count);
    RecordingProgress progress;
    QCOMPARE(writeSeries(j, progress, nullptr), SeriesResult::Written);
    for (int i = 1; i <= count - 2; ++i) {
        const MorphInput input
            = pairMorphInput(source.src, source.dst, source.puntiMeshSrc, source.puntiMeshDst,
                             source.v, source.h, MorphDirection::SrcToDst, double(i) / count);
        QImage expected;
        MeshPoints intermediate;
        QVERIFY(smooth ? smoothMorphPicture(input, expected)
                       : morphPicture(input, expected, intermediate));
        QImage saved;
        QVERIFY(saved.load(j.names.framePath(i), "BMP"));
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32),
                 expected.convertToFormat(QImage::Format_RGB32));
    }
    QDir::setCurrent(QDir::tempPath());
}

// A new series takes the place of the earlier one as a whole: its higher numbers and the copies of
// a return trip go, other files of the folder (a movie) stay.
void TestSnapshotSeries::wholeSeriesReplacesTheEarlierOne()
{
    RecordingProgress progress;
    SeriesJob earlier = job(6);
    earlier.first = plain(Qt::green);
    QCOMPARE(writeWholeSeries(earlier, progress, nullptr), SeriesResult::Written);
    QCOMPARE(mirrorSeries(earlier.names, 6, progress, nullptr), MirrorResult::Written);
    QFile movie(earlier.names.folder + "/a-b-H2-V3.avi");
    QVERIFY(movie.open(QIODevice::WriteOnly));
    movie.close();

    const SeriesJob later = job(4);
    QCOMPARE(writeWholeSeries(later, progress, nullptr), SeriesResult::Written);
    QStringList expected;
    for (int k = 0; k < 4; ++k)
        expected << QFileInfo(later.names.framePath(k)).fileName();
    expected << "a-b-H2-V3.avi";
    QCOMPARE(folderContents(later.names), expected);
    QCOMPARE(colourOf(later.names.framePath(0)), QColor(Qt::red));
    QCOMPARE(colourOf(later.names.framePath(3)), QColor(Qt::blue));
    QVERIFY(seriesComplete(later.names, 4));
    QVERIFY(!seriesComplete(later.names, 5));
}

void TestSnapshotSeries::unfinishedSeriesLeavesTheEarlierOne_data()
{
    QTest::addColumn<bool>("aborted"); // else a picture cannot be written
    QTest::newRow("aborted") << true;
    QTest::newRow("disk full") << false;
}

// An aborted or failed series leaves no picture of its own: the earlier series stays whole, and
// nothing of the unfinished one is left, hidden or not.
void TestSnapshotSeries::unfinishedSeriesLeavesTheEarlierOne()
{
    QFETCH(bool, aborted);
    const QSize size(100, 100);
    SeriesJob earlier = job(5);
    earlier.first = plain(Qt::green, size);
    earlier.last = plain(Qt::yellow, size);
    earlier.inBetween = [=](int) { return plain(Qt::white, size); };
    RecordingProgress progress;
    QCOMPARE(writeWholeSeries(earlier, progress, nullptr), SeriesResult::Written);
    const QStringList before = folderContents(earlier.names);

    SeriesJob later = job(8);
    later.first = plain(Qt::red, size);
    later.last = plain(Qt::blue, size);
    later.inBetween = [=](int) { return plain(Qt::gray, size); };
    RecordingProgress stopping;
    stopping.abortAt = 3;
    FileProblem problem;
    SeriesResult result;
    {
        FileSizeLimit limit(aborted ? 1 << 30 : 10000);
        result = writeWholeSeries(later, stopping, &problem);
    }
    QCOMPARE(result, aborted ? SeriesResult::Aborted : SeriesResult::WriteFailed);
    if (!aborted)
        QCOMPARE(problem.file, later.names.framePath(7));
    QCOMPARE(folderContents(earlier.names), before);
    QCOMPARE(colourOf(earlier.names.framePath(0)), QColor(Qt::green));
    QCOMPARE(colourOf(earlier.names.framePath(4)), QColor(Qt::yellow));
    QVERIFY(!seriesComplete(later.names, 8));
}

void TestSnapshotSeries::firstSeriesThatFailsLeavesNoFolder_data()
{
    QTest::addColumn<bool>("aborted"); // else a picture cannot be written
    QTest::newRow("aborted") << true;
    QTest::newRow("disk full") << false;
}

// The folder a first series made goes with it; one that was there before stays.
void TestSnapshotSeries::firstSeriesThatFailsLeavesNoFolder()
{
    QFETCH(bool, aborted);
    const QSize size(100, 100);
    SeriesJob first = job(8);
    first.first = plain(Qt::red, size);
    first.last = plain(Qt::blue, size);
    first.inBetween = [=](int) { return plain(Qt::gray, size); };
    for (const bool folderWasThere : {false, true}) {
        if (folderWasThere)
            QVERIFY(QDir().mkdir(first.names.folder));
        RecordingProgress stopping;
        stopping.abortAt = 3;
        SeriesResult result;
        {
            FileSizeLimit limit(aborted ? 1 << 30 : 10000);
            result = writeWholeSeries(first, stopping, nullptr);
        }
        QCOMPARE(result, aborted ? SeriesResult::Aborted : SeriesResult::WriteFailed);
        QCOMPARE(QFileInfo::exists(first.names.folder), folderWasThere);
    }
    QCOMPARE(folderContents(first.names), QStringList());
}

// A run killed while it stages its series leaves a hidden folder named after its process. The
// next series into the same folder removes every one whose process is gone, whatever series it
// held; so does the window's start for its remembered pair, in both directions and at any mesh
// density. A running one stays.
void TestSnapshotSeries::stagingOfKilledRunsIsSwept()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    const QString ended = QString::number(child);
    const QString running = QString::number(getppid());
    const SeriesJob series = job(3);
    const auto stage = [](const QString &folder, const QString &name) {
        QVERIFY(QDir().mkpath(folder + "/" + name + "/inner"));
        QFile file(folder + "/" + name + "/a-b-H2-V3-num0000.bmp");
        QVERIFY(file.open(QIODevice::WriteOnly));
    };
    stage(series.names.folder, ".unfinished-a-b-H2-V3-" + ended);
    stage(series.names.folder, ".unfinished-a-b-H2-V3-" + running);
    RecordingProgress progress;
    QCOMPARE(writeWholeSeries(series, progress, nullptr), SeriesResult::Written);
    QStringList expected {".unfinished-a-b-H2-V3-" + running};
    for (int k = 0; k < 3; ++k)
        expected << QFileInfo(series.names.framePath(k)).fileName();
    QCOMPARE(folderContents(series.names), expected);

    // The other direction, at another density, beside the other picture.
    const SeriesNames back = seriesNames(dir->filePath("b.bmp"), dir->filePath("a.bmp"), 5, 1);
    stage(back.folder, ".unfinished-b-a-H5-V1-" + ended);
    stage(series.names.folder, ".unfinished-a-b-H2-V3-" + ended);
    const SeriesNames unrelated = seriesNames(dir->filePath("c.bmp"), dir->filePath("a.bmp"), 2, 3);
    stage(unrelated.folder, ".unfinished-c-a-H2-V3-" + ended);
    QCOMPARE(removeOrphanedPairStaging(dir->filePath("a.bmp"), dir->filePath("b.bmp")), 2);
    QCOMPARE(folderContents(back), QStringList());
    QCOMPARE(folderContents(series.names), expected);
    QCOMPARE(folderContents(unrelated), QStringList {".unfinished-c-a-H2-V3-" + ended});
}

QTEST_GUILESS_MAIN(TestSnapshotSeries)
#include "tst_snapshotseries.moc"
