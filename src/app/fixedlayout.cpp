/*
 * Walks the list once, giving each widget its object name, then its geometry.
 */
#include "fixedlayout.h"

#include <QWidget>

void placeWidgets(std::initializer_list<WidgetPlace> places)
{
    for (const WidgetPlace &place : places) {
        place.widget->setObjectName(QString::fromLatin1(place.name));
        place.widget->setGeometry(place.rect);
    }
}
