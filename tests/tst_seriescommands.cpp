/*
 * Runs the snapshot and movie commands on two small pictures and checks the files, messages and
 * menu entries they leave. Answers for the dialogs are queued as functions before each command and
 * must match the order in which it asks: the frame rate first, then the file name. Tests of the
 * snapshot command render a real series on a regular mesh, while most movie tests get a ready
 * series from writeSeriesOf(). Folder names are derived from the picture names and the mesh
 * counts, so changing either makes a command look elsewhere. Finished movies are checked with
 * ffprobe.
 */
#include "externaltool.h"
#include "output/animationset.h"
#include "output/numsnapshots.h"
#include "recordingprogress.h"
#include "series/snapshotseries.h"
#include "windowfixture.h"

#include "common/interruption.h"

#include <QDir>
#include <QLabel>
#include <QProgressDialog>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include <csignal>

// The snapshot and movie commands, driven through the main window with scripted answers.
class TestSeriesCommands : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { finish(); }

    void snapshotSeries_data();
    void snapshotSeries();
    void snapshotsWithLogo();
    void cancelledCountWritesNothing();
    void unwritableSeriesIsReported();
    void snapshotsThenMovie();

    void oneWayMovie();
    void returnTripMovie_data();
    void returnTripMovie();
    void cancelledQuestionsWriteNothing();
    void missingSeriesIsReported();
    void unreadablePictureStopsDuplication();
    void outputsNeverReplaceTheirInputs();
    void signalStopsAndTakesAwayTheSeries();
    void abortedSeriesMakesNoMovie();

private:
    QString status() const { return window->win.status->currentMessage(); }
    // Queues a function that the next dialog is handed to. The static_cast is unchecked, so that
    // dialog must be the one asking for the number of pictures. The count is captured by value,
    // because the function runs after this one has returned.
    void answerCount(int count)
    {
        prompts->dialogAnswers.push_back([=](QDialog &dialog) {
            static_cast<numSnapshots &>(dialog).win.numSteps->setValue(count);
            return int(QDialog::Accepted);
        });
    }
    // The regular grid on both sides: identical meshes, so the morph is a cross-dissolve.
    void setRegularMesh() { window->calcolaPunti(window->dati.v, window->dati.h); }
    // A series of n pictures in the direction given, as the snapshot command leaves it.
    SeriesNames writeSeriesOf(int n, bool fromSource);
    // Works like answerCount() for the frame rate dialog. The text of its direction label is
    // copied out while the dialog exists; the QString behind the pointer must live until the
    // command has run.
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
    // With -count_frames ffprobe decodes the movie and counts the pictures, so nb_read_frames does
    // not rest on the header. The fields come out in ffprobe's own order, not in the order asked
    // for, and the expected texts follow that.
    static QByteArray probe(const QString &movie, const QString &entries)
    {
        return runTool("ffprobe",
                       {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                        entries, "-of", "csv=p=0", movie})
            .trimmed();
    }
};

// Both pictures are 40 x 30, so no fit question comes. Setting h and v directly gives the H2-V3 of
// the folder names but computes no mesh: a test that renders calls setRegularMesh() first.
void TestSeriesCommands::init()
{
    start();
    prompts->fileAnswers << picture("face1.bmp", QSize(40, 30), Qt::red)
                         << picture("face2.bmp", QSize(40, 30), Qt::blue);
    window->open1();
    window->open2();
    window->dati.h = 2;
    window->dati.v = 3;
}

// Writes the files with writeSeries() directly, without a dialog or a rendered morph, then stores
// the count for the direction. The folder is named after the picture the series starts from.
SeriesNames TestSeriesCommands::writeSeriesOf(int n, bool fromSource)
{
    const QString &src = window->param.srcName;
    const QString &dst = window->param.dstName;
    SeriesJob job;
    job.names = fromSource ? seriesNames(src, dst, 2, 3) : seriesNames(dst, src, 2, 3);
    job.count = n;
    job.first = window->getSrcImage();
    job.last = window->getDstImage();
    // Each picture between the ends gets its own grey, 10 for number 1, 20 for number 2, so that
    // the copies of a return trip can be told apart.
    job.inBetween = [](int i) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor(10 * i, 10 * i, 10 * i));
        return image;
    };
    RecordingProgress progress;
    // The function returns a value, so QVERIFY, which leaves with a plain return, cannot be used.
    // qFatal() ends the whole program instead, since a test without its series would prove
    // nothing.
    if (writeSeries(job, progress, nullptr) != SeriesResult::Written)
        qFatal("cannot write the series");
    (fromSource ? window->param.numFramesSD : window->param.numFramesDS) = n;
    return job.names;
}

