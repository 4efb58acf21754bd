// The main window's Morph menu: the preview, the morph saved as a numbered series of BMP
// pictures, that series (extended by mirrored copies for the movies there and back) written as an
// AVI movie, and movies to share.

#include "app/velantwindow.h"
#include "common/fileidentity.h"
#include "common/imagefiles.h"
#include "common/interruption.h"
#include "common/prompts.h"
#include "export/movieexport.h"
#include "morph/viewmorph.h"
#include "output/animationset.h"
#include "output/bmptoavi.h"
#include "output/movieexportset.h"
#include "output/movies.h"
#include "output/numsnapshots.h"
#include "output/progresswindow.h"
#include "series/morphseries.h"
#include "series/wholeseries.h"

#include <QAction>
#include <QFileInfo>

#include <memory>

// The preview is a modal dialog that lives for the command; the direction travels as its name.
void VelantWindow::morphSrcToDst()
{
    const auto dialog = std::make_unique<viewMorph>(this, "SrcToDst", true);
    prompts().exec(*dialog);
}

void VelantWindow::morphDstToSrc()
{
    const auto dialog = std::make_unique<viewMorph>(this, "DstToSrc", true);
    prompts().exec(*dialog);
}

// These texts are only marked for translation here. The first entry is the context under which the
// marked ones are filed, and it has to match the one in the macros.
constexpr ProgressTexts snapshotTexts {"VelantWindow",
                                       QT_TRANSLATE_NOOP("VelantWindow", "Please wait..."),
                                       QT_TRANSLATE_NOOP("VelantWindow", "Abort"),
                                       QT_TRANSLATE_NOOP("VelantWindow", "Velant: creating files")};

void VelantWindow::saveSnapshotsSrcToDst()
{
    saveSnapshots(Side::Source);
}

void VelantWindow::saveSnapshotsDstToSrc()
{
    saveSnapshots(Side::Destination);
}

// The pictures and meshes are always listed source first, whichever way the morph runs; only the
// last value tells the direction. Swapping them for the way back as well would turn the morph
// round twice.
MorphSeriesSource VelantWindow::seriesSource(bool fromSource) const
{
    return {param.srcName,     param.dstName, dati.src, dati.dst,  dati.puntiMeshSrc,
            dati.puntiMeshDst, dati.v,        dati.h,   fromSource};
}

// Asks for the number of pictures, checks what would be overwritten, writes the series and records
// how it ended. The record matters to makeMovie, which later finds the series by its names and its
// number of frames.
void VelantWindow::saveSnapshots(Side start)
{
    numSnapshots countDialog(this, "morphing's steps", true);
    if (prompts().exec(countDialog) != QDialog::Accepted)
        return;
    const int count = countDialog.getSnapshotsNum();
    const bool forward = start == Side::Source;
    const SeriesJob job = morphSeriesJob(seriesSource(forward), count);
    // Pictures are numbered from 0, so 10 of them end at number 9, hence count - 1. The folder is
    // checked along with the files, and all of it before the first write.
    if (refuseOverwrite(QStringList {job.names.folder} + seriesFiles(job.names, count - 1),
                        pairInputs(true)))
        return;
    doc->seriesStarted(forward, count);

    // Made before anything is written, so that removeAdded() can tell this run's files from those
    // that were there already.
    const SeriesTrail trail(job.names, count - 1);
    ProgressWindow progress(snapshotTexts, this);
    FileProblem problem;
    const SeriesResult result = writeWholeSeries(job, progress, &problem);
    // Stopped by SIGINT or SIGTERM: the program ends, and takes away what this run added.
    if (interruption()) {
        trail.removeAdded();
        return;
    }
    // The movie commands refuse a series that is not whole rather than make a movie of another.
    doc->seriesFinished(forward, result == SeriesResult::Written);
    // An abort or a failure leaves the pictures written so far in place and is only reported.
    // Whatever the result, both movie entries of this direction are enabled below; makeMovie
    // itself turns down an unfinished series.
    switch (result) {
    case SeriesResult::Written:
        showStatus(tr("%1 pictures saved in %2").arg(count).arg(job.names.folder));
        break;
    case SeriesResult::Aborted:
        prompts().warning(this, tr("Warning: not all the files was created!"));
        break;
    case SeriesResult::FolderFailed:
        prompts().warning(this,
                          tr("Warning: the folder\n%1\ncould not be created!\n%2")
                              .arg(problem.file, problem.reason));
        break;
    case SeriesResult::WriteFailed:
        prompts().warning(this,
                          tr("Warning: the file\n%1\ncould not be written!\n%2")
                              .arg(problem.file, problem.reason));
        break;
    }

    (forward ? rightClickMenu.morphAviSDAction : rightClickMenu.morphAviDSAction)->setEnabled(true);
    (forward ? rightClickMenu.morphAviSDSAction : rightClickMenu.morphAviDSDAction)
        ->setEnabled(true);
}

