/*
 * Each test runs a movie command of the main window from start to finish and judges it by what the
 * prompts recorded and by the files on disk. init() opens two pictures, writeSeriesOf() puts a
 * numbered series under the names derived from them and the mesh counts, and a test then queues
 * answers in the order the questions come before it calls the command. Queued answers,
 * window->param and window->dati are shared state, so they must be set first. Finished movies are
 * measured with ffprobe.
 */
#include "externaltool.h"
#include "output/animationset.h"
#include "output/snapshotseries.h"
#include "recordingprogress.h"
#include "windowfixture.h"

#include <QLabel>
#include <QSpinBox>
#include <QtTest>

// The four movie commands, driven through the main window with scripted answers, on a series
// written beside the pictures.
class TestMovieCommands : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { finish(); }

    void oneWayMovie();
    void returnTripMovie_data();
    void returnTripMovie();
    void cancelledQuestionsWriteNothing();
    void missingSeriesIsReported();
    void unreadablePictureStopsDuplication();

private:
    // A series of n pictures in the direction given, as the snapshot command leaves it.
    SeriesNames writeSeriesOf(int n, bool fromSource);
    // The lambda runs when the command opens its dialog, so `direction` is filled only then and
    // must outlive the command. The cast is unchecked: this answer must meet an animationSet and
    // no other dialog.
    void answerFps(int fps, QString *direction = nullptr)
    {
        prompts->dialogAnswers.push_back([=](QDialog &dialog) {
            auto &set = static_cast<animationSet &>(dialog);
            if (direction)
                *direction = set.win.direction->text();
            set.win.numFps->setValue(fps);
            return int(QDialog::Accepted);
        });
    }
    // With -count_frames the first video stream is really decoded, so nb_read_frames counts
    // pictures that can be read. ffprobe prints the fields in its own order, whatever order
    // `entries` has.
    static QByteArray probe(const QString &movie, const QString &entries)
    {
        return runTool("ffprobe",
                       {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                        entries, "-of", "csv=p=0", movie})
            .trimmed();
    }
};

void TestMovieCommands::init()
{
    start();
    prompts->fileAnswers << picture("face1.bmp", QSize(40, 30), Qt::red)
                         << picture("face2.bmp", QSize(40, 30), Qt::blue);
    window->open1();
    window->open2();
    // These counts go into the derived names ("H2-V3") and must match the 2 and 3 that
    // writeSeriesOf() passes to seriesNames().
    window->dati.h = 2;
    window->dati.v = 3;
}

SeriesNames TestMovieCommands::writeSeriesOf(int n, bool fromSource)
{
    const QString &src = window->param.srcName;
    const QString &dst = window->param.dstName;
    SeriesJob job;
    job.names = fromSource ? seriesNames(src, dst, 2, 3) : seriesNames(dst, src, 2, 3);
    job.count = n;
    job.first = window->getSrcImage();
    job.last = window->getDstImage();
    // Each in-between picture has its own grey, so a copy of the wrong one shows; 10 * i stays a
    // valid colour up to i = 25.
    job.inBetween = [](int i) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor(10 * i, 10 * i, 10 * i));
        return image;
    };
    RecordingProgress progress;
    // QVERIFY returns without a value, which a function with a result cannot do, hence qFatal.
    if (writeSeries(job, progress, nullptr) != SeriesResult::Written)
        qFatal("cannot write the series");
    (fromSource ? window->param.numFramesSD : window->param.numFramesDS) = n;
    return job.names;
}

void TestMovieCommands::oneWayMovie()
{
    const SeriesNames names = writeSeriesOf(5, true);
    QString direction;
    answerFps(3, &direction);
    // Typed without an extension: the movie is expected as clip.avi.
    prompts->fileAnswers << dir->filePath("clip");
    window->makeAviSD();

    QCOMPARE(direction, QString("SOURCE  TO  DESTINATION"));
    QCOMPARE(prompts->proposedName, names.folder + "/face1-face2-H2-V3");
    QCOMPARE(prompts->lastFilter, QString("AVI file (*.avi)"));
    QVERIFY(prompts->warnings.isEmpty());
    const QString movie = dir->filePath("clip.avi");
    QCOMPARE(probe(movie, "stream=nb_read_frames,r_frame_rate,width,height"),
             QByteArray("40,30,3/1,5"));

    // Another extension is kept as typed.
    answerFps(10);
    prompts->fileAnswers << dir->filePath("clip.AVI");
    window->makeAviSD();
    QVERIFY(QFile::exists(dir->filePath("clip.AVI")));
}

