/*
 * Checks that the last pair of pictures and its mesh points survive being written to disk and read
 * back, and that damaged or foreign content is refused. A test either writes through the program's
 * own functions or plants raw bytes at lastDataFilePath() or lastPointsFilePath(), then reads and
 * compares. Each test row starts in a new, empty temporary folder made the current directory, so
 * no row sees another's files. The two files depend on each other: points older than the last data
 * are ignored, so the last data is written first wherever the points should come back.
 */
#include "mesh/lastdata.h"
#include "mesh/meshfile.h"
#include "mesh/meshgrid.h"
#include "withoutroot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestLastData : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every data row, not just once for each test function, so each row
    // of a table has a folder of its own.
    void init()
    {
        // Replacing the pointer destroys the previous QTemporaryDir, which deletes its folder and
        // whatever the last row left there.
        dir.reset(new QTemporaryDir);
        QVERIFY(QDir::setCurrent(dir->path()));
    }
    // Steps out of the temporary folder so that the current directory is not one about to be
    // deleted.
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }

    void reads_data();
    void reads();
    void namesThatCannotBeStored_data();
    void namesThatCannotBeStored();
    void deviceInItsPlace();
    void generatedNamesReadBackOrAreRefused();
    void everyFileReadIsWrittenAgain();
    void writableFileInReadOnlyFolder();
    void fitLine_data();
    void fitLine();
    void pointsComeBack();
    void pointsIgnored_data();
    void pointsIgnored();

private:
    // Holds the folder of the running row; it must outlive the row, as its destructor removes the
    // files on disk.
    std::unique_ptr<QTemporaryDir> dir;
};

using Fields = QStringList; // srcName, dstName, v, h, coloreGriglia, selectedGridColor

void TestLastData::reads_data()
{
    // For a file that must be refused, the fields column stays empty and is not compared.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("read");
    QTest::addColumn<Fields>("fields");

    QTest::newRow("complete") << QByteArray("/p/a.bmp\n/p/b.bmp\n4 3\nblue\nyellow") << true
                              << Fields {"/p/a.bmp", "/p/b.bmp", "4", "3", "blue", "yellow"};
    // Lines that are not there read as empty names and colours and as counts of 0; a short file is
    // still taken.
    QTest::newRow("short file") << QByteArray("/p/a.bmp\n") << true
                                << Fields {"/p/a.bmp", "", "0", "0", "", ""};
    // Two numbers read as a stream reads them: a failed one stops the reading.
    QTest::newRow("first count not a number") << QByteArray("a\nb\nabc 3\nred\nblue") << true
                                              << Fields {"a", "b", "0", "0", "red", "blue"};
    // The count before the bad word is kept: "3 abc" gives v = 3 and h = 0, while "abc 3" above
    // gives 0 for both. The colours come from their own lines and are unaffected.
    QTest::newRow("second count not a number") << QByteArray("a\nb\n3 abc\nred\nblue") << true
                                               << Fields {"a", "b", "3", "0", "red", "blue"};
    // A carriage return inside a name is part of it; one before the line's own is not
    // something this program writes, and the file is not taken.
    QTest::newRow("carriage return inside a name")
        << QByteArray("/p/a\rb.bmp\r\n/p/c.bmp\r\n4 3\r\nblue\r\nyellow") << true
        << Fields {"/p/a\rb.bmp", "/p/c.bmp", "4", "3", "blue", "yellow"};
    // Of the two carriage returns before the line feed, one belongs to the line ending and the
    // other would be left at the end of the name, so the whole file is refused.
    QTest::newRow("name ending in a carriage return of its own")
        << QByteArray("/p/a.bmp\r\r\n/p/c.bmp\n4 3\nblue\nyellow") << false << Fields {};
    QTest::newRow("colour ending in a carriage return of its own")
        << QByteArray("/p/a.bmp\n/p/c.bmp\n4 3\nblue\nyellow\r\r") << false << Fields {};
    // Two paths and three short lines: what is far longer is not this file, and no restore.
    QTest::newRow("longer than the file can be")
        << QByteArray("a\nb\n4 3\nred\nblue") + QByteArray(1 << 20, ' ') << false << Fields {};
}

