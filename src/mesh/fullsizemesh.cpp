/*
 * Edits the mesh over one picture of a pair, in a dialog that holds its own copy of the document
 * and a zoomable canvas in a scroll view. Mouse events go from the canvas to the interaction
 * object, whose answers say what to do. A drag moves just the canvas's records; a finished step is
 * committed to the copy, whose change signal leads to showDocument, which reloads the records and
 * repaints. Records and interaction use picture coordinates, painting and mouse events canvas
 * coordinates, and toCanvas and toPicture convert between them.
 */
#include "fullsizemesh.h"

#include "common/displaylayout.h"
#include "common/fixedlayout.h"
#include "common/prompts.h"
#include "const/const.h"
#include "mesh/colormesh.h"
#include "mesh/meshdrawing.h"
#include "mesh/meshinsertion.h"
#include "mesh/meshrules.h"
#include "mesh/morphdocument.h"
#include "mesh/pairwindow.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUndoStack>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// The buttons and the label in the design's units.
constexpr QSize buttonSize(70, 25);
constexpr QSize labelSize(63, 15);
constexpr QSize zoomLabelSize(80, 15);

} // namespace

fullSizeMesh::fullSizeMesh(PairWindow *parent, const char *name, bool modal, Qt::WindowFlags)
    : QDialog(parent->widget(),
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
    , genitore(parent)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("fullSizeMesh"));
    setModal(modal);
    setSizeGripEnabled(true);
    setWindowTitle(tr("Velant: modify the mesh"));
    setWindowIcon(QPixmap(ICON_DATA));

    edited = parent->document().editingCopy();
    // Kept so that hasChanges can compare with the state at opening; it has to be taken before
    // anything edits the copy.
    opened = edited->meshes();

    win.buttonOk = new QPushButton(tr("&Ok"), this);
    win.buttonOk->setObjectName(QStringLiteral("bottone1"));
    win.buttonOk->setDefault(true);
    win.buttonOk->resize(scaled(buttonSize));
    connect(win.buttonOk, &QPushButton::clicked, this, &QDialog::accept);
    // Alt+C belongs to the vertical line: the button's mnemonic must not take it.
    win.buttonCancel = new QPushButton(tr("C&ancel"), this);
    win.buttonCancel->setObjectName(QStringLiteral("bottone2"));
    win.buttonCancel->resize(scaled(buttonSize));
    connect(win.buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
    win.selectedPoint = new QLabel(tr("Point:"), this);
    win.selectedPoint->setObjectName(QStringLiteral("selected point"));
    win.selectedPoint->resize(scaled(labelSize));
    win.zoomLevel = new QLabel(this);
    win.zoomLevel->setObjectName(QStringLiteral("zoom level"));
    win.zoomLevel->resize(scaled(zoomLabelSize));

    win.scrollView = new QScrollArea(this);
    win.scrollView->setObjectName(QStringLiteral("scrollView"));
    // A picture smaller than the window, fitted or zoomed out, stands in its middle.
    win.scrollView->setAlignment(Qt::AlignCenter);
    // The canvas works on the dialog's copy by reference, so the copy has to live as long as the
    // canvas does. It is built before the sizes below, which read its picture and its zoom.
    win.scrollImg = new scrollingArea(this, parent, *edited, name ? name : "mesh1");
    win.scrollView->setWidget(win.scrollImg);

    const QSize button = win.buttonOk->size();
    // Room for the label, both buttons and the gaps: in design units 63 + 2 * 70 + 40 = 243 wide
    // and 25 + 60 = 85 high.
    setMinimumSize(win.selectedPoint->width() + 2 * button.width() + scaled(40),
                   button.height() + scaled(60));
    // The picture's own size is not scaled: only the room for the buttons below it is.
    resize(fullSizeEditorSize(win.scrollImg->dati.img.size(), parent->desktopSize(),
                              button.height(), scaled(10)));
    showZoom(win.scrollImg->zoom());
}

const MeshPair &fullSizeMesh::dati() const
{
    return edited->meshes();
}

// Each setter changes one member of a copy and applies the whole pair. Setting a line count and
// the points in separate calls therefore passes through a pair whose sizes disagree; paintEvent
// draws no mesh for such a pair.
void fullSizeMesh::setDati(const std::function<void(MeshPair &)> &change)
{
    MeshPair pair = dati();
    change(pair);
    edited->apply(pair);
}

void fullSizeMesh::setPuntiMeshS(const MeshPoints &points)
{
    setDati([&](MeshPair &pair) { pair.src = points; });
}

void fullSizeMesh::setPuntiMeshD(const MeshPoints &points)
{
    setDati([&](MeshPair &pair) { pair.dst = points; });
}

