#include "snapshotseries.h"

#include "common/imagefiles.h"
#include "common/workingdir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <immintrin.h>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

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

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// All of `bytes` into the file `fd`, however the system cuts the writes short.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *at = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0)
            errno = EIO; // no progress and no reason: as the device's failure
        if (written <= 0)
            return false;
        at += written;
        left -= written;
    }
    return true;
}

void putWord(char *at, quint32 value, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        at[k] = char(value >> (8 * k) & 0xff);
}

// Each pixel's blue, green and red bytes, in this order: a little-endian pixel's low three
// bytes. `alpha` keeps the AND of every pixel's alpha byte.
void packRow(const QRgb *from, unsigned char *to, int count, QRgb &alpha)
{
    int x = 0;
    // Four pixels as three words.
    for (; x + 4 <= count; x += 4) {
        const QRgb p0 = from[x], p1 = from[x + 1], p2 = from[x + 2], p3 = from[x + 3];
        alpha &= p0 & p1 & p2 & p3;
        const quint32 words[3] = {(p0 & 0xffffffu) | p1 << 24, (p1 >> 8 & 0xffffu) | p2 << 16,
                                  (p2 >> 16 & 0xffu) | p3 << 8};
        std::memcpy(to + 3 * x, words, sizeof words);
    }
    for (; x < count; ++x) {
        const QRgb pixel = from[x];
        alpha &= pixel;
        to[3 * x] = (unsigned char)(pixel);
        to[3 * x + 1] = (unsigned char)(pixel >> 8);
        to[3 * x + 2] = (unsigned char)(pixel >> 16);
    }
}

// The same, four pixels a shuffle, while the sixteen bytes each store writes (four past its
// twelve, which the next group overwrites) stay inside the row; returns how many pixels it
// packed. A series encodes hundreds of pictures, and the plain loop costs about as much as
// writing the file.
__attribute__((target("ssse3"))) int packRowShuffled(const QRgb *from, unsigned char *to, int count,
                                                     QRgb &alpha)
{
    const __m128i order = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    __m128i alphas = _mm_set1_epi32(-1);
    int x = 0;
    for (; x + 8 <= count; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + x));
        alphas = _mm_and_si128(alphas, pixels);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 3 * x), _mm_shuffle_epi8(pixels, order));
    }
    alignas(16) QRgb lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), alphas);
    alpha &= lanes[0] & lanes[1] & lanes[2] & lanes[3];
    return x;
}

// The BMP file Qt writes for an opaque picture of 32-bit pixels, byte for byte, made in one
// tight pass: a 24-bit Windows BMP, its rows bottom up. False, `bytes` unspecified, for any
// other picture, which Qt's own writer then encodes.
bool opaqueBmp(const QImage &picture, QByteArray &bytes)
{
    const bool argb = picture.format() == QImage::Format_ARGB32;
    if (picture.format() != QImage::Format_RGB32 && !argb)
        return false;
    const int w = picture.width();
    const int h = picture.height();
    const qint64 rowBytes = (qint64(w) * 3 + 3) & ~qint64(3);
    const qint64 total = 54 + rowBytes * h;
    if (total > std::numeric_limits<qint32>::max())
        return false;
    bytes.resize(qsizetype(total));
    char *out = bytes.data();
    std::memset(out, 0, 54);
    out[0] = 'B';
    out[1] = 'M';
    putWord(out + 2, quint32(total), 4);
    putWord(out + 10, 54, 4);
    putWord(out + 14, 40, 4);
    putWord(out + 18, quint32(w), 4);
    putWord(out + 22, quint32(h), 4);
    putWord(out + 26, 1, 2);
    putWord(out + 28, 24, 2);
    putWord(out + 34, quint32(rowBytes * h), 4);
    putWord(out + 38, quint32(picture.dotsPerMeterX()), 4);
    putWord(out + 42, quint32(picture.dotsPerMeterY()), 4);
    const bool shuffle = __builtin_cpu_supports("ssse3");
    QRgb alpha = 0xff000000u;
    for (int y = 0; y < h; ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(picture.constScanLine(h - 1 - y));
        auto *to = reinterpret_cast<unsigned char *>(out + 54 + rowBytes * y);
        const int x = shuffle ? packRowShuffled(from, to, w, alpha) : 0;
        packRow(from + x, to + 3 * x, w - x, alpha);
        std::memset(to + 3 * w, 0, size_t(rowBytes - 3 * w));
    }
    // A picture with transparent pixels is Qt's to write.
    return !argb || alpha == 0xff000000u;
}

// The pictures of a series, encoded and written in order by a thread of their own while the
// engine computes the next ones. Each is written under a temporary name beside its own and
// renamed when complete, so no half picture ever stands under a series name; none is synced on
// its own, which would keep the writer waiting on the disk at every picture: the disk starts on
// each as soon as it is written, and the whole series is synced once, at the end.
class SeriesWriter
{
public:
    explicit SeriesWriter(FileProblem *problem)
        : problem(problem)
        , thread([this] { run(); })
    { }

