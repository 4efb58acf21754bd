/*
 * Checks the functions that read, format and write the settings file, with a fresh temporary
 * folder as the working directory, since that is where the file is looked up. A table of contents,
 * and of things that are no regular file, states what the separate readers and readSettings() must
 * return for each. The other tests go the opposite way: the bytes formatSettings() makes, a write
 * that is read back, and writes into a folder that is gone or takes no new file.
 */
#include "settings/settingsfile.h"
#include "withoutroot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row as well as each plain test, so no row sees a file
    // left by the one before.
    void init()
    {
        dir.reset(new QTemporaryDir);
        QVERIFY(QDir::setCurrent(dir->path()));
    }
    // Steps out of the temporary folder, so that it is not the working directory when the next
    // init() deletes it.
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }

    void readers_data();
    void readers();
    void format_data();
    void format();
    void writtenFileReadsBack();
    void failedWriteIsReported();
    void writableFileInReadOnlyFolder();

private:
    // The content is on disk when this returns, because the QFile closes in its destructor; the
    // readers open the file anew.
    void writeFile(const QByteArray &content)
    {
        QFile file(settingsFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    std::unique_ptr<QTemporaryDir> dir;
};

// Lets a whole Settings travel through a test table column, as format_data() needs.
Q_DECLARE_METATYPE(Settings)

using Logo = QList<QVariant>; // insertLogo, logoName, logoPosition

// What stands at the settings file's name.
constexpr int Missing = 0;
constexpr int File = 1;
constexpr int Folder = 2;
constexpr int Device = 3;

void TestSettingsFile::readers_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("loadAtStart");
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("sigmoid");
    QTest::addColumn<int>("steps");
    QTest::addColumn<Logo>("previewLogo");
    QTest::addColumn<Logo>("snapshotLogo");
    QTest::addColumn<Logo>("dialogLogo");

    // The preview and snapshot readers give position 0 when there is no logo, while readSettings()
    // gives 1; hence the separate dialogLogo column.
    const Logo none {0, QString(), 0};
    // Only a missing file yields the defaults 1, 1 and 10. An empty file, further down, yields
    // zeros.
    QTest::newRow("missing file") << Missing << QByteArray() << 1 << 1 << 0.0 << 10 << none << none
                                  << Logo {0, QString(), 1};
    QTest::newRow("defaults") << File << QByteArray("1\n1\n10\n0") << 1 << 1 << 0.0 << 10 << none
                              << none << Logo {0, QString(), 1};
    const Logo logo {1, "/pics/logo.bmp", 4};
    QTest::newRow("sigmoid with parameter and logo")
        << File << QByteArray("1\n3\n12\n10\n1 /pics/logo.bmp 4\n") << 1 << 3 << 12.0 << 10 << logo
        << logo << logo;
    QTest::newRow("fractional parameter, large step count")
        << File << QByteArray("0\n3\n7.9\n50\n0") << 0 << 3 << 7.9 << 50 << none << none
        << Logo {0, QString(), 1};
    // Only type 3 has a parameter line. With type 2 the third line, 15, is already the step count
    // and the fourth is the logo.
    QTest::newRow("sinusoidal: no parameter line")
        << File << QByteArray("1\n2\n15\n1 /l.bmp 2\n") << 1 << 2 << 0.0 << 15
        << Logo {1, "/l.bmp", 2} << Logo {1, "/l.bmp", 2} << Logo {1, "/l.bmp", 2};
    // The preview reads name and position whatever the flag says; the others only when it is 1.
    QTest::newRow("logo switched off, words left behind")
        << File << QByteArray("1\n1\n10\n0 /l.bmp 3\n") << 1 << 1 << 0.0 << 10
        << Logo {0, "/l.bmp", 3} << none << Logo {0, QString(), 1};
    // "sin" reads as type 0, so no parameter line is expected: the empty third line gives 0 steps,
    // and "abc x y" splits into flag 0, name "x" and position 0.
    QTest::newRow("non-numeric lines read as 0")
        << File << QByteArray("yes\nsin\n\nabc x y") << 0 << 0 << 0.0 << 0 << Logo {0, "x", 0}
        << none << Logo {0, QString(), 1};
    // Lines that are absent from an existing file read as 0, not as the default: the steps are 0
    // here, not 10.
    QTest::newRow("short file") << File << QByteArray("1\n2") << 1 << 2 << 0.0 << 0 << none << none
                                << Logo {0, QString(), 1};
    QTest::newRow("empty file") << File << QByteArray() << 0 << 0 << 0.0 << 0 << none << none
                                << Logo {0, QString(), 1};
    QTest::newRow("carriage returns")
        << File << QByteArray("1\r\n3\r\n20\r\n7\r\n1 /l.bmp 2\r\n") << 1 << 3 << 20.0 << 7
        << Logo {1, "/l.bmp", 2} << Logo {1, "/l.bmp", 2} << Logo {1, "/l.bmp", 2};
    // A parameter that is no finite number counts as one that is not a number: k = 0.
    QTest::newRow("sigmoid parameter nan") << File << QByteArray("1\n3\nnan\n10\n0") << 1 << 3
                                           << 0.0 << 10 << none << none << Logo {0, QString(), 1};
    QTest::newRow("sigmoid parameter -inf") << File << QByteArray("1\n3\n-inf\n10\n0") << 1 << 3
                                            << 0.0 << 10 << none << none << Logo {0, QString(), 1};
    // A file that is there but cannot be read is not a missing file: it reads as an empty one,
    // so line 1 is 0 and the last data are not restored.
    QTest::newRow("a folder in its place")
        << Folder << QByteArray() << 0 << 0 << 0.0 << 0 << none << none << Logo {0, QString(), 1};
    // /dev/zero never comes to an end, so a reader that waited for the end of the data would hang
    // here.
    QTest::newRow("an endless device in its place")
        << Device << QByteArray() << 0 << 0 << 0.0 << 0 << none << none << Logo {0, QString(), 1};
    // The first 8 bytes are a valid file, yet everything must read as 0: content of 65,544 bytes
    // is refused as a whole, not cut to its valid start.
    QTest::newRow("longer than a settings file can be")
        << File << QByteArray("1\n1\n10\n0") + QByteArray(64 * 1024, ' ') << 0 << 0 << 0.0 << 0
        << none << none << Logo {0, QString(), 1};
}

