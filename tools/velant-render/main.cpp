// velant-render: one in-between picture of a morph, a snapshot series or a movie, from the
// command line, computed by the same engine and from the same files as the program's commands.

#include "common/fileidentity.h"
#include "common/imagefiles.h"
#include "common/interruption.h"
#include "common/regularfile.h"
#include "common/workingdir.h"
#include "export/movieexport.h"
#include "faces/facealign.h"
#include "faces/facelandmarks.h"
#include "flow/motionfield.h"
#include "mesh/meshfile.h"
#include "mesh/meshfit.h"
#include "mesh/projectfile.h"
#include "morph/morphengine.h"
#include "morph/morphtiming.h"
#include "morph/smoothmorph.h"
#include "morph/workerpool.h"
#include "output/movies.h"
#include "series/morphseries.h"
#include "series/wholeseries.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

// Turns a command line into one job: a single in-between picture, a numbered series with an
// optional AVI, a movie, a fitted mesh, or a list of face landmarks. parse fills a Request and
// refuses options that do not belong together; render then guards the input files, loads the
// pictures and the mesh, and hands them to the function for that job. Each stage returns an empty
// optional on success or a Failure, which main prints and turns into the exit status. Signals are
// caught before anything else is set up, and the long jobs poll interruption() instead of being
// cut off midway.
const char *const usageText
    = "Usage: velant-render [--direction src-to-dst|dst-to-src] (--step K --of N | --alfa A)\n"
      "                     --output OUT.bmp|png|jpg SOURCE DESTINATION MESH.msh\n"
      "  or:  velant-render [--direction src-to-dst|dst-to-src] --shape-alfa A --colour-alfa B\n"
      "                     --output OUT.bmp|png|jpg SOURCE DESTINATION MESH.msh\n"
      "  or:  velant-render [--direction src-to-dst|dst-to-src] --series N\n"
      "                     [--avi MOVIE [--fps F] [--return-trip]] SOURCE DESTINATION MESH.msh\n"
      "  or:  velant-render [--direction src-to-dst|dst-to-src] --movie MOVIE [--pictures N]\n"
      "                     [--fps F] [--return-trip] [--no-loop] [--size S] [--quality Q]\n"
      "                     [--hold-start S] [--hold-end S] SOURCE DESTINATION MESH.msh\n"
      "  Pictures, series and movies also take [--kind K] [--colour-pace P] [--colour-span S:E].\n"
      "  or:  velant-render --fit-mesh OUT.msh [--faces] [--pairs PAIRS.txt] SOURCE DESTINATION\n"
      "                     MESH.msh\n"
      "  or:  velant-render --find-faces PAIRS.txt SOURCE DESTINATION\n"
      "A project PROJECT.velant may stand in place of SOURCE DESTINATION MESH.msh in each\n"
      "form: its pictures, fitted as it says, and its meshes are used.\n"
      "Render one in-between picture of the morph of SOURCE into DESTINATION, over the\n"
      "two meshes of MESH.msh, and write it as a picture file; or save the morph as the\n"
      "numbered series of N pictures the program's snapshot command saves (a folder beside\n"
      "the start picture, the logo of settings.cfg), and make a movie from it; or export\n"
      "the morph as a movie people can share, its pictures in even steps from the start\n"
      "picture to the end picture;\n"
      "or fit the destination mesh of MESH.msh to the pictures and write the pair as OUT.msh;\n"
      "or find the largest face in each picture and write its landmarks as matching pairs.\n"
      "\n"
      "  --direction D   src-to-dst (the default) starts from SOURCE, dst-to-src from\n"
      "                  DESTINATION\n"
      "  --step K        render step K (0 to N) of N steps; the weight of the end picture\n"
      "  --of N          follows the pace in settings.cfg of the working directory\n"
      "  --alfa A        the weight of the end picture itself, from 0 to 1\n"
      "  --shape-alfa A  one picture with the mesh A of the way to the end mesh and\n"
      "  --colour-alfa B the end picture's colours weighing B (both 0 to 1) in the blend\n"
      "  --kind K        with --step, --alfa, --series or --movie: morph (the default),\n"
      "                  warp-start (the start picture's colours carried to the end\n"
      "                  shape), warp-end (the end picture's colours from the start shape),\n"
      "                  dissolve (no warp: the plain cross-dissolve) or hold:SHARE (the\n"
      "                  shape all the way, the colours stopping at SHARE, 0 to 1)\n"
      "  --colour-pace P the colours' own pace: linear, sine or sigmoid:K (K 1 to 99);\n"
      "                  without one they change at the pace of the shape\n"
      "  --colour-span S:E the colours change only between the shares S and E (0 to 1)\n"
      "                  of the morph, at their own pace (linear when none is given)\n"
      "  --output FILE   the picture to write, in the format its extension names:\n"
      "                  .bmp, .png, .jpg or .jpeg\n"
      "  --fit HOW       a DESTINATION of another size than SOURCE is brought to its size:\n"
      "                  crop scales it to cover and cuts out the centre, pad scales it to\n"
      "                  fit and fills the rest with black, align moves it so that its\n"
      "                  face's eyes and mouth lie on the source face's; the file stays as it is\n"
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
      "                  copies of its pictures first; a --movie shows the end picture\n"
      "                  once at the turn, and a looping GIF not its first one twice\n"
      "  --hold-start S  a --movie stays S seconds (0 to 10, default 0) longer on its\n"
      "                  start picture\n"
      "  --hold-end S    and on its end picture (at the turn of a --return-trip)\n"
      "  --render R      exact (the default for a picture and --series: the pictures of the\n"
      "                  program's preview and snapshots) or smooth (the default for --movie:\n"
      "                  sub-pixel mesh, bilinear samples, a reduced --size filtered)\n"
      "  --threads N     compute on at most N threads (default: every core, or the number\n"
      "                  in the environment variable VELANT_THREADS)\n"
      "  --fit-mesh OUT  move the destination mesh so that it follows the pictures' motion\n"
      "                  from SOURCE to DESTINATION, and write both meshes as OUT\n"
      "  --pairs FILE    with --fit-mesh: follow matching points instead, one pair a line:\n"
      "                  source x, source y, destination x, destination y (pixels);\n"
      "                  1 to 600 pairs\n"
      "  --faces         with --fit-mesh: follow the landmarks of the largest face in each\n"
      "                  picture (with --pairs, those pairs as well)\n"
      "  --find-faces F  write the landmarks of the largest face in each picture to F as\n"
      "                  pairs, in the format --pairs reads\n"
      "  --version       display the version and exit\n"
      "  --help          display this help and exit\n"
      "\n"
      "No output may replace an input: a name that is one of the input files (also through\n"
      "a link) is refused, and so is one that is a device, a FIFO or a link to one. SIGINT or "
      "SIGTERM stops the work between two pictures and removes\n"
      "what this run wrote.\n"
      "\n"
      "Exit status: 0 when everything was written, 1 when a file could not be read or\n"
      "written, 2 for a mistake on the command line, 128 + the signal when interrupted.\n";

