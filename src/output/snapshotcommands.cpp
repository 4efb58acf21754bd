// The main window's snapshot commands: the morph saved as a numbered series of BMP pictures.

#include "app/prompts.h"
#include "app/velantwindow.h"
#include "output/morphseries.h"
#include "output/numsnapshots.h"
#include "output/progresswindow.h"

#include <QAction>

// The texts are only marked for translation here; ProgressWindow::begin() translates them. The
// first member is the context it looks them up in, so it must equal the one in the macros.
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

// The values follow the member order of MorphSeriesSource, where v comes before h; both are int,
// so a swap would still compile. The source stays first in either direction, and the flag alone
// reverses the series.
MorphSeriesSource VelantWindow::seriesSource(bool fromSource) const
{
    return {param.srcName,     param.dstName, dati.src, dati.dst,  dati.puntiMeshSrc,
            dati.puntiMeshDst, dati.v,        dati.h,   fromSource};
}

void VelantWindow::saveSnapshots(Side start)
{
    numSnapshots countDialog(this, "morphing's steps", true);
    if (prompts().exec(countDialog) != QDialog::Accepted)
        return;
    const int count = countDialog.getSnapshotsNum();
    // The count is remembered separately for each direction, and before anything is written, so it
    // stays even when the series is aborted or fails. Cancelling the question above leaves it
    // untouched.
    const bool forward = start == Side::Source;
    (forward ? param.numFramesSD : param.numFramesDS) = count;

    const SeriesJob job = morphSeriesJob(seriesSource(forward), count);
    ProgressWindow progress(snapshotTexts, this);
    FileProblem problem;
    // No outcome returns early: after its warning, each case goes on to enable the movie commands
    // of this direction.
    switch (writeSeries(job, progress, &problem)) {
    case SeriesResult::Written:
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

    // Even an incomplete series can be made into a movie; the movie reports what it misses.
    (forward ? rightClickMenu.morphAviSDAction : rightClickMenu.morphAviDSAction)->setEnabled(true);
    (forward ? rightClickMenu.morphAviSDSAction : rightClickMenu.morphAviDSDAction)
        ->setEnabled(true);
}