void TestSeriesCommands::snapshotSeries_data()
{
    QTest::addColumn<bool>("fromSource");
    QTest::newRow("source to destination") << true;
    QTest::newRow("destination to source") << false;
}

void TestSeriesCommands::snapshotSeries()
{
    QFETCH(bool, fromSource);
    setRegularMesh();
    answerCount(10);
    fromSource ? window->saveSnapshotsSrcToDst() : window->saveSnapshotsDstToSrc();
    QCOMPARE(status(),
             "10 pictures saved in "
                 + dir->filePath(fromSource ? "face1-face2-H2-V3" : "face2-face1-H2-V3"));

    // For the other direction the two names change places, which gives the series a folder of its
    // own.
    const QString &first = fromSource ? window->param.srcName : window->param.dstName;
    const QString &second = fromSource ? window->param.dstName : window->param.srcName;
    const SeriesNames names = seriesNames(first, second, 2, 3);
    QCOMPARE(names.folder, dir->filePath(fromSource ? "face1-face2-H2-V3" : "face2-face1-H2-V3"));
    const QColor start = fromSource ? Qt::red : Qt::blue;
    const QColor end = fromSource ? Qt::blue : Qt::red;
    QCOMPARE(QImage(names.framePath(0)).pixelColor(3, 3), start);
    // Ten pictures are numbered 0 to 9. The last is the end picture in full colour, not the 9/10
    // step that the pace checked next would give it.
    QCOMPARE(QImage(names.framePath(9)).pixelColor(3, 3), end);
    // File 8 at 8/10 of the linear pace: 255 x 0.2 = 51 of the start, 204 of the end.
    const QColor eighth = QImage(names.framePath(8)).pixelColor(3, 3);
    QCOMPARE(fromSource ? eighth.red() : eighth.blue(), 51);
    QCOMPARE(fromSource ? eighth.blue() : eighth.red(), 204);
    QVERIFY(!QFile::exists(names.framePath(10)));

    QCOMPARE(fromSource ? window->param.numFramesSD : window->param.numFramesDS, 10);
    const auto &r = window->rightClickMenu;
    // Only the movies that start from the series just written become available: the one-way movie
    // and the return trip of that direction.
    QCOMPARE(r.morphAviSDAction->isEnabled(), fromSource);
    QCOMPARE(r.morphAviSDSAction->isEnabled(), fromSource);
    QCOMPARE(r.morphAviDSAction->isEnabled(), !fromSource);
    QCOMPARE(r.morphAviDSDAction->isEnabled(), !fromSource);
    QVERIFY(prompts->warnings.isEmpty());
}

