/*
 * Checks how a start is decided: what the command line asks for, which folder the settings and
 * data go to, and which copy of the help text is read. init() gives each row a new temporary
 * folder and makes it the working directory, so relative names land there. The folder set with
 * setOwnFilesFolder() is state of the whole process, which cleanup() empties again. The tables
 * pass their rows by column name to the test they are named after. Checks of denied access run
 * through runWithoutRoot(), whose status is compared with 0.
 */
#include "app/commandline.h"
#include "common/workingdir.h"
#include "help/helpdocument.h"
#include "mesh/lastdata.h"
#include "settings/settingsfile.h"
#include "withoutroot.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// How the program starts: its command line, and the folder it keeps its files in, the working
// directory from a terminal or its own under the user's data folder from the menu.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls these two around each row of a table, not just around each function: the eight
    // rows of userDataFolder_data() get eight folders.
    void init();
    void cleanup();

    void commandLine_data();
    void commandLine();
    void programAnswersWithoutDisplay();
    void programRefusesUnknownArgument();
    void userDataFolder_data();
    void userDataFolder();
    void folderIsMadeForTheUserOnly();
    void folderThatCannotBeMade();
    void ownFolderHoldsTheFiles();
    void helpFallsBackToInstalledCopy();

private:
    // Usable only after init(), as dir is null before it. The name must be relative; filePath()
    // answers an absolute one with an empty string. The file need not exist.
    QString path(const QString &name) const { return dir->filePath(name); }
    // Replaces whatever the file held, since WriteOnly truncates it. The folder must exist
    // already. The file is closed when `out` goes out of scope, so the caller can read it at once.
    static void write(const QString &file, const QByteArray &bytes)
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // Held by pointer so that init() can exchange it; destroying a QTemporaryDir removes the
    // folder and what is in it.
    std::unique_ptr<QTemporaryDir> dir;
};

void TestStartup::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    QVERIFY(QDir::setCurrent(dir->path()));
}

void TestStartup::cleanup()
{
    // Left set, this would send the next test's settings into a folder that is about to be
    // deleted.
    setOwnFilesFolder(QString());
    // Step out of the temporary folder before it is removed, or the process would stand in a
    // directory that no longer exists.
    QDir::setCurrent(QDir::tempPath());
}

void TestStartup::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<QString>("mistake");

    using A = CommandLine::Action;
    // `mistake` stays empty unless the action is Mistake, so each row also checks that no message
    // is left over.
    QTest::newRow("nothing") << QStringList() << A::Run << false << QString();
    QTest::newRow("menu") << QStringList {"--from-menu"} << A::Run << true << QString();
    QTest::newRow("menu twice") << QStringList {"--from-menu", "--from-menu"} << A::Run << true
                                << QString();
    QTest::newRow("help") << QStringList {"--help"} << A::Help << false << QString();
    QTest::newRow("short help") << QStringList {"-h"} << A::Help << false << QString();
    QTest::newRow("version") << QStringList {"--version"} << A::Version << false << QString();
    // Before the toolkit has taken its options, they stand beside ours.
    QTest::newRow("help among toolkit options")
        << QStringList {"-display", ":3", "--help"} << A::Help << false << QString();
    QTest::newRow("help wins over version")
        << QStringList {"--version", "--help"} << A::Help << false << QString();
    // The request for the version wins over the unknown option before it, and the message about
    // that option is dropped.
    QTest::newRow("version after a mistake")
        << QStringList {"--bogus", "--version"} << A::Version << false << QString();
    // What was read before the mistake is kept: --from-menu comes first, so fromMenu is true
    // although the line is refused.
    QTest::newRow("unknown option") << QStringList {"--from-menu", "--bogus"} << A::Mistake << true
                                    << "unknown option '--bogus'";
    // An option without a value is compared as a whole word, so "--from-menu=yes" is unknown, is
    // quoted in full, and leaves fromMenu false.
    QTest::newRow("option glued to a value") << QStringList {"--from-menu=yes"} << A::Mistake
                                             << false << "unknown option '--from-menu=yes'";
    QTest::newRow("a picture") << QStringList {"face.bmp"} << A::Mistake << false
                               << "Velant opens its pictures from its File menu, not 'face.bmp'";
}

