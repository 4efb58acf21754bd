#pragma once

// Sizes, margins and pictures shared by every window of the program.

constexpr int INITIAL_WIDTH = 550;
constexpr int INITIAL_HEIGHT = 300;
constexpr int HORIZONTAL_WINDOW_SPACE = 8;
constexpr int VERTICAL_WINDOW_SPACE = 50;
constexpr int JUST_OCCUPED_WIDTH = 50;
constexpr int JUST_OCCUPED_HEIGHT = 110;
constexpr int MIN_WIDTH = 150;
constexpr int MIN_SPACE_BETWEEN_IMAGES = 4;
constexpr int SENSIBLE_GRID_POINT_AREA_WIDTH = 6;
constexpr int SENSIBLE_GRID_POINT_AREA_HEIGHT = 6;
constexpr int STATUS_BAR_MESSAGE_DURATION = 3000;
constexpr int MINIMUM_IMAGE_DEPTH = 16;
constexpr int PROPER_IMAGE_DEPTH = 32;
constexpr int LOGO_DISTANCE_TO_BORDERS = 5;

// XPM pictures: the 32 x 32 window icon and the 40 x 40 emblem of the About dialog.
extern const char *const ICON_DATA[];
extern const char *const ORVIK_ICON_DATA[];