// What the command line asked for, before any default is applied. An empty optional or an empty
// name means "not given", and parse relies on that to refuse an option that belongs to another
// job. Defaults are filled in later with value_or, because they differ by job: a missing fps
// becomes 10 for --avi but 25 for --movie.
struct Request
{
    bool srcToDst = true;
    // For a single picture parse guarantees that step and of come together, with of at least 1 and
    // step from 0 to of.
    std::optional<int> step;
    std::optional<int> of;
    std::optional<double> alfa;
    std::optional<double> shapeAlfa;
    std::optional<double> colourAlfa;
    // --kind, --colour-pace and --colour-span; `timed` when one of them was given.
    MorphTiming timing;
    bool timed = false;
    std::optional<int> series;
    QString avi;
    QString movie;
    std::optional<int> pictures;
    bool noLoop = false;
    std::optional<MovieSize> movieSize;
    std::optional<MovieQuality> quality;
    std::optional<double> holdStart;
    std::optional<double> holdEnd;
    std::optional<int> fps;
    bool returnTrip = false;
    QString output;
    QString fitMesh;
    QString pairs;
    bool faces = false;
    QString findFaces;
    // At most one of fit and alignFaces is set: each --fit rewrites both, so the last one given
    // counts.
    std::optional<PictureFit> fit;
    bool alignFaces = false;
    // Left empty when --render is not given: a picture and a series are then rendered exactly, a
    // movie smoothly.
    std::optional<MorphRendering> rendering;
    // Position gives the meaning: source picture, destination picture, then the mesh. Messages and
    // the list of guarded inputs index into it, so the order has to hold.
    QStringList files;
    // A project given in place of the two pictures and the mesh: its pictures' names then stand
    // first in `files`, and the project's own name third.
    std::optional<Project> project;
};

// Whether the weights or the timing of the pictures were asked for.
bool weighed(const Request &request)
{
    return request.shapeAlfa || request.colourAlfa || request.timed;
}

// Goes by the number of names and the extension alone, in either case of letters: "a.velant" by
// itself is a project, "a.velant b.png" is not. After render has put three names in the list this
// answers false, so from there on request.project tells whether a project is in use.
bool namesProject(const QStringList &files)
{
    return files.size() == 1 && files.at(0).endsWith(QLatin1String(".velant"), Qt::CaseInsensitive);
}

// The two pictures and a mesh file, or a project.
bool givesInputs(const Request &request)
{
    return request.files.size() == 3 || namesProject(request.files);
}

// The writer's format for a picture name's extension, as --output takes it.
const char *outputFormat(const QString &name)
{
    // The suffix is what follows the last dot, so "face.old.JPG" gives "jpg". A null result means
    // that the extension is not taken; parse refuses such names for --output, so render has a
    // format to pass on when it encodes the picture.
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("bmp"))
        return "BMP";
    if (suffix == QLatin1String("png"))
        return "PNG";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "JPEG";
    return nullptr;
}

// Why a run ends early: the exit status and the text for standard error. Functions return it
// inside an optional, where empty means success, so callers pass it upwards unchanged.
struct Failure
{
    int status;
    QString message;
};

// The message goes in as an argument and not as the format, so a percent sign in a file name is
// printed as it is. Besides failures this carries notes from runs that succeed, such as several
// faces found in one picture or mesh points held back.
void say(const QString &message)
{
    std::fprintf(stderr, "velant-render: %s\n", qPrintable(message));
}

// Status 2 marks a mistake on the command line, with a pointer to the help. Trouble with files is
// built as a Failure with status 1 directly.
Failure usage(const QString &message)
{
    return Failure {2, message + QStringLiteral(" (try 'velant-render --help')")};
}

// What is asked instead of a picture.
enum class Answer { None, Help, Version };

// A share of the morph, 0 to 1.
std::optional<double> share(const QString &text)
{
    // An empty or malformed text leaves ok false and gives no value. Both ends are included, so
    // "0" and "1" are shares, while "1.01" and "-0.1" are not.
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && value >= 0 && value <= 1 ? std::optional<double>(value) : std::nullopt;
}

// --kind, --colour-pace or --colour-span into `timing`.
std::optional<Failure> parseTiming(const QString &option, const QString &value, MorphTiming &timing)
{
    // Splits at the first colon and keeps everything after it: "hold:0.6" gives "hold" and "0.6",
    // "morph" gives "morph" and an empty rest, and "0.2:0.8" gives the two ends of a span. A
    // second colon stays in the rest, which then fails to read as a number.
    const QString name = value.section(QLatin1Char(':'), 0, 0);
    const QString rest = value.section(QLatin1Char(':'), 1);
    if (option == QLatin1String("--kind")) {
        const std::optional<MorphKind> kind = morphKindOf(name);
        const std::optional<double> held = share(rest);
        // A colon has to be there exactly when the kind is hold: "hold:0.6" passes, "hold" and
        // "morph:0.5" are refused. The unknown kind is tested first, because the other two tests
        // look inside the optional.
        if (!kind || (*kind == MorphKind::Hold) != value.contains(QLatin1Char(':'))
            || (*kind == MorphKind::Hold && !held))
            return usage(QStringLiteral("the kind must be morph, warp-start, warp-end, dissolve "
                                        "or hold:SHARE (0 to 1), not '%1'")
                             .arg(value));
        timing.kind = *kind;
        // For a kind other than hold the rest is empty, so held has no value and the share already
        // in timing stays.
        timing.holdShare = held.value_or(timing.holdShare);
        return std::nullopt;
    }
    // Reached for both --colour-pace and --colour-span: either one separates the colours from the
    // pace of the shape. A span given alone therefore runs at whatever colourPace a fresh
    // MorphTiming holds, and the two options can come in any order without undoing each other.
    timing.colourOwnPace = true;
    if (option == QLatin1String("--colour-span")) {
        const std::optional<double> start = share(name);
        const std::optional<double> end = share(rest);
        // START may equal END, so "0.5:0.5" is accepted; "0.8:0.2" is refused.
        if (!start || !end || *start > *end || value.count(QLatin1Char(':')) != 1)
            return usage(QStringLiteral("the colours' span must be START:END, shares from 0 to 1 "
                                        "with START no later than END, not '%1'")
                             .arg(value));
        timing.colourStart = *start;
        timing.colourEnd = *end;
        return std::nullopt;
    }
    bool ok = false;
    const double k = rest.toDouble(&ok);
    // The numbers are the pace types that PaceSetting takes; 0 stands for an unknown name here and
    // is refused just below, so it does not reach timing.
    const int type = name == QLatin1String("linear") ? 1
        : name == QLatin1String("sine")              ? 2
        : name == QLatin1String("sigmoid")           ? 3
                                                     : 0;
    // The same colon rule as for hold, here for sigmoid: "sigmoid:10" becomes type 3 with
    // parameter 10, while "sigmoid" and "sine:3" are refused. The number is looked at for sigmoid
    // alone.
    if (type == 0 || (type == 3) != value.contains(QLatin1Char(':'))
        || (type == 3 && !(ok && k >= 1 && k <= 99)))
        return usage(QStringLiteral("the colours' pace must be linear, sine or sigmoid:K "
                                    "(K from 1 to 99), not '%1'")
                         .arg(value));
    // Linear and sine keep the sigmoid parameter that was there.
    timing.colourPace = PaceSetting {type, type == 3 ? k : timing.colourPace.sigmoidParameter};
    return std::nullopt;
}