void TestLastData::reads()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, read);
    QFETCH(Fields, fields);
    QFile file(lastDataFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing flushes the buffered bytes; without it the reader could find an empty file.
    file.close();

    LastData data;
    QCOMPARE(readLastData(data), read);
    if (read) {
        QCOMPARE(
            (Fields {data.srcName, data.dstName, QString::number(data.mesh.v),
                     QString::number(data.mesh.h), data.mesh.gridColour, data.mesh.selectedColour}),
            fields);
        // What was read is written back as it reads again.
        QVERIFY(writeLastData(data));
        // A second, fresh struct is filled, so a field the reader failed to set could not pass on
        // a value left from the first reading.
        LastData again;
        QVERIFY(readLastData(again));
        QCOMPARE(again.srcName, data.srcName);
        QCOMPARE(again.dstName, data.dstName);
        QCOMPARE(again.mesh.v, data.mesh.v);
        QCOMPARE(again.mesh.h, data.mesh.h);
        QCOMPARE(again.mesh.gridColour, data.mesh.gridColour);
        QCOMPARE(again.mesh.selectedColour, data.mesh.selectedColour);
    }
}

void TestLastData::namesThatCannotBeStored_data()
{
    QTest::addColumn<QString>("srcName");
    QTest::addColumn<QString>("dstName");
    // A line feed would split the name over two lines and shift every field after it.
    QTest::newRow("line feed") << "/p/a\nb.bmp"
                               << "/p/c.bmp";
    // Followed by the line feed that ends its line, this carriage return would be read as part of
    // the line ending and be lost.
    QTest::newRow("carriage return at the end") << "/p/a.bmp"
                                                << "/p/c.bmp\r";
    // A lone surrogate is not a character and has no well-formed encoding, so the name could not
    // come back as it was.
    QTest::newRow("half of a surrogate pair") << QString("/p/a") + QChar(0xd800) + ".bmp"
                                              << "/p/c.bmp";
}

// A pair whose names would come back split or cut is not remembered, nor is the pair before.
void TestLastData::namesThatCannotBeStored()
{
    QFETCH(QString, srcName);
    QFETCH(QString, dstName);
    // An older pair is stored first so that the refused write has something to remove. Without it
    // the checks at the end would hold simply because no file had ever been written.
    QVERIFY(writeLastData({"/p/old1.bmp", "/p/old2.bmp", {{}, {}, 2, 2, "blue", "yellow"}}));
    QVERIFY(!writeLastData({srcName, dstName, {{}, {}, 4, 3, "blue", "yellow"}}));
    LastData data;
    QVERIFY(!readLastData(data));
    QVERIFY(!QFile::exists(lastDataFilePath()));
}

namespace {

// Joins count pieces drawn with repetition from a list that must not be empty; a count of 0 gives
// an empty text. The generator is passed by reference so that successive calls go on along one
// sequence instead of repeating the same text.
template<typename Text>
Text randomText(QRandomGenerator &random, const QList<Text> &from, int count)
{
    Text text;
    for (int i = 0; i < count; ++i)
        text += from.at(random.bounded(int(from.size())));
    return text;
}

// Compares the two names, the two counts and the two colours. The point lists and the picture fit
// are left out, so a test of those needs checks of its own.
bool sameData(const LastData &a, const LastData &b)
{
    return a.srcName == b.srcName && a.dstName == b.dstName && a.mesh.v == b.mesh.v
        && a.mesh.h == b.mesh.h && a.mesh.gridColour == b.mesh.gridColour
        && a.mesh.selectedColour == b.mesh.selectedColour;
}

} // namespace