void TestStartup::commandLine()
{
    QFETCH(QStringList, arguments);
    // The program's name comes first, as in argv. The row "nothing" passes it alone and expects
    // Run, so it must not be taken for an argument.
    const CommandLine line = parseCommandLine(QStringList {"velant"} + arguments);
    QTEST(line.action, "action");
    QTEST(line.fromMenu, "fromMenu");
    QTEST(line.mistake, "mistake");
}

// Without these three variables there is neither a display nor a platform plugin chosen to do
// without one. An exit code of 0 and an empty standard error then show that both options are
// answered before a display is needed.
void TestStartup::programAnswersWithoutDisplay()
{
    for (const QString option : {"--help", "--version"}) {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        program.setProcessEnvironment(environment);
        program.start(VELANT_PROGRAM, {option});
        QVERIFY(program.waitForFinished(30000));
        // Asked before the exit code, which means something only after a normal exit.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(program.readAllStandardError(), QByteArray());
        const QByteArray out = program.readAllStandardOutput();
        // The macro is a string literal joined at compile time. The help is compared with the
        // function the test links itself, so its text is not repeated here.
        if (option == "--version")
            QCOMPARE(out, QByteArray("velant " VELANT_VERSION "\n"));
        else
            QCOMPARE(out, commandLineHelp().toUtf8());
    }
}

void TestStartup::programRefusesUnknownArgument()
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen plugin lets the program start on a machine without a display, so that a
    // missing display cannot be the cause of the failure.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(VELANT_PROGRAM, {"--from-menu", "--bogus"});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 2);
    // The toolkit may have had its say before.
    const QByteArray err = program.readAllStandardError();
    // The line must be the last one and whole: either it follows a line break or it is all there
    // is.
    QVERIFY2(err.endsWith("\nvelant: unknown option '--bogus' (try 'velant --help')\n")
                 || err == "velant: unknown option '--bogus' (try 'velant --help')\n",
             err.constData());
}

// An absolute data home wins, then an absolute home with /.local/share added; with neither, the
// result is empty. An empty column stands for an unset variable.
void TestStartup::userDataFolder_data()
{
    QTest::addColumn<QString>("xdgDataHome");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("folder");

    QTest::newRow("data home set") << "/data/u"
                                   << "/home/u"
                                   << "/data/u/velant";
    QTest::newRow("data home unset") << ""
                                     << "/home/u"
                                     << "/home/u/.local/share/velant";
    QTest::newRow("data home relative") << "data"
                                        << "/home/u"
                                        << "/home/u/.local/share/velant";
    QTest::newRow("trailing slashes") << "/data/u/"
                                      << "/home/u/"
                                      << "/data/u/velant";
    QTest::newRow("home with slash") << ""
                                     << "/home/u/"
                                     << "/home/u/.local/share/velant";
    QTest::newRow("no home") << ""
                             << ""
                             << "";
    QTest::newRow("relative home") << ""
                                   << "home/u"
                                   << "";
    QTest::newRow("data home without home") << "/data/u"
                                            << ""
                                            << "/data/u/velant";
}

void TestStartup::userDataFolder()
{
    QFETCH(QString, xdgDataHome);
    QFETCH(QString, home);
    // The leading :: picks the program's function; without it the name would mean this test's own
    // slot.
    QTEST(::userDataFolder(xdgDataHome, home), "folder");
}

void TestStartup::folderIsMadeForTheUserOnly()
{
    // Not even "home" exists yet, so the whole chain of parents has to be made.
    const QString folder = path("home/.local/share/velant");
    QString reason;
    QVERIFY2(makeOwnFilesFolder(folder, &reason), qPrintable(reason));
    QVERIFY(QFileInfo(folder).isDir());
    struct stat status;
    QCOMPARE(stat(QFile::encodeName(folder).constData(), &status), 0);
    // The mask drops the file type and keeps the nine permission bits; 0700 leaves group and
    // others nothing, whatever the umask.
    QCOMPARE(status.st_mode & 0777, 0700u);
    // At the next start it is there already, with whatever the user keeps in it.
    write(folder + "/settings.cfg", "0");
    QVERIFY(makeOwnFilesFolder(folder, &reason));
    QVERIFY(QFile::exists(folder + "/settings.cfg"));
}

