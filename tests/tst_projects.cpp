/*
 * Drives the main window through saving and opening projects, with dialog answers queued in
 * prompts before the command that uses them. savedProject() builds the usual starting point: two
 * pictures, a changed mesh and a file on disk. The tests then copy the document's state, alter the
 * file, the folder or the settings, open the project again, mostly in a new window, and compare
 * the state with the copy. The order of queued answers matters, since each command takes the next
 * one from the front.
 */
#include "app/velantwindow.h"
#include "mesh/lastdata.h"
#include "mesh/morphdocument.h"
#include "mesh/projectfile.h"
#include "settings/settingsfile.h"
#include "settings/timingchoices.h"
#include "windowfixture.h"

#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSettings>
#include <QUndoStack>
#include <QtTest>

#include <sys/stat.h>

#include <functional>

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file. Code that builds
// on the content has to check for that, as hostileProjectsLoseNothing_data() does.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A morph saved whole as a project and opened again: the same document, from anywhere, with a
// question before unsaved changes go, and a message for every project that cannot be opened.
class TestProjects : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    // QtTest runs init() and cleanup() around each test function and each data row, so start() and
    // finish() run once per row, not once per class.
    void init() { start(); }
    void cleanup() { finish(); }

    void savedProjectOpensAsItWas();
    void picturesBesideTheProjectMoveWithIt();
    void hostileProjectsLoseNothing_data();
    void hostileProjectsLoseNothing();
    void missingPictureIsLocated();
    void laterVersionKeepsItsKeys();
    void unsavedChangesAreAskedFor_data();
    void unsavedChangesAreAskedFor();
    void recentProjects();

private:
    // Asks the current window at each call, so after newWindow() it reads the document of the
    // window then in place. The tests copy state() before that point and do not hold a reference.
    MorphDocument &doc() const { return window->document(); }
    // A pair with a shaped mesh, pairs (one half-made), a padded destination and a series count,
    // saved as `name` in the working folder; the project's path.
    QString savedProject(const QString &name = QStringLiteral("trip.velant"));
    void compareDocuments(const MorphDocument::Storage &a, const MorphDocument::Storage &b);
};

QString TestProjects::savedProject(const QString &name)
{
    // One path for each of the two open commands, in this order. The widths differ, 320 against
    // 300, so opening the second picture raises the fit question, which the choice queued before
    // open2() answers.
    prompts->fileAnswers << picture("face1.bmp", QSize(320, 240), Qt::white)
                         << picture("face2.bmp", QSize(300, 240), Qt::gray);
    window->open1();
    prompts->choiceAnswers.push_back(1); // scale and pad with black
    window->open2();
    acceptMesh(4, 3, "red");
    MeshPair shaped = doc().meshes();
    // Only the destination side moves, so the two sides of the mesh differ and a project that
    // swapped them would fail the comparison.
    shaped.dst[8] += QPoint(5, -4);
    // The second pair has its first point only. Coordinates such as 10.5 and 20.25 are exact in
    // binary, so they can be compared for equality after a trip through the text of the file.
    shaped.pairs = {FeaturePair {QPointF(10.5, 20.25), QPointF(12, 19)},
                    FeaturePair {QPointF(100, 100), std::nullopt}};
    doc().edit("shaped", shaped);
    // With a count of 12 set, a frame count lost on the way through the file shows up in
    // compareDocuments().
    doc().seriesStarted(true, 12);
    const QString path = dir->filePath(name);
    // Queued last, when the two picture paths have been used, so the save dialog gets this one.
    prompts->fileAnswers << path;
    window->saveProjectAs();
    return path;
}

