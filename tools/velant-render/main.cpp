// velant-render: one in-between picture of a morph, a snapshot series or a movie, from the
// command line, computed by the same engine and from the same files as the program's commands.

#include "common/imagefiles.h"
#include "export/movieexport.h"
#include "mesh/meshfile.h"
#include "morph/morphengine.h"
#include "output/movies.h"
#include "series/morphseries.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

const char *const usageText
    = "Usage: velant-render [--direction src-to-dst|dst-to-src] (--step K --of N | --alfa A)\n"
      "                     --output OUT.bmp SOURCE DESTINATION MESH.msh\n"
      "  or:  velant-render [--direction src-to-dst|dst-to-src] --series N\n"
      "                     [--avi MOVIE [--fps F] [--return-trip]] SOURCE DESTINATION MESH.msh\n"
      "  or:  velant-render [--direction src-to-dst|dst-to-src] --movie MOVIE [--pictures N]\n"
      "                     [--fps F] [--return-trip] [--no-loop] [--size S] [--quality Q]\n"
      "                     SOURCE DESTINATION MESH.msh\n"
      "Render one in-between picture of the morph of SOURCE into DESTINATION, over the\n"
      "two meshes of MESH.msh, and write it as a BMP file; or save the morph as the\n"
      "numbered series of N pictures the program's snapshot command saves (a folder beside\n"
      "the start picture, the logo of settings.cfg), and make a movie from it; or export\n"
      "the morph as a movie people can share, its pictures computed as the series has them.\n"
      "\n"
      "  --direction D   src-to-dst (the default) starts from SOURCE, dst-to-src from\n"
      "                  DESTINATION\n"
      "  --step K        render step K (0 to N) of N steps; the weight of the end picture\n"
      "  --of N          follows the pace in settings.cfg of the working directory\n"
      "  --alfa A        the weight of the end picture itself, from 0 to 1\n"
      "  --output FILE   the BMP file to write\n"
      "  --series N      write the series of N pictures (2 to 1000)\n"
      "  --avi MOVIE     then write the series as an uncompressed AVI movie\n"
      "  --movie MOVIE   export the morph as MOVIE: .mp4 (H.264), .webm (VP9), .gif, or\n"
      "                  .png for a folder of numbered PNG pictures named after MOVIE\n"
      "  --pictures N    pictures of the movie one way, 2 to 1000 (default 50)\n"
      "  --no-loop       a GIF plays once instead of for ever\n"
      "  --size S        the movie's pictures: original (the default), or reduced to fit\n"
      "                  1080p (1920 x 1080), 720p (1280 x 720) or 480p (854 x 480)\n"
      "  --quality Q     high (the default), balanced or small: how much detail an MP4 or\n"
      "                  WebM movie keeps for its size\n"
      "  --fps F         frames per second of the movie, 1 to 99, a GIF at most 50 (default 10 for "
      "--avi,\n"
      "                  25 for --movie)\n"
      "  --return-trip   a movie there and back: the series is extended by mirrored\n"
      "                  copies of its pictures first\n"
      "  --help          display this help and exit\n"
      "\n"
      "Exit status: 0 when everything was written, 1 when a file could not be read or\n"
      "written, 2 for a mistake on the command line.\n";

struct Request
{
    bool srcToDst = true;
    std::optional<int> step;
    std::optional<int> of;
    std::optional<double> alfa;
    std::optional<int> series;
    QString avi;
    QString movie;
    std::optional<int> pictures;
    bool noLoop = false;
    std::optional<MovieSize> movieSize;
    std::optional<MovieQuality> quality;
    std::optional<int> fps;
    bool returnTrip = false;
    QString output;
    QStringList files;
};

struct Failure
{
    int status;
    QString message;
};

void say(const QString &message)
{
    std::fprintf(stderr, "velant-render: %s\n", qPrintable(message));
}

Failure usage(const QString &message)
{
    return Failure {2, message + QStringLiteral(" (try 'velant-render --help')")};
}

