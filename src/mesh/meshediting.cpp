// The main window's mesh commands: the grid, its drawing, dragging points, and mesh files.

#include "app/imagefiles.h"
#include "app/prompts.h"
#include "app/velantwindow.h"
#include "const/const.h"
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

namespace {

// The segments from a point to its right, left, lower and upper neighbours.
void drawSelection(QPainter &painter, const MeshPoints &points, int punto, int v)
{
    // With v = 3 a row holds 5 points, so point 6 is joined to 7, 5, 11 and 1.
    const int row = v + 2;
    for (int neighbour : {punto + 1, punto - 1, punto + row, punto - row})
        painter.drawLine(points.at(punto), points.at(neighbour));
}

// A red ring filled green, 6 x 6 pixels around a point.
void drawMarker(QPixmap &pixmap, const QPoint &at)
{
    QPainter painter(&pixmap);
    painter.setPen(QColor(QStringLiteral("red")));
    painter.setBrush(QColor(QStringLiteral("green")));
    painter.drawEllipse(at.x() - 3, at.y() - 3, 5, 5);
}

// Only marked for translation here: tr(dragHint) looks the text up when it is shown, so the
// context named here has to stay that of the class.
const char *const dragHint = QT_TRANSLATE_NOOP(
    "VelantWindow", "Click near a point of a mesh and drag it elsewhere in the image space");

} // namespace

// Both meshes start as the same regular grid, sized by the source picture, so no point is
// displaced until one is dragged. Whatever the two meshes held before is replaced.
void VelantWindow::calcolaPunti(int v, int h)
{
    dati.puntiMeshSrc = regularGrid(dati.src.size(), v, h);
    dati.puntiMeshDst = dati.puntiMeshSrc;
}