// The first argument is the state found, the second the one expected. A failed check returns from
// this helper only: QtTest marks the test as failed, but the caller goes on with its next line.
// The meshes are compared with == inside QVERIFY, so a difference there is reported without
// values.
void TestProjects::compareDocuments(const MorphDocument::Storage &a,
                                    const MorphDocument::Storage &b)
{
    QCOMPARE(a.srcName, b.srcName);
    QCOMPARE(a.dstName, b.dstName);
    QCOMPARE(a.srcFit, b.srcFit);
    QCOMPARE(a.dstFit, b.dstFit);
    QCOMPARE(a.src, b.src);
    QCOMPARE(a.dst, b.dst);
    QVERIFY(a.mesh == b.mesh);
    QCOMPARE(a.numFramesSD, b.numFramesSD);
    QCOMPARE(a.numFramesDS, b.numFramesDS);
}

void TestProjects::savedProjectOpensAsItWas()
{
    const QString path = savedProject();
    QVERIFY(QFile::exists(path));
    QVERIFY(!window->isWindowModified());
    // windowTitle() returns the raw text with its [*] mark. Qt turns the mark into a star or
    // nothing only when it shows the title.
    QCOMPARE(window->windowTitle(),
             QString("trip.velant[*] - Velant - morphing of still pictures, by the Velant team"));
    const MorphDocument::Storage saved = doc().state();
    {
        // The sigmoid pace and a preference of the program's own file go with the project.
        Settings settings = readSettings();
        settings.morphingType = 3;
        settings.sigmoidParameter = 7;
        QVERIFY(writeSettings(settings));
        QSettings(dir->filePath("velant.conf"), QSettings::IniFormat)
            .setValue("rendering/smooth", true);
        MorphTiming timing;
        timing.kind = MorphKind::WarpEnd;
        timing.colourOwnPace = true;
        timing.colourStart = 0.25;
        QVERIFY(saveMorphTiming(timing));
        // These settings were written after savedProject() had stored the project, so it takes a
        // second save to bring them into the file. No file answer is queued, because the project
        // already has its path.
        window->saveProject();
    }

    // Another start, in another working folder, with other settings.
    QTemporaryDir elsewhere;
    // The folder is changed before the new window is made. It is new and empty, so the pace, the
    // preference and the timing read below can only have come out of the project.
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    newWindow();
    QVERIFY(window->openProjectFile(path));
    compareDocuments(doc().state(), saved);
    // Opening is not an edit: the undo stack starts empty, and undo cannot lead back to the
    // document before it.
    QCOMPARE(doc().undoStack()->count(), 0);
    QCOMPARE(doc().projectPath(), path);
    QVERIFY(!window->isWindowModified());
    QCOMPARE(readPace().morphingType, 3);
    QCOMPARE(readPace().sigmoidParameter, 7.0);
    QCOMPARE(QSettings(QDir(elsewhere.path()).filePath("velant.conf"), QSettings::IniFormat)
                 .value("rendering/smooth")
                 .toBool(),
             true);
    // And the timing: the kind and the colours' pace.
    QCOMPARE(readMorphTiming().kind, MorphKind::WarpEnd);
    QVERIFY(readMorphTiming().colourOwnPace);
    QCOMPARE(readMorphTiming().colourStart, 0.25);
    QVERIFY(prompts->warnings.isEmpty());
    // Back to the fixture's folder before elsewhere goes out of scope and removes its directory,
    // which would otherwise still be the working folder of the process.
    QDir::setCurrent(dir->path());
}

void TestProjects::picturesBesideTheProjectMoveWithIt()
{
    QVERIFY(QDir(dir->path()).mkpath("work"));
    // Both pictures are 200 x 100, so no fit question comes and no choice is queued.
    prompts->fileAnswers << picture("work/a.bmp", QSize(200, 100), Qt::white)
                         << picture("work/b.bmp", QSize(200, 100), Qt::black);
    window->open1();
    window->open2();
    acceptMesh(2, 2);
    prompts->fileAnswers << dir->filePath("work/pair.velant");
    window->saveProjectAs();
    const QJsonObject stored
        = QJsonDocument::fromJson(fileBytes(dir->filePath("work/pair.velant"))).object();
    // The raw JSON is read here, since the stored form is the point: a bare file name, with no
    // folder that could go stale.
    QCOMPARE(stored["source"].toObject()["path"].toString(), QString("a.bmp"));

    // The whole folder is renamed, so nothing is left at the old path. The project can open only
    // if a.bmp is looked up beside the project file.
    QVERIFY(QDir(dir->path()).rename("work", "moved"));
    newWindow();
    QVERIFY(window->openProjectFile(dir->filePath("moved/pair.velant")));
    // In memory the name is a full path again, built from the project's new place.
    QCOMPARE(doc().state().srcName, dir->filePath("moved/a.bmp"));
    QCOMPARE(doc().meshes().v, 2);
}

