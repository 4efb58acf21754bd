#pragma once

#include "settings/settingsfile.h"
#include "settings/timingchoices.h"

#include <QDialog>

class Prompts;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

// The settings dialog: shows what "settings.cfg" holds, lets the user change it, and hands the
// choice back through its getters when "Save" was pressed. It writes nothing of "settings.cfg"
// itself; "Smooth pictures", the kind of morph and the colours' pace, preferences of the
// program's own, it saves into "velant.conf".
class options : public QDialog
{
    Q_OBJECT

public:
    // The file dialog and the warnings go through `prompts`, so that a test can answer them.
    // The flags are not used: the dialog always has a title bar with a system menu only.
    options(Prompts &prompts, QWidget *parent = nullptr, const char *name = nullptr,
            bool modal = false, Qt::WindowFlags fl = {});

    bool getLoadCheckValue() const;
    int getMorphingType() const;
    double getParameter() const;
    int getSteps() const;
    bool getLogoCheckValue() const;
    QString getLogoName() const;
    int getLogoPosition() const;
    bool getSmoothPictures() const;
    MorphTiming getTiming() const;
    // Everything the getters give, as the settings file stores it.
    Settings chosenSettings() const;

    struct elementiFinestra
    {
        QPushButton *saveButton = nullptr;
        QPushButton *cancelButton = nullptr;
        QTabWidget *settingsTabWidget = nullptr;
        QWidget *general = nullptr;
        QGroupBox *loadGroup = nullptr;
        QCheckBox *loadCheck = nullptr;
        QGroupBox *morphingTypeGroup = nullptr;
        QRadioButton *sinusoidalCheck = nullptr;
        QRadioButton *sigmoidalCheck = nullptr;
        QRadioButton *linearCheck = nullptr;
        QFrame *parameterFrame = nullptr;
        QSpinBox *parameterValue = nullptr;
        QLabel *parameterValueText = nullptr;
        QWidget *morph = nullptr;
        QGroupBox *morphGroup = nullptr;
        QSpinBox *morphSpinBox = nullptr;
        QLabel *morphLabel = nullptr;
        QGroupBox *logoGroup = nullptr;
        QGroupBox *logoSelectionGroup = nullptr;
        QToolButton *openLogoButton = nullptr;
        QLineEdit *logoName = nullptr;
        QGroupBox *positionGroup = nullptr;
        QRadioButton *posButton4 = nullptr;
        QRadioButton *posButton2 = nullptr;
        QRadioButton *posButton1 = nullptr;
        QRadioButton *posButton3 = nullptr;
        QCheckBox *logoCheck = nullptr;
        QCheckBox *smoothCheck = nullptr;
        QLabel *kindLabel = nullptr;
        QComboBox *kindCombo = nullptr;
        QSpinBox *holdShare = nullptr; // percent
        QWidget *colours = nullptr;
        QCheckBox *colourOwnCheck = nullptr;
        QGroupBox *colourPaceGroup = nullptr;
        QComboBox *colourCurve = nullptr;
        QLabel *colourSigmoidText = nullptr;
        QSpinBox *colourSigmoid = nullptr;
        QLabel *colourFromText = nullptr;
        QSpinBox *colourStart = nullptr; // percent
        QLabel *colourToText = nullptr;
        QSpinBox *colourEnd = nullptr; // percent
    };

    elementiFinestra win;

public slots:
    void chooseIcon();
    // "Save": refuses a logo path that the settings file could not carry, and then stays open.
    void accept() override;

protected:
    bool event(QEvent *event) override;

private:
    void fill(const Settings &settings);
    void fillTiming(const MorphTiming &timing);

    Prompts &prompter;
};
