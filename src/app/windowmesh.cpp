// The main window's mesh commands: the grid, its drawing, dragging points, and mesh files.

#include "app/velantwindow.h"
#include "common/displaylayout.h"
#include "common/fileidentity.h"
#include "common/imagefiles.h"
#include "common/prompts.h"
#include "const/const.h"
#include "faces/facelandmarks.h"
#include "flow/motionfield.h"
#include "mesh/colormesh.h"
#include "mesh/fullsizemesh.h"
#include "mesh/meshbase.h"
#include "mesh/meshdrawing.h"
#include "mesh/meshfile.h"
#include "mesh/meshfit.h"
#include "mesh/meshgrid.h"
#include "mesh/meshrules.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QStatusBar>
#include <QUndoStack>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

// A free function has no tr of its own, so the texts borrow VelantWindow's translation context.
// One point gets its own sentence because the plural text would read wrongly with 1.
QString heldBackText(int points)
{
    return points == 1
        ? VelantWindow::tr("1 point held back to keep the mesh free of folds")
        : VelantWindow::tr("%1 points held back to keep the mesh free of folds").arg(points);
}

// The macro only marks the text for the translators. The lookup happens in tr(dragHint) at each
// use, because constants like this one are set up before a translation can be installed.
const char *const dragHint = QT_TRANSLATE_NOOP(
    "VelantWindow", "Click near a point of a mesh and drag it elsewhere in the image space");

const char *const matchingHint
    = QT_TRANSLATE_NOOP("VelantWindow",
                        "Match points: click a feature in the source image, then its match in the "
                        "destination image; a right click on a marker deletes its pair");

} // namespace

// Both pictures start from the same regular grid, so point i of one mesh is the partner of point i
// of the other. Only the points are written: dati.v and dati.h stay as they are.
void VelantWindow::calcolaPunti(int v, int h)
{
    dati.puntiMeshSrc = regularGrid(dati.src.size(), v, h);
    dati.puntiMeshDst = dati.puntiMeshSrc;
}

// The picture is recognised by its address: anything other than &dati.src is drawn as the
// destination. The points come as an argument because a drag shows a mesh that is not yet in dati.
// Each call paints afresh from shownSrc or shownDst, so the previous drawing leaves no trace.
void VelantWindow::mostraMesh(QImage *image, const MeshPoints &puntiMesh)
{
    const bool source = image == &dati.src;
    const int side = source ? 0 : 1;
    // A point counts as held only for the side it was taken on, and not while a marker is held.
    // Otherwise param.punto would highlight a point in the wrong picture; -1 below means that none
    // is highlighted.
    const bool held = interaction.isHolding() && !interaction.isHoldingMarker()
        && interaction.holdingSide() == side;
    const double scale = shownScale();
    QPixmap &pixmap = source ? pixs : pixd;
    pixmap
        = paintMeshOn(source ? shownSrc : shownDst, puntiMesh, dati.v, dati.h, dati.coloreGriglia,
                      dati.selectedGridColor, held ? param.punto : -1, scale);
    {
        // The painter lives in its own block so that it has finished with the pixmap before
        // repaint() shows it.
        QPainter painter(&pixmap);
        drawPairMarkers(painter, shownPairs, side, scale);
        if (held && interaction.isDraggingNeighbours() && param.punto < puntiMesh.size()) {
            // The document still has the mesh as it was before the drag, so comparing it with
            // puntiMesh tells which points have moved. If the two differ in size, puntiMesh is
            // compared with itself and no point counts as moved.
            drawMovedPoints(painter,
                            doc->meshes().src.size() == puntiMesh.size()
                                ? (source ? doc->meshes().src : doc->meshes().dst)
                                : puntiMesh,
                            puntiMesh, scale);
            drawReach(painter, puntiMesh.at(param.punto) * scale,
                      interaction.neighbourRadius() * scale);
        }
    }
    repaint();
}

void VelantWindow::mostraScaledMesh(QImage *img, const MeshPoints &punti)
{
    // Reduced pictures are edited as the full-size ones are: one drawing serves both.
    mostraMesh(img, punti);
}

// Builds the bare pictures that mostraMesh draws over, reduced by m when param.isScaled is set. It
// must run again after dati.src, dati.dst or the scale changes, or the meshes are drawn on the old
// pictures.
void VelantWindow::makeShownPictures()
{
    auto shown = [this](const QImage &image) {
        const QPixmap pixmap = QPixmap::fromImage(image);
        return param.isScaled ? pixmap.transformed(m) : pixmap;
    };
    shownSrc = shown(dati.src);
    shownDst = shown(dati.dst);
}

