#include "movieexport.h"

#include "common/temporaries.h"
#include "export/movieencoder.h"
#include "series/snapshotseries.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// A few pictures between the engine and the encoder: each waits for the other when it runs
// ahead, and either can stop the other.
class PictureQueue
{
public:
    explicit PictureQueue(size_t capacity)
        : capacity(capacity)
    { }

    // False once the consumer has given up.
    bool push(QImage picture)
    {
        std::unique_lock lock(mutex);
        roomLeft.wait(lock, [&] { return pictures.size() < capacity || stopped; });
        if (stopped)
            return false;
        pictures.push_back(std::move(picture));
        waiting.notify_one();
        return true;
    }

    // Nothing once the queue is closed and empty, or stopped.
    std::optional<QImage> pop()
    {
        std::unique_lock lock(mutex);
        waiting.wait(lock, [&] { return !pictures.empty() || closed || stopped; });
        if (stopped || pictures.empty())
            return std::nullopt;
        QImage picture = std::move(pictures.front());
        pictures.pop_front();
        roomLeft.notify_one();
        return picture;
    }

    // No more pictures will come.
    void close()
    {
        std::lock_guard lock(mutex);
        closed = true;
        waiting.notify_all();
    }

    // Either side ends the job: what waits is dropped.
    void stop()
    {
        std::lock_guard lock(mutex);
        stopped = true;
        pictures.clear();
        waiting.notify_all();
        roomLeft.notify_all();
    }

    bool wasStopped()
    {
        std::lock_guard lock(mutex);
        return stopped;
    }

private:
    const size_t capacity;
    std::mutex mutex;
    std::condition_variable waiting;
    std::condition_variable roomLeft;
    std::deque<QImage> pictures;
    bool closed = false;
    bool stopped = false;
};

// Where the pictures go: a movie file through FFmpeg, or a folder of PNG pictures.
class Sink
{
public:
    virtual ~Sink() = default;
    virtual bool write(const QImage &picture) = 0;
    virtual bool finish() = 0;
    QString problem;
};

class EncoderSink : public Sink
{
public:
    MovieEncoder encoder;
    bool write(const QImage &picture) override
    {
        return encoder.write(picture) || (problem = encoder.problem(), false);
    }
    bool finish() override { return encoder.finish() || (problem = encoder.problem(), false); }
};

class PngSink : public Sink
{
public:
    PngSink(QString folder, QString baseName)
        : folder(std::move(folder))
        , baseName(std::move(baseName))
    { }
    bool write(const QImage &picture) override
    {
        // Encoded in memory first: a write that fails inside the encoder has no reason to give,
        // one that fails here has the system's.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Quality 80 is the lightest zlib level: a full-HD picture in a fraction of the time of
        // the default level, for files a little larger.
        if (!picture.save(&buffer, "PNG", 80)) {
            problem = QStringLiteral("the picture cannot be encoded");
            return false;
        }
        QFile file(folder + QLatin1Char('/') + baseName
                   + QStringLiteral("-%1.png").arg(next++, 4, 10, QLatin1Char('0')));
        errno = 0;
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()
            || !file.flush()) {
            problem = errno ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString();
            return false;
        }
        return true;
    }
    bool finish() override { return true; }

private:
    QString folder;
    QString baseName;
    int next = 0;
};

VideoCodec codecOf(MovieFormat format)
{
    return format == MovieFormat::Mp4 ? VideoCodec::H264
        : format == MovieFormat::WebM ? VideoCodec::VP9
                                      : VideoCodec::Gif;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The pictures of the movie in order, computed only as they are asked for.
class MoviePictures
{
public:
    explicit MoviePictures(const MovieRequest &request)
        : request(request)
        , out(morphSeriesJob(request.source, request.pictures))
    { }

    QImage next(int k)
    {
        const int n = request.pictures;
        if (k < n)
            return seriesPicture(out, k);
        // The way back, picture i again for i = n - 2 ... 0, from an engine of its own.
        if (!back)
            back = std::make_unique<SeriesJob>(morphSeriesJob(request.source, n));
        return seriesPicture(*back, 2 * n - 2 - k);
    }

private:
    const MovieRequest &request;
    SeriesJob out;
    std::unique_ptr<SeriesJob> back;
};

} // namespace

std::optional<MovieFormat> movieFormatOf(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("mp4"))
        return MovieFormat::Mp4;
    if (suffix == QLatin1String("webm"))
        return MovieFormat::WebM;
    if (suffix == QLatin1String("gif"))
        return MovieFormat::Gif;
    if (suffix == QLatin1String("png"))
        return MovieFormat::PngSeries;
    return std::nullopt;
}