void fullSizeMesh::setVerLines(int v)
{
    setDati([&](MeshPair &pair) { pair.v = v; });
}

void fullSizeMesh::setHorLines(int h)
{
    setDati([&](MeshPair &pair) { pair.h = h; });
}

void fullSizeMesh::setGridColor(const QString &colour)
{
    setDati([&](MeshPair &pair) { pair.gridColour = colour; });
}

void fullSizeMesh::setSelectedGridColor(const QString &colour)
{
    setDati([&](MeshPair &pair) { pair.selectedColour = colour; });
}

// Compares values, not steps: a change that was undone, or made again the other way round, counts
// as no change.
bool fullSizeMesh::hasChanges() const
{
    return dati() != opened;
}

void fullSizeMesh::showZoom(double zoom)
{
    win.zoomLevel->setText(tr("Zoom: %1 %").arg(qRound(zoom * 100)));
}

// Cancel, Escape and the title bar's close button all arrive here, because QDialog turns each of
// them into reject(). The base version is called by its full name, since a plain reject() would
// ask again without end.
void fullSizeMesh::reject()
{
    if (!hasChanges()) {
        QDialog::reject();
        return;
    }
    // The cases follow the order of the texts in the list. An answer other than the first two
    // leaves the window open with its changes.
    switch (genitore->prompts().choose(
        this, tr("The meshes were changed in this window."),
        {tr("Keep the changes"), tr("Discard the changes"), tr("Go on editing")}, 0)) {
    case 0:
        accept();
        break;
    case 1:
        QDialog::reject();
        break;
    default:
        break;
    }
}

void fullSizeMesh::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The scroll view gets its size in resizeEvent, which comes before the first show, so the room
    // is known here and not yet in the constructor. Later shows must not undo the zoom the user
    // has chosen since.
    if (fitted)
        return;
    fitted = true;
    // A picture larger than the window is seen whole first; a smaller one at its real size.
    const QSize room = win.scrollView->maximumViewportSize();
    const double fit = zoomToFit(win.scrollImg->dati.img.size(), room);
    if (fit < 1)
        win.scrollImg->setZoom(fit, QPoint());
    // Margins of half the view on each side leave one position that satisfies them, the one with
    // the picture's middle in the middle of the view.
    win.scrollView->ensureVisible(win.scrollImg->width() / 2, win.scrollImg->height() / 2,
                                  room.width() / 2, room.height() / 2);
}

void fullSizeMesh::setSelectedPoint(const QString &text)
{
    win.selectedPoint->setText(text);
}

FeaturePairs fullSizeMesh::getFeaturePairs() const
{
    return edited->pairs();
}

void fullSizeMesh::keyPressEvent(QKeyEvent *event)
{
    // The canvas gets Escape first, to let go of a point or leave a mode. When it had nothing to
    // cancel, the key goes on to QDialog, which calls reject().
    if (event->key() == Qt::Key_Escape && win.scrollImg->escape())
        return;
    QDialog::keyPressEvent(event);
}

void fullSizeMesh::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const int W = width();
    const int H = height();
    const int cancelWidth = win.buttonCancel->width();
    const int buttonHeight = win.buttonCancel->height();
    // In a window of 600 by 400, with no scaling, the view is 365 high, OK stands at x = 440 and
    // Cancel at x = 520, both at y = 370. OK and Cancel have the same size, so the measures of one
    // serve for both.
    win.scrollView->setGeometry(0, 0, W, H - buttonHeight - scaled(10));
    win.selectedPoint->move(scaled(10), win.scrollView->height() + scaled(10));
    win.zoomLevel->move(win.selectedPoint->geometry().right() + scaled(10),
                        win.scrollView->height() + scaled(10));
    win.buttonOk->move(W - 2 * cancelWidth - scaled(20), H - buttonHeight - scaled(5));
    win.buttonCancel->move(W - cancelWidth - scaled(10), H - buttonHeight - scaled(5));
}

