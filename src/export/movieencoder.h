#pragma once

#include <QImage>
#include <QList>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QVector>

#include <memory>

// The video formats written through FFmpeg's libraries; none of their headers leaks out of here.
enum class VideoCodec { H264, VP9, Gif };

// How much of the pictures the lossy codecs keep, from nearly all to a small file.
enum class VideoQuality { High, Balanced, Small };

// Writes pictures of one size into one movie file, in order. Any failure leaves the reason in
// `problem()`, worded by the library; the file is then incomplete and the caller removes it.
class MovieEncoder
{
public:
    MovieEncoder();
    ~MovieEncoder();
    MovieEncoder(const MovieEncoder &) = delete;
    MovieEncoder &operator=(const MovieEncoder &) = delete;

    // `loop` asks a looping format to play on for ever.
    bool open(const QString &path, VideoCodec codec, QSize size, int fps, bool loop,
              VideoQuality quality = VideoQuality::High);
    // A GIF's one palette for all its pictures is chosen from these (a morph's two end
    // pictures, at the movie's size) together with their mean, the colours a dissolve passes
    // through; without them, from the first picture written. Asked before the first picture.
    void setPalettePictures(const QList<QImage> &pictures);
    bool write(const QImage &picture);
    // Drains the encoder and completes the file.
    bool finish();
    QString problem() const { return reason; }

    // The size the movie is coded at: 4:2:0 formats need even sides.
    static QSize codedSize(VideoCodec codec, QSize size);

private:
    struct Library;
    bool fail(const QString &what, int error);
    bool drain(bool flushing);
    std::unique_ptr<Library> av;
    QString reason;
};

// Pictures reduced to one size by FFmpeg's scaler: area averaging for a reduction to half or
// less, Lanczos for a milder one.
class PictureReducer
{
public:
    PictureReducer(QSize from, QSize to);
    ~PictureReducer();
    PictureReducer(const PictureReducer &) = delete;
    PictureReducer &operator=(const PictureReducer &) = delete;

    // The picture at the size `to`, with 32-bit pixels; a null picture when the scaler cannot
    // be made or the picture has another size than `from`.
    QImage reduce(const QImage &picture);

private:
    struct Library;
    std::unique_ptr<Library> sws;
};

// A palette of at most `colours` colours made for `pictures` by median cut, and a picture mapped
// to it (the nearest colour for each pixel, or with `dither` after an ordered 8 x 8 Bayer dither,
// which keeps a pixel that does not change on the same colour from one picture to the next):
// what one GIF picture is made of.
struct PalettePicture
{
    QVector<QRgb> palette;
    QImage indices; // Format_Indexed8, its colour table the palette
    double rms = 0; // the root mean square distance of the pixels from their (undithered) colour
};
QVector<QRgb> medianCutPalette(const QList<QImage> &pictures, int colours = 256);
PalettePicture mapToPalette(const QImage &picture, const QVector<QRgb> &palette,
                            bool dither = false);
