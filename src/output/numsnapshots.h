/*
 * Lets a caller run a modal question and read the chosen count from the same object afterwards.
 */
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

// Asks how many pictures a snapshot series has, both ends included.
class numSnapshots : public QDialog
{
    Q_OBJECT

public:
    explicit numSnapshots(QWidget *parent = nullptr, const char *name = nullptr, bool modal = true,
                          Qt::WindowFlags fl = {});
    ~numSnapshots() override;

    int getSnapshotsNum() const;

    // The widgets belong to their Qt parents, which delete them; these pointers must not be used
    // to delete them as well.
    struct elementiFinestra
    {
        QGroupBox *groupBox = nullptr;
        QLabel *textLabel = nullptr;
        QSpinBox *numSteps = nullptr;
        QPushButton *okButton = nullptr;
        QPushButton *cancelButton = nullptr;
    };
    elementiFinestra win;

protected:
    bool event(QEvent *event) override;
};