constexpr ProgressTexts duplicatingTexts {
    "VelantWindow", QT_TRANSLATE_NOOP("VelantWindow", "Please wait..."),
    QT_TRANSLATE_NOOP("VelantWindow", "Abort"),
    QT_TRANSLATE_NOOP("VelantWindow", "Velant: Duplicating images")};

void VelantWindow::makeAviSD()
{
    makeMovie(Side::Source, false);
}

void VelantWindow::makeAviDS()
{
    makeMovie(Side::Destination, false);
}

void VelantWindow::makeAviSDS()
{
    makeMovie(Side::Source, true);
}

void VelantWindow::makeAviDSD()
{
    makeMovie(Side::Destination, true);
}

// Makes a movie from a series already on the disk. It works out the names again from the two
// pictures and the present grid size and renders nothing itself. For a return trip it first adds
// the way back as mirrored copies.
void VelantWindow::makeMovie(Side start, bool returnTrip)
{
    const bool fromSource = start == Side::Source;
    // For a morph that starts at the destination the two names change places, as the series is
    // named after the picture it begins with.
    const QString &first = fromSource ? param.srcName : param.dstName;
    const QString &second = fromSource ? param.dstName : param.srcName;
    const SeriesNames names = seriesNames(first, second, dati.h, dati.v);
    const int n = fromSource ? param.numFramesSD : param.numFramesDS;
    if (fromSource ? doc->state().seriesUnfinishedSD : doc->state().seriesUnfinishedDS) {
        prompts().warning(this, tr("Warning: the animation file was not created!"));
        return;
    }

    const QString direction = returnTrip
        ? (fromSource ? tr("SRC -> DST -> SRC") : tr("DST -> SRC -> DST"))
        : (fromSource ? tr("SOURCE  TO  DESTINATION") : tr("DESTINATION  TO  SOURCE"));
    animationSet aviWin(direction, this, nullptr, true);
    if (prompts().exec(aviWin) != QDialog::Accepted)
        return;
    const int fps = aviWin.getFps();

    QString aviFileName = prompts().saveFileName(
        this, proposedMovieName(names, first, second, returnTrip), tr("AVI file (*.avi)"));
    if (aviFileName.isEmpty())
        return;
    aviFileName = withDefaultExtension(aviFileName, QStringLiteral(".avi"));

    // The way back repeats neither the last picture nor a number. With n = 10 the series runs from
    // 0 to 9 and the copies from 10 to 18, so the last number is 2 * 10 - 2 = 18; one way it is 9.
    const int lastNumber = returnTrip ? 2 * n - 2 : n - 1;
    // The copies of the way back and the movie replace no picture of the pair, and the movie
    // none of the series it is made from.
    QList<InputFile> inputs = pairInputs(false);
    // mid(n) skips the n pictures that exist already and leaves only the copies to be checked. The
    // series joins the inputs after this, for the check of the movie's own name.
    if (returnTrip && refuseOverwrite(seriesFiles(names, lastNumber).mid(n), inputs))
        return;
    for (const QString &picture : seriesFiles(names, lastNumber))
        inputs << InputFile {tr("a picture of the series"), picture};
    if (refuseOverwrite({aviFileName}, inputs)
        || (QFileInfo::exists(aviFileName) && !prompts().confirmReplace(this, aviFileName)))
        return;

    // Stopped by SIGINT or SIGTERM, the program ends and takes away the copies it made.
    const SeriesTrail trail(names, lastNumber);
    if (returnTrip) {
        ProgressWindow progress(duplicatingTexts, this);
        FileProblem problem;
        // The copies are complete before the movie is begun, since the writer reads pictures 0 to
        // lastNumber from the disk.
        const MirrorResult result = mirrorSeries(names, n, progress, &problem);
        if (interruption()) {
            trail.removeAdded();
            return;
        }
        switch (result) {
        case MirrorResult::Written:
            break;
        case MirrorResult::Aborted:
            prompts().warning(this, tr("Warning: not all the files was created!"));
            break;
        case MirrorResult::LoadFailed:
        case MirrorResult::WriteFailed:
            prompts().warning(this,
                              tr("Warning: an error occurs during duplicating operation!")
                                  + QStringLiteral("\n%1\n%2").arg(problem.file, problem.reason));
            return;
        }
    }

    // The writer replaces the chosen file only once the movie is complete, so a failure
    // leaves nothing behind to delete and an earlier movie of that name as it was.
    ProgressWindow progress(aviProgressTexts);
    QString status;
    // The writer returns 0 for success; otherwise status holds the reason for the warning below.
    if (writeSeriesMovie(names, lastNumber, aviFileName, fps, &progress, &status) == 0) {
        showStatus(tr("The movie %1 was written").arg(aviFileName));
        return;
    }
    // Added copies are taken away only when the program is being stopped. After an ordinary
    // failure they stay beside the series.
    if (interruption())
        trail.removeAdded();
    else
        prompts().warning(
            this,
            tr("Warning: the animation file was not created!\n%1\n%2").arg(aviFileName, status));
}