// The markers are taken from the document again first, which drops a marker position that was only
// being shown during a drag. Both calls of mostraMesh read shownPairs, so it has to be set before
// them.
void VelantWindow::drawMeshes()
{
    shownPairs = doc->pairs();
    mostraMesh(&dati.src, dati.puntiMeshSrc);
    mostraMesh(&dati.dst, dati.puntiMeshDst);
}

void VelantWindow::showMeshes()
{
    drawMeshes();
    showStatus(tr(dragHint));
}

// Brings the drawing and the menus in line with the document. With a mesh the mesh commands are
// enabled; with a pair but no mesh only setting and loading a mesh are given back; with neither
// the menus stay as they are.
void VelantWindow::meshesChanged()
{
    drawMeshes();
    if (doc->hasMesh()) {
        enableMenuCommands();
        // The series saved for this pair are still there to be made into movies.
        const MorphDocument::Storage &state = doc->state();
        // An entry that enableMenuCommands left enabled stays so, and a saved series can only add
        // to that. This has to follow enableMenuCommands, whose result it reads through
        // isEnabled().
        auto &r = rightClickMenu;
        for (QAction *a : {r.morphAviSDAction, r.morphAviSDSAction})
            a->setEnabled(a->isEnabled() || state.seriesSavedSD);
        for (QAction *a : {r.morphAviDSAction, r.morphAviDSDAction})
            a->setEnabled(a->isEnabled() || state.seriesSavedDS);
    } else if (doc->hasPair()) {
        // Everything is switched off first and the two ways to get a mesh are switched on after
        // it; the other order would lose them.
        disableMenuCommands();
        rightClickMenu.meshSetAction->setEnabled(true);
        meshLoadAction->setEnabled(true);
    }
}

// Gathers what MeshInteraction needs to judge a pointer position, in picture coordinates. It holds
// a pointer to the document's pairs, so it is built anew for each call and not kept across edits.
MeshInteraction::Meshes VelantWindow::interactionMeshes() const
{
    // Points and markers are as easy to take on a reduced picture as at full size: the pick
    // square and the markers' reach keep their size on the screen.
    const double scale = shownScale();
    // Dividing by the scale turns screen distances into picture distances: at half size 5 / 0.5 is
    // 10 picture pixels, which are 5 on the screen. The pick area is rounded up so that it does
    // not shrink to nothing.
    return {dati.puntiMeshSrc,
            dati.puntiMeshDst,
            dati.v,
            dati.h,
            dati.src.size(),
            &doc->pairs(),
            0,
            5 / scale,
            qCeil(SENSIBLE_GRID_POINT_AREA_WIDTH / scale)};
}

// The source picture sits at the left edge and the destination ends at the right edge, both just
// below the menu bar. In a window 800 wide, a destination shown 300 wide starts at x = 500.
QTransform VelantWindow::pictureToWindow(int side) const
{
    const int M = win.menuBar->height();
    const QPoint origin = side == 0 ? QPoint(0, M) : QPoint(width() - pixd.width(), M);
    // Qt applies the left factor first, so a point is scaled and then shifted. With scale 0.5 and
    // a menu bar 20 high, source point (100, 40) becomes (50, 20) and then (50, 40) in the window.
    return QTransform::fromScale(shownScale(), shownScale())
        * QTransform::fromTranslate(origin.x(), origin.y());
}

// The rectangles have the size of the pictures as shown, not of the full images. When no picture
// lies under pos the result is false, and side and at keep the values they had.
bool VelantWindow::pictureAt(const QPoint &pos, int &side, QPoint &at) const
{
    const int M = win.menuBar->height();
    const QRect shown[2]
        = {QRect(QPoint(0, M), pixs.size()), QRect(QPoint(width() - pixd.width(), M), pixd.size())};
    // The source is tried first, so it wins where a narrow window makes the two pictures overlap.
    for (int s : {0, 1}) {
        if (shown[s].contains(pos)) {
            side = s;
            at = toPicture(s, pos);
            return true;
        }
    }
    return false;
}

// The result is not checked against the picture: during a drag the pointer may leave it, and the
// position is then outside the image. Use pictureAt where it matters whether a picture was hit.
QPoint VelantWindow::toPicture(int side, const QPoint &pos) const
{
    return windowToPicture(pictureToWindow(side), pos);
}

