// Writing a movie from 100 full-HD 24-bit images, against a plain copy of the same files into
// one file. Both run in every iteration, so the ratio compares them under the same conditions.
#include "output/bmptoavi.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

constexpr int IMAGES = 100;

QString imagePath(const QTemporaryDir &dir, int number)
{
    return dir.filePath(QString("clip-num%1.bmp").arg(number, 4, 10, QChar('0')));
}

// The series: the bytes are irrelevant to either copy, so every file holds the same picture.
bool writeSeries(const QTemporaryDir &dir)
{
    QImage image(1920, 1080, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP"))
        return false;
    for (int i = 0; i < IMAGES; ++i) {
        QFile file(imagePath(dir, i));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

// Every image appended to one file through the standard library, 1 MiB at a time; with
// `synced`, the file is flushed to the disk at the end, as the writer does before renaming.
bool plainCopy(const QTemporaryDir &dir, const QString &target, bool synced)
{
    std::vector<char> block(1 << 20);
    std::FILE *out = std::fopen(QFile::encodeName(target).constData(), "wb");
    if (!out)
        return false;
    bool ok = true;
    for (int i = 0; ok && i < IMAGES; ++i) {
        std::FILE *in = std::fopen(QFile::encodeName(imagePath(dir, i)).constData(), "rb");
        if (!in) {
            ok = false;
            break;
        }
        size_t got;
        while (ok && (got = std::fread(block.data(), 1, block.size(), in)) > 0)
            ok = std::fwrite(block.data(), 1, got, out) == got;
        std::fclose(in);
    }
    if (synced)
        ok = ok && std::fflush(out) == 0 && fdatasync(fileno(out)) == 0;
    return std::fclose(out) == 0 && ok;
}

void settle(const QString &target)
{
    QFile::remove(target);
    ::sync();
}

void movieVersusPlainCopy(benchmark::State &state)
{
    QTemporaryDir dir;
    if (!dir.isValid() || !writeSeries(dir)) {
        state.SkipWithError("cannot write the series");
        return;
    }
    const QByteArray folder = QFile::encodeName(dir.path());
    const QString moviePath = dir.filePath("movie.avi");
    const QByteArray movie = QFile::encodeName(moviePath);
    const QString copy = dir.filePath("copy.bin");
    double movieSeconds = 0, copySeconds = 0, syncedCopySeconds = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        // Each run starts without its target and without dirty pages left by the one before, so
        // that none pays for another's writeback or for removing an earlier file.
        settle(moviePath);
        QElapsedTimer timer;
        timer.start();
        BMPtoAVI writer;
        writer.BMPPath(folder.constData());
        writer.BMPFilename("clip-num.bmp");
        writer.AVIFilename(movie.constData());
        writer.StartNumber(0);
        writer.EndNumber(IMAGES - 1);
        writer.lengthNumber(4);
        writer.FPS(25);
        if (writer.CreateAVI() != 0) {
            state.SkipWithError(writer.GetStatus());
            return;
        }
        const double movieTime = timer.nsecsElapsed() / 1e9;

        double copyTimes[2];
        for (bool synced : {false, true}) {
            settle(copy);
            timer.start();
            if (!plainCopy(dir, copy, synced)) {
                state.SkipWithError("plain copy failed");
                return;
            }
            copyTimes[synced] = timer.nsecsElapsed() / 1e9;
        }
        copySeconds += copyTimes[false];
        syncedCopySeconds += copyTimes[true];

        state.SetIterationTime(movieTime);
        movieSeconds += movieTime;
        bytes += writer.AVIFileSize();
    }
    state.SetBytesProcessed(bytes);
    state.counters["movie_ms"] = movieSeconds * 1000 / state.iterations();
    state.counters["copy_ms"] = copySeconds * 1000 / state.iterations();
    state.counters["synced_copy_ms"] = syncedCopySeconds * 1000 / state.iterations();
    state.counters["movie_over_copy"] = movieSeconds / copySeconds;
    state.counters["movie_over_synced_copy"] = movieSeconds / syncedCopySeconds;
}

} // namespace

BENCHMARK(movieVersusPlainCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
