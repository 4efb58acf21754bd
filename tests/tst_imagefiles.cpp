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
    void rememberedFit_data();
    void rememberedFit();
    void cropKeepsOnlyItsPart_data();
    void cropKeepsOnlyItsPart();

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

void TestImageFiles::rememberedFit_data()
{
    QTest::addColumn<QSize>("fitted");
    QTest::addColumn<QSize>("partner");
    QTest::addColumn<bool>("usable");
    QTest::newRow("the partner's size") << QSize(256, 256) << QSize(256, 256) << true;
    QTest::newRow("another size") << QSize(60000, 3) << QSize(256, 256) << false;
    // Even where it is the partner's, a size beyond the memory is no fit to make again.
    QTest::newRow("huge") << QSize(65535, 65535) << QSize(65535, 65535) << false;
    QTest::newRow("no partner") << QSize(256, 256) << QSize() << false;
}

// A remembered size is only a number in lastData.dat: it is used again only for the partner it
// was made for, and only within the memory a picture may take.
void TestImageFiles::rememberedFit()
{
    QFETCH(QSize, fitted);
    QFETCH(QSize, partner);
    QTEST(rememberedFitUsable(fitted, partner, qint64(1) << 30), "usable");
}

void TestImageFiles::cropKeepsOnlyItsPart_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("size");
    QTest::newRow("1 x 8000 to a square") << QSize(1, 8000) << QSize(256, 256);
    QTest::newRow("8000 x 1 to a square") << QSize(8000, 1) << QSize(256, 256);
    QTest::newRow("tall, enlarged") << QSize(100, 1000) << QSize(200, 200);
    QTest::newRow("wide, reduced") << QSize(3000, 200) << QSize(160, 120);
}

// A crop scales only the part it keeps, yet gives the picture the whole scaled copy gave: the
// same centre, within the filters' rounding.
void TestImageFiles::cropKeepsOnlyItsPart()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, size);
    QImage image(picture, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) / 4) % 256));
    const QImage fitted = fitPicture(image, size, PictureFit::Crop);
    QCOMPARE(fitted.size(), size);
    const QSize cover = picture.scaled(size, Qt::KeepAspectRatioByExpanding);
    // The whole scaled copy, where it is small enough to make here.
    if (qint64(cover.width()) * cover.height() > 50'000'000) {
        // 1 x 8000 covers 256 x 2048000: the kept part is the picture's middle pixel.
        const QRgb middle = image.pixel(picture.width() / 2, picture.height() / 2);
        for (const QPoint at : {QPoint(128, 128), QPoint(10, 128), QPoint(128, 10)}) {
            const QRgb seen = fitted.pixel(at);
            QVERIFY2(std::abs(qRed(seen) - qRed(middle)) <= 8
                         && std::abs(qGreen(seen) - qGreen(middle)) <= 8,
                     qPrintable(QString::number(seen, 16) + " " + QString::number(middle, 16)));
        }
        return;
    }
    const QImage whole = image.scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QPoint offset((cover.width() - size.width()) / 2, (cover.height() - size.height()) / 2);
    int far = 0;
    for (int y = 2; y < size.height() - 2; ++y)
        for (int x = 2; x < size.width() - 2; ++x) {
            const QRgb a = fitted.pixel(x, y);
            const QRgb b = whole.pixel(x + offset.x(), y + offset.y());
            if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
                    + std::abs(qBlue(a) - qBlue(b))
                > 24)
                ++far;
        }
    QVERIFY2(far < size.width() * size.height() / 100, qPrintable(QString::number(far)));
}

QTEST_GUILESS_MAIN(TestImageFiles)
#include "tst_imagefiles.moc"