// Called before the mesh is replaced, because a held point or a chosen line belongs to the old
// grid and its number may mean another point in the new one. The cursor is chosen after the reset,
// by whether matching is still on.
void VelantWindow::resetInteraction()
{
    interaction.reset();
    shownPairs = doc->pairs();
    setCursor(interaction.inMatching() ? Qt::CrossCursor : Qt::ArrowCursor);
}

void VelantWindow::interruptGrab()
{
    // Nothing moves in the document while a point or a marker is held: drawing it again puts
    // them back.
    if (interaction.cancelGrab().wasHeld)
        showMeshes();
}

// Matching is asked about first, then the line modes; with neither, the hint is the one for
// dragging points. Call it after the interaction has changed, since it reads the state as it is
// now.
void VelantWindow::showModeStatus()
{
    if (interaction.inMatching())
        showStatus(tr(matchingHint));
    else if (interaction.inMode())
        showStatus(tr("Right click to abort the operation"));
    else
        showStatus(tr(dragHint));
}

// The tests follow the order of the work: images, mesh, then mode. The first step still missing
// decides the text, so each test may rely on the ones before it. It returns the text and shows
// nothing.
QString VelantWindow::stateStatus() const
{
    if (param.lastOpen.isEmpty())
        return tr("Please choose two images");
    if (!doc->hasPair())
        return param.lastOpen == QLatin1String("src")
            ? tr("Loaded source image. Choose destination one")
            : tr("Loaded destination image. Choose source one");
    if (!doc->hasMesh())
        return tr("It is now possible to set the mesh");
    if (interaction.inMatching())
        return tr(matchingHint);
    if (interaction.inMode())
        return tr("Right click to abort the operation");
    return tr(dragHint);
}

// While a tip occupies the status bar the text is only stored in messageUnderTip, so the tip is
// not overwritten.
void VelantWindow::showTransientStatus(const QString &text)
{
    if (showingTip)
        messageUnderTip = text;
    else
        win.status->showMessage(text, STATUS_BAR_MESSAGE_DURATION);
}

// Escape lets go of a held point or marker, or leaves a mode. Other keys, and an Escape that the
// interaction has no use for, go on to QWidget so that they keep their usual effect.
void VelantWindow::keyPressEvent(QKeyEvent *event)
{
    MeshInteraction::Cancelled cancelled;
    // The short circuit matters: escape() changes the interaction and must not run for another
    // key.
    if (event->key() != Qt::Key_Escape || !interaction.escape(cancelled)) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (cancelled.wasHeld)
        drawMeshes();
    // The arrow comes back only when no mode is left. An Escape that just lets go of a marker
    // while matching keeps the cross.
    if (!interaction.inMode() && !interaction.inMatching())
        setCursor(Qt::ArrowCursor);
    showModeStatus();
}

// While a point is dragged together with its neighbours the wheel changes how far the drag
// reaches; at other times the event is passed on.
void VelantWindow::wheelEvent(QWheelEvent *event)
{
    if (!interaction.isDraggingNeighbours()) {
        QWidget::wheelEvent(event);
        return;
    }
    // Qt reports 120 for one notch of a usual wheel. A delta of 240 gives 2 notches and a radius
    // 1.5625 times as large; -120 gives 0.8 times, so one notch back undoes one forward.
    const int notches = event->angleDelta().y() / 120;
    interaction.setNeighbourRadius(interaction.neighbourRadius() * std::pow(1.25, notches));
    // The drag is worked out again with the new radius and shown at once, without waiting for the
    // pointer to move. The document is not touched.
    const MeshInteraction::Answer answer = interaction.redrag(interactionMeshes());
    if (answer.kind == MeshInteraction::Answer::Kind::Drag)
        mostraMesh(answer.side == 0 ? &dati.src : &dati.dst, answer.mesh);
    event->accept();
}

// Replaces both meshes by a regular grid of the chosen size. Starting from the document's meshes
// keeps the feature pairs, and making the destination equal to the source drops every earlier
// shift of a point.
void VelantWindow::setMesh()
{
    meshBase dialog(dati.coloreGriglia, dati.selectedGridColor, this, "Setting of the mesh", true);
    if (prompts().exec(dialog) != QDialog::Accepted) {
        showStatus(tr("No changes on the mesh"));
        return;
    }
    resetInteraction();
    MeshPair after = doc->meshes();
    after.v = dialog.getV();
    after.h = dialog.getH();
    after.gridColour = dialog.getGridColor();
    after.selectedColour = dialog.getSelectedGridColor();
    after.src = regularGrid(dati.src.size(), after.v, after.h);
    after.dst = after.src;
    // Set again as it was, the mesh is still saved as the last data.
    if (!doc->edit(tr("set mesh"), after))
        doc->saveLastData();
    showMeshes();
}

