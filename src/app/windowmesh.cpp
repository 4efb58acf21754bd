// The main window's mesh commands: the grid, its drawing, dragging points, and mesh files.

#include "app/velantwindow.h"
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
    QPixmap &pixmap = image == &dati.src ? pixs : pixd;
    pixmap = QPixmap::fromImage(*image);
    {
        QPainter painter(&pixmap);
        painter.setPen(QColor(dati.coloreGriglia));
        drawInnerLines(painter, puntiMesh, dati.v, dati.h);
        if (!param.grid.isEmpty()) {
            painter.setPen(QColor(dati.selectedGridColor));
            drawSelection(painter, puntiMesh, param.punto, dati.v);
        }
    }
    repaint();
}

void VelantWindow::mostraScaledMesh(QImage *img, const MeshPoints &punti)
{
    QPixmap &pixmap = img == &dati.src ? pixs : pixd;
    pixmap = QPixmap::fromImage(*img).transformed(m);
    MeshPoints mapped(punti.size());
    for (int i = 0; i < punti.size(); ++i)
        mapped[i]
            = QPoint(qRound(punti.at(i).x() * param.scala), qRound(punti.at(i).y() * param.scala));
    {
        QPainter painter(&pixmap);
        painter.setPen(QColor(dati.coloreGriglia));
        drawInnerLines(painter, mapped, dati.v, dati.h);
    }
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

MeshState VelantWindow::meshState() const
{
    return {dati.puntiMeshSrc,  dati.puntiMeshDst,     dati.v, dati.h,
            dati.coloreGriglia, dati.selectedGridColor};
}

void VelantWindow::applyMeshState(const MeshState &state)
{
    dati.puntiMeshSrc = state.src;
    dati.puntiMeshDst = state.dst;
    dati.v = state.v;
    dati.h = state.h;
    dati.coloreGriglia = state.gridColour;
    dati.selectedGridColor = state.selectedColour;
    // A drag under way is dropped: the point it holds may not exist in the state put back.
    param.grid.clear();
    showMeshes();
    if (dati.h != 0 || dati.v != 0) {
        enableMenuCommands();
    } else {
        disableMenuCommands();
        rightClickMenu.meshSetAction->setEnabled(true);
        meshLoadAction->setEnabled(true);
    }
    saveLastData();
}

void VelantWindow::recordMeshEdit(const QString &text, const MeshState &before)
{
    MeshState after = meshState();
    if (after == before)
        return;
    meshUndo->push(new MeshEditCommand(text, before, std::move(after),
                                       [this](const MeshState &state) { applyMeshState(state); }));
}

void VelantWindow::setMesh()
{
    const MeshState before = meshState();
    meshBase dialog(dati.coloreGriglia, dati.selectedGridColor, this, "Setting of the mesh", true);
    if (prompts().exec(dialog) == QDialog::Accepted) {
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

    if (event->button() == Qt::RightButton) {
        if (param.addHLine || param.addVLine) {
            param.addHLine = param.addVLine = false;
            setCursor(Qt::ArrowCursor);
            showStatus(tr(dragHint));
        } else {
            menu.contextMenu->exec(QCursor::pos());
        }
        return;
    }
    if (param.isScaled)
        return;

    const QSize size = dati.src.size();
    for (Side side : {Side::Source, Side::Destination}) {
        const QPoint origin = imageOrigin(side);
        if (!QRect(origin, size).contains(pos))
            continue;
        QImage *image = side == Side::Source ? &dati.src : &dati.dst;
        if (param.addHLine)
            addHorLine(pos - origin, image);
        else if (param.addVLine)
            addVerLine(pos - origin, image);
        else
            pickPoint(side, pos - origin);
        return;
    }
}

void VelantWindow::pickPoint(Side side, const QPoint &at)
{
    // Points left over from an earlier mesh are no mesh: there is nothing to grab.
    if (dati.h == 0 && dati.v == 0)
        return;
    const bool source = side == Side::Source;
    const MeshPoints &mesh = source ? dati.puntiMeshSrc : dati.puntiMeshDst;
    const MeshPoints &other = source ? dati.puntiMeshDst : dati.puntiMeshSrc;
    const int i = pickMeshPoint(mesh, dati.src.size(), at, PickOrder::LowestIndexWins);
    if (i >= 0) {
        param.punto = i;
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
        param.grid = source ? QStringLiteral("src") : QStringLiteral("dst");
        showStatus(source ? tr("Point: %1  You can drag it inside the source image").arg(i)
                          : tr("Point: %1  You can drag it inside the destination image").arg(i));
    }
}

void VelantWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (param.grid.isEmpty())
        return;
    const Side side = param.grid == QLatin1String("src") ? Side::Source : Side::Destination;
    const QPoint origin = imageOrigin(side);
    const QSize size = dati.src.size();
    const QPoint pos = event->position().toPoint();
    if (!QRect(origin + QPoint(1, 1), size - QSize(2, 2)).contains(pos))
        return;
    const bool source = side == Side::Source;
    MeshPoints moved = source ? dati.puntiMeshSrc : dati.puntiMeshDst;
    moved[param.punto] = pos - origin;
    mostraMesh(source ? &dati.src : &dati.dst, moved);
}

void VelantWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (param.grid.isEmpty())
        return;
    const bool source = param.grid == QLatin1String("src");
    const QPoint origin = imageOrigin(source ? Side::Source : Side::Destination);
    MeshPoints &mesh = source ? dati.puntiMeshSrc : dati.puntiMeshDst;
    MeshPoints moved = mesh;
    moved[param.punto] = event->position().toPoint() - origin;
    const int refused = refusedDropPoint(moved, param.punto, dati.v, dati.h, dati.src.size());
    if (refused >= 0) {
        showPointError(refused);
    } else {
        const MeshState before = meshState();
        mesh = moved;
        showStatus(tr(dragHint));
        recordMeshEdit(tr("move of point %1").arg(param.punto), before);
    }
    param.grid.clear();
    mostraMesh(source ? &dati.src : &dati.dst, mesh);
}

