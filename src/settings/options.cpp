/*
 * Builds the settings dialog on three tabs, fills it from the stored settings and turns the state
 * of its widgets back into values. The constructor creates and places the widgets, sets their
 * ranges, loads the stored values and connects the signals last, so that loading sets off no
 * handler. Type and position numbers become buttons and list entries in fill and fillTiming, and
 * the getters map them back, so both directions must change together. Save runs accept, which
 * checks the logo name, stores changed smoothing and timing preferences and closes; the rest is
 * left for chosenSettings to hand out.
 */
#include "options.h"

#include "common/fixedlayout.h"
#include "common/prompts.h"
#include "const/const.h"
#include "settings/preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// The open-folder picture of the logo's file button.
const char *const fileOpen[] = {
    "16 13 4 1",        "  c None",         ". c #000000",      "y c #FFE080",
    "o c #C8962E",      "                ", "    ....        ", "   .yyyy.       ",
    "  .yyyyyy.....  ", "  .yyyyyyyyyyy. ", "  .yyyyyyyyyyy. ", "  .yyy..........",
    "  .yy.ooooooooo.", "  .y.ooooooooo. ", "  ..ooooooooo.  ", "  .ooooooooo.   ",
    "  ...........   ", "                ",
};

// The parameter line is a decimal number cut to its whole part; the spin box range then
// applies. Clamping first keeps a huge or non-numeric value from overflowing the conversion.
int truncatedWithin(double value, int minimum, int maximum)
{
    // For the range 5 to 99, a value of 3.2 gives 5, 7.9 gives 7 and 250 gives 99. Only values
    // strictly inside the range reach the cast.
    if (!(value > minimum)) // also NaN
        return minimum;
    if (value >= maximum)
        return maximum;
    return static_cast<int>(std::trunc(value));
}

// Changes the size alone: the font is copied from the widget, so its family and weight stay as
// they are.
void setPointSizeOf(QWidget *widget, int pointSize)
{
    QFont font = widget->font();
    font.setPointSize(pointSize);
    widget->setFont(font);
}

} // namespace

