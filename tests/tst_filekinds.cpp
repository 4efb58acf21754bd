/*
 * Puts a chosen kind of filesystem object under a name, runs a reader or a writer on that name,
 * and compares the outcome with the row of a test table. A fresh temporary folder for each row
 * doubles as the program's own files folder, so loaders that take no path still find what the test
 * planted. Readers and the window's writers are called in this process, while the command-line
 * renderer runs as a child process. After a refusal the writer tests also look at the name itself,
 * to see that the object there kept its type.
 */
#include "common/imagefiles.h"
#include "common/regularfile.h"
#include "common/workingdir.h"
#include "export/movieexport.h"
#include "help/helpdocument.h"
#include "mesh/lastdata.h"
#include "mesh/meshfile.h"
#include "mesh/meshfit.h"
#include "mesh/meshgrid.h"
#include "output/movies.h"
#include "series/morphseries.h"
#include "series/snapshotseries.h"
#include "series/wholeseries.h"
#include "settings/settingsfile.h"

#include "recordingprogress.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

// Whatever lies under a name the program reads or writes: a FIFO, a device, a socket, a folder,
// a dangling link. Readers never wait on one and say so; writers never write through one nor
// rename over it.
class TestFileKinds : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readers_data();
    void readers();
    void outputs_data();
    void outputs();
    void saveCommands_data();
    void saveCommands();

private:
    // Puts a thing of `kind` at `path`: "regular" with `bytes`, "fifo", "device" (a link to
    // /dev/zero, read without end), "socket", "folder", "dangling", "link" (to a regular file
    // with `bytes`), "node" (a character device of its own, as root), "link to node". False
    // when it cannot be made here (a device node needs root).
    bool make(const QString &kind, const QString &path, const QByteArray &bytes = {});
    QString path(const QString &name) const { return dir->filePath(name); }
    QByteArray pictureBytes() const;
    QByteArray meshBytes() const;

    // Set by init() and emptied by cleanup(), which Qt Test calls around each data row, so path()
    // and make() may be used only between the two. Resetting it deletes the folder with all it
    // holds.
    std::unique_ptr<QTemporaryDir> dir;
};

namespace {

// The pictures, the meshes and the size handed to the mesh and pairs readers all use this one
// value, so a size mismatch cannot be the cause of a failed row.
const QSize pairSize(64, 48);

// A reader that blocked would stop the whole test run: the alarm ends it with a failure instead.
struct HangGuard
{
    // SIGALRM is not handled here, so after ten seconds its default action ends the process. A
    // process has a single alarm, so two guards must not overlap: the inner one would cancel the
    // outer.
    HangGuard() { ::alarm(10); }
    ~HangGuard() { ::alarm(0); }
};

// Uses lstat, not stat, so a symbolic link is reported as S_IFLNK whatever it points to. A name
// with nothing under it gives false for every type.
bool isNode(const QString &path, mode_t type)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0
        && (info.st_mode & S_IFMT) == type;
}

} // namespace

void TestFileKinds::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // Must follow the creation of the folder. From here on settings.cfg, lastData.* and help.htm
    // are taken from the temporary folder, not from the user's own files.
    setOwnFilesFolder(dir->path());
}

void TestFileKinds::cleanup()
{
    // The setting is cleared before the folder is deleted, so it does not go on naming a folder
    // that is gone.
    setOwnFilesFolder(QString());
    dir.reset();
}

