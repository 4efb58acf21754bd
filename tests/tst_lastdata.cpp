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
        QCOMPARE(again.mesh.v, data.mesh.v);
        QCOMPARE(again.mesh.h, data.mesh.h);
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