bool VelantWindow::matPointInPolygon(const QPoint &p, const QPoint &v1, const QPoint &v2,
                                     const QPoint &v3, const QPoint &v4) const
{
    // The leading :: calls the free function of the same name. Without it the method would call
    // itself without end.
    return ::matPointInPolygon(p, v1, v2, v3, v4);
}

int VelantWindow::maxValue(int a, int b) const
{
    return ::maxValue(a, b);
}

QPoint VelantWindow::imageOrigin(Side side) const
{
    const int M = win.menuBar->height();
    return side == Side::Source ? QPoint(0, M) : QPoint(width() - dati.dst.width(), M);
}

void VelantWindow::setStatusBackground(const QColor &colour)
{
    QPalette palette = win.status->palette();
    palette.setColor(QPalette::Window, colour);
    win.status->setPalette(palette);
}

// The yellow outlasts the message: the next mouse press sets the bar back to light grey. The
// point's number is shown as it is stored, counted from the start of the mesh.
void VelantWindow::showPointError(int point)
{
    QApplication::beep();
    setStatusBackground(QColor(QStringLiteral("yellow")));
    win.status->showMessage(tr("Error on point ") + QString::number(point)
                                + tr(": non-convex polygons are not admitted!"),
                            STATUS_BAR_MESSAGE_DURATION);
}

// The interaction decides what a press means and has already changed its own state when it
// answers; the code here only shows the answer or passes it to the document. Without both pictures
// a press does no more than reset the status bar's colour.
void VelantWindow::mousePressEvent(QMouseEvent *event)
{
    setStatusBackground(QColor(Qt::lightGray));
    const QPoint pos = event->position().toPoint();
    if (!rect().contains(pos) || dati.src.isNull() || dati.dst.isNull())
        return;

    // A press beside the pictures is still passed on, with side -1, so the interaction can answer
    // it too.
    int side = -1;
    QPoint at;
    if (!pictureAt(pos, side, at))
        side = -1;
    const MeshInteraction::Answer answer = interaction.press(
        event->button(), event->buttons(), side, at, interactionMeshes(), event->modifiers());
    // The press has ended a grab: the meshes are drawn from the stored points again before the
    // answer itself is shown.
    if (answer.cancelled.wasHeld)
        showMeshes();
    switch (answer.kind) {
    case MeshInteraction::Answer::Kind::LeaveModes:
        setCursor(Qt::ArrowCursor);
        showModeStatus();
        break;
    case MeshInteraction::Answer::Kind::OpenMenu:
        menu.contextMenu->exec(QCursor::pos());
        break;
    case MeshInteraction::Answer::Kind::Insert:
        showInsertion(answer);
        break;
    case MeshInteraction::Answer::Kind::DeleteLine:
        showDeletion(answer);
        break;
    case MeshInteraction::Answer::Kind::Pick:
        showPickedPoint(answer.side == 0 ? Side::Source : Side::Destination, answer.point);
        break;
    default:
        showPairAnswer(answer);
        break;
    }
}

// Handles the answers about feature pairs and ignores any other kind, so the mouse handlers can
// pass on whatever they do not treat themselves.
void VelantWindow::showPairAnswer(const MeshInteraction::Answer &answer)
{
    using Kind = MeshInteraction::Answer::Kind;
    if (answer.kind == Kind::DragMarker || answer.kind == Kind::PickMarker) {
        // The marker follows the pointer; the document takes it where it is let go.
        shownPairs = doc->pairs();
        // The move is applied to the window's copy of the pairs and not to the document, so
        // letting go or cancelling needs only a fresh copy to discard it. drawMeshes cannot be
        // used here, as it would fetch the document's pairs again.
        MeshInteraction::applyToPairs(shownPairs, answer);
        mostraMesh(&dati.src, dati.puntiMeshSrc);
        mostraMesh(&dati.dst, dati.puntiMeshDst);
        return;
    }
    if (answer.kind != Kind::AddPairEnd && answer.kind != Kind::DropMarker
        && answer.kind != Kind::DeletePair)
        return;
    // When the document takes nothing, the markers are drawn again here, which puts a marker that
    // was being moved back in its stored place.
    if (!doc->commit(answer))
        drawMeshes();
    // A moved marker changes neither count, so the status is left alone. After the other kinds it
    // is renewed: a pair with only one end counts in the total but not among the complete ones.
    if (answer.kind == Kind::DropMarker)
        return;
    showStatus(tr("Pairs: %1 complete of %2").arg(doc->completePairs()).arg(doc->pairs().size()));
}

