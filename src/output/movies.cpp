/*
 * Turns a numbered BMP series into an AVI file and proposes a name for it. writeSeriesMovie()
 * refuses an unsuitable output path first, then configures a BMPtoAVI writer with the series'
 * names and runs it once.
 */
#include "movies.h"

#include "common/imagefiles.h"
#include "common/regularfile.h"
#include "common/temporaries.h"
#include "output/bmptoavi.h"

#include <QFile>
#include <QFileInfo>

int writeSeriesMovie(const SeriesNames &names, int lastNumber, const QString &aviFile, int fps,
                     StepProgress *progress, QString *status, bool trace)
{
    // The movie is written through a temporary file renamed over its name: never over a node.
    if (const std::optional<QString> node = outputNodeProblem(aviFile)) {
        // The text starts with "it", so the caller can put it after a mention of the file.
        if (status)
            *status = QStringLiteral("it ") + *node;
        return 1;
    }
    BMPtoAVI writer;
    writer.setTrace(trace);
    writer.BMPPath(QFile::encodeName(names.folder).constData());
    writer.BMPFilename(QFile::encodeName(names.writerBaseName()).constData());
    writer.AVIFilename(QFile::encodeName(aviFile).constData());
    // Both ends are included: a series of 5 pictures has lastNumber 4. The four digits must match
    // the padding in SeriesNames::framePath().
    writer.StartNumber(0);
    writer.EndNumber(lastNumber);
    writer.lengthNumber(4);
    writer.FPS(double(fps));
    writer.setProgress(progress);
    removeStaleTemporaries(QFileInfo(aviFile).path());
    const int result = writer.CreateAVI();
    if (status) {
        *status = QString::fromLocal8Bit(writer.GetStatus()).simplified();
        if (result != 0 && !writer.GetSystemReason().isEmpty())
            *status += QStringLiteral(": ") + writer.GetSystemReason();
    }
    return result;
}

// With base names a and b, a return trip gives "a-b-a", without the mesh numbers that the one-way
// series name carries.
QString proposedMovieName(const SeriesNames &names, const QString &first, const QString &second,
                          bool returnTrip)
{
    const QString name = returnTrip ? pictureBaseName(first) + QLatin1Char('-')
            + pictureBaseName(second) + QLatin1Char('-') + pictureBaseName(first)
                                    : names.fileName;
    return names.folder + QLatin1Char('/') + name;
}