// Names of every kind: a pair is either kept and read back exactly, or refused with a reason
// and nothing kept.
void TestLastData::generatedNamesReadBackOrAreRefused()
{
    const QList<QString> onOneLine {
        "/", "a", ".bmp", " ", "\r", "\t", "\u00e9", "\U0001F600", QString(QChar(0)), "\ufffd"};
    const QList<QString> any = onOneLine + QList<QString> {"\n", QString(QChar(0xdc00))};
    // The fixed seed gives the same 200 pairs on every run, so a failing round can be repeated and
    // the limits on kept below do not vary by chance.
    QRandomGenerator random(7);
    int kept = 0;
    for (int round = 0; round < 200; ++round) {
        const QList<QString> &pieces = round % 2 ? any : onOneLine;
        // Values in braces are evaluated from left to right, so the draws happen in a fixed order.
        // The upper bound is excluded: each name has 0 to 11 pieces, the colour 0 to 3, and the
        // counts run from 0 to 49.
        const LastData data {randomText(random, pieces, random.bounded(0, 12)),
                             randomText(random, pieces, random.bounded(0, 12)),
                             {{},
                              {},
                              int(random.bounded(50)),
                              int(random.bounded(50)),
                              randomText(random, pieces, random.bounded(0, 4)),
                              "yellow"}};
        QString problem;
        LastData read;
        if (writeLastData(data, &problem)) {
            ++kept;
            QVERIFY(readLastData(read));
            QVERIFY(sameData(read, data));
        } else {
            QVERIFY(problem.endsWith("does not fit on one line"));
            // All rounds share one folder, so this also shows that a refusal removes the pair an
            // earlier round had kept.
            QVERIFY(!readLastData(read));
        }
    }
    // The two limits keep the test from passing emptily: a writer that refused nearly everything,
    // or took nearly everything, would fail here.
    QVERIFY(kept > 30);
    QVERIFY(kept < 170);
}

