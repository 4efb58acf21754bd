/*
 * Lets the user pick two colour names from fixed lists and keeps the choice in the two combo boxes
 * themselves. It changes no mesh: the caller runs the dialog and, if it was accepted, reads the
 * names through the getters. The layout and the fonts are set in the constructor and applied again
 * when the application's font changes.
 */
#include "colormesh.h"

#include "common/fixedlayout.h"
#include "const/const.h"
#include "mesh/meshbase.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

colorMesh::colorMesh(const QString &gridColor, const QString &selectedColor, QWidget *parent,
                     const char *name, bool modal, Qt::WindowFlags)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("colorMesh"));
    setModal(modal);
    setFixedDesignSize(this, QSize(259, 176));
    setWindowTitle(tr("Velant: change mesh's color"));
    setWindowIcon(QPixmap(ICON_DATA));

    win.colorGroup = new QGroupBox(this);
    win.meshesColorLabel = new QLabel(win.colorGroup);
    win.selectedColorLabel = new QLabel(win.colorGroup);
    win.colors = new QComboBox(win.colorGroup);
    win.selectedColor = new QComboBox(win.colorGroup);
    win.okButton = new QPushButton(this);
    win.cancelButton = new QPushButton(this);

    // The labels and lists are children of the group, so their rectangles count from the group's
    // corner: the first list at (130, 30) stands at (140, 40) in the dialog.
    placeWidgets({
        {win.colorGroup, "colorGroup", QRect(10, 10, 240, 120)},
        {win.meshesColorLabel, "meshesColorLabel", QRect(10, 30, 111, 21)},
        {win.selectedColorLabel, "selectedColorLabel", QRect(10, 70, 100, 30)},
        {win.colors, "colors", QRect(130, 30, 90, 21)},
        {win.selectedColor, "selectedColor", QRect(130, 80, 90, 21)},
        {win.okButton, "okButton", QRect(100, 140, 70, 25)},
        {win.cancelButton, "cancelButton", QRect(180, 140, 71, 25)},
    });

    win.colorGroup->setTitle(tr("Colors of the mesh"));
    win.meshesColorLabel->setText(tr("Main color of the mesh"));
    win.selectedColorLabel->setText(tr("Color of lines near\nthe selected point"));
    win.okButton->setText(tr("&OK"));
    win.cancelButton->setText(tr("&Cancel"));

    setWidgetFont(win.colorGroup, 0, true);
    setWidgetFont(win.meshesColorLabel, 10, false);
    setWidgetFont(win.selectedColorLabel, 10, false);
    setWidgetFont(win.colors, 0, false);
    setWidgetFont(win.selectedColor, 0, false);

    win.colors->setEditable(false);
    win.selectedColor->setEditable(false);
    // No index is set here. A combo box selects the first entry added to it, so that entry is what
    // OK returns when the user touches nothing.
    win.colors->addItems(meshColourList(gridColor));
    win.selectedColor->addItems(meshColourList(selectedColor));

    win.okButton->setAutoDefault(true);
    win.okButton->setDefault(true);
    win.cancelButton->setAutoDefault(true);
    connect(win.okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(win.cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Reads the list as it stands, also after Cancel, so the caller has to check the dialog's result
// first.
QString colorMesh::getGridColor() const
{
    return win.colors->currentText();
}

QString colorMesh::getSelectedColor() const
{
    return win.selectedColor->currentText();
}

bool colorMesh::event(QEvent *event)
{
    // The base class handles the event first and its result is returned unchanged; the new layout
    // is work done in addition, not a reason to consume the event.
    const bool result = QDialog::event(event);
    if (event->type() == QEvent::ApplicationFontChange) {
        applyLayoutFactor(this);
        setWidgetFont(win.colorGroup, 11, true);
        setWidgetFont(win.meshesColorLabel, 0, false);
        setWidgetFont(win.selectedColorLabel, 0, false);
        setWidgetFont(win.colors, 11, false);
        setWidgetFont(win.selectedColor, 11, false);
    }
    return result;
}
