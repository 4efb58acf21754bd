/*
 * Measures the application font and enlarges designed rectangles and sizes by the resulting
 * factor. Placed widgets and fixed windows carry their design values as dynamic properties, so
 * applyLayoutFactor() starts from these and not from the geometry on screen, and repeated font
 * changes add up no rounding errors. A widget without such a property is left as it is.
 */
#include "fixedlayout.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

const char sample[] = "abcdefghijklmnopqrstuvwxyz";
// The layouts' own font at 11 points, bold: its alphabet 155 pixels wide, its lines 13 high.
// (The same font at 96 dpi today is about 1.6 times as wide, and the layouts cut their texts.)
constexpr double designSampleWidth = 155.0;
constexpr double designLineHeight = 13.0;

const char designRectProperty[] = "velantDesignRect";
const char designSizeProperty[] = "velantDesignSize";

QRect scaledBy(const QRect &designed, double f)
{
    // Position and size are rounded separately: at 1.5 a rectangle at 10, 20 of 75 x 13 becomes
    // one at 15, 30 of 113 x 20.
    auto s = [f](int v) { return int(std::lround(v * f)); };
    return QRect(s(designed.x()), s(designed.y()), s(designed.width()), s(designed.height()));
}

QSize scaledBy(const QSize &designed, double f)
{
    return QSize(int(std::lround(designed.width() * f)), int(std::lround(designed.height() * f)));
}

} // namespace

double layoutFactor(double sampleWidth, double lineHeight)
{
    return std::max({1.0, sampleWidth / designSampleWidth, lineHeight / designLineHeight});
}

double layoutFactor()
{
    QFont font = QGuiApplication::font();
    // A font set in pixels reports a point size of -1 and is measured as it is.
    if (font.pointSizeF() > 0 && font.pointSizeF() < 11)
        font.setPointSizeF(11);
    font.setBold(true);
    const QFontMetricsF metrics(font);
    return layoutFactor(metrics.horizontalAdvance(QLatin1String(sample)), metrics.height());
}

int scaled(int designed)
{
    return int(std::lround(designed * layoutFactor()));
}

QRect scaled(const QRect &designed)
{
    return scaledBy(designed, layoutFactor());
}

QSize scaled(const QSize &designed)
{
    return scaledBy(designed, layoutFactor());
}

void placeWidgets(std::initializer_list<WidgetPlace> places)
{
    const double f = layoutFactor();
    for (const WidgetPlace &place : places) {
        place.widget->setObjectName(QString::fromLatin1(place.name));
        place.widget->setProperty(designRectProperty, place.rect);
        place.widget->setGeometry(scaledBy(place.rect, f));
    }
}

void setFixedDesignSize(QWidget *window, const QSize &designed)
{
    window->setProperty(designSizeProperty, designed);
    window->setFixedSize(scaled(designed));
}

void applyLayoutFactor(QWidget *window)
{
    const double f = layoutFactor();
    const QVariant size = window->property(designSizeProperty);
    if (size.isValid())
        window->setFixedSize(scaledBy(size.toSize(), f));
    // The search goes down through all levels; the order does not matter, since each rectangle is
    // relative to its own parent.
    for (QWidget *child : window->findChildren<QWidget *>()) {
        const QVariant rect = child->property(designRectProperty);
        if (rect.isValid())
            child->setGeometry(scaledBy(rect.toRect(), f));
    }
}

void setWidgetFont(QWidget *widget, int points, bool bold)
{
    QFont font = widget->font();
    if (points > 0)
        font.setPointSize(points);
    font.setBold(bold);
    widget->setFont(font);
}
