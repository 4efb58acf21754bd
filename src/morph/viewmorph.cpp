#include "viewmorph.h"

#include "common/fixedlayout.h"
#include "const/const.h"
#include "mesh/pairwindow.h"
#include "morph/scrollingviewmorph.h"
#include "settings/exportchoices.h"
#include "settings/settingsfile.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

// The pictures computed ahead of the one shown: enough to ride out a picture slower than the
// rest, few enough that full-HD pictures cost tens of megabytes, not hundreds.
constexpr int picturesAhead = 3;

// The player's row under the slider's.
int playerRowHeight()
{
    return scaled(30);
}

} // namespace

viewMorph::viewMorph(PairWindow *parent, const char *name, bool modal, Qt::WindowFlags)
    : QDialog(parent->widget(),
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
{
    const char *dialogName = name ? name : "viewMorph";
    setObjectName(QString::fromLatin1(dialogName));
    setModal(modal);
    setWindowTitle(tr("Velant: preview of morphing process"));
    setWindowIcon(QPixmap(ICON_DATA));

    numSteps = readPreviewSteps();

    win.slider = new QSlider(Qt::Horizontal, this);
    win.slider->setObjectName(QStringLiteral("win.slider"));
    win.slider->setGeometry(scaled(QRect(10, 80, 140, 30)));
    win.slider->setRange(0, int(numSteps));
    win.slider->setValue(0);
    win.slider->setPageStep(1);
    win.slider->setTickPosition(QSlider::TicksBothSides);

    win.viewMesh = new QPushButton(tr("View mesh"), this);
    win.viewMesh->setObjectName(QStringLiteral("win.viewMesh"));
    win.viewMesh->setGeometry(scaled(QRect(170, 85, 70, 25)));

    win.OkButton = new QPushButton(tr("&Ok"), this);
    win.OkButton->setObjectName(QStringLiteral("win.OkButton"));
    win.OkButton->setGeometry(scaled(QRect(170, 85, 70, 25)));

    // The canvas shows the start picture and takes its size, as it does when built to be shown,
    // but with the player's row taken from the room the screen leaves the picture, so that the
    // whole dialog stays on the screen.
    win.scrollImg = new scrollingViewMorph(parent->getPuntiMeshSrc(), parent->getPuntiMeshDst(),
                                           parent->getVerLines(), parent->getHorLines(),
                                           parent->getSrcImage(), parent->getDstImage(),
                                           parent->getGridColor(), false, parent, dialogName);
    win.scrollImg->param.OkImageHeight -= playerRowHeight();
    win.scrollImg->morph();
    win.scrollImg->setGeometry(0, 0, win.scrollImg->pic.width(), win.scrollImg->pic.height());

    win.scrollView = new QScrollArea(this);
    win.scrollView->setWidget(win.scrollImg);

    win.playButton = new QPushButton(tr("&Play"), this);
    win.playButton->setObjectName(QStringLiteral("win.playButton"));
    win.playButton->setGeometry(scaled(QRect(10, 0, 60, 25)));
    win.playButton->setToolTip(tr("Play or pause the movie the export makes (Space)"));
    win.loop = new QCheckBox(tr("Loop"), this);
    win.loop->setObjectName(QStringLiteral("win.loop"));
    win.loop->setGeometry(scaled(QRect(80, 0, 60, 25)));
    win.loop->setToolTip(tr("Play there and back until paused"));
    win.position = new QLabel(this);
    win.position->setObjectName(QStringLiteral("win.position"));
    win.position->setGeometry(scaled(QRect(150, 0, 160, 25)));
    win.player = new QTimer(this);
    ahead = std::make_unique<PicturesAhead>();
    // Not the buttons' own Space: the focused OK button would close the preview.
    auto *space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    connect(space, &QShortcut::activated, this, &viewMorph::playOrPause);
    connect(win.playButton, &QPushButton::clicked, this, &viewMorph::playOrPause);
    connect(win.player, &QTimer::timeout, this, &viewMorph::nextPicture);
    // The hand on the slider takes over from the player.
    connect(win.slider, &QSlider::sliderPressed, this, &viewMorph::pause);
    moviePictures = readExportChoices().pictures;
    win.position->setText(tr("picture %1 of %2").arg(1).arg(moviePictures));

    resize(win.scrollImg->width() + 4,
           win.scrollImg->height() + 4 + win.slider->height() + scaled(10) + playerRowHeight());
    setMinimumSize(win.slider->width() + win.viewMesh->width() + win.OkButton->width() + scaled(40),
                   win.slider->height() + scaled(10) + playerRowHeight());

    connect(win.OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(win.viewMesh, &QPushButton::clicked, this, &viewMorph::refreshWithMesh);
    // Tracking: pictures are computed while the slider is dragged, not only on release.
    win.slider->setTracking(true);
    connect(win.slider, &QSlider::valueChanged, this, &viewMorph::refresh);
}

// The canvas lives in the scroll view, which the dialog owns; the pictures computed ahead read
// it, so they go first, as members before the children.
viewMorph::~viewMorph() = default;

void viewMorph::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const int W = width();
    const int row = playerRowHeight();
    // The slider's row lies above the player's.
    const int H = height() - row;
    const int sliderHeight = win.slider->height();
    const int meshHeight = win.viewMesh->height();
    win.scrollView->setGeometry(0, 0, W, H - sliderHeight - scaled(10));
    win.slider->move(scaled(10), H - sliderHeight - scaled(5));
    win.viewMesh->move(
        win.slider->width()
            + (W - win.slider->width() - win.OkButton->width() - win.viewMesh->width()) / 2,
        H - meshHeight - scaled(8));
    win.OkButton->move(W - win.OkButton->width() - scaled(10), H - meshHeight - scaled(8));
    const int playY = H + (row - win.playButton->height()) / 2 - scaled(3);
    win.playButton->move(win.playButton->x(), playY);
    win.loop->move(win.loop->x(), playY);
    win.position->setGeometry(win.position->x(), playY,
                              std::max(0, W - win.position->x() - scaled(10)),
                              win.playButton->height());
}

void viewMorph::refresh()
{
    // The slider moved: what was computed ahead is let go before the canvas computes its step.
    ahead->discard();
    win.scrollImg->setAlfa(win.slider->value(), numSteps);
    win.scrollImg->morph();
    // The player goes on from the picture of the movie nearest to the slider's step.
    if (numSteps > 0)
        picture = qRound(win.slider->value() / numSteps * (moviePictures - 1));
    win.position->setText(tr("step %1 of %2, %3")
                              .arg(win.slider->value())
                              .arg(int(numSteps))
                              .arg(weightsText(win.scrollImg->weights())));
    if (playing())
        planAhead();
}

int viewMorph::picturesComputedAhead() const
{
    return ahead->taken();
}

// One alfa while shape and colour go together; both once a kind or the colours' pace parts them.
QString viewMorph::weightsText(const MorphWeights &weights)
{
    if (weights.shape == weights.colour)
        return tr("alfa %1").arg(weights.shape, 0, 'f', 3);
    return tr("shape %1, colour %2").arg(weights.shape, 0, 'f', 3).arg(weights.colour, 0, 'f', 3);
}

MorphWeights viewMorph::weightsOf(int k) const
{
    return win.scrollImg->weightsAt(playedPace, k, moviePictures - 1, weightsBefore);
}

void viewMorph::planAhead()
{
    playedPace = readPace();
    weightsBefore = win.scrollImg->weights();
    // Every step from here on is computed with what the canvas is made ready with now, while
    // nothing is computed for the plan before.
    ahead->discard();
    win.scrollImg->prepareSteps();
    const scrollingViewMorph *canvas = win.scrollImg;
    const PaceSetting pace = playedPace;
    const int last = moviePictures - 1;
    const MorphWeights before = weightsBefore;
    ahead->begin([canvas, pace, last, before](int k, QImage &into) {
        return canvas->computeStep(canvas->weightsAt(pace, k, last, before), into);
    });
    ahead->want(comingAfter(picture));
}

QList<int> viewMorph::comingAfter(int k) const
{
    // As nextPicture goes: on to the end, and there back again while Loop is on.
    QList<int> coming;
    const bool loop = win.loop->isChecked();
    int at = k;
    int towards = heading;
    while (coming.size() < picturesAhead && moviePictures > 1) {
        int next = at + towards;
        if (next < 0 || next > moviePictures - 1) {
            if (!loop)
                break;
            towards = -towards;
            next = at + towards;
        }
        coming << next;
        if (!loop && (next == moviePictures - 1 || (towards < 0 && next == 0)))
            break;
        at = next;
    }
    return coming;
}

bool viewMorph::playing() const
{
    return win.player->isActive();
}

void viewMorph::playOrPause()
{
    if (playing()) {
        pause();
        return;
    }
    // The export's choices of the moment: what is played is what would be exported, at the
    // pace of the moment.
    playedPace = readPace();
    const ExportChoices movie = readExportChoices();
    if (movie.pictures != moviePictures) {
        picture = qRound(double(picture) / (moviePictures - 1) * (movie.pictures - 1));
        moviePictures = movie.pictures;
    }
    if (!win.loop->isChecked() && picture >= moviePictures - 1) {
        picture = 0;
        heading = 1;
        showPicture(0);
    }
    if (!win.loop->isChecked())
        heading = 1;
    planAhead();
    win.playButton->setText(tr("&Pause"));
    win.player->start(std::max(1, qRound(1000.0 / movie.fps)));
}

void viewMorph::pause()
{
    win.player->stop();
    ahead->discard();
    win.playButton->setText(tr("&Play"));
}

void viewMorph::nextPicture()
{
    // A pace changed meanwhile: nothing computed at the old one is shown.
    const PaceSetting pace = readPace();
    if (pace.morphingType != playedPace.morphingType
        || (pace.morphingType == 3 && pace.sigmoidParameter != playedPace.sigmoidParameter))
        planAhead();
    int next = picture + heading;
    if (next < 0 || next > moviePictures - 1) {
        if (!win.loop->isChecked()) {
            pause();
            return;
        }
        heading = -heading;
        next = picture + heading;
    }
    showPicture(next);
    // Without Loop, the end picture is the last one played.
    if (!win.loop->isChecked() && (next == moviePictures - 1 || (heading < 0 && next == 0)))
        pause();
}

void viewMorph::showPicture(int k)
{
    picture = k;
    if (std::optional<scrollingViewMorph::StepPicture> step = ahead->take(k)) {
        win.scrollImg->showStep(*step);
    } else {
        const MorphWeights at = weightsOf(k);
        win.scrollImg->param.alfa = at.shape;
        win.scrollImg->param.colourAlfa = at.colour;
        win.scrollImg->morph();
    }
    ahead->want(comingAfter(k));
    // The slider shows where the movie is, by its own steps, without computing that step too.
    {
        const QSignalBlocker quiet(win.slider);
        win.slider->setValue(qRound(k * numSteps / (moviePictures - 1)));
    }
    win.position->setText(tr("picture %1 of %2, %3")
                              .arg(k + 1)
                              .arg(moviePictures)
                              .arg(weightsText(win.scrollImg->weights())));
    emit pictureShown(k);
}

void viewMorph::refreshWithMesh()
{
    win.scrollImg->setViewMesh();
    if (win.viewMesh->text() == tr("Hide mesh")) {
        win.scrollImg->viewMesh(QStringLiteral("Hide mesh"));
        win.viewMesh->setText(tr("View mesh"));
    } else {
        win.scrollImg->viewMesh(QStringLiteral("View mesh"));
        win.viewMesh->setText(tr("Hide mesh"));
    }
}
