/*
 * Drives the AVI progress dialog first by hand, then through a real BMPtoAVI run. begin() makes
 * the dialog, setValue() moves its bar, and a click on its one button turns wasAborted() to true,
 * which the writer takes as the order to stop. The second test needs the event loop to run inside
 * CreateAVI(), since its click comes from a timer.
 */
#include "output/aviprogressdialog.h"

#include <QImage>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestAviProgressDialog : public QObject
{
    Q_OBJECT

private slots:
    void window();
    void abortStopsTheWriter();
};

// Gives null unless the dialog has exactly one button, so a second button fails the caller's check
// just as a missing one does.
static QPushButton *abortButton(QProgressDialog *dialog)
{
    const auto buttons = dialog->findChildren<QPushButton *>();
    return buttons.size() == 1 ? buttons.first() : nullptr;
}

void TestAviProgressDialog::window()
{
    AviProgressDialog progress;
    // Before begin() there is no dialog, and wasAborted() must still answer, with false.
    QVERIFY(!progress.dialog());
    QVERIFY(!progress.wasAborted());
    progress.begin(9);
    QProgressDialog *dialog = progress.dialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->objectName(), "progress");
    QCOMPARE(dialog->windowTitle(), "Velant: creating animation");
    QCOMPARE(dialog->labelText(), "Please wait...");
    QCOMPARE(dialog->minimum(), 0);
    QCOMPARE(dialog->maximum(), 9);
    QVERIFY(dialog->isModal());
    QVERIFY(!dialog->parentWidget());
    QVERIFY(!dialog->windowIcon().isNull());
    const Qt::WindowFlags flags = dialog->windowFlags();
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    // The hint joins the minimize and maximize bits, so either one alone fails this.
    QVERIFY(!(flags & Qt::WindowMinMaxButtonsHint));
    QPushButton *abort = abortButton(dialog);
    QVERIFY(abort);
    QCOMPARE(abort->text(), "Abort");

    progress.setValue(3);
    QCOMPARE(dialog->value(), 3);
    QVERIFY(!progress.wasAborted());
    abort->click();
    QVERIFY(progress.wasAborted());
}

void TestAviProgressDialog::abortStopsTheWriter()
{
    QTemporaryDir dir;
    for (int i = 2; i <= 4; ++i) {
        QImage image(8, 4, QImage::Format_RGB888);
        image.fill(Qt::red);
        QVERIFY(
            image.save(dir.filePath(QString("clip-num%1.bmp").arg(i, 4, 10, QChar('0'))), "BMP"));
    }
    const QString movie = dir.filePath("movie.avi");
    BMPtoAVI writer;
    writer.BMPPath(QFile::encodeName(dir.path()).constData());
    writer.BMPFilename("clip-num.bmp");
    writer.AVIFilename(QFile::encodeName(movie).constData());
    writer.StartNumber(2);
    writer.EndNumber(4);
    writer.lengthNumber(4);
    AviProgressDialog progress;
    writer.setProgress(&progress);

    // The click is queued now and delivered while the writer lets events through.
    bool clicked = false;
    QTimer::singleShot(0, this, [&] {
        if (QPushButton *abort = progress.dialog() ? abortButton(progress.dialog()) : nullptr) {
            abort->click();
            clicked = true;
        }
    });
    // The result is the number of the image at which the writer stopped: 2, the first of this
    // series.
    QCOMPARE(writer.CreateAVI(), 2);
    QVERIFY(clicked);
    QVERIFY(!QFile::exists(movie));

    // Without a click the same series is written completely.
    AviProgressDialog quiet;
    writer.setProgress(&quiet);
    QCOMPARE(writer.CreateAVI(), 0);
    QVERIFY(QFile::exists(movie));
}

QTEST_MAIN(TestAviProgressDialog)
#include "tst_aviprogressdialog.moc"
