/*
 * Drives the window's movie export from the menu command to the finished file, with scripted
 * answers in place of the user. A test queues what the file prompts and dialogs will return,
 * starts the command, then looks at the warnings, the questions asked, the folder's contents and
 * the decoded frames. The answers must be queued before the command that asks for them, and in the
 * order of asking. The window, the prompts and the temporary folder are shared through the
 * fixture. The later tests follow the dialog's choices into velant.conf and back into a new
 * dialog.
 */
#include "app/velantwindow.h"
#include "common/interruption.h"
#include "mesh/meshbase.h"
#include "moviereader.h"
#include "output/movieexportset.h"
#include "windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

#include <csignal>

// "Export movie..." in the window: asked through the prompts, written through the core.
class TestMovieCommand : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around every data row too, so rows of one test share no
    // window or files.
    void init() { start(); }
    void cleanup() { finish(); }

    void enabledWithAMesh();
    void exportsTheChosenMovie();
    void problemsAreToldAndLeaveNothing_data();
    void problemsAreToldAndLeaveNothing();
    void movieNeverReplacesAPicture_data();
    void movieNeverReplacesAPicture();
    void signalStopsWithoutAWord();
    void exportsAtTheChosenSize();
    void dialogStartsFromTheLastChoices();
    void damagedChoicesAreTheDefaults();
    void choicesThatCannotBeKeptLoseNoMovie();

private:
    // Leaves the window with a white source, a dark blue destination and a mesh, so the colour of
    // a frame tells which end of the morph it shows.
    void openPairWithMesh(QSize size = QSize(40, 30))
    {
        // The first answer goes to open1() and the second to open2(); swapping them would swap
        // source and destination.
        prompts->fileAnswers << picture("face1.bmp", size, Qt::white)
                             << picture("face2.bmp", size, Qt::darkBlue);
        window->open1();
        window->open2();
        window->repaint();
        prompts->dialogAnswers.push_back([](QDialog &dialog) {
            static_cast<meshBase &>(dialog).win.vLines->setValue(2);
            static_cast<meshBase &>(dialog).win.hLines->setValue(1);
            return int(QDialog::Accepted);
        });
        window->setMesh();
    }
    // Direction, size and quality are combo box indexes, not values. The dialog is accepted
    // without a click on OK, unlike in the tests of kept choices, which press the button and
    // return the dialog's own result.
    void answerDialog(int direction, int pictures, int fps, int size = 0, int quality = 0)
    {
        // The arguments are captured by value because the lambda runs after this function has
        // returned.
        prompts->dialogAnswers.push_back([=](QDialog &dialog) {
            auto &set = static_cast<movieExportSet &>(dialog);
            set.win.direction->setCurrentIndex(direction);
            set.win.pictures->setValue(pictures);
            set.win.fps->setValue(fps);
            set.win.size->setCurrentIndex(size);
            set.win.quality->setCurrentIndex(quality);
            return int(QDialog::Accepted);
        });
    }
};

void TestMovieCommand::enabledWithAMesh()
{
    QCOMPARE(window->menu.morphMenu->actions().last(), window->morphExportMovieAction);
    QVERIFY(!window->morphExportMovieAction->isEnabled());
    openPairWithMesh();
    QVERIFY(window->morphExportMovieAction->isEnabled());
    // The AVI commands still wait for a snapshot series.
    QVERIFY(!window->rightClickMenu.morphAviSDAction->isEnabled());
}

