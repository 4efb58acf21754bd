#include "common/imagefiles.h"

#include <QTemporaryDir>
#include <QtTest>

class TestImageFiles : public QObject
{
    Q_OBJECT

private slots:
    void picturesOverTheToolkitsLimit();
    void loadsAndConvertsDepth_data();
    void loadsAndConvertsDepth();
    void failedLoadKeepsImage();
    void refusalsComeFromTheHeader();

private:
    QTemporaryDir dir;
};

// A small picture with distinct colours, in the format under test.
static QImage pattern(QImage::Format format)
{
    QImage image(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    image.setPixel(3, 2, qRgb(200, 30, 60));
    if (format == QImage::Format_Mono)
        image.setPixel(3, 2, qRgb(0, 0, 0));
    return image.convertToFormat(format);
}

void TestImageFiles::loadsAndConvertsDepth_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QByteArray>("fileFormat");

    QTest::newRow("1-bit BMP") << QImage::Format_Mono << QByteArray("BMP");
    QTest::newRow("8-bit BMP with colour table") << QImage::Format_Indexed8 << QByteArray("BMP");
    QTest::newRow("24-bit BMP") << QImage::Format_RGB888 << QByteArray("BMP");
    QTest::newRow("grey PNG") << QImage::Format_Grayscale8 << QByteArray("PNG");
    QTest::newRow("16-bit PNG") << QImage::Format_RGBX64 << QByteArray("PNG");
}

void TestImageFiles::loadsAndConvertsDepth()
{
    QFETCH(QImage::Format, format);
    QFETCH(QByteArray, fileFormat);
    const QImage original = pattern(format);
    const QString path = dir.filePath(QString("picture.") + fileFormat.toLower());
    QVERIFY(original.save(path, fileFormat.constData()));

    QImage loaded;
    QVERIFY(loadPicture(path, loaded));
    QCOMPARE(loaded.depth(), 32);
    QCOMPARE(loaded.size(), original.size());
    for (int y = 0; y < loaded.height(); ++y)
        for (int x = 0; x < loaded.width(); ++x)
            QCOMPARE(QColor(loaded.pixel(x, y)), QColor(original.pixel(x, y)));
}

void TestImageFiles::failedLoadKeepsImage()
{
    const QImage before = pattern(QImage::Format_RGB32);
    QImage image = before;
    QVERIFY(!loadPicture(dir.filePath("absent.bmp"), image));
    QVERIFY(!loadPicture(QString(), image));

    QFile junk(dir.filePath("junk.bmp"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("BM this is not a picture at all");
    junk.close();
    QVERIFY(!loadPicture(junk.fileName(), image));
    QCOMPARE(image, before);
}

// 8000 x 6000 takes 192 MB decoded, over the toolkit's default of 128: it loads where the memory
// allows, and is refused as too large, not as unreadable, where it does not.
void TestImageFiles::picturesOverTheToolkitsLimit()
{
    const QString path = dir.filePath("large.png");
    {
        QImage large(8000, 6000, QImage::Format_RGB32);
        large.fill(qRgb(10, 20, 30));
        QVERIFY(large.save(path, "PNG", 0));
    }
    QImage picture(1, 1, QImage::Format_RGB32);
    QCOMPARE(loadPictureWithin(path, picture, qint64(400) << 20), PictureLoad::TooLarge);
    QCOMPARE(picture.size(), QSize(1, 1));
    QVERIFY(loadPicture(path, picture));
    QCOMPARE(picture.size(), QSize(8000, 6000));
    QCOMPARE(picture.pixel(7999, 5999), qRgb(10, 20, 30));
}

// What the header says decides before anything is decoded: a picture too large is refused with
// its size, whatever its pixel data holds (the test file holds one row of a million by a
// million), and a file no reader takes is told apart from it.
void TestImageFiles::refusalsComeFromTheHeader()
{
    const QString huge = QFINDTESTDATA("data/huge.png");
    QSize size;
    QCOMPARE(checkPictureWithin(huge, size, qint64(1) << 30), PictureLoad::TooLarge);
    QCOMPARE(size, QSize(1000000, 1000000));
    QImage image = pattern(QImage::Format_RGB32);
    const QImage before = image;
    size = QSize();
    QCOMPARE(loadPictureWithin(huge, image, qint64(1) << 30, &size), PictureLoad::TooLarge);
    QCOMPARE(size, QSize(1000000, 1000000));
    QCOMPARE(image, before);
    QCOMPARE(pictureProblem(PictureLoad::TooLarge, size),
             QString("is 1000000 x 1000000 pixels, too large for the memory available"));

    QFile junk(dir.filePath("junk.png"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    QCOMPARE(checkPictureWithin(junk.fileName(), size, qint64(1) << 30), PictureLoad::Unreadable);
    QVERIFY(!size.isValid());
    QCOMPARE(pictureProblem(PictureLoad::Unreadable, size), QString("cannot be read as a picture"));

    const QString small = dir.filePath("small.bmp");
    QVERIFY(pattern(QImage::Format_RGB888).save(small, "BMP"));
    QCOMPARE(checkPictureWithin(small, size, qint64(1) << 30), PictureLoad::Loaded);
    QCOMPARE(size, QSize(7, 5));
}

QTEST_GUILESS_MAIN(TestImageFiles)
#include "tst_imagefiles.moc"
