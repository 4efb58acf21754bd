// The main window's mesh commands: the grid, its drawing, dragging points, and mesh files.

#include "app/velantwindow.h"
#include "common/fileidentity.h"
#include "common/imagefiles.h"
#include "common/prompts.h"
#include "const/const.h"
#include "mesh/colormesh.h"
#include "mesh/fullsizemesh.h"
#include "mesh/meshbase.h"
#include "mesh/meshdrawing.h"
#include "mesh/meshfile.h"
#include "mesh/meshgrid.h"
#include "mesh/meshrules.h"

#include <QKeyEvent>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QUndoStack>

namespace {

const char *const dragHint = QT_TRANSLATE_NOOP(
    "VelantWindow", "Click near a point of a mesh and drag it elsewhere in the image space");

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
    (source ? pixs : pixd) = paintMesh(*image, puntiMesh, dati.v, dati.h, dati.coloreGriglia,
                                       dati.selectedGridColor, held ? param.punto : -1);
    repaint();
}

void VelantWindow::mostraScaledMesh(QImage *img, const MeshPoints &punti)
{
    (img == &dati.src ? pixs : pixd) = paintMesh(*img, punti, dati.v, dati.h, dati.coloreGriglia,
                                                 dati.selectedGridColor, -1, param.scala);
    showStatus(tr("The image was scaled, you can change the meshes only by using the <Real image "
                  "size window> command in Mesh menù"));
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
    return {dati.puntiMeshSrc, dati.puntiMeshDst, dati.v, dati.h, dati.src.size()};
}

void VelantWindow::resetInteraction()
{
    interaction.reset();
    setCursor(Qt::ArrowCursor);
}

void VelantWindow::interruptGrab()
{
    // Nothing moves in the main window's meshes while a point is held: drawing them again puts
    // the point back.
    if (interaction.cancelGrab().wasHeld)
        showMeshes();
}

void VelantWindow::showModeStatus()
{
    if (interaction.inMode())
        showStatus(tr("Right click to abort the operation"));
    else if (!param.isScaled)
        showStatus(tr(dragHint));
}

void VelantWindow::keyPressEvent(QKeyEvent *event)
{
    MeshInteraction::Cancelled cancelled;
    if (event->key() != Qt::Key_Escape || !interaction.escape(cancelled)) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (cancelled.wasHeld)
        drawMeshes();
    if (!interaction.inMode())
        setCursor(Qt::ArrowCursor);
    showModeStatus();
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

    // Points are edited only where they are shown at full size.
    int side = -1;
    QPoint at;
    for (Side s : {Side::Source, Side::Destination}) {
        const QPoint origin = imageOrigin(s);
        if (!param.isScaled && QRect(origin, dati.src.size()).contains(pos)) {
            side = s == Side::Source ? 0 : 1;
            at = pos - origin;
            break;
        }
    }
    const MeshInteraction::Answer answer
        = interaction.press(event->button(), event->buttons(), side, at, interactionMeshes());
    if (answer.cancelled.wasHeld)
        showMeshes();
    switch (answer.kind) {
    case MeshInteraction::Answer::Kind::LeaveModes:
        setCursor(Qt::ArrowCursor);
        showStatus(tr(dragHint));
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
        break;
    }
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
    const bool source = interaction.holdingSide() == 0;
    const QPoint origin = imageOrigin(source ? Side::Source : Side::Destination);
    const MeshInteraction::Answer answer
        = interaction.move(event->position().toPoint() - origin, interactionMeshes());
    if (answer.kind == MeshInteraction::Answer::Kind::Drag)
        mostraMesh(source ? &dati.src : &dati.dst, answer.mesh);
}

void VelantWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!interaction.isHolding())
        return;
    const bool source = interaction.holdingSide() == 0;
    const QPoint origin = imageOrigin(source ? Side::Source : Side::Destination);
    const MeshInteraction::Answer answer
        = interaction.release(event->button(), event->buttons(),
                              event->position().toPoint() - origin, interactionMeshes());
    // The release of another button while the point is held changes nothing.
    if (interaction.isHolding())
        return;
    MeshPoints &mesh = source ? dati.puntiMeshSrc : dati.puntiMeshDst;
    if (answer.kind == MeshInteraction::Answer::Kind::Refuse) {
        showPointError(answer.point);
    } else if (answer.kind == MeshInteraction::Answer::Kind::Drop) {
        const MeshPair before = meshPair();
        mesh = answer.mesh;
        showStatus(tr(dragHint));
        recordMeshEdit(tr("move of point %1").arg(answer.point), before);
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
    if (refuseOverwrite({name}, pairInputs(false)))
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
    drawMeshes();
    // The editor's OK keeps the last data as every other mesh edit and its undo and redo do.
    saveLastData();
    // Every change made in the editor is one step, undone as a whole.
    recordMeshEdit(tr("full-size edit"), before);
}