// CustomizeWindowHint switches the default decorations off, so the title bar has just what is
// listed beside it.
options::options(Prompts &prompts, QWidget *parent, const char *name, bool modal, Qt::WindowFlags)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
    , prompter(prompts)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("options"));
    setModal(modal);
    setWindowTitle(tr("Velant: Settings"));
    setWindowIcon(QPixmap(ICON_DATA));
    setFixedDesignSize(this, QSize(305, 380));

    // Created in the order of the record, so that each widget's parent exists first.
    win.saveButton = new QPushButton(tr("Save"), this);
    win.cancelButton = new QPushButton(tr("Cancel"), this);
    win.settingsTabWidget = new QTabWidget(this);
    // The three pages start without a parent; addTab below hands them to the tab widget, which
    // then owns and deletes them.
    win.general = new QWidget;
    win.loadGroup = new QGroupBox(tr("Load settings"), win.general);
    win.loadCheck = new QCheckBox(tr("Load last settings at start"), win.loadGroup);
    win.morphingTypeGroup = new QGroupBox(tr("Type of morphing"), win.general);
    // Radio buttons with the same parent exclude each other. These three must therefore stay
    // direct children of this group, or two types could be checked at once.
    win.sinusoidalCheck = new QRadioButton(tr("Sinusoidal"), win.morphingTypeGroup);
    win.sigmoidalCheck = new QRadioButton(tr("Sigmoidal"), win.morphingTypeGroup);
    win.linearCheck = new QRadioButton(tr("Linear"), win.morphingTypeGroup);
    // The spin box and its label sit in a frame of their own, so that enabling or disabling the
    // frame switches both.
    win.parameterFrame = new QFrame(win.morphingTypeGroup);
    win.parameterValue = new QSpinBox(win.parameterFrame);
    win.parameterValueText = new QLabel(tr("Parameter value"), win.parameterFrame);
    win.morph = new QWidget;
    win.morphGroup = new QGroupBox(tr("Morph preview"), win.morph);
    win.morphSpinBox = new QSpinBox(win.morphGroup);
    win.morphLabel = new QLabel(tr("Number of steps in morph preview"), win.morphGroup);
    win.logoGroup = new QGroupBox(tr("Snapshots and movies settings"), win.morph);
    win.logoSelectionGroup = new QGroupBox(win.logoGroup);
    win.openLogoButton = new QToolButton(win.logoSelectionGroup);
    win.logoName = new QLineEdit(win.logoSelectionGroup);
    win.positionGroup = new QGroupBox(tr("Position"), win.logoSelectionGroup);
    // The four corners share positionGroup as parent and so form a second exclusive set,
    // independent of the morphing types.
    win.posButton4 = new QRadioButton(tr("Lower right"), win.positionGroup);
    win.posButton2 = new QRadioButton(tr("Upper right"), win.positionGroup);
    win.posButton1 = new QRadioButton(tr("Upper left"), win.positionGroup);
    win.posButton3 = new QRadioButton(tr("Lower left"), win.positionGroup);
    // A child of the outer group, not of logoSelectionGroup: the check box switches that group
    // off, and inside it would disable itself with no way back.
    win.logoCheck
        = new QCheckBox(tr("insert a logo (.BMP) in snapshots and movies"), win.logoGroup);
    win.smoothCheck = new QCheckBox(tr("Smooth pictures (preview and snapshots)"), win.general);
    win.kindLabel = new QLabel(tr("Kind"), win.general);
    win.kindCombo = new QComboBox(win.general);
    win.holdShare = new QSpinBox(win.general);
    win.colours = new QWidget;
    // Beside the group it switches, not in it, for the same reason as logoCheck.
    win.colourOwnCheck = new QCheckBox(tr("The colours on a pace of their own"), win.colours);
    win.colourPaceGroup = new QGroupBox(tr("Pace of the colours"), win.colours);
    win.colourCurve = new QComboBox(win.colourPaceGroup);
    win.colourSigmoidText = new QLabel(tr("k"), win.colourPaceGroup);
    win.colourSigmoid = new QSpinBox(win.colourPaceGroup);
    win.colourFromText = new QLabel(tr("From"), win.colourPaceGroup);
    win.colourStart = new QSpinBox(win.colourPaceGroup);
    win.colourToText = new QLabel(tr("to"), win.colourPaceGroup);
    win.colourEnd = new QSpinBox(win.colourPaceGroup);
    win.settingsTabWidget->addTab(win.general, tr("General"));
    win.settingsTabWidget->addTab(win.morph, tr("Morph"));
    win.settingsTabWidget->addTab(win.colours, tr("Colours"));

    // Rectangles relative to each widget's parent.
    placeWidgets({
        {win.saveButton, "saveButton", {140, 340, 71, 31}},
        {win.cancelButton, "cancelButton", {220, 340, 71, 31}},
        {win.settingsTabWidget, "settingsTabWidget", {10, 10, 285, 320}},
        {win.loadGroup, "loadGroup", {10, 20, 260, 70}},
        {win.loadCheck, "loadCheck", {20, 30, 180, 21}},
        {win.morphingTypeGroup, "morphingTypeGroup", {10, 107, 260, 120}},
        {win.linearCheck, "linearCheck", {22, 28, 120, 21}},
        {win.sinusoidalCheck, "sinusoidalCheck", {22, 53, 120, 21}},
        {win.sigmoidalCheck, "sigmoidalCheck", {22, 73, 120, 31}},
        {win.parameterFrame, "parameterFrame", {105, 73, 140, 30}},
        {win.parameterValueText, "parameterValueText", {5, 4, 85, 20}},
        {win.parameterValue, "parameterValue", {93, 5, 40, 20}},
        {win.smoothCheck, "smoothCheck", {14, 240, 256, 21}},
        {win.morphGroup, "morphGroup", {8, 17, 261, 71}},
        {win.morphLabel, "morphLabel", {20, 20, 170, 41}},
        {win.morphSpinBox, "morphSpinBox", {200, 30, 41, 21}},
        {win.logoGroup, "logoGroup", {10, 110, 261, 170}},
        {win.logoCheck, "logoCheck", {16, 27, 235, 20}},
        {win.logoSelectionGroup, "logoSelectionGroup", {8, 47, 251, 120}},
        {win.logoName, "logoName", {7, 10, 200, 22}},
        {win.openLogoButton, "openLogoButton", {210, 10, 24, 21}},
        {win.positionGroup, "positionGroup", {8, 41, 227, 70}},
        {win.posButton1, "posButton1", {21, 20, 79, 20}},
        {win.posButton2, "posButton2", {130, 20, 80, 20}},
        {win.posButton3, "posButton3", {22, 43, 70, 20}},
        {win.posButton4, "posButton4", {130, 43, 80, 20}},
        {win.kindLabel, "kindLabel", {14, 266, 36, 21}},
        {win.kindCombo, "kindCombo", {52, 265, 160, 22}},
        {win.holdShare, "holdShare", {216, 265, 54, 22}},
        {win.colourOwnCheck, "colourOwnCheck", {14, 20, 256, 21}},
        {win.colourPaceGroup, "colourPaceGroup", {10, 50, 260, 110}},
        {win.colourCurve, "colourCurve", {16, 25, 130, 22}},
        {win.colourSigmoidText, "colourSigmoidText", {160, 26, 20, 20}},
        {win.colourSigmoid, "colourSigmoid", {182, 25, 50, 22}},
        {win.colourFromText, "colourFromText", {16, 66, 40, 20}},
        {win.colourStart, "colourStart", {58, 65, 64, 22}},
        {win.colourToText, "colourToText", {130, 66, 20, 20}},
        {win.colourEnd, "colourEnd", {152, 65, 64, 22}},
    });
    // The tab widget sizes its pages, so they are not in the list of rectangles above; their
    // object names are set by hand, here and below.
    win.colours->setObjectName(QStringLiteral("colours"));
    // Entries are added in the order of the enumeration, so an entry's index is its MorphKind.
    // fillTiming and getTiming convert by a plain cast and rely on this.
    for (int k = 0; k < morphKindCount; ++k)
        win.kindCombo->addItem(tr(qPrintable(morphKindTitle(MorphKind(k)))));
    win.kindCombo->setToolTip(tr("What the morph does with the shapes and the colours"));
    // The share of the morph where "Morph and hold" stops the colours.
    win.holdShare->setRange(0, 100);
    win.holdShare->setSuffix(QStringLiteral("%"));
    win.holdShare->setToolTip(tr("Where the colours stop"));
    // The order is fixed: an entry's index is the morphing type less one, so "Sigmoidal", type 3,
    // has index 2. The handler below, fillTiming and getTiming all count on it.
    win.colourCurve->addItems({tr("Linear"), tr("Sinusoidal"), tr("Sigmoidal")});
    win.colourSigmoid->setRange(1, 99);
    for (QSpinBox *share : {win.colourStart, win.colourEnd}) {
        share->setRange(0, 100);
        share->setSuffix(QStringLiteral("%"));
    }
    win.general->setObjectName(QStringLiteral("general"));
    win.morph->setObjectName(QStringLiteral("morph"));

    win.saveButton->setAutoDefault(true);
    win.cancelButton->setAutoDefault(true);
    win.parameterFrame->setFrameStyle(QFrame::Box | QFrame::Raised);
    // The range also bounds what can be shown and saved: a stored sigmoid parameter of 2 appears
    // as 5, and getParameter then returns 5.
    win.parameterValue->setRange(5, 99);
    win.parameterValue->setSingleStep(1);
    // Set before fill runs, because a spin box clamps a value to the range it has at that moment;
    // its default range ends at 99.
    win.morphSpinBox->setRange(2, 20);
    win.morphSpinBox->setSingleStep(1);
    // Two lines fit its height, where the longer text would be cut on one.
    win.morphLabel->setWordWrap(true);
    win.openLogoButton->setIcon(QPixmap(fileOpen));
    // The picture's own size, so that it is drawn unscaled.
    win.openLogoButton->setIconSize(QSize(16, 13));

    for (QGroupBox *group :
         {win.loadGroup, win.morphingTypeGroup, win.morphGroup, win.logoGroup, win.colourPaceGroup})
        setWidgetFont(group, 0, true);
    // The list's type is spelled out because pointers to different widget classes give the
    // compiler no common type to deduce.
    for (QWidget *widget : std::initializer_list<QWidget *> {
             win.loadCheck,      win.logoCheck,          win.linearCheck,       win.sinusoidalCheck,
             win.sigmoidalCheck, win.posButton1,         win.posButton2,        win.posButton3,
             win.posButton4,     win.parameterValueText, win.morphLabel,        win.logoName,
             win.smoothCheck,    win.kindLabel,          win.kindCombo,         win.holdShare,
             win.colourOwnCheck, win.colourCurve,        win.colourSigmoidText, win.colourSigmoid,
             win.colourFromText, win.colourStart,        win.colourToText,      win.colourEnd})
        setWidgetFont(widget, 10, false);

    // Ranges and list entries must be in place by now, since setValue clamps to the range and
    // setCurrentIndex needs an existing entry. No signal is connected yet, so both fill functions
    // set the enabled states themselves.
    fill(readSettings());
    win.smoothCheck->setChecked(Preferences::smoothPictures());
    fillTiming(readMorphTiming());

    connect(win.saveButton, &QPushButton::clicked, this, &options::accept);
    // Cancel has nothing to undo: until accept runs, changes live in the widgets alone.
    connect(win.cancelButton, &QPushButton::clicked, this, &options::reject);
    connect(win.openLogoButton, &QToolButton::clicked, this, &options::chooseIcon);
    // From here on the enabled states follow the user's clicks. Each of these connections repeats
    // a rule that fill or fillTiming applied to the stored values, so a changed rule has to be
    // changed in both places.
    connect(win.logoCheck, &QCheckBox::toggled, win.logoSelectionGroup, &QWidget::setEnabled);
    connect(win.sigmoidalCheck, &QRadioButton::toggled, win.parameterFrame, &QWidget::setEnabled);
    connect(win.kindCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int kind) { win.holdShare->setEnabled(kind == int(MorphKind::Hold)); });
    connect(win.colourOwnCheck, &QCheckBox::toggled, win.colourPaceGroup, &QWidget::setEnabled);
    connect(win.colourCurve, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int curve) {
                // Index 2 is the sigmoid, the one curve that uses k.
                win.colourSigmoid->setEnabled(curve == 2);
                win.colourSigmoidText->setEnabled(curve == 2);
            });
    // The span's ends never cross.
    connect(
        win.colourStart, qOverload<int>(&QSpinBox::valueChanged), win.colourEnd,
        [this](int start) { win.colourEnd->setValue(std::max(start, win.colourEnd->value())); });
    // With a span of 30 to 60, lowering the end to 20 pulls the start down to 20. That change
    // calls the other handler, which sets the end to max(20, 20); the value is the same, so no
    // further signal follows and the two handlers do not loop.
    connect(
        win.colourEnd, qOverload<int>(&QSpinBox::valueChanged), win.colourStart,
        [this](int end) { win.colourStart->setValue(std::min(end, win.colourStart->value())); });
}