// Whatever file the reader takes, the writer takes too, and it reads back the same.
void TestLastData::everyFileReadIsWrittenAgain()
{
    // "\xff" can never occur in valid UTF-8, whereas "\xc3\xa9" is one whole character. The null
    // byte is built by length and value, because a QByteArray made from the literal "\0" would be
    // empty.
    const QList<QByteArray> pieces {
        "a", "/", "\n", "\r", "\r\n", " 3", "\xff", "\xc3\xa9", QByteArray(1, '\0')};
    QRandomGenerator random(70);
    int taken = 0;
    for (int round = 0; round < 200; ++round) {
        QFile::remove(lastDataFilePath());
        QFile file(lastDataFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(randomText(random, pieces, random.bounded(0, 20)));
        file.close();
        LastData read;
        // A refused file is no failure here; only what the reader accepts binds the writer.
        if (!readLastData(read))
            continue;
        ++taken;
        QString problem;
        QVERIFY2(writeLastData(read, &problem), qPrintable(problem));
        LastData again;
        QVERIFY(readLastData(again));
        QVERIFY(sameData(again, read));
    }
    QVERIFY(taken > 30);
}

// An endless device is never read: no restore, and no memory spent on it.
void TestLastData::deviceInItsPlace()
{
    // Makes a symbolic link at the data file's path. /dev/zero delivers bytes without end, so a
    // reader that went on to the end of the file would not return.
    QVERIFY(QFile::link("/dev/zero", lastDataFilePath()));
    LastData data;
    QVERIFY(!readLastData(data));
}

// A folder that takes no new file: the writable file in it is written in place.
void TestLastData::writableFileInReadOnlyFolder()
{
    QVERIFY(writeLastData({"/p/old1.bmp", "/p/old2.bmp", {{}, {}, 2, 2, "blue", "yellow"}}));
    // The file must exist before the folder is closed to new ones. Rights go to other users as
    // well as the owner, so the write is possible whichever of them the process counts as.
    QVERIFY(QFile::setPermissions(lastDataFilePath(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther
                                      | QFile::WriteOther));
    // Without write permission on the folder, no temporary file can be created in it and renamed
    // over the old one. That leaves writing into the existing file.
    QVERIFY(QFile::setPermissions(
        dir->path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    // Permission bits do not hold root back, so a write made as root would prove nothing about
    // this folder.
    QCOMPARE(runWithoutRoot([] {
                 return writeLastData({"/p/a.bmp", "/p/b.bmp", {{}, {}, 4, 3, "red", "white"}});
             }),
             0);
    // Gives the folder its write permission back, which QTemporaryDir needs to delete the file
    // inside.
    QVERIFY(
        QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    LastData data;
    QVERIFY(readLastData(data));
    QCOMPARE(data.srcName, QString("/p/a.bmp"));
    QCOMPARE(data.mesh.h, 3);
    QCOMPARE(data.mesh.selectedColour, QString("white"));
}

// The sixth line holds width, height, the source's fit and the destination's fit, then four
// numbers for each picture that is aligned. Rows whose line is refused expect an invalid QSize()
// and no fit for either picture.
void TestLastData::fitLine_data()
{
    QTest::addColumn<QByteArray>("sixthLine");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("fits"); // source's, destination's

    QTest::newRow("destination cropped")
        << QByteArray("640 480 none crop") << QSize(640, 480) << "none crop";
    QTest::newRow("both padded") << QByteArray("640 480 pad pad") << QSize(640, 480) << "pad pad";
    // The line must be written back byte for byte, so this number needs all its 17 significant
    // digits, enough to restore any double exactly.
    QTest::newRow("destination aligned")
        << QByteArray("640 480 none align 0.80000000000000004 -0.125 31.5 -7") << QSize(640, 480)
        << "none align";
    QTest::newRow("both aligned, the source's numbers first")
        << QByteArray("640 480 align align 1 0 0 0 2 0.5 -3 4") << QSize(640, 480) << "align align";
    QTest::newRow("aligned without its numbers")
        << QByteArray("640 480 none align") << QSize() << "none none";
    // With the first two numbers 0, nothing is left of the picture's extent: the point (10, 0)
    // would land on (5, 5) just as (0, 0) does.
    QTest::newRow("aligned by a flat map")
        << QByteArray("640 480 none align 0 0 5 5") << QSize() << "none none";
    QTest::newRow("aligned by words")
        << QByteArray("640 480 align none 1 x 0 0") << QSize() << "none none";
    QTest::newRow("numbers for no alignment")
        << QByteArray("640 480 none crop 1 0 0 0") << QSize() << "none none";
    QTest::newRow("unknown fit") << QByteArray("640 480 none stretch") << QSize() << "none none";
    QTest::newRow("too few words") << QByteArray("640 480 crop") << QSize() << "none none";
    QTest::newRow("no picture is that small")
        << QByteArray("2 480 none pad") << QSize() << "none none";
    QTest::newRow("nor that large")
        << QByteArray("640 99999999 none pad") << QSize() << "none none";
}

// A fitted pair keeps its fit on a sixth line; a pair without one keeps the five lines alone, and
// a line that is no fit is ignored.
void TestLastData::fitLine()
{
    QFETCH(QByteArray, sixthLine);
    QFETCH(QSize, size);
    QFETCH(QString, fits);
    QFile file(lastDataFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("/p/a.bmp\n/p/b.png\n4 3\nblue\nyellow\n" + sixthLine);
    file.close();
    LastData data;
    QVERIFY(readLastData(data));
    QCOMPARE(data.mesh.selectedColour, QStringLiteral("yellow"));
    QCOMPARE(data.fittedSize, size);
    QCOMPARE(pictureFitName(data.srcFit) + ' ' + pictureFitName(data.dstFit), fits);
    // Of the four numbers, the first two scale x and the last two shift. For "2 0.5 -3 4", x = 10
    // gives 2 * 10 - 3 = 17 and 0.5 * 10 + 4 = 9. Taking the source's "1 0 0 0" by mistake would
    // give (10, 0).
    if (data.dstFit == PictureFit::Align)
        QCOMPARE(data.dstAlignment.map(QPointF(10, 0)),
                 sixthLine.startsWith("640 480 align") ? QPointF(17, 9) : QPointF(39.5, -8.25));

    QVERIFY(writeLastData(data));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    // A refused sixth line is dropped on writing, not carried along, and the file has no line feed
    // after its last line.
    QCOMPARE(written,
             "/p/a.bmp\n/p/b.png\n4 3\nblue\nyellow"
                 + (size.isValid() ? "\n" + sixthLine : QByteArray()));
}

namespace {

// Moves one point in each picture, a different one by a different offset, so swapped or mixed
// lists would not compare equal. The indices count rows of v + 2 points: for v = 3 they are 6, the
// second point of the second row, and 11, the second of the third.
MeshPair editedPair(const QSize &size, int v, int h)
{
    MeshPair pair {regularGrid(size, v, h), {}, v, h, "red", "yellow"};
    pair.dst = pair.src;
    pair.src[v + 3] += QPoint(3, 2);
    pair.dst[2 * (v + 2) + 1] -= QPoint(1, 4);
    return pair;
}

} // namespace

// The points written beside the last data come back exactly, point for point.
void TestLastData::pointsComeBack()
{
    const QSize size(200, 150);
    const MeshPair edited = editedPair(size, 3, 2);
    // The last data goes first, because points older than it would be ignored on reading.
    QVERIFY(writeLastData({"/p/a.bmp", "/p/b.bmp", edited}));
    QVERIFY(writeLastPoints(edited, size));
    // The mesh to fill already has the right counts and a regular grid, so the moved points can
    // only have come from the file.
    MeshPair restored {regularGrid(size, 3, 2), regularGrid(size, 3, 2), 3, 2, "red", "yellow"};
    QVERIFY(readLastPoints(size, restored));
    QCOMPARE(restored, edited);

    // A pair without a mesh keeps no points, and Clean removes them with the last data.
    QVERIFY(writeLastPoints(MeshPair(), size));
    QVERIFY(!QFile::exists(lastPointsFilePath()));
    QVERIFY(writeLastPoints(edited, size));
    removeLastData();
    QVERIFY(!QFile::exists(lastPointsFilePath()));
}

// The reader asks for 200 x 150 and a mesh of 3 by 2. Each row departs from that in one respect,
// so the refusal has a single cause.
void TestLastData::pointsIgnored_data()
{
    QTest::addColumn<QSize>("writtenFor");
    QTest::addColumn<int>("writtenV");
    QTest::addColumn<bool>("older");
    QTest::addColumn<QByteArray>("bytes"); // written in place of the points when not empty

    QTest::newRow("other pictures") << QSize(201, 150) << 3 << false << QByteArray();
    QTest::newRow("other density") << QSize(200, 150) << 4 << false << QByteArray();
    QTest::newRow("older than the last data") << QSize(200, 150) << 3 << true << QByteArray();
    QTest::newRow("no mesh file") << QSize(200, 150) << 3 << false
                                  << QByteArray("/p/a.bmp\n/p/b.bmp\n3 2\nred\nyellow");
    // The first line repeats the expected size and counts, so it is not what rules the file out;
    // 900 lies far outside 200 x 150.
    QTest::newRow("points off the picture")
        << QSize(200, 150) << 3 << false
        << QByteArray("200 150 3 2 red\n0 0 900 900 ") + QByteArray(400, '7');
}

// Points written for another pair, or left by an earlier one, never replace the regular grid.
void TestLastData::pointsIgnored()
{
    QFETCH(QSize, writtenFor);
    QFETCH(int, writtenV);
    QFETCH(bool, older);
    QFETCH(QByteArray, bytes);
    const QSize size(200, 150);
    QVERIFY(writeLastPoints(editedPair(writtenFor, writtenV, 2), writtenFor));
    if (!bytes.isEmpty()) {
        QFile points(lastPointsFilePath());
        QVERIFY(points.open(QIODevice::WriteOnly));
        points.write(bytes);
    }
    QVERIFY(writeLastData({"/p/a.bmp", "/p/b.bmp", editedPair(size, 3, 2)}));
    QFile data(lastDataFilePath());
    // setFileTime needs an open file, and ReadWrite opens it without emptying it as WriteOnly
    // would.
    QVERIFY(data.open(QIODevice::ReadWrite));
    QFile points(lastPointsFilePath());
    QVERIFY(points.open(QIODevice::ReadWrite));
    const QDateTime now = QDateTime::currentDateTime();
    QVERIFY(data.setFileTime(now, QFileDevice::FileModificationTime));
    // The times are set outright because the writes above follow too closely to be told apart
    // reliably. Outside the "older" row the points are one second newer, so their age cannot be
    // why they are refused.
    QVERIFY(points.setFileTime(older ? now.addSecs(-60) : now.addSecs(1),
                               QFileDevice::FileModificationTime));
    data.close();
    points.close();

    const MeshPair grid {regularGrid(size, 3, 2), regularGrid(size, 3, 2), 3, 2, "red", "yellow"};
    MeshPair restored = grid;
    QVERIFY(!readLastPoints(size, restored));
    // A failed read must leave the caller's mesh untouched, with no points half replaced.
    QCOMPARE(restored, grid);
}

// Runs under a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestLastData)
#include "tst_lastdata.moc"
