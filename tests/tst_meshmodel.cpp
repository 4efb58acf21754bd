#include "common/imagefiles.h"
#include "mesh/meshfile.h"
#include "mesh/meshgrid.h"
#include "mesh/meshinsertion.h"
#include "mesh/meshrules.h"
#include "smalldisk.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using Coordinates = QList<int>;

class TestMeshModel : public QObject
{
    Q_OBJECT

private slots:
    void gridPlacement_data();
    void gridPlacement();
    void gridLimits();
    void pointInPolygon_data();
    void pointInPolygon();
    void firstFailingPointNamesTheFirstInIndexOrder();
    void meshFileBytes();
    void meshFileRoundTrip();
    void hostileMeshFiles_data();
    void hostileMeshFiles();
    void meshFilesThatAreNotRead();
    void failedMeshWriteIsReported();
    void writtenColoursReadBack();
    void acceptedFilesSaveAsTheyRead();
    void names_data();
    void names();
    void insertedLineGeometry_data();
    void insertedLineGeometry();
    void insertionOutcomes_data();
    void insertionOutcomes();
    void insertionReachesTheDensestMeshTheReaderTakes();
    void picking_data();
    void picking();
    void deletedLines_data();
    void deletedLines();
    void deletionThatBreaksTheRuleIsRefused();

private:
    QTemporaryDir dir;
};

void TestMeshModel::gridPlacement_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("h");
    QTest::addColumn<Coordinates>("columns");
    QTest::addColumn<Coordinates>("rows");

    QTest::newRow("320 x 240, v 4, h 3")
        << QSize(320, 240) << 4 << 3 << Coordinates {0, 65, 128, 191, 254, 319}
        << Coordinates {0, 60, 119, 178, 239};
    QTest::newRow("width 100, v 2: no remainder")
        << QSize(100, 50) << 2 << 0 << Coordinates {0, 33, 66, 99} << Coordinates {0, 49};
    QTest::newRow("width 101, v 2: remainder to the last gap")
        << QSize(101, 50) << 2 << 0 << Coordinates {0, 33, 66, 100} << Coordinates {0, 49};
    QTest::newRow("v 0: the borders only")
        << QSize(80, 60) << 0 << 1 << Coordinates {0, 79} << Coordinates {0, 29, 59};
    QTest::newRow("narrowest picture for v 2")
        << QSize(7, 3) << 2 << 0 << Coordinates {0, 2, 4, 6} << Coordinates {0, 2};
}

void TestMeshModel::gridPlacement()
{
    QFETCH(QSize, size);
    QFETCH(int, v);
    QFETCH(int, h);
    QFETCH(Coordinates, columns);
    QFETCH(Coordinates, rows);

    const MeshPoints mesh = regularGrid(size, v, h);
    QCOMPARE(mesh.size(), (v + 2) * (h + 2));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < columns.size(); ++c)
            QCOMPARE(mesh.at(r * (v + 2) + c), QPoint(columns.at(c), rows.at(r)));
    QCOMPARE(firstFailingPoint(mesh, v, h, size), -1);
}

void TestMeshModel::gridLimits()
{
    QCOMPARE(regularGrid(QSize(320, 240), 4, 3).at(7), QPoint(65, 60));
    QCOMPARE(maxInnerLines(500), 50);
    QCOMPARE(maxInnerLines(501), 100);
    QCOMPARE(maxInnerLines(1920), 100);
    // Small pictures: every gap keeps at least 2 pixels.
    QCOMPARE(maxInnerLines(100), 48);
    QCOMPARE(maxInnerLines(7), 2);
    QCOMPARE(maxInnerLines(6), 1);
    QCOMPARE(maxInnerLines(2), 0);
    QCOMPARE(maxInnerLines(1), 0);
    QCOMPARE(maxValue(3, 5), 5);
    QCOMPARE(maxValue(5, 3), 5);
}

void TestMeshModel::pointInPolygon_data()
{
    QTest::addColumn<QPoint>("p");
    QTest::addColumn<QPolygon>("corners");
    QTest::addColumn<bool>("inside");

    const QPolygon square {{QPoint(0, 0), QPoint(0, 10), QPoint(10, 10), QPoint(10, 0)}};
    QTest::newRow("inside") << QPoint(5, 5) << square << true;
    QTest::newRow("on a side") << QPoint(5, 10) << square << false;
    QTest::newRow("on a vertical side") << QPoint(0, 5) << square << false;
    QTest::newRow("on a corner") << QPoint(0, 10) << square << true;
    QTest::newRow("outside") << QPoint(11, 5) << square << false;
    QTest::newRow("left of it") << QPoint(-1, 5) << square << false;
    QTest::newRow("level with a horizontal side, outside") << QPoint(15, 0) << square << false;
    // The horizontal through p runs along a side: that side adds no crossing.
    const QPolygon kite {{QPoint(0, 5), QPoint(5, 10), QPoint(10, 5), QPoint(5, 0)}};
    QTest::newRow("level with two corners") << QPoint(5, 5) << kite << true;
    QTest::newRow("beyond the level corners") << QPoint(11, 5) << kite << false;
    const QPolygon skewed {{QPoint(2, 1), QPoint(0, 9), QPoint(9, 8), QPoint(8, 0)}};
    QTest::newRow("skewed quadrilateral, inside") << QPoint(4, 4) << skewed << true;
    QTest::newRow("skewed quadrilateral, outside") << QPoint(1, 1) << skewed << false;
}