constexpr ProgressTexts exportTexts {"VelantWindow",
                                     QT_TRANSLATE_NOOP("VelantWindow", "Please wait..."),
                                     QT_TRANSLATE_NOOP("VelantWindow", "Abort"),
                                     QT_TRANSLATE_NOOP("VelantWindow", "Velant: exporting movie")};

// Renders a movie straight from the pictures and meshes, so no saved series is needed. All
// questions and checks come before the rendering.
void VelantWindow::exportMovie()
{
    movieExportSet dialog(this, "exportMovie");
    if (prompts().exec(dialog) != QDialog::Accepted)
        return;
    // Directions 0 and 2 start at the source, 1 and 3 at the destination, and from 2 up the morph
    // also returns. Direction 3 thus runs from the destination to the source and back.
    const int direction = dialog.getDirection();
    const bool fromSource = direction == 0 || direction == 2;

    const QString &first = fromSource ? param.srcName : param.dstName;
    const QString &second = fromSource ? param.dstName : param.srcName;
    const SeriesNames names = seriesNames(first, second, dati.h, dati.v);
    QString file = prompts().saveFileName(
        this, QFileInfo(first).path() + QLatin1Char('/') + names.fileName + QStringLiteral(".mp4"),
        tr("Movies and picture folders (*.mp4 *.webm *.gif *.png);;"
           "Movies (*.mp4 *.webm *.gif);;A folder of PNG pictures (*.png)"));
    if (file.isEmpty())
        return;
    // A name without an extension becomes an .mp4. The ending alone decides the format, so one
    // that movieFormatOf does not know is refused before any work is done.
    file = withDefaultExtension(file, QStringLiteral(".mp4"));
    if (!movieFormatOf(file)) {
        prompts().warning(this,
                          tr("Warning: the movie was not created!\n"
                             "The name must end in .mp4, .webm, .gif or .png"));
        return;
    }

    // For PNG the result is a folder and not the named file, so the folder is what gets checked
    // against the inputs. The question about replacing is asked for single files only.
    const bool folder = movieFormatOf(file) == MovieFormat::PngSeries;
    if (refuseOverwrite({folder ? pngSeriesFolder(file) : file}, pairInputs(true))
        || (!folder && QFileInfo::exists(file) && !prompts().confirmReplace(this, file)))
        return;

    MovieRequest request;
    request.source = seriesSource(fromSource);
    request.pictures = dialog.getPictures();
    request.fps = dialog.getFps();
    request.returnTrip = direction >= 2;
    request.loop = dialog.getLoop();
    // The dialog's numbers are cast straight to the enums, so its choices must stay in the same
    // order as the values of MovieSize and MovieQuality.
    request.size = MovieSize(dialog.getSize());
    request.quality = MovieQuality(dialog.getQuality());
    request.holdStart = dialog.getHoldStart();
    request.holdEnd = dialog.getHoldEnd();
    request.rendering = dialog.getExact() ? MorphRendering::Exact : MorphRendering::Smooth;
    request.timing = dialog.getTiming();
    request.file = file;
    ProgressWindow progress(exportTexts, this);
    // Filled in by the export when it fails. The call below needs its leading :: to reach the free
    // function, since this method has the same name.
    QString problem;
    // An abort is the user's own choice and needs no message; nothing is left behind.
    switch (::exportMovie(request, progress, &problem)) {
    case MovieResult::Failed:
        prompts().warning(this,
                          tr("Warning: the movie was not created!\n%1\n%2").arg(file, problem));
        break;
    case MovieResult::Written: {
        QString done = movieFormatOf(file) == MovieFormat::PngSeries
            ? tr("The movie's pictures were exported to %1").arg(pngSeriesFolder(file))
            : tr("The movie was exported to %1").arg(file);
        // The movie is what counts; the next export merely starts from the defaults again.
        if (!dialog.keepProblem().isEmpty())
            done += tr(" (its choices were not kept: %1)").arg(dialog.keepProblem());
        showStatus(done);
        break;
    }
    case MovieResult::Aborted:
        break;
    }
}