void TestMovieCommand::exportsTheChosenMovie()
{
    openPairWithMesh();
    answerDialog(3, 4, 10); // there and back from the destination
    prompts->fileAnswers << dir->filePath("trip"); // no extension: an MP4
    window->morphExportMovieAction->trigger();
    // The proposal names the destination first because the movie starts there; H1 and V2 are the
    // line counts set in openPairWithMesh().
    QCOMPARE(prompts->proposedName, dir->filePath("face2-face1-H1-V2.mp4"));
    // The first filter names every kind of output, the folder of PNG pictures too.
    QVERIFY2(
        prompts->lastFilter.startsWith("Movies and picture folders (*.mp4 *.webm *.gif *.png);;"),
        qPrintable(prompts->lastFilter));
    QCOMPARE(prompts->warnings, QStringList());
    QCOMPARE(prompts->replaceQuestions, QStringList());
    const DecodedMovie movie = decodeMovie(dir->filePath("trip.mp4"));
    QCOMPARE(movie.problem, QString());
    // Four pictures out and three back: the turning picture is not repeated, so there are 2 * 4 -
    // 1 = 7 frames and index 3 is the turn.
    QCOMPARE(movie.frames.size(), 7);
    // Once the program's own checks pass, an existing movie is replaced only when the user
    // says so.
    answerDialog(3, 4, 10);
    prompts->fileAnswers << dir->filePath("trip.mp4");
    window->morphExportMovieAction->trigger();
    QCOMPARE(prompts->replaceQuestions, QStringList {dir->filePath("trip.mp4")});
    // The movie was decoded before the second export, so these checks read the frames of the first
    // one.
    QCOMPARE(movie.frames.first().size(), QSize(40, 30));
    // It starts and ends on the destination, dark blue, and turns on the white source.
    QVERIFY(qBlue(movie.frames.first().pixel(20, 15)) > 100);
    // White is strong in blue as well, so low red is what rules it out. The limits are loose, for
    // dark blue is (0, 0, 128) and the video encoding may shift colours a little.
    QVERIFY(qRed(movie.frames.first().pixel(20, 15)) < 40);
    QVERIFY(qRed(movie.frames.at(3).pixel(20, 15)) > 220);
    QVERIFY(qRed(movie.frames.last().pixel(20, 15)) < 40);
}

// In the expected texts %1 stands for the temporary folder, which the test fills in.
void TestMovieCommand::problemsAreToldAndLeaveNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("warning");
    QTest::newRow("missing folder") << "none/m.gif"
                                    << "Warning: the movie was not created!\n%1/none/m.gif\nNo "
                                       "such file or directory";
    // A FIFO where the movie would go is neither written through nor replaced.
    QTest::newRow("FIFO") << "fifo.gif"
                          << "Warning: nothing was written!\n%1/fifo.gif is not a regular file";
    QTest::newRow("unknown format") << "m.avi"
                                    << "Warning: the movie was not created!\nThe name must end "
                                       "in .mp4, .webm, .gif or .png";
}

void TestMovieCommand::problemsAreToldAndLeaveNothing()
{
    QFETCH(QString, file);
    QFETCH(QString, warning);
    openPairWithMesh();
    if (file.startsWith("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(dir->filePath(file)).constData(), 0600), 0);
    // Listed after the FIFO is made. QDir lists a FIFO only with QDir::System, so a regular file
    // put in its place would show up as a new entry; Hidden brings in leftovers whose names start
    // with a dot.
    const QStringList before = QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden);
    answerDialog(0, 3, 5);
    prompts->fileAnswers << dir->filePath(file);
    window->exportMovie();
    // Comparing whole lists also proves that the problem is told once. The unknown format's text
    // has no %1, and arg() returns it unchanged.
    QCOMPARE(prompts->warnings, QStringList {warning.arg(dir->path())});
    QCOMPARE(prompts->replaceQuestions, QStringList());
    QCOMPARE(QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden), before);
}

void TestMovieCommand::movieNeverReplacesAPicture_data()
{
    QTest::addColumn<QString>("link"); // made to point at the destination picture
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("output");
    QTest::newRow("gif through a link") << "face2.gif"
                                        << "face2.gif"
                                        << "face2.gif";
    // A folder of PNG pictures takes the movie's name without its extension.
    QTest::newRow("png folder through a link") << "face2"
                                               << "face2.png"
                                               << "face2";
}

void TestMovieCommand::movieNeverReplacesAPicture()
{
    QFETCH(QString, link);
    QFETCH(QString, answer);
    QFETCH(QString, output);
    openPairWithMesh();
    // The link's name differs from the picture's, so comparing names would not reveal the clash:
    // the export has to find out where the link leads. The link exists before the folder is
    // listed, so it must survive as well.
    QVERIFY(QFile::link(dir->filePath("face2.bmp"), dir->filePath(link)));
    const QStringList before = QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden);
    answerDialog(0, 3, 5);
    prompts->fileAnswers << dir->filePath(answer);
    window->exportMovie();
    QCOMPARE(prompts->warnings,
             QStringList {"Warning: nothing was written!\n" + dir->filePath(output)
                          + "\nwould replace the destination picture\n"
                          + dir->filePath("face2.bmp")});
    // The refusal comes before any question about replacing the file.
    QCOMPARE(prompts->replaceQuestions, QStringList());
    QCOMPARE(QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    // The listing shows only names; reading the picture back shows that nothing was written
    // through the link.
    QCOMPARE(QImage(dir->filePath("face2.bmp")).pixelColor(0, 0), QColor(Qt::darkBlue));
}