void TestSettingsFile::readers()
{
    QFETCH(int, form);
    QFETCH(QByteArray, content);
    // For Missing nothing is created, which leaves the path empty in the new folder.
    if (form == File)
        writeFile(content);
    else if (form == Folder)
        QVERIFY(QDir().mkdir(settingsFilePath()));
    else if (form == Device)
        QVERIFY(QFile::link("/dev/zero", settingsFilePath()));

    QTEST(readLoadAtStart(), "loadAtStart");

    const PaceSetting pace = readPace();
    QTEST(pace.morphingType, "type");
    QTEST(pace.sigmoidParameter, "sigmoid");

    QTEST(readPreviewSteps(), "steps");

    auto asList = [](const LogoSetting &l) {
        return Logo {l.insertLogo, l.logoName, l.logoPosition};
    };
    QTEST(asList(readPreviewLogo()), "previewLogo");
    QTEST(asList(readSnapshotLogo()), "snapshotLogo");

    const Settings all = readSettings();
    QTEST(all.loadAtStart, "loadAtStart");
    QFETCH(int, type);
    QCOMPARE(all.morphingType, type);
    QFETCH(double, sigmoid);
    // The two readers differ when the type is not 3: readPace() gives 0 and readSettings() gives
    // 5. For the "sinusoidal" row the column holds 0.0, and 5.0 is expected here.
    QCOMPARE(all.sigmoidParameter, type == 3 ? sigmoid : 5.0);
    QTEST(all.previewSteps, "steps");
    // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
    QTEST((Logo {all.insertLogo, all.logoName, all.logoPosition}), "dialogLogo");
}

