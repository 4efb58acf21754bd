// The main window's pictures: opening them, "Clean", painting the pair, and the last data.

#include "app/velantwindow.h"
#include "common/displaylayout.h"
#include "common/imagefiles.h"
#include "common/prompts.h"
#include "const/const.h"
#include "mesh/meshgrid.h"
#include "settings/lastdata.h"

#include <QAction>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QUndoStack>

namespace {

// The outline and the fill together cover exactly w x h pixels, as the window's layout
// arithmetic expects; QPainter's outline would otherwise add a pixel on the right and bottom.
void drawBox(QPainter &painter, int x, int y, int w, int h)
{
    if (w > 0 && h > 0)
        painter.drawRect(x, y, w - 1, h - 1);
}

// Whether two pictures may be a pair, told by their headers before either is decoded: both can
// be read and fit the memory, and their sizes agree where the headers give them.
bool pairMayMatch(const QString &first, const QString &second)
{
    QSize firstSize;
    QSize secondSize;
    if (checkPicture(first, firstSize) != PictureLoad::Loaded
        || checkPicture(second, secondSize) != PictureLoad::Loaded)
        return false;
    return !firstSize.isValid() || !secondSize.isValid() || firstSize == secondSize;
}

QPixmap displayPixmap(const QImage &image, bool isScaled, const QTransform &m)
{
    QPixmap pixmap = QPixmap::fromImage(image);
    return isScaled ? pixmap.transformed(m) : pixmap;
}

} // namespace

void VelantWindow::open1()
{
    openImage(Side::Source);
}

void VelantWindow::open2()
{
    openImage(Side::Destination);
}

void VelantWindow::openImage(Side side)
{
    const bool source = side == Side::Source;
    QImage &image = source ? dati.src : dati.dst;
    QPixmap &pixmap = source ? pixs : pixd;
    QString &name = source ? param.srcName : param.dstName;

    const QString answer = prompts().openFileName(this, QString(), tr("Images (*.bmp)"));
    if (answer.isEmpty()) {
        showStatus(tr("Please choose a file!"));
        update();
        return;
    }
    // The name changes only with the picture: later commands derive file and folder names
    // from it, and must not build them from a cancelled or unreadable choice.
    QSize size;
    const PictureLoad loaded = loadPictureChecked(answer, image, &size);
    if (loaded != PictureLoad::Loaded) {
        const QString reason = loaded == PictureLoad::Unreadable
            ? tr("%1 cannot be read as a picture.").arg(answer)
            : size.isValid() ? tr("%1 is %2 x %3 pixels, too large for the memory available.")
                                   .arg(answer)
                                   .arg(size.width())
                                   .arg(size.height())
                             : tr("%1 is too large for the memory available.").arg(answer);
        showRefusal(tr("Please choose another file!") + QLatin1Char(' ') + reason);
        update();
        return;
    }
    name = answer;
    refusalShown = false;
    meshUndo->clear();
    interaction.endMatching();
    resetInteraction();
    seriesSavedSD = seriesSavedDS = false;
    pairs.clear();

    pixmap = QPixmap::fromImage(image);
    if (width() != 2 * image.width() + MIN_SPACE_BETWEEN_IMAGES) {
        m.reset();
        const DisplayScale scale
            = chooseDisplayScale(image.size(), param.OkImageWidth, param.OkImageHeight);
        param.isScaled = scale.isScaled;
        if (scale.isScaled) {
            param.scala = scale.scala;
            m.scale(param.scala, param.scala);
            pixmap = pixmap.transformed(m);
        }
        fixWindowSize(
            windowSizeForImage(pixmap.size(), param.isScaled, barsHeight(), narrowestWidth()));
    }
    centreOnDesktop();

    dati.h = dati.v = 0;
    (source ? dati.puntiMeshSrc : dati.puntiMeshDst).resize(0);
    param.lastOpen = source ? QStringLiteral("src") : QStringLiteral("dst");
    update();
}

void VelantWindow::clean()
{
    dati.src = QImage();
    dati.dst = QImage();
    dati.h = dati.v = 0;
    param.lastOpen.clear();
    meshUndo->clear();
    interaction.endMatching();
    resetInteraction();
    seriesSavedSD = seriesSavedDS = false;
    pairs.clear();
    removeLastData();
    showStatus(tr("Please choose two images"));
    repaint();
}

