/*
 * A small dialog that asks for a frame rate under a direction text supplied by the caller. The
 * constructor builds and wires the widgets, Ok and Cancel end the dialog through QDialog's accept
 * and reject, and the caller then reads the rate from the spin box. A change of the application
 * font lays the dialog out again.
 */
#include "animationset.h"

#include "common/fixedlayout.h"
#include "const/const.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

// The window flags argument is ignored: the dialog's own set, which names no close button, always
// applies.
animationSet::animationSet(const QString &direction, QWidget *parent, const char *name, bool modal,
                           Qt::WindowFlags)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("animationSet"));
    setModal(modal);
    resize(scaled(QSize(198, 171)));
    setWindowTitle(tr("Velant: animation settings"));
    setWindowIcon(QPixmap(ICON_DATA));

    win.direction = new QLabel(direction, this);
    win.animSet = new QGroupBox(tr("Animation's settings"), this);
    win.fpsLabel = new QLabel(tr("Frames per second:"), win.animSet);
    win.numFps = new QSpinBox(win.animSet);
    win.okButton = new QPushButton(tr("&Ok"), this);
    win.CancelButton = new QPushButton(tr("&Cancel"), this);
    // The label and spin box are children of the group box, so their positions count from its
    // corner: y 30 inside it is y 70 in the dialog, before scaling.
    placeWidgets({
        {win.direction, "direction", {15, 0, 170, 31}},
        {win.animSet, "animSet", {10, 40, 180, 80}},
        {win.fpsLabel, "fpsLabel", {10, 30, 100, 30}},
        {win.numFps, "numFps", {130, 35, 40, 21}},
        {win.okButton, "okButton", {20, 135, 70, 25}},
        {win.CancelButton, "CancelButton", {105, 135, 70, 25}},
    });

    setWidgetFont(win.direction, 10, true);
    setWidgetFont(win.animSet, 11, true);
    setWidgetFont(win.fpsLabel, 10, false);
    setWidgetFont(win.numFps, 0, false);
    // With 1 as the lowest value, a caller can divide by the rate.
    win.numFps->setRange(1, 99);
    win.numFps->setValue(10);
    win.okButton->setDefault(true);
    connect(win.okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(win.CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Cancel does not reset the spin box, so the dialog's result must be checked before this value is
// used.
int animationSet::getFps() const
{
    return win.numFps->value();
}

bool animationSet::event(QEvent *event)
{
    // QDialog handles the event first, and its result is returned whether or not the layout is
    // redone.
    const bool result = QDialog::event(event);
    if (event->type() == QEvent::ApplicationFontChange) {
        applyLayoutFactor(this);
        setWidgetFont(win.animSet, 0, true);
        setWidgetFont(win.fpsLabel, 0, false);
        setWidgetFont(win.numFps, 11, false);
        setWidgetFont(win.direction, 0, true);
    }
    return result;
}