scrollingArea::scrollingArea(fullSizeMesh *parent, PairWindow *mainWindow, MorphDocument &document,
                             const char *name)
    : QWidget(parent)
    , genitore(parent)
    , nome(QString::fromLatin1(name))
    , mainWindow(mainWindow)
    , doc(document)
{
    setObjectName(nome);
    // paintEvent covers every pixel with the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);

    contextMenu = new QMenu(this);
    contextMenu->setObjectName(QStringLiteral("contextMenu"));
    auto *addLine = new QMenu(tr("Add a line"), contextMenu);
    auto action = [this](QMenu *into, const QString &text, const QString &description,
                         const QKeySequence &key, void (scrollingArea::*slot)()) {
        auto *a = new QAction(text, into);
        a->setStatusTip(description);
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        into->addAction(a);
        // The canvas holds its actions too, so that their shortcuts work while the menu is shut.
        addAction(a);
        return a;
    };
    action(addLine, tr("&Horizontal"), tr("Add an horizontal line in the mesh"),
           QKeySequence(Qt::ALT | Qt::Key_R), &scrollingArea::addHorizontalLine)
        ->setObjectName(QStringLiteral("addHorizontalLine"));
    action(addLine, tr("&Vertical"), tr("Add a vertical line in the mesh"),
           QKeySequence(Qt::ALT | Qt::Key_C), &scrollingArea::addVerticalLine)
        ->setObjectName(QStringLiteral("addVerticalLine"));
    contextMenu->addMenu(addLine);
    auto *deleteLineMenu = new QMenu(tr("Delete a line"), contextMenu);
    action(deleteLineMenu, tr("&Horizontal"), tr("Delete an horizontal line of the mesh"),
           QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_R), &scrollingArea::deleteHorizontalLine)
        ->setObjectName(QStringLiteral("deleteHorizontalLine"));
    action(deleteLineMenu, tr("&Vertical"), tr("Delete a vertical line of the mesh"),
           QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_C), &scrollingArea::deleteVerticalLine)
        ->setObjectName(QStringLiteral("deleteVerticalLine"));
    contextMenu->addMenu(deleteLineMenu);
    action(contextMenu, tr("Match points"),
           tr("Click features in this image; their matches are clicked in the other image's "
              "window"),
           QKeySequence(Qt::ALT | Qt::Key_P), &scrollingArea::matchPoints)
        ->setObjectName(QStringLiteral("matchPoints"));
    // The face commands work on this editor's copy, one step of its own history each.
    QAction *findFaces = action(contextMenu, tr("Find faces"),
                                tr("Find the largest face in each image and match its features"),
                                QKeySequence(Qt::CTRL | Qt::Key_F), &scrollingArea::findFaces);
    findFaces->setObjectName(QStringLiteral("findFaces"));
    QAction *fitFaces
        = action(contextMenu, tr("Fit the mesh to the faces"),
                 tr("Find the faces, then move the destination mesh through the pairs"),
                 QKeySequence(), &scrollingArea::fitMeshToFaces);
    fitFaces->setObjectName(QStringLiteral("fitMeshToFaces"));
    // An empty text means that the face commands can be used; otherwise the text says why not, and
    // becomes the tool tip of the disabled entries. It is asked once, when the canvas is built.
    const QString missing = mainWindow->faceCommandsMissing();
    for (QAction *a : {findFaces, fitFaces}) {
        a->setEnabled(missing.isEmpty());
        a->setToolTip(missing);
    }
    // A QMenu does not show the tool tips of its actions unless told to, and the reason above
    // would stay hidden.
    contextMenu->setToolTipsVisible(true);
    action(contextMenu, tr("Change mesh's colour"), tr("Change the color of the mesh"),
           QKeySequence(), &scrollingArea::meshColor)
        ->setObjectName(QStringLiteral("meshColor"));
    auto *zoomMenu = new QMenu(tr("Zoom"), contextMenu);
    action(zoomMenu, tr("Zoom in"), tr("Show the picture larger"),
           QKeySequence(Qt::CTRL | Qt::Key_Plus), &scrollingArea::zoomIn)
        ->setShortcuts(
            {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    action(zoomMenu, tr("Zoom out"), tr("Show the picture smaller"),
           QKeySequence(Qt::CTRL | Qt::Key_Minus), &scrollingArea::zoomOut);
    action(zoomMenu, tr("Fit to window"), tr("Show the whole picture in the window"),
           QKeySequence(Qt::CTRL | Qt::Key_0), &scrollingArea::zoomToFitWindow);
    action(zoomMenu, tr("Real size"), tr("Show the picture at its real size"),
           QKeySequence(Qt::CTRL | Qt::Key_1), &scrollingArea::zoomToRealSize);
    contextMenu->addMenu(zoomMenu);
    // The editor's own history: its steps are undone one by one here, and OK hands them back
    // to the main window as one.
    contextMenu->addSeparator();
    QAction *undo = doc.undoStack()->createUndoAction(this);
    undo->setObjectName(QStringLiteral("undo"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction *redo = doc.undoStack()->createRedoAction(this);
    redo->setObjectName(QStringLiteral("redo"));
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // An undo or redo during a drag replaces the mesh under the held point. Dropping the hold as
    // well keeps the next mouse move from dragging a point of the earlier mesh.
    for (QAction *a : {undo, redo}) {
        connect(
            a, &QAction::triggered, this, [this] { interruptGrab(); }, Qt::DirectConnection);
        contextMenu->addAction(a);
        addAction(a);
    }

    // The picture comes first, because shownSize() computes the canvas size from it. Picture 0
    // belongs to the source mesh and picture 1 to the destination.
    dati.img = doc.picture(editsSource() ? 0 : 1);
    pic = QPixmap::fromImage(dati.img);
    showDocument();
    resize(shownSize());
    connect(&doc, &MorphDocument::meshesChanged, this, &scrollingArea::showDocument);

    // While a point is dragged near an edge, the view scrolls on by itself.
    edgeScroll = new QTimer(this);
    edgeScroll->setInterval(30);
    connect(edgeScroll, &QTimer::timeout, this, &scrollingArea::scrollAtEdge);
}

// Loads the records from the document and so discards whatever a drag has moved in them; that is
// how a cancelled or refused drag is put back. The mesh of this editor's picture goes to puntiThis
// and the other one to altriPunti.
void scrollingArea::showDocument()
{
    const MeshPair &mesh = doc.meshes();
    dati.verLines = mesh.v;
    dati.horLines = mesh.h;
    dati.coloreGriglia = mesh.gridColour;
    dati.selectedColor = mesh.selectedColour;
    dati.puntiThis = editsSource() ? mesh.src : mesh.dst;
    dati.altriPunti = editsSource() ? mesh.dst : mesh.src;
    pairs = mesh.pairs;
    // The colours, the pairs or the line counts may have changed too, and mostraMesh would not
    // notice that from the points' positions, so a full repaint is asked for first.
    redrawAll();
    mostraMesh();
}

// Brings the screen up to date at the least cost: each point is compared with the position
// recorded at the last call, and the cells around both the old and the new position are repainted,
// the old ones to erase their lines and the new ones to draw them.
void scrollingArea::mostraMesh()
{
    const int held = param.agganciato ? param.punto : -1;
    QRegion dirty;
    const bool reach = interaction.isDraggingNeighbours();
    // Cases where comparing points is not enough. With another number of points the indexes no
    // longer match; the reach circle covers more than the moved cells, and needs one more full
    // repaint after it goes away; a marked point has to be erased.
    if (shownAll || shownPoints.size() != dati.puntiThis.size() || reach || shownReach
        || markedPoint >= 0) {
        dirty = rect();
    } else {
        for (int i = 0; i < dati.puntiThis.size(); ++i) {
            if (shownPoints.at(i) != dati.puntiThis.at(i))
                dirty += cellsAround(shownPoints, i) | cellsAround(dati.puntiThis, i);
        }
        // Taking or releasing a point recolours the lines beside it though nothing moved, so both
        // the point held before and the one held now are redrawn. For -1, no point, cellsAround
        // gives an empty rectangle.
        if (held != shownHeld) {
            dirty += cellsAround(dati.puntiThis, shownHeld);
            dirty += cellsAround(dati.puntiThis, held);
        }
    }
    shownPoints = dati.puntiThis;
    shownHeld = held;
    shownAll = false;
    shownReach = reach;
    // Cleared before repaint(), which paints at once, so that this paint already leaves the mark
    // out.
    markedPoint = -1;
    if (!dirty.isEmpty())
        repaint(dirty);
}

void scrollingArea::redrawAll()
{
    shownAll = true;
}

// Points are stored row by row, each row with the inner vertical lines plus two border points.
// With 3 vertical lines a row has 5 points, and point 12 has the neighbours 11, 13, 7 and 17. At
// the end of a row, "point + 1" is the start of the next one; that merely makes the rectangle
// larger. An index outside the mesh gives an empty rectangle.
QRect scrollingArea::cellsAround(const MeshPoints &points, int point) const
{
    const int row = dati.verLines + 2;
    if (point < 0 || point >= points.size())
        return QRect();
    QRect around(toCanvas(points.at(point)), QSize(1, 1));
    for (int neighbour : {point - 1, point + 1, point - row, point + row})
        if (neighbour >= 0 && neighbour < points.size())
            around |= QRect(toCanvas(points.at(neighbour)), QSize(1, 1));
    // The pen's pixels and the pair markers' rings beside the lines.
    return around.adjusted(-3, -3, 3, 3);
}

// Rounded up, so that a last column covered in part still gets its pixel: 101 pixels at a scale of
// 0.5 give 51.
QSize scrollingArea::shownSize() const
{
    return QSize(qCeil(dati.img.width() * scale), qCeil(dati.img.height() * scale));
}

QPoint scrollingArea::toPicture(const QPoint &pos) const
{
    return windowToPicture(pictureToCanvas(), pos);
}

// Aims at the middle of the picture's pixel: at a scale of 4, pixel 3 covers the canvas from 12 to
// 15 and maps to floor(3.5 * 4) = 14. At real size the half is floored away and 3 stays 3.
QPoint scrollingArea::toCanvas(const QPoint &picturePoint) const
{
    return QPoint(qFloor((picturePoint.x() + 0.5) * scale),
                  qFloor((picturePoint.y() + 0.5) * scale));
}

void scrollingArea::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    {
        // Only the picture's pixels under the region to paint are scaled.
        const QRectF wanted = QTransform::fromScale(1 / scale, 1 / scale)
                                  .mapRect(QRectF(event->rect()))
                                  .adjusted(-1, -1, 1, 1)
                                  .intersected(QRectF(pic.rect()));
        // Rounded outwards to whole pixels, on top of the margin of one, so that the edges of the
        // region are covered too. At a scale of 2, canvas 100 to 200 becomes picture 50 to 100
        // and, with the margin, 49 to 101.
        const QRect source = wanted.toAlignedRect();
        painter.save();
        painter.scale(scale, scale);
        if (scale < 1)
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(source.topLeft(), pic, source);
        painter.restore();
    }
    const int v = dati.verLines;
    const int h = dati.horLines;
    // The mesh is drawn if its point count fits its line counts, for example 20 points for 3
    // vertical and 2 horizontal lines. The drawing below indexes by these counts and would
    // otherwise run past the list.
    if (v < 0 || h < 0 || dati.puntiThis.size() != (v + 2) * (h + 2))
        return;
    // A copy in canvas coordinates; the records stay in picture coordinates. Scaling the points
    // and not the painter keeps the mesh lines equally thin at each zoom.
    MeshPoints shown = dati.puntiThis;
    for (QPoint &p : shown)
        p = toCanvas(p);
    painter.setPen(QColor(dati.coloreGriglia));
    drawInnerLines(painter, shown, v, h);
    const int row = v + 2;
    const int held = param.agganciato ? param.punto : -1;
    // Leaves out the first and last row, so the point has a neighbour above and below: with 5
    // points a row and 20 in all, 5 to 14 pass.
    if (held >= row && held + row < shown.size()) {
        painter.setPen(QColor(dati.selectedColor));
        drawSelection(painter, shown, held, v);
    }
    drawPairMarkers(painter, pairs, ownEnd(), scale);
    if (interaction.isDraggingNeighbours() && param.punto >= 0 && param.punto < shown.size()) {
        // The document does not change during a drag, so it still has the positions from before,
        // to be drawn against the moved ones.
        const MeshPoints &before = editsSource() ? doc.meshes().src : doc.meshes().dst;
        if (before.size() == dati.puntiThis.size()) {
            painter.save();
            painter.scale(scale, scale);
            drawMovedPoints(painter, before, dati.puntiThis);
            painter.restore();
        }
        drawReach(painter, shown.at(param.punto), interaction.neighbourRadius() * scale);
    }
    if (markedPoint >= 0 && markedPoint < shown.size())
        drawMarker(painter, shown.at(markedPoint));
}

// Keeps the picture's spot under the anchor, given in canvas coordinates, at the same place in the
// view. From a scale of 1 to 1.25, with the anchor at x = 300 and the canvas at x = -200, the spot
// is seen at 100; the scroll bar is set to 300 * 1.25 - 100 = 275. Near the borders the scroll
// bar's range limits this.
void scrollingArea::setZoom(double zoom, const QPoint &anchor)
{
    const double next = clampedZoom(zoom);
    if (next == scale)
        return;
    QScrollArea *area = genitore->win.scrollView;
    const QPointF atPicture = QPointF(anchor) / scale;
    const QPoint inViewport = anchor + pos();
    scale = next;
    // The resize has to come before the scroll bars are set: their range follows the canvas size,
    // and a larger value would be cut to the old range.
    resize(shownSize());
    area->horizontalScrollBar()->setValue(qRound(atPicture.x() * scale - inViewport.x()));
    area->verticalScrollBar()->setValue(qRound(atPicture.y() * scale - inViewport.y()));
    redrawAll();
    update();
    genitore->showZoom(scale);
}

// pos() is the canvas's place in the viewport, negative once scrolled: a view 600 wide, scrolled
// by 200, has its middle at 300 + 200 = 500 on the canvas.
QPoint scrollingArea::visibleCentre() const
{
    const QWidget *viewport = genitore->win.scrollView->viewport();
    return QPoint(viewport->width() / 2, viewport->height() / 2) - pos();
}

void scrollingArea::zoomIn()
{
    setZoom(scale * 1.25, visibleCentre());
}

void scrollingArea::zoomOut()
{
    setZoom(scale / 1.25, visibleCentre());
}

void scrollingArea::zoomToFitWindow()
{
    setZoom(zoomToFit(dati.img.size(), genitore->win.scrollView->viewport()->size()),
            visibleCentre());
}

void scrollingArea::zoomToRealSize()
{
    setZoom(1.0, visibleCentre());
}

bool scrollingArea::matPointInPolygon(const QPoint &p, const QPoint &v1, const QPoint &v2,
                                      const QPoint &v3, const QPoint &v4) const
{
    // The leading "::" picks the free function; without it the member would call itself.
    return ::matPointInPolygon(p, v1, v2, v3, v4);
}

int scrollingArea::maxValue(int a, int b) const
{
    return ::maxValue(a, b);
}

MeshInteraction::Meshes scrollingArea::interactionMeshes() const
{
    // Points and markers are as easy to take on a reduced picture as at its real size.
    const double reduced = std::min(scale, 1.0);
    // Distances are in picture pixels. At a scale of 0.5 the 5 becomes 10, which is again 5 on the
    // canvas; above real size it stays 5.
    return {dati.puntiThis, dati.altriPunti, dati.verLines,
            dati.horLines,  dati.img.size(), &pairs,
            ownEnd(),       5 / reduced,     qCeil(SENSIBLE_GRID_POINT_AREA_WIDTH / reduced)};
}

void scrollingArea::putBack(const MeshInteraction::Cancelled &cancelled)
{
    if (!cancelled.wasHeld)
        return;
    // A drag moves only the records: the document's state puts them back.
    genitore->setSelectedPoint(tr("Point:"));
    showDocument();
}

void scrollingArea::showPairAnswer(const MeshInteraction::Answer &answer)
{
    using Kind = MeshInteraction::Answer::Kind;
    if (answer.kind == Kind::DragMarker || answer.kind == Kind::PickMarker) {
        // Starts from the document's pairs each time, so the answer is applied to the committed
        // state and not on top of the previous move. The document itself is untouched until the
        // marker is dropped.
        pairs = doc.pairs();
        MeshInteraction::applyToPairs(pairs, answer);
        redrawAll();
        mostraMesh();
        return;
    }
    if (answer.kind != Kind::AddPairEnd && answer.kind != Kind::DropMarker
        && answer.kind != Kind::DeletePair)
        return;
    // A commit that is not taken leaves a dragged marker where the canvas last drew it, so the
    // document's state is loaded again.
    if (!doc.commit(answer, editsSource()))
        showDocument();
}

void scrollingArea::findFaces()
{
    interruptGrab();
    mainWindow->faceCommand(doc, false);
}

void scrollingArea::fitMeshToFaces()
{
    interruptGrab();
    mainWindow->faceCommand(doc, true);
}

void scrollingArea::matchPoints()
{
    interruptGrab();
    interaction.enterMatching();
    setCursor(Qt::CrossCursor);
}

void scrollingArea::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        // Qt reports 120 units for one notch of a common wheel. The division drops fractions, so a
        // smaller turn, such as 80, gives 0 and does not zoom.
        const int notches = event->angleDelta().y() / 120;
        if (notches != 0)
            setZoom(scale * std::pow(1.25, notches), event->position().toPoint());
        event->accept();
        return;
    }
    // Ignoring the event passes it on to the scroll area, which scrolls as usual.
    if (!interaction.isDraggingNeighbours()) {
        event->ignore();
        return;
    }
    const int notches = event->angleDelta().y() / 120;
    // Two notches up take a radius of 40 to 62.5. The drag is then worked out again, as the
    // pointer has not moved and no move event would do it.
    interaction.setNeighbourRadius(interaction.neighbourRadius() * std::pow(1.25, notches));
    const MeshInteraction::Answer answer = interaction.redrag(interactionMeshes());
    if (answer.kind == MeshInteraction::Answer::Kind::Drag) {
        dati.puntiThis = answer.mesh;
        mostraMesh();
    }
    event->accept();
}

