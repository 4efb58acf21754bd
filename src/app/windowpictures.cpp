// The main window's pictures: opening them, "Clean", painting the pair, and the last data.

#include "app/velantwindow.h"
#include "common/displaylayout.h"
#include "common/imagefiles.h"
#include "common/prompts.h"
#include "const/const.h"
#include "faces/facealign.h"
#include "faces/facelandmarks.h"
#include "mesh/lastdata.h"
#include "mesh/meshgrid.h"
#include "series/wholeseries.h"

#include <QAction>
#include <QFileInfo>
#include <QMap>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QUndoStack>

#include <array>

namespace {

// The outline and the fill together cover exactly w x h pixels, as the window's layout
// arithmetic expects; QPainter's outline would otherwise add a pixel on the right and bottom.
void drawBox(QPainter &painter, int x, int y, int w, int h)
{
    // A zero or negative extent draws nothing. For w = 100 the rectangle is passed as 99 wide, and
    // its one-pixel outline then covers x to x + 99.
    if (w > 0 && h > 0)
        painter.drawRect(x, y, w - 1, h - 1);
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

// Settles everything that can fail or be refused before the document is touched: the dialog, the
// load, the question about the mesh, the face search. Up to doc->openPicture each early return
// leaves both pictures, their names and the mesh as they were.
void VelantWindow::openImage(Side side)
{
    const bool source = side == Side::Source;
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
    // The picture goes into a local image first. The loader reports the dimensions through size,
    // and the message below quotes them only when they are valid.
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
    // Asked only once the picture has loaded, so that an unreadable file never leads to a question
    // about the mesh.
    if (!mayDropMeshes(tr("Opening this picture removes the mesh."))) {
        showStatus(tr("No changes on the mesh"));
        return;
    }
    PictureFit fit = PictureFit::None;
    QTransform alignment;
    // The size of the picture already open is binding for the new one. With no partner yet, or
    // with equal sizes, fit stays None and the alignment stays the identity.
    if (!other.isNull() && opened.size() != other.size()) {
        QString noAlignment;
        // False means that the search was broken off, and the whole opening with it. A face that
        // was not found still returns true: its reason goes into noAlignment and closes just that
        // one answer in askPictureFit.
        if (!alignFacesOf(opened, answer, other, otherName, alignment, noAlignment))
            return;
        fit = askPictureFit(source, opened.size(), other.size(), noAlignment);
        opened = fitPicture(opened, other.size(), fit, alignment);
    }
    refusalShown = false;
    // Matching and dragging refer to the old picture, so both are ended before the document
    // exchanges it. The document counts the source as side 0 and the destination as side 1.
    interaction.endMatching();
    interaction.reset();
    doc->openPicture(source ? 0 : 1, opened, answer, fit, alignment);
}

// The result says whether to go on, not whether the faces were aligned. After true, either why is
// empty and alignment is set, or why holds the reason and alignment is untouched.
bool VelantWindow::alignFacesOf(const QImage &opened, const QString &openedName,
                                const QImage &other, const QString &otherName,
                                QTransform &alignment, QString &why)
{
    why = faceModelMissing();
    if (!why.isEmpty())
        return true;
    // As Find faces: the model's first load and a large photo take a moment.
    std::array<FaceSearch, 2> faces;
    QString problem;
    // The lambda writes faces and problem by reference, and they are read only after this call has
    // returned true.
    if (!runBesideEvents(tr("Looking for faces..."), tr("Velant: find faces"),
                         [&] { faces = findFacesInPair(opened, other, &problem); }))
        return false;
    // The first reason found is the one reported: a failed search, then the opened picture, then
    // its partner. The order of faces follows the arguments of findFacesInPair, so index 0 is the
    // opened picture.
    if (!problem.isEmpty())
        why = problem;
    else if (!faces[0].largest)
        why = tr("No face was found in %1").arg(QFileInfo(openedName).fileName());
    else if (!faces[1].largest)
        why = tr("No face was found in %1").arg(QFileInfo(otherName).fileName());
    else
        alignment = faceAlignment(*faces[0].largest, *faces[1].largest);
    return true;
}

// Brings the window into line with the document's pictures. The order matters: the scale is
// settled first, the shown pictures are made from it, and the window's size is taken from those.
void VelantWindow::picturesChanged()
{
    interaction.reset();
    shownPairs = doc->pairs();
    setCursor(interaction.inMatching() ? Qt::CrossCursor : Qt::ArrowCursor);
    const QImage &image = param.lastOpen == QLatin1String("src") ? dati.src : dati.dst;
    if (!image.isNull() && width() != 2 * image.width() + MIN_SPACE_BETWEEN_IMAGES) {
        // scale() multiplies onto what is already there, so the reset has to come first: two
        // pictures in a row at 0.5 would otherwise end at 0.25.
        m.reset();
        const DisplayScale scale
            = chooseWindowScale(image.size(), param.OkImageWidth, param.OkImageHeight);
        param.isScaled = scale.isScaled;
        if (scale.isScaled) {
            param.scala = scale.scala;
            m.scale(param.scala, param.scala);
        }
        // Must run before fixWindowSize, which measures the pixmap made here and not the full
        // picture.
        makeShownPictures();
        const QPixmap &shown = param.lastOpen == QLatin1String("src") ? shownSrc : shownDst;
        fixWindowSize(
            windowSizeForImage(shown.size(), param.isScaled, barsHeight(), narrowestWidth()));
    } else {
        makeShownPictures();
    }
    // paintEvent draws pixs and pixd, not shownSrc and shownDst, so they take over the new
    // pictures before showMeshes runs.
    pixs = shownSrc;
    pixd = shownDst;
    if (doc->hasMesh()) {
        showMeshes();
        enableMenuCommands();
    }
    if (!image.isNull())
        centreOnDesktop();
    update();
}

// The parameter opened is the size of the new picture and other that of its partner, whichever
// side is new. A source of 800 x 600 beside a destination of 1024 x 768 is offered a fit to 1024 x
// 768.
PictureFit VelantWindow::askPictureFit(bool source, const QSize &opened, const QSize &other,
                                       const QString &noAlignment)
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
    // Enter takes the first answer: it never drops the picture already open.
    QMap<int, QString> unavailable;
    // The key 2 is the position of the face answer in the list below and must move with it, as
    // must the case labels.
    if (!noAlignment.isEmpty())
        unavailable.insert(2, noAlignment);
    switch (
        prompts().choose(this, text,
                         {tr("Scale and crop the centre"), tr("Scale and pad with black"),
                          tr("Align the face to the other picture's face"), tr("Keep it as it is")},
                         0, unavailable)) {
    case 0:
        return PictureFit::Crop;
    case 1:
        return PictureFit::Pad;
    case 2:
        // Without an alignment the transform is still the identity, so this answer counts as
        // keeping the picture as it is.
        return noAlignment.isEmpty() ? PictureFit::Align : PictureFit::None;
    default:
        return PictureFit::None;
    }
}

// True means go ahead. At most one question is asked: the one about the project if it has unsaved
// changes, otherwise the one about a mesh shaped by hand. A mesh that is not hand-made goes
// without asking.
bool VelantWindow::mayDropMeshes(const QString &why)
{
    // Unsaved changes of a project are asked about as such: saved, the mesh is not lost.
    if (doc->isModified())
        return mayLoseChanges();
    if (!doc->meshIsHandMade())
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
    // Asked before matching is ended, so that a refusal leaves a match in progress undisturbed
    // too.
    if (!mayDropMeshes(tr("Clean empties the window."))) {
        showStatus(tr("No changes on the mesh"));
        return;
    }
    interaction.endMatching();
    doc->clean();
    showStatus(tr("Please choose two images"));
    repaint();
}

// Besides painting, this sets the status text and the commands that fit the present state. M is
// the height of the menu bar, where the pictures begin, and A the height left between the two
// bars. The picture opened last sets the layout.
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
        // avanzo is the width left over when the window is wider than two pictures and their gap.
        // With W = 704, pictures 300 wide and a gap of 4, say, it is 100, and x becomes 404, so
        // that the right picture ends at the window's edge.
        avanzo = W - 2 * pixs.width() - MIN_SPACE_BETWEEN_IMAGES;
        const int x = pixs.width() + avanzo + MIN_SPACE_BETWEEN_IMAGES;
        // A partner of another size counts as not chosen: an empty box takes its place and the
        // status asks for it again.
        if (dati.dst.isNull() || dati.dst.size() != dati.src.size()) {
            drawBox(painter, W / 2 + avanzo / 2 + 2, M, W / 2 - avanzo / 2 - 2, A);
            showStateStatus(tr("Loaded source image. Choose destination one"));
            disableMenuCommands();
        } else if (meshSet) {
            painter.drawTiledPixmap(x, M, dati.dst.width(), dati.dst.height(), pixd);
            rightClickMenu.meshSetAction->setEnabled(true);
            meshLoadAction->setEnabled(true);
        } else {
            pixd = shownDst;
            painter.drawTiledPixmap(x, M, dati.dst.width(), dati.dst.height(), pixd);
            showStateStatus(tr("It is now possible to set the mesh"));
            // Has to come before the two calls below, so that setting and loading a mesh stay
            // available while the other commands are off.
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
            pixs = shownSrc;
            painter.drawTiledPixmap(0, M, dati.src.width(), dati.src.height(), pixs);
            showStateStatus(tr("It is now possible to set the mesh"));
            disableMenuCommands();
            rightClickMenu.meshSetAction->setEnabled(true);
            meshLoadAction->setEnabled(true);
        }
        // Painted after the left picture on purpose. That one is tiled over its full, unscaled
        // width: a picture of 1000 pixels shown at 400 repeats beyond its place, and this pixmap
        // and the grey strip cover the excess.
        painter.drawPixmap(W - pixd.width(), M, pixd);
    } else {
        // With neither picture open the status is left alone, so a text set by a caller stays.
        drawBox(painter, 0, M, W / 2 - 2, A);
        drawBox(painter, W / 2 + 2, M, W / 2 - 2, A);
        disableMenuCommands();
    }

    const QColor grey(QStringLiteral("grey"));
    painter.setPen(grey);
    painter.setBrush(grey);
    // Painted last, over the gap and the leftover width. In the numbers above it starts at 300 and
    // is 104 wide, ending where the right picture begins.
    drawBox(painter, W / 2 - avanzo / 2 - 2, M, avanzo + MIN_SPACE_BETWEEN_IMAGES, A);
}

