// The main window's pictures: opening them, "Clean", painting the pair, and the last data.

#include "app/velantwindow.h"
#include "common/displaylayout.h"
#include "common/imagefiles.h"
#include "common/prompts.h"
#include "const/const.h"
#include "mesh/meshgrid.h"
#include "mesh/meshrules.h"
#include "series/wholeseries.h"
#include "settings/lastdata.h"

#include <QAction>
#include <QFileInfo>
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
    const QImage &other = source ? dati.dst : dati.src;
    const QString &otherName = source ? param.dstName : param.srcName;

    // The dialog starts where the partner picture lies: pairs are usually kept together.
    const QString answer = prompts().openFileName(
        this, otherName.isEmpty() ? QString() : QFileInfo(otherName).path(), pictureOpenFilter());
    if (answer.isEmpty()) {
        showTransientStatus(tr("Please choose a file!"));
        update();
        return;
    }
    // The name changes only with the picture: later commands derive file and folder names
    // from it, and must not build them from a cancelled or unreadable choice.
    QSize size;
    QImage opened;
    const PictureLoad loaded = loadPictureChecked(answer, opened, &size);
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
    if (!mayDropMeshes(tr("Opening this picture removes the mesh."))) {
        showStatus(tr("No changes on the mesh"));
        return;
    }
    PictureFit fit = PictureFit::None;
    if (!other.isNull() && opened.size() != other.size()) {
        fit = askPictureFit(source, opened.size(), other.size());
        opened = fitPicture(opened, other.size(), fit);
    }
    image = opened;
    (source ? srcFit : dstFit) = fit;
    name = answer;
    refusalShown = false;
    meshUndo->clear();
    interaction.endMatching();
    resetInteraction();
    seriesSavedSD = seriesSavedDS = false;
    seriesUnfinishedSD = seriesUnfinishedDS = false;
    pairs.clear();

    pixmap = QPixmap::fromImage(image);
    if (width() != 2 * image.width() + MIN_SPACE_BETWEEN_IMAGES) {
        m.reset();
        const DisplayScale scale
            = chooseWindowScale(image.size(), param.OkImageWidth, param.OkImageHeight);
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

PictureFit VelantWindow::askPictureFit(bool source, const QSize &opened, const QSize &other)
{
    const QString text
        = (source ? tr("The source image is %1 x %2 pixels, the destination image %3 x %4.")
                  : tr("The destination image is %1 x %2 pixels, the source image %3 x %4."))
              .arg(opened.width())
              .arg(opened.height())
              .arg(other.width())
              .arg(other.height())
        + QLatin1Char('\n')
        + tr("Both images of a pair must have the same size. Fit the new image to %1 x %2? "
             "Its file stays as it is.")
              .arg(other.width())
              .arg(other.height());
    switch (prompts().choose(this, text,
                             {tr("Scale and crop the centre"), tr("Scale and pad with black"),
                              tr("Keep it as it is")})) {
    case 0:
        return PictureFit::Crop;
    case 1:
        return PictureFit::Pad;
    default:
        return PictureFit::None;
    }
}

bool VelantWindow::meshIsHandMade() const
{
    if (!pairs.isEmpty())
        return true;
    const qint64 points = qint64(dati.v + 2) * (dati.h + 2);
    if ((dati.h == 0 && dati.v == 0) || dati.puntiMeshSrc.size() != points
        || dati.puntiMeshDst.size() != points)
        return false;
    // A regular grid is made again with "Set mesh" in a moment; anything else is the user's work.
    const MeshPoints grid = regularGrid(dati.src.size(), dati.v, dati.h);
    return dati.puntiMeshSrc != grid || dati.puntiMeshDst != grid;
}

bool VelantWindow::mayDropMeshes(const QString &why)
{
    if (!meshIsHandMade())
        return true;
    return prompts().choose(this,
                            why + QLatin1Char(' ')
                                + tr("The mesh you have shaped will be lost, unless you save it "
                                     "first with \"Save mesh\"."),
                            {tr("Discard the mesh"), tr("Cancel")})
        == 0;
}

void VelantWindow::clean()
{
    if (!mayDropMeshes(tr("Clean empties the window."))) {
        showStatus(tr("No changes on the mesh"));
        return;
    }
    dati.src = QImage();
    dati.dst = QImage();
    dati.h = dati.v = 0;
    srcFit = dstFit = PictureFit::None;
    param.lastOpen.clear();
    meshUndo->clear();
    interaction.endMatching();
    resetInteraction();
    seriesSavedSD = seriesSavedDS = false;
    seriesUnfinishedSD = seriesUnfinishedDS = false;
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
    LastData last {param.srcName, param.dstName, density, srcFit, dstFit, dati.src.size()};
    QString problem;
    if (writeLastData(last, &problem)) {
        lastDataWarnedFor.clear();
        saveLastPoints();
    } else {
        warnLastDataNotKept(problem);
    }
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

void VelantWindow::saveLastPoints()
{
    writeLastPoints(meshPair(), dati.src.size());
}

void VelantWindow::loadLastData()
{
    LastData last;
    if (readLastData(last)) {
        param.srcName = last.srcName;
        param.dstName = last.dstName;
        removeOrphanedPairStaging(param.srcName, param.dstName);
        dati.coloreGriglia = last.mesh.gridColour;
        dati.selectedGridColor = last.mesh.selectedColour;
        // Sizes are compared from the headers before anything is decoded, unless a picture was
        // fitted to its partner, which is done again from its file as it was opened.
        const bool fitted = last.srcFit != PictureFit::None || last.dstFit != PictureFit::None;
        if ((fitted || pairMayMatch(param.srcName, param.dstName))
            && loadPicture(param.srcName, dati.src) && loadPicture(param.dstName, dati.dst)) {
            // A remembered size that is not the partner's, or would not fit the memory, is
            // ignored like a stale points file.
            if (!rememberedFitUsable(last.fittedSize,
                                     last.srcFit != PictureFit::None ? dati.dst.size()
                                                                     : dati.src.size()))
                last.srcFit = last.dstFit = PictureFit::None;
            dati.src = fitPicture(dati.src, last.fittedSize, last.srcFit);
            dati.dst = fitPicture(dati.dst, last.fittedSize, last.dstFit);
            srcFit = last.srcFit;
            dstFit = last.dstFit;
            // Any density the grid can hold comes back, however it was reached (a loaded mesh,
            // inserted lines); a count beyond that alone is dropped.
            const QSize size = dati.src.size();
            dati.v = innerLinesFit(size.width(), last.mesh.v) ? last.mesh.v : 0;
            dati.h = innerLinesFit(size.height(), last.mesh.h) ? last.mesh.h : 0;
            calcolaPunti(dati.v, dati.h);
            // The points as they were left, where they still belong to this pair.
            MeshPair kept = meshPair();
            bool keptFolds = false;
            if (dati.src.size() == dati.dst.size() && readLastPoints(size, kept)) {
                // Points that break the rule would come back folded: the grid stays instead.
                keptFolds = firstFailingPoint(kept.src, dati.v, dati.h, size) >= 0
                    || firstFailingPoint(kept.dst, dati.v, dati.h, size) >= 0;
                if (!keptFolds)
                    takeMeshPair(kept);
            }
            pixs = QPixmap::fromImage(dati.src);
            pixd = QPixmap::fromImage(dati.dst);
            param.lastOpen = QStringLiteral("dst");
            const DisplayScale scale
                = chooseWindowScale(size, param.OkImageWidth, param.OkImageHeight);
            param.isScaled = scale.isScaled;
            if (scale.isScaled) {
                param.scala = scale.scala;
                m.reset();
                m.scale(param.scala, param.scala);
            }
            showMeshes();
            showStatus(tr("Click near a point of a mesh and drag it elsewhere in the image space"));
            if (keptFolds) {
                // Said once: the grid now takes the folded points' place in the file.
                saveLastPoints();
                showStatus(tr("The kept mesh was folded: the regular grid is shown instead"));
            }
            fixWindowSize(
                windowSizeForImage(pixs.size(), param.isScaled, barsHeight(), narrowestWidth()));
        }
    }
    if (dati.h != 0 || dati.v != 0)
        enableMenuCommands();
}
