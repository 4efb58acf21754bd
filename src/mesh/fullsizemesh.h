#pragma once

#include "mesh/meshinsertion.h"
#include "mesh/meshinteraction.h"
#include "mesh/meshpair.h"
#include "mesh/meshpoints.h"

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QTimer;
class QPushButton;
class PairWindow;
class QScrollArea;
class fullSizeMesh;
class MorphDocument;

// The canvas of the full-size editor: one picture with its mesh at any zoom, where points are
// dragged and lines inserted as in the main window. Everything it edits is in picture
// coordinates; one scale maps them to the screen for painting and back for the mouse. Its
// records mirror the editor's document, which takes every finished edit; a drag moves only them.
class scrollingArea : public QWidget
{
    Q_OBJECT

public:
    scrollingArea(fullSizeMesh *parent, PairWindow *mainWindow, MorphDocument &document,
                  const char *name);

    void mostraMesh();
    // 0 when the line was inserted, 1 when it was refused or the click lay in no cell.
    int addHorLine(const QPoint &punto);
    int addVerLine(const QPoint &punto);
    bool matPointInPolygon(const QPoint &p, const QPoint &v1, const QPoint &v2, const QPoint &v3,
                           const QPoint &v4) const;
    int maxValue(int a, int b) const;

    // The zoom: screen pixels per picture pixel.
    double zoom() const { return scale; }
    // Zooms keeping the picture point under `anchor` (canvas coordinates) where it is on screen.
    void setZoom(double zoom, const QPoint &anchor);
    // A canvas position in picture pixels.
    QPoint toPicture(const QPoint &pos) const;
    // A picture pixel's centre on the canvas.
    QPoint toCanvas(const QPoint &picturePoint) const;

    QMenu *contextMenu = nullptr;
    fullSizeMesh *genitore = nullptr;
    QString nome;

    struct datiPrincipali
    {
        MeshPoints puntiThis;
        MeshPoints altriPunti;
        QImage img;
        int verLines = 0;
        int horLines = 0;
        QString coloreGriglia;
        QString selectedColor;
    };
    datiPrincipali dati;

    struct parametriDiControllo
    {
        int punto = -1;
        bool agganciato = false;
        bool addHLine = false;
        bool addVLine = false;
    };
    parametriDiControllo param;
    // The picture itself; the mesh and the marks are painted over it, at the zoom, by paintEvent.
    QPixmap pic;
    // The matching pairs, of which this canvas shows and edits the ends of its own picture.
    FeaturePairs pairs;

    // Escape: a held point goes back, else the insertion modes end. False when neither was on.
    bool escape();
    // The records and the drawing again from the document.
    void showDocument();

public slots:
    void addHorizontalLine();
    void addVerticalLine();
    void deleteHorizontalLine();
    void deleteVerticalLine();
    void meshColor();
    void matchPoints();
    void findFaces();
    void fitMeshToFaces();
    void zoomIn();
    void zoomOut();
    void zoomToFitWindow();
    void zoomToRealSize();

protected:
    void paintEvent(QPaintEvent *event) override;
    // The wheel sets the reach of a drag with neighbours while it lasts, and scrolls otherwise.
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool editsSource() const { return nome == QLatin1String("mesh1"); }
    MeshInteraction::Meshes interactionMeshes() const;
    int showInsertion(const MeshInteraction::Answer &answer);
    void showDeletion(const MeshInteraction::Answer &answer);
    // A line mode entered by `enter`: a held point goes back first, and the pointer is a cross.
    void startLineMode(const std::function<void()> &enter);
    // For every command of the canvas: a point held while it starts goes back where it was.
    void interruptGrab();
    void putBack(const MeshInteraction::Cancelled &cancelled);
    // The pair ends this canvas edits: the source ends in the source editor.
    int ownEnd() const { return editsSource() ? 0 : 1; }
    void showPairAnswer(const MeshInteraction::Answer &answer);
    void refuseDrop(int point);
    // The held point follows the pointer at `pos`; near an edge the view scrolls by itself.
    void dragTo(const QPoint &pos);
    void scrollAtEdge();
    QRect cellsAround(const MeshPoints &points, int point) const;
    QTransform pictureToCanvas() const { return QTransform::fromScale(scale, scale); }
    // Everything is painted again at the next mostraMesh, not only what moved.
    void redrawAll();
    QPoint visibleCentre() const;
    QSize shownSize() const;

    double scale = 1.0;
    // The mesh and the held point as last painted: a change repaints only the cells it touched.
    MeshPoints shownPoints;
    int shownHeld = -1;
    bool shownAll = false;
    // The reach of a drag with neighbours was painted: it goes with the next paint.
    bool shownReach = false;
    // A point marked for a refused line, until the mesh is drawn again.
    int markedPoint = -1;
    QTimer *edgeScroll = nullptr;
    QPoint lastDragPos;

    PairWindow *mainWindow = nullptr;
    MorphDocument &doc;
    // The grab and the insertion modes, kept in `param` where the design names them.
    MeshInteraction interaction {
        {PickOrder::HighestIndexWins, true, true},
        {&param.punto, &param.addHLine, &param.addVLine, nullptr, &param.agganciato}};
};

// "Real image size window": edits the meshes of a pair over one picture shown at its real size or
// zoomed. It works on a copy of the main window's document with a history of its own; OK hands the
// meshes, the line counts, the colours and the pairs back as one step, Cancel drops them (asking
// first when there are changes).
class fullSizeMesh : public QDialog
{
    Q_OBJECT

public:
    fullSizeMesh(PairWindow *parent, const char *name = nullptr, bool modal = true,
                 Qt::WindowFlags f = {});

    MeshPoints getPuntiMeshS() const { return dati().src; }
    MeshPoints getPuntiMeshD() const { return dati().dst; }
    void setPuntiMeshS(const MeshPoints &points);
    void setPuntiMeshD(const MeshPoints &points);
    int getVerLines() const { return dati().v; }
    int getHorLines() const { return dati().h; }
    void setVerLines(int v);
    void setHorLines(int h);
    QString getGridColor() const { return dati().gridColour; }
    void setGridColor(const QString &colour);
    QString getSelectedGridColor() const { return dati().selectedColour; }
    void setSelectedGridColor(const QString &colour);
    void setSelectedPoint(const QString &text);
    // What OK hands back to the main window.
    MeshPair meshPair() const { return dati(); }
    FeaturePairs getFeaturePairs() const;
    // The state being edited, with its own history.
    MorphDocument &document() const { return *edited; }
    // Whether anything was changed since the editor opened.
    bool hasChanges() const;

    struct elementiFinestra
    {
        QPushButton *buttonOk = nullptr;
        QPushButton *buttonCancel = nullptr;
        QLabel *selectedPoint = nullptr;
        QLabel *zoomLevel = nullptr;
        QScrollArea *scrollView = nullptr;
        scrollingArea *scrollImg = nullptr;
    };
    elementiFinestra win;
    PairWindow *genitore = nullptr;

    // The accepted state of the edit: what OK hands back.
    const MeshPair &dati() const;

    // Shows the zoom of the canvas.
    void showZoom(double zoom);

public slots:
    // Cancel, Escape and the window's frame: changes are not dropped without a question.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The first show fits the whole picture in the window, centred.
    void showEvent(QShowEvent *event) override;
    // Escape first ends a drag or an insertion mode on the canvas; only then does it cancel.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The setters' change put into the edited state, as no step of its history.
    void setDati(const std::function<void(MeshPair &)> &change);

    std::unique_ptr<MorphDocument> edited;
    MeshPair opened;
    bool fitted = false;
};