void TestMeshModel::pointInPolygon()
{
    QFETCH(QPoint, p);
    QFETCH(QPolygon, corners);
    QTEST(matPointInPolygon(p, corners.at(0), corners.at(1), corners.at(2), corners.at(3)),
          "inside");
}

void TestMeshModel::firstFailingPointNamesTheFirstInIndexOrder()
{
    const QSize size(320, 240);
    MeshPoints mesh = regularGrid(size, 4, 3); // rows of 6 points
    // Point 8 (row 1, column 2) pushed past its right neighbour: point 8 itself fails first.
    mesh[8] = QPoint(200, 60);
    QCOMPARE(firstFailingPoint(mesh, 4, 3, size), 8);
    // Point 14 dragged up beyond point 8: point 8 now fails before 14 is reached.
    mesh = regularGrid(size, 4, 3);
    mesh[14] = QPoint(128, 50);
    QCOMPARE(firstFailingPoint(mesh, 4, 3, size), 8);
    // Exactly onto a neighbour passes; onto the segment between two neighbours does not.
    mesh = regularGrid(size, 4, 3);
    mesh[7] = mesh.at(8);
    QVERIFY(matPointInPolygon(mesh.at(7), mesh.at(6), mesh.at(13), mesh.at(8), mesh.at(1)));
    QCOMPARE(firstFailingPoint(mesh, 4, 3, size), -1);
    mesh = regularGrid(size, 4, 3);
    mesh[7] = QPoint(13, 48); // on the side from the left neighbour (0, 60) to the upper (65, 0)
    QCOMPARE(firstFailingPoint(mesh, 4, 3, size), 7);
}

void TestMeshModel::meshFileBytes()
{
    MeshFile mesh {320, 240, {{}, {}, 1, 1, "blue", {}}};
    mesh.pair.src = mesh.pair.dst = regularGrid(QSize(320, 240), 1, 1);
    const QByteArray points = "0 0 159 0 319 0 0 119 159 119 319 119 0 239 159 239 319 239 ";
    QCOMPARE(formatMeshFile(mesh), "320 240 1 1 blue\n" + points + "\n" + points);
}

void TestMeshModel::meshFileRoundTrip()
{
    const QSize size(320, 240);
    MeshFile written {
        320, 240, {regularGrid(size, 4, 3), regularGrid(size, 4, 3), 4, 3, "red", {}}};
    written.pair.dst[7] = QPoint(70, 66);
    // A mesh that breaks the rule is still the program's own file, and loads.
    written.pair.src[8] = QPoint(300, 60);
    const QString path = dir.filePath("round.msh");
    QVERIFY(writeMeshFile(path, written));

    MeshFile read;
    QVERIFY(readMeshFile(path, size, read));
    QCOMPARE(formatMeshFile(read), formatMeshFile(written));
    QCOMPARE(read.pair.dst.at(7), QPoint(70, 66));
    QCOMPARE(read.pair.gridColour, QString("red"));

    // v = h = 0: the four corners only.
    MeshFile corners {
        320, 240, {regularGrid(size, 0, 0), regularGrid(size, 0, 0), 0, 0, "blue", {}}};
    QVERIFY(writeMeshFile(path, corners));
    QVERIFY(readMeshFile(path, size, read));
    QCOMPARE(read.pair.src.size(), 4);

    // Every file the program writes loads again: a missing colour name is written as the
    // default one, never as nothing.
    MeshFile noColour = written;
    noColour.pair.gridColour.clear();
    QVERIFY(writeMeshFile(path, noColour));
    QVERIFY(readMeshFile(path, size, read));
    QCOMPARE(read.pair.gridColour, QString("blue"));
    QCOMPARE(read.pair.src, written.pair.src);

    // A hand-edited copy with carriage returns and signs is within the reader's bounds.
    QByteArray edited
        = formatMeshFile(written).replace(" ", "  ").replace("  1", "  +01").replace('\n', "\r\n");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(edited);
    file.close();
    QVERIFY(readMeshFile(path, size, read));
    QCOMPARE(formatMeshFile(read), formatMeshFile(written));
}