// Works in two passes. The loop reads the words from left to right and checks each value by
// itself; then the combination is checked job by job: face search, mesh fit, movie, series, single
// picture. Each job's block returns once its own rules hold, so the tests further down may assume
// that the earlier jobs were not asked for. A repeated option overwrites its earlier value, while
// file names add up.
std::optional<Failure> parse(const QStringList &arguments, Request &request, Answer &answer)
{
    for (int i = 1; i < arguments.size(); ++i) {
        QString option = arguments.at(i);
        // Answered on the spot: words after --help or --version are not looked at, but a mistake
        // before them has already ended the parse with a usage error.
        if (option == QLatin1String("--help")) {
            answer = Answer::Help;
            return std::nullopt;
        }
        if (option == QLatin1String("--version")) {
            answer = Answer::Version;
            return std::nullopt;
        }
        // The switches without a value are compared whole, before any "=" is split off, so
        // "--return-trip=1" does not match here and ends up refused as an unknown option.
        if (option == QLatin1String("--return-trip")) {
            request.returnTrip = true;
            continue;
        }
        if (option == QLatin1String("--no-loop")) {
            request.noLoop = true;
            continue;
        }
        if (option == QLatin1String("--faces")) {
            request.faces = true;
            continue;
        }
        // What follows a bare "--" is taken as file names, so a picture whose name begins with two
        // dashes can still be given.
        if (option == QLatin1String("--")) {
            request.files += arguments.mid(i + 1);
            break;
        }
        // A word with a single dash, such as "-x", counts as a file name too, since options here
        // begin with two.
        if (!option.startsWith(QLatin1String("--")) || option.size() == 2) {
            request.files << option;
            continue;
        }
        // "--name value" and "--name=value" alike.
        QString value;
        const int equals = option.indexOf(QLatin1Char('='));
        // Cut at the first "=", so "--output=a=b.png" names the file "a=b.png". The option loses
        // its tail here, because the list below and the branches compare the bare name.
        if (equals >= 0) {
            value = option.mid(equals + 1);
            option.truncate(equals);
        }
        // Options that take a value. A new one needs an entry here and a branch of its own below:
        // the last else takes whatever is left to be --output. Looking the name up before fetching
        // the value means that a misspelt last word is reported as unknown, not as lacking a
        // value.
        const QStringList known {
            "--direction",  "--step",        "--of",         "--alfa",        "--output",
            "--series",     "--avi",         "--fps",        "--movie",       "--pictures",
            "--size",       "--quality",     "--fit-mesh",   "--pairs",       "--fit",
            "--hold-start", "--hold-end",    "--find-faces", "--render",      "--threads",
            "--shape-alfa", "--colour-alfa", "--kind",       "--colour-pace", "--colour-span"};
        if (!known.contains(option))
            return usage(QStringLiteral("unknown option '%1'").arg(option));
        if (equals < 0) {
            if (i + 1 >= arguments.size())
                return usage(QStringLiteral("option '%1' needs a value").arg(option));
            // The next word is taken as the value whatever it looks like, so "--alfa -1" reaches
            // the range check, and in "--step --help" the word "--help" is read as a bad step
            // number. The increment keeps the loop from seeing that word again.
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
        } else if (option == QLatin1String("--shape-alfa")
                   || option == QLatin1String("--colour-alfa")) {
            const double weight = value.toDouble(&ok);
            if (!ok || !(weight >= 0 && weight <= 1))
                return usage(
                    QStringLiteral("the weight must be a number from 0 to 1, not '%1'").arg(value));
            (option == QLatin1String("--shape-alfa") ? request.shapeAlfa : request.colourAlfa)
                = weight;
        } else if (option == QLatin1String("--kind") || option == QLatin1String("--colour-pace")
                   || option == QLatin1String("--colour-span")) {
            if (auto failure = parseTiming(option, value, request.timing))
                return failure;
            request.timed = true;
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
            // The assignment is the test: an unknown name gives an empty optional, which counts as
            // false.
            if (!(request.movieSize = movieSizeOf(value)))
                return usage(QStringLiteral("the size must be original, 1080p, 720p or 480p, "
                                            "not '%1'")
                                 .arg(value));
        } else if (option == QLatin1String("--quality")) {
            if (!(request.quality = movieQualityOf(value)))
                return usage(QStringLiteral("the quality must be high, balanced or small, not "
                                            "'%1'")
                                 .arg(value));
        } else if (option == QLatin1String("--hold-start")
                   || option == QLatin1String("--hold-end")) {
            const double seconds = value.toDouble(&ok);
            if (!ok || !(seconds >= 0 && seconds <= maxHoldSeconds))
                return usage(QStringLiteral("a hold lasts 0 to %1 seconds, not '%2'")
                                 .arg(maxHoldSeconds)
                                 .arg(value));
            (option == QLatin1String("--hold-start") ? request.holdStart : request.holdEnd)
                = seconds;
        } else if (option == QLatin1String("--render")) {
            if (value != QLatin1String("exact") && value != QLatin1String("smooth"))
                return usage(
                    QStringLiteral("the rendering must be exact or smooth, not '%1'").arg(value));
            request.rendering
                = value == QLatin1String("exact") ? MorphRendering::Exact : MorphRendering::Smooth;
        } else if (option == QLatin1String("--threads")) {
            const int threads = value.toInt(&ok);
            if (!ok || threads < 1 || threads > 256)
                return usage(
                    QStringLiteral("the threads must be a whole number from 1 to 256, not '%1'")
                        .arg(value));
            // Handed to the worker pool's limit at once and not kept in the Request, so it is in
            // force before any job starts.
            setMorphThreadLimit(threads);
        } else if (option == QLatin1String("--avi")) {
            request.avi = value;
        } else if (option == QLatin1String("--fit-mesh")) {
            if (!value.endsWith(QLatin1String(".msh"), Qt::CaseInsensitive))
                return usage(
                    QStringLiteral("the mesh's name must end in .msh, not '%1'").arg(value));
            request.fitMesh = value;
        } else if (option == QLatin1String("--pairs")) {
            request.pairs = value;
        } else if (option == QLatin1String("--find-faces")) {
            request.findFaces = value;
        } else if (option == QLatin1String("--fit")) {
            // "align" is not a PictureFit, because it needs the faces found first, so it gets a
            // flag of its own and leaves fit empty.
            request.alignFaces = value == QLatin1String("align");
            request.fit = request.alignFaces ? std::nullopt : pictureFitNamed(value);
            // PictureFit does have a None, which a project may carry for a picture, but on the
            // command line "none" is refused by name: leaving --fit out says the same.
            if (value == QLatin1String("none") || (!request.fit && !request.alignFaces))
                return usage(
                    QStringLiteral("the fit must be crop, pad or align, not '%1'").arg(value));
        } else {
            if (!outputFormat(value))
                return usage(QStringLiteral("the picture's name must end in .bmp, .png, .jpg or "
                                            ".jpeg, not '%1'")
                                 .arg(value));
            request.output = value;
        }
    }
    // Stands first because it is the one job with exactly two files and no mesh; the file-count
    // tests further down would refuse it.
    if (!request.findFaces.isEmpty()) {
        if (!request.fitMesh.isEmpty() || request.faces || !request.pairs.isEmpty()
            || request.series || request.alfa || request.step || request.of
            || !request.output.isEmpty() || !request.avi.isEmpty() || !request.movie.isEmpty()
            || request.pictures || request.fps || request.returnTrip || request.noLoop
            || request.holdStart || request.holdEnd || request.rendering || weighed(request))
            return usage(QStringLiteral("--find-faces writes pairs: it takes only --fit"));
        if (request.files.size() != 2)
            return usage(QStringLiteral("give the source picture and the destination picture"));
        return std::nullopt;
    }
    // Tested before the mesh fit returns, so one test covers the movie, the series and the single
    // picture alike. --pairs gets the same treatment just after that block.
    if (request.faces && request.fitMesh.isEmpty())
        return usage(QStringLiteral("--faces belongs to --fit-mesh"));
    if (!request.fitMesh.isEmpty()) {
        if (request.series || request.alfa || request.step || request.of
            || !request.output.isEmpty() || !request.avi.isEmpty() || !request.movie.isEmpty()
            || request.pictures || request.fps || request.returnTrip || request.noLoop
            || request.holdStart || request.holdEnd || request.rendering || weighed(request))
            return usage(QStringLiteral(
                "--fit-mesh writes a mesh: it takes only --pairs, --faces and --fit"));
        if (!givesInputs(request))
            return usage(QStringLiteral("give the source picture, the destination picture and "
                                        "the mesh file, or a project"));
        return std::nullopt;
    }
    if (!request.pairs.isEmpty())
        return usage(QStringLiteral("--pairs belongs to --fit-mesh"));
    if ((request.shapeAlfa || request.colourAlfa)
        && (!request.movie.isEmpty() || request.series || request.alfa || request.step || request.of
            || request.timed))
        return usage(QStringLiteral("--shape-alfa and --colour-alfa give one picture's weights "
                                    "themselves: they take no --alfa, --step, --of, --series, "
                                    "--movie, --kind or --colour-pace"));
    // The two negations turn the optionals into true or false, so this holds when exactly one
    // weight was given: with --shape-alfa alone it compares false with true.
    if (!request.shapeAlfa != !request.colourAlfa)
        return usage(QStringLiteral("give both --shape-alfa and --colour-alfa"));
    if (!request.movie.isEmpty()) {
        if (request.series || request.alfa || request.step || request.of
            || !request.output.isEmpty() || !request.avi.isEmpty())
            return usage(QStringLiteral("--movie computes its own pictures: it takes no --series, "
                                        "--avi, --step, --of, --alfa or --output"));
        if (!givesInputs(request))
            return usage(QStringLiteral("give the source picture, the destination picture and "
                                        "the mesh file, or a project"));
        // The 25 standing in for a missing --fps is the default renderMovie uses. The two have to
        // stay equal, or this would test another rate than the one the GIF gets.
        if (movieFormatOf(request.movie) == MovieFormat::Gif
            && request.fps.value_or(25) > maxGifFps)
            return usage(QStringLiteral("a GIF plays at most %1 pictures a second").arg(maxGifFps));
        return std::nullopt;
    }
    // From here on there is no movie, so options that shape one are mistakes and not something to
    // ignore silently.
    if (request.pictures || request.noLoop)
        return usage(QStringLiteral("--pictures and --no-loop belong to --movie"));
    if (request.movieSize || request.quality || request.holdStart || request.holdEnd)
        return usage(
            QStringLiteral("--size, --quality, --hold-start and --hold-end belong to --movie"));
    if (request.series) {
        if (request.alfa || request.step || request.of || !request.output.isEmpty())
            return usage(QStringLiteral("--series writes its own pictures: it takes no --step, "
                                        "--of, --alfa or --output"));
        // A frame rate and a way back mean something only once a movie is made from the series:
        // "--series 10 --fps 5" is refused, and the same with --avi passes.
        if (request.avi.isEmpty() && (request.fps || request.returnTrip))
            return usage(QStringLiteral("--fps and --return-trip belong to --avi"));
        if (!givesInputs(request))
            return usage(QStringLiteral("give the source picture, the destination picture and "
                                        "the mesh file, or a project"));
        return std::nullopt;
    }
    if (!request.avi.isEmpty() || request.fps || request.returnTrip)
        return usage(QStringLiteral("--avi, --fps and --return-trip need --series"));
    if (request.alfa && (request.step || request.of))
        return usage(QStringLiteral("give either --step and --of or --alfa, not both"));
    if (!request.alfa && !request.shapeAlfa && !(request.step && request.of))
        return usage(QStringLiteral("give --step and --of, --alfa, --series, --movie or "
                                    "--fit-mesh"));
    // Reading of without a test relies on the checks above: a step given here means there is
    // neither --alfa nor --shape-alfa, and then both step and of are required. Step 10 of 10 is
    // the last one allowed, step 11 of 10 is refused.
    if (request.step && *request.step > *request.of)
        return usage(
            QStringLiteral("step %1 lies beyond the %2 steps").arg(*request.step).arg(*request.of));
    if (request.output.isEmpty())
        return usage(QStringLiteral("give the picture to write with --output"));
    if (!givesInputs(request))
        return usage(QStringLiteral("give the source picture, the destination picture and the "
                                    "mesh file, or a project"));
    return std::nullopt;
}