void VelantWindow::paintEvent(QPaintEvent *)
{
    const int W = width();
    const int H = height();
    const int M = win.menuBar->height();
    const int A = H - win.status->height() - M;
    const bool meshSet = dati.h != 0 || dati.v != 0;
    int avanzo = 0;

    QPainter painter(this);
    painter.setPen(QColor(QStringLiteral("black")));
    painter.setBrush(QColor(QStringLiteral("white")));

    if (param.lastOpen == QLatin1String("src")) {
        painter.drawPixmap(0, M, pixs);
        avanzo = W - 2 * pixs.width() - MIN_SPACE_BETWEEN_IMAGES;
        const int x = pixs.width() + avanzo + MIN_SPACE_BETWEEN_IMAGES;
        if (dati.dst.isNull() || dati.dst.size() != dati.src.size()) {
            drawBox(painter, W / 2 + avanzo / 2 + 2, M, W / 2 - avanzo / 2 - 2, A);
            showStateStatus(tr("Loaded source image. Choose destination one"));
            disableMenuCommands();
        } else if (meshSet) {
            painter.drawTiledPixmap(x, M, dati.dst.width(), dati.dst.height(), pixd);
            rightClickMenu.meshSetAction->setEnabled(true);
            meshLoadAction->setEnabled(true);
        } else {
            pixd = displayPixmap(dati.dst, param.isScaled, m);
            painter.drawTiledPixmap(x, M, dati.dst.width(), dati.dst.height(), pixd);
            showStateStatus(tr("It is now possible to set the mesh"));
            disableMenuCommands();
            rightClickMenu.meshSetAction->setEnabled(true);
            meshLoadAction->setEnabled(true);
        }
    } else if (param.lastOpen == QLatin1String("dst")) {
        avanzo = W - 2 * pixd.width() - MIN_SPACE_BETWEEN_IMAGES;
        if (dati.src.isNull() || dati.src.size() != dati.dst.size()) {
            drawBox(painter, 0, M, W / 2 - avanzo / 2 - 2, A);
            showStateStatus(tr("Loaded destination image. Choose source one"));
            disableMenuCommands();
        } else if (meshSet) {
            painter.drawTiledPixmap(0, M, dati.src.width(), dati.src.height(), pixs);
            rightClickMenu.meshSetAction->setEnabled(true);
            meshLoadAction->setEnabled(true);
        } else {
            pixs = displayPixmap(dati.src, param.isScaled, m);
            painter.drawTiledPixmap(0, M, dati.src.width(), dati.src.height(), pixs);
            showStateStatus(tr("It is now possible to set the mesh"));
            disableMenuCommands();
            rightClickMenu.meshSetAction->setEnabled(true);
            meshLoadAction->setEnabled(true);
        }
        painter.drawPixmap(W - pixd.width(), M, pixd);
    } else {
        drawBox(painter, 0, M, W / 2 - 2, A);
        drawBox(painter, W / 2 + 2, M, W / 2 - 2, A);
        disableMenuCommands();
    }

    const QColor grey(QStringLiteral("grey"));
    painter.setPen(grey);
    painter.setBrush(grey);
    drawBox(painter, W / 2 - avanzo / 2 - 2, M, avanzo + MIN_SPACE_BETWEEN_IMAGES, A);
}

void VelantWindow::saveLastData()
{
    MeshPair density = meshPair();
    density.src.clear();
    density.dst.clear();
    QString problem;
    if (writeLastData({param.srcName, param.dstName, density}, &problem))
        lastDataWarnedFor.clear();
    else
        warnLastDataNotKept(problem);
}

void VelantWindow::warnLastDataNotKept(const QString &problem)
{
    const QString pair = param.srcName + QLatin1Char('\n') + param.dstName;
    if (pair == lastDataWarnedFor)
        return;
    lastDataWarnedFor = pair;
    prompts().warning(
        this,
        tr("Warning: these pictures will not be restored at the next start!\n%1").arg(problem));
}

void VelantWindow::loadLastData()
{
    LastData last;
    if (readLastData(last)) {
        param.srcName = last.srcName;
        param.dstName = last.dstName;
        dati.coloreGriglia = last.mesh.gridColour;
        dati.selectedGridColor = last.mesh.selectedColour;
        if (pairMayMatch(param.srcName, param.dstName) && loadPicture(param.srcName, dati.src)
            && loadPicture(param.dstName, dati.dst) && dati.src.size() == dati.dst.size()) {
            // Any density the grid can hold comes back, however it was reached (a loaded mesh,
            // inserted lines); a count beyond that alone is dropped.
            const QSize size = dati.src.size();
            dati.v = innerLinesFit(size.width(), last.mesh.v) ? last.mesh.v : 0;
            dati.h = innerLinesFit(size.height(), last.mesh.h) ? last.mesh.h : 0;
            calcolaPunti(dati.v, dati.h);
            pixs = QPixmap::fromImage(dati.src);
            pixd = QPixmap::fromImage(dati.dst);
            param.lastOpen = QStringLiteral("dst");
            const DisplayScale scale
                = chooseDisplayScale(size, param.OkImageWidth, param.OkImageHeight);
            param.isScaled = scale.isScaled;
            if (scale.isScaled) {
                param.scala = scale.scala;
                m.reset();
                m.scale(param.scala, param.scala);
            }
            showMeshes();
            showStatus(tr("Click near a point of a mesh and drag it elsewhere in the image space"));
            fixWindowSize(
                windowSizeForImage(pixs.size(), param.isScaled, barsHeight(), narrowestWidth()));
        }
    }
    if (dati.h != 0 || dati.v != 0)
        enableMenuCommands();
}