void TestProjects::hostileProjectsLoseNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray good = fileBytes(QFINDTESTDATA("fuzz/corpus/fuzz_project/pair.velant"));
    // Empty bytes stand for the huge file in the test, so an empty sample would quietly turn each
    // row built from it into that case.
    QVERIFY(!good.isEmpty());
    QTest::newRow("truncated") << good.left(good.size() / 2) << "is not a Velant project";
    // The length is given because the text holds zero bytes: read as a C string it would end after
    // 8 of its 11 bytes.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11)
                            << "is not a Velant project";
    QTest::newRow("another JSON") << QByteArray("{\"a\": 1}") << "is not a Velant project";
    // Here and in the rows below one spot of the good project is changed. QByteArray::replace()
    // does nothing when the text is not found, so the searched text must match the sample to the
    // last space.
    QByteArray wrongTypes = good;
    wrongTypes.replace("\"vertical\": 1", "\"vertical\": \"one\"");
    QTest::newRow("wrong types") << wrongTypes << "holds meshes that do not fit";
    QByteArray outside = good;
    // The sample's pictures are 10 pixels wide, as laterVersionKeepsItsKeys() makes them, so 25
    // lies outside them.
    outside.replace("[2.5, 1]", "[25, 1]");
    QTest::newRow("a pair outside") << outside << "holds a pair outside its pictures";
    // The align fit needs four usable numbers. The first row gives none, the second four that make
    // a flat map, the third a string among them; the three must end in the same message.
    for (const auto &[name, alignment] :
         {std::pair {"aligned without numbers", ""},
          std::pair {"aligned by a flat map", ", \"alignment\": [0, 0, 1, 1]"},
          std::pair {"aligned by words", ", \"alignment\": [1, \"0\", 1, 1]"}}) {
        QByteArray aligned = good;
        aligned.replace("\"fit\": \"pad\"", "\"fit\": \"align\"" + QByteArray(alignment));
        QTest::newRow(name) << aligned << "holds no destination picture a project can have";
    }
    QByteArray noVersion = good;
    noVersion.replace("\"version\": 1", "\"version\": 0");
    QTest::newRow("no version") << noVersion << "names no version";
    // The empty array is only a marker: the test stretches the file to 100 << 20 = 104857600 bytes
    // itself, so that the row does not have to carry them.
    QTest::newRow("huge") << QByteArray() << "cannot be read or is too large";
    // Pictures fitted to the size it gives would be made before anything else is looked at.
    QByteArray vast = good;
    vast.replace("[10, 8]", "[65535, 65535]");
    // 65535 x 65535 is 4294836225 pixels, about 17 GB for one picture at four bytes a pixel, so
    // the refusal has to come before the picture is allocated.
    QTest::newRow("a size beyond the memory")
        << vast << "is for pictures of 65535 x 65535, too large for the memory available";
    // Never waited on: nobody writes into it.
    QTest::newRow("a FIFO") << QByteArray("fifo") << "bad.velant is not a regular file";
}