    ~SeriesWriter()
    {
        {
            std::lock_guard lock(mutex);
            closed = true;
        }
        changed.notify_all();
        thread.join();
    }

    // Hands picture `k` to the writer, waiting while too many before it wait or are being
    // encoded: the engine computes a later picture into the same pixels, and would otherwise
    // have to copy them first. False once a picture could not be written: nothing more is.
    bool push(QImage picture, const QString &path)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] {
            return int(waiting.size()) + int(encoding) <= seriesBuffers - 2 || failed;
        });
        if (failed)
            return false;
        waiting.emplace_back(std::move(picture), path);
        changed.notify_all();
        return true;
    }

    // Waits until every picture handed over is written; false if one could not be.
    bool drain()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return (waiting.empty() && !busy) || failed; });
        return !failed;
    }

    // Every picture written so far on the disk, the names with them, in one sync of their file
    // system; false, the problem named, when the system reports that it failed.
    bool sync(const QString &folder)
    {
        if (!drain())
            return false;
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::syncfs(fd) != 0) {
            const int error = errno;
            if (fd >= 0)
                ::close(fd);
            return fail(folder, systemReason(error));
        }
        ::close(fd);
        return true;
    }

private:
    void run()
    {
        QByteArray bytes;
        for (;;) {
            std::pair<QImage, QString> next;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !waiting.empty() || closed; });
                if (waiting.empty())
                    return;
                next = std::move(waiting.front());
                waiting.pop_front();
                busy = encoding = true;
            }
            const bool encoded = encode(std::move(next.first), next.second, bytes);
            {
                std::lock_guard lock(mutex);
                encoding = false;
            }
            changed.notify_all();
            const bool written = encoded && write(bytes, next.second);
            {
                std::lock_guard lock(mutex);
                busy = false;
                if (!written)
                    failed = true;
            }
            changed.notify_all();
            if (!written)
                return;
        }
    }

    // The picture as a BMP file's bytes; the picture is let go at once, so that the engine
    // can compute the next one into its pixels.
    bool encode(QImage picture, const QString &path, QByteArray &bytes)
    {
        if (opaqueBmp(picture, bytes))
            return true;
        bytes.resize(0);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "BMP"))
            return fail(path, QStringLiteral("the picture cannot be encoded"));
        return true;
    }

    bool write(const QByteArray &bytes, const QString &path)
    {
        const QByteArray finalName = QFile::encodeName(path);
        const QByteArray partName = finalName + ".part";
        const int fd = ::open(partName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            return fail(path, systemReason(errno));
        // Its blocks taken at once: a full disk is found before anything is written, and a
        // file whose blocks are not left to be found later does not make the file system write
        // it out at once when it is renamed over an earlier series' picture, which would keep
        // this thread waiting on the disk. Where the system cannot, the write finds them.
        if (::fallocate(fd, 0, 0, off_t(bytes.size())) != 0
            && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
            const int error = errno;
            ::close(fd);
            ::unlink(partName.constData());
            return fail(path, systemReason(error));
        }
        if (!writeAll(fd, bytes)) {
            const int error = errno;
            ::close(fd);
            ::unlink(partName.constData());
            return fail(path, systemReason(error));
        }
        // Start the disk on it now, without waiting: the sync at the end then finds little left.
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        if (::close(fd) != 0 || ::rename(partName.constData(), finalName.constData()) != 0) {
            const int error = errno;
            ::unlink(partName.constData());
            return fail(path, systemReason(error));
        }
        return true;
    }

    // One problem at a time, on the writing thread or, once it is idle, the calling one.
    bool fail(const QString &file, const QString &reason)
    {
        if (problem)
            *problem = {file, reason};
        return false;
    }

    FileProblem *problem;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<QImage, QString>> waiting;
    bool busy = false; // a picture is being encoded or written
    bool encoding = false; // its pixels are still in use
    bool failed = false;
    bool closed = false;
    std::thread thread;
};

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
    SeriesWriter writer(problem);
    if (!writer.push(seriesPicture(job, n - 1), job.names.framePath(n - 1))
        || !writer.push(seriesPicture(job, 0), job.names.framePath(0)) || !writer.drain())
        return SeriesResult::WriteFailed;

    progress.begin(n);
    SeriesResult result = SeriesResult::Written;
    // Picture i is encoded and written on the writer's thread while picture i + 1 is computed;
    // the progress and the abort stay on this one, between pictures.
    for (int i = 1; i <= n - 2; ++i) {
        progress.setValue(i);
        if (progress.wasAborted()) {
            result = SeriesResult::Aborted;
            break;
        }
        if (!writer.push(seriesPicture(job, i), job.names.framePath(i))) {
            result = SeriesResult::WriteFailed;
            break;
        }
    }
    // What stays of an aborted series is synced as a complete one is.
    if (result != SeriesResult::WriteFailed && !writer.sync(job.names.folder))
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
