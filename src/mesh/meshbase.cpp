/*
 * Shows a dialog of fixed design size for the two line counts and the two mesh colours, filled
 * from the arguments and the main window's current pair. It changes nothing outside itself: OK and
 * Cancel only close it with their result, and the choices stay in the widgets until the getters
 * are called. A change of the application's font lays the dialog out again and restores which
 * texts are bold.
 */
#include "meshbase.h"

#include "common/fixedlayout.h"
#include "const/const.h"
#include "mesh/meshgrid.h"
#include "mesh/pairwindow.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace {

// The font is taken by value, so the one passed in stays as it was.
QFont withSize(QFont font, int points, bool bold)
{
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

} // namespace

QStringList meshColourList(const QString &current)
{
    QStringList colours {"blue", "black", "red", "white", "yellow", "green", "magenta"};
    const int at = colours.indexOf(current);
    // The comparison is case-sensitive: "Blue" is not found, so it goes on top of the seven and
    // the list has eight entries.
    if (at < 0) {
        colours.prepend(current);
        return colours;
    }
    // With "red", found at index 2, the list becomes red, black, blue, white, yellow, green,
    // magenta. With "blue" both assignments write index 0 and the order stays.
    colours[at] = QStringLiteral("blue");
    colours[0] = current;
    return colours;
}

// `parent` must not be null: its widget becomes the dialog's parent, and its picture and counts
// are read further down. The pointer itself is not kept.
meshBase::meshBase(const QString &gridColor, const QString &selectedGridColor, PairWindow *parent,
                   const char *name, bool modal, Qt::WindowFlags)
    : QDialog(parent->widget(),
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("meshBase"));
    setModal(modal);
    setFixedDesignSize(this, QSize(257, 271));
    setWindowTitle(tr("Velant: settings of the mesh"));
    setWindowIcon(QPixmap(ICON_DATA));

    // Labels, spin boxes and colour lists are children of the group box, the two buttons of the
    // dialog. Qt deletes them with their parents, so `win` owns nothing.
    win.meshDim = new QGroupBox(this);
    win.vertical = new QLabel(win.meshDim);
    win.vLines = new QSpinBox(win.meshDim);
    win.horizontal = new QLabel(win.meshDim);
    win.hLines = new QSpinBox(win.meshDim);
    win.color = new QLabel(win.meshDim);
    win.setColor = new QComboBox(win.meshDim);
    win.selectionColor = new QLabel(win.meshDim);
    win.setSelectionColor = new QComboBox(win.meshDim);
    win.buttonOk = new QPushButton(this);
    win.buttonCancel = new QPushButton(this);

    // Positions count from each widget's own parent: `vLines` at (160, 30) in a group box at (20,
    // 10) lies at (180, 40) in the dialog, at the design size.
    placeWidgets({
        {win.meshDim, "win.meshDim", QRect(20, 10, 220, 210)},
        {win.vertical, "win.vertical", QRect(10, 20, 130, 45)},
        {win.vLines, "win.vLines", QRect(160, 30, 50, 24)},
        {win.horizontal, "win.horizontal", QRect(10, 75, 130, 35)},
        {win.hLines, "win.hLines", QRect(160, 80, 50, 24)},
        {win.color, "color", QRect(10, 121, 101, 40)},
        {win.setColor, "setGridColor", QRect(140, 130, 71, 21)},
        {win.selectionColor, "selection color", QRect(10, 169, 117, 30)},
        {win.setSelectionColor, "setSelectionColor", QRect(140, 175, 71, 21)},
        {win.buttonOk, "win.buttonOk", QRect(70, 235, 80, 26)},
        {win.buttonCancel, "win.buttonCancel", QRect(160, 235, 80, 26)},
    });

    win.meshDim->setTitle(tr("New mesh's settings"));
    win.vertical->setText(tr("number of vertical lines\n"));
    win.horizontal->setText(tr("number of horizontal lines\n"));
    win.color->setText(tr("Choose the color\nof the mesh"));
    win.selectionColor->setText(tr("Choose the color of lines\nnear the selected point"));
    win.buttonOk->setText(tr("&OK"));
    win.buttonCancel->setText(tr("&Cancel"));

    // Child widgets inherit a group box's font, so the bold meant for the title would reach the
    // labels too. The fonts set next give each child its own plain one.
    win.meshDim->setFont(withSize(font(), font().pointSize(), true));
    for (QWidget *w : QList<QWidget *> {win.vertical, win.vLines, win.horizontal, win.hLines,
                                        win.color, win.selectionColor})
        w->setFont(withSize(font(), 10, false));
    win.setColor->setFont(withSize(font(), 11, false));
    win.setSelectionColor->setFont(withSize(font(), 11, false));

    // The count arrives while the default range 0..99 holds, and the maximum comes after it:
    // a larger count shows as 99, then as the maximum. Every gap keeps 2 pixels at least.
    const QSize picture = parent->getSrcImage().size();
    win.vLines->setMinimum(0);
    win.vLines->setValue(parent->getVerLines());
    win.vLines->setMaximum(maxInnerLines(picture.width()));
    win.hLines->setMinimum(0);
    win.hLines->setValue(parent->getHorLines());
    win.hLines->setMaximum(maxInnerLines(picture.height()));

    // A combo box that was empty selects the first item added, and meshColourList puts the current
    // colour there, so no index has to be set.
    win.setColor->addItems(meshColourList(gridColor));
    win.setSelectionColor->addItems(meshColourList(selectedGridColor));

    win.buttonOk->setDefault(true);
    // OK needs no check of its own: the spin boxes hold the counts within their ranges, and the
    // colours can only be picked from the lists.
    connect(win.buttonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(win.buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int meshBase::getH() const
{
    return win.hLines->value();
}

int meshBase::getV() const
{
    return win.vLines->value();
}

QString meshBase::getGridColor() const
{
    // The item's text is itself the colour name handed back, so translating the list would change
    // the value.
    return win.setColor->currentText();
}

QString meshBase::getSelectedGridColor() const
{
    return win.setSelectionColor->currentText();
}

bool meshBase::event(QEvent *event)
{
    const bool result = QDialog::event(event);
    // The setFont calls below send FontChange, not ApplicationFontChange, so this branch does not
    // start itself again.
    if (event->type() == QEvent::ApplicationFontChange) {
        applyLayoutFactor(this);
        QFont title = win.meshDim->font();
        title.setPointSize(11);
        title.setBold(true);
        win.meshDim->setFont(title);
        for (QWidget *w :
             QList<QWidget *> {win.vertical, win.vLines, win.horizontal, win.hLines, win.color,
                               win.selectionColor, win.setColor, win.setSelectionColor}) {
            // Only the bold is cleared, on a copy of the widget's own font, so each keeps its
            // current size beside the bold title.
            QFont f = w->font();
            f.setBold(false);
            w->setFont(f);
        }
    }
    return result;
}
