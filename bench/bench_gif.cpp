// A GIF to share: 100 pictures of a photo pair at 854 x 480, encoded by the export's GIF
// encoder and, as the yardstick, by FFmpeg's own two-pass palettegen + paletteuse filter graph
// on the very same frames (handed to ffmpeg raw through a pipe). Prints both sizes and the
// ratios of size and time after the table, and the quality of both.
//
//   bench_gif [benchmark options]      (needs ffmpeg on the PATH)

#include "export/movieencoder.h"
#include "medianreporter.h"
#include "meshfixtures.h"
#include "series/morphseries.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRadialGradient>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int frameCount = 100;
const QSize frameSize(854, 480);

// scikit-image's photos as Debian installs them (python3-skimage), cut to the frame's aspect and
// scaled to it; a painted stand-in when they are missing.
QImage photo(const char *name, QColor a, QColor b)
{
    QImage picture(QStringLiteral("/usr/lib/python3/dist-packages/skimage/data/%1").arg(name));
    if (picture.isNull()) {
        picture = QImage(frameSize, QImage::Format_RGB32);
        QPainter painter(&picture);
        QRadialGradient gradient(QPointF(300, 200), 600);
        gradient.setColorAt(0, a);
        gradient.setColorAt(1, b);
        painter.fillRect(picture.rect(), gradient);
        return picture;
    }
    picture = picture.scaled(frameSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return picture
        .copy(QRect(QPoint((picture.width() - frameSize.width()) / 2,
                           (picture.height() - frameSize.height()) / 2),
                    frameSize))
        .convertToFormat(QImage::Format_RGB32);
}

// The pair the movie goes between.
const QImage &startPhoto()
{
    static const QImage picture = photo("chelsea.png", Qt::darkBlue, Qt::yellow);
    return picture;
}
const QImage &endPhoto()
{
    static const QImage picture = photo("coffee.png", Qt::darkRed, Qt::cyan);
    return picture;
}

// The movie's frames, computed once for both encoders.
const std::vector<QImage> &frames()
{
    static const std::vector<QImage> pictures = [] {
        QRandomGenerator random(30);
        MorphSeriesSource source;
        source.src = startPhoto();
        source.dst = endPhoto();
        source.v = 6;
        source.h = 4;
        const int w = frameSize.width();
        const int h = frameSize.height();
        source.puntiMeshSrc = fixtures::jitteredGrid(random, w, h, 6, 4, w / 21, h / 15);
        source.puntiMeshDst = fixtures::jitteredGrid(random, w, h, 6, 4, w / 21, h / 15);
        const SeriesJob job = morphMovieJob(source, frameCount, 2);
        std::vector<QImage> all;
        for (int k = 0; k < frameCount; ++k)
            all.push_back(seriesPicture(job, k).copy());
        return all;
    }();
    return pictures;
}

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

void BM_VelantGif(benchmark::State &state)
{
    const std::vector<QImage> &pictures = frames();
    const QString file = folder().filePath(QStringLiteral("velant.gif"));
    for (auto _ : state) {
        MovieEncoder encoder;
        bool ok = encoder.open(file, VideoCodec::Gif, frameSize, 25, true);
        // As the export does: the palette from the pair.
        encoder.setPalettePictures({startPhoto(), endPhoto()});
        for (const QImage &picture : pictures)
            ok = ok && encoder.write(picture);
        if (!(ok && encoder.finish()))
            state.SkipWithError(qPrintable(encoder.problem()));
    }
    state.counters["bytes"] = double(QFileInfo(file).size());
}

void BM_FfmpegPaletteGif(benchmark::State &state)
{
    const std::vector<QImage> &pictures = frames();
    const QString file = folder().filePath(QStringLiteral("ffmpeg.gif"));
    for (auto _ : state) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                      QStringLiteral("%1x%2").arg(frameSize.width()).arg(frameSize.height()), "-r",
                      "25", "-i", "-", "-filter_complex",
                      "split[a][b];[a]palettegen[p];[b][p]paletteuse", "-loop", "0", file});
        if (!ffmpeg.waitForStarted()) {
            state.SkipWithError("ffmpeg cannot be started");
            return;
        }
        for (const QImage &picture : pictures) {
            ffmpeg.write(reinterpret_cast<const char *>(picture.constBits()),
                         picture.sizeInBytes());
            ffmpeg.waitForBytesWritten(-1);
        }
        ffmpeg.closeWriteChannel();
        if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    state.counters["bytes"] = double(QFileInfo(file).size());
}

