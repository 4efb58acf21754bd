#include "snapshotseries.h"

#include "app/imagefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

namespace {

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
    const auto save = [&](const QImage &picture, int k) {
        const QString path = job.names.framePath(k);
        return savePicture(picture, job.logo, job.logoAt, path) || fail(failedFile, path);
    };
    if (!save(job.last, n - 1) || !save(job.first, 0))
        return SeriesResult::WriteFailed;

    progress.begin(n);
    SeriesResult result = SeriesResult::Written;
    for (int i = 1; i <= n - 2; ++i) {
        progress.setValue(i);
        if (progress.wasAborted()) {
            result = SeriesResult::Aborted;
            break;
        }
        if (!save(job.inBetween(i), i)) {
            result = SeriesResult::WriteFailed;
            break;
        }
    }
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