void scrollingArea::interruptGrab()
{
    putBack(interaction.cancelGrab());
}

// Returns true when there was something to cancel; the dialog relies on this to decide whether
// Escape closes it.
bool scrollingArea::escape()
{
    MeshInteraction::Cancelled cancelled;
    if (!interaction.escape(cancelled))
        return false;
    putBack(cancelled);
    // After letting go of a point a mode may still be on, and the cross has to stay for it.
    if (!interaction.inMode())
        setCursor(Qt::ArrowCursor);
    return true;
}

void scrollingArea::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const bool inside = rect().contains(pos);
    // While one button is down the canvas keeps the mouse, so a second button can be pressed
    // outside it. That press counts while something is held, and is passed on with -1 instead of
    // 0.
    if (!inside && !interaction.isHolding())
        return;
    lastDragPos = pos;
    const MeshInteraction::Answer answer
        = interaction.press(event->button(), event->buttons(), inside ? 0 : -1, toPicture(pos),
                            interactionMeshes(), event->modifiers());
    // A press can cancel a hold. The mesh is put back before the answer is acted on, since the
    // menu or a message would otherwise open over a half-moved mesh.
    putBack(answer.cancelled);
    switch (answer.kind) {
    case MeshInteraction::Answer::Kind::LeaveModes:
        setCursor(Qt::ArrowCursor);
        break;
    case MeshInteraction::Answer::Kind::OpenMenu:
        contextMenu->exec(QCursor::pos());
        break;
    case MeshInteraction::Answer::Kind::Insert:
        showInsertion(answer);
        break;
    case MeshInteraction::Answer::Kind::DeleteLine:
        showDeletion(answer);
        break;
    case MeshInteraction::Answer::Kind::Pick:
        genitore->setSelectedPoint(tr("Point: ") + QString::number(answer.point));
        mostraMesh();
        break;
    default:
        showPairAnswer(answer);
        break;
    }
}