// Shows the shares as whole percents and k without its fraction. getTiming compares against the
// same roundings to find out what the user changed, so a rounding altered here must be altered
// there too.
void options::fillTiming(const MorphTiming &timing)
{
    win.kindCombo->setCurrentIndex(int(timing.kind));
    // Rounded to the nearest percent, not cut: 0.256 shows as 26. A cut could also lose a whole
    // percent where the product falls just short of an integer.
    win.holdShare->setValue(int(std::lround(timing.holdShare * 100)));
    win.holdShare->setEnabled(timing.kind == MorphKind::Hold);
    win.colourOwnCheck->setChecked(timing.colourOwnPace);
    win.colourPaceGroup->setEnabled(timing.colourOwnPace);
    // Types count from 1 and list entries from 0: type 3 selects entry 2.
    win.colourCurve->setCurrentIndex(timing.colourPace.morphingType - 1);
    // A k of 7.5 shows as 7, and one above 99 as 99.
    win.colourSigmoid->setValue(truncatedWithin(timing.colourPace.sigmoidParameter,
                                                win.colourSigmoid->minimum(),
                                                win.colourSigmoid->maximum()));
    win.colourSigmoid->setEnabled(timing.colourPace.morphingType == 3);
    win.colourSigmoidText->setEnabled(timing.colourPace.morphingType == 3);
    win.colourEnd->setValue(int(std::lround(timing.colourEnd * 100)));
    win.colourStart->setValue(int(std::lround(timing.colourStart * 100)));
}

