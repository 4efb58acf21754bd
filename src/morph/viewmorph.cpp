#include "viewmorph.h"

#include "common/fixedlayout.h"
#include "const/const.h"
#include "mesh/pairwindow.h"
#include "morph/scrollingviewmorph.h"
#include "settings/settingsfile.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSlider>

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

    // Building the canvas computes and shows the start picture and sizes the canvas to it.
    win.scrollImg = new scrollingViewMorph(parent->getPuntiMeshSrc(), parent->getPuntiMeshDst(),
                                           parent->getVerLines(), parent->getHorLines(),
                                           parent->getSrcImage(), parent->getDstImage(),
                                           parent->getGridColor(), true, parent, dialogName);
    win.scrollImg->setGeometry(0, 0, win.scrollImg->width(), win.scrollImg->height());

    win.scrollView = new QScrollArea(this);
    win.scrollView->setWidget(win.scrollImg);

    resize(win.scrollImg->width() + 4,
           win.scrollImg->height() + 4 + win.slider->height() + scaled(10));
    setMinimumSize(win.slider->width() + win.viewMesh->width() + win.OkButton->width() + scaled(40),
                   win.slider->height() + scaled(10));

    connect(win.OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(win.viewMesh, &QPushButton::clicked, this, &viewMorph::refreshWithMesh);
    // Tracking: pictures are computed while the slider is dragged, not only on release.
    win.slider->setTracking(true);
    connect(win.slider, &QSlider::valueChanged, this, &viewMorph::refresh);
}

// The canvas lives in the scroll view, which the dialog owns.
viewMorph::~viewMorph() = default;

void viewMorph::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const int W = width();
    const int H = height();
    const int sliderHeight = win.slider->height();
    const int meshHeight = win.viewMesh->height();
    win.scrollView->setGeometry(0, 0, W, H - sliderHeight - scaled(10));
    win.slider->move(scaled(10), H - sliderHeight - scaled(5));
    win.viewMesh->move(
        win.slider->width()
            + (W - win.slider->width() - win.OkButton->width() - win.viewMesh->width()) / 2,
        H - meshHeight - scaled(8));
    win.OkButton->move(W - win.OkButton->width() - scaled(10), H - meshHeight - scaled(8));
}

void viewMorph::refresh()
{
    win.scrollImg->setAlfa(win.slider->value(), numSteps);
    win.scrollImg->morph();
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