void VelantWindow::mostraMesh(QImage *image, const MeshPoints &puntiMesh)
{
    // The address of the image decides which pixmap is rebuilt: anything other than &dati.src,
    // even a copy of the source, goes to pixd.
    QPixmap &pixmap = image == &dati.src ? pixs : pixd;
    pixmap = QPixmap::fromImage(*image);
    {
        // The inner block ends the painter before repaint(), so the pixmap is no longer being
        // painted on when the window shows it.
        QPainter painter(&pixmap);
        painter.setPen(QColor(dati.coloreGriglia));
        drawInnerLines(painter, puntiMesh, dati.v, dati.h);
        // A non-empty param.grid means a drag is under way, and param.punto is its point. The
        // selection comes after the grid lines so that its colour covers theirs.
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
    // Only this copy is scaled; the stored meshes stay in full-size coordinates. With param.scala
    // at 0.5 the point (101, 60) is drawn at (51, 30).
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

void VelantWindow::showMeshes()
{
    if (param.isScaled) {
        mostraScaledMesh(&dati.src, dati.puntiMeshSrc);
        mostraScaledMesh(&dati.dst, dati.puntiMeshDst);
    } else {
        mostraMesh(&dati.src, dati.puntiMeshSrc);
        mostraMesh(&dati.dst, dati.puntiMeshDst);
        showStatus(tr(dragHint));
    }
}

void VelantWindow::setMesh()
{
    meshBase dialog(dati.coloreGriglia, dati.selectedGridColor, this, "Setting of the mesh", true);
    if (prompts().exec(dialog) == QDialog::Accepted) {
        // The counts are stored before the grid is built and shown, because the drawing reads them
        // from dati and they must match the number of points.
        dati.h = dialog.getH();
        dati.v = dialog.getV();
        dati.coloreGriglia = dialog.getGridColor();
        dati.selectedGridColor = dialog.getSelectedGridColor();
        calcolaPunti(dati.v, dati.h);
        showMeshes();
        saveLastData();
    } else {
        showStatus(tr("No changes on the mesh"));
    }
    // This is reached after a cancelled dialog as well, so an existing mesh keeps its commands
    // enabled.
    if (dati.h != 0 || dati.v != 0)
        enableMenuCommands();
}

bool VelantWindow::matPointInPolygon(const QPoint &p, const QPoint &v1, const QPoint &v2,
                                     const QPoint &v3, const QPoint &v4) const
{
    // The leading :: selects the free function; without it the method would call itself without
    // end.
    return ::matPointInPolygon(p, v1, v2, v3, v4);
}

int VelantWindow::maxValue(int a, int b) const
{
    return ::maxValue(a, b);
}

QPoint VelantWindow::imageOrigin(Side side) const
{
    // The source sits at the left under the menu bar and the destination against the right edge.
    // In a window 1000 wide with a 400 wide destination and a menu 25 high, the destination starts
    // at (600, 25).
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
    // The yellow outlasts the message: it stays until the next mouse press sets the background
    // back to grey.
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
        // While a line is waiting to be placed, a right click calls that off instead of opening
        // the menu.
        if (param.addHLine || param.addVLine) {
            param.addHLine = param.addVLine = false;
            setCursor(Qt::ArrowCursor);
            showStatus(tr(dragHint));
        } else {
            menu.contextMenu->exec(QCursor::pos());
        }
        return;
    }
    // Mesh points are kept at full size, so a click on a scaled picture could not be compared with
    // them.
    if (param.isScaled)
        return;

    const QSize size = dati.src.size();
    // Subtracting the origin turns window coordinates into picture coordinates, which the line and
    // point handlers expect. The source is tried first and only one side handles a press.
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
    const QSize size = dati.src.size();
    const int half = SENSIBLE_GRID_POINT_AREA_WIDTH / 2;
    // The first match ends the search, so where the squares of two points overlap the lower index
    // is grabbed. Border points are passed over and therefore cannot be dragged.
    for (int i = 0; i < mesh.size(); ++i) {
        const QPoint p = mesh.at(i);
        if (isBorderPoint(p, size))
            continue;
        // The square includes its left and top edge but not the far one: a width of 10 around x =
        // 50 would cover 45 to 54.
        const QRect pickSquare(p.x() - half, p.y() - SENSIBLE_GRID_POINT_AREA_HEIGHT / 2,
                               SENSIBLE_GRID_POINT_AREA_WIDTH, SENSIBLE_GRID_POINT_AREA_HEIGHT);
        if (!pickSquare.contains(at))
            continue;

        param.punto = i;
        // The partner point is marked only until the next repaint of the window.
        QPixmap &otherPixmap = source ? pixd : pixs;
        // repaint() draws at once, so the marker reaches the screen before the unmarked pixmap is
        // put back. A deferred update() would show the restored pixmap and no marker.
        const QPixmap kept = otherPixmap;
        drawMarker(otherPixmap, other.at(i));
        {
            QPainter painter(source ? &pixs : &pixd);
            painter.setPen(QColor(dati.selectedGridColor));
            drawSelection(painter, mesh, i, dati.v);
        }
        repaint();
        otherPixmap = kept;
        // From here on mouseMoveEvent and mouseReleaseEvent treat the mouse as dragging
        // param.punto, so that index has to be set first.
        param.grid = source ? QStringLiteral("src") : QStringLiteral("dst");
        showStatus(source ? tr("Point: %1  You can drag it inside the source image").arg(i)
                          : tr("Point: %1  You can drag it inside the destination image").arg(i));
        return;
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
    // The border pixels are left out: in a picture 400 wide, x may run from 1 to 398. Outside that
    // range the move is ignored and the last drawn position stays on screen.
    if (!QRect(origin + QPoint(1, 1), size - QSize(2, 2)).contains(pos))
        return;
    const bool source = side == Side::Source;
    // The drag is drawn from a copy. The stored mesh changes only on release, once the new
    // position has been accepted.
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
    const QSize size = dati.src.size();

    MeshPoints moved = mesh;
    const QPoint at = event->position().toPoint() - origin;
    moved[param.punto] = at;
    if (!QRect(1, 1, size.width() - 2, size.height() - 2).contains(at)) {
        showPointError(param.punto);
    } else {
        // Moving one point can break the rule at a neighbour, so the whole mesh is tested and the
        // point reported may not be the one dragged. A negative result means that none fails.
        const int failing = firstFailingPoint(moved, dati.v, dati.h, size);
        if (failing >= 0) {
            showPointError(failing);
        } else {
            mesh = moved;
            showStatus(tr(dragHint));
        }
    }
    // The drag has to end before the redraw, or mostraMesh would draw the selection again. A
    // refused position left the stored mesh alone, so the point jumps back to where it was.
    param.grid.clear();
    mostraMesh(source ? &dati.src : &dati.dst, mesh);
}

void VelantWindow::saveMesh()
{
    const QString proposed = proposedMeshFileName(param.srcName, param.dstName, dati.h, dati.v);
    QString name = prompts().saveFileName(this, proposed, tr("meshes (*.msh)"));
    // An empty name means that no file was chosen, and nothing is written.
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
    // Reading goes into a local first, so a refused file leaves the current mesh as it was. The
    // source picture's size is passed in because a mesh made for another size is refused.
    MeshFile file;
    if (!readMeshFile(name, dati.src.size(), file)) {
        prompts().warning(this, tr("Error: not suitable mesh loaded!\nTry with another mesh file"));
        return;
    }
    dati.v = file.v;
    dati.h = file.h;
    // The selection colour is not taken from the file; the current one stays in use.
    dati.coloreGriglia = file.colour;
    dati.puntiMeshSrc = file.src;
    dati.puntiMeshDst = file.dst;
    showMeshes();
    saveLastData();
    enableMenuCommands();
}
