// The main window's mesh commands: the grid, its drawing, dragging points, and mesh files.

#include "app/velantwindow.h"
#include "common/fileidentity.h"
#include "common/imagefiles.h"
#include "common/prompts.h"
#include "const/const.h"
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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

QString heldBackText(int points)
{
    return points == 1
        ? VelantWindow::tr("1 point held back to keep the mesh free of folds")
        : VelantWindow::tr("%1 points held back to keep the mesh free of folds").arg(points);
}

const char *const dragHint = QT_TRANSLATE_NOOP(
    "VelantWindow", "Click near a point of a mesh and drag it elsewhere in the image space");

const char *const matchingHint
    = QT_TRANSLATE_NOOP("VelantWindow",
                        "Match points: click a feature in the source image, then its match in the "
                        "destination image; a right click on a marker deletes its pair");

const char *const scaledHint
    = QT_TRANSLATE_NOOP("VelantWindow",
                        "The image was scaled, you can change the meshes only by using the <Real "
                        "image size window> command in Mesh menù");

} // namespace

void VelantWindow::calcolaPunti(int v, int h)
{
    dati.puntiMeshSrc = regularGrid(dati.src.size(), v, h);
    dati.puntiMeshDst = dati.puntiMeshSrc;
}

void VelantWindow::mostraMesh(QImage *image, const MeshPoints &puntiMesh)
{
    const bool source = image == &dati.src;
    const bool held = param.grid == (source ? QLatin1String("src") : QLatin1String("dst"));
    QPixmap &pixmap = source ? pixs : pixd;
    pixmap = paintMesh(*image, puntiMesh, dati.v, dati.h, dati.coloreGriglia,
                       dati.selectedGridColor, held ? param.punto : -1);
    {
        QPainter painter(&pixmap);
        drawPairMarkers(painter, pairs, source ? 0 : 1);
        if (held && interaction.isDraggingNeighbours() && param.punto < puntiMesh.size())
            drawReach(painter, puntiMesh.at(param.punto), interaction.neighbourRadius());
    }
    repaint();
}

void VelantWindow::mostraScaledMesh(QImage *img, const MeshPoints &punti)
{
    QPixmap &pixmap = img == &dati.src ? pixs : pixd;
    pixmap = paintMesh(*img, punti, dati.v, dati.h, dati.coloreGriglia, dati.selectedGridColor, -1,
                       param.scala);
    {
        QPainter painter(&pixmap);
        drawPairMarkers(painter, pairs, img == &dati.src ? 0 : 1, param.scala);
    }
    showStatus(tr(scaledHint));
    repaint();
}

void VelantWindow::drawMeshes()
{
    if (param.isScaled) {
        mostraScaledMesh(&dati.src, dati.puntiMeshSrc);
        mostraScaledMesh(&dati.dst, dati.puntiMeshDst);
    } else {
        mostraMesh(&dati.src, dati.puntiMeshSrc);
        mostraMesh(&dati.dst, dati.puntiMeshDst);
    }
}

void VelantWindow::showMeshes()
{
    drawMeshes();
    if (!param.isScaled)
        showStatus(tr(dragHint));
}

MeshPair VelantWindow::meshPair() const
{
    return {dati.puntiMeshSrc,  dati.puntiMeshDst,     dati.v, dati.h,
            dati.coloreGriglia, dati.selectedGridColor};
}

void VelantWindow::takeMeshPair(const MeshPair &pair)
{
    dati.puntiMeshSrc = pair.src;
    dati.puntiMeshDst = pair.dst;
    dati.v = pair.v;
    dati.h = pair.h;
    dati.coloreGriglia = pair.gridColour;
    dati.selectedGridColor = pair.selectedColour;
}

MeshInteraction::Meshes VelantWindow::interactionMeshes() const
{
    // Markers are taken within 5 pixels of the screen, however the pictures are shown.
    const double reach = param.isScaled ? 5 / param.scala : 5;
    return {
        dati.puntiMeshSrc, dati.puntiMeshDst, dati.v, dati.h, dati.src.size(), &pairs, 0, reach};
}