std::optional<Failure> parse(const QStringList &arguments, Request &request, bool &help)
{
    for (int i = 1; i < arguments.size(); ++i) {
        QString option = arguments.at(i);
        if (option == QLatin1String("--help")) {
            help = true;
            return std::nullopt;
        }
        if (option == QLatin1String("--return-trip")) {
            request.returnTrip = true;
            continue;
        }
        if (option == QLatin1String("--no-loop")) {
            request.noLoop = true;
            continue;
        }
        if (option == QLatin1String("--")) {
            request.files += arguments.mid(i + 1);
            break;
        }
        if (!option.startsWith(QLatin1String("--")) || option.size() == 2) {
            request.files << option;
            continue;
        }
        // "--name value" and "--name=value" alike.
        QString value;
        const int equals = option.indexOf(QLatin1Char('='));
        if (equals >= 0) {
            value = option.mid(equals + 1);
            option.truncate(equals);
        }
        const QStringList known {"--direction", "--step",     "--of",   "--alfa",
                                 "--output",    "--series",   "--avi",  "--fps",
                                 "--movie",     "--pictures", "--size", "--quality"};
        if (!known.contains(option))
            return usage(QStringLiteral("unknown option '%1'").arg(option));
        if (equals < 0) {
            if (i + 1 >= arguments.size())
                return usage(QStringLiteral("option '%1' needs a value").arg(option));
            value = arguments.at(++i);
        }
        bool ok = false;
        if (option == QLatin1String("--direction")) {
            if (value != QLatin1String("src-to-dst") && value != QLatin1String("dst-to-src"))
                return usage(QStringLiteral("the direction must be src-to-dst or dst-to-src, "
                                            "not '%1'")
                                 .arg(value));
            request.srcToDst = value == QLatin1String("src-to-dst");
        } else if (option == QLatin1String("--step")) {
            request.step = value.toInt(&ok);
            if (!ok || *request.step < 0)
                return usage(
                    QStringLiteral("the step must be a whole number from 0, not '%1'").arg(value));
        } else if (option == QLatin1String("--of")) {
            request.of = value.toInt(&ok);
            if (!ok || *request.of < 1)
                return usage(
                    QStringLiteral("the number of steps must be a whole number from 1, not '%1'")
                        .arg(value));
        } else if (option == QLatin1String("--alfa")) {
            request.alfa = value.toDouble(&ok);
            if (!ok || !(*request.alfa >= 0 && *request.alfa <= 1))
                return usage(
                    QStringLiteral("the weight must be a number from 0 to 1, not '%1'").arg(value));
        } else if (option == QLatin1String("--series")) {
            request.series = value.toInt(&ok);
            if (!ok || *request.series < 2 || *request.series > 1000)
                return usage(
                    QStringLiteral("the series needs 2 to 1000 pictures, not '%1'").arg(value));
        } else if (option == QLatin1String("--fps")) {
            request.fps = value.toInt(&ok);
            if (!ok || *request.fps < 1 || *request.fps > 99)
                return usage(QStringLiteral("the frame rate must be a whole number from 1 to 99, "
                                            "not '%1'")
                                 .arg(value));
        } else if (option == QLatin1String("--pictures")) {
            request.pictures = value.toInt(&ok);
            if (!ok || *request.pictures < 2 || *request.pictures > 1000)
                return usage(
                    QStringLiteral("the movie needs 2 to 1000 pictures, not '%1'").arg(value));
        } else if (option == QLatin1String("--movie")) {
            if (!movieFormatOf(value))
                return usage(QStringLiteral("the movie's name must end in .mp4, .webm, .gif or "
                                            ".png, not '%1'")
                                 .arg(value));
            request.movie = value;
        } else if (option == QLatin1String("--size")) {
            if (!(request.movieSize = movieSizeOf(value)))
                return usage(QStringLiteral("the size must be original, 1080p, 720p or 480p, "
                                            "not '%1'")
                                 .arg(value));
        } else if (option == QLatin1String("--quality")) {
            if (!(request.quality = movieQualityOf(value)))
                return usage(QStringLiteral("the quality must be high, balanced or small, not "
                                            "'%1'")
                                 .arg(value));
        } else if (option == QLatin1String("--avi")) {
            request.avi = value;
        } else {
            request.output = value;
        }
    }
    if (!request.movie.isEmpty()) {
        if (request.series || request.alfa || request.step || request.of
            || !request.output.isEmpty() || !request.avi.isEmpty())
            return usage(QStringLiteral("--movie computes its own pictures: it takes no --series, "
                                        "--avi, --step, --of, --alfa or --output"));
        if (request.files.size() != 3)
            return usage(QStringLiteral("give the source picture, the destination picture and "
                                        "the mesh file"));
        if (movieFormatOf(request.movie) == MovieFormat::Gif
            && request.fps.value_or(25) > maxGifFps)
            return usage(QStringLiteral("a GIF plays at most %1 pictures a second").arg(maxGifFps));
        return std::nullopt;
    }
    if (request.pictures || request.noLoop)
        return usage(QStringLiteral("--pictures and --no-loop belong to --movie"));
    if (request.movieSize || request.quality)
        return usage(QStringLiteral("--size and --quality belong to --movie"));
    if (request.series) {
        if (request.alfa || request.step || request.of || !request.output.isEmpty())
            return usage(QStringLiteral("--series writes its own pictures: it takes no --step, "
                                        "--of, --alfa or --output"));
        if (request.avi.isEmpty() && (request.fps || request.returnTrip))
            return usage(QStringLiteral("--fps and --return-trip belong to --avi"));
        if (request.files.size() != 3)
            return usage(QStringLiteral("give the source picture, the destination picture and "
                                        "the mesh file"));
        return std::nullopt;
    }
    if (!request.avi.isEmpty() || request.fps || request.returnTrip)
        return usage(QStringLiteral("--avi, --fps and --return-trip need --series"));
    if (request.alfa && (request.step || request.of))
        return usage(QStringLiteral("give either --step and --of or --alfa, not both"));
    if (!request.alfa && !(request.step && request.of))
        return usage(QStringLiteral("give --step and --of, --alfa, or --series"));
    if (request.step && *request.step > *request.of)
        return usage(
            QStringLiteral("step %1 lies beyond the %2 steps").arg(*request.step).arg(*request.of));
    if (request.output.isEmpty())
        return usage(QStringLiteral("give the picture to write with --output"));
    if (request.files.size() != 3)
        return usage(QStringLiteral("give the source picture, the destination picture and the "
                                    "mesh file"));
    return std::nullopt;
}

