/*
 * Works out two horizontal and two vertical offsets, then lets the position number pair one of
 * each.
 */
#include "logoplacement.h"

#include "const/const.h"

std::optional<QPoint> logoPlacement(const QSize &picture, const QSize &logo, int logoPosition)
{
    const int left = LOGO_DISTANCE_TO_BORDERS;
    const int top = LOGO_DISTANCE_TO_BORDERS;
    // The logo's own width comes off too, since the result is its left edge; negative if logo plus
    // margin exceed the picture.
    const int right = picture.width() - logo.width() - LOGO_DISTANCE_TO_BORDERS;
    const int bottom = picture.height() - logo.height() - LOGO_DISTANCE_TO_BORDERS;
    switch (logoPosition) {
    case 1:
        return QPoint(left, top);
    case 2:
        return QPoint(right, top);
    case 3:
        return QPoint(left, bottom);
    case 4:
        return QPoint(right, bottom);
    default:
        return std::nullopt;
    }
}