bool VelantWindow::pictureAt(const QPoint &pos, int &side, QPoint &at) const
{
    const int M = win.menuBar->height();
    const QRect shown[2]
        = {QRect(QPoint(0, M), pixs.size()), QRect(QPoint(width() - pixd.width(), M), pixd.size())};
    for (int s : {0, 1}) {
        if (shown[s].contains(pos)) {
            side = s;
            at = toPicture(s, pos);
            return true;
        }
    }
    return false;
}

QPoint VelantWindow::toPicture(int side, const QPoint &pos) const
{
    const int M = win.menuBar->height();
    const QPoint origin = side == 0
        ? QPoint(0, M)
        : QPoint(width() - (param.isScaled ? pixd.width() : dati.dst.width()), M);
    const QPoint shown = pos - origin;
    if (!param.isScaled)
        return shown;
    return QPoint(qRound(shown.x() / param.scala), qRound(shown.y() / param.scala));
}

void VelantWindow::resetInteraction()
{
    putBackMarker(interaction.reset());
    setCursor(interaction.inMatching() ? Qt::CrossCursor : Qt::ArrowCursor);
}

void VelantWindow::interruptGrab()
{
    // Nothing moves in the main window's meshes while a point is held: drawing them again puts
    // the point back. A marker moves with the pointer and goes back itself.
    const MeshInteraction::Cancelled cancelled = interaction.cancelGrab();
    putBackMarker(cancelled);
    if (cancelled.wasHeld)
        showMeshes();
}

void VelantWindow::putBackMarker(const MeshInteraction::Cancelled &cancelled)
{
    MeshInteraction::putBackMarker(pairs, cancelled);
}

void VelantWindow::showModeStatus()
{
    if (interaction.inMatching())
        showStatus(tr(matchingHint));
    else if (interaction.inMode())
        showStatus(tr("Right click to abort the operation"));
    else if (!param.isScaled)
        showStatus(tr(dragHint));
}

QString VelantWindow::stateStatus() const
{
    if (param.lastOpen.isEmpty())
        return tr("Please choose two images");
    if (dati.src.isNull() || dati.dst.isNull() || dati.src.size() != dati.dst.size())
        return param.lastOpen == QLatin1String("src")
            ? tr("Loaded source image. Choose destination one")
            : tr("Loaded destination image. Choose source one");
    if (dati.h == 0 && dati.v == 0)
        return tr("It is now possible to set the mesh");
    if (interaction.inMatching())
        return tr(matchingHint);
    if (interaction.inMode())
        return tr("Right click to abort the operation");
    return param.isScaled ? tr(scaledHint) : tr(dragHint);
}

void VelantWindow::showTransientStatus(const QString &text)
{
    if (showingTip)
        messageUnderTip = text;
    else
        win.status->showMessage(text, STATUS_BAR_MESSAGE_DURATION);
}

void VelantWindow::keyPressEvent(QKeyEvent *event)
{
    MeshInteraction::Cancelled cancelled;
    if (event->key() != Qt::Key_Escape || !interaction.escape(cancelled)) {
        QWidget::keyPressEvent(event);
        return;
    }
    putBackMarker(cancelled);
    if (cancelled.wasHeld)
        drawMeshes();
    if (!interaction.inMode() && !interaction.inMatching())
        setCursor(Qt::ArrowCursor);
    showModeStatus();
}

void VelantWindow::wheelEvent(QWheelEvent *event)
{
    if (!interaction.isDraggingNeighbours()) {
        QWidget::wheelEvent(event);
        return;
    }
    const int notches = event->angleDelta().y() / 120;
    interaction.setNeighbourRadius(interaction.neighbourRadius() * std::pow(1.25, notches));
    const MeshInteraction::Answer answer = interaction.redrag(interactionMeshes());
    if (answer.kind == MeshInteraction::Answer::Kind::Drag)
        mostraMesh(answer.side == 0 ? &dati.src : &dati.dst, answer.mesh);
    event->accept();
}