void TestProjects::hostileProjectsLoseNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    openPair();
    acceptMesh(3, 2);
    // A pair with a mesh is open first, so that a failed opening has something to lose.
    const MorphDocument::Storage before = doc().state();
    const QString path = dir->filePath("bad.velant");
    // The word is a marker and is not written anywhere: this row needs a FIFO at the path in place
    // of a regular file.
    if (bytes == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else {
        // The file is local to this branch, so its destructor has flushed and closed it before the
        // project is opened.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // A sparse file far beyond any project's size.
        if (bytes.isEmpty())
            QVERIFY(file.resize(qint64(100) << 20));
    }
    QVERIFY(!window->openProjectFile(path));
    // Exactly one message, which also makes at(0) below valid.
    QCOMPARE(prompts->warnings.size(), 1);
    QVERIFY2(prompts->warnings.at(0).startsWith("Error: the project could not be opened!"),
             qPrintable(prompts->warnings.at(0)));
    QVERIFY2(prompts->warnings.at(0).contains(message), qPrintable(prompts->warnings.at(0)));
    prompts->warnings.clear();
    compareDocuments(doc().state(), before);
}

void TestProjects::missingPictureIsLocated()
{
    const QString path = savedProject();
    const MorphDocument::Storage saved = doc().state();
    QVERIFY(QFile::rename(dir->filePath("face1.bmp"), dir->filePath("renamed.bmp")));
    // A picture of another size is no answer: asked again, then the right one.
    picture("small.bmp", QSize(32, 24), Qt::white);
    newWindow();
    // Each 0 picks "Locate...", and each of those takes one path from the file answers. The first
    // leads to the 32 x 24 picture and so to a second question, the second to the renamed 320 x
    // 240 one.
    prompts->choiceAnswers = {0, 0};
    prompts->fileAnswers << dir->filePath("small.bmp") << dir->filePath("renamed.bmp");
    QVERIFY(window->openProjectFile(path));
    QCOMPARE(prompts->questions.size(), 2);
    QVERIFY(prompts->questions.at(0).contains("is missing"));
    QVERIFY(prompts->questions.at(1).contains("is now 32 x 24 pixels"));
    QCOMPARE(prompts->questionAnswers.at(0), QStringList({"Locate...", "Cancel"}));
    QCOMPARE(doc().state().srcName, dir->filePath("renamed.bmp"));
    QVERIFY(doc().meshes() == saved.mesh);
    // The project remembers the new place once it is saved.
    QVERIFY(window->isWindowModified());
    window->saveProject();
    Project read;
    QVERIFY(readProject(path, read));
    // readProject() gives the full path, although the file holds a bare name for a picture beside
    // its project.
    QCOMPARE(read.srcPath, dir->filePath("renamed.bmp"));

    // Cancel leaves everything as it was.
    QVERIFY(QFile::remove(dir->filePath("renamed.bmp")));
    const MorphDocument::Storage open = doc().state();
    // The save above left no unsaved changes, so the only question is the one about the missing
    // picture, and 1 is its "Cancel".
    prompts->choiceAnswers = {1};
    QVERIFY(!window->openProjectFile(path));
    compareDocuments(doc().state(), open);
}

void TestProjects::laterVersionKeepsItsKeys()
{
    // The sample finds its pictures relative to itself, so they are made where it looks: b.png
    // beside it and a.png under pictures. Their heights differ, 6 against 8, which goes with the
    // Pad fit checked below.
    picture("b.png", QSize(10, 6), Qt::black);
    QByteArray later = fileBytes(QFINDTESTDATA("fuzz/corpus/fuzz_project/pair.velant"));
    later.replace("\"version\": 1", "\"version\": 7");
    const QString path = dir->filePath("later.velant");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(later);
    }
    QVERIFY(QDir(dir->path()).mkpath("pictures"));
    picture("pictures/a.png", QSize(10, 8), Qt::white);
    QVERIFY(window->openProjectFile(path));
    QCOMPARE(doc().pairs().size(), 2);
    QCOMPARE(doc().state().dstFit, PictureFit::Pad);
    window->saveProject();
    const QJsonObject saved = QJsonDocument::fromJson(fileBytes(path)).object();
    // The array comes through the save with its two entries, while the version goes from 7 back to
    // the 1 this program writes. A lost key would read as an empty array and fail with size 0.
    QCOMPARE(saved["later"].toObject()["kept"].toArray().size(), 2);
    QCOMPARE(saved["version"].toInt(), 1);
}