// Shows a job's progress as one updating line on standard error, when that is a terminal.
class TerminalProgress : public StepProgress
{
public:
    // Whether standard error is a terminal is decided once, here. When it goes to a file or a pipe
    // nothing is drawn, but wasAborted() still answers, so an interruption works the same either
    // way.
    explicit TerminalProgress(const char *label)
        : label(label)
        , shown(isatty(fileno(stderr)))
    { }
    // Ends the updating line, so that the next message or the next job's progress starts on a line
    // of its own. Without a begin() that gave steps there is no line to end.
    ~TerminalProgress() override
    {
        if (shown && total > 0)
            std::fputc('\n', stderr);
    }
    void begin(int steps) override { total = steps; }
    // The carriage return goes back to the start of the line without a line feed, so "writing the
    // series 3/50" is written over by "writing the series 4/50".
    void setValue(int value) override
    {
        if (shown && total > 0)
            std::fprintf(stderr, "\r%s %d/%d", label, value, total);
    }
    // SIGINT and SIGTERM stop the job as an Abort button would.
    bool wasAborted() override { return interruption() != 0; }

private:
    // The pointer is kept, not the text, so the label has to outlive the object; the callers pass
    // string literals.
    const char *label;
    bool shown;
    int total = 0;
};

// The largest face of each picture, or why there is none.
std::optional<Failure> largestFaces(const Request &request, const MorphInput &input,
                                    FoundFace faces[2])
{
    QString problem;
    // Both pictures are searched in one call. A text in problem means that the search itself could
    // not be done, which is kept apart from a search that ran and found no face.
    const std::array<FaceSearch, 2> found
        = findFacesInPair(input.srcImage, input.dstImage, &problem);
    if (!problem.isEmpty())
        return Failure {1, problem};
    // Index 0 is the source and 1 the destination, in the results, in faces and in request.files
    // alike. When the second picture has no face, faces[0] is already filled, so callers use the
    // array only after success.
    for (int i = 0; i < 2; ++i) {
        const FaceSearch &search = found[i];
        if (!search.largest)
            return Failure {1, QStringLiteral("No face was found in %1").arg(request.files.at(i))};
        // More than one face is worth a note but is no failure: the run goes on with the largest.
        if (search.count > 1)
            say(QStringLiteral("%1 faces were found in %2: the largest is used")
                    .arg(search.count)
                    .arg(request.files.at(i)));
        faces[i] = *search.largest;
    }
    return std::nullopt;
}