// Shows a job's progress as one updating line on standard error, when that is a terminal.
class TerminalProgress : public StepProgress
{
public:
    explicit TerminalProgress(const char *label)
        : label(label)
        , shown(isatty(fileno(stderr)))
    { }
    ~TerminalProgress() override
    {
        if (shown && total > 0)
            std::fputc('\n', stderr);
    }
    void begin(int steps) override { total = steps; }
    void setValue(int value) override
    {
        if (shown && total > 0)
            std::fprintf(stderr, "\r%s %d/%d", label, value, total);
    }
    bool wasAborted() override { return false; }

private:
    const char *label;
    bool shown;
    int total = 0;
};

std::optional<Failure> load(const Request &request, MorphInput &input, MeshFile &mesh)
{
    const QString &sourceName = request.files.at(0);
    const QString &destinationName = request.files.at(1);
    const QString &meshName = request.files.at(2);

    for (const auto &[name, picture] : {std::pair {&sourceName, &input.srcImage},
                                        std::pair {&destinationName, &input.dstImage}}) {
        switch (loadPictureChecked(*name, *picture)) {
        case PictureLoad::Loaded:
            break;
        case PictureLoad::Unreadable:
            return Failure {1, QStringLiteral("%1 cannot be read as a picture").arg(*name)};
        case PictureLoad::TooLarge:
            return Failure {1,
                            QStringLiteral("%1 is too large for the memory available").arg(*name)};
        }
    }
    const QSize size = input.srcImage.size();
    if (input.dstImage.size() != size)
        return Failure {1,
                        QStringLiteral("%1 is %2 x %3, the source picture %4 x %5")
                            .arg(destinationName)
                            .arg(input.dstImage.width())
                            .arg(input.dstImage.height())
                            .arg(size.width())
                            .arg(size.height())};
    // The reader and the checks of "Load mesh".
    QString problem;
    if (!readMeshFile(meshName, size, mesh, &problem))
        return Failure {1, QStringLiteral("%1 %2").arg(meshName, problem)};
    return std::nullopt;
}

// The pictures, meshes and direction a series or a movie is made from.
MorphSeriesSource seriesSource(const Request &request, const MorphInput &input,
                               const MeshFile &mesh)
{
    return {request.files.at(0), request.files.at(1), input.srcImage,
            input.dstImage,      mesh.pair.src,       mesh.pair.dst,
            mesh.pair.v,         mesh.pair.h,         request.srcToDst};
}