MorphTiming options::getTiming() const
{
    // What the dialog cannot show as it was stays as it was: a share between two percents, a
    // sigmoid's k with a fraction.
    MorphTiming timing = readMorphTiming();
    // Must round exactly as fillTiming does; otherwise an untouched box would look edited and its
    // stored share would be overwritten.
    const auto percent = [](double share) { return int(std::lround(share * 100)); };
    timing.kind = MorphKind(win.kindCombo->currentIndex());
    // A stored 0.256 shows as 26. While the box still says 26 the share stays 0.256; set to 30 it
    // becomes 0.3.
    if (win.holdShare->value() != percent(timing.holdShare))
        timing.holdShare = win.holdShare->value() / 100.0;
    timing.colourOwnPace = win.colourOwnCheck->isChecked();
    timing.colourPace.morphingType = win.colourCurve->currentIndex() + 1;
    // Compared with the whole part, which is what the box was given: a stored 7.5 survives as long
    // as the box shows 7.
    if (win.colourSigmoid->value() != int(timing.colourPace.sigmoidParameter))
        timing.colourPace.sigmoidParameter = win.colourSigmoid->value();
    // Both ends are replaced even if one was edited, so that they keep their order. A stored start
    // of 0.264 shows as 26; an end newly set to 26 and written alone would be 0.26 and lie before
    // it.
    if (win.colourStart->value() != percent(timing.colourStart)
        || win.colourEnd->value() != percent(timing.colourEnd)) {
        timing.colourStart = win.colourStart->value() / 100.0;
        timing.colourEnd = win.colourEnd->value() / 100.0;
    }
    return timing;
}