// Shows the picked point in its own picture and marks its partner in the other. Both meshes number
// their points alike, so i serves for both and has to be valid in both.
void VelantWindow::showPickedPoint(Side side, int i)
{
    const bool source = side == Side::Source;
    const MeshPoints &other = source ? dati.puntiMeshDst : dati.puntiMeshSrc;
    mostraMesh(source ? &dati.src : &dati.dst, source ? dati.puntiMeshSrc : dati.puntiMeshDst);
    // The partner point is marked only until the next repaint of the window.
    QPixmap &otherPixmap = source ? pixd : pixs;
    // The copy is cheap, since Qt shares the pixels until the painter changes one of the two; the
    // kept pixmap stays without the marker.
    const QPixmap kept = otherPixmap;
    {
        QPainter painter(&otherPixmap);
        const double scale = shownScale();
        drawMarker(painter,
                   QPoint(qRound(other.at(i).x() * scale), qRound(other.at(i).y() * scale)));
    }
    // repaint() draws before it returns, so the window shows the marker although the pixmap is
    // restored on the next line. update() would only queue the drawing, and the marker would never
    // be seen.
    repaint();
    otherPixmap = kept;
    showStatus(source ? tr("Point: %1  You can drag it inside the source image").arg(i)
                      : tr("Point: %1  You can drag it inside the destination image").arg(i));
}

// The position is always measured in the picture where the grab began, even when the pointer is
// over the other one. The moved mesh is drawn from the answer, while dati keeps the points as they
// were.
void VelantWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!interaction.isHolding())
        return;
    const int side = interaction.holdingSide();
    const MeshInteraction::Answer answer
        = interaction.move(toPicture(side, event->position().toPoint()), interactionMeshes());
    if (answer.kind == MeshInteraction::Answer::Kind::Drag)
        mostraMesh(side == 0 ? &dati.src : &dati.dst, answer.mesh);
    else
        showPairAnswer(answer);
}

// Ends a drag. Until here the moved mesh existed only on the screen; a drop commits it, a refusal
// reports the point, and the drawing at the end shows what is stored.
void VelantWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!interaction.isHolding())
        return;
    // The side is read first, because after release() nothing may be held any more.
    const int side = interaction.holdingSide();
    const MeshInteraction::Answer answer
        = interaction.release(event->button(), event->buttons(),
                              toPicture(side, event->position().toPoint()), interactionMeshes());
    // The release of another button while the point is held changes nothing.
    if (interaction.isHolding())
        return;
    if (answer.kind == MeshInteraction::Answer::Kind::DropMarker) {
        showPairAnswer(answer);
        return;
    }
    // A refused drop commits nothing, so drawMeshes below returns the point to its old place while
    // the error stays in the status bar.
    if (answer.kind == MeshInteraction::Answer::Kind::Refuse) {
        showPointError(answer.point);
    } else if (answer.kind == MeshInteraction::Answer::Kind::Drop) {
        doc->commit(answer);
        // When neighbours could not follow the whole way, their number replaces the usual hint, so
        // the user learns why the mesh differs from the drag.
        showStatus(answer.heldBack > 0 ? heldBackText(answer.heldBack) : tr(dragHint));
    }
    drawMeshes();
}

// Writes the document's mesh with the size of the source picture, which loadMesh passes in again
// when it reads a file.
void VelantWindow::saveMesh()
{
    const QString proposed = proposedMeshFileName(param.srcName, param.dstName, dati.h, dati.v);
    QString name = prompts().saveFileName(this, proposed, tr("meshes (*.msh)"));
    if (name.isEmpty())
        return;
    // The extension is added before the checks, so that they look at the file that will really be
    // written. A file that serves as an input is refused outright, and only then is the user asked
    // about replacing another.
    name = withDefaultExtension(name, QStringLiteral(".msh"));
    if (refuseOverwrite({name}, pairInputs(false))
        || (QFileInfo::exists(name) && !prompts().confirmReplace(this, name)))
        return;
    // This is a copy, so clearing what the file does not keep leaves the document as it is.
    MeshPair pair = doc->meshes();
    pair.selectedColour.clear();
    pair.pairs.clear();
    const MeshFile file {dati.src.width(), dati.src.height(), pair};
    QString reason;
    if (!writeMeshFile(name, file, &reason))
        prompts().warning(
            this,
            tr("Error: not suitable mesh name!\n%1\n%2\nTry to give another file name")
                .arg(name, reason));
}

