#pragma once

#include "series/morphseries.h"
#include "series/stepprogress.h"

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
    // The movie; for a PNG series, "name.png" stands for the folder "name" beside it, holding
    // name-0000.png, name-0001.png, ...
    QString file;
};

// The fastest pace a GIF is exported at.
constexpr int maxGifFps = 50;

int movieFrameCount(const MovieRequest &request);
// The folder a PNG series of `file` is written into, and the path of its picture `k`.
QString pngSeriesFolder(const QString &file);
QString pngSeriesPicture(const QString &file, int k);

enum class MovieResult { Written, Aborted, Failed };

// Computes the pictures at the pace and with the logo of "settings.cfg", as a snapshot series
// of the same count has them, and hands them to the encoder, which works in a thread of its own
// behind a short queue, so that memory stays flat however long the movie. The movie is made
// under a temporary name beside the file and renamed only when complete: an abort or a failure
// leaves nothing under the file's name, and an earlier file of that name as it was. On failure
// `problem` says what went wrong, in the words of the library or the system.
MovieResult exportMovie(const MovieRequest &request, StepProgress &progress, QString *problem);
