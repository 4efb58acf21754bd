#include "movieexport.h"

#include "common/regularfile.h"
#include "common/temporaries.h"
#include "export/movieencoder.h"
#include "series/snapshotseries.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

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

VideoQuality videoQualityOf(MovieQuality quality)
{
    return quality == MovieQuality::Balanced ? VideoQuality::Balanced
        : quality == MovieQuality::Small     ? VideoQuality::Small
                                             : VideoQuality::High;
}

// Pictures waiting for the encoder: a few, but never more than about 64 MB of them, so that a
// phone's photos keep the memory as flat as full-HD pictures do.
size_t queueCapacity(QSize size)
{
    const qint64 bytes = std::max<qint64>(1, qint64(size.width()) * size.height() * 4);
    return size_t(std::clamp<qint64>(qint64(64) * 1024 * 1024 / bytes, 1, 3));
}

// The pictures of the movie, computed only as they are asked for: in-between pictures in
// order one way, then in the reverse order on the way back.
class MoviePictures
{
public:
    MoviePictures(const MovieRequest &request, const SeriesRendering &how)
        : request(request)
        , how(how)
        , out(morphMovieJob(request.source, request.pictures, engineBuffers, how))
    { }

    QImage picture(int i)
    {
        const int n = request.pictures;
        if (i > 0 && i < n - 1) {
            // The way back, from an engine of its own; the first engine's pictures are let go.
            if (!back && i < last) {
                out = SeriesJob();
                back = std::make_unique<SeriesJob>(
                    morphMovieJob(request.source, n, engineBuffers, how));
            }
            last = i;
        }
        return seriesPicture(back ? *back : out, i);
    }

private:
    // Each picture is reduced, or queued, as soon as it is computed: a third buffer, as a
    // written series takes, would only hold another whole picture.
    static constexpr int engineBuffers = 2;

    const MovieRequest &request;
    const SeriesRendering how;
    SeriesJob out;
    std::unique_ptr<SeriesJob> back;
    int last = 0;
};

bool validHold(double seconds)
{
    return seconds >= 0 && seconds <= maxHoldSeconds;
}

} // namespace

QSize movieFrameSize(QSize pictures, MovieSize size)
{
    const QSize frame = size == MovieSize::Fit1080 ? QSize(1920, 1080)
        : size == MovieSize::Fit720                ? QSize(1280, 720)
        : size == MovieSize::Fit480                ? QSize(854, 480)
                                                   : QSize();
    if (!frame.isValid() || pictures.isEmpty()
        || (pictures.width() <= frame.width() && pictures.height() <= frame.height()))
        return pictures;
    // The side that is the larger for the frame's aspect fits the frame; the other follows,
    // rounded to an even number, at least 2.
    const bool byWidth
        = qint64(pictures.width()) * frame.height() >= qint64(pictures.height()) * frame.width();
    const auto even = [](double side) { return std::max(2, 2 * int(side / 2 + 0.5)); };
    if (byWidth)
        return QSize(even(frame.width()),
                     even(double(pictures.height()) * frame.width() / pictures.width()));
    return QSize(even(double(pictures.width()) * frame.height() / pictures.height()),
                 even(frame.height()));
}

namespace {

const std::pair<MovieSize, const char *> sizeNames[] = {{MovieSize::Original, "original"},
                                                        {MovieSize::Fit1080, "1080p"},
                                                        {MovieSize::Fit720, "720p"},
                                                        {MovieSize::Fit480, "480p"}};
const std::pair<MovieQuality, const char *> qualityNames[] = {{MovieQuality::High, "high"},
                                                              {MovieQuality::Balanced, "balanced"},
                                                              {MovieQuality::Small, "small"}};

} // namespace

QString movieSizeName(MovieSize size)
{
    for (const auto &[value, name] : sizeNames)
        if (value == size)
            return QLatin1String(name);
    return QString();
}

std::optional<MovieSize> movieSizeOf(const QString &name)
{
    for (const auto &[value, known] : sizeNames)
        if (name == QLatin1String(known))
            return value;
    return std::nullopt;
}

