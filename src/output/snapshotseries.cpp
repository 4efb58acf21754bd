/*
 * Names, writes and mirrors numbered series of BMP pictures. seriesNames() derives the folder and
 * the file name that framePath() turns into one path per picture. writeSeries() saves the two end
 * pictures and then the in-between ones, while mirrorSeries() reads such a series back to append
 * the return trip.
 */
#include "snapshotseries.h"

#include "app/imagefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <future>

namespace {

// The stamp goes onto a separate image: QImage shares pixels until one side is changed, so the
// caller's picture keeps its content.
bool savePicture(const QImage &picture, const QImage &logo, const QPoint &logoAt,
                 const QString &path)
{
    if (logo.isNull())
        return picture.save(path, "BMP");
    // The logo is copied as it is, opaque, as the preview shows it.
    QImage stamped = picture.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&stamped);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(logoAt, logo.convertToFormat(QImage::Format_RGB32));
    painter.end();
    return stamped.save(path, "BMP");
}

bool fail(QString *failedFile, const QString &path)
{
    if (failedFile)
        *failedFile = path;
    return false;
}

} // namespace

// Pads to at least four digits: with the name a-b-H8-V6, picture 7 is "a-b-H8-V6-num0007.bmp" in
// the series folder.
QString SeriesNames::framePath(int k) const
{
    return folder + QLatin1Char('/') + fileName + QStringLiteral("-num")
        + QStringLiteral("%1").arg(k, 4, 10, QLatin1Char('0')) + QStringLiteral(".bmp");
}

SeriesNames seriesNames(const QString &first, const QString &second, int h, int v)
{
    SeriesNames names;
    names.fileName = pictureBaseName(first) + QLatin1Char('-') + pictureBaseName(second)
        + QStringLiteral("-H") + QString::number(h) + QStringLiteral("-V") + QString::number(v);
    names.folder = QFileInfo(first).path() + QLatin1Char('/') + names.fileName;
    return names;
}

SeriesResult writeSeries(const SeriesJob &job, StepProgress &progress, QString *failedFile)
{
    const int n = job.count;
    QDir().mkpath(job.names.folder);
    const auto save = [&job](const QImage &picture, int k) {
        return savePicture(picture, job.logo, job.logoAt, job.names.framePath(k));
    };
    const auto failed = [&](int k) {
        fail(failedFile, job.names.framePath(k));
        return SeriesResult::WriteFailed;
    };
    // Both ends are saved before begin(), so a place that cannot be written to ends the job before
    // any in-between picture is computed.
    if (!save(job.last, n - 1))
        return failed(n - 1);
    if (!save(job.first, 0))
        return failed(0);

    progress.begin(n);
    SeriesResult result = SeriesResult::Written;
    // Picture i is written on another thread while picture i + 1 is computed; the progress
    // and the abort stay on this one, between pictures.
    std::future<bool> writing;
    // A failed write is noticed one picture later, so its number is kept apart from i.
    int writingNumber = 0;
    for (int i = 1; i <= n - 2; ++i) {
        progress.setValue(i);
        if (progress.wasAborted()) {
            result = SeriesResult::Aborted;
            break;
        }
        QImage picture = job.inBetween(i);
        // get() waits for the write before, so no two run at once. It also empties the future, so
        // the same result is not fetched again after the loop.
        if (writing.valid() && !writing.get()) {
            result = failed(writingNumber);
            break;
        }
        writingNumber = i;
        writing = std::async(std::launch::async,
                             [save, picture = std::move(picture), i] { return save(picture, i); });
    }
    // The last write may still be running, also after an abort. It uses job by reference and must
    // finish first; if it failed, that replaces Aborted.
    if (writing.valid() && !writing.get() && result != SeriesResult::WriteFailed)
        result = failed(writingNumber);
    progress.setValue(n);
    return result;
}

MirrorResult mirrorSeries(const SeriesNames &names, int n, StepProgress &progress,
                          QString *failedFile)
{
    progress.begin(n - 1);
    MirrorResult result = MirrorResult::Written;
    for (int i = 0; i <= n - 2; ++i) {
        progress.setValue(i);
        if (progress.wasAborted()) {
            result = MirrorResult::Aborted;
            break;
        }
        QImage picture;
        if (!picture.load(names.framePath(i), "BMP")) {
            fail(failedFile, names.framePath(i));
            result = MirrorResult::LoadFailed;
            break;
        }
        // With n = 5, pictures 0 to 3 are copied to 8, 7, 6 and 5. Picture 4 is the turning point
        // and is not repeated.
        const QString copy = names.framePath(2 * n - 2 - i);
        if (!picture.save(copy, "BMP", 100)) {
            fail(failedFile, copy);
            result = MirrorResult::WriteFailed;
            break;
        }
    }
    progress.setValue(n - 1);
    return result;
}