// SIGINT or SIGTERM during an export stops it as Abort does: no warning, nothing left.
void TestMovieCommand::signalStopsWithoutAWord()
{
    // Must come before the signal is raised, as the default action of SIGINT would end the test
    // program.
    catchInterruptions();
    openPairWithMesh();
    const QStringList before = QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden);
    // Two hundred pictures keep the export busy long enough for the signal to arrive while it
    // runs.
    answerDialog(0, 200, 5);
    prompts->fileAnswers << dir->filePath("long.webm");
    // A zero timer fires only when events are processed, so the signal is raised from within
    // exportMovie(), not before it.
    QTimer::singleShot(0, [] { std::raise(SIGINT); });
    window->exportMovie();
    // Read and reset before the first comparison: a failing QCOMPARE returns at once and would
    // leave the interruption set for the tests that follow.
    const int caught = interruption();
    resetInterruption();
    QCOMPARE(caught, SIGINT);
    QCOMPARE(prompts->warnings, QStringList());
    QCOMPARE(QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden), before);
}

// The size and quality chosen in the dialog reach the movie: photos larger than the frame are
// reduced to fit it.
void TestMovieCommand::exportsAtTheChosenSize()
{
    openPairWithMesh(QSize(1000, 600));
    answerDialog(0, 3, 10, 3, 2); // within 854 x 480, a small file
    prompts->fileAnswers << dir->filePath("small.mp4");
    window->morphExportMovieAction->trigger();
    QCOMPARE(prompts->warnings, QStringList());
    const DecodedMovie movie = decodeMovie(dir->filePath("small.mp4"));
    QCOMPARE(movie.problem, QString());
    QCOMPARE(movie.frames.size(), 3);
    // The height sets the scale: 480 / 600 = 0.8 is less than 854 / 1000 = 0.854, so 1000 x 600
    // becomes 800 x 480 with its proportions kept.
    QCOMPARE(movie.frames.first().size(), QSize(800, 480));
    QVERIFY(qRed(movie.frames.first().pixel(400, 240)) > 220);
    QVERIFY(qBlue(movie.frames.last().pixel(400, 240)) > 100);
}