QString movieQualityName(MovieQuality quality)
{
    for (const auto &[value, name] : qualityNames)
        if (value == quality)
            return QLatin1String(name);
    return QString();
}

std::optional<MovieQuality> movieQualityOf(const QString &name)
{
    for (const auto &[value, known] : qualityNames)
        if (name == QLatin1String(known))
            return value;
    return std::nullopt;
}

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

QList<int> movieFramePlan(const MovieRequest &request)
{
    const int n = request.pictures;
    const auto held
        = [&](double seconds) { return validHold(seconds) ? qRound(seconds * request.fps) : 0; };
    QList<int> plan;
    plan.fill(0, 1 + held(request.holdStart));
    for (int i = 1; i < n - 1; ++i)
        plan << i;
    plan.append(QList<int>(1 + held(request.holdEnd), n - 1));
    if (request.returnTrip) {
        for (int i = n - 2; i > 0; --i)
            plan << i;
        // A looping movie goes on with its first picture anyway.
        if (!(request.loop && movieFormatOf(request.file) == MovieFormat::Gif))
            plan << 0;
    }
    return plan;
}

int movieFrameCount(const MovieRequest &request)
{
    return int(movieFramePlan(request).size());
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
    if (!validHold(request.holdStart) || !validHold(request.holdEnd))
        return failed(QStringLiteral("a hold lasts 0 to %1 seconds").arg(maxHoldSeconds));

    // The smooth rendering computes the pictures at the movie's size; the exact engine's are
    // reduced to it with a good filter on their way.
    const QSize frame = movieFrameSize(size, request.size);
    const SeriesRendering rendering {request.rendering, frame, request.timing};
    const std::unique_ptr<PictureReducer> reducer
        = frame != size && request.rendering == MorphRendering::Exact
        ? std::make_unique<PictureReducer>(size, frame)
        : nullptr;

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
        // Never renamed over a device or a FIFO, nor over the one a link leads to.
        if (const std::optional<QString> node = outputNodeProblem(finalPath))
            return failed(QStringLiteral("it ") + *node);
        // A link to a file is written through, as every other output is: the movie takes the
        // place of the file it leads to, and the link stays.
        if (target.isSymLink() && target.exists())
            finalPath = target.canonicalFilePath();
        partFile = std::make_unique<QTemporaryFile>(temporaryTemplate(finalPath));
        if (!partFile->open())
            return failed(partFile->errorString());
        partPath = partFile->fileName();
        partFile->close();
        auto encoder = std::make_unique<EncoderSink>();
        if (!encoder->encoder.open(partPath, codecOf(*format), frame, request.fps, request.loop,
                                   videoQualityOf(request.quality)))

            return failed(encoder->encoder.problem());
        // The GIF's palette from the two pictures the morph goes between, at the movie's size.
        if (*format == MovieFormat::Gif) {
            QList<QImage> ends;
            for (const QImage &end : {request.source.src, request.source.dst})
                ends << (reducer ? reducer->reduce(end) : end);
            encoder->encoder.setPalettePictures(ends);
        }
        sink = std::move(encoder);
    }

    PictureQueue queue(queueCapacity(frame));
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

    MoviePictures pictures(request, rendering);
    const QList<int> plan = movieFramePlan(request);
    const int total = int(plan.size());
    QImage held;
    bool aborted = false;
    progress.begin(total);
    for (int k = 0; k < total; ++k) {
        progress.setValue(k);
        if (progress.wasAborted()) {
            aborted = true;
            queue.stop();
            break;
        }
        // Reduced here, as soon as it is computed, so that only pictures of the movie's size
        // wait for the encoder, and the engine's own picture is free again for the next one.
        // A held picture is computed and reduced once, then shared by its frames.
        if (k == 0 || plan[k] != plan[k - 1]) {
            // The engine's buffer of the picture before is free for the next one.
            held = QImage();
            held = pictures.picture(plan[k]);
            if (reducer && (held = reducer->reduce(held)).isNull()) {
                queue.stop();
                encoding.join();
                return failed(QStringLiteral("the picture cannot be reduced"));
            }
        }
        if (!queue.push(held))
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
