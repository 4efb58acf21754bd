#pragma once

#include <QRect>

#include <initializer_list>

class QWidget;

// Windows place their widgets at fixed pixel rectangles, relative to each widget's parent. The
// rectangles are those of a 10-point font at the screen resolution the layouts were drawn for;
// with today's larger font metrics every rectangle and fixed window size grows by one common
// factor, so that the layouts keep their shape and their texts fit.

// The factor for a font whose sample text (the alphabet in bold) is `sampleWidth` pixels wide
// and whose lines are `lineHeight` high: 1 at the layouts' own metrics, never less.
double layoutFactor(double sampleWidth, double lineHeight);

// The factor for the application font as it is now. At least 11 points are measured: the
// layouts' labels and titles keep their 10 and 11 points under a smaller application font.
double layoutFactor();

// A length, rectangle or size of the design in pixels for the current factor.
int scaled(int designed);
QRect scaled(const QRect &designed);
QSize scaled(const QSize &designed);

struct WidgetPlace
{
    QWidget *widget;
    const char *name;
    QRect rect;
};

// Names each widget and places it at its scaled rectangle; the design's rectangle is kept so
// that `applyLayoutFactor` can place it again.
void placeWidgets(std::initializer_list<WidgetPlace> places);

// Fixes a window's size at the scaled design size, kept like the rectangles.
void setFixedDesignSize(QWidget *window, const QSize &designed);

// Places a window's widgets and its fixed size again for the current factor: after the
// application font has changed.
void applyLayoutFactor(QWidget *window);

// Sets a widget's own font: `points` 0 keeps the size it has.
void setWidgetFont(QWidget *widget, int points, bool bold);