// Encodes a plain picture in memory, so the same bytes can be planted directly or behind a link.
QByteArray TestFileKinds::pictureBytes() const
{
    QImage picture(pairSize, QImage::Format_RGB32);
    picture.fill(qRgb(20, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    return bytes;
}

// Builds mesh text with the program's own formatter. Two vertical and one horizontal inner line,
// with the borders, give (2 + 2) * (1 + 2) = 12 points, the same in source and destination.
QByteArray TestFileKinds::meshBytes() const
{
    MeshFile mesh;
    mesh.width = pairSize.width();
    mesh.height = pairSize.height();
    mesh.pair.v = 2;
    mesh.pair.h = 1;
    mesh.pair.src = mesh.pair.dst = regularGrid(pairSize, 2, 1);
    mesh.pair.gridColour = QStringLiteral("blue");
    return formatMeshFile(mesh);
}

// Expects nothing at `where` yet, since the calls for links, FIFOs, folders and nodes fail on a
// taken name. `bytes` matters only to "regular" and "link". An unknown kind falls through to
// false, so a misspelt row fails instead of testing the wrong thing.
bool TestFileKinds::make(const QString &kind, const QString &where, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(where);
    const auto writeRegular = [&](const QString &file) {
        QFile out(file);
        // A short write counts as failure; empty `bytes` succeed, as 0 bytes written equals size
        // 0.
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
    };
    if (kind == "regular")
        return writeRegular(where);
    // Nobody opens the other end, so a plain blocking open of this name would wait without end.
    if (kind == "fifo")
        return ::mkfifo(name.constData(), 0600) == 0;
    if (kind == "device")
        return QFile::link("/dev/zero", where);
    if (kind == "folder")
        return QDir().mkdir(where);
    if (kind == "dangling")
        return QFile::link(where + ".gone", where);
    // The target is written first and the link made only if that worked, so a true result means
    // the link leads to a real file.
    if (kind == "link")
        return writeRegular(where + ".target") && QFile::link(where + ".target", where);
    if (kind == "node")
        return ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    if (kind == "link to node")
        return make("node", where + ".node") && QFile::link(where + ".node", where);
    if (kind == "socket") {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The name must be strictly shorter than sun_path: the structure starts zeroed, so at
        // least one zero byte then remains after the copied name to end it.
        if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        // It is bind that creates the name in the filesystem. Closing the descriptor does not
        // remove it, so the socket file stays for the reader to meet.
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    }
    return false;
}

// Nine readers with a regular file, four kinds that are not files and one dangling link make 54
// rows.
void TestFileKinds::readers_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("outcome"); // "ok", or what the reader says
    const QStringList notFiles {"fifo", "device", "socket", "folder"};
    // A dangling link has its own text because its target is missing rather than of a wrong kind:
    // the mesh reader says "cannot be read" there, but "is not a regular file" for a FIFO.
    struct Reader
    {
        const char *name;
        QString refusal; // for what is not a regular file
        QString dangling;
    };
    const Reader readers[] {
        {"picture", "cannot be read as a picture", "cannot be read as a picture"},
        {"mesh", "is not a regular file", "cannot be read"},
        {"pairs", "pairs.txt is not a regular file", "pairs.txt cannot be read or is too large"},
        // The program's own files keep the design's silence: they read as missing or empty.
        // settings.cfg: one that is there but no file reads as empty, every value 0.
        {"settings.cfg", "empty", "defaults"},
        {"lastData.dat", "nothing", "nothing"},
        {"lastData.msh", "nothing", "nothing"},
        {"help.htm", "not found", "not found"},
        {"series picture", "is not a regular file", "No such file or directory"},
        // The logo of settings.cfg, as a series or a movie reads it: left out.
        {"logo", "no logo", "no logo"},
    };
    for (const Reader &reader : readers) {
        QTest::addRow("%s: regular", reader.name) << reader.name << "regular"
                                                  << "ok";
        for (const QString &kind : notFiles)
            QTest::addRow("%s: %s", reader.name, qPrintable(kind))
                << reader.name << kind << reader.refusal;
        QTest::addRow("%s: dangling link", reader.name)
            << reader.name << "dangling" << reader.dangling;
    }
}

// Each branch plants the object under the name its reader expects and boils the result down to one
// string, `seen`. None of the kinds used here needs root, so a failed make() is a test failure and
// not a skip.
void TestFileKinds::readers()
{
    QFETCH(QString, reader);
    QFETCH(QString, kind);
    QFETCH(QString, outcome);
    // Being a local, the guard also cancels the alarm when a QVERIFY or QCOMPARE returns early.
    const HangGuard guard;
    QString seen;
    if (reader == "picture") {
        QVERIFY(make(kind, path("a.bmp"), pictureBytes()));
        QImage picture;
        QSize size;
        const PictureLoad loaded = loadPictureChecked(path("a.bmp"), picture, &size);
        seen = loaded == PictureLoad::Loaded ? "ok" : pictureProblem(loaded, size);
    } else if (reader == "mesh") {
        QVERIFY(make(kind, path("m.msh"), meshBytes()));
        MeshFile mesh;
        QString problem;
        seen = readMeshFile(path("m.msh"), pairSize, mesh, &problem) ? "ok" : problem;
    } else if (reader == "pairs") {
        QVERIFY(make(kind, path("pairs.txt"), "10 10 12 12\n"));
        FeaturePairs pairs;
        QString problem;
        // The temporary folder has another name on every run, so it is cut from the message,
        // leaving "pairs.txt is not a regular file" to match the table.
        seen = readPairsFile(path("pairs.txt"), pairSize, pairs, &problem)
            ? "ok"
            : problem.remove(dir->path() + '/');
    } else if (reader == "settings.cfg") {
        QVERIFY(make(kind, path("settings.cfg"), "0\n2\n25\n0"));
        const int steps = readPreviewSteps();
        // Three values tell the cases apart: 25 comes from the planted file, 10 is the default
        // when the link leads nowhere, and 0 is what an empty file yields.
        seen = steps == 25 ? "ok" : steps == 10 ? "defaults" : steps == 0 ? "empty" : "other";
    } else if (reader == "lastData.dat") {
        QVERIFY(make(kind, path("lastData.dat"), "/p/a.bmp\n/p/b.bmp\n3 2\nblue\nyellow\n"));
        LastData data;
        seen = readLastData(data) ? "ok" : "nothing";
    } else if (reader == "lastData.msh") {
        QVERIFY(make(kind, path("lastData.msh"), meshBytes()));
        MeshPair pair;
        // The pair goes in with the line counts that meshBytes() wrote, 2 and 1, so the "ok" row
        // has matching numbers on both sides.
        pair.v = 2;
        pair.h = 1;
        seen = readLastPoints(pairSize, pair) ? "ok" : "nothing";
    } else if (reader == "help.htm") {
        QVERIFY(make(kind, path("help.htm"), "<p>help</p>"));
        seen = readHelpDocument(QString()).found ? "ok" : "not found";
    } else if (reader == "logo") {
        QVERIFY(make(kind, path("logo.bmp"), pictureBytes()));
        Settings settings;
        settings.insertLogo = 1;
        settings.logoName = path("logo.bmp");
        // The job below is given no logo; it picks up the name from the stored settings. They must
        // therefore be written before morphSeriesJob is called.
        QVERIFY(writeSettings(settings));
        const MeshPoints grid = regularGrid(pairSize, 2, 1);
        QImage picture(pairSize, QImage::Format_RGB32);
        picture.fill(Qt::white);
        const SeriesJob job = morphSeriesJob(
            {path("a.bmp"), path("b.bmp"), picture, picture, grid, grid, 2, 1, true}, 3);
        seen = job.logo.isNull() ? "no logo" : "ok";
    } else {
        // The movie command reads the series' pictures back.
        const SeriesNames names = seriesNames(path("a.bmp"), path("b.bmp"), 1, 2);
        QVERIFY(QDir().mkpath(names.folder));
        // Frame 0 is always a good picture, so a failure can come only from frame 1, which holds
        // the kind under test.
        QVERIFY(make("regular", names.framePath(0), pictureBytes()));
        QVERIFY(make(kind, names.framePath(1), pictureBytes()));
        QString status;
        seen = writeSeriesMovie(names, 1, path("m.avi"), 10, nullptr, &status, false) == 0 ? "ok"
                                                                                           : status;
        if (outcome == "ok") {
            QCOMPARE(seen, outcome);
        } else {
            // Only the end of the status is fixed by the table, since other text may stand before
            // the reason. The movie must not exist either: a frame that fails after a good one
            // leaves no partial file.
            QVERIFY2(seen.endsWith(outcome), qPrintable(seen));
            QVERIFY(!QFile::exists(path("m.avi")));
        }
        // Leaves before the exact comparison below, which a status with leading text would not
        // pass.
        return;
    }
    QCOMPARE(seen, outcome);
}

// Four options with six kinds make 24 rows. The option that takes the output name must be last in
// `before`, because outputs() appends the name right after it and reads before.last() for the
// expected message.
void TestFileKinds::outputs_data()
{
    QTest::addColumn<QStringList>("before"); // the options before the output's name
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    struct Option
    {
        const char *name;
        QStringList before;
        QString file;
    };
    const Option options[] {{"--output", {"--alfa", "0.5", "--output"}, "out.bmp"},
                            {"--fit-mesh", {"--fit-mesh"}, "out.msh"},
                            {"--avi", {"--series", "2", "--avi"}, "out.avi"},
                            {"--movie", {"--pictures", "2", "--movie"}, "out.gif"}};
    for (const Option &option : options)
        for (const char *kind : {"missing", "regular", "link", "node", "link to node", "fifo"})
            QTest::addRow("%s: %s", option.name, kind) << option.before << option.file << kind;
}

// Refused before anything is read or written, with one line naming the output; the node stays
// what it was. A link to a regular file is written through, as any file is.
void TestFileKinds::outputs()
{
    QFETCH(QStringList, before);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    const QString output = path(name);
    // For "missing" nothing is planted, so the renderer has to create the file. Otherwise only a
    // failed device node may skip the row; a failure of another kind fails it.
    if (kind != "missing" && !make(kind, output, "old")) {
        QVERIFY(kind.contains("node"));
        QSKIP("a device node of its own needs root");
    }
    QVERIFY(make("regular", path("a.bmp"), pictureBytes()));
    QVERIFY(make("regular", path("b.bmp"), pictureBytes()));
    QVERIFY(make("regular", path("m.msh"), meshBytes()));

    QProcess render;
    render.setWorkingDirectory(dir->path());
    render.start(VELANT_RENDER,
                 before + QStringList {output, path("a.bmp"), path("b.bmp"), path("m.msh")});
    // No alarm is set here, so this limit is what turns a renderer that hangs into a failure,
    // after one minute.
    QVERIFY(render.waitForFinished(60000));
    const bool refused = kind == "node" || kind == "link to node" || kind == "fifo";
    if (!refused) {
        QCOMPARE(render.readAllStandardError(), QByteArray());
        QCOMPARE(render.exitCode(), 0);
        // The planted text "old" has 3 bytes, so a larger size shows that new content was written.
        // Both checks follow a link to its target.
        QVERIFY(QFileInfo(output).isFile() && QFileInfo(output).size() > 3);
        // A writer that renamed a temporary over the output would have replaced the link with a
        // plain file.
        if (kind == "link")
            QVERIFY(QFileInfo(output).isSymLink());
        return;
    }
    const QString option = before.last();
    QCOMPARE(QString::fromLocal8Bit(render.readAllStandardError()),
             QString("velant-render: %1 %2 is not a regular file\n").arg(option, output));
    QCOMPARE(render.exitCode(), 1);
    if (kind == "fifo")
        QVERIFY(isNode(output, S_IFIFO));
    else if (kind == "node")
        QVERIFY(isNode(output, S_IFCHR));
    else
        QVERIFY(isNode(output, S_IFLNK) && isNode(output + ".node", S_IFCHR));
    // Neither a temporary nor a series is left beside it.
    QStringList left
        = QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Hidden entries are listed too, so a temporary with a leading dot would show up. Removing a
    // name that is not in the list does nothing, so the same two lines serve all refused kinds.
    left.removeAll(name);
    left.removeAll(name + ".node");
    QCOMPARE(left, QStringList({"a.bmp", "b.bmp", "m.msh"}));
}

void TestFileKinds::saveCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind");
    for (const char *command :
         {"Save mesh", "Export movie", "Make an AVI file", "Save snapshots", "settings"})
        for (const char *kind : {"regular", "link", "node", "link to node", "fifo"})
            QTest::addRow("%s: %s", command, kind) << command << kind;
}