void TestSeriesCommands::snapshotsWithLogo()
{
    setRegularMesh();
    picture("logo.bmp", QSize(8, 8), Qt::green);
    QFile settings(dir->filePath("settings.cfg"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("1\n1\n10\n1 " + dir->filePath("logo.bmp").toLocal8Bit() + " 3\n");
    // Closed before the command reads the settings, as the text could still be in the buffer of
    // QFile.
    settings.close();
    answerCount(3);
    window->saveSnapshotsSrcToDst();
    // Lower left: 5 pixels from the left edge, 30 - 8 - 5 = 17 from the top.
    const SeriesNames names = seriesNames(window->param.srcName, window->param.dstName, 2, 3);
    // The logo is 8 x 8, so it covers x from 5 to 12 and y from 17 to 24. Two opposite corners are
    // checked, then the pixels just left of it and just above it, in the two end pictures as well
    // as in the one between.
    for (int k = 0; k < 3; ++k) {
        const QImage image(names.framePath(k));
        QCOMPARE(image.pixelColor(5, 17), QColor(Qt::green));
        QCOMPARE(image.pixelColor(12, 24), QColor(Qt::green));
        QVERIFY(image.pixelColor(4, 17) != QColor(Qt::green));
        QVERIFY(image.pixelColor(5, 16) != QColor(Qt::green));
    }
}

void TestSeriesCommands::cancelledCountWritesNothing()
{
    setRegularMesh();
    QString name;
    int offered = 0;
    // Capturing by reference is fine here, since the function runs inside the command below, while
    // name and offered still exist.
    prompts->dialogAnswers.push_back([&](QDialog &dialog) {
        name = dialog.objectName();
        offered = static_cast<numSnapshots &>(dialog).getSnapshotsNum();
        return int(QDialog::Rejected);
    });
    // 7 differs from the 2 the dialog offers, so a cancelled command that stored the offered count
    // anyway would be noticed.
    window->param.numFramesSD = 7;
    window->saveSnapshotsSrcToDst();
    QCOMPARE(name, QString("morphing's steps"));
    QCOMPARE(offered, 2);
    QCOMPARE(window->param.numFramesSD, 7);
    QVERIFY(!QFile::exists(dir->filePath("face1-face2-H2-V3")));
    QVERIFY(!window->rightClickMenu.morphAviSDAction->isEnabled());
}

void TestSeriesCommands::unwritableSeriesIsReported()
{
    setRegularMesh();
    // A folder cannot be made where an ordinary file has the name, whatever the rights of the user
    // running the test.
    QFile blocker(dir->filePath("face1-face2-H2-V3")); // a file where the folder should go
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    answerCount(4);
    window->saveSnapshotsSrcToDst();
    // The folder is what failed, not its first picture; the system tells why.
    const QString folder = seriesNames(window->param.srcName, window->param.dstName, 2, 3).folder;
    QCOMPARE(prompts->warnings,
             QStringList {"Warning: the folder\n" + folder
                          + "\ncould not be created!\nNot a directory"});
}

void TestSeriesCommands::snapshotsThenMovie()
{
    setRegularMesh();
    answerCount(6);
    window->saveSnapshotsDstToSrc();
    answerFps(6);
    prompts->fileAnswers << dir->filePath("back");
    window->makeAviDSD();
    QVERIFY(prompts->warnings.isEmpty());
    // Six pictures there and back give 2 x 6 - 1 = 11 frames, as the picture at the turn is shown
    // once. The name was typed as "back", and the command added ".avi".
    QCOMPARE(probe(dir->filePath("back.avi"), "stream=nb_read_frames,r_frame_rate"),
             QByteArray("6/1,11"));
    QCOMPARE(status(), "The movie " + dir->filePath("back.avi") + " was written");
}

void TestSeriesCommands::oneWayMovie()
{
    const SeriesNames names = writeSeriesOf(5, true);
    QString direction;
    answerFps(3, &direction);
    prompts->fileAnswers << dir->filePath("clip");
    window->makeAviSD();

    QCOMPARE(direction, QString("SOURCE  TO  DESTINATION"));
    // The proposed name lies inside the folder of the series and repeats the folder's own name,
    // without an extension.
    QCOMPARE(prompts->proposedName, names.folder + "/face1-face2-H2-V3");
    QCOMPARE(prompts->lastFilter, QString("AVI file (*.avi)"));
    QVERIFY(prompts->warnings.isEmpty());
    const QString movie = dir->filePath("clip.avi");
    // Width, height, rate and frames, in the order ffprobe prints them. One way, each of the five
    // pictures is one frame.
    QCOMPARE(probe(movie, "stream=nb_read_frames,r_frame_rate,width,height"),
             QByteArray("40,30,3/1,5"));

    // Another extension is kept as typed.
    answerFps(10);
    prompts->fileAnswers << dir->filePath("clip.AVI");
    window->makeAviSD();
    QVERIFY(QFile::exists(dir->filePath("clip.AVI")));
}

void TestSeriesCommands::returnTripMovie_data()
{
    QTest::addColumn<bool>("fromSource");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("proposed");

    // Two pictures make the shortest return trip: the only copy is that of picture 0, and the
    // movie has 3 frames.
    QTest::newRow("src -> dst -> src, n 2") << true << 2 << "SRC -> DST -> SRC"
                                            << "face1-face2-face1";
    QTest::newRow("dst -> src -> dst, n 4") << false << 4 << "DST -> SRC -> DST"
                                            << "face2-face1-face2";
}

void TestSeriesCommands::returnTripMovie()
{
    QFETCH(bool, fromSource);
    QFETCH(int, n);
    const SeriesNames names = writeSeriesOf(n, fromSource);
    QString direction;
    answerFps(5, &direction);
    prompts->fileAnswers << dir->filePath("trip");
    fromSource ? window->makeAviSDS() : window->makeAviDSD();

    // QTEST compares the text read from the dialog with this row's "direction" column, so that
    // column needs no QFETCH.
    QTEST(direction, "direction");
    QFETCH(QString, proposed);
    QCOMPARE(prompts->proposedName, names.folder + "/" + proposed);
    QVERIFY(prompts->warnings.isEmpty());
    QCOMPARE(probe(dir->filePath("trip.avi"), "stream=nb_read_frames"),
             QByteArray::number(2 * n - 1));
    // The way back is stored as copies numbered on from the series. For n = 4 the pictures 4, 5
    // and 6 are copies of 2, 1 and 0; picture 3, the turn, is not repeated.
    for (int k = n; k <= 2 * n - 2; ++k) {
        QImage copy(names.framePath(k));
        QCOMPARE(copy, QImage(names.framePath(2 * n - 2 - k)));
    }
}

void TestSeriesCommands::cancelledQuestionsWriteNothing()
{
    writeSeriesOf(3, false);
    // The one-way command is cancelled at its first question, the frame rate. The return trip
    // below gets a rate and is cancelled at the second, where an empty path stands for a closed
    // file dialog.
    prompts->dialogAnswers.push_back([](QDialog &) { return int(QDialog::Rejected); });
    window->makeAviDS();
    answerFps(10);
    prompts->fileAnswers << QString();
    window->makeAviDSD();
    QVERIFY(prompts->warnings.isEmpty());
    // The return trip stopped before copying anything.
    const SeriesNames names = seriesNames(window->param.dstName, window->param.srcName, 2, 3);
    // The series has pictures 0 to 2, so 3 would be the first copy.
    QVERIFY(!QFile::exists(names.framePath(3)));
}

void TestSeriesCommands::missingSeriesIsReported()
{
    writeSeriesOf(4, true);
    // The mesh counts changed since: the derived names lead nowhere.
    window->dati.h = 5;
    answerFps(10);
    prompts->fileAnswers << dir->filePath("lost.avi");
    window->makeAviSD();
    QCOMPARE(prompts->warnings,
             QStringList {"Warning: the animation file was not created!\n"
                          + dir->filePath("lost.avi")
                          + "\nError opening bitmap: No such file or directory"});
    // A failed movie must not leave a started file behind.
    QVERIFY(!QFile::exists(dir->filePath("lost.avi")));
}

void TestSeriesCommands::unreadablePictureStopsDuplication()
{
    const SeriesNames names = writeSeriesOf(4, true);
    // Picture 1 is neither the first nor the last of the four, so looking at the ends alone would
    // not show that it is gone.
    QVERIFY(QFile::remove(names.framePath(1)));
    answerFps(10);
    prompts->fileAnswers << dir->filePath("trip.avi");
    window->makeAviSDS();
    QCOMPARE(prompts->warnings,
             QStringList {"Warning: an error occurs during duplicating operation!\n"
                          + names.framePath(1) + "\nthe picture is missing"});
    QVERIFY(!QFile::exists(dir->filePath("trip.avi")));
    // The series was found incomplete before anything was copied.
    for (int k = 4; k <= 6; ++k)
        QVERIFY(!QFile::exists(names.framePath(k)));
}

// No command writes over one of the files it reads: the movie over a picture of the pair or of
// its series, the series over the logo it stamps in. Each is refused before anything is written.
void TestSeriesCommands::outputsNeverReplaceTheirInputs()
{
    const SeriesNames names = writeSeriesOf(3, true);
    const QString source = window->param.srcName;
    // The lambda is called at once, so the file is closed again before the commands run. The bytes
    // are compared at the end to show that the picture was not touched.
    const QByteArray sourceBytes = [&] {
        QFile file(source);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    answerFps(10);
    prompts->fileAnswers << source;
    window->makeAviSD();
    answerFps(10);
    // Picture 1 exists as one of the files this movie is made from.
    prompts->fileAnswers << names.framePath(1);
    window->makeAviSD();
    // The copies of the way back come before the movie: picture 3 is one of them.
    answerFps(10);
    // Picture 3 does not exist yet: with three pictures the copies are 3 and 4. The check
    // therefore has to count the files the command is about to make as well as those on disk.
    prompts->fileAnswers << names.framePath(3);
    window->makeAviSDS();

    // An earlier picture of the series kept as the logo of the settings.
    QVERIFY(QFile::copy(names.framePath(1), dir->filePath("logo.bmp")));
    QVERIFY(QFile::remove(names.framePath(1)));
    // Picture 1 becomes a link to logo.bmp, and the settings name the logo by the path of the
    // link. Writing picture 1 of the new series would then write over the logo.
    QVERIFY(QFile::link(dir->filePath("logo.bmp"), names.framePath(1)));
    QFile settings(dir->filePath("settings.cfg"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("1\n1\n10\n1 " + names.framePath(1).toLocal8Bit() + " 3\n");
    settings.close();
    setRegularMesh();
    answerCount(3);
    window->saveSnapshotsSrcToDst();

    // arg() with three strings fills the places in one pass, so a path that happens to hold
    // something like %2 is not expanded again.
    const QString refused("Warning: nothing was written!\n%1\nwould replace %2\n%3");
    // One refusal for each of the four commands, in the order they ran. The comparison is on the
    // whole list, so a further warning would fail it.
    QCOMPARE(
        prompts->warnings,
        QStringList(
            {refused.arg(source, "the source picture", source),
             refused.arg(names.framePath(1), "a picture of the series", names.framePath(1)),
             refused.arg(names.framePath(3), "a picture of the series", names.framePath(3)),
             refused.arg(names.framePath(1), "the logo of the settings", names.framePath(1))}));
    QFile file(source);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), sourceBytes);
    // Picture 4 would be the copy of picture 0 on the way back. Its absence shows that the return
    // trip was refused before it copied.
    QVERIFY(!QFile::exists(names.framePath(4)));
}

// SIGINT or SIGTERM during a series stops it as Abort does, without a word, and takes away what
// the run wrote; the program then ends.
void TestSeriesCommands::signalStopsAndTakesAwayTheSeries()
{
    // Has to come before the signal is raised: by default SIGTERM would end the test program
    // itself.
    catchInterruptions();
    setRegularMesh();
    answerCount(50);
    // The first step's pending events deliver the signal, after the two end pictures.
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    window->saveSnapshotsSrcToDst();
    // The signal is read and cleared before the checks. A failed check returns at once, and an
    // interruption still recorded would then stop the series of the next test too.
    const int caught = interruption();
    resetInterruption();
    QCOMPARE(caught, SIGTERM);
    QVERIFY(prompts->warnings.isEmpty());
    // The folder goes too, not only the pictures, since this run had made it.
    QVERIFY(
        !QFileInfo::exists(seriesNames(window->param.srcName, window->param.dstName, 2, 3).folder));
}

// An aborted series leaves the folder with the earlier series as it was, not a mix of both, and
// the movie commands refuse to make a movie of it until a series is whole again.
void TestSeriesCommands::abortedSeriesMakesNoMovie()
{
    setRegularMesh();
    answerCount(5);
    window->saveSnapshotsSrcToDst();
    const SeriesNames names = seriesNames(window->param.srcName, window->param.dstName, 2, 3);
    // Hidden files are listed as well, so a temporary file left by the aborted run would make the
    // later comparisons fail.
    const QStringList earlier
        = QDir(names.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(earlier.size(), 5);

    // 12 instead of 5, so that pictures of the aborted run left in the folder would show up as
    // extra names.
    answerCount(12);
    QTimer abort;
    // The progress dialog exists only while the command runs, so a timer with no delay looks for
    // it by its object name in each pass of the event loop and cancels it as soon as it is there.
    connect(&abort, &QTimer::timeout, this, [&] {
        if (auto *progress = window->findChild<QProgressDialog *>("progress"))
            progress->cancel();
    });
    abort.start(0);
    window->saveSnapshotsSrcToDst();
    // Stopped here, or it would cancel the whole series made further down.
    abort.stop();
    QCOMPARE(prompts->warnings, QStringList {"Warning: not all the files was created!"});
    QCOMPARE(QDir(names.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             earlier);

    // Refused at once, before any question, in both movies of the direction.
    window->makeAviSD();
    window->makeAviSDS();
    // The first warning belongs to the aborted series; the two after it are the refusals, one for
    // each movie command.
    QCOMPARE(prompts->warnings.mid(1),
             QStringList(2, "Warning: the animation file was not created!"));
    QCOMPARE(QDir(names.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             earlier);

    answerCount(3);
    window->saveSnapshotsSrcToDst();
    answerFps(5);
    prompts->fileAnswers << dir->filePath("whole.avi");
    window->makeAviSD();
    // Still the three warnings from before: the new series and its movie added none.
    QCOMPARE(prompts->warnings.size(), 3);
    // Three frames for the three pictures of the new series, which has taken the place of the
    // earlier five.
    QCOMPARE(probe(dir->filePath("whole.avi"), "stream=nb_read_frames"), QByteArray("3"));
}

// The tests open a real window and dialogs, so they need the QApplication that this macro creates.
QTEST_MAIN(TestSeriesCommands)
#include "tst_seriescommands.moc"