// Expects the ranges to be set and the signals not yet connected. Values that no widget can show
// are brought to the nearest choice, and that choice is what the getters return afterwards.
void options::fill(const Settings &settings)
{
    // Only 1 counts as on; another number shows as off and comes back from chosenSettings as 0.
    win.loadCheck->setChecked(settings.loadAtStart == 1);
    switch (settings.morphingType) {
    case 2:
        win.sinusoidalCheck->setChecked(true);
        break;
    case 3:
        win.sigmoidalCheck->setChecked(true);
        break;
    // Also takes numbers that are no type at all, such as the 0 read from a line that is not a
    // number. One button is thus checked in every case, which getMorphingType relies on.
    default:
        win.linearCheck->setChecked(true);
    }
    win.parameterFrame->setEnabled(settings.morphingType == 3);
    // A stored 7.9 shows as 7. The conversion to int is done before setValue, which takes no
    // fraction.
    win.parameterValue->setValue(truncatedWithin(
        settings.sigmoidParameter, win.parameterValue->minimum(), win.parameterValue->maximum()));
    // The spin box clamps to 2 to 20, so a step count of 0 shows as 2.
    win.morphSpinBox->setValue(settings.previewSteps);
    win.logoCheck->setChecked(settings.insertLogo != 0);
    win.logoSelectionGroup->setEnabled(settings.insertLogo != 0);
    win.logoName->setText(settings.logoName);
    QRadioButton *const positions[]
        = {win.posButton1, win.posButton2, win.posButton3, win.posButton4};
    // Guards the array index. With a position outside 1 to 4 no button is checked here, and
    // getLogoPosition answers 4 until the user picks one.
    if (settings.logoPosition >= 1 && settings.logoPosition <= 4)
        positions[settings.logoPosition - 1]->setChecked(true);
}

bool options::getSmoothPictures() const
{
    return win.smoothCheck->isChecked();
}

bool options::getLoadCheckValue() const
{
    return win.loadCheck->isChecked();
}

// The inverse of the switch in fill. The last return needs no test: fill checked one of the three,
// and a click can only move the mark within an exclusive set.
int options::getMorphingType() const
{
    if (win.linearCheck->isChecked())
        return 1;
    if (win.sinusoidalCheck->isChecked())
        return 2;
    return 3;
}

double options::getParameter() const
{
    // The spin box's value is its text once editing ends, and never outside its range.
    return win.parameterValue->value();
}

int options::getSteps() const
{
    return win.morphSpinBox->value();
}

bool options::getLogoCheckValue() const
{
    return win.logoCheck->isChecked();
}

QString options::getLogoName() const
{
    return win.logoName->text();
}

// Gives the numbers that fill uses as index plus one. The last return covers the lower right
// corner and also the case of no checked button.
int options::getLogoPosition() const
{
    if (win.posButton1->isChecked())
        return 1;
    if (win.posButton2->isChecked())
        return 2;
    if (win.posButton3->isChecked())
        return 3;
    return 4;
}

// Takes every value whether or not its widgets are enabled. formatSettings decides what is
// written: the sigmoid parameter only for type 3, the logo's name and position only when a logo is
// wanted and its file exists.
Settings options::chosenSettings() const
{
    Settings settings;
    settings.loadAtStart = getLoadCheckValue() ? 1 : 0;
    settings.morphingType = getMorphingType();
    settings.sigmoidParameter = getParameter();
    settings.previewSteps = getSteps();
    settings.insertLogo = getLogoCheckValue() ? 1 : 0;
    settings.logoName = getLogoName();
    settings.logoPosition = getLogoPosition();
    return settings;
}