void scrollingArea::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    dragTo(pos);
    // A pointer resting at the edge sends no more move events, so the timer takes over the
    // scrolling. Adding pos() turns the canvas position into one in the viewport, where the edges
    // are.
    if (!interaction.isHolding()
        || edgeScrollStep(genitore->win.scrollView->viewport()->size(), pos + this->pos()).isNull())
        edgeScroll->stop();
    else if (!edgeScroll->isActive())
        edgeScroll->start();
}

void scrollingArea::scrollAtEdge()
{
    if (!interaction.isHolding()) {
        edgeScroll->stop();
        return;
    }
    QScrollArea *area = genitore->win.scrollView;
    const QPoint step = edgeScrollStep(area->viewport()->size(), lastDragPos + pos());
    const QPoint before = pos();
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() + step.x());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + step.y());
    // The pointer stays where it is on the screen, over the next pixels of the picture.
    const QPoint moved = before - pos();
    // The scroll bars are at their ends and there is nothing more to reveal. Otherwise, with the
    // canvas going from x = -200 to -212, the difference is 12 and the drag goes on from 500 to
    // 512, the same place on the screen.
    if (moved.isNull()) {
        edgeScroll->stop();
        return;
    }
    dragTo(lastDragPos + moved);
}

// Shared by mouse moves and the scroll timer. lastDragPos is stored first, because the timer
// continues from it without a mouse event.
void scrollingArea::dragTo(const QPoint &pos)
{
    lastDragPos = pos;
    const MeshInteraction::Answer answer = interaction.move(toPicture(pos), interactionMeshes());
    if (answer.kind != MeshInteraction::Answer::Kind::Drag) {
        showPairAnswer(answer);
        return;
    }
    dati.puntiThis = answer.mesh;
    genitore->setSelectedPoint(tr("Point: ") + QString::number(answer.point));
    mostraMesh();
}

