#pragma once

#include <QPoint>
#include <QSize>

#include <optional>

// Where the logo's top-left corner goes in a picture: 1 upper left, 2 upper right, 3 lower left,
// 4 lower right, LOGO_DISTANCE_TO_BORDERS pixels from the two nearest edges. The settings dialog
// writes no other position; for one from a hand-edited file the logo is left out.
std::optional<QPoint> logoPlacement(const QSize &picture, const QSize &logo, int logoPosition);