void VelantWindow::applyMeshPair(const MeshPair &pair)
{
    takeMeshPair(pair);
    // The point held or the cell a mode waits for may not exist in the state put back.
    resetInteraction();
    showMeshes();
    if (dati.h != 0 || dati.v != 0) {
        enableMenuCommands();
        // The series saved for this pair are still there to be made into movies.
        auto &r = rightClickMenu;
        for (QAction *a : {r.morphAviSDAction, r.morphAviSDSAction})
            a->setEnabled(a->isEnabled() || seriesSavedSD);
        for (QAction *a : {r.morphAviDSAction, r.morphAviDSDAction})
            a->setEnabled(a->isEnabled() || seriesSavedDS);
    } else {
        disableMenuCommands();
        rightClickMenu.meshSetAction->setEnabled(true);
        meshLoadAction->setEnabled(true);
    }
    saveLastData();
}

void VelantWindow::recordMeshEdit(const QString &text, const MeshPair &before)
{
    MeshPair after = meshPair();
    if (after == before)
        return;
    meshUndo->push(new MeshEditCommand(text, before, std::move(after),
                                       [this](const MeshPair &pair) { applyMeshPair(pair); }));
}

void VelantWindow::setMesh()
{
    const MeshPair before = meshPair();
    meshBase dialog(dati.coloreGriglia, dati.selectedGridColor, this, "Setting of the mesh", true);
    if (prompts().exec(dialog) == QDialog::Accepted) {
        resetInteraction();
        dati.h = dialog.getH();
        dati.v = dialog.getV();
        dati.coloreGriglia = dialog.getGridColor();
        dati.selectedGridColor = dialog.getSelectedGridColor();
        calcolaPunti(dati.v, dati.h);
        showMeshes();
        saveLastData();
        recordMeshEdit(tr("set mesh"), before);
    } else {
        showStatus(tr("No changes on the mesh"));
    }
    if (dati.h != 0 || dati.v != 0)
        enableMenuCommands();
}

bool VelantWindow::matPointInPolygon(const QPoint &p, const QPoint &v1, const QPoint &v2,
                                     const QPoint &v3, const QPoint &v4) const
{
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

void VelantWindow::showPointError(int point)
{
    QApplication::beep();
    setStatusBackground(QColor(QStringLiteral("yellow")));
    win.status->showMessage(tr("Error on point ") + QString::number(point)
                                + tr(": non-convex polygons are not admitted!"),
                            STATUS_BAR_MESSAGE_DURATION);
}

void VelantWindow::mousePressEvent(QMouseEvent *event)
{
    setStatusBackground(QColor(Qt::lightGray));
    const QPoint pos = event->position().toPoint();
    if (!rect().contains(pos) || dati.src.isNull() || dati.dst.isNull())
        return;

    // Points are edited only where they are shown at full size; pairs are matched at any size.
    int side = -1;
    QPoint at;
    if ((!param.isScaled || interaction.inMatching()) && !pictureAt(pos, side, at))
        side = -1;
    const MeshInteraction::Answer answer = interaction.press(
        event->button(), event->buttons(), side, at, interactionMeshes(), event->modifiers());
    putBackMarker(answer.cancelled);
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
    case MeshInteraction::Answer::Kind::Pick:
        showPickedPoint(answer.side == 0 ? Side::Source : Side::Destination, answer.point);
        break;
    default:
        showPairAnswer(answer);
        break;
    }
}

void VelantWindow::showPairAnswer(const MeshInteraction::Answer &answer)
{
    if (!MeshInteraction::applyToPairs(pairs, answer))
        return;
    drawMeshes();
    if (answer.kind == MeshInteraction::Answer::Kind::DragMarker)
        return;
    const auto complete = std::count_if(pairs.begin(), pairs.end(),
                                        [](const FeaturePair &p) { return p.complete(); });
    showStatus(tr("Pairs: %1 complete of %2").arg(complete).arg(pairs.size()));
}