void VelantWindow::saveLastData()
{
    QString problem;
    // A success forgets the last warning, so a later failure for the same pair is reported again.
    if (doc->saveLastData(&problem))
        lastDataWarnedFor.clear();
    else
        warnLastDataNotKept(problem);
}

void VelantWindow::warnLastDataNotKept(const QString &problem)
{
    // The line break keeps different pairs apart: "a" with "bc" and "ab" with "c" would otherwise
    // give the same key.
    const QString pair = param.srcName + QLatin1Char('\n') + param.dstName;
    if (pair == lastDataWarnedFor)
        return;
    // Noted before the warning opens, so that another failure for this pair while it is on screen
    // does not bring up a second one.
    lastDataWarnedFor = pair;
    prompts().warning(
        this,
        tr("Warning: these pictures will not be restored at the next start!\n%1").arg(problem));
}

void VelantWindow::loadLastData()
{
    if (!doc->restoreLastData())
        return;
    removeOrphanedPairStaging(param.srcName, param.dstName);
    // Pictures that are no pair any more say which is to be chosen again.
    showStatus(doc->hasPair()
                   ? tr("Click near a point of a mesh and drag it elsewhere in the image space")
                   : stateStatus());
    // Comes after the general status above, so that the text about the folded mesh is the one left
    // showing.
    if (doc->restoredFoldedPoints()) {
        // Said once: the grid now takes the folded points' place in the file.
        doc->saveLastPoints();
        showStatus(tr("The kept mesh was folded: the regular grid is shown instead"));
    }
}
