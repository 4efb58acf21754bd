// The main window's movie commands: a snapshot series, extended by mirrored copies for the
// movies there and back, written as an AVI movie.

#include "app/imagefiles.h"
#include "app/prompts.h"
#include "app/velantwindow.h"
#include "output/animationset.h"
#include "output/bmptoavi.h"
#include "output/movies.h"
#include "output/progresswindow.h"

// QT_TRANSLATE_NOOP only marks a literal for extraction and leaves it untranslated, so the leading
// context string must match the one in the macros for a later lookup to succeed.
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

// Asks for the frame rate, then the file name, and returns before any copying or writing starts if
// either dialog is dismissed.
void VelantWindow::makeMovie(Side start, bool returnTrip)
{
    const bool fromSource = start == Side::Source;
    const QString &first = fromSource ? param.srcName : param.dstName;
    const QString &second = fromSource ? param.dstName : param.srcName;
    const SeriesNames names = seriesNames(first, second, dati.h, dati.v);
    const int n = fromSource ? param.numFramesSD : param.numFramesDS;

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
    // Must follow the empty check, since an extension added to an empty name could make a
    // cancelled dialog pass for a choice.
    aviFileName = withDefaultExtension(aviFileName, QStringLiteral(".avi"));

    // Numbers count from 0, so 10 images end at 9.
    int lastNumber = n - 1;
    if (returnTrip) {
        // Lives only in this block, so it is gone before the writer's own progress window is made.
        ProgressWindow progress(duplicatingTexts, this);
        FileProblem problem;
        switch (mirrorSeries(names, n, progress, &problem)) {
        case MirrorResult::Written:
            break;
        case MirrorResult::Aborted:
            prompts().warning(this, tr("Warning: not all the files was created!"));
            break;
        case MirrorResult::LoadFailed:
        case MirrorResult::WriteFailed:
            // Either failure ends the command before the writer runs; the message takes the file
            // and the reason from problem, which mirrorSeries was given to fill.
            prompts().warning(this,
                              tr("Warning: an error occurs during duplicating operation!")
                                  + QStringLiteral("\n%1\n%2").arg(problem.file, problem.reason));
            return;
        }
        // The way back adds n - 1 numbers, so the turning image need not appear twice: with n = 10
        // the way out is 0 to 9 and the copies take 10 to 18.
        lastNumber = 2 * n - 2;
    }

    // The writer replaces the chosen file only once the movie is complete, so a failure
    // leaves nothing behind to delete and an earlier movie of that name as it was.
    ProgressWindow progress(aviProgressTexts);
    if (writeSeriesMovie(names, lastNumber, aviFileName, fps, &progress) != 0)
        prompts().warning(this, tr("Warning: the animation file was not created!"));
}