void VelantWindow::saveMesh()
{
    const QString proposed = proposedMeshFileName(param.srcName, param.dstName, dati.h, dati.v);
    QString name = prompts().saveFileName(this, proposed, tr("meshes (*.msh)"));
    if (name.isEmpty())
        return;
    name = withDefaultExtension(name, QStringLiteral(".msh"));
    const MeshFile file {dati.src.width(),   dati.src.height(), dati.v,           dati.h,
                         dati.coloreGriglia, dati.puntiMeshSrc, dati.puntiMeshDst};
    if (!writeMeshFile(name, file))
        prompts().warning(this,
                          tr("Error: not suitable mesh name!\nTry to give another file name"));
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
    const MeshState before = meshState();
    dati.v = file.v;
    dati.h = file.h;
    dati.coloreGriglia = file.colour;
    dati.puntiMeshSrc = file.src;
    dati.puntiMeshDst = file.dst;
    showMeshes();
    saveLastData();
    enableMenuCommands();
    recordMeshEdit(tr("load mesh"), before);
}

void VelantWindow::addHorizontalLine()
{
    setCursor(Qt::CrossCursor);
    param.addHLine = true;
    showStatus(tr("Right click to abort the operation"));
}

void VelantWindow::addVerticalLine()
{
    setCursor(Qt::CrossCursor);
    param.addVLine = true;
    showStatus(tr("Right click to abort the operation"));
}

int VelantWindow::addHorLine(const QPoint &punto, QImage *image)
{
    return insertGridLine(GridLine::Horizontal, punto, image);
}

int VelantWindow::addVerLine(const QPoint &punto, QImage *image)
{
    return insertGridLine(GridLine::Vertical, punto, image);
}

int VelantWindow::insertGridLine(GridLine line, const QPoint &punto, QImage *image)
{
    const bool horizontal = line == GridLine::Horizontal;
    const MeshState before = meshState();
    const LineInsertion done
        = insertLine(line, dati.puntiMeshSrc, dati.puntiMeshDst,
                     image == &dati.src ? dati.puntiMeshSrc : dati.puntiMeshDst, dati.v, dati.h,
                     dati.src.size(), punto);
    // A click on a cell side or on the border lies in no cell: it is ignored and the mode stays.
    if (done.outcome == LineInsertion::Outcome::NoCell)
        return 1;

    auto leaveMode = [&] {
        setCursor(Qt::ArrowCursor);
        (horizontal ? param.addHLine : param.addVLine) = false;
    };
    if (done.outcome == LineInsertion::Outcome::NoSpace) {
        prompts().warning(this, noSpaceMessage(line));
        leaveMode();
        return 1;
    }
    if (done.outcome == LineInsertion::Outcome::RuleBroken) {
        const bool source = done.mesh == 0;
        prompts().warning(this, illuminatedPointMessage(source, done.point));
        leaveMode();
        // The marker stays in the picture until its mesh is next drawn.
        {
            QPainter painter(source ? &pixs : &pixd);
            drawMarker(painter, (source ? dati.puntiMeshSrc : dati.puntiMeshDst).at(done.point));
        }
        repaint();
        return 1;
    }
    dati.puntiMeshSrc = done.first;
    dati.puntiMeshDst = done.second;
    (horizontal ? dati.h : dati.v) += 1;
    leaveMode();
    mostraMesh(&dati.src, dati.puntiMeshSrc);
    mostraMesh(&dati.dst, dati.puntiMeshDst);
    saveLastData();
    recordMeshEdit(horizontal ? tr("horizontal line") : tr("vertical line"), before);
    return 0;
}

void VelantWindow::meshColor()
{
    colorMesh dialog(dati.coloreGriglia, dati.selectedGridColor, this, "colorWin", true);
    if (prompts().exec(dialog) != QDialog::Accepted) {
        showStatus(tr("No changes on the mesh"));
        return;
    }
    const MeshState before = meshState();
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
    const MeshState before = meshState();
    dati.puntiMeshSrc = editor.getPuntiMeshS();
    dati.puntiMeshDst = editor.getPuntiMeshD();
    dati.v = editor.getVerLines();
    dati.h = editor.getHorLines();
    dati.coloreGriglia = editor.getGridColor();
    dati.selectedGridColor = editor.getSelectedGridColor();
    drawMeshes();
    // Every change made in the editor is one step, undone as a whole.
    recordMeshEdit(tr("full-size edit"), before);
}