// Nothing is changed until the file has been read and accepted: a cancelled choice or an
// unsuitable file leaves the mesh, a mode and the document as they were.
void VelantWindow::loadMesh()
{
    const QString name
        = prompts().openFileName(this, QFileInfo(param.srcName).path(), tr("meshes (*.msh)"));
    if (name.isEmpty())
        return;
    MeshFile file;
    if (!readMeshFile(name, dati.src.size(), file)) {
        prompts().warning(this, tr("Error: not suitable mesh loaded!\nTry with another mesh file"));
        return;
    }
    resetInteraction();
    // A mesh file keeps no selection colour and no pairs: the window's stay.
    MeshPair after = file.pair;
    after.selectedColour = dati.selectedGridColor;
    after.pairs = doc->pairs();
    if (!doc->edit(tr("load mesh"), after))
        doc->saveLastData();
    showMeshes();
}

// Only enters the mode. The line is added by the next fitting click, which mousePressEvent passes
// to showInsertion.
void VelantWindow::addHorizontalLine()
{
    interaction.enterMode(GridLine::Horizontal);
    setCursor(Qt::CrossCursor);
    showModeStatus();
}

void VelantWindow::addVerticalLine()
{
    interaction.enterMode(GridLine::Vertical);
    setCursor(Qt::CrossCursor);
    showModeStatus();
}

// As with adding, only the mode begins here; the line goes when a click near it reaches
// showDeletion.
void VelantWindow::deleteHorizontalLine()
{
    interaction.enterDeletion(GridLine::Horizontal);
    setCursor(Qt::CrossCursor);
    showModeStatus();
}

void VelantWindow::deleteVerticalLine()
{
    interaction.enterDeletion(GridLine::Vertical);
    setCursor(Qt::CrossCursor);
    showModeStatus();
}

// Shows what came of a click in a deletion mode and commits the deletion if the remaining mesh
// keeps the rules. If it does not, the mesh stays and the offending point is named.
void VelantWindow::showDeletion(const MeshInteraction::Answer &answer)
{
    // A click near no line is ignored and the mode stays.
    if (answer.deletion.outcome == LineDeletion::Outcome::NoLine)
        return;
    setCursor(Qt::ArrowCursor);
    if (answer.deletion.outcome == LineDeletion::Outcome::RuleBroken)
        showPointError(answer.deletion.point);
    else
        doc->commit(answer);
    // After a broken rule the status bar holds the error, which the mode's hint would overwrite.
    if (answer.deletion.outcome != LineDeletion::Outcome::RuleBroken)
        showModeStatus();
}

// Inserts at a given point without a mode or a click. It returns 0 when the line was added and 1
// when it was not, as showInsertion does.
int VelantWindow::addHorLine(const QPoint &punto, QImage *image)
{
    return showInsertion(interaction.insert(GridLine::Horizontal, image == &dati.src ? 0 : 1, punto,
                                            interactionMeshes()));
}

int VelantWindow::addVerLine(const QPoint &punto, QImage *image)
{
    return showInsertion(interaction.insert(GridLine::Vertical, image == &dati.src ? 0 : 1, punto,
                                            interactionMeshes()));
}

// Shared by clicks and by the direct calls. Only the last path commits and returns 0; all the
// others leave the meshes unchanged and return 1.
int VelantWindow::showInsertion(const MeshInteraction::Answer &answer)
{
    const LineInsertion &done = answer.insertion;
    // A click on a cell side or on the border lies in no cell: it is ignored and the mode stays.
    if (answer.kind == MeshInteraction::Answer::Kind::Insert
        && done.outcome == LineInsertion::Outcome::NoCell)
        return 1;
    // Every other click ends its mode, and a mode whose meshes are gone ends with no click.
    setCursor(Qt::ArrowCursor);
    if (answer.kind != MeshInteraction::Answer::Kind::Insert) {
        showModeStatus();
        return 1;
    }
    if (done.outcome == LineInsertion::Outcome::NoSpace) {
        prompts().warning(this, noSpaceMessage(answer.line));
        showModeStatus();
        return 1;
    }
    if (done.outcome == LineInsertion::Outcome::RuleBroken) {
        const bool source = done.mesh == 0;
        prompts().warning(this, illuminatedPointMessage(source, done.point));
        // The marker stays in the picture until its mesh is next drawn.
        {
            // The point's number refers to the mesh before the insertion, so its place is taken
            // from dati and scaled to the picture as shown. The painter has to be gone before
            // repaint().
            QPainter painter(source ? &pixs : &pixd);
            const QPoint at = (source ? dati.puntiMeshSrc : dati.puntiMeshDst).at(done.point);
            const double scale = shownScale();
            drawMarker(painter, QPoint(qRound(at.x() * scale), qRound(at.y() * scale)));
        }
        repaint();
        showModeStatus();
        return 1;
    }
    doc->commit(answer);
    showModeStatus();
    return 0;
}

