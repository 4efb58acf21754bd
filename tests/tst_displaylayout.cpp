#include "common/displaylayout.h"

#include <QtTest>

class TestDisplayLayout : public QObject
{
    Q_OBJECT

private slots:
    void scaleAndWindow_data();
    void scaleAndWindow();
    void desktopLimits();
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
    // The overshoot in pixels decides, not the ratio: the result is wider than the limit.
    QTest::newRow("overshoot in pixels")
        << QSize(300, 2000) << 100 << 1000 << true << 0.5 << QSize(150, 1000) << 304;
    QTest::newRow("equal overshoots go to the width")
        << QSize(562, 758) << 462 << 658 << true << 462.0 / 562 << QSize(462, 623) << 928;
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

void TestDisplayLayout::desktopLimits()
{
    QCOMPARE(largestUnscaledImage(QSize(1024, 768)), QSize(462, 658));
    QCOMPARE(largestUnscaledImage(QSize(1025, 768)), QSize(462, 658));
    QCOMPARE(centredPosition(QSize(1024, 768), QSize(550, 300)), QPoint(233, 209));
    QCOMPARE(centredPosition(QSize(1025, 769), QSize(550, 300)), QPoint(233, 209));
    // A window larger than the desktop goes to the left of it, as the integer rule says.
    QCOMPARE(centredPosition(QSize(800, 600), QSize(928, 300)), QPoint(-68, 125));
}

QTEST_GUILESS_MAIN(TestDisplayLayout)
#include "tst_displaylayout.moc"