std::optional<Failure> renderSeries(const Request &request, const MorphInput &input,
                                    const MeshFile &mesh)
{
    const SeriesJob job = morphSeriesJob(seriesSource(request, input, mesh), *request.series);
    FileProblem problem;
    {
        TerminalProgress progress("writing the series");
        switch (writeSeries(job, progress, &problem)) {
        case SeriesResult::Written:
        case SeriesResult::Aborted:
            break;
        case SeriesResult::FolderFailed:
            return Failure {
                1, QStringLiteral("%1 cannot be created: %2").arg(problem.file, problem.reason)};
        case SeriesResult::WriteFailed:
            return Failure {
                1, QStringLiteral("%1 cannot be written: %2").arg(problem.file, problem.reason)};
        }
    }
    if (request.avi.isEmpty())
        return std::nullopt;

    const int n = *request.series;
    if (request.returnTrip) {
        TerminalProgress progress("copying for the return trip");
        switch (mirrorSeries(job.names, n, progress, &problem)) {
        case MirrorResult::Written:
        case MirrorResult::Aborted:
            break;
        case MirrorResult::LoadFailed:
            return Failure {1, QStringLiteral("%1: %2").arg(problem.file, problem.reason)};
        case MirrorResult::WriteFailed:
            return Failure {
                1, QStringLiteral("%1 cannot be written: %2").arg(problem.file, problem.reason)};
        }
    }
    TerminalProgress progress("writing the movie");
    QString status;
    const int lastNumber = request.returnTrip ? 2 * n - 2 : n - 1;
    if (writeSeriesMovie(job.names, lastNumber, request.avi, request.fps.value_or(10), &progress,
                         &status, false)
        != 0)
        return Failure {
            1, QStringLiteral("%1 was not written: %2").arg(request.avi, status.simplified())};
    return std::nullopt;
}

std::optional<Failure> renderMovie(const Request &request, const MorphInput &input,
                                   const MeshFile &mesh)
{
    MovieRequest movie;
    movie.source = seriesSource(request, input, mesh);
    movie.pictures = request.pictures.value_or(50);
    movie.fps = request.fps.value_or(25);
    movie.returnTrip = request.returnTrip;
    movie.loop = !request.noLoop;
    movie.size = request.movieSize.value_or(MovieSize::Original);
    movie.quality = request.quality.value_or(MovieQuality::High);
    movie.file = request.movie;
    TerminalProgress progress("writing the movie");
    QString problem;
    if (exportMovie(movie, progress, &problem) != MovieResult::Written)
        return Failure {1, QStringLiteral("%1 was not written: %2").arg(request.movie, problem)};
    return std::nullopt;
}

std::optional<Failure> render(const Request &request)
{
    MorphInput input;
    MeshFile mesh;
    if (auto failure = load(request, input, mesh))
        return failure;
    if (!request.movie.isEmpty())
        return renderMovie(request, input, mesh);
    if (request.series)
        return renderSeries(request, input, mesh);
    const QString &meshName = request.files.at(2);

    // A fresh engine starts from alfa 0, which a pace of no known kind leaves as it is.
    const double alfa = request.alfa ? *request.alfa : paceAlfa(*request.step, *request.of, 0.0);
    input = pairMorphInput(
        input.srcImage, input.dstImage, mesh.pair.src, mesh.pair.dst, mesh.pair.v, mesh.pair.h,
        request.srcToDst ? MorphDirection::SrcToDst : MorphDirection::DstToSrc, alfa);

    QImage picture;
    MeshPoints intermediate;
    if (!morphPicture(input, picture, intermediate))
        return Failure {1, QStringLiteral("%1: %2").arg(meshName, morphInputProblem(input))};

    QSaveFile file(request.output);
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "BMP") || !file.commit())
        return Failure {1, QStringLiteral("%1 cannot be written").arg(request.output)};
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Request request;
    bool help = false;
    std::optional<Failure> failure = parse(QCoreApplication::arguments(), request, help);
    if (help) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (!failure)
        failure = render(request);
    if (failure) {
        say(failure->message);
        return failure->status;
    }
    return 0;
}