// Only the colours change. The points keep their numbers, so unlike setMesh this needs no reset of
// the interaction.
void VelantWindow::meshColor()
{
    colorMesh dialog(dati.coloreGriglia, dati.selectedGridColor, this, "colorWin", true);
    if (prompts().exec(dialog) != QDialog::Accepted) {
        showStatus(tr("No changes on the mesh"));
        return;
    }
    MeshPair after = doc->meshes();
    after.gridColour = dialog.getGridColor();
    after.selectedColour = dialog.getSelectedColor();
    if (!doc->edit(tr("colour change"), after))
        doc->saveLastData();
    showMeshes();
}

void VelantWindow::mesh1()
{
    openFullSizeEditor("mesh1");
}

void VelantWindow::mesh2()
{
    openFullSizeEditor("mesh2");
}

// The editor works on a document of its own, and nothing is taken from it unless it is accepted. A
// cancelled editor therefore leaves this window's mesh and undo steps alone.
void VelantWindow::openFullSizeEditor(const char *name)
{
    fullSizeMesh editor(this, name, true);
    if (prompts().exec(editor) != QDialog::Accepted) {
        showStatus(tr("No changes on the mesh"));
        return;
    }
    resetInteraction();
    // Every change made in the editor is one step, undone as a whole; its OK keeps the last
    // data as every other mesh edit does.
    if (!doc->takeEdits(tr("full-size edit"), editor.document()))
        doc->saveLastData();
    showMeshes();
}

void VelantWindow::matchPoints()
{
    interaction.enterMatching();
    setCursor(Qt::CrossCursor);
    drawMeshes();
    showModeStatus();
}

// Takes the result of a fit as one edit. Only the destination points are replaced; the source
// mesh, the colours and the pairs stay.
void VelantWindow::takeFittedMesh(const MeshFit &fit, const QString &edit, const QString &done)
{
    // A drag under way began from the old destination mesh, so it is dropped first. This may show
    // the drag hint, which is one reason the result is reported last.
    interruptGrab();
    MeshPair after = doc->meshes();
    after.dst = fit.mesh;
    if (!doc->edit(edit, after))
        doc->saveLastData();
    showStatus(fit.heldBack > 0 ? done + QLatin1String("; ") + heldBackText(fit.heldBack) : done);
}

// Needs at least one pair with both ends set, since a half pair gives no direction to move the
// mesh in.
void VelantWindow::fitMeshToPairs()
{
    const int complete = doc->completePairs();
    if (complete == 0) {
        prompts().warning(this,
                          tr("No pair to fit the mesh to!\nChoose \"Match points\" and "
                             "click a feature in the source image, then its match in the "
                             "destination image"));
        return;
    }
    takeFittedMesh(fitToPairs(dati.puntiMeshSrc, dati.puntiMeshDst, doc->pairs(), dati.v, dati.h,
                              dati.src.size()),
                   tr("fit to the pairs"),
                   complete == 1 ? tr("The destination mesh follows 1 pair")
                                 : tr("The destination mesh follows %1 pairs").arg(complete));
}