// A first export offers a movie to share: 854 x 480 at most. OK keeps every choice in
// velant.conf, which the next export starts from; settings.cfg stays as it was.
void TestMovieCommand::dialogStartsFromTheLastChoices()
{
    {
        const movieExportSet first;
        QCOMPARE(first.win.size->currentText(), QString("Within 854 x 480"));
        QCOMPARE(first.getDirection(), 0);
        QCOMPARE(first.getPictures(), 50);
        QCOMPARE(first.getFps(), 25);
        QCOMPARE(first.getQuality(), 0);
        QVERIFY(first.getLoop());
        QCOMPARE(first.getHoldStart(), 0.0);
        QCOMPARE(first.getHoldEnd(), 0.0);
        QVERIFY(!first.getExact());
        QCOMPARE(first.win.kind->currentText(), QString("Morph"));
        QVERIFY(!first.win.holdShare->isEnabled());
    }
    openPairWithMesh();
    // Read after the pair is opened, so that only the export can make a difference. An absent file
    // reads as "missing", so creating one would fail the comparison too.
    const QByteArray settingsBefore = [] {
        QFile file("settings.cfg");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
    }();
    prompts->dialogAnswers.push_back([](QDialog &dialog) {
        auto &set = static_cast<movieExportSet &>(dialog);
        set.win.direction->setCurrentIndex(1);
        set.win.pictures->setValue(3);
        set.win.fps->setValue(12);
        set.win.size->setCurrentIndex(2);
        set.win.quality->setCurrentIndex(1);
        set.win.loop->setChecked(false);
        set.win.holdStart->setValue(0.5);
        set.win.holdEnd->setValue(1);
        set.win.exact->setChecked(true);
        // The enum's value serves as the index, so the combo box must list the kinds in the order
        // of MorphKind.
        set.win.kind->setCurrentIndex(int(MorphKind::Hold));
        // The box takes a percentage: 25 here is the share 0.25 in the timing read back below.
        set.win.holdShare->setValue(25);
        // A real click runs the dialog's own handling of OK, which returning Accepted alone would
        // bypass.
        set.win.okButton->click();
        return dialog.result();
    });
    prompts->fileAnswers << dir->filePath("kept.png");
    window->exportMovie();
    QCOMPARE(prompts->warnings, QStringList());
    // 3 pictures at 12 a second: the first held 6 frames more, the last 12 more.
    QCOMPARE(QDir(dir->filePath("kept")).entryList(QDir::Files).size(), 21);

    QFile kept("velant.conf");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY(kept.readAll().startsWith("[export]"));
    QFile settings("settings.cfg");
    QCOMPARE(settings.open(QIODevice::ReadOnly) ? settings.readAll() : QByteArray("missing"),
             settingsBefore);

    // A new dialog has nothing from the earlier one in memory, so these values can only come from
    // what was kept.
    const movieExportSet next;
    QCOMPARE(next.getDirection(), 1);
    QCOMPARE(next.getPictures(), 3);
    QCOMPARE(next.getFps(), 12);
    QCOMPARE(next.getSize(), 2);
    QCOMPARE(next.getQuality(), 1);
    QVERIFY(!next.getLoop());
    QCOMPARE(next.getHoldStart(), 0.5);
    QCOMPARE(next.getHoldEnd(), 1.0);
    QVERIFY(next.getExact());
    QCOMPARE(next.win.kind->currentText(), QString("Morph and hold"));
    QVERIFY(next.win.holdShare->isEnabled());
    QCOMPARE(next.getTiming().kind, MorphKind::Hold);
    QCOMPARE(next.getTiming().holdShare, 0.25);
}

// A hand-edited value the dialog cannot take is its default; the others stay.
void TestMovieCommand::damagedChoicesAreTheDefaults()
{
    QFile file("velant.conf");
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Direction 3, loop 0 and an end hold of 10 are valid and must survive beside the damaged
    // entries. The nan needs a check of its own kind: it compares false with both limits, so
    // asking whether it lies below or above the range would let it pass.
    file.write("[export]\ndirection=3\npictures=many\nfps=500\nsize=7\nquality=-1\n"
               "loop=0\nholdStart=nan\nholdEnd=10\n");
    // Closing flushes the buffered text to disk before the dialog reads it.
    file.close();
    const movieExportSet dialog;
    QCOMPARE(dialog.getDirection(), 3);
    QCOMPARE(dialog.getPictures(), 50);
    QCOMPARE(dialog.getFps(), 25);
    QCOMPARE(dialog.getSize(), 3);
    QCOMPARE(dialog.getQuality(), 0);
    QVERIFY(!dialog.getLoop());
    QCOMPARE(dialog.getHoldStart(), 0.0);
    QCOMPARE(dialog.getHoldEnd(), 10.0);
}

void TestMovieCommand::choicesThatCannotBeKeptLoseNoMovie()
{
    // A folder of that name makes the file impossible to write, even for a user whom file
    // permissions would not stop.
    QVERIFY(QDir().mkdir("velant.conf"));
    openPairWithMesh();
    prompts->dialogAnswers.push_back([](QDialog &dialog) {
        auto &set = static_cast<movieExportSet &>(dialog);
        set.win.pictures->setValue(3);
        set.win.okButton->click();
        return dialog.result();
    });
    prompts->fileAnswers << dir->filePath("still.gif");
    window->exportMovie();
    QCOMPARE(prompts->warnings, QStringList());
    QCOMPARE(decodeMovie(dir->filePath("still.gif")).frames.size(), 3);
    // The unkept choices are mentioned in the status bar beside the success, not as a warning,
    // since the movie itself is complete.
    QCOMPARE(window->win.status->currentMessage(),
             "The movie was exported to " + dir->filePath("still.gif")
                 + " (its choices were not kept: " + QDir::current().filePath("velant.conf")
                 + " cannot be written)");
}

// The window and its dialogs are widgets and need the QApplication that QTEST_MAIN creates. The
// moc output is included below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestMovieCommand)
#include "tst_moviecommand.moc"
