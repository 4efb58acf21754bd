/*
 * Builds the movie export dialog, fills its widgets from the stored export choices and stores them
 * again when OK is pressed. The constructor creates the widgets, places them, sets their ranges
 * and then loads the values, in that order. The getters read the widgets directly, so a caller
 * asks them after the dialog has closed but while the object still exists. The combo boxes work by
 * position: the index of an entry is the value that is returned and stored, so the order of the
 * entries is part of the stored format.
 */
#include "movieexportset.h"

#include "common/fixedlayout.h"
#include "const/const.h"
#include "settings/exportchoices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>

movieExportSet::movieExportSet(QWidget *parent, const char *name)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("movieExportSet"));
    setModal(true);
    setFixedDesignSize(this, QSize(300, 345));
    setWindowTitle(tr("Velant: export movie"));
    setWindowIcon(QPixmap(ICON_DATA));

    win.directionLabel = new QLabel(tr("Direction:"), this);
    win.direction = new QComboBox(this);
    // The position in this list is what getDirection() returns and what is stored, so a new entry
    // belongs at the end; inserted earlier, it would change the meaning of choices already kept.
    win.direction->addItems({tr("Source -> destination"), tr("Destination -> source"),
                             tr("Src -> dst -> src"), tr("Dst -> src -> dst")});
    win.picturesLabel = new QLabel(tr("Pictures (one way):"), this);
    win.pictures = new QSpinBox(this);
    win.fpsLabel = new QLabel(tr("Frames per second:"), this);
    win.fps = new QSpinBox(this);
    win.sizeLabel = new QLabel(tr("Size:"), this);
    win.size = new QComboBox(this);
    win.size->addItems({tr("The pictures' own"), tr("Within 1920 x 1080"), tr("Within 1280 x 720"),
                        tr("Within 854 x 480")});
    win.qualityLabel = new QLabel(tr("Quality:"), this);
    win.quality = new QComboBox(this);
    win.quality->addItems({tr("High"), tr("Balanced"), tr("Small file")});
    win.holdStartLabel = new QLabel(tr("Hold the first (s):"), this);
    win.holdStart = new QDoubleSpinBox(this);
    win.holdEndLabel = new QLabel(tr("Hold the last (s):"), this);
    win.holdEnd = new QDoubleSpinBox(this);
    win.kindLabel = new QLabel(tr("Kind:"), this);
    win.kind = new QComboBox(this);
    // The entries are added in the order of the MorphKind values, so that index and value are the
    // same number; getTiming() and accept() cast the index straight back.
    for (int k = 0; k < morphKindCount; ++k)
        win.kind->addItem(tr(qPrintable(morphKindTitle(MorphKind(k)))));
    win.holdShare = new QSpinBox(this);
    win.loop = new QCheckBox(tr("Loop (GIF)"), this);
    win.exact = new QCheckBox(tr("Exact (as the snapshots)"), this);
    win.okButton = new QPushButton(tr("&Ok"), this);
    win.cancelButton = new QPushButton(tr("&Cancel"), this);
    placeWidgets({
        {win.directionLabel, "directionLabel", {10, 10, 120, 21}},
        {win.direction, "direction", {140, 10, 150, 21}},
        {win.picturesLabel, "picturesLabel", {10, 40, 120, 21}},
        {win.pictures, "pictures", {140, 40, 60, 21}},
        {win.fpsLabel, "fpsLabel", {10, 70, 120, 21}},
        {win.fps, "fps", {140, 70, 60, 21}},
        {win.sizeLabel, "sizeLabel", {10, 100, 120, 21}},
        {win.size, "size", {140, 100, 150, 21}},
        {win.qualityLabel, "qualityLabel", {10, 130, 120, 21}},
        {win.quality, "quality", {140, 130, 150, 21}},
        {win.holdStartLabel, "holdStartLabel", {10, 160, 120, 21}},
        {win.holdStart, "holdStart", {140, 160, 60, 21}},
        {win.holdEndLabel, "holdEndLabel", {10, 190, 120, 21}},
        {win.holdEnd, "holdEnd", {140, 190, 60, 21}},
        {win.kindLabel, "kindLabel", {10, 220, 40, 21}},
        {win.kind, "kind", {50, 220, 180, 21}},
        {win.holdShare, "holdShare", {235, 220, 55, 21}},
        {win.loop, "loop", {10, 250, 200, 21}},
        {win.exact, "exact", {10, 275, 280, 21}},
        {win.okButton, "okButton", {60, 310, 80, 25}},
        {win.cancelButton, "cancelButton", {160, 310, 80, 25}},
    });

    // The ranges must be set before the values below: a spin box clamps what it is given, and with
    // Qt's default maximum of 99 a stored count of 200 would become 99.
    win.pictures->setRange(2, 1000);
    win.fps->setRange(1, 99);
    for (QDoubleSpinBox *hold : {win.holdStart, win.holdEnd}) {
        hold->setRange(0, 10);
        hold->setDecimals(1);
        hold->setSingleStep(0.5);
    }
    const ExportChoices last = readExportChoices();
    win.direction->setCurrentIndex(last.direction);
    win.pictures->setValue(last.pictures);
    win.fps->setValue(last.fps);
    win.size->setCurrentIndex(last.size);
    win.quality->setCurrentIndex(last.quality);
    win.loop->setChecked(last.loop);
    win.holdStart->setValue(last.holdStart);
    win.holdEnd->setValue(last.holdEnd);
    win.exact->setChecked(last.exact);
    win.holdShare->setRange(0, 100);
    win.holdShare->setSuffix(QStringLiteral("%"));
    win.holdShare->setToolTip(tr("Where the colours stop"));
    // The share is kept as a fraction and shown as a percentage. Rounding matters, because 0.29 *
    // 100 is slightly below 29 in floating point and a plain cast would show 28.
    win.holdShare->setValue(int(std::lround(last.holdShare * 100)));
    win.kind->setCurrentIndex(int(last.kind));
    // The initial state is set by hand, since the signal is connected after the index has been
    // chosen. A disabled box keeps its value, which is still returned and stored.
    win.holdShare->setEnabled(last.kind == MorphKind::Hold);
    connect(win.kind, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int kind) { win.holdShare->setEnabled(kind == int(MorphKind::Hold)); });
    win.okButton->setDefault(true);
    // accept() is virtual, so this connection reaches the override below, which stores the choices
    // before closing. Cancel goes to reject() and stores nothing.
    connect(win.okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(win.cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

int movieExportSet::getDirection() const
{
    return win.direction->currentIndex();
}

int movieExportSet::getPictures() const
{
    return win.pictures->value();
}

int movieExportSet::getFps() const
{
    return win.fps->value();
}

bool movieExportSet::getLoop() const
{
    return win.loop->isChecked();
}

int movieExportSet::getSize() const
{
    return win.size->currentIndex();
}

bool movieExportSet::getExact() const
{
    return win.exact->isChecked();
}

int movieExportSet::getQuality() const
{
    return win.quality->currentIndex();
}

double movieExportSet::getHoldStart() const
{
    return win.holdStart->value();
}

double movieExportSet::getHoldEnd() const
{
    return win.holdEnd->value();
}

// Starts from the stored timing so that the settings without a widget here keep their values, then
// replaces the kind and the share: 35 in the box becomes 0.35.
MorphTiming movieExportSet::getTiming() const
{
    MorphTiming timing = readMorphTiming();
    timing.kind = MorphKind(win.kind->currentIndex());
    timing.holdShare = win.holdShare->value() / 100.0;
    return timing;
}

// A failure to store the choices does not hold the dialog open: it is still accepted, and the
// caller finds the reason through keepProblem().
void movieExportSet::accept()
{
    ExportChoices choices;
    choices.direction = getDirection();
    choices.pictures = getPictures();
    choices.fps = getFps();
    choices.size = getSize();
    choices.quality = getQuality();
    choices.loop = getLoop();
    choices.holdStart = getHoldStart();
    choices.holdEnd = getHoldEnd();
    choices.exact = getExact();
    choices.kind = MorphKind(win.kind->currentIndex());
    choices.holdShare = win.holdShare->value() / 100.0;
    // Cleared first so that a reason left by an earlier OK on the same dialog cannot be taken for
    // the result of this one.
    keepFailure.clear();
    saveExportChoices(choices, &keepFailure);
    QDialog::accept();
}

bool movieExportSet::event(QEvent *event)
{
    // QDialog handles the event first; the layout is then adapted to the new application font, and
    // the base class's result is passed on unchanged.
    const bool result = QDialog::event(event);
    if (event->type() == QEvent::ApplicationFontChange)
        applyLayoutFactor(this);
    return result;
}