void scrollingArea::mouseReleaseEvent(QMouseEvent *event)
{
    // Read before release(), which may end the hold; the last branch below needs to know whether
    // there was a drag to take back.
    const bool wasHolding = interaction.isHolding();
    const MeshInteraction::Answer answer
        = interaction.release(event->button(), event->buttons(),
                              toPicture(event->position().toPoint()), interactionMeshes());
    if (!interaction.isHolding())
        edgeScroll->stop();
    // The release of another button while the point is held changes nothing.
    if (interaction.isHolding())
        return;
    if (answer.kind == MeshInteraction::Answer::Kind::DropMarker) {
        showPairAnswer(answer);
        return;
    }
    // From here a mesh point's drag ends in one of three ways: refused, with the mesh put back and
    // a warning; committed; or neither, where the records of a held point are loaded again from
    // the document.
    genitore->setSelectedPoint(tr("Point:"));
    // A drop with neighbours brings the mesh as the rule lets it stand.
    if (answer.kind == MeshInteraction::Answer::Kind::Refuse)
        refuseDrop(answer.point);
    else if (answer.kind != MeshInteraction::Answer::Kind::Drop
             || !doc.commit(answer, editsSource()))
        if (wasHolding)
            showDocument();
}

void scrollingArea::refuseDrop(int point)
{
    // The mesh is put back first, so that it is already seen in its old state when the message
    // appears.
    showDocument();
    mainWindow->prompts().warning(this,
                                  tr("Error on point ") + QString::number(point)
                                      + tr(":\nnon-convex polygons are not admitted!"));
}