void options::chooseIcon()
{
    // The path goes into the line edit unchecked; blanks in it are noticed in accept, which also
    // covers a name typed by hand.
    const QString answer = prompter.openFileName(this, QString(), tr("Images (*.bmp)"));
    if (!answer.isEmpty())
        win.logoName->setText(answer);
}

// The logo check comes before the first write, so a refusal leaves the stored preferences
// untouched and the dialog open for correction.
void options::accept()
{
    // Every reader takes the logo name as one blank-separated word: a name with a blank in it
    // would be cut there, and the position read from the rest of the name.
    if (getLogoCheckValue()) {
        const QString name = getLogoName();
        // isSpace covers tabs and other Unicode blanks too. An empty name passes, and
        // formatSettings then writes a 0 for no logo.
        if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.isSpace(); })) {
            prompter.warning(this,
                             tr("Error: the logo's path contains blanks!\n"
                                "Choose a logo whose path and file name have no blanks"));
            return;
        }
    }
    // Compared with the file as it is now, so that an unchanged choice writes nothing.
    if (getSmoothPictures() != Preferences::smoothPictures()) {
        QString reason;
        if (!Preferences::setSmoothPictures(getSmoothPictures(), &reason))
            prompter.warning(this, tr("Error: the preference was not saved!\n%1").arg(reason));
    }
    // Exact comparison of the doubles works here because getTiming starts from the stored values
    // and leaves a share or k alone while its box still shows it. An untouched 0.256 is equal to
    // the last bit and causes no write.
    const MorphTiming timing = getTiming();
    const MorphTiming kept = readMorphTiming();
    if (timing.kind != kept.kind || timing.holdShare != kept.holdShare
        || timing.colourOwnPace != kept.colourOwnPace
        || timing.colourPace.morphingType != kept.colourPace.morphingType
        || timing.colourPace.sigmoidParameter != kept.colourPace.sigmoidParameter
        || timing.colourStart != kept.colourStart || timing.colourEnd != kept.colourEnd) {
        QString reason;
        if (!saveMorphTiming(timing, &reason))
            prompter.warning(this, tr("Error: the preference was not saved!\n%1").arg(reason));
    }
    // Reached even when saving a preference failed: the user has been warned, and the settings
    // that chosenSettings returns do not depend on those preferences.
    QDialog::accept();
}

// The base class handles the event first and its answer is returned unchanged; the font work comes
// on top of it.
bool options::event(QEvent *event)
{
    const bool result = QDialog::event(event);
    // What was set explicitly on a widget's font does not follow a new application font, so the
    // fonts the constructor gave out have to be set again.
    if (event->type() == QEvent::ApplicationFontChange) {
        applyLayoutFactor(this);
        for (QGroupBox *group : {win.loadGroup, win.morphingTypeGroup, win.morphGroup,
                                 win.logoGroup, win.colourPaceGroup})
            setWidgetFont(group, 11, true);
        // This group gets a new size alone, through setPointSizeOf, and keeps its other font
        // attributes.
        setPointSizeOf(win.positionGroup, 11);
        setWidgetFont(win.parameterValueText, 11, false);
        setWidgetFont(win.morphSpinBox, 11, false);
        for (QWidget *widget : std::initializer_list<QWidget *> {win.saveButton,
                                                                 win.cancelButton,
                                                                 win.settingsTabWidget,
                                                                 win.general,
                                                                 win.loadCheck,
                                                                 win.sinusoidalCheck,
                                                                 win.sigmoidalCheck,
                                                                 win.linearCheck,
                                                                 win.parameterFrame,
                                                                 win.parameterValue,
                                                                 win.morph,
                                                                 win.morphLabel,
                                                                 win.logoSelectionGroup,
                                                                 win.openLogoButton,
                                                                 win.logoName,
                                                                 win.posButton4,
                                                                 win.posButton2,
                                                                 win.posButton1,
                                                                 win.posButton3,
                                                                 win.logoCheck,
                                                                 win.smoothCheck,
                                                                 win.kindLabel,
                                                                 win.kindCombo,
                                                                 win.holdShare,
                                                                 win.colours,
                                                                 win.colourOwnCheck,
                                                                 win.colourCurve,
                                                                 win.colourSigmoidText,
                                                                 win.colourSigmoid,
                                                                 win.colourFromText,
                                                                 win.colourStart,
                                                                 win.colourToText,
                                                                 win.colourEnd})
            setWidgetFont(widget, 0, false);
    }
    return result;
}