int movieFrameCount(const MovieRequest &request)
{
    return request.returnTrip ? 2 * request.pictures - 1 : request.pictures;
}

QString pngSeriesFolder(const QString &file)
{
    const QFileInfo info(file);
    return info.path() + QLatin1Char('/') + info.completeBaseName();
}

QString pngSeriesPicture(const QString &file, int k)
{
    return pngSeriesFolder(file) + QLatin1Char('/') + QFileInfo(file).completeBaseName()
        + QStringLiteral("-%1.png").arg(k, 4, 10, QLatin1Char('0'));
}

MovieResult exportMovie(const MovieRequest &request, StepProgress &progress, QString *problem)
{
    auto failed = [problem](const QString &reason) {
        if (problem)
            *problem = reason;
        return MovieResult::Failed;
    };
    const std::optional<MovieFormat> format = movieFormatOf(request.file);
    if (!format)
        return failed(QStringLiteral("the name must end in .mp4, .webm, .gif or .png"));
    const QSize size = request.source.src.size();
    if (size.isEmpty() || request.source.dst.size() != size)
        return failed(QStringLiteral("the two pictures must have the same size"));
    // A GIF times its pictures in hundredths of a second and viewers slow down anything shorter
    // than two of them: faster would not play at the pace asked for.
    if (*format == MovieFormat::Gif && request.fps > maxGifFps)
        return failed(QStringLiteral("a GIF plays at most %1 pictures a second").arg(maxGifFps));

    // The movie grows under a temporary name beside its final one.
    const QFileInfo target(request.file);
    removeStaleTemporaries(target.path());
    std::unique_ptr<QTemporaryFile> partFile;
    std::unique_ptr<QTemporaryDir> partFolder;
    std::unique_ptr<Sink> sink;
    QString finalPath;
    QString partPath;
    if (*format == MovieFormat::PngSeries) {
        finalPath = pngSeriesFolder(request.file);
        // A folder of that name may hold anything: it is never replaced.
        if (QFileInfo::exists(finalPath))
            return failed(QStringLiteral("%1 already exists").arg(finalPath));
        partFolder = std::make_unique<QTemporaryDir>(temporaryTemplate(finalPath));
        if (!partFolder->isValid())
            return failed(partFolder->errorString());
        partPath = partFolder->path();
        sink = std::make_unique<PngSink>(partPath, target.completeBaseName());
    } else {
        finalPath = request.file;
        partFile = std::make_unique<QTemporaryFile>(temporaryTemplate(finalPath));
        if (!partFile->open())
            return failed(partFile->errorString());
        partPath = partFile->fileName();
        partFile->close();
        auto encoder = std::make_unique<EncoderSink>();
        if (!encoder->encoder.open(partPath, codecOf(*format), size, request.fps, request.loop))
            return failed(encoder->encoder.problem());
        sink = std::move(encoder);
    }

    PictureQueue queue(3);
    bool written = false;
    std::thread encoding([&] {
        while (const std::optional<QImage> picture = queue.pop()) {
            if (!sink->write(*picture)) {
                queue.stop();
                return;
            }
        }
        if (!queue.wasStopped())
            written = sink->finish();
    });

    MoviePictures pictures(request);
    const int total = movieFrameCount(request);
    bool aborted = false;
    progress.begin(total);
    for (int k = 0; k < total; ++k) {
        progress.setValue(k);
        if (progress.wasAborted()) {
            aborted = true;
            queue.stop();
            break;
        }
        if (!queue.push(pictures.next(k)))
            break;
    }
    queue.close();
    encoding.join();
    progress.setValue(total);

    if (aborted)
        return MovieResult::Aborted;
    if (!written)
        return failed(sink->problem);
    sink.reset();

    // Readable as any file the user makes, not only as the private temporary file was.
    QFile::setPermissions(
        partPath,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
            | QFileDevice::ReadOther
            | (partFolder ? QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther
                          : QFileDevice::Permissions()));
    if (std::rename(QFile::encodeName(partPath).constData(),
                    QFile::encodeName(finalPath).constData())
        != 0)
        return failed(systemReason(errno));
    if (partFile)
        partFile->setAutoRemove(false);
    if (partFolder)
        partFolder->setAutoRemove(false);
    return MovieResult::Written;
}