BENCHMARK(BM_VelantGif)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegPaletteGif)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peak signal-to-noise ratio of a GIF's pictures, decoded by ffmpeg, against the frames it
// was made of, over all pictures together; nothing when it cannot be decoded or has another
// number of pictures.
std::optional<double> psnr(const QString &file)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-i", file, "-fps_mode", "passthrough", "-f", "rawvideo",
                  "-pix_fmt", "bgra", "-"});
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0)
        return std::nullopt;
    const QByteArray decoded = ffmpeg.readAllStandardOutput();
    const std::vector<QImage> &pictures = frames();
    const qsizetype frameBytes = qsizetype(frameSize.width()) * frameSize.height() * 4;
    if (decoded.size() != frameBytes * qsizetype(pictures.size()))
        return std::nullopt;
    double squares = 0;
    const auto *bytes = reinterpret_cast<const uchar *>(decoded.constData());
    for (size_t k = 0; k < pictures.size(); ++k) {
        const QImage &source = pictures[k];
        const uchar *frame = bytes + qsizetype(k) * frameBytes;
        for (int y = 0; y < frameSize.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            const uchar *got = frame + qsizetype(y) * frameSize.width() * 4;
            for (int x = 0; x < frameSize.width(); ++x, got += 4) {
                const int db = got[0] - qBlue(line[x]);
                const int dg = got[1] - qGreen(line[x]);
                const int dr = got[2] - qRed(line[x]);
                squares += double(dr * dr + dg * dg + db * db);
            }
        }
    }
    const double mse = squares / (3.0 * double(frameBytes / 4) * double(pictures.size()));
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

class GifReporter : public MedianReporter
{
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const qint64 ours = QFileInfo(folder().filePath(QStringLiteral("velant.gif"))).size();
        const qint64 theirs = QFileInfo(folder().filePath(QStringLiteral("ffmpeg.gif"))).size();
        std::printf("GIF of %d pictures at %dx%d: velant %.2f MB, ffmpeg palettegen + paletteuse "
                    "%.2f MB: %.2f x its size\n",
                    frameCount, frameSize.width(), frameSize.height(), ours / 1e6, theirs / 1e6,
                    theirs ? double(ours) / double(theirs) : 0.0);
        const QString ourFile = folder().filePath(QStringLiteral("velant.gif"));
        const QString theirFile = folder().filePath(QStringLiteral("ffmpeg.gif"));
        const std::optional<double> ourQuality = psnr(ourFile);
        const std::optional<double> theirQuality = psnr(theirFile);
        // The quality beside the size, so that a smaller file is not bought with a worse picture.
        const auto decibels = [](const std::optional<double> &quality) {
            return quality ? QStringLiteral("%1 dB").arg(*quality, 0, 'f', 2)
                           : QStringLiteral("unreadable");
        };
        std::printf("quality (PSNR of the decoded pictures against the frames): velant %s, "
                    "ffmpeg %s\n",
                    qPrintable(decibels(ourQuality)), qPrintable(decibels(theirQuality)));
        const auto velant = find("BM_VelantGif");
        const auto ffmpeg = find("BM_FfmpegPaletteGif");
        if (velant && ffmpeg)
            std::printf("time: velant %.0f ms, ffmpeg %.0f ms: %.2f x its time\n", *velant, *ffmpeg,
                        *velant / *ffmpeg);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // No settings file: a linear pace, no logo.
    QDir::setCurrent(folder().path());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    GifReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
