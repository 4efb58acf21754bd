#include "settings/lastdata.h"
#include "withoutroot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestLastData : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        dir.reset(new QTemporaryDir);
        QVERIFY(QDir::setCurrent(dir->path()));
    }
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }

    void reads_data();
    void reads();
    void namesThatCannotBeStored_data();
    void namesThatCannotBeStored();
    void deviceInItsPlace();
    void generatedNamesReadBackOrAreRefused();
    void everyFileReadIsWrittenAgain();
    void writableFileInReadOnlyFolder();

private:
    std::unique_ptr<QTemporaryDir> dir;
};

using Fields = QStringList; // srcName, dstName, v, h, coloreGriglia, selectedGridColor

void TestLastData::reads_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("read");
    QTest::addColumn<Fields>("fields");

    QTest::newRow("complete") << QByteArray("/p/a.bmp\n/p/b.bmp\n4 3\nblue\nyellow") << true
                              << Fields {"/p/a.bmp", "/p/b.bmp", "4", "3", "blue", "yellow"};
    QTest::newRow("short file") << QByteArray("/p/a.bmp\n") << true
                                << Fields {"/p/a.bmp", "", "0", "0", "", ""};
    // Two numbers read as a stream reads them: a failed one stops the reading.
    QTest::newRow("first count not a number") << QByteArray("a\nb\nabc 3\nred\nblue") << true
                                              << Fields {"a", "b", "0", "0", "red", "blue"};
    QTest::newRow("second count not a number") << QByteArray("a\nb\n3 abc\nred\nblue") << true
                                               << Fields {"a", "b", "3", "0", "red", "blue"};
    // A carriage return inside a name is part of it; one before the line's own is not
    // something this program writes, and the file is not taken.
    QTest::newRow("carriage return inside a name")
        << QByteArray("/p/a\rb.bmp\r\n/p/c.bmp\r\n4 3\r\nblue\r\nyellow") << true
        << Fields {"/p/a\rb.bmp", "/p/c.bmp", "4", "3", "blue", "yellow"};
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
    QTest::newRow("line feed") << "/p/a\nb.bmp"
                               << "/p/c.bmp";
    QTest::newRow("carriage return at the end") << "/p/a.bmp"
                                                << "/p/c.bmp\r";
    QTest::newRow("half of a surrogate pair") << QString("/p/a") + QChar(0xd800) + ".bmp"
                                              << "/p/c.bmp";
}

// A pair whose names would come back split or cut is not remembered, nor is the pair before.
void TestLastData::namesThatCannotBeStored()
{
    QFETCH(QString, srcName);
    QFETCH(QString, dstName);
    QVERIFY(writeLastData({"/p/old1.bmp", "/p/old2.bmp", {{}, {}, 2, 2, "blue", "yellow"}}));
    QVERIFY(!writeLastData({srcName, dstName, {{}, {}, 4, 3, "blue", "yellow"}}));
    LastData data;
    QVERIFY(!readLastData(data));
    QVERIFY(!QFile::exists(lastDataFilePath()));
}

namespace {

template<typename Text>
Text randomText(QRandomGenerator &random, const QList<Text> &from, int count)
{
    Text text;
    for (int i = 0; i < count; ++i)
        text += from.at(random.bounded(int(from.size())));
    return text;
}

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
    QRandomGenerator random(7);
    int kept = 0;
    for (int round = 0; round < 200; ++round) {
        const QList<QString> &pieces = round % 2 ? any : onOneLine;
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
            QVERIFY(!readLastData(read));
        }
    }
    QVERIFY(kept > 30);
    QVERIFY(kept < 170);
}

// Whatever file the reader takes, the writer takes too, and it reads back the same.
void TestLastData::everyFileReadIsWrittenAgain()
{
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
    QVERIFY(QFile::link("/dev/zero", lastDataFilePath()));
    LastData data;
    QVERIFY(!readLastData(data));
}

// A folder that takes no new file: the writable file in it is written in place.
void TestLastData::writableFileInReadOnlyFolder()
{
    QVERIFY(writeLastData({"/p/old1.bmp", "/p/old2.bmp", {{}, {}, 2, 2, "blue", "yellow"}}));
    QVERIFY(QFile::setPermissions(lastDataFilePath(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther
                                      | QFile::WriteOther));
    QVERIFY(QFile::setPermissions(
        dir->path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    QCOMPARE(runWithoutRoot([] {
                 return writeLastData({"/p/a.bmp", "/p/b.bmp", {{}, {}, 4, 3, "red", "white"}});
             }),
             0);
    QVERIFY(
        QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    LastData data;
    QVERIFY(readLastData(data));
    QCOMPARE(data.srcName, QString("/p/a.bmp"));
    QCOMPARE(data.mesh.h, 3);
    QCOMPARE(data.mesh.selectedColour, QString("white"));
}

QTEST_GUILESS_MAIN(TestLastData)
#include "tst_lastdata.moc"
