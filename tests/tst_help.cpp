/*
 * Drives the help window and the about dialog through the main window's own commands and compares
 * what their widgets show, their geometry and their lifetime with fixed values. openHelp() runs
 * the command and finds the new window by comparing the top-level widgets before and after it; the
 * tests then read that window's widgets directly. The document is looked up in the current
 * directory, so a test writes help.htm there or changes directory before it opens a window. The
 * about dialog is examined from a callback that has to be queued before the command runs.
 * cleanup() deletes the help windows still open, so none reaches the next test.
 */
#include "app/velantwindow.h"
#include "const/const.h"
#include "help/aboutwin.h"
#include "help/help.h"
#include "windowfixture.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextTable>
#include <QTimer>
#include <QtTest>

class TestHelp : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    // These tests hold the windows to the design's rectangles.
    void initTestCase() { useDesignMetrics(); }
    // QtTest runs init() and cleanup() around each test function, and around each data row of
    // layout() too.
    void init();
    void cleanup();

    void missingDocumentNamesFullPath();
    void documentIsReadFromWorkingDirectoryWhenWindowOpens();
    void helpWindowsAreIndependent();
    void layout_data();
    void layout();
    void aboutDialog();
    void repositoryDocument();
    void closingMainWindowEndsProgramWithHelpOpen();

private:
    // The help windows the main window opened and that are still there.
    static QList<help *> helpWindows()
    {
        // The object name is checked as well as the type, so a help window built under another
        // name is not counted. The list holds bare pointers, good only until the event loop next
        // deletes a window.
        QList<help *> found;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *h = qobject_cast<help *>(w); h && h->objectName() == "helpWin")
                found << h;
        return found;
    }
    // Runs "View help" and returns the window it opened.
    help *openHelp()
    {
        // When the command merely raises a window that is already open, nothing new turns up and
        // the result is null, so callers verify it before use.
        const QList<help *> before = helpWindows();
        window->viewHelp();
        for (help *h : helpWindows())
            if (!before.contains(h))
                return h;
        return nullptr;
    }
    // Plain text drops the markup and puts a line feed between blocks: a heading and a paragraph
    // read as "First\ncafé".
    static QString shown(help *window) { return window->win.textBrowser->toPlainText(); }
    void writeDocument(const QByteArray &html)
    {
        // WriteOnly truncates, so a second call replaces the document. The file is closed when the
        // function returns, before a window can read it.
        QFile file(QDir::current().filePath("help.htm"));
        // A failure here returns from this helper only; the calling test is marked as failed but
        // runs on.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(html);
    }
};

void TestHelp::init()
{
    start(false);
}

void TestHelp::cleanup()
{
    // Help windows have no parent widget, so deleting the main window would not delete them. A
    // test that stops at a failed check leaves its window for this line.
    qDeleteAll(helpWindows());
    finish();
}

// No document is written first: the window has to open all the same and carry the message as its
// text.
void TestHelp::missingDocumentNamesFullPath()
{
    help *opened = openHelp();
    QVERIFY(opened);
    QVERIFY(opened->isVisible());
    QCOMPARE(shown(opened), "Cannot find file: '" + dir->path() + "/help.htm'");
}

void TestHelp::documentIsReadFromWorkingDirectoryWhenWindowOpens()
{
    // Each window shows the document as it is when it opens; the next opens once it is closed.
    const auto closed = [this](help *h) {
        // The pointer turns null when the window is deleted, not when it is hidden. Deletion needs
        // the event loop, which qWaitFor runs. Opening help before that could raise the old window
        // with the old text.
        QPointer<help> gone = h;
        h->close();
        return QTest::qWaitFor([&] { return gone.isNull(); }) && helpWindows().isEmpty();
    };
    // The bytes c3 a9 are é in UTF-8 and the document declares no charset, so the comparison holds
    // only if the file is decoded as UTF-8.
    writeDocument("<html><body><h1>First</h1><p>caf\xc3\xa9</p></body></html>");
    help *first = openHelp();
    QVERIFY(first);
    QCOMPARE(shown(first), QString::fromUtf8("First\ncaf\xc3\xa9"));
    // Rich text: the heading is a heading, not the tags as letters.
    QCOMPARE(first->win.textBrowser->document()->firstBlock().blockFormat().headingLevel(), 1);
    QVERIFY(closed(first));
    writeDocument("<html><body><h1>Second</h1></body></html>");
    help *second = openHelp();
    QVERIFY(second);
    QCOMPARE(shown(second), QString("Second"));
    QVERIFY(closed(second));
    // Another working directory, without the document.
    QTemporaryDir elsewhere;
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    help *third = openHelp();
    QVERIFY(third);
    // The message names the directory current at this moment, not the one in which the test
    // started.
    QCOMPARE(shown(third), "Cannot find file: '" + elsewhere.path() + "/help.htm'");
}

