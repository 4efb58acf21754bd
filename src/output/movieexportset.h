#pragma once

#include "settings/timingchoices.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

// Asks how a movie to share is made: its direction, its number of pictures, its frame rate, the
// size and quality of its pictures, how long the first and the last picture are held, the kind
// of morph, whether they are rendered exactly as the snapshots or smoothly and, for a looping
// format, whether it loops. It opens with the choices of the last export (velant.conf) and keeps
// them again on OK. The file name is asked after it.
class movieExportSet : public QDialog
{
    Q_OBJECT

public:
    explicit movieExportSet(QWidget *parent = nullptr, const char *name = nullptr);

    // 0 source to destination, 1 destination to source, 2 there and back from the source,
    // 3 there and back from the destination.
    int getDirection() const;
    int getPictures() const;
    int getFps() const;
    bool getLoop() const;
    // 0 the pictures' own size, 1 within 1920 x 1080, 2 within 1280 x 720, 3 within 854 x 480.
    int getSize() const;
    // 0 high, 1 balanced, 2 small.
    int getQuality() const;
    // Seconds the first and the last picture are held, 0 to 10.
    double getHoldStart() const;
    double getHoldEnd() const;
    // Why the choices could not be kept on OK; empty when they were.
    QString keepProblem() const { return keepFailure; }
    // The pictures as the snapshots have them (the exact engine), not the smooth rendering.
    bool getExact() const;
    // The timing of velant.conf with the kind chosen here.
    MorphTiming getTiming() const;

    struct elementiFinestra
    {
        QLabel *directionLabel = nullptr;
        QComboBox *direction = nullptr;
        QLabel *picturesLabel = nullptr;
        QSpinBox *pictures = nullptr;
        QLabel *fpsLabel = nullptr;
        QSpinBox *fps = nullptr;
        QLabel *sizeLabel = nullptr;
        QComboBox *size = nullptr;
        QLabel *qualityLabel = nullptr;
        QComboBox *quality = nullptr;
        QLabel *holdStartLabel = nullptr;
        QDoubleSpinBox *holdStart = nullptr;
        QLabel *holdEndLabel = nullptr;
        QDoubleSpinBox *holdEnd = nullptr;
        QLabel *kindLabel = nullptr;
        QComboBox *kind = nullptr;
        QSpinBox *holdShare = nullptr; // percent, for "Morph and hold"
        QCheckBox *loop = nullptr;
        QCheckBox *exact = nullptr;
        QPushButton *okButton = nullptr;
        QPushButton *cancelButton = nullptr;
    };
    elementiFinestra win;

    void accept() override;

protected:
    bool event(QEvent *event) override;

private:
    QString keepFailure;
};
