#include "common/displaylayout.h"

#include <QtTest>

class TestDisplayLayout : public QObject
{
    Q_OBJECT

private slots:
    void scaleAndWindow_data();
    void scaleAndWindow();
    void windowFactor_data();
    void windowFactor();
    void desktopLimits();
    void previewFitsTheScreen_data();
    void previewFitsTheScreen();
};

void TestDisplayLayout::scaleAndWindow_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<int>("okWidth");
    QTest::addColumn<int>("okHeight");
    QTest::addColumn<bool>("isScaled");
    QTest::addColumn<double>("scala");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<int>("windowWidth");

    QTest::newRow("too wide: width fitted")
        << QSize(1000, 500) << 462 << 658 << true << 0.462 << QSize(462, 231) << 928;
    QTest::newRow("too tall: height fitted")
        << QSize(600, 900) << 462 << 658 << true << 658.0 / 900 << QSize(439, 658) << 882;
    // The tighter ratio decides, not the larger overshoot in pixels, which would leave the picture
    // 150 wide here.
    QTest::newRow("smaller overshoot, tighter ratio")
        << QSize(300, 2000) << 100 << 1000 << true << 1.0 / 3 << QSize(100, 667) << 204;
    QTest::newRow("larger overshoot, looser ratio")
        << QSize(4032, 3024) << 1900 << 980 << true << 980.0 / 3024 << QSize(1307, 980) << 2618;
    QTest::newRow("equal ratios go to the width")
        << QSize(924, 1316) << 462 << 658 << true << 0.5 << QSize(462, 658) << 928;
    QTest::newRow("exact fit is not scaled")
        << QSize(462, 658) << 462 << 658 << false << 1.0 << QSize(462, 658) << 928;
    QTest::newRow("narrow picture gets the narrowest window")
        << QSize(70, 40) << 462 << 658 << false << 1.0 << QSize(70, 40) << 150;
    QTest::newRow("2w + 4 equal to the narrowest")
        << QSize(73, 40) << 462 << 658 << false << 1.0 << QSize(73, 40) << 150;
    QTest::newRow("just above the narrowest")
        << QSize(74, 40) << 462 << 658 << false << 1.0 << QSize(74, 40) << 152;
}

void TestDisplayLayout::scaleAndWindow()
{
    QFETCH(QSize, image);
    QFETCH(int, okWidth);
    QFETCH(int, okHeight);
    QFETCH(bool, isScaled);
    QFETCH(double, scala);
    QFETCH(QSize, shown);

    const DisplayScale scale = chooseDisplayScale(image, okWidth, okHeight);
    QCOMPARE(scale.isScaled, isScaled);
    if (isScaled)
        QCOMPARE(scale.scala, scala);
    const QSize size = isScaled ? scaledImageSize(image, scale.scala) : image;
    QCOMPARE(size, shown);
    // The bars' height is added as it stands.
    QTEST(windowSizeForImage(size, isScaled, 45).width(), "windowWidth");
    QCOMPARE(windowSizeForImage(size, isScaled, 45).height(), shown.height() + 45);
}

// The main window's factor: the larger overshoot in pixels decides, as the design has it, unless
// the other side would then be beyond its share of the desktop (half its width for each picture,
// its height), where the smaller ratio decides.
void TestDisplayLayout::windowFactor_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<double>("scala"); // 1: not scaled
    QTest::addColumn<QSize>("shown");

    // The design's own example: OkImageWidth 100 and OkImageHeight 1000 (a 300 x 1110 desktop).
    QTest::newRow("design: 300 x 2000 gives 0.5")
        << QSize(300, 2000) << QSize(300, 1110) << 0.5 << QSize(150, 1000);
    QTest::newRow("design: exactly the limits is not scaled")
        << QSize(462, 658) << QSize(1024, 768) << 1.0 << QSize(462, 658);
    // Its window, 992 x 695, fits the desktop: the design's factor stays.
    QTest::newRow("600 x 800 on 1024 x 768")
        << QSize(600, 800) << QSize(1024, 768) << 658.0 / 800 << QSize(494, 658);
    QTest::newRow("wider by pixels")
        << QSize(1000, 500) << QSize(1024, 768) << 0.462 << QSize(462, 231);
    QTest::newRow("taller by pixels")
        << QSize(600, 900) << QSize(1024, 768) << 658.0 / 900 << QSize(439, 658);
    // The design's factor would show it 526 wide, beyond half the desktop: the width decides.
    QTest::newRow("beyond half the desktop")
        << QSize(1000, 1250) << QSize(1024, 768) << 0.462 << QSize(462, 578);
    QTest::newRow("phone photo, full HD")
        << QSize(4032, 3024) << QSize(1920, 1080) << 910.0 / 4032 << QSize(910, 683);
    QTest::newRow("panorama, laptop")
        << QSize(12000, 2000) << QSize(1366, 768) << 633.0 / 12000 << QSize(633, 106);
}