void scrollingArea::deleteHorizontalLine()
{
    startLineMode([this] { interaction.enterDeletion(GridLine::Horizontal); });
}

void scrollingArea::deleteVerticalLine()
{
    startLineMode([this] { interaction.enterDeletion(GridLine::Vertical); });
}

// The steps common to the four line modes. A held point is let go first, so that a drag and a mode
// are not under way together.
void scrollingArea::startLineMode(const std::function<void()> &enter)
{
    interruptGrab();
    enter();
    setCursor(Qt::CrossCursor);
}

void scrollingArea::showDeletion(const MeshInteraction::Answer &answer)
{
    // A click near no line is ignored and the mode stays.
    if (answer.deletion.outcome == LineDeletion::Outcome::NoLine)
        return;
    setCursor(Qt::ArrowCursor);
    if (answer.deletion.outcome == LineDeletion::Outcome::RuleBroken)
        refuseDrop(answer.deletion.point);
    else
        doc.commit(answer, editsSource());
}

void scrollingArea::addHorizontalLine()
{
    startLineMode([this] { interaction.enterMode(GridLine::Horizontal); });
}

void scrollingArea::addVerticalLine()
{
    startLineMode([this] { interaction.enterMode(GridLine::Vertical); });
}

// Inserts without a mouse click. The point is passed on without toPicture, so it has to be in
// picture coordinates. Returns 0 when the line went in and 1 when it did not.
int scrollingArea::addHorLine(const QPoint &punto)
{
    return showInsertion(interaction.insert(GridLine::Horizontal, 0, punto, interactionMeshes()));
}