// The pictures of a project, fitted as it says, and its meshes.
std::optional<Failure> loadProject(const Request &request, MorphInput &input, MeshFile &mesh)
{
    // Needs request.project, which render sets before it calls load.
    const Project &project = *request.project;
    // One pass for each picture, source first. The tuples hold pointers, so the loaded and fitted
    // picture is written straight into input.
    for (const auto &[name, picture, fit, alignment] :
         {std::tuple {&project.srcPath, &input.srcImage, project.srcFit, &project.srcAlignment},
          std::tuple {&project.dstPath, &input.dstImage, project.dstFit, &project.dstAlignment}}) {
        QSize size;
        const PictureLoad loaded = loadPictureChecked(*name, *picture, &size);
        if (loaded != PictureLoad::Loaded)
            return Failure {1, QStringLiteral("%1 %2").arg(*name, pictureProblem(loaded, size))};
        // The project's mesh points are laid out for project.size, so a picture that is not to be
        // fitted must have exactly that size. For a 640 x 480 project an 800 x 600 picture with
        // fit None is refused, while one with a crop goes on to fitPicture and is brought to 640 x
        // 480.
        if (fit == PictureFit::None && picture->size() != project.size)
            return Failure {1,
                            QStringLiteral("%1 is %2 x %3, the project %4 was made for %5 x %6")
                                .arg(*name)
                                .arg(picture->width())
                                .arg(picture->height())
                                .arg(request.files.at(2))
                                .arg(project.size.width())
                                .arg(project.size.height())};
        *picture = fitPicture(*picture, project.size, fit, *alignment);
    }
    // No lines either way is how a project without a mesh shows itself, and each job that can take
    // a project needs one.
    if (project.mesh.v == 0 && project.mesh.h == 0)
        return Failure {1, QStringLiteral("%1 holds no mesh").arg(request.files.at(2))};
    // Dressed as a mesh file that has been read, so the jobs need not know whether a project or
    // three files were given.
    mesh = MeshFile {project.size.width(), project.size.height(), project.mesh};
    return std::nullopt;
}

// On success both pictures have the same size, and the mesh is filled whenever a third file was
// named. Cheap refusals come before costly work: kind of file, then headers, then decoding,
// fitting and the mesh. The first test keeps the run from opening something like a FIFO, where a
// read could wait without end; a name that does not exist passes it and is left to the picture and
// mesh readers to report.
std::optional<Failure> load(const Request &request, MorphInput &input, MeshFile &mesh)
{
    if (request.project)
        return loadProject(request, input, mesh);
    // Every file given, the mesh too where there is one (--find-faces takes none).
    for (const QString &name : request.files)
        if (QFileInfo::exists(name) && !isRegularFile(name))
            return Failure {1, QStringLiteral("%1 is not a regular file").arg(name)};
    const QString &sourceName = request.files.at(0);
    const QString &destinationName = request.files.at(1);

    // Both headers first: a pair of different sizes is refused before either is decoded.
    QSize sizes[2];
    const QString *names[2] {&sourceName, &destinationName};
    for (int i = 0; i < 2; ++i) {
        const PictureLoad check = checkPicture(*names[i], sizes[i]);
        if (check != PictureLoad::Loaded)
            return Failure {
                1, QStringLiteral("%1 %2").arg(*names[i], pictureProblem(check, sizes[i]))};
    }
    // Used twice: on the sizes the headers give, and again on the pictures as decoded and fitted.
    // Source comes first in both calls, though the message names the destination first.
    const auto differentSizes = [&](QSize source, QSize destination) {
        return Failure {1,
                        QStringLiteral("%1 is %2 x %3, the source picture %4 x %5 (--fit crop, "
                                       "--fit pad or --fit align brings it to the source's "
                                       "size)")
                            .arg(destinationName)
                            .arg(destination.width())
                            .arg(destination.height())
                            .arg(source.width())
                            .arg(source.height())};
    };
    // A destination fitted to the source may have any size of its own.
    if (!request.fit && !request.alignFaces && sizes[0].isValid() && sizes[1].isValid()
        && sizes[0] != sizes[1])
        return differentSizes(sizes[0], sizes[1]);

    for (const auto &[name, picture] : {std::pair {&sourceName, &input.srcImage},
                                        std::pair {&destinationName, &input.dstImage}}) {
        QSize size;
        const PictureLoad loaded = loadPictureChecked(*name, *picture, &size);
        if (loaded != PictureLoad::Loaded)
            return Failure {1, QStringLiteral("%1 %2").arg(*name, pictureProblem(loaded, size))};
    }
    // Fitted in memory as the program fits a picture of another size when it is opened.
    if (request.fit)
        input.dstImage = fitPicture(input.dstImage, input.srcImage.size(), *request.fit);
    // Comes after decoding because the faces are looked for in the pixels. The destination's face
    // goes first into faceAlignment, as it is the destination that moves onto the source's face;
    // swapped, the picture would be moved the opposite way.
    if (request.alignFaces) {
        FoundFace faces[2];
        if (auto failure = largestFaces(request, input, faces))
            return failure;
        input.dstImage = alignPicture(input.dstImage, input.srcImage.size(),
                                      faceAlignment(faces[1], faces[0]));
    }
    // Compared again because the header test is passed over with --fit and when a header gave no
    // valid size. The morph and the mesh depend on both pictures having this size.
    const QSize size = input.srcImage.size();
    if (input.dstImage.size() != size)
        return differentSizes(size, input.dstImage.size());
    if (request.files.size() < 3)
        return std::nullopt;
    // The reader and the checks of "Load mesh".
    const QString &meshName = request.files.at(2);
    QString problem;
    if (!readMeshFile(meshName, size, mesh, &problem))
        return Failure {1, QStringLiteral("%1 %2").arg(meshName, problem)};
    return std::nullopt;
}