void TestHelp::helpWindowsAreIndependent()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    help *opened = openHelp();
    QVERIFY(opened);
    // F1 again raises the window that is open rather than opening another.
    window->viewHelp();
    QCOMPARE(helpWindows(), QList<help *> {opened});
    for (help *h : {opened}) {
        QVERIFY(h->isVisible());
        QVERIFY(h->isWindow());
        QVERIFY(!h->parentWidget());
        QVERIFY(!h->isModal());
        QCOMPARE(h->windowTitle(), QString("Velant: help"));
        QVERIFY(!h->windowIcon().isNull());
        QCOMPARE(h->size(), QSize(450, 400));
        QVERIFY(h->win.closeButton->isDefault());
        QCOMPARE(h->win.closeButton->text(), QString("&Close"));
    }
    // With nothing modal, the main window stays usable while help is open.
    QVERIFY(!QApplication::activeModalWidget());

    // Escape closes it like "Close", and the next F1 opens a new one.
    QPointer<help> first = opened;
    QVERIFY(QTest::qWaitForWindowExposed(opened));
    QTest::keyClick(opened, Qt::Key_Escape);
    // The deletion comes in a later pass of the event loop, so the condition is polled instead of
    // checked once.
    QTRY_VERIFY(first.isNull());
    help *again = openHelp();
    QVERIFY(again);
    again->win.closeButton->click();
    QTRY_VERIFY(helpWindows().isEmpty());
}

void TestHelp::closingMainWindowEndsProgramWithHelpOpen()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    help *opened = openHelp();
    QVERIFY(opened);
    QVERIFY(QTest::qWaitForWindowExposed(opened));

    // As in the running program: the event loop ends when the main window is closed.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    // A zero timer fires once exec() is running. Closing the window before that would ask a loop
    // to quit that had not started.
    QTimer::singleShot(0, window.get(), &QWidget::close);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Should the open help window keep the program alive, the loop ends after 10 seconds with 1,
    // and the comparison with 0 fails instead of hanging.
    connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    watchdog.start(10000);
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(lastClosed.size(), 1);
}

// The rows follow one rule: the text takes the full width and the height less 35, and the button
// sits at width - 80, height - 30. For 450 x 400 that is 450 x 365 and (370, 370), which leaves
// the 70 x 25 button 10 pixels at the right and 5 below.
void TestHelp::layout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("text");
    QTest::addColumn<QPoint>("button");

    QTest::newRow("initial 450 x 400")
        << QSize(450, 400) << QRect(0, 0, 450, 365) << QPoint(370, 370);
    QTest::newRow("wider and lower")
        << QSize(700, 300) << QRect(0, 0, 700, 265) << QPoint(620, 270);
    QTest::newRow("small") << QSize(120, 60) << QRect(0, 0, 120, 25) << QPoint(40, 30);
}

void TestHelp::layout()
{
    help window(nullptr, "helpWin", Qt::Window);
    // Until the window is first shown, the rectangles it was built with.
    QCOMPARE(window.win.textBrowser->geometry(), QRect(0, 0, 460, 210));
    QCOMPARE(window.win.closeButton->geometry(), QRect(380, 220, 70, 25));

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QFETCH(QSize, size);
    window.resize(size);
    // The window system may apply a resize late, so the size is awaited before the children are
    // measured.
    QTRY_COMPARE(window.size(), size);
    QTEST(window.win.textBrowser->geometry(), "text");
    QTEST(window.win.closeButton->pos(), "button");
    QCOMPARE(window.win.closeButton->size(), QSize(70, 25));
}