void TestMeshModel::hostileMeshFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    const QByteArray points1x1 = "0 0 159 0 319 0 0 119 159 119 319 119 0 239 159 239 319 239 ";
    const QString tooFewSource = "holds too few source points";
    QTest::newRow("another picture size") << "321 240 1 1 blue\n" + points1x1 + "\n" + points1x1
                                          << "is for pictures of 321 x 240, not 320 x 240";
    QTest::newRow("empty file") << QByteArray() << "is not a mesh file";
    QTest::newRow("not numbers") << QByteArray("width height 1 1 blue\n") << "is not a mesh file";
    const QString counts = "has line counts that do not fit the pictures";
    QTest::newRow("negative count")
        << "320 240 -1 1 blue\n" + points1x1 + "\n" + points1x1 << counts;
    QTest::newRow("huge counts") << QByteArray("320 240 2000000000 2000000000 blue\n0 0\n0 0")
                                 << counts;
    QTest::newRow("more lines than pixels") << QByteArray("320 240 319 1 blue\n0 0\n0 0") << counts;
    QTest::newRow("too few source points")
        << QByteArray("320 240 1 1 blue\n0 0 159 0 319 0\n") << tooFewSource;
    QTest::newRow("destination line missing")
        << "320 240 1 1 blue\n" + points1x1 << "holds too few destination points";
    QTest::newRow("too few destination points")
        << "320 240 1 1 blue\n" + points1x1 + "\n0 0 159 0 319 0 0 119"
        << "holds too few destination points";
    const QString off = "has points off the pictures or off their border";
    QTest::newRow("a point off the picture") << "320 240 1 1 blue\n" + points1x1
            + "\n0 0 159 0 319 0 0 119 400 119 319 119 0 239 159 239 319 239 "
                                             << off;
    QTest::newRow("border point off the border") << "320 240 1 1 blue\n" + points1x1
            + "\n0 0 159 5 319 0 0 119 159 119 319 119 0 239 159 239 319 239 "
                                                 << off;
    QTest::newRow("right column off the right edge")
        << "320 240 1 1 blue\n0 0 159 0 318 0 0 119 159 119 318 119 0 239 159 239 318 239 \n"
            + points1x1
        << off;
    const QString notANumber = "holds something other than a number among the %1 points";
    QTest::newRow("text among the points") << "320 240 1 1 blue\n" + points1x1
            + "\n0 0 159 0 319 0 0 119 x 119 319 119 0 239 159 239 319 239 "
                                           << notANumber.arg("destination");
    QTest::newRow("nan among the points")
        << "320 240 1 1 blue\n0 0 159 0 319 0 nan 119 159 119 319 119 0 239 159 239 319 239 \n"
            + points1x1
        << notANumber.arg("source");
    // The colour is the fifth word of line 1, not the first point of line 2.
    QTest::newRow("no colour") << "320 240 1 1\n" + points1x1 + "\n" + points1x1
                               << "names no line colour";
    // A colour name that could not be saved again as it is: not UTF-8 text, or too long.
    const QString notText = "names a line colour that is not UTF-8 text";
    const auto withColour = [&](const QByteArray &colour) {
        return "320 240 1 1 " + colour + "\n" + points1x1 + "\n" + points1x1;
    };
    QTest::newRow("colour with a byte that is no UTF-8") << withColour("bl\xffue") << notText;
    QTest::newRow("colour with half a surrogate pair") << withColour("\xed\xa0\x80") << notText;
    QTest::newRow("colour with an overlong slash") << withColour("\xc0\xaf") << notText;
    QTest::newRow("colour cut inside a character") << withColour("caf\xc3") << notText;
    const QString tooLong = "names a line colour longer than 64 bytes";
    QTest::newRow("colour of 65 bytes") << withColour(QByteArray(65, 'a')) << tooLong;
    QTest::newRow("colour longer than the first line")
        << withColour(QByteArray(400, 'a')) << tooLong;
    QTest::newRow("first line longer than 256 bytes")
        << withColour("blue" + QByteArray(300, ' ')) << "has a first line longer than 256 bytes";
    // Bounded before reading: far more bytes than such a mesh can take are not read at all.
    QTest::newRow("longer than its counts allow") << "320 240 1 1 blue\n" + points1x1 + "\n"
            + points1x1 + QByteArray(4000, ' ') << "is too long for a mesh of these line counts";
}

void TestMeshModel::hostileMeshFiles()
{
    QFETCH(QByteArray, content);
    const QString path = dir.filePath("hostile.msh");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    MeshFile mesh {1, 2, {{QPoint(1, 1)}, {}, 3, 4, "untouched", {}}};
    QString problem;
    QVERIFY(!readMeshFile(path, QSize(320, 240), mesh, &problem));
    QTEST(problem, "reason");
    QCOMPARE(mesh.pair.gridColour, QString("untouched"));
    QCOMPARE(mesh.pair.src.size(), 1);
}