// The files the request reads: the two pictures, the mesh, and the logo a series stamps in.
QList<InputFile> inputsOf(const Request &request)
{
    // The role is the wording used when an output would replace the file. For a project the first
    // two names are its pictures and the third is the project itself, so all three are guarded.
    QList<InputFile> inputs {{QStringLiteral("source picture"), request.files.at(0)},
                             {QStringLiteral("destination picture"), request.files.at(1)}};
    if (request.files.size() > 2)
        inputs << InputFile {QStringLiteral("mesh file"), request.files.at(2)};
    // The logo is an input only where pictures are made for a series or a movie, and only when the
    // settings name one.
    if (request.series || !request.movie.isEmpty()) {
        const QString logo = seriesLogoFile();
        if (!logo.isEmpty())
            inputs << InputFile {QStringLiteral("logo of settings.cfg"), logo};
    }
    return inputs;
}

// Pictures are numbered from 0, so a series of 5 ends at 4. The way back adds mirrored copies of
// all but the turning picture, four more here, ending at 2 * 5 - 2 = 8. Call it only when --series
// was given.
int lastSeriesNumber(const Request &request)
{
    return request.returnTrip ? 2 * *request.series - 2 : *request.series - 1;
}

// Status 2, since the names on the command line are at fault and not the files. A typical message
// reads "--output a.png would replace the source picture a.png".
Failure overwrite(const QString &option, const Overwrite &found)
{
    return Failure {2,
                    QStringLiteral("%1 %2 would replace the %3 %4")
                        .arg(option, found.output, found.input.role, found.input.path)};
}

// No output may replace an input, however it is spelled: refused before anything is read.
// The series names depend on the mesh's line counts, so a series is checked once the mesh is
// read.
std::optional<Failure> checkOutputs(const Request &request)
{
    // For a project this needs the picture names already put into request.files; render does that
    // first.
    const QList<InputFile> inputs = inputsOf(request);
    // A device, a FIFO or a link to one is never written through, nor renamed over.
    for (const auto &[option, name] :
         {std::pair {"--output", request.output}, std::pair {"--fit-mesh", request.fitMesh},
          std::pair {"--avi", request.avi},
          std::pair {"--movie",
                     movieFormatOf(request.movie) == MovieFormat::PngSeries ? QString()
                                                                            : request.movie}}) {
        // Status 1, unlike the overwrite refusals with 2: here the trouble is what the name leads
        // to. A movie as numbered PNG pictures goes in as an empty name, because the name then
        // stands for a folder and not for a file to write.
        if (const std::optional<QString> node = outputNodeProblem(name))
            return Failure {1, QStringLiteral("%1 %2 %3").arg(QLatin1String(option), name, *node)};
    }
    const auto check = [&](const QString &option, const QStringList &outputs) {
        const std::optional<Overwrite> found = findOverwrite(outputs, inputs);
        return found ? std::optional<Failure>(overwrite(option, *found)) : std::nullopt;
    };
    // parse lets a request have one job, so the first output found is the one to check and the
    // function can return at once.
    if (!request.output.isEmpty())
        return check(QStringLiteral("--output"), {request.output});
    if (!request.findFaces.isEmpty())
        return check(QStringLiteral("--find-faces"), {request.findFaces});
    // The pairs file is read by this job alone, so it joins the guarded inputs here and not in
    // inputsOf.
    if (!request.fitMesh.isEmpty()) {
        QList<InputFile> withPairs = inputs;
        if (!request.pairs.isEmpty())
            withPairs << InputFile {QStringLiteral("pairs file"), request.pairs};
        const std::optional<Overwrite> found = findOverwrite({request.fitMesh}, withPairs);
        return found ? std::optional<Failure>(overwrite(QStringLiteral("--fit-mesh"), *found))
                     : std::nullopt;
    }
    if (!request.movie.isEmpty())
        return check(QStringLiteral("--movie"),
                     {movieFormatOf(request.movie) == MovieFormat::PngSeries
                          ? pngSeriesFolder(request.movie)
                          : request.movie});
    // A first look at the AVI against the files named so far, before any work. checkSeries looks
    // again once the names of the series' pictures are known.
    if (!request.avi.isEmpty())
        return check(QStringLiteral("--avi"), {request.avi});
    return std::nullopt;
}

// Has to run after the mesh is loaded and before the first picture is written: the names come from
// the finished job, and a refusal must leave the disk as it was.
std::optional<Failure> checkSeries(const Request &request, const SeriesNames &names)
{
    QList<InputFile> inputs = inputsOf(request);
    // The list runs to the last mirrored number on a return trip, so copies made later are checked
    // now as well.
    const QStringList pictures = seriesFiles(names, lastSeriesNumber(request));
    if (const auto found = findOverwrite(QStringList {names.folder} + pictures, inputs))
        return overwrite(QStringLiteral("--series"), *found);
    // The movie is made from the series' pictures, and must not replace one either.
    if (!request.avi.isEmpty()) {
        for (const QString &picture : pictures)
            inputs << InputFile {QStringLiteral("picture of the series"), picture};
        if (const auto found = findOverwrite({request.avi}, inputs))
            return overwrite(QStringLiteral("--avi"), *found);
    }
    return std::nullopt;
}

