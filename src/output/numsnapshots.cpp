/*
 * Builds a small fixed-size dialog around one spin box and hands its value to the caller. OK and
 * Cancel merely close it with a result, so the caller checks that result before using
 * getSnapshotsNum().
 */
#include "numsnapshots.h"

#include "common/fixedlayout.h"
#include "const/const.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

numSnapshots::numSnapshots(QWidget *parent, const char *name, bool modal, Qt::WindowFlags)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("numSnapshots"));
    setModal(modal);
    setFixedDesignSize(this, QSize(252, 150));
    setWindowTitle(tr("Velant: number of snapshots"));
    setWindowIcon(QPixmap(ICON_DATA));

    // The label and the spin box are children of the group box, so Qt counts their positions from
    // its corner, while the buttons are placed in the dialog itself.
    win.groupBox = new QGroupBox(tr("Number of images"), this);
    win.textLabel
        = new QLabel(tr("Choose the number of steps\nfor your morphing process"), win.groupBox);
    win.numSteps = new QSpinBox(win.groupBox);
    win.okButton = new QPushButton(tr("&Ok"), this);
    win.cancelButton = new QPushButton(tr("&Cancel"), this);
    placeWidgets({
        {win.groupBox, "win.groupBox", {10, 10, 231, 81}},
        {win.textLabel, "win.textLabel", {20, 20, 140, 46}},
        {win.numSteps, "win.numSteps", {170, 35, 45, 21}},
        {win.okButton, "win.okButton", {40, 110, 70, 25}},
        {win.cancelButton, "win.cancelButton", {140, 110, 71, 25}},
    });

    setWidgetFont(win.groupBox, 0, true);
    setWidgetFont(win.textLabel, 11, false);
    setWidgetFont(win.numSteps, 0, false);
    // Two is the smallest series, just the end pictures without any in-between. With at most 1000
    // pictures the last number is 999, and 1998 once mirrored, which still fits the four digits of
    // the file names.
    win.numSteps->setRange(2, 1000);
    win.numSteps->setValue(2);
    win.okButton->setDefault(true);
    connect(win.okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(win.cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

numSnapshots::~numSnapshots() = default;

int numSnapshots::getSnapshotsNum() const
{
    return win.numSteps->value();
}

bool numSnapshots::event(QEvent *event)
{
    const bool result = QDialog::event(event);
    if (event->type() == QEvent::ApplicationFontChange) {
        applyLayoutFactor(this);
        setWidgetFont(win.groupBox, 11, true);
        setWidgetFont(win.textLabel, 0, false);
        setWidgetFont(win.numSteps, 11, false);
    }
    return result;
}