// What is not a regular file is never opened: an endless device, a pipe nobody writes to, a
// folder; and a file longer than any mesh of the pictures is refused before it is read.
void TestMeshModel::meshFilesThatAreNotRead()
{
    const QString fifo = dir.filePath("pipe.msh");
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    MeshFile mesh;
    QString problem;
    for (const QString &path : {QString("/dev/zero"), fifo, dir.path()}) {
        QVERIFY(!readMeshFile(path, QSize(320, 240), mesh, &problem));
        QCOMPARE(problem, QString("is not a regular file"));
    }
    // 50 MB, a sparse file: a valid first line, then nothing the reader gets to see.
    const QString large = dir.filePath("large.msh");
    QFile file(large);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("640 480 100 100 blue\n");
    QVERIFY(file.resize(50 * 1000 * 1000));
    file.close();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!readMeshFile(large, QSize(640, 480), mesh, &problem));
    qInfo() << "50 MB mesh refused in" << clock.nsecsElapsed() / 1000 << "microseconds";
    QCOMPARE(problem, QString("is too long for a mesh of these pictures"));
    // 5 MB fits a mesh with the most lines a 640 x 480 picture allows, not one of 100 x 100.
    QVERIFY(file.resize(5 * 1000 * 1000));
    QVERIFY(!readMeshFile(large, QSize(640, 480), mesh, &problem));
    QCOMPARE(problem, QString("is too long for a mesh of these line counts"));
}