void TestProjects::unsavedChangesAreAskedFor_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("answer"); // 0 Save, 1 Discard, 2 Cancel
    // Five commands with three answers each make 15 rows, named like "close, save".
    for (const char *command : {"close", "quit", "open picture", "clean", "open project"})
        for (const auto &[answer, name] : {std::pair {0, "save"}, {1, "discard"}, {2, "cancel"}})
            QTest::addRow("%s, %s", command, name) << QString(command) << answer;
}

void TestProjects::unsavedChangesAreAskedFor()
{
    QFETCH(QString, command);
    QFETCH(int, answer);
    const QString path = savedProject();
    MeshPair moved = doc().meshes();
    // A second edit after the save, so that the mesh in memory and the one on disk differ until
    // something saves again.
    moved.dst[9] += QPoint(3, 3);
    doc().edit("moved", moved);
    QVERIFY(window->isWindowModified());
    const MorphDocument::Storage before = doc().state();
    // savedProject() has already raised the fit question, so the questions are counted from here
    // and not from zero.
    const int asked = prompts->questions.size();

    prompts->choiceAnswers.push_back(answer);
    if (command == "close") {
        // close() returns false when the window refuses to close, which only Cancel should cause.
        QCOMPARE(window->close(), answer != 2);
    } else if (command == "quit") {
        window->quitProgram();
        QCOMPARE(window->isVisible(), answer == 2);
    } else if (command == "open picture") {
        // The picture is chosen first, then the question comes.
        prompts->fileAnswers << picture("other.bmp", QSize(320, 240), Qt::black);
        // other.bmp has the 320 x 240 of the source, so no fit question is added to the single one
        // counted below.
        window->open2();
    } else if (command == "clean") {
        window->clean();
    } else {
        // After Cancel the file dialog is not reached, so an answer queued for it would be left
        // over.
        if (answer != 2)
            prompts->fileAnswers << QString(); // the file dialog cancelled after the question
        window->openProject();
    }
    QCOMPARE(prompts->questions.size(), asked + 1);
    QCOMPARE(prompts->questions.last(),
             QString("The project trip.velant has changes that are not saved."));
    QCOMPARE(prompts->questionAnswers.last(), QStringList({"Save", "Discard", "Cancel"}));
    QCOMPARE(prompts->defaultAnswers.last(), 0);
    Project onDisk;
    QVERIFY(readProject(path, onDisk));
    // The moved point is on disk only after Save. After Discard and Cancel the file still holds
    // the mesh that savedProject() wrote.
    QCOMPARE(onDisk.mesh == before.mesh, answer == 0);
    if (answer == 2)
        compareDocuments(doc().state(), before);
}

void TestProjects::recentProjects()
{
    // Seven projects go through a list of five: p6 to p2 stay, newest first, and p0 and p1 drop
    // out. Each round ends with a save, so the next one starts without unsaved changes.
    for (int i = 0; i < 7; ++i) {
        openPair();
        acceptMesh(1, 1);
        prompts->fileAnswers << dir->filePath(QString("p%1.velant").arg(i));
        window->saveProjectAs();
    }
    const QStringList recent = window->recentProjects();
    QCOMPARE(recent.size(), 5);
    QCOMPARE(recent.first(), dir->filePath("p6.velant"));
    QCOMPARE(recent.last(), dir->filePath("p2.velant"));
    const QList<QAction *> entries = window->menu.recentProjectsMenu->actions();
    QCOMPARE(entries.size(), 5);
    QCOMPARE(entries.first()->text(), QString("&1 p6.velant"));
    // Opened from the menu, the project asks first as opening any other one does.
    entries.last()->trigger();
    QCOMPARE(doc().projectPath(), dir->filePath("p2.velant"));
    // p2 was the last entry; opening it moves it to the front.
    QCOMPARE(window->recentProjects().first(), dir->filePath("p2.velant"));
}

// The moc output is included below because the Q_OBJECT class is declared in this .cpp and not in
// a header.
QTEST_MAIN(TestProjects)
#include "tst_projects.moc"