int scrollingArea::addVerLine(const QPoint &punto)
{
    return showInsertion(interaction.insert(GridLine::Vertical, 0, punto, interactionMeshes()));
}

int scrollingArea::showInsertion(const MeshInteraction::Answer &answer)
{
    const GridLine line = answer.line;
    const LineInsertion &done = answer.insertion;
    const bool clicked = answer.kind == MeshInteraction::Answer::Kind::Insert;
    // A click on a cell side or on the border lies in no cell: it is ignored and the mode stays.
    if (clicked && done.outcome == LineInsertion::Outcome::NoCell)
        return 1;
    // Every other click ends its mode, and a mode whose meshes are gone ends with no click.
    auto leaveMode = [&] { setCursor(Qt::ArrowCursor); };
    if (!clicked) {
        leaveMode();
        return 1;
    }

    Prompts &prompts = mainWindow->prompts();
    if (done.outcome == LineInsertion::Outcome::NoSpace) {
        prompts.warning(this, noSpaceMessage(line));
        leaveMode();
        return 1;
    }
    if (done.outcome == LineInsertion::Outcome::RuleBroken) {
        const QString number = QString::number(done.point);
        // Mesh 0 is the one shown here, so its offending point can be marked on the canvas.
        // Otherwise the point lies in the other mesh, which this window does not draw, and the
        // message has to name it.
        if (done.mesh == 0) {
            prompts.warning(this, illuminatedPointMessage(editsSource(), done.point));
            markedPoint = done.point;
            // A direct repaint, as mostraMesh would clear the mark before painting. The mark stays
            // until the next mostraMesh, which sees it and repaints everything.
            repaint();
        } else {
            prompts.warning(this,
                            (editsSource() ? tr("Error: non-convex polygon would be created in "
                                                "destination mesh at point ")
                                           : tr("Error: non-convex polygon would be created in "
                                                "source mesh at point "))
                                + number + tr("!\n"));
        }
        leaveMode();
        return 1;
    }

    leaveMode();
    doc.commit(answer, editsSource());
    return 0;
}

void scrollingArea::meshColor()
{
    interruptGrab();
    colorMesh dialog(dati.coloreGriglia, dati.selectedColor, this, "colorWin", true);
    if (mainWindow->prompts().exec(dialog) != QDialog::Accepted)
        return;
    // Copied after the dialog has closed, from the document's present state. Both colours go into
    // one edit, so they change together.
    MeshPair after = doc.meshes();
    after.gridColour = dialog.getGridColor();
    after.selectedColour = dialog.getSelectedColor();
    doc.edit(tr("colour change"), after);
}
