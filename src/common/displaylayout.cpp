/*
 * Computes the sizes, positions and scales by which pictures, windows and editors are laid out,
 * without touching a widget. For the main window, chooseWindowScale picks the reduction, and the
 * size of the reduced picture then goes to windowSizeForImage. Zooming, scrolling at the edge and
 * mapping a window point back to a picture pixel are separate helpers. No state is kept, so
 * results depend only on the arguments and constants.
 */
#include "displaylayout.h"

#include "const/const.h"

#include <QtMath>

#include <algorithm>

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
    // The smaller factor makes both sides fit: 2000 x 1000 into 800 x 600 gives 0.4 and 0.6, and
    // 0.4 shows 800 x 400.
    result.scala = byHeight < byWidth ? byHeight : byWidth;
    return result;
}

DisplayScale chooseWindowScale(const QSize &image, int okImageWidth, int okImageHeight)
{
    DisplayScale result;
    const int w = image.width();
    const int h = image.height();
    if (w <= okImageWidth && h <= okImageHeight)
        return result;
    result.isScaled = true;
    // The side with more excess pixels decides, not the worse ratio, so the other may stay too
    // long. 1600 x 1300 into 800 x 600 takes 0.5 and shows 800 x 650. If that exceeds the
    // allowance below, chooseDisplayScale gives 738 x 600 instead.
    result.scala = (w - okImageWidth) < (h - okImageHeight) ? double(okImageHeight) / h
                                                            : double(okImageWidth) / w;
    const QSize shown = scaledImageSize(image, result.scala);
    if (shown.width() > okImageWidth + JUST_OCCUPED_WIDTH
        || shown.height() > okImageHeight + JUST_OCCUPED_HEIGHT)
        return chooseDisplayScale(image, okImageWidth, okImageHeight);
    return result;
}

QSize scaledImageSize(const QSize &image, double scala)
{
    return QSize(qRound(image.width() * scala), qRound(image.height() * scala));
}

QSize windowSizeForImage(const QSize &shown, bool isScaled, int barsHeight, int minWidth)
{
    int width = 2 * shown.width() + MIN_SPACE_BETWEEN_IMAGES;
    // Only an unscaled pair is widened to the minimum; paintEvent shares out the extra width.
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

double clampedZoom(double zoom)
{
    return std::clamp(zoom, minimumZoom, maximumZoom);
}

double zoomToFit(const QSize &image, const QSize &room)
{
    // Guards the divisions below against a zero width or height.
    if (image.isEmpty() || room.isEmpty())
        return 1.0;
    return clampedZoom(
        std::min(double(room.width()) / image.width(), double(room.height()) / image.height()));
}

QPoint edgeScrollStep(const QSize &viewport, const QPoint &pointer, int margin)
{
    // The step grows with the depth into the margin and is capped beyond it. With a margin of 10
    // and an extent of 100, 9 gives -1, 0 gives -6, 90 gives 1 and 99 gives 6; far outside it
    // stops at 21 either way.
    const auto step = [margin](int at, int extent) {
        if (at < margin)
            return -std::min(margin - at, 4 * margin) / 2 - 1;
        if (at >= extent - margin)
            return std::min(at - (extent - margin) + 1, 4 * margin) / 2 + 1;
        return 0;
    };
    return QPoint(step(pointer.x(), viewport.width()), step(pointer.y(), viewport.height()));
}

QPoint windowToPicture(const QTransform &pictureToWindow, const QPoint &pos)
{
    const QPointF at = pictureToWindow.inverted().map(QPointF(pos));
    // A hair above, so that a window pixel on a picture pixel's corner is not taken for the one
    // before it when the reduction is not exact in binary (a third).
    return QPoint(qFloor(at.x() + 1e-9), qFloor(at.y() + 1e-9));
}
