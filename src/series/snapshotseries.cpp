#include "snapshotseries.h"

#include "common/imagefiles.h"
#include "common/workingdir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <filesystem>
#include <future>
#include <system_error>

namespace {

// The picture as a BMP file, through a temporary file beside it.
bool savePicture(const QImage &picture, const QString &path, QString *reason)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "BMP")) {
        *reason = QStringLiteral("the picture cannot be encoded");
        return false;
    }
    return replaceFile(path, bytes, reason);
}

QImage withLogo(const QImage &picture, const QImage &logo, const QPoint &logoAt)
{
    if (logo.isNull())
        return picture;
    // The logo is copied as it is, opaque, as the preview shows it.
    QImage stamped = picture.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&stamped);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(logoAt, logo.convertToFormat(QImage::Format_RGB32));
    painter.end();
    return stamped;
}

bool fail(FileProblem *problem, const QString &file, const QString &reason)
{
    if (problem)
        *problem = {file, reason};
    return false;
}

// QDir::mkpath gives no reason; the user is told why a folder could not be made.
bool makeFolder(const QString &folder, QString *reason)
{
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
    if (!error)
        return true;
    *reason = QString::fromLocal8Bit(error.message().c_str());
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

QStringList seriesFiles(const SeriesNames &names, int lastNumber)
{
    QStringList files;
    files.reserve(lastNumber + 1);
    for (int k = 0; k <= lastNumber; ++k)
        files << names.framePath(k);
    return files;
}

SeriesTrail::SeriesTrail(const SeriesNames &names, int lastNumber)
    : folder(names.folder)
    , folderIsNew(!QFileInfo::exists(names.folder))
{
    for (const QString &file : seriesFiles(names, lastNumber)) {
        if (folderIsNew || !QFileInfo::exists(file))
            newFiles << file;
    }
}

void SeriesTrail::removeAdded() const
{
    for (const QString &file : newFiles)
        QFile::remove(file);
    // Only when empty: anything else put there meanwhile is not the run's.
    if (folderIsNew)
        QDir().rmdir(folder);
}

QImage seriesPicture(const SeriesJob &job, int k)
{
    const QImage &picture = k == 0 ? job.first : (k == job.count - 1 ? job.last : job.inBetween(k));
    return withLogo(picture, job.logo, job.logoAt);
}

SeriesResult writeSeries(const SeriesJob &job, StepProgress &progress, FileProblem *problem)
{
    const int n = job.count;
    QString reason;
    if (!makeFolder(job.names.folder, &reason)) {
        fail(problem, job.names.folder, reason);
        return SeriesResult::FolderFailed;
    }
    // One write at a time, on this thread or the writing one, so the reason is never shared.
    const auto save = [&job, &reason, problem](const QImage &picture, int k) {
        const QString path = job.names.framePath(k);
        return savePicture(picture, path, &reason) || fail(problem, path, reason);
    };
    if (!save(seriesPicture(job, n - 1), n - 1) || !save(seriesPicture(job, 0), 0))
        return SeriesResult::WriteFailed;

    progress.begin(n);
    SeriesResult result = SeriesResult::Written;
    // Picture i is written on another thread while picture i + 1 is computed; the progress
    // and the abort stay on this one, between pictures.
    std::future<bool> writing;
    for (int i = 1; i <= n - 2; ++i) {
        progress.setValue(i);
        if (progress.wasAborted()) {
            result = SeriesResult::Aborted;
            break;
        }
        QImage picture = seriesPicture(job, i);
        if (writing.valid() && !writing.get()) {
            result = SeriesResult::WriteFailed;
            break;
        }
        writing = std::async(std::launch::async,
                             [save, picture = std::move(picture), i] { return save(picture, i); });
    }
    if (writing.valid() && !writing.get())
        result = SeriesResult::WriteFailed;
    progress.setValue(n);
    return result;
}

MirrorResult mirrorSeries(const SeriesNames &names, int n, StepProgress &progress,
                          FileProblem *problem)
{
    // An aborted series lacks pictures in its middle: found only half way, they would leave
    // many large copies behind for nothing.
    for (int i = 0; i < n; ++i) {
        if (!QFileInfo(names.framePath(i)).isFile()) {
            fail(problem, names.framePath(i), QStringLiteral("the picture is missing"));
            return MirrorResult::LoadFailed;
        }
    }
    progress.begin(n - 1);
    MirrorResult result = MirrorResult::Written;
    QStringList copies;
    for (int i = 0; i <= n - 2; ++i) {
        progress.setValue(i);
        if (progress.wasAborted()) {
            result = MirrorResult::Aborted;
            break;
        }
        QImage picture;
        if (!picture.load(names.framePath(i), "BMP")) {
            fail(problem, names.framePath(i), QStringLiteral("the picture cannot be read"));
            result = MirrorResult::LoadFailed;
            break;
        }
        const QString copy = names.framePath(2 * n - 2 - i);
        QString reason;
        if (!savePicture(picture, copy, &reason)) {
            fail(problem, copy, reason);
            result = MirrorResult::WriteFailed;
            break;
        }
        copies << copy;
    }
    if (result == MirrorResult::LoadFailed || result == MirrorResult::WriteFailed) {
        for (const QString &copy : copies)
            QFile::remove(copy);
    }
    progress.setValue(n - 1);
    return result;
}