void TestHelp::aboutDialog()
{
    // Set only after the last check in the callback, so a dialog that never came or a check that
    // failed leaves it false.
    bool checked = false;
    prompts->dialogAnswers.push_back([&](QDialog &dialog) {
        auto *about = qobject_cast<aboutWin *>(&dialog);
        if (!about)
            return int(QDialog::Rejected);
        about->show();
        if (!QTest::qWaitForWindowExposed(about))
            return int(QDialog::Rejected);
        // The check macros return without a value, which a callback returning int does not allow.
        // In this inner lambda a failed check ends the checks alone, and the close button below is
        // still clicked.
        [&] {
            QCOMPARE(about->objectName(), QString("aboutWin"));
            QCOMPARE(about->parentWidget(), window.get());
            QVERIFY(about->isModal());
            QCOMPARE(about->windowTitle(), QString("About Velant"));
            QVERIFY(!about->windowIcon().isNull());
            QCOMPARE(about->size(), QSize(490, 180));
            // Equal minimum and maximum sizes mean that the dialog cannot be resized.
            QCOMPARE(about->minimumSize(), QSize(490, 180));
            QCOMPARE(about->maximumSize(), QSize(490, 180));
            QVERIFY(!(about->windowFlags()
                      & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

            const auto &w = about->win;
            QCOMPARE(w.textView->geometry(), QRect(10, 10, 390, 160));
            QCOMPARE(w.closeButton->geometry(), QRect(410, 145, 70, 25));
            QCOMPARE(w.logoLabel->geometry(), QRect(418, 10, 54, 54));
            QCOMPARE(w.textView->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(w.textView->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(w.closeButton->text(), QString("&Close"));
            QVERIFY(w.closeButton->isDefault());

            // One table of eight centred rows, two of them empty, the version last.
            QTextDocument *doc = w.textView->document();
            QTextTable *table = nullptr;
            // currentTable() is null outside a table, so the loop stops at the first block that
            // lies in one.
            for (QTextBlock b = doc->begin(); b.isValid() && !table; b = b.next())
                table = QTextCursor(b).currentTable();
            QVERIFY(table);
            QCOMPARE(table->rows(), 8);
            QCOMPARE(table->columns(), 1);
            QStringList rows;
            for (int r = 0; r < 8; ++r) {
                const QTextTableCell cell = table->cellAt(r, 0);
                rows << QTextCursor(cell.firstCursorPosition()).block().text();
                // The mask leaves out the other alignment flags, which may be set along with the
                // horizontal one.
                QCOMPARE(cell.firstCursorPosition().blockFormat().alignment() & Qt::AlignHCenter,
                         Qt::AlignHCenter);
            }
            QVERIFY(!rows[0].isEmpty());
            QVERIFY(rows[3].isEmpty());
            QVERIFY(rows[6].isEmpty());
            QCOMPARE(rows[7], QString("2003/05 - Ver. 1.0"));

            // The emblem, centred on dark blue inside a raised box.
            const QImage shot = w.logoLabel->grab().toImage();
            QCOMPARE(shot.pixelColor(4, 4), QColor(Qt::darkBlue));
            // The middle of the 54 x 54 label, (27, 27), must show the icon's pixel (20, 20). The
            // icon then starts at (7, 7), as centring a 40 x 40 picture gives.
            QCOMPARE(shot.pixelColor(27, 27),
                     QPixmap(ORVIK_ICON_DATA).toImage().pixelColor(20, 20));
            QCOMPARE(w.logoLabel->frameShape(), QFrame::Box);
            QCOMPARE(w.logoLabel->frameShadow(), QFrame::Raised);
            checked = true;
        }();
        about->win.closeButton->click();
        return about->result();
    });
    window->viewAbout();
    QVERIFY(checked);
    // The queued answer was used up.
    QVERIFY(prompts->dialogAnswers.empty());
}

void TestHelp::repositoryDocument()
{
    QVERIFY(QDir::setCurrent(VELANT_DATA_DIR));
    help *opened = openHelp();
    QVERIFY(opened);
    QTextDocument *doc = opened->win.textBrowser->document();
    QVERIFY(!doc->toPlainText().startsWith("Cannot find file"));
    QVERIFY(!doc->metaInformation(QTextDocument::DocumentTitle).isEmpty());

    // Every link of the document leads to a place inside it.
    QStringList targets, anchors;
    // All anchors are gathered before any target is looked up, as a link may point further down
    // the document. Links are counted by text fragment, so one with mixed formatting counts more
    // than once.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.anchorHref().isEmpty())
                targets << format.anchorHref();
            anchors << format.anchorNames();
        }
    }
    // Without links the loop below would pass with nothing checked.
    QVERIFY(targets.size() > 5);
    for (const QString &target : targets) {
        QVERIFY2(target.startsWith('#'), qPrintable(target));
        // The anchor's name has no hash sign: "#top" is looked up as "top".
        QVERIFY2(anchors.contains(target.mid(1)), qPrintable(target));
    }
}

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
