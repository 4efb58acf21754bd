#pragma once

#include "series/morphseries.h"
#include "series/stepprogress.h"

#include <QSize>
#include <QString>

#include <optional>

// A morph exported as a movie people can share, its pictures straight from the engine.
enum class MovieFormat {
    Mp4, // H.264 in MP4, yuv420p, constant quality
    WebM, // VP9 in WebM
    Gif, // animated GIF, a palette made for each picture
    PngSeries // a folder of numbered PNG pictures
};

// The format a file name asks for by its extension (".mp4", ".webm", ".gif", ".png"), if any.
std::optional<MovieFormat> movieFormatOf(const QString &fileName);

// The size of the movie's pictures: the morph's own, or reduced to fit a frame people share
// and players expect, keeping the aspect, both sides even.
enum class MovieSize {
    Original,
    Fit1080, // within 1920 x 1080
    Fit720, // within 1280 x 720
    Fit480 // within 854 x 480
};

// How much of the pictures an MP4 or WebM movie keeps: nearly all, a balance of detail and
// size, or a small file. GIF and PNG keep what they keep.
enum class MovieQuality { High, Balanced, Small };

// The size of the movie's pictures, for the morph's pictures of `pictures` size. A picture that
// fits already keeps its size.
QSize movieFrameSize(QSize pictures, MovieSize size);

// The names of the sizes and qualities on the command line ("original", "1080p", "720p",
// "480p"; "high", "balanced", "small"), and back.
QString movieSizeName(MovieSize size);
std::optional<MovieSize> movieSizeOf(const QString &name);
QString movieQualityName(MovieQuality quality);
std::optional<MovieQuality> movieQualityOf(const QString &name);

struct MovieRequest
{
    // The pictures, meshes and the direction the movie starts in.
    MorphSeriesSource source;
    // Pictures of one way, the end pictures included: 2 to 1000.
    int pictures = 50;
    int fps = 25; // 1 to 99
    // There and back: the pictures of the way back follow, the turning picture once.
    bool returnTrip = false;
    // Whether a looping format plays on for ever.
    bool loop = true;
    // The pictures are reduced to this size, with a good filter, as they are encoded.
    MovieSize size = MovieSize::Original;
    MovieQuality quality = MovieQuality::High;
    // Seconds the start picture stays where the movie begins, and the end picture where it shows
    // (the end, or the turn of a movie there and back), as repeated frames: 0 to 10 each.
    double holdStart = 0;
    double holdEnd = 0;
    // Smooth: the pictures computed at the movie's size by the smooth rendering, from pictures
    // reduced once with an area filter. Exact: as the snapshots have them, then reduced.
    MorphRendering rendering = MorphRendering::Smooth;
    // The kind of morph and the colours' pace; none: as [timing] in velant.conf says.
    std::optional<MorphTiming> timing;
    // The movie; for a PNG series, "name.png" stands for the folder "name" beside it, holding
    // name-0000.png, name-0001.png, ...
    QString file;
};

// The fastest pace a GIF is exported at.
constexpr int maxGifFps = 50;

// The longest hold of the first or the last picture, in seconds.
constexpr double maxHoldSeconds = 10;

// The morph's picture each frame of the movie shows, in order: 0 is the start picture,
// pictures - 1 the end picture, picture k lies at the pace of k / (pictures - 1). A movie there
// and back shows the end picture once at the turn, a looping one does not show its first
// picture again at the seam; a hold repeats its picture for the seconds asked, at the fps.
QList<int> movieFramePlan(const MovieRequest &request);
int movieFrameCount(const MovieRequest &request);
// The folder a PNG series of `file` is written into, and the path of its picture `k`.
QString pngSeriesFolder(const QString &file);
QString pngSeriesPicture(const QString &file, int k);

enum class MovieResult { Written, Aborted, Failed };

// Computes the pictures at the pace and with the logo of "settings.cfg" and hands them to the
// encoder, which works in a thread of its own behind a short queue, so that memory stays flat
// however long the movie. The movie is made under a temporary name beside the file and renamed only
// when complete: an abort or a failure leaves nothing under the file's name, and an earlier file of
// that name as it was. On failure `problem` says what went wrong, in the words of the library or
// the system.
MovieResult exportMovie(const MovieRequest &request, StepProgress &progress, QString *problem);
