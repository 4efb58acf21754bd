#pragma once

#include "const/const.h"

#include <QPoint>
#include <QSize>
#include <QTransform>

// How the main window sizes itself around the two pictures. Plain arithmetic, so that the rule
// can be checked without a screen of the right size.

struct DisplayScale
{
    bool isScaled = false;
    double scala = 1.0;
};

// The largest picture shown at full size: half the desktop width and the desktop height, less
// the room the window frame and the bars take.
QSize largestUnscaledImage(const QSize &desktop);

// A picture wider or taller than the limit is reduced by the one factor that brings both sides
// within it: the smaller of the two ratios, ties going to the width. The preview fits its
// picture to the screen this way.
DisplayScale chooseDisplayScale(const QSize &image, int okImageWidth, int okImageHeight);

// The main window's factor: the side with the larger overshoot in pixels decides (ties go to the
// width), so a picture may end up somewhat beyond the limit on its other side. Only where that
// side would then be beyond its share of the desktop itself (half its width for each picture,
// its whole height: the limits plus the room kept for the frame and the bars) does the smaller
// ratio decide instead, as above.
DisplayScale chooseWindowScale(const QSize &image, int okImageWidth, int okImageHeight);

// The size of a picture transformed by a uniform scale: the nearest whole number of pixels.
QSize scaledImageSize(const QSize &image, double scala);

// Window size for a picture shown at `shown` size: two pictures and the 4-pixel gap, the bars
// above and below. Unreduced pictures get at least the narrowest window, `minWidth` wide.
QSize windowSizeForImage(const QSize &shown, bool isScaled, int barsHeight,
                         int minWidth = MIN_WIDTH);

// Top-left corner that centres a window of `window` size on the desktop.
QPoint centredPosition(const QSize &desktop, const QSize &window);

// The full-size mesh editor's first size for a picture of `image`: the picture in its scroll
// frame with the buttons `gap` pixels below it, but never more than the desktop less a margin for
// the window frame and the panel.
QSize fullSizeEditorSize(const QSize &image, const QSize &desktop, int buttonHeight, int gap = 10);

// The full-size editor's zoom: from 10 % to 800 %, a step being a factor of 1.25.
constexpr double minimumZoom = 0.1;
constexpr double maximumZoom = 8.0;
double clampedZoom(double zoom);

// The picture pixel under window pixel `pos`, for a picture drawn through `pictureToWindow`
// (a scale and a shift): the pixel whose square holds the window pixel's corner. Both canvases map
// the mouse through this, so that a tool lands on the same picture point at every scale.
QPoint windowToPicture(const QTransform &pictureToWindow, const QPoint &pos);
// The zoom that shows the whole picture in `room`, within the limits.
double zoomToFit(const QSize &image, const QSize &room);

// How far a view scrolls by itself while a point is dragged at `pointer` in a viewport of
// `viewport` size: towards each edge nearer than `margin`, the more the nearer (and beyond it).
QPoint edgeScrollStep(const QSize &viewport, const QPoint &pointer, int margin = 24);