void TestMeshModel::failedMeshWriteIsReported()
{
    MeshFile mesh {320, 240, {regularGrid(QSize(320, 240), 0, 0), {}, 0, 0, "blue", {}}};
    mesh.pair.dst = mesh.pair.src;
    QString reason;
    QVERIFY(!writeMeshFile(dir.filePath("no such folder/m.msh"), mesh, &reason));
    QCOMPARE(reason, QString("No such file or directory"));

    // A disk with no room left: the system's reason, and nothing left on it.
    const SmallDisk disk(dir.filePath("disk"), 4);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.why()));
    QFile filler(dir.filePath("disk/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    filler.write(QByteArray(8192, 'f')); // more than fits: the disk is full
    filler.close();
    mesh = MeshFile {320, 240, {regularGrid(QSize(320, 240), 40, 30), {}, 40, 30, "blue", {}}};
    mesh.pair.dst = mesh.pair.src;
    QVERIFY(!writeMeshFile(dir.filePath("disk/m.msh"), mesh, &reason));
    QCOMPARE(reason, QString("No space left on device"));
    QCOMPARE(QDir(dir.filePath("disk")).entryList(QDir::Files | QDir::Hidden),
             QStringList {"filler"});
}

namespace {

// A random pick of `count` items of `from`, joined.
template<typename Text>
Text randomText(QRandomGenerator &random, const QList<Text> &from, int count)
{
    Text text;
    for (int i = 0; i < count; ++i)
        text += from.at(random.bounded(int(from.size())));
    return text;
}

// The bytes the program saves, into a new file: without the flushes to the disk of replacing a
// file, which would make hundreds of saves slow.
bool saveMesh(const QString &path, const MeshFile &mesh)
{
    QFile::remove(path);
    QFile file(path);
    const QByteArray bytes = formatMeshFile(mesh);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

MeshFile meshWithColour(const QString &colour)
{
    MeshFile mesh {320, 240, {regularGrid(QSize(320, 240), 2, 1), {}, 2, 1, colour, {}}};
    mesh.pair.dst = mesh.pair.src;
    mesh.pair.dst[5] = QPoint(100, 90);
    return mesh;
}

} // namespace

// Whatever colour name the program holds, the file it saves loads again: with that name when
// it is one word of UTF-8 text of at most 64 bytes, else with the default colour.
void TestMeshModel::writtenColoursReadBack()
{
    // Any character but the reader's separators and halves of surrogate pairs is part of a word,
    // a non-breaking or an em space too.
    const QList<QString> word {"a",      "Z",      "7",      "#",          "\u00e9",
                               "\u4e2d", "\u00a0", "\u2003", "\U0001F600", QString(QChar(0))};
    const QList<QString> other {
        " ", "\t", "\r", "\n", "\v", "\f", QString(QChar(0xd800)), QString(QChar(0xdc00))};
    QRandomGenerator random(18);
    const QString path = dir.filePath("colour.msh");
    for (int round = 0; round < 400; ++round) {
        const bool plain = round % 2 == 0;
        QString colour = randomText(random, word, random.bounded(1, 24));
        if (!plain)
            colour.insert(random.bounded(int(colour.size()) + 1), randomText(random, other, 1));
        const bool fits = colour.toUtf8().size() <= 64;
        const MeshFile written = meshWithColour(colour);
        QVERIFY(saveMesh(path, written));
        MeshFile read;
        QString problem;
        QVERIFY2(readMeshFile(path, QSize(320, 240), read, &problem), qPrintable(problem));
        if (plain && fits)
            QCOMPARE(read.pair.gridColour, colour);
        else if (!plain)
            QCOMPARE(read.pair.gridColour, QString("blue"));
        else
            QVERIFY(read.pair.gridColour == colour || read.pair.gridColour == "blue");
        QCOMPARE(read.pair.dst, written.pair.dst);
    }
}

// Every file the reader takes, saved again, reads back the same: colour names of any bytes,
// the ones that are refused are refused for a reason and nothing is saved from them.
void TestMeshModel::acceptedFilesSaveAsTheyRead()
{
    const QList<QByteArray> text {
        "a", "#", "0", "\xc3\xa9", "\xe4\xb8\xad", "\xf0\x9f\x98\x80", QByteArray(1, '\0')};
    const QList<QByteArray> bytes
        = text + QList<QByteArray> {"\xff", "\x80", "\xc3", "\xed\xa0\x80", "\xf4\x90\x80\x80"};
    const QByteArray points = "0 0 159 0 319 0 0 119 159 119 319 119 0 239 159 239 319 239 ";
    QRandomGenerator random(81);
    const QString path = dir.filePath("bytes.msh");
    int accepted = 0;
    for (int round = 0; round < 600; ++round) {
        const QByteArray colour
            = randomText(random, round % 2 ? bytes : text, random.bounded(1, 30));
        QFile::remove(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("320 240 1 1 " + colour + "\n" + points + "\r\n" + points);
        file.close();
        MeshFile read;
        if (!readMeshFile(path, QSize(320, 240), read))
            continue;
        ++accepted;
        QVERIFY(saveMesh(path, read));
        MeshFile again;
        QString problem;
        QVERIFY2(readMeshFile(path, QSize(320, 240), again, &problem), qPrintable(problem));
        QCOMPARE(again.pair.gridColour, read.pair.gridColour);
        QCOMPARE(again.pair.gridColour.toUtf8(), colour);
        QCOMPARE(formatMeshFile(again), formatMeshFile(read));
    }
    // Both ways were taken.
    QVERIFY(accepted > 100);
    QVERIFY(accepted < 500);
}

void TestMeshModel::names_data()
{
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("dst");
    QTest::addColumn<QString>("proposed");

    QTest::newRow("same folder") << "/home/u/pics/face1.bmp"
                                 << "/home/u/pics/face2.bmp"
                                 << "/home/u/pics/face1-face2-H3-V4.msh";
    QTest::newRow("name up to the first dot") << "/p/a.b.bmp"
                                              << "/q/c.bmp"
                                              << "/p/a-c-H3-V4.msh";
    QTest::newRow("relative name keeps its folder as given") << "pics/x.bmp"
                                                             << "y.png"
                                                             << "pics/x-y-H3-V4.msh";
    QTest::newRow("bare name") << "x.bmp"
                               << "y.bmp"
                               << "./x-y-H3-V4.msh";
}

void TestMeshModel::names()
{
    QFETCH(QString, src);
    QFETCH(QString, dst);
    QTEST(proposedMeshFileName(src, dst, 3, 4), "proposed");
    QCOMPARE(withDefaultExtension("/m/mymesh", ".msh"), QString("/m/mymesh.msh"));
    QCOMPARE(withDefaultExtension("/m/mymesh.txt", ".msh"), QString("/m/mymesh.txt"));
    QCOMPARE(withDefaultExtension("/m.d/mymesh", ".msh"), QString("/m.d/mymesh.msh"));
    QCOMPARE(pictureBaseName("/p/a.b.bmp"), QString("a"));
}

namespace {

MeshPoints withPoint(MeshPoints mesh, int index, QPoint at)
{
    mesh[index] = at;
    return mesh;
}

// The regular grid with its inner points, row by row, replaced by `inner`.
MeshPoints fixtures(const QSize &size, int v, int h, const QPolygon &inner)
{
    MeshPoints mesh = regularGrid(size, v, h);
    int k = 0;
    for (int r = 1; r <= h; ++r)
        for (int c = 1; c <= v; ++c)
            mesh[r * (v + 2) + c] = inner.at(k++);
    return mesh;
}

} // namespace

// The worked example: 320 x 240, v = 4, h = 3, a click at (100, 100) in cell (1, 1).
void TestMeshModel::insertedLineGeometry_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<int>("points");
    QTest::addColumn<QPolygon>("newLine"); // the new row or column, top-down or left-right
    QTest::addColumn<QPolygon>("afterLine"); // the row or column that follows it

    const MeshPoints grid = regularGrid(QSize(320, 240), 4, 3);
    QTest::newRow("horizontal: row at y = 89, the lower rows shifted")
        << true << 36 << QPolygon({{0, 89}, {65, 89}, {128, 89}, {191, 89}, {254, 89}, {319, 89}})
        << QPolygon(grid.mid(12, 6));
    QTest::newRow("vertical: column at x = 96")
        << false << 35 << QPolygon({{96, 0}, {96, 60}, {96, 119}, {96, 178}, {96, 239}})
        << QPolygon({grid.at(2), grid.at(8), grid.at(14), grid.at(20), grid.at(26)});
}

void TestMeshModel::insertedLineGeometry()
{
    QFETCH(bool, horizontal);
    QFETCH(QPolygon, newLine);
    QFETCH(QPolygon, afterLine);
    const QSize size(320, 240);
    const MeshPoints grid = regularGrid(size, 4, 3);
    const LineInsertion done = insertLine(horizontal ? GridLine::Horizontal : GridLine::Vertical,
                                          grid, grid, grid, 4, 3, size, QPoint(100, 100));
    QCOMPARE(int(done.outcome), int(LineInsertion::Outcome::Inserted));
    QTEST(int(done.first.size()), "points");
    QCOMPARE(done.second, done.first);
    const int row = horizontal ? 6 : 7;
    QPolygon line;
    QPolygon after;
    for (int k = 0; k < newLine.size(); ++k) {
        line << done.first.at(horizontal ? 2 * row + k : k * row + 2);
        after << done.first.at(horizontal ? 3 * row + k : k * row + 3);
    }
    QCOMPARE(line, newLine);
    QCOMPARE(after, afterLine);
    // Everything before the new line is where it was.
    QCOMPARE(done.first.at(horizontal ? 11 : 8), grid.at(horizontal ? 11 : 7));
    QCOMPARE(firstFailingPoint(done.first, horizontal ? 4 : 5, horizontal ? 4 : 3, size), -1);
}

void TestMeshModel::insertionOutcomes_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("h");
    QTest::addColumn<QPolygon>("src");
    QTest::addColumn<QPolygon>("dst");
    QTest::addColumn<bool>("clickInDst");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("failedMesh");
    QTest::addColumn<int>("point"); // N when refused for the rule; the y of the new row's
                                    // point in column 1 (x of the new column's in row 1) else

    using O = LineInsertion::Outcome;
    const QSize s(320, 240);
    const MeshPoints grid = regularGrid(s, 4, 3);
    // Row 1 of the destination lowered to y = 110: the click (100, 100) lies in its row 0.
    MeshPoints lowered = grid;
    for (int c = 1; c <= 4; ++c)
        lowered[6 + c].setY(110);
    QTest::newRow("click in the destination: the destination's cell, in both meshes")
        << s << 4 << 3 << grid << lowered << true << true << QPoint(100, 100) << int(O::Inserted)
        << 0 << 30;
    QTest::newRow("click in the source: the source's cell")
        << s << 4 << 3 << grid << lowered << false << true << QPoint(100, 100) << int(O::Inserted)
        << 0 << 89;
    QTest::newRow("click on an inner point: the cell it is the bottom-right corner of")
        << s << 4 << 3 << grid << grid << false << false << QPoint(65, 60) << int(O::Inserted) << 0
        << 32;
    QTest::newRow("click on a cell side: no cell") << s << 4 << 3 << grid << grid << false << true
                                                   << QPoint(65, 30) << int(O::NoCell) << 0 << -1;
    QTest::newRow("click on the picture's border: no cell")
        << s << 4 << 3 << grid << grid << false << false << QPoint(0, 30) << int(O::NoCell) << 0
        << -1;
    QTest::newRow("1-pixel row in the destination")
        << s << 4 << 3 << grid << withPoint(grid, 14, QPoint(128, 61)) << false << true
        << QPoint(100, 61) << int(O::NoSpace) << 0 << -1;
    QTest::newRow("1-pixel column in the source")
        << s << 4 << 3 << withPoint(grid, 20, QPoint(190, 178)) << grid << false << false
        << QPoint(150, 100) << int(O::NoSpace) << 0 << -1;
    const QSize tiny(7, 5);
    QTest::newRow("v = 1, h = 0: nothing to test, always inserted")
        << tiny << 1 << 0 << regularGrid(tiny, 1, 0) << regularGrid(tiny, 1, 0) << false << true
        << QPoint(2, 2) << int(O::Inserted) << 0 << 2;

    // Inner points placed so that only a point near the end of the candidate's last inner row
    // breaks the rule: every inner point has to be tested.
    const QSize small(40, 30);
    const MeshPoints column = fixtures(small, 2, 1, {{27, 17}, {36, 17}});
    QTest::newRow("new column: the last inner row's second-last point fails")
        << small << 2 << 1 << column << regularGrid(small, 2, 1) << false << false << QPoint(32, 3)
        << int(O::RuleBroken) << 0 << 6;
    QTest::newRow("new column, the failing mesh second: the destination is named")
        << small << 2 << 1 << regularGrid(small, 2, 1) << column << true << false << QPoint(32, 3)
        << int(O::RuleBroken) << 1 << 6;
    const MeshPoints row = fixtures(small, 2, 2, {{14, 8}, {26, 9}, {17, 13}, {26, 27}});
    QTest::newRow("new row: the last inner row's first point fails")
        << small << 2 << 2 << row << regularGrid(small, 2, 2) << false << true << QPoint(18, 12)
        << int(O::RuleBroken) << 0 << 13;
    // A new point fails in both meshes: the source is named, through the old point below the
    // new one (row) or right of it (column).
    const MeshPoints below = fixtures(small, 2, 2, {{7, 2}, {7, 2}, {16, 11}, {31, 19}});
    QTest::newRow("new row point fails in both: source, the old point below")
        << small << 2 << 2 << below << below << false << true << QPoint(28, 6) << int(O::RuleBroken)
        << 0 << 5;
    const MeshPoints right = fixtures(small, 2, 2, {{18, 14}, {28, 11}, {3, 21}, {26, 12}});
    QTest::newRow("new column point fails in both: source, the old point right of it")
        << small << 2 << 2 << right << right << true << false << QPoint(20, 7) << int(O::RuleBroken)
        << 0 << 10;
}

void TestMeshModel::insertionOutcomes()
{
    QFETCH(QSize, size);
    QFETCH(int, v);
    QFETCH(int, h);
    QFETCH(QPolygon, src);
    QFETCH(QPolygon, dst);
    QFETCH(bool, clickInDst);
    QFETCH(bool, horizontal);
    QFETCH(QPoint, click);
    QFETCH(int, outcome);
    QFETCH(int, point);
    QCOMPARE(firstFailingPoint(src, v, h, size), -1); // the fixtures start from valid meshes
    const LineInsertion done = insertLine(horizontal ? GridLine::Horizontal : GridLine::Vertical,
                                          src, dst, clickInDst ? dst : src, v, h, size, click);
    QCOMPARE(int(done.outcome), outcome);
    if (done.outcome == LineInsertion::Outcome::RuleBroken) {
        QTEST(done.mesh, "failedMesh");
        QCOMPARE(done.point, point);
    } else if (done.outcome == LineInsertion::Outcome::Inserted) {
        const int row = horizontal ? v + 2 : v + 3;
        // The new line is the second of its kind when the click lay in cell row (column) 1.
        int k = 0;
        while (k < done.first.size() && done.first.at(k) == src.at(k))
            ++k;
        const QPoint first = done.first.at(horizontal ? (k / row) * row + 1 : row + k % row);
        QCOMPARE(horizontal ? first.y() : first.x(), point);
        QCOMPARE(done.first.size(), src.size() + (horizontal ? v + 2 : h + 2));
        QCOMPARE(done.second.size(), done.first.size());
    }
}

// Lines can be inserted until every column and row is one pixel from the next; a mesh grown
// that far still saves and loads.
void TestMeshModel::insertionReachesTheDensestMeshTheReaderTakes()
{
    const QSize size(7, 5);
    MeshPoints mesh = regularGrid(size, 0, 0);
    int v = 0;
    int h = 0;
    for (bool horizontal : {false, true}) {
        for (;;) {
            // Once cells are a pixel wide every whole position lies on a side: the clicks go
            // on mesh points, which count as inside the cells they are corners of.
            LineInsertion done;
            for (int k = 0; k < mesh.size() && done.outcome != LineInsertion::Outcome::Inserted;
                 ++k)
                done = insertLine(horizontal ? GridLine::Horizontal : GridLine::Vertical, mesh,
                                  mesh, mesh, v, h, size, mesh.at(k));
            if (done.outcome != LineInsertion::Outcome::Inserted)
                break;
            mesh = done.first;
            (horizontal ? h : v) += 1;
        }
    }
    QCOMPARE(v, size.width() - 2);
    QCOMPARE(h, size.height() - 2);
    const QString path = dir.filePath("densest.msh");
    QVERIFY(writeMeshFile(path, {7, 5, {mesh, mesh, v, h, "blue", {}}}));
    MeshFile read;
    QVERIFY(readMeshFile(path, size, read));
    QCOMPARE(read.pair.src, mesh);
}

void TestMeshModel::picking_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("highest");
    // Points 7 (65, 60) and 8 moved to (69, 62): their pick squares overlap.
    QTest::newRow("overlap") << QPoint(66, 61) << 7 << 8;
    QTest::newRow("edges of the square") << QPoint(62, 57) << 7 << 7;
    QTest::newRow("just off the square") << QPoint(61, 60) << -1 << -1;
    QTest::newRow("a border point is never picked") << QPoint(0, 0) << -1 << -1;
}

