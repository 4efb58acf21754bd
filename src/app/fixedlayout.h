#pragma once

#include <QRect>

#include <initializer_list>

class QWidget;

// Windows place their widgets at fixed pixel rectangles, relative to each widget's parent. Each
// window lists them once, in its constructor, with the object names tests find them by.
struct WidgetPlace
{
    QWidget *widget;
    const char *name;
    QRect rect;
};

void placeWidgets(std::initializer_list<WidgetPlace> places);