// Call it once interruption() is non-zero, as the signal gives both the status and the name.
// SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143. The text passed in says what became of
// the output.
Failure interrupted(const QString &what)
{
    const int signal = interruption();
    return Failure {
        128 + signal,
        QStringLiteral("interrupted by %1; %2")
            .arg(signal == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGINT"), what)};
}

// The pictures, meshes and direction a series or a movie is made from.
MorphSeriesSource seriesSource(const Request &request, const MorphInput &input,
                               const MeshFile &mesh)
{
    // Filled by position, and names, pictures and meshes each come as a source and a destination
    // of one type, so a swapped pair would still compile. Source stays first even for dst-to-src:
    // the direction travels as the last value and is not applied here.
    return {request.files.at(0), request.files.at(1), input.srcImage,
            input.dstImage,      mesh.pair.src,       mesh.pair.dst,
            mesh.pair.v,         mesh.pair.h,         request.srcToDst};
}

// Writes the series, then mirrors it for a return trip, then makes the AVI from the files on disk,
// each step relying on the one before. The trail is made after the overwrite check and before the
// first write, as it has to tell pictures that were there from those this run adds.
std::optional<Failure> renderSeries(const Request &request, const MorphInput &input,
                                    const MeshFile &mesh)
{
    const SeriesJob job = morphSeriesJob(
        seriesSource(request, input, mesh), *request.series, seriesBuffers,
        {request.rendering.value_or(MorphRendering::Exact), QSize(), request.timing});
    if (auto failure = checkSeries(request, job.names))
        return failure;
    // An interrupted run takes away what it added; pictures that were there before stay.
    const SeriesTrail trail(job.names, lastSeriesNumber(request));
    // The one way out for an interruption at any of the three steps. A failed write does not come
    // through here, so it does not call removeAdded().
    const auto stop = [&] {
        trail.removeAdded();
        return interrupted(QStringLiteral("the series %1 was not kept").arg(job.names.folder));
    };
    FileProblem problem;
    {
        // The block ends the progress line before the next one begins.
        TerminalProgress progress("writing the series");
        // Written and Aborted leave the switch alike; the interruption() test after the block
        // tells them apart, and so also catches a signal that came after the last picture was
        // written.
        switch (writeWholeSeries(job, progress, &problem)) {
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
    if (interruption())
        return stop();
    if (request.avi.isEmpty())
        return std::nullopt;

    // Copying waits until the forward pictures are complete, since the copies are made from them.
    // With --series 5 the numbers 5 to 8 are added.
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
        if (interruption())
            return stop();
    }
    TerminalProgress progress("writing the movie");
    QString status;
    // Any result but 0 is a failure, and only then is a signal asked about: if the AVI was
    // finished when the signal came, the run counts as done and the series is kept. The frame rate
    // defaults to 10 here, against 25 for --movie.
    if (writeSeriesMovie(job.names, lastSeriesNumber(request), request.avi,
                         request.fps.value_or(10), &progress, &status, false)
        != 0) {
        if (interruption())
            return stop();
        return Failure {1, QStringLiteral("%1 was not written: %2").arg(request.avi, status)};
    }
    return std::nullopt;
}

// Fills in the movie's defaults and leaves all the work to exportMovie. The usage text states the
// same defaults, so both need changing together. With none of them overridden, 50 pictures at 25 a
// second last about two seconds.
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
    movie.holdStart = request.holdStart.value_or(0);
    movie.holdEnd = request.holdEnd.value_or(0);
    movie.rendering = request.rendering.value_or(MorphRendering::Smooth);
    movie.timing = request.timing;
    movie.file = request.movie;
    TerminalProgress progress("writing the movie");
    QString problem;
    // There is no default case, so a compiler can warn when a new MovieResult is not handled.
    // Failed leaves the switch for the message below it.
    switch (exportMovie(movie, progress, &problem)) {
    case MovieResult::Written:
        return std::nullopt;
    case MovieResult::Aborted:
        return interrupted(QStringLiteral("%1 was not written").arg(request.movie));
    case MovieResult::Failed:
        break;
    }
    return Failure {1, QStringLiteral("%1 was not written: %2").arg(request.movie, problem)};
}

// Takes the mesh by value: the fit replaces the destination mesh in this copy, and the caller's
// stays as loaded. Matching points lead when --pairs or --faces was given; otherwise the motion
// between the pictures does.
std::optional<Failure> fitMesh(const Request &request, const MorphInput &input, MeshFile mesh)
{
    const QSize size = input.srcImage.size();
    MeshPair &pair = mesh.pair;
    MeshFit fit;
    if (!request.pairs.isEmpty() || request.faces) {
        // Points from the file and from the faces gather in one list, so both options together
        // give a single fit to all of them. A project's own pairs take part in the motion fit
        // below, not in this one.
        FeaturePairs pairs;
        QString problem;
        if (!request.pairs.isEmpty() && !readPairsFile(request.pairs, size, pairs, &problem))
            return Failure {1, problem};
        if (request.faces) {
            FoundFace faces[2];
            if (auto failure = largestFaces(request, input, faces))
                return failure;
            pairs += facePairs(faces[0], faces[1], size);
        }
        fit = fitToPairs(pair.src, pair.dst, pairs, pair.v, pair.h, size);
    } else {
        const MotionField motion = MotionField::between(input.srcImage, input.dstImage);
        // Asked before isEmpty(), so a field for which both hold gets the message that says the
        // motion could not be followed. Both cases return before the output file is touched.
        if (motion.isUnmatched())
            return Failure {1,
                            QStringLiteral("the pictures' motion could not be followed for "
                                           "most of %1 and %2: %3 was not written")
                                .arg(request.files.at(0), request.files.at(1), request.fitMesh)};
        if (motion.isEmpty())
            return Failure {1,
                            QStringLiteral("the motion between %1 and %2 could not be computed")
                                .arg(request.files.at(0), request.files.at(1))};
        // A project's pairs win near themselves, as in the window.
        fit = fitToMotion(
            pair.src, pair.dst, [&](const QPointF &p) { return motion.at(p); }, pair.pairs, pair.v,
            pair.h, size);
    }
    // Only the destination mesh changes; the source mesh is written out as it was read.
    pair.dst = fit.mesh;
    QString reason;
    if (!writeMeshFile(request.fitMesh, mesh, &reason))
        return Failure {1, QStringLiteral("%1 cannot be written: %2").arg(request.fitMesh, reason)};
    // Said after the file has been written, and the run still succeeds: holding points back is
    // part of the fit, not a fault in it.
    if (fit.heldBack > 0)
        say(QStringLiteral("%1 points were held back to keep the mesh free of folds")
                .arg(fit.heldBack));
    return std::nullopt;
}

// The landmarks of both faces as pairs, one a line, as --pairs reads them.
std::optional<Failure> writeFacePairs(const Request &request, const MorphInput &input)
{
    // Both faces have to be found before the output is touched, so a picture without a face leaves
    // an existing pairs file as it was.
    FoundFace faces[2];
    if (auto failure = largestFaces(request, input, faces))
        return failure;
    QByteArray text = QByteArrayLiteral("# source x, source y, destination x, destination y\n");
    // Pixel coordinates with two decimals, as in "120.50 88.25 131.00 90.75". QString::arg writes
    // a decimal point whatever the locale, so the file reads the same on another machine. This
    // relies on facePairs giving both ends of each pair.
    for (const FeaturePair &pair : facePairs(faces[0], faces[1], input.srcImage.size()))
        text += QStringLiteral("%1 %2 %3 %4\n")
                    .arg(pair.src->x(), 0, 'f', 2)
                    .arg(pair.src->y(), 0, 'f', 2)
                    .arg(pair.dst->x(), 0, 'f', 2)
                    .arg(pair.dst->y(), 0, 'f', 2)
                    .toLatin1();
    QString reason;
    if (!replaceFile(request.findFaces, text, &reason))
        return Failure {1,
                        QStringLiteral("%1 cannot be written: %2").arg(request.findFaces, reason)};
    return std::nullopt;
}

// Takes the request by value because a project rewrites it. The order matters: the project
// supplies the names, the names allow the output check, and only then are pictures loaded and the
// job chosen.
std::optional<Failure> render(Request request)
{
    if (namesProject(request.files)) {
        if (request.fit || request.alignFaces)
            return usage(QStringLiteral("a project keeps its own fits: it takes no --fit"));
        Project project;
        QString problem;
        if (!readProject(request.files.at(0), project, &problem))
            return Failure {1, problem};
        // From here a project looks like three files given by hand: its two pictures and, in the
        // place of the mesh, its own name. The output check below needs these names to guard the
        // project's pictures.
        request.files = QStringList {project.srcPath, project.dstPath, request.files.at(0)};
        request.project = project;
    }
    if (auto failure = checkOutputs(request))
        return failure;
    MorphInput input;
    MeshFile mesh;
    if (auto failure = load(request, input, mesh))
        return failure;
    // Must come before the other jobs: with two files there is no mesh, and request.files.at(2)
    // does not exist.
    if (!request.findFaces.isEmpty())
        return writeFacePairs(request, input);
    if (!request.fitMesh.isEmpty())
        return fitMesh(request, input, mesh);
    if (!request.movie.isEmpty())
        return renderMovie(request, input, mesh);
    if (request.series)
        return renderSeries(request, input, mesh);
    // What is left is the single picture. Its weights come from one of three places: --shape-alfa
    // and --colour-alfa as they stand, --alfa as a share of 1, or a step out of N at the pace of
    // the settings. So "--alfa 0.25" and "--step 3 --of 12" stand for the same share of the morph,
    // and differ once the pace in the settings is not linear.
    const QString &meshName = request.files.at(2);

    // A fresh engine starts from alfa 0, which a pace of no known kind leaves as it is. --alfa
    // is the share of the morph along a linear pace.
    const MorphWeights weights = request.shapeAlfa
        ? MorphWeights {*request.shapeAlfa, *request.colourAlfa}
        : request.alfa
        ? timedWeights(PaceSetting(), request.timing, *request.alfa, 1, MorphWeights())
        : timedWeights(readPace(), request.timing, *request.step, *request.of, MorphWeights());
    // load has filled in the two pictures; this builds the whole input from them, the meshes and
    // the direction, and replaces the old one.
    input = pairMorphInput(input.srcImage, input.dstImage, mesh.pair.src, mesh.pair.dst,
                           mesh.pair.v, mesh.pair.h,
                           request.srcToDst ? MorphDirection::SrcToDst : MorphDirection::DstToSrc);
    // Has to follow the line above, which replaces input as a whole: a kind and weights set
    // earlier would be lost.
    timeInput(input, request.timing.kind, weights);

    QImage picture;
    MeshPoints intermediate;
    // A request without --render compares unequal to Smooth, so the exact engine is the default
    // here. Either engine answers false for an input it cannot morph, and the reason is then asked
    // of the input.
    if (request.rendering == MorphRendering::Smooth ? !smoothMorphPicture(input, picture)
                                                    : !morphPicture(input, picture, intermediate))
        return Failure {1, QStringLiteral("%1: %2").arg(meshName, morphInputProblem(input))};

    // The last look at the signals. Nothing has been written yet, so there is nothing to take
    // away.
    if (interruption())
        return interrupted(QStringLiteral("%1 was not written").arg(request.output));
    // Encoded in memory first, so a picture that cannot be encoded leaves an existing output file
    // untouched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, outputFormat(request.output)))
        return Failure {1,
                        QStringLiteral("%1 cannot be written: the picture cannot be encoded")
                            .arg(request.output)};
    QString reason;
    if (!replaceFile(request.output, bytes, &reason))
        return Failure {1, QStringLiteral("%1 cannot be written: %2").arg(request.output, reason)};
    return std::nullopt;
}

// The tool's own lines are its errors: the libraries' warnings and notes (a PNG's colour profile
// that libpng finds wrong) are not for its standard error.
void keepLibraryNotesQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Debug, info and warning messages are dropped, critical and fatal ones are printed in the
    // form that say() uses. Qt still ends the program after a fatal message, once this handler has
    // returned.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "velant-render: %s\n", qPrintable(message));
}

} // namespace