void TestMeshModel::picking()
{
    QFETCH(QPoint, at);
    const QSize size(320, 240);
    const MeshPoints mesh = withPoint(regularGrid(size, 4, 3), 8, QPoint(69, 62));
    QTEST(pickMeshPoint(mesh, size, at, PickOrder::LowestIndexWins), "lowest");
    QTEST(pickMeshPoint(mesh, size, at, PickOrder::HighestIndexWins), "highest");
}

void TestMeshModel::deletedLines_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<QPoint>("click");
    // The inner row or column taken out; -1 for a click near none.
    QTest::addColumn<int>("index");
    // On the 4 x 3 grid of a 320 x 240 picture the inner columns lie at x = 65, 128, 191, 254
    // and the inner rows at y = 60, 119, 178.
    QTest::newRow("first row") << true << QPoint(100, 61) << 1;
    QTest::newRow("middle row") << true << QPoint(30, 119) << 2;
    QTest::newRow("last row, at the reach") << true << QPoint(300, 181) << 3;
    QTest::newRow("between rows") << true << QPoint(100, 90) << -1;
    QTest::newRow("first column") << false << QPoint(65, 20) << 1;
    QTest::newRow("last column") << false << QPoint(254, 230) << 4;
    QTest::newRow("a row is no column") << false << QPoint(100, 60) << -1;
}

