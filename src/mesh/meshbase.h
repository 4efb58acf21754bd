#pragma once

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class PairWindow;

// The "Set mesh" dialog: how many inner lines of each kind, and the two mesh colours.
class meshBase : public QDialog
{
    Q_OBJECT

public:
    meshBase(const QString &gridColor, const QString &selectedGridColor, PairWindow *parent,
             const char *name = nullptr, bool modal = true, Qt::WindowFlags f = {});

    int getH() const;
    int getV() const;
    QString getGridColor() const;
    QString getSelectedGridColor() const;

    struct elementiFinestra
    {
        QGroupBox *meshDim = nullptr;
        QSpinBox *hLines = nullptr;
        QSpinBox *vLines = nullptr;
        QLabel *horizontal = nullptr;
        QLabel *vertical = nullptr;
        QLabel *color = nullptr;
        QLabel *selectionColor = nullptr;
        QComboBox *setColor = nullptr;
        QComboBox *setSelectionColor = nullptr;
        QPushButton *buttonCancel = nullptr;
        QPushButton *buttonOk = nullptr;
    };
    elementiFinestra win;

protected:
    bool event(QEvent *event) override;
};

// The seven colour names of the mesh colour lists, with `current` brought to the top: the item
// holding it gives way to "blue", the first item takes the current colour. A name that is not
// among the seven is put above them.
QStringList meshColourList(const QString &current);