void TestSettingsFile::format_data()
{
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<QByteArray>("bytes");

    const QString logo = QDir::currentPath() + "/logo.bmp";
    Settings defaults;
    QTest::newRow("defaults") << defaults << QByteArray("1\n1\n10\n0");

    Settings sigmoid;
    sigmoid.morphingType = 3;
    sigmoid.sigmoidParameter = 12;
    sigmoid.loadAtStart = 0;
    sigmoid.previewSteps = 20;
    QTest::newRow("sigmoid moves the steps to line 4") << sigmoid << QByteArray("0\n3\n12\n20\n0");

    Settings withLogo;
    withLogo.morphingType = 2;
    withLogo.insertLogo = 1;
    withLogo.logoName = "existing.bmp";
    withLogo.logoPosition = 4;
    // The line with a logo ends in a newline; the bare 0 of the other rows does not.
    QTest::newRow("logo that exists") << withLogo << QByteArray("1\n2\n10\n1 existing.bmp 4\n");

    // Same settings but for the name: the flag is still 1, and the formatter must write 0 because
    // no such file exists.
    Settings missingLogo = withLogo;
    missingLogo.logoName = "missing.bmp";
    QTest::newRow("logo that does not exist") << missingLogo << QByteArray("1\n2\n10\n0");

    Settings unwanted = withLogo;
    unwanted.insertLogo = 0;
    QTest::newRow("logo not wanted") << unwanted << QByteArray("1\n2\n10\n0");
}

void TestSettingsFile::format()
{
    // Made here and not in format_data(), because init() switches to a new folder before each row.
    // The file stays empty: being there is enough for the logo to be kept.
    QFile logo("existing.bmp");
    QVERIFY(logo.open(QIODevice::WriteOnly));
    logo.close();
    QFETCH(Settings, settings);
    QTEST(formatSettings(settings), "bytes");
}

void TestSettingsFile::writtenFileReadsBack()
{
    Settings written;
    written.loadAtStart = 0;
    written.morphingType = 3;
    written.sigmoidParameter = 42;
    written.previewSteps = 7;
    QVERIFY(writeSettings(written));

    QFile file(settingsFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("0\n3\n42\n7\n0"));

    const Settings read = readSettings();
    QCOMPARE(read.loadAtStart, 0);
    QCOMPARE(read.morphingType, 3);
    QCOMPARE(read.sigmoidParameter, 42.0);
    QCOMPARE(read.previewSteps, 7);
    QCOMPARE(readPreviewSteps(), 7);
}

void TestSettingsFile::failedWriteIsReported()
{
    // The working directory vanishes under the program: nothing can be written there.
    QTemporaryDir gone;
    QVERIFY(QDir::setCurrent(gone.path()));
    QVERIFY(gone.remove());
    QVERIFY(!writeSettings(Settings()));
    // A path joined from an empty folder name would point at the root folder; nothing may land
    // there.
    QVERIFY(!QFile::exists("/settings.cfg"));
    // With the folder gone the file counts as missing, so the default 1 comes back.
    QCOMPARE(readLoadAtStart(), 1);
}

// A shared install: the folder takes no new file, but "settings.cfg" in it may be written. No
// temporary file can be made beside it, so it is written in place.
void TestSettingsFile::writableFileInReadOnlyFolder()
{
    // Must come before the folder loses its write permission, since the file is created here.
    writeFile("1\n1\n10\n0");
    // The permissions for others matter because the write below runs without root rights, perhaps
    // as a user who does not own the file.
    QVERIFY(QFile::setPermissions(settingsFilePath(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther
                                      | QFile::WriteOther));
    QVERIFY(QFile::setPermissions(
        dir->path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    Settings written;
    written.loadAtStart = 0;
    written.previewSteps = 7;
    // 0 stands for a write that succeeded, 1 further down for one that was refused.
    QCOMPARE(runWithoutRoot([&] { return writeSettings(written); }), 0);
    QCOMPARE(readPreviewSteps(), 7);
    QCOMPARE(readLoadAtStart(), 0);
    // Where the file does not exist yet, nothing can be written, and the writer says so.
    QVERIFY(QFile::remove(settingsFilePath()));
    QCOMPARE(runWithoutRoot([&] { return writeSettings(written); }), 1);
    // Gives the owner write access again before the temporary folder is cleared away.
    QVERIFY(
        QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Needs no display: only a QCoreApplication is created.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