void TestMeshModel::deletedLines()
{
    QFETCH(bool, horizontal);
    QFETCH(QPoint, click);
    QFETCH(int, index);
    const QSize size(320, 240);
    const int v = 4;
    const int h = 3;
    const MeshPoints first = regularGrid(size, v, h);
    MeshPoints second = first;
    second[8] += QPoint(4, 3);
    const GridLine line = horizontal ? GridLine::Horizontal : GridLine::Vertical;
    const LineDeletion done = deleteLine(line, first, second, first, v, h, size, click, 3);
    if (index < 0) {
        QCOMPARE(done.outcome, LineDeletion::Outcome::NoLine);
        return;
    }
    QCOMPARE(done.outcome, LineDeletion::Outcome::Deleted);
    QCOMPARE(done.index, index);
    // Every other point stays where it was, in both meshes.
    const int row = v + 2;
    for (const auto &[mesh, without] : {std::pair {&first, &done.first}, {&second, &done.second}}) {
        MeshPoints expected;
        for (int i = 0; i < mesh->size(); ++i)
            if ((horizontal ? i / row : i % row) != index)
                expected << mesh->at(i);
        QCOMPARE(*without, expected);
    }
    // And the meshes are those of the counts left.
    QCOMPARE(done.first.size(), horizontal ? row * (h + 1) : (v + 1) * (h + 2));
    QCOMPARE(regularGrid(size, horizontal ? v : v - 1, horizontal ? h - 1 : h).size(),
             done.first.size());
}

void TestMeshModel::deletionThatBreaksTheRuleIsRefused()
{
    // Point 4 leans over to the right above point 7: fine while row 1 holds it, but without it
    // point 7 lies outside the quadrilateral its new upper neighbour makes.
    const QSize size(100, 100);
    MeshPoints bent = regularGrid(size, 1, 2);
    bent[4] = QPoint(98, 40);
    bent[7] = QPoint(98, 60);
    QCOMPARE(firstFailingPoint(bent, 1, 2, size), -1);
    const MeshPoints grid = regularGrid(size, 1, 2);
    for (int bentMesh : {0, 1}) {
        const MeshPoints &first = bentMesh == 0 ? bent : grid;
        const MeshPoints &second = bentMesh == 0 ? grid : bent;
        const LineDeletion done = deleteLine(GridLine::Horizontal, first, second, grid, 1, 2, size,
                                             QPoint(20, grid.at(3).y()), 3);
        QCOMPARE(done.outcome, LineDeletion::Outcome::RuleBroken);
        QCOMPARE(done.mesh, bentMesh);
        // Named as in the meshes that still have the line.
        QCOMPARE(done.point, 7);
    }
}

QTEST_GUILESS_MAIN(TestMeshModel)
#include "tst_meshmodel.moc"
