// Exports a morph (full HD unless --size says otherwise) in each shareable format and prints,
// per format, the time per picture, the file's size and the process's peak memory: the export
// keeps memory flat however long the movie, so a long run must stay within the same bound as a
// short one.
//
//   bench_export [--size=WxH] [--fit=1080p|720p|480p] [PICTURES] [FORMAT ...]
//                                         (default: 300 pictures; mp4 webm gif png)
//   bench_export --size=4032x3024 --fit=1080p 100 mp4     (a phone's photos, shared in 1080p)

#include "export/movieexport.h"
#include "meshfixtures.h"
#include "series/stepprogress.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <sys/resource.h>

namespace {

class QuietProgress : public StepProgress
{
public:
    void begin(int) override { }
    void setValue(int) override { }
    bool wasAborted() override { return false; }
};

// A smooth picture with some detail, closer to a photograph for an encoder than noise.
QImage picture(QSize size, QColor a, QColor b, QPointF centre)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.scale(size.width() / 1920.0, size.height() / 1080.0);
    QRadialGradient gradient(centre, 900);
    gradient.setColorAt(0, a);
    gradient.setColorAt(1, b);
    painter.fillRect(QRect(0, 0, 1920, 1080), gradient);
    painter.setPen(Qt::white);
    for (int k = 0; k < 40; ++k)
        painter.drawEllipse(QPointF(50 + 47 * k, 300 + 400 * std::sin(k * 0.7)), 30, 20);
    return image;
}

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QSize size(1920, 1080);
    MovieSize fit = MovieSize::Original;
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option.startsWith(QLatin1String("--size="))) {
            const QStringList sides = option.mid(7).split(QLatin1Char('x'));
            if (sides.size() == 2)
                size = QSize(sides[0].toInt(), sides[1].toInt());
        } else if (option.startsWith(QLatin1String("--fit="))) {
            fit = movieSizeOf(option.mid(6)).value_or(MovieSize::Original);
        }
    }
    const int pictures = args.isEmpty() ? 300 : args.first().toInt();
    QStringList formats = args.mid(1);
    if (formats.isEmpty())
        formats = {"mp4", "webm", "gif", "png"};

    QTemporaryDir dir;
    QDir::setCurrent(dir.path()); // no settings file: linear pace, no logo
    QRandomGenerator random(5);
    MovieRequest request;
    request.source.srcName = dir.filePath("a.bmp");
    request.source.dstName = dir.filePath("b.bmp");
    request.source.src = picture(size, Qt::darkBlue, Qt::yellow, {600, 400});
    request.source.dst = picture(size, Qt::darkRed, Qt::cyan, {1300, 700});
    request.source.v = 8;
    request.source.h = 6;
    const int reachX = 60 * size.width() / 1920;
    const int reachY = 50 * size.height() / 1080;
    request.source.puntiMeshSrc
        = fixtures::jitteredGrid(random, size.width(), size.height(), 8, 6, reachX, reachY);
    request.source.puntiMeshDst
        = fixtures::jitteredGrid(random, size.width(), size.height(), 8, 6, reachX, reachY);
    request.pictures = pictures;
    request.size = fit;
    const QSize frame = movieFrameSize(size, fit);
    std::printf("%d pictures of %dx%d into %dx%d, peak memory before: %ld MB\n", pictures,
                size.width(), size.height(), frame.width(), frame.height(), peakKilobytes() / 1024);
    for (const QString &format : formats) {
        request.file = dir.filePath("movie." + format);
        QuietProgress progress;
        QString problem;
        QElapsedTimer timer;
        timer.start();
        const MovieResult result = exportMovie(request, progress, &problem);
        const double ms = double(timer.elapsed()) / pictures;
        qint64 bytes = 0;
        if (format == "png") {
            for (const QFileInfo &file :
                 QDir(pngSeriesFolder(request.file)).entryInfoList(QDir::Files))
                bytes += file.size();
        } else {
            bytes = QFileInfo(request.file).size();
        }
        std::printf("%-5s %s  %7.1f ms per picture  %8.1f MB  peak memory so far %ld MB\n",
                    qPrintable(format), result == MovieResult::Written ? "written" : "FAILED ", ms,
                    bytes / 1e6, peakKilobytes() / 1024);
        if (result != MovieResult::Written)
            std::printf("      %s\n", qPrintable(problem));
    }
    return 0;
}
