#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

// Asks the frame rate of a movie; the direction of the movie stands at the top.
class animationSet : public QDialog
{
    Q_OBJECT

public:
    explicit animationSet(const QString &direction, QWidget *parent = nullptr,
                          const char *name = nullptr, bool modal = true, Qt::WindowFlags fl = {});

    int getFps() const;

    struct elementiFinestra
    {
        QLabel *direction = nullptr;
        QGroupBox *animSet = nullptr;
        QLabel *fpsLabel = nullptr;
        QSpinBox *numFps = nullptr;
        QPushButton *okButton = nullptr;
        QPushButton *CancelButton = nullptr;
    };
    elementiFinestra win;

protected:
    bool event(QEvent *event) override;
};