void TestDisplayLayout::windowFactor()
{
    QFETCH(QSize, image);
    QFETCH(QSize, desktop);
    QFETCH(double, scala);
    QFETCH(QSize, shown);
    const QSize ok = largestUnscaledImage(desktop);
    const DisplayScale scale = chooseWindowScale(image, ok.width(), ok.height());
    QCOMPARE(scale.isScaled, scala != 1.0);
    if (scale.isScaled)
        QCOMPARE(scale.scala, scala);
    const QSize size = scale.isScaled ? scaledImageSize(image, scale.scala) : image;
    QCOMPARE(size, shown);
    QVERIFY(size.width() <= desktop.width() / 2 && size.height() <= desktop.height());
}

void TestDisplayLayout::desktopLimits()
{
    QCOMPARE(largestUnscaledImage(QSize(1024, 768)), QSize(462, 658));
    QCOMPARE(largestUnscaledImage(QSize(1025, 768)), QSize(462, 658));
    QCOMPARE(centredPosition(QSize(1024, 768), QSize(550, 300)), QPoint(233, 209));
    QCOMPARE(centredPosition(QSize(1025, 769), QSize(550, 300)), QPoint(233, 209));
    // A window larger than the desktop goes to the left of it, as the integer rule says.
    QCOMPARE(centredPosition(QSize(800, 600), QSize(928, 300)), QPoint(-68, 125));
}

void TestDisplayLayout::previewFitsTheScreen_data()
{
    QTest::addColumn<QSize>("pair");
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<QSize>("shown");

    QTest::newRow("phone photo, full HD")
        << QSize(4032, 3024) << QSize(1920, 1080) << QSize(1307, 980);
    QTest::newRow("phone photo, laptop")
        << QSize(4032, 3024) << QSize(1366, 768) << QSize(891, 668);
    QTest::newRow("portrait photo, full HD")
        << QSize(3024, 4032) << QSize(1920, 1080) << QSize(735, 980);
    QTest::newRow("panorama, laptop") << QSize(12000, 2000) << QSize(1366, 768) << QSize(1346, 224);
    QTest::newRow("wider by pixels, taller by ratio")
        << QSize(2050, 1100) << QSize(1920, 1080) << QSize(1826, 980);
    QTest::newRow("small pair unchanged") << QSize(512, 512) << QSize(1366, 768) << QSize(512, 512);
    QTest::newRow("exactly the bounds")
        << QSize(1900, 980) << QSize(1920, 1080) << QSize(1900, 980);
}

// The preview shows its picture within desktop - 20 x desktop - 100, so that its window, 4 and
// 44 pixels larger, keeps its slider and buttons on the screen.
void TestDisplayLayout::previewFitsTheScreen()
{
    QFETCH(QSize, pair);
    QFETCH(QSize, desktop);
    const QSize bounds(desktop.width() - 20, desktop.height() - 100);
    const DisplayScale scale = chooseDisplayScale(pair, bounds.width(), bounds.height());
    const QSize shown = scale.isScaled ? scaledImageSize(pair, scale.scala) : pair;
    QTEST(shown, "shown");
    QVERIFY(shown.width() <= bounds.width() && shown.height() <= bounds.height());
    const QSize window = shown + QSize(4, 44);
    QVERIFY(window.width() <= desktop.width() && window.height() <= desktop.height());
}

QTEST_GUILESS_MAIN(TestDisplayLayout)
#include "tst_displaylayout.moc"