void VelantWindow::showPickedPoint(Side side, int i)
{
    const bool source = side == Side::Source;
    const MeshPoints &mesh = source ? dati.puntiMeshSrc : dati.puntiMeshDst;
    const MeshPoints &other = source ? dati.puntiMeshDst : dati.puntiMeshSrc;
    // The partner point is marked only until the next repaint of the window.
    QPixmap &otherPixmap = source ? pixd : pixs;
    const QPixmap kept = otherPixmap;
    {
        QPainter painter(&otherPixmap);
        drawMarker(painter, other.at(i));
    }
    {
        QPainter painter(source ? &pixs : &pixd);
        painter.setPen(QColor(dati.selectedGridColor));
        drawSelection(painter, mesh, i, dati.v);
    }
    repaint();
    otherPixmap = kept;
    showStatus(source ? tr("Point: %1  You can drag it inside the source image").arg(i)
                      : tr("Point: %1  You can drag it inside the destination image").arg(i));
}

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

void VelantWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!interaction.isHolding())
        return;
    const int side = interaction.holdingSide();
    const bool source = side == 0;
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
    MeshPoints &mesh = source ? dati.puntiMeshSrc : dati.puntiMeshDst;
    if (answer.kind == MeshInteraction::Answer::Kind::Refuse) {
        showPointError(answer.point);
    } else if (answer.kind == MeshInteraction::Answer::Kind::Drop) {
        const MeshPair before = meshPair();
        mesh = answer.mesh;
        if (answer.heldBack > 0)
            showStatus(heldBackText(answer.heldBack));
        else
            showStatus(tr(dragHint));
        recordMeshEdit(tr("move of point %1").arg(answer.point), before);
        // A shaped mesh is never lost: the next start shows it as it is now.
        saveLastPoints();
    }
    mostraMesh(source ? &dati.src : &dati.dst, mesh);
}

void VelantWindow::saveMesh()
{
    const QString proposed = proposedMeshFileName(param.srcName, param.dstName, dati.h, dati.v);
    QString name = prompts().saveFileName(this, proposed, tr("meshes (*.msh)"));
    if (name.isEmpty())
        return;
    name = withDefaultExtension(name, QStringLiteral(".msh"));
    if (refuseOverwrite({name}, pairInputs(false))
        || (QFileInfo::exists(name) && !prompts().confirmReplace(this, name)))
        return;
    MeshPair pair = meshPair();
    pair.selectedColour.clear();
    const MeshFile file {dati.src.width(), dati.src.height(), pair};
    QString reason;
    if (!writeMeshFile(name, file, &reason))
        prompts().warning(
            this,
            tr("Error: not suitable mesh name!\n%1\n%2\nTry to give another file name")
                .arg(name, reason));
}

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
    const MeshPair before = meshPair();
    resetInteraction();
    // A mesh file keeps no selection colour: the window's stays.
    takeMeshPair({file.pair.src, file.pair.dst, file.pair.v, file.pair.h, file.pair.gridColour,
                  dati.selectedGridColor});
    showMeshes();
    saveLastData();
    enableMenuCommands();
    recordMeshEdit(tr("load mesh"), before);
}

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
            QPainter painter(source ? &pixs : &pixd);
            drawMarker(painter, (source ? dati.puntiMeshSrc : dati.puntiMeshDst).at(done.point));
        }
        repaint();
        showModeStatus();
        return 1;
    }
    const MeshPair before = meshPair();
    dati.puntiMeshSrc = done.first;
    dati.puntiMeshDst = done.second;
    (answer.line == GridLine::Horizontal ? dati.h : dati.v) += 1;
    mostraMesh(&dati.src, dati.puntiMeshSrc);
    mostraMesh(&dati.dst, dati.puntiMeshDst);
    saveLastData();
    recordMeshEdit(
        answer.line == GridLine::Horizontal ? tr("horizontal line") : tr("vertical line"), before);
    showModeStatus();
    return 0;
}

