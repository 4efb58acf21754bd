#pragma once

#include "morph/morphtiming.h"
#include "settings/settingsfile.h"

#include <QDialog>
#include <QList>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class QResizeEvent;
class QScrollArea;
class PairWindow;
class QSlider;
class scrollingViewMorph;
class PicturesAhead;

// The preview of the morph: the picture of the step the slider selects, in a scrolling area,
// with a button that shows or hides the intermediate mesh. Below, a player runs the morph as
// the export would make it: its number of pictures at its frame rate, there and back while
// Loop is on, the pictures to come computed ahead while one is shown.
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
        QPushButton *playButton = nullptr;
        QCheckBox *loop = nullptr;
        QLabel *position = nullptr;
        QTimer *player = nullptr;
    };

    elementiFinestra win;
    double numSteps = 0;

    bool playing() const;
    // The movie being played: its pictures and where it is (0 the start picture).
    int playedPictures() const { return moviePictures; }
    int playedPicture() const { return picture; }
    // The pictures played so far that were computed ahead of their turn.
    int picturesComputedAhead() const;

public slots:
    void refresh();
    void refreshWithMesh();
    // Play / Pause (Space). Play starts again from the start picture once the end was reached.
    void playOrPause();

signals:
    // Picture k of the played movie is shown.
    void pictureShown(int k);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void nextPicture();
    void showPicture(int k);
    void pause();
    // The weight of picture k of the movie played, by the pace it is played at.
    MorphWeights weightsOf(int k) const;
    static QString weightsText(const MorphWeights &weights);
    // Starts computing ahead afresh, from the inputs of the moment; and the pictures that come
    // after picture k, as many as are computed ahead.
    void planAhead();
    QList<int> comingAfter(int k) const;

    std::unique_ptr<PicturesAhead> ahead;
    PaceSetting playedPace;
    MorphWeights weightsBefore; // the weights the pace keeps when it gives none

    int moviePictures = 2;
    int picture = 0;
    int heading = 1; // +1 towards the end picture, -1 back on a loop
};
