#pragma once

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

// "Change mesh's color": the colour of the mesh lines and of the lines next to the selected
// point, each chosen from the seven names of the mesh colour list.
class colorMesh : public QDialog
{
    Q_OBJECT

public:
    colorMesh(const QString &gridColor, const QString &selectedColor, QWidget *parent = nullptr,
              const char *name = nullptr, bool modal = true, Qt::WindowFlags f = {});

    QString getGridColor() const;
    QString getSelectedColor() const;

    struct elementiFinestra
    {
        QGroupBox *colorGroup = nullptr;
        QLabel *meshesColorLabel = nullptr;
        QLabel *selectedColorLabel = nullptr;
        QComboBox *colors = nullptr;
        QComboBox *selectedColor = nullptr;
        QPushButton *okButton = nullptr;
        QPushButton *cancelButton = nullptr;
    };
    elementiFinestra win;

protected:
    bool event(QEvent *event) override;
};
