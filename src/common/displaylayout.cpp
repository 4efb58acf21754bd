#include "displaylayout.h"

#include "const/const.h"

#include <QtMath>

QSize largestUnscaledImage(const QSize &desktop)
{
    return QSize(desktop.width() / 2 - JUST_OCCUPED_WIDTH, desktop.height() - JUST_OCCUPED_HEIGHT);
}

DisplayScale chooseDisplayScale(const QSize &image, int okImageWidth, int okImageHeight)
{
    DisplayScale result;
    const int w = image.width();
    const int h = image.height();
    if (w <= okImageWidth && h <= okImageHeight)
        return result;
    result.isScaled = true;
    const double byWidth = double(okImageWidth) / w;
    const double byHeight = double(okImageHeight) / h;
    result.scala = byHeight < byWidth ? byHeight : byWidth;
    return result;
}

QSize scaledImageSize(const QSize &image, double scala)
{
    return QSize(qRound(image.width() * scala), qRound(image.height() * scala));
}

QSize windowSizeForImage(const QSize &shown, bool isScaled, int barsHeight, int minWidth)
{
    int width = 2 * shown.width() + MIN_SPACE_BETWEEN_IMAGES;
    if (!isScaled && width <= minWidth)
        width = minWidth;
    return QSize(width, barsHeight + shown.height());
}

QPoint centredPosition(const QSize &desktop, const QSize &window)
{
    return QPoint((desktop.width() - window.width() - HORIZONTAL_WINDOW_SPACE) / 2,
                  (desktop.height() - window.height() - VERTICAL_WINDOW_SPACE) / 2);
}

QSize fullSizeEditorSize(const QSize &image, const QSize &desktop, int buttonHeight, int gap)
{
    const int A = desktop.width() - 50;
    const int B = desktop.height() - 96 + buttonHeight;
    const bool wide = image.width() >= A;
    const bool tall = image.height() >= B;
    return QSize(wide ? A : image.width() + 4, tall ? B : image.height() + 4 + buttonHeight + gap);
}