// The writers under the window's commands refuse the same nodes.
void TestFileKinds::saveCommands()
{
    QFETCH(QString, command);
    QFETCH(QString, kind);
    // These writers run in this process, and opening a FIFO for writing blocks while nobody reads
    // it.
    const HangGuard guard;
    const SeriesNames names = seriesNames(path("a.bmp"), path("b.bmp"), 1, 2);
    // The snapshot's name lies inside the series folder, so the folder has to exist before make()
    // can plant anything there.
    if (command == "Save snapshots")
        QVERIFY(QDir().mkpath(names.folder));
    // For snapshots the full frame path is cut down to the part after the temporary folder and its
    // slash, so that path(name) below joins it back to the same place.
    const QString name = command == "Save snapshots"
        ? names.framePath(1).mid(dir->path().size() + 1)
        : command == "Save mesh"    ? "out.msh"
        : command == "Export movie" ? "out.gif"
        : command == "settings"     ? "settings.cfg"
                                    : "out.avi";
    const QString output = path(name);
    if (!make(kind, output, "old")) {
        QVERIFY(kind.contains("node"));
        QSKIP("a device node of its own needs root");
    }
    const MeshPoints grid = regularGrid(pairSize, 2, 1);
    QImage picture(pairSize, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QString reason;
    bool written = false;
    if (command == "Save mesh") {
        MeshFile mesh {pairSize.width(), pairSize.height(), {grid, grid, 2, 1, "blue", {}}};
        written = writeMeshFile(output, mesh, &reason);
    } else if (command == "Export movie") {
        MovieRequest request;
        request.source = {path("a.bmp"), path("b.bmp"), picture, picture, grid, grid, 2, 1, true};
        request.pictures = 2;
        request.file = output;
        RecordingProgress progress;
        written = exportMovie(request, progress, &reason) == MovieResult::Written;
    } else if (command == "Save snapshots") {
        SeriesJob job;
        job.names = names;
        job.count = 3;
        // With three pictures the first and last are given and index 1 is made by inBetween, so
        // the planted name is hit in the middle of the series.
        job.first = job.last = picture;
        job.inBetween = [&](int) { return picture; };
        RecordingProgress progress;
        FileProblem problem;
        written = writeWholeSeries(job, progress, &problem) == SeriesResult::Written;
        reason = problem.reason;
    } else if (command == "settings") {
        // The design's silence: no reason is told, the file is only not written.
        written = writeSettings(Settings());
    } else {
        QVERIFY(QDir().mkpath(names.folder));
        // Both frames are good, which leaves the output as the only possible reason to refuse.
        QVERIFY(picture.save(names.framePath(0), "BMP") && picture.save(names.framePath(1), "BMP"));
        written = writeSeriesMovie(names, 1, output, 10, nullptr, &reason, false) == 0;
    }
    const bool refused = kind != "regular" && kind != "link";
    QCOMPARE(written, !refused);
    if (!refused)
        return;
    if (command != "settings")
        QCOMPARE(reason, QString("it is not a regular file"));
    // isNode does not follow links, so for "link to node" this checks that the link itself is
    // still there.
    QVERIFY(isNode(output, kind == "fifo" ? S_IFIFO : kind == "node" ? S_IFCHR : S_IFLNK));
}

// No widgets are used, so the tests run without a GUI application and need no display.
QTEST_GUILESS_MAIN(TestFileKinds)
#include "tst_filekinds.moc"