// Three obstacles: the path is a file, its parent is a file, and its parent may not be written to.
// Only the first and last have their wording checked.
void TestStartup::folderThatCannotBeMade()
{
    write(path("file"), "x");
    QString reason;
    QVERIFY(!makeOwnFilesFolder(path("file"), &reason));
    QCOMPARE(reason, QString("it is not a folder"));
    QVERIFY(!makeOwnFilesFolder(path("file/velant"), &reason));
    QVERIFY(!reason.isEmpty());

    const QString locked = path("locked");
    QVERIFY(QDir().mkdir(locked));
    QVERIFY(QFile::setPermissions(locked,
                                  QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadOther | QFileDevice::ExeOther));
    // A temporary folder is open to its owner alone. Another user must be able to pass through it,
    // or the refusal would come from here and not from `locked`.
    QVERIFY(QFile::setPermissions(dir->path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                      | QFileDevice::ExeOther));
    const QString inside = locked + "/share/velant";
    const int status = runWithoutRoot([&] {
        QString why;
        return !makeOwnFilesFolder(inside, &why) && why == "Permission denied";
    });
    // Given back before the checks, which may return early, so that cleaning up is not hindered.
    QFile::setPermissions(locked,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(status, 0);
    QVERIFY(!QFileInfo::exists(inside));
}

void TestStartup::ownFolderHoldsTheFiles()
{
    const QString own = path("own");
    QVERIFY(QDir().mkdir(own));
    setOwnFilesFolder(own);
    QCOMPARE(ownFilesFolder(), own);

    Settings settings;
    settings.previewSteps = 33;
    QVERIFY(writeSettings(settings));
    LastData last;
    last.srcName = path("a.bmp");
    last.dstName = path("b.bmp");
    last.mesh.v = 4;
    last.mesh.h = 3;
    QVERIFY(writeLastData(last));
    QCOMPARE(settingsFilePath(), own + "/settings.cfg");
    QCOMPARE(lastDataFilePath(), own + "/lastData.dat");
    // The list comes sorted by name and must hold just these two, so a stray temporary file would
    // fail it too.
    QCOMPARE(QDir(own).entryList(QDir::Files), QStringList({"lastData.dat", "settings.cfg"}));
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList());

    // Read back from there, whatever the working directory holds.
    write(path("settings.cfg"), "1\n1\n7\n0");
    QCOMPARE(readPreviewSteps(), 33);
    LastData read;
    QVERIFY(readLastData(read));
    QCOMPARE(read.srcName, last.srcName);
    QCOMPARE(read.mesh.v, 4);

    // Without a folder of its own, the working directory again.
    setOwnFilesFolder(QString());
    // The third line of the file written above is 7, the value the next check reads once the
    // folder is unset.
    QCOMPARE(settingsFilePath(), dir->path() + "/settings.cfg");
    QCOMPARE(readPreviewSteps(), 7);
    QVERIFY(!readLastData(read));
}

// The user's own copy goes before the installed one. The three stages add one file at a time, so
// each result can come only from the file just written.
void TestStartup::helpFallsBackToInstalledCopy()
{
    const QString own = path("own");
    const QString installed = path("share/velant/help.htm");
    QVERIFY(QDir().mkpath(own));
    QVERIFY(QDir().mkpath(path("share/velant")));
    setOwnFilesFolder(own);

    // Neither: the message names the copy the user can put in place.
    HelpDocument document = readHelpDocument(installed);
    QVERIFY(!document.found);
    QCOMPARE(document.text, "Cannot find file: '" + own + "/help.htm'");

    write(installed, "<p>installed</p>");
    document = readHelpDocument(installed);
    QVERIFY(document.found);
    QCOMPARE(document.text, QString("<p>installed</p>"));

    write(own + "/help.htm", "<p>own</p>");
    document = readHelpDocument(installed);
    QVERIFY(document.found);
    QCOMPARE(document.text, QString("<p>own</p>"));

    // An installed copy that cannot be read is as good as none.
    QFile::remove(own + "/help.htm");
    QVERIFY(QFile::setPermissions(dir->path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                      | QFileDevice::ExeOther));
    // The file still exists but its owner may not read it, which separates "cannot be read" from
    // "is missing". Root could read it all the same, hence runWithoutRoot().
    QVERIFY(QFile::setPermissions(installed, QFileDevice::WriteOwner));
    const int status = runWithoutRoot([&] { return !readHelpDocument(installed).found; });
    QFile::setPermissions(installed, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(status, 0);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