// Exit status 0 means that the job was done or that help or the version was shown; any other
// status comes from the Failure that stopped the run.
int main(int argc, char *argv[])
{
    // In place before anything is made, however early a signal comes.
    catchInterruptions();
    // Installed before the application object, so that messages from its construction are filtered
    // too.
    qInstallMessageHandler(keepLibraryNotesQuiet);
    QCoreApplication app(argc, argv);
    Request request;
    Answer answer = Answer::None;
    // QCoreApplication::arguments() needs the application object to exist, which is why the
    // parsing waits for it.
    std::optional<Failure> failure = parse(QCoreApplication::arguments(), request, answer);
    // Asked before the failure is looked at: where parse sets an answer it returns no failure, and
    // the request may be half filled.
    if (answer == Answer::Help) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (answer == Answer::Version) {
        std::puts("velant-render " VELANT_VERSION);
        return 0;
    }
    QString threadsProblem;
    // The comma calls environmentThreads() for the problem it may report and drops its result,
    // then tests the text. It is asked only after a clean parse, so a mistake on the command line
    // is the one reported; a bad value in the environment ends the run with status 2 before any
    // file is read.
    if (!failure && (environmentThreads(&threadsProblem), !threadsProblem.isEmpty()))
        failure = Failure {2, threadsProblem};
    if (!failure)
        failure = render(request);
    if (failure) {
        say(failure->message);
        return failure->status;
    }
    return 0;
}