void VelantWindow::meshColor()
{
    colorMesh dialog(dati.coloreGriglia, dati.selectedGridColor, this, "colorWin", true);
    if (prompts().exec(dialog) != QDialog::Accepted) {
        showStatus(tr("No changes on the mesh"));
        return;
    }
    const MeshPair before = meshPair();
    dati.coloreGriglia = dialog.getGridColor();
    dati.selectedGridColor = dialog.getSelectedColor();
    showMeshes();
    saveLastData();
    recordMeshEdit(tr("colour change"), before);
}

void VelantWindow::mesh1()
{
    openFullSizeEditor("mesh1");
}

void VelantWindow::mesh2()
{
    openFullSizeEditor("mesh2");
}

void VelantWindow::openFullSizeEditor(const char *name)
{
    fullSizeMesh editor(this, name, true);
    if (prompts().exec(editor) != QDialog::Accepted) {
        showStatus(tr("No changes on the mesh"));
        return;
    }
    const MeshPair before = meshPair();
    resetInteraction();
    takeMeshPair(editor.meshPair());
    pairs = editor.getFeaturePairs();
    drawMeshes();
    // The editor's OK keeps the last data as every other mesh edit and its undo and redo do.
    saveLastData();
    // Every change made in the editor is one step, undone as a whole.
    recordMeshEdit(tr("full-size edit"), before);
}

void VelantWindow::matchPoints()
{
    interaction.enterMatching();
    setCursor(Qt::CrossCursor);
    drawMeshes();
    showModeStatus();
}

void VelantWindow::takeFittedMesh(const MeshFit &fit, const QString &edit, const QString &done)
{
    const MeshPair before = meshPair();
    interruptGrab();
    dati.puntiMeshDst = fit.mesh;
    drawMeshes();
    saveLastData();
    recordMeshEdit(edit, before);
    showStatus(fit.heldBack > 0 ? done + QLatin1String("; ") + heldBackText(fit.heldBack) : done);
}

void VelantWindow::fitMeshToPairs()
{
    const auto complete = std::count_if(pairs.begin(), pairs.end(),
                                        [](const FeaturePair &p) { return p.complete(); });
    if (complete == 0) {
        prompts().warning(this,
                          tr("No pair to fit the mesh to!\nChoose \"Match points\" and "
                             "click a feature in the source image, then its match in the "
                             "destination image"));
        return;
    }
    takeFittedMesh(
        fitToPairs(dati.puntiMeshSrc, dati.puntiMeshDst, pairs, dati.v, dati.h, dati.src.size()),
        tr("fit to the pairs"),
        complete == 1 ? tr("The destination mesh follows 1 pair")
                      : tr("The destination mesh follows %1 pairs").arg(complete));
}

void VelantWindow::fitMeshAutomatically()
{
    // The flow takes a moment on large pictures: it runs beside the event loop, and a progress
    // window comes up when it lasts.
    MotionField field;
    std::atomic<bool> finished {false};
    std::thread worker([&] {
        field = MotionField::between(dati.src, dati.dst);
        finished = true;
    });
    QProgressDialog progress(tr("Following the images' content..."), tr("Cancel"), 0, 0, this);
    progress.setWindowTitle(tr("Velant: fit the mesh"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(400);
    while (!finished) {
        // Until the window shows, the user's input waits: nothing may change the pictures.
        QCoreApplication::processEvents(
            progress.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    const bool cancelled = progress.wasCanceled();
    progress.close();
    if (cancelled) {
        showStatus(tr("No changes on the mesh"));
        return;
    }
    if (field.isEmpty()) {
        prompts().warning(this, tr("Error: the motion between the images could not be computed!"));
        return;
    }
    takeFittedMesh(fitToMotion(
                       dati.puntiMeshSrc, dati.puntiMeshDst,
                       [&](const QPointF &p) { return field.at(p); }, pairs, dati.v, dati.h,
                       dati.src.size()),
                   tr("automatic fit"), tr("The destination mesh follows the images' content"));
}
