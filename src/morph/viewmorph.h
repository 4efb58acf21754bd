#pragma once

#include <QDialog>

class QPushButton;
class QResizeEvent;
class QScrollArea;
class PairWindow;
class QSlider;
class scrollingViewMorph;

// The preview of the morph: the picture of the step the slider selects, in a scrolling area,
// with a button that shows or hides the intermediate mesh.
class viewMorph : public QDialog
{
    Q_OBJECT

public:
    viewMorph(PairWindow *parent, const char *name = nullptr, bool modal = false,
              Qt::WindowFlags fl = {});
    ~viewMorph() override;

    struct elementiFinestra
    {
        QSlider *slider = nullptr;
        QPushButton *OkButton = nullptr;
        QPushButton *viewMesh = nullptr;
        QScrollArea *scrollView = nullptr;
        scrollingViewMorph *scrollImg = nullptr;
    };

    elementiFinestra win;
    double numSteps = 0;

public slots:
    void refresh();
    void refreshWithMesh();

protected:
    void resizeEvent(QResizeEvent *event) override;
};
