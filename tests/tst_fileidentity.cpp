/*
 * Builds one temporary folder of files, copies and links, then checks sameFile over a table of
 * name pairs and findOverwrite over lists of outputs. The names are mostly relative, so the tests
 * depend on initTestCase having made that folder the working directory. Later tests create nothing
 * in it: rows about names not yet there rely on those names staying absent.
 */
#include "common/fileidentity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// Which names stand for one file: what decides whether an output would replace an input.
class TestFileIdentity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Leaves the temporary folder before the destructor of dir removes it, so the process does not
    // end up in a deleted directory.
    void cleanupTestCase() { QDir::setCurrent(QDir::tempPath()); }
    void sameFile_data();
    void sameFile();
    void firstOverwriteNamesBoth();

private:
    QTemporaryDir dir;
};

void TestFileIdentity::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(QDir().mkpath("pics/sub"));
    for (const char *name : {"pics/a.bmp", "pics/b.bmp"}) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name); // different bytes: a copy is not the same file either
    }
    QVERIFY(QFile::copy("pics/a.bmp", "pics/copy.bmp"));
    QVERIFY(QFile::link(dir.filePath("pics/a.bmp"), "pics/link.bmp"));
    // A relative link target is resolved from the link's own folder, so link.bmp here means
    // pics/link.bmp.
    QVERIFY(QFile::link("link.bmp", "pics/link-to-link.bmp"));
    QVERIFY(QFile::link(dir.filePath("pics"), "folder-link"));
    // QFile::link makes symbolic links, so the hard link needs the POSIX call. Neither name points
    // to the other; they share only the inode.
    QCOMPARE(::link("pics/a.bmp", "pics/hard.bmp"), 0);
    QVERIFY(QFile::link(dir.filePath("pics/absent.bmp"), "pics/dangling.bmp"));
}

void TestFileIdentity::sameFile_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    // %1 stands for the temporary folder, which is also the working directory.
    QTest::newRow("as typed") << "pics/a.bmp"
                              << "pics/a.bmp" << true;
    QTest::newRow("through ./") << "pics/a.bmp"
                                << "./pics/./a.bmp" << true;
    QTest::newRow("absolute") << "pics/a.bmp"
                              << "%1/pics/a.bmp" << true;
    QTest::newRow("through ..") << "pics/a.bmp"
                                << "pics/sub/../a.bmp" << true;
    QTest::newRow("symbolic link") << "pics/link.bmp"
                                   << "pics/a.bmp" << true;
    QTest::newRow("link to a link") << "pics/a.bmp"
                                    << "pics/link-to-link.bmp" << true;
    QTest::newRow("through a linked folder") << "folder-link/a.bmp"
                                             << "pics/a.bmp" << true;
    QTest::newRow("hard link") << "pics/hard.bmp"
                               << "pics/a.bmp" << true;
    QTest::newRow("another file") << "pics/a.bmp"
                                  << "pics/b.bmp" << false;
    QTest::newRow("a copy") << "pics/a.bmp"
                            << "pics/copy.bmp" << false;
    // folder-link leads to pics and sub/.. returns there, so both spellings end at pics/new.bmp
    // although no such file exists to compare.
    QTest::newRow("not yet there, two spellings") << "pics/new.bmp"
                                                  << "folder-link/sub/../new.bmp" << true;
    QTest::newRow("not yet there, in a folder not there") << "%1/pics/none/new.bmp"
                                                          << "pics/none/new.bmp" << true;
    QTest::newRow("two files not there") << "pics/new.bmp"
                                         << "pics/other.bmp" << false;
    QTest::newRow("a link to nothing and its target") << "pics/dangling.bmp"
                                                      << "pics/absent.bmp" << false;
    // Equal strings are not enough: an empty name stands for no file.
    QTest::newRow("empty names") << ""
                                 << "" << false;
}

void TestFileIdentity::sameFile()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    a.replace("%1", dir.path());
    b.replace("%1", dir.path());
    // The :: is needed because the test slot of the same name hides the free function. Both orders
    // are checked, as the answer must not depend on which name comes first.
    QCOMPARE(::sameFile(a, b), same);
    QCOMPARE(::sameFile(b, a), same);
}

void TestFileIdentity::firstOverwriteNamesBoth()
{
    const QList<InputFile> inputs {{"source picture", "pics/a.bmp"},
                                   {"destination picture", "pics/b.bmp"}};
    QVERIFY(!findOverwrite({"pics/new.bmp", "pics/copy.bmp"}, inputs));
    // The first output matches no input, the second is b.bmp, and the third leads to a.bmp.
    // Getting the second back shows that the order of outputs decides, even though a.bmp comes
    // first among the inputs.
    const std::optional<Overwrite> found
        = findOverwrite({"pics/new.bmp", "./pics/b.bmp", "pics/link.bmp"}, inputs);
    QVERIFY(found);
    // The output is reported as it was passed in, with its leading ./ kept.
    QCOMPARE(found->output, QString("./pics/b.bmp"));
    QCOMPARE(found->input.role, QString("destination picture"));
    QCOMPARE(found->input.path, QString("pics/b.bmp"));
}

QTEST_GUILESS_MAIN(TestFileIdentity)
#include "tst_fileidentity.moc"