// Runs the job on a second thread while the window goes on painting, and returns false if the user
// cancelled. The job must not throw, since an exception that leaves a thread ends the program, and
// must not touch widgets, which belong to the main thread.
bool VelantWindow::runBesideEvents(const QString &label, const QString &title,
                                   const std::function<void()> &job)
{
    // Being atomic, the flag can be set by one thread and read by the other. It is set after the
    // job, so the loop cannot end early.
    std::atomic<bool> finished {false};
    std::thread worker([&] {
        job();
        finished = true;
    });
    // The range 0 to 0 makes a bar that shows activity without a share done, as the job reports
    // none. It appears after 400 ms, so a quick job shows no window.
    QProgressDialog progress(label, tr("Cancel"), 0, 0, this);
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(400);
    // Cancel does not stop the job: the loop goes on until it is finished, and the caller then
    // discards the result. Leaving sooner would free variables that the worker still uses.
    while (!finished) {
        // Until the window shows, the user's input waits: nothing may change the pictures.
        QCoreApplication::processEvents(
            progress.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    // Read before close(), because closing a QProgressDialog counts as cancelling it and every run
    // would then look cancelled.
    const bool cancelled = progress.wasCanceled();
    progress.close();
    if (cancelled)
        showStatus(tr("No changes on the mesh"));
    return !cancelled;
}

void VelantWindow::fitMeshAutomatically()
{
    // The flow takes a moment on large pictures: it runs beside the event loop, and a progress
    // window comes up when it lasts.
    MotionField field;
    if (!runBesideEvents(tr("Following the images' content..."), tr("Velant: fit the mesh"),
                         [&] { field = MotionField::between(dati.src, dati.dst); }))
        return;
    // field is read only after runBesideEvents has joined the worker, so the two threads never use
    // it at the same time.
    if (field.isEmpty()) {
        prompts().warning(this, tr("Error: the motion between the images could not be computed!"));
        return;
    }
    takeFittedMesh(fitToMotion(
                       dati.puntiMeshSrc, dati.puntiMeshDst,
                       [&](const QPointF &p) { return field.at(p); }, doc->pairs(), dati.v, dati.h,
                       dati.src.size()),
                   tr("automatic fit"), tr("The destination mesh follows the images' content"));
}

// Puts pairs found on the largest face of each picture into after, and the text for the status bar
// into found. On false the user has already been told why, and neither of the two was written.
bool VelantWindow::addFacePairs(const MorphDocument &document, MeshPair &after, QString &found)
{
    // The model takes a second to load the first time, and a large photo a moment: the search
    // runs beside the event loop, and a progress window comes up when it lasts.
    std::array<FaceSearch, 2> faces;
    QString problem;
    const QImage &src = document.picture(0);
    const QImage &dst = document.picture(1);
    if (!runBesideEvents(tr("Looking for faces..."), tr("Velant: find faces"),
                         [&] { faces = findFacesInPair(src, dst, &problem); }))
        return false;
    if (!problem.isEmpty()) {
        prompts().warning(this, problem);
        return false;
    }
    // Both pictures need a face, since a pair joins a feature of one to the same feature of the
    // other. The message names the first picture without one.
    for (int side = 0; side < 2; ++side) {
        if (!faces[side].largest) {
            prompts().warning(this,
                              tr("No face was found in %1")
                                  .arg(QFileInfo(document.pictureName(side)).fileName()));
            return false;
        }
    }
    after = document.meshes();
    // Pairs of the previous search are removed, so repeating the command replaces them and does
    // not pile them up. A pair that differs from what was found, such as one whose marker was
    // moved, is no longer in the list and stays.
    after.pairs.removeIf([this](const FeaturePair &p) { return lastFacePairs.contains(p); });
    lastFacePairs = facePairs(*faces[0].largest, *faces[1].largest, src.size());
    after.pairs += lastFacePairs;
    found = faces[0].count == 1 && faces[1].count == 1
        ? tr("%1 pairs on the faces").arg(lastFacePairs.size())
        : tr("%1 pairs on the largest faces (%2 faces in the source image, %3 in the "
             "destination image)")
              .arg(lastFacePairs.size())
              .arg(faces[0].count)
              .arg(faces[1].count);
    return true;
}

// Finds the face pairs and, if asked, fits the destination mesh to them. Both go into a single
// edit, so one undo takes back the pairs together with the fit.
void VelantWindow::faceCommand(MorphDocument &document, bool fit)
{
    MeshPair after;
    QString found;
    if (!addFacePairs(document, after, found))
        return;
    QString done = found;
    if (fit) {
        // The fit uses all the pairs in after, the user's own as well as those just found.
        const MeshFit fitted = fitToPairs(after.src, after.dst, after.pairs, after.v, after.h,
                                          document.picture(0).size());
        after.dst = fitted.mesh;
        done = tr("The destination mesh follows %1").arg(found);
        if (fitted.heldBack > 0)
            done += QLatin1String("; ") + heldBackText(fitted.heldBack);
    }
    if (!document.edit(fit ? tr("fit to the faces") : tr("find faces"), after))
        document.saveLastData();
    showStatus(done);
}

QString VelantWindow::faceCommandsMissing() const
{
    return faceModelMissing();
}

void VelantWindow::findTheFaces()
{
    faceCommand(*doc, false);
}

void VelantWindow::fitMeshToFaces()
{
    faceCommand(*doc, true);
}