void TestMovieCommands::returnTripMovie_data()
{
    QTest::addColumn<bool>("fromSource");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("proposed");

    QTest::newRow("src -> dst -> src, n 2") << true << 2 << "SRC -> DST -> SRC"
                                            << "face1-face2-face1";
    QTest::newRow("dst -> src -> dst, n 4") << false << 4 << "DST -> SRC -> DST"
                                            << "face2-face1-face2";
}

void TestMovieCommands::returnTripMovie()
{
    QFETCH(bool, fromSource);
    QFETCH(int, n);
    const SeriesNames names = writeSeriesOf(n, fromSource);
    QString direction;
    answerFps(5, &direction);
    prompts->fileAnswers << dir->filePath("trip");
    fromSource ? window->makeAviSDS() : window->makeAviDSD();

    QTEST(direction, "direction");
    QFETCH(QString, proposed);
    QCOMPARE(prompts->proposedName, names.folder + "/" + proposed);
    QVERIFY(prompts->warnings.isEmpty());
    // Four pictures out and three back make 7 frames: the turning picture is not doubled.
    QCOMPARE(probe(dir->filePath("trip.avi"), "stream=nb_read_frames"),
             QByteArray::number(2 * n - 1));
    // The way back is stored as copies after the series: for n = 4, pictures 4, 5 and 6 equal 2, 1
    // and 0.
    for (int k = n; k <= 2 * n - 2; ++k) {
        QImage copy(names.framePath(k));
        QCOMPARE(copy, QImage(names.framePath(2 * n - 2 - k)));
    }
}

void TestMovieCommands::cancelledQuestionsWriteNothing()
{
    writeSeriesOf(3, false);
    prompts->dialogAnswers.push_back([](QDialog &) { return int(QDialog::Rejected); });
    window->makeAviDS();
    answerFps(10);
    // An empty file name stands for a cancelled file question, after the dialog itself was
    // accepted.
    prompts->fileAnswers << QString();
    window->makeAviDSD();
    QVERIFY(prompts->warnings.isEmpty());
    // The return trip stopped before copying anything.
    const SeriesNames names = seriesNames(window->param.dstName, window->param.srcName, 2, 3);
    QVERIFY(!QFile::exists(names.framePath(3)));
}

void TestMovieCommands::missingSeriesIsReported()
{
    writeSeriesOf(4, true);
    // The mesh counts changed since: the derived names lead nowhere.
    window->dati.h = 5;
    answerFps(10);
    prompts->fileAnswers << dir->filePath("lost.avi");
    window->makeAviSD();
    QCOMPARE(prompts->warnings, QStringList {"Warning: the animation file was not created!"});
    QVERIFY(!QFile::exists(dir->filePath("lost.avi")));
}

void TestMovieCommands::unreadablePictureStopsDuplication()
{
    const SeriesNames names = writeSeriesOf(4, true);
    // Copy 5 would come from picture 1, now gone, while copy 6 comes from picture 0.
    QVERIFY(QFile::remove(names.framePath(1)));
    answerFps(10);
    prompts->fileAnswers << dir->filePath("trip.avi");
    window->makeAviSDS();
    QCOMPARE(prompts->warnings,
             QStringList {"Warning: an error occurs during duplicating operation!"});
    QVERIFY(!QFile::exists(dir->filePath("trip.avi")));
    QVERIFY(QFile::exists(names.framePath(6))); // the copy of picture 0 stays
}

// The window needs a full widget application, which QTEST_MAIN sets up.
QTEST_MAIN(TestMovieCommands)
#include "tst_moviecommands.moc"
