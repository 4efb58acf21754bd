/*
 * Encodes a sequence of equally sized pictures as an H.264, VP9 or GIF movie through FFmpeg, with
 * the palette and scaling work around it. open builds the container and encoder and writes the
 * header, write converts each picture and sends it, and finish empties the encoder and completes
 * the file. They must run in that order and share one Library object, which open makes anew. For a
 * GIF, setPalettePictures belongs between open and the first write, because that write settles the
 * movie's palette. Packets leave the encoder in drain, which write and finish both call.
 */
#include "movieencoder.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// Colours by 5 bits a channel: fine enough to choose a palette, small enough to count.
int binOf(QRgb c)
{
    // Packed as a 15-bit number with red on top: (255, 128, 8) gives 31, 16 and 1, so 31744 + 512
    // + 1 = 32257.
    return (qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | (qBlue(c) >> 3);
}

// The pixels that share one 15-bit colour. The sums keep all 8 bits of each channel, so that a
// palette colour is the true mean of its pixels.
struct Bin
{
    int key;
    quint64 count;
    std::array<quint64, 3> sum;
    int channel(int k) const { return (key >> (10 - 5 * k)) & 31; }
};

// The 8 x 8 Bayer matrix, 0 ... 63.
constexpr std::array<std::array<int, 8>, 8> bayer {{{0, 32, 8, 40, 2, 34, 10, 42},
                                                    {48, 16, 56, 24, 50, 18, 58, 26},
                                                    {12, 44, 4, 36, 14, 46, 6, 38},
                                                    {60, 28, 52, 20, 62, 30, 54, 22},
                                                    {3, 35, 11, 43, 1, 33, 9, 41},
                                                    {51, 19, 59, 27, 49, 17, 57, 25},
                                                    {15, 47, 7, 39, 13, 45, 5, 37},
                                                    {63, 31, 55, 23, 61, 29, 53, 21}}};

// The dither's reach in levels of a channel, from -ditherReach / 2 to nearly +ditherReach / 2:
// enough to break the bands of a smooth gradient, little enough that the pictures stay nearer
// their frames than an error-diffusion dither leaves them (PSNR), and that the pixels that do
// not change keep their colour and compress to nearly nothing.
constexpr int ditherReach = 8;

} // namespace

// The nearest palette colour of each colour by 6 bits a channel, found once and remembered,
// so that a movie's pictures on one palette share the search.
class NearestColour
{
public:
    // One entry for each of the 64 x 64 x 64 cells, -1 until it is searched. The palette needs 1
    // to 256 colours, since map stores the index in a byte.
    explicit NearestColour(const QVector<QRgb> &palette)
        : palette(palette)
        , nearest(size_t(1) << 18, -1)
    { }

    int operator()(int r, int g, int b)
    {
        // Each channel must lie in 0 ... 255, or the index leaves the table. The colour (200, 100,
        // 50) falls in cell 50, 25, 12 and is searched for as (202, 102, 50).
        qint16 &index = nearest[size_t((r >> 2) << 12 | (g >> 2) << 6 | (b >> 2))];
        if (index < 0) {
            // The middle of the 6-bit cell stands for it.
            r = (r & ~3) + 2;
            g = (g & ~3) + 2;
            b = (b & ~3) + 2;
            int best = 0;
            int bestDistance = INT_MAX;
            for (int i = 0; i < palette.size(); ++i) {
                const QRgb p = palette.at(i);
                const int dr = qRed(p) - r, dg = qGreen(p) - g, db = qBlue(p) - b;
                const int d = dr * dr + dg * dg + db * db;
                if (d < bestDistance) {
                    bestDistance = d;
                    best = i;
                }
            }
            index = qint16(best);
        }
        return index;
    }

    // Turns a picture into palette indices and measures how well the palette suits it. The error
    // is taken from the nearest colour without dither, even when dither is asked for, so that rms
    // judges the palette alone.
    PalettePicture map(const QImage &picture, bool dither)
    {
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
        PalettePicture result;
        result.palette = palette;
        result.indices = QImage(rgb.size(), QImage::Format_Indexed8);
        result.indices.setColorTable(palette);
        double squares = 0;
        for (int y = 0; y < rgb.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            uchar *out = result.indices.scanLine(y);
            const auto &row = bayer[size_t(y & 7)];
            quint64 lineSquares = 0;
            for (int x = 0; x < rgb.width(); ++x) {
                const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
                const int plain = (*this)(r, g, b);
                const QRgb p = palette.at(plain);
                const int dr = qRed(p) - r, dg = qGreen(p) - g, db = qBlue(p) - b;
                lineSquares += quint64(dr * dr + dg * dg + db * db);
                if (dither) {
                    // One offset for all three channels makes the pixel lighter or darker. The
                    // matrix's 0 gives 0 - 4 = -4, 32 gives 4 - 4 = 0 and 63 gives 7 - 4 = 3. The
                    // clamp keeps the table index valid near black and white.
                    const int offset = (row[size_t(x & 7)] * ditherReach) / 64 - ditherReach / 2;
                    out[x] = uchar((*this)(std::clamp(r + offset, 0, 255),
                                           std::clamp(g + offset, 0, 255),
                                           std::clamp(b + offset, 0, 255)));
                } else {
                    out[x] = uchar(plain);
                }
            }
            squares += double(lineSquares);
        }
        const double pixels = double(rgb.width()) * rgb.height();
        result.rms = pixels > 0 ? std::sqrt(squares / pixels) : 0;
        return result;
    }

private:
    QVector<QRgb> palette;
    std::vector<qint16> nearest;
};

// Counts the colours of all pictures in one histogram, cuts it into boxes and gives the mean of
// each box. For a positive `colours` the result has between one and that many entries.
QVector<QRgb> medianCutPalette(const QList<QImage> &pictures, int colours)
{
    std::vector<Bin> bins(32768);
    for (int k = 0; k < 32768; ++k)
        bins[size_t(k)] = Bin {k, 0, {0, 0, 0}};
    for (const QImage &picture : pictures) {
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rgb.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            for (int x = 0; x < rgb.width(); ++x) {
                Bin &b = bins[size_t(binOf(line[x]))];
                ++b.count;
                b.sum[0] += quint64(qRed(line[x]));
                b.sum[1] += quint64(qGreen(line[x]));
                b.sum[2] += quint64(qBlue(line[x]));
            }
        }
    }
    // Without empty bins each box holds at least one pixel, so the divisions by `count` below
    // cannot meet a zero.
    bins.erase(std::remove_if(bins.begin(), bins.end(), [](const Bin &b) { return b.count == 0; }),
               bins.end());

    // Median cut: split the box with the widest channel (weighted by its pixels) at the pixel
    // median of that channel, until there are enough boxes or none can be split.
    struct Box
    {
        // A half-open range of `bins`. Boxes do not overlap, so sorting inside one leaves the
        // others as they are.
        size_t begin, end;
    };
    // The widest spread of a box, in steps of the 5-bit scale, with its channel in `channel`. On a
    // tie the earlier channel stays.
    auto extent = [&](const Box &box, int &channel) {
        int best = -1;
        for (int k = 0; k < 3; ++k) {
            int lo = 31, hi = 0;
            for (size_t i = box.begin; i < box.end; ++i) {
                lo = std::min(lo, bins[i].channel(k));
                hi = std::max(hi, bins[i].channel(k));
            }
            if (hi - lo > best) {
                best = hi - lo;
                channel = k;
            }
        }
        return best;
    };
    std::vector<Box> boxes;
    if (!bins.empty())
        boxes.push_back({0, bins.size()});
    while (int(boxes.size()) < colours) {
        int chosen = -1, channel = 0;
        double widest = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].end - boxes[i].begin < 2)
                continue;
            int k = 0;
            const int e = extent(boxes[i], k);
            quint64 pixels = 0;
            for (size_t j = boxes[i].begin; j < boxes[i].end; ++j)
                pixels += bins[j].count;
            // Spread times pixels: a box 10 steps wide with 1000 pixels (10000) is split before
            // one 31 steps wide with 300 (9300), so a few stray colours do not use up the palette.
            const double weight = double(e) * double(pixels);
            if (e > 0 && weight > widest) {
                widest = weight;
                chosen = int(i);
                channel = k;
            }
        }
        // Each box is down to a single bin: there are no more colours to part.
        if (chosen < 0)
            break;
        Box &box = boxes[size_t(chosen)];
        const auto first = bins.begin() + std::ptrdiff_t(box.begin);
        const auto last = bins.begin() + std::ptrdiff_t(box.end);
        std::sort(first, last, [channel](const Bin &a, const Bin &b) {
            return a.channel(channel) < b.channel(channel);
        });
        quint64 total = 0;
        for (auto it = first; it != last; ++it)
            total += it->count;
        quint64 below = 0;
        // Both halves must keep a bin, so the split runs from begin + 1 to at most end - 1. With
        // counts 5, 1, 1, 1 the first bin already gives 2 * 5 >= 8 and stands alone in the lower
        // half.
        size_t split = box.begin + 1;
        for (size_t i = box.begin; i + 1 < box.end; ++i) {
            below += bins[i].count;
            split = i + 1;
            if (2 * below >= total)
                break;
        }
        // `box` refers into `boxes`, and push_back may move its elements, so the lower half is
        // shortened before the upper one is added.
        const Box upper {split, box.end};
        box.end = split;
        boxes.push_back(upper);
    }

    QVector<QRgb> palette;
    for (const Box &box : boxes) {
        std::array<quint64, 3> sum {0, 0, 0};
        quint64 count = 0;
        for (size_t i = box.begin; i < box.end; ++i) {
            for (int k = 0; k < 3; ++k)
                sum[size_t(k)] += bins[i].sum[size_t(k)];
            count += bins[i].count;
        }
        // Adding half the count rounds to the nearest: a sum of 11 over 4 pixels gives 13 / 4 = 3,
        // where plain division would give 2.
        palette << qRgb(int((sum[0] + count / 2) / count), int((sum[1] + count / 2) / count),
                        int((sum[2] + count / 2) / count));
    }
    if (palette.isEmpty())
        palette << qRgb(0, 0, 0);
    return palette;
}

PalettePicture mapToPalette(const QImage &picture, const QVector<QRgb> &palette, bool dither)
{
    NearestColour nearest(palette);
    return nearest.map(picture, dither);
}

// Owns what FFmpeg allocates for one movie. The pointers start as null and the freeing calls
// accept null, so an open that stopped halfway is cleaned up too. The stream belongs to the format
// and is freed with it.
struct MovieEncoder::Library
{
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *scaler = nullptr;
    VideoCodec kind = VideoCodec::H264;
    // `size` is what write accepts, `coded` what the encoder is given; they differ for H.264 and
    // VP9 when a side is odd.
    QSize size;
    QSize coded;
    int64_t next = 0;
    bool headerWritten = false;
    // The GIF's one palette, and the pictures it is chosen from.
    QList<QImage> palettePictures;
    std::unique_ptr<NearestColour> gifColours;

    ~Library()
    {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

namespace {

QString libraryReason(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

// The picture grown to `coded` by repeating its last column and row, so that nothing is
// stretched when a format needs even sides.
QImage padded(const QImage &picture, QSize coded)
{
    // `coded` must be at least as large as the picture, which may not be empty. From 551 x 301 to
    // 552 x 302, column 551 repeats column 550 and row 301 repeats row 300, counted from 0.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    if (rgb.size() == coded)
        return rgb;
    QImage grown(coded, QImage::Format_RGB32);
    const int w = rgb.width();
    const int h = rgb.height();
    for (int y = 0; y < coded.height(); ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(rgb.constScanLine(std::min(y, h - 1)));
        auto *to = reinterpret_cast<QRgb *>(grown.scanLine(y));
        std::copy(from, from + w, to);
        std::fill(to + w, to + coded.width(), from[w - 1]);
    }
    return grown;
}

// Area averaging where each result pixel stands for two or more in each direction, where it is
// as good as Lanczos and quicker; Lanczos for milder reductions.
int reductionFlags(QSize from, QSize to)
{
    // Both directions have to reach the half: 4000 x 3000 to 2000 x 1400 is averaged, but to 2000
    // x 1600 it is not, because 3200 > 3000.
    const bool byHalfOrMore = 2 * to.width() <= from.width() && 2 * to.height() <= from.height();
    return (byHalfOrMore ? SWS_AREA : SWS_LANCZOS) | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
}

// The constant-quality setting of each lossy codec for each quality.
const char *qualityNumber(VideoCodec codec, VideoQuality quality)
{
    // A lower number means better quality and a larger file. The two codecs use different scales,
    // so their numbers cannot be compared.
    const bool h264 = codec == VideoCodec::H264;
    switch (quality) {
    case VideoQuality::Balanced:
        return h264 ? "23" : "36";
    case VideoQuality::Small:
        return h264 ? "28" : "42";
    case VideoQuality::High:
        break;
    }
    return h264 ? "18" : "31";
}

} // namespace

struct PictureReducer::Library
{
    SwsContext *scaler = nullptr;
    QSize from;
    QSize to;
    ~Library() { sws_freeContext(scaler); }
};

PictureReducer::PictureReducer(QSize from, QSize to)
    : sws(std::make_unique<Library>())
{
    sws->from = from;
    sws->to = to;
    if (!from.isEmpty() && !to.isEmpty())
        sws->scaler
            = sws_getContext(from.width(), from.height(), AV_PIX_FMT_RGB32, to.width(), to.height(),
                             AV_PIX_FMT_RGB32, reductionFlags(from, to), nullptr, nullptr, nullptr);
}

PictureReducer::~PictureReducer() = default;

QImage PictureReducer::reduce(const QImage &picture)
{
    // The scaler reads as many columns and rows as `from` says, so a smaller picture would be read
    // past its end.
    if (!sws->scaler || picture.size() != sws->from)
        return QImage();
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QImage result(sws->to, QImage::Format_RGB32);
    // Qt's RGB32 and FFmpeg's are both 32-bit words in the machine's own byte order, so the bits
    // pass over unchanged, as a single plane. The strides include any padding of the rows.
    const uint8_t *from[1] = {rgb.constBits()};
    const int fromStrides[1] = {int(rgb.bytesPerLine())};
    uint8_t *to[1] = {result.bits()};
    const int toStrides[1] = {int(result.bytesPerLine())};
    sws_scale(sws->scaler, from, fromStrides, 0, rgb.height(), to, toStrides);
    return result;
}

namespace {

// How far (root mean square, in levels) a picture may lie from the movie's palette before its
// own palette is tried: the pictures of a photo pair's morph lie at 6 to 7 from a palette made
// of the pair, and at 4.5 to 5 from palettes of their own.
constexpr double closeToPalette = 8;

// The pictures, and their mean where they share a size: the colours a dissolve passes through.
QList<QImage> withTheirMean(const QList<QImage> &pictures)
{
    // Red (255, 0, 0) fading into blue (0, 0, 255) passes through (127, 0, 127), which neither
    // picture holds; the mean puts such colours before the palette search.
    QList<QImage> all;
    for (const QImage &picture : pictures)
        if (!picture.isNull())
            all << picture.convertToFormat(QImage::Format_RGB32);
    if (all.size() < 2)
        return all;
    const QSize size = all.front().size();
    std::vector<quint32> sums(size_t(size.width()) * size_t(size.height()) * 3, 0);
    int count = 0;
    for (const QImage &picture : all) {
        // A picture of another size still counts for the palette, but not for the mean. The first
        // one matches itself, so `count` is at least 1.
        if (picture.size() != size)
            continue;
        ++count;
        size_t i = 0;
        for (int y = 0; y < size.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                sums[i++] += quint32(qRed(line[x]));
                sums[i++] += quint32(qGreen(line[x]));
                sums[i++] += quint32(qBlue(line[x]));
            }
        }
    }
    QImage mean(size, QImage::Format_RGB32);
    size_t i = 0;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(mean.scanLine(y));
        for (int x = 0; x < size.width(); ++x, i += 3)
            line[x] = qRgb(int(sums[i] / quint32(count)), int(sums[i + 1] / quint32(count)),
                           int(sums[i + 2] / quint32(count)));
    }
    all << mean;
    return all;
}

} // namespace

// Takes effect only after open, which starts with an empty list, and before the first GIF picture
// is written; otherwise the call changes nothing in the movie.
void MovieEncoder::setPalettePictures(const QList<QImage> &pictures)
{
    if (av && !av->gifColours)
        av->palettePictures = withTheirMean(pictures);
}

MovieEncoder::MovieEncoder() = default;
MovieEncoder::~MovieEncoder() = default;

QSize MovieEncoder::codedSize(VideoCodec codec, QSize size)
{
    if (codec == VideoCodec::Gif)
        return size;
    // The 4:2:0 format used for H.264 and VP9 has one colour sample for 2 x 2 pixels, so both
    // sides must be even: 551 becomes 552 & ~1 = 552, and 550 becomes 551 & ~1 = 550.
    return QSize((size.width() + 1) & ~1, (size.height() + 1) & ~1);
}

bool MovieEncoder::fail(const QString &what, int error)
{
    reason = error ? what + QStringLiteral(": ") + libraryReason(error) : what;
    return false;
}

// `headerWritten` turns true only at the very end, so after a failure at any step write and finish
// refuse to work. What was made by then is freed at the next open or in the destructor. `fps` must
// be positive, as the time base is 1 / fps.
bool MovieEncoder::open(const QString &path, VideoCodec codec, QSize size, int fps, bool loop,
                        VideoQuality quality)
{
    // The encoders' statistics are no business of the user's; errors still reach the
    // caller through the returned codes.
    av_log_set_level(AV_LOG_QUIET);
    av = std::make_unique<Library>();
    av->kind = codec;
    av->size = size;
    av->coded = codedSize(codec, size);
    const QByteArray file = QFile::encodeName(path);

    const char *container = codec == VideoCodec::H264 ? "mp4"
        : codec == VideoCodec::VP9                    ? "webm"
                                                      : "gif";
    int error = avformat_alloc_output_context2(&av->format, nullptr, container, file.constData());
    if (error < 0 || !av->format)
        return fail(QStringLiteral("the container cannot be made"), error);

    const AVCodec *encoder = nullptr;
    if (codec == VideoCodec::H264) {
        // The named encoders come first because the options set below are theirs. With the
        // fallback, an option the encoder does not know is passed over, since the results of
        // av_opt_set are not looked at.
        encoder = avcodec_find_encoder_by_name("libx264");
        if (!encoder)
            encoder = avcodec_find_encoder(AV_CODEC_ID_H264);
    } else if (codec == VideoCodec::VP9) {
        encoder = avcodec_find_encoder_by_name("libvpx-vp9");
        if (!encoder)
            encoder = avcodec_find_encoder(AV_CODEC_ID_VP9);
    } else {
        encoder = avcodec_find_encoder(AV_CODEC_ID_GIF);
    }
    if (!encoder)
        return fail(QStringLiteral("this FFmpeg has no encoder for the format"), 0);

    av->stream = avformat_new_stream(av->format, nullptr);
    av->codec = avcodec_alloc_context3(encoder);
    av->frame = av_frame_alloc();
    av->packet = av_packet_alloc();
    if (!av->stream || !av->codec || !av->frame || !av->packet)
        return fail(QStringLiteral("the encoder cannot be made"), AVERROR(ENOMEM));

    AVCodecContext *c = av->codec;
    c->width = av->coded.width();
    c->height = av->coded.height();
    c->time_base = AVRational {1, fps};
    c->framerate = AVRational {fps, 1};
    c->pix_fmt = codec == VideoCodec::Gif ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;
    if (codec != VideoCodec::Gif) {
        // What players assume of an untagged stream, said outright.
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_SMPTE170M;
        c->color_primaries = AVCOL_PRI_SMPTE170M;
        c->color_trc = AVCOL_TRC_SMPTE170M;
        // At most ten seconds between key frames, from which a player can start after a jump: 250
        // pictures at 25 a second.
        c->gop_size = 10 * fps;
    }
    if (codec == VideoCodec::H264) {
        av_opt_set(c->priv_data, "crf", qualityNumber(codec, quality), 0);
        av_opt_set(c->priv_data, "preset", "medium", 0);
        // The look-ahead and frame threads each hold whole pictures: a short look-ahead and two
        // threads on slices of one picture keep a full-HD export under 300 MB whatever its length.
        av_opt_set(c->priv_data, "x264-params", "rc-lookahead=10:sliced-threads=1", 0);
        c->thread_count = 2;
    } else if (codec == VideoCodec::VP9) {
        // Constant quality: a quality number and no bit rate.
        c->bit_rate = 0;
        av_opt_set(c->priv_data, "crf", qualityNumber(codec, quality), 0);
        av_opt_set(c->priv_data, "deadline", "good", 0);
        av_opt_set(c->priv_data, "cpu-used", "4", 0);
        av_opt_set(c->priv_data, "row-mt", "1", 0);
        av_opt_set(c->priv_data, "lag-in-frames", "10", 0);
        c->thread_count = 2;
    }
    // Some containers keep the codec's headers once, in the file's own header. The encoder has to
    // know this before avcodec_open2, where it makes them.
    if (av->format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    if ((error = avcodec_open2(c, encoder, nullptr)) < 0)
        return fail(QStringLiteral("the encoder cannot be opened"), error);
    if ((error = avcodec_parameters_from_context(av->stream->codecpar, c)) < 0)
        return fail(QStringLiteral("the encoder cannot be described"), error);
    av->stream->time_base = c->time_base;
    av->stream->avg_frame_rate = c->framerate;
    av->stream->r_frame_rate = c->framerate;

    av->frame->format = c->pix_fmt;
    av->frame->width = c->width;
    av->frame->height = c->height;
    if ((error = av_frame_get_buffer(av->frame, 0)) < 0)
        return fail(QStringLiteral("no memory for a picture"), error);

    if (codec != VideoCodec::Gif) {
        av->scaler = sws_getContext(c->width, c->height, AV_PIX_FMT_RGB32, c->width, c->height,
                                    AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr,
                                    nullptr, nullptr);
        if (!av->scaler)
            return fail(QStringLiteral("the colour conversion cannot be made"), 0);
    }

    // The file is opened only now, so that a failure in the steps above leaves an existing file at
    // this path as it was.
    if ((error = avio_open(&av->format->pb, file.constData(), AVIO_FLAG_WRITE)) < 0)
        return fail(QStringLiteral("the file cannot be opened"), error);
    AVDictionary *options = nullptr;
    if (codec == VideoCodec::H264)
        av_dict_set(&options, "movflags", "+faststart", 0); // playable while it downloads
    // For the GIF writer 0 means repeat for ever and -1 means play once.
    if (codec == VideoCodec::Gif)
        av_dict_set(&options, "loop", loop ? "0" : "-1", 0);
    error = avformat_write_header(av->format, &options);
    // avformat_write_header leaves the options it did not use in the dictionary, so it is freed
    // before the result is tested.
    av_dict_free(&options);
    if (error < 0)
        return fail(QStringLiteral("the file cannot be written"), error);
    av->headerWritten = true;
    return true;
}

// Success means that the encoder took the picture, not that it is in the file: the encoder may
// hold pictures back until later ones, or finish, push them out.
bool MovieEncoder::write(const QImage &picture)
{
    if (!av || !av->headerWritten)
        return fail(QStringLiteral("the movie is not open"), 0);
    if (picture.size() != av->size)
        return fail(QStringLiteral("a picture of another size"), 0);
    // The encoder may still hold the buffer of the last picture; in that case the frame gets a new
    // one, and the picture held is not overwritten.
    int error = av_frame_make_writable(av->frame);
    if (error < 0)
        return fail(QStringLiteral("no memory for a picture"), error);

    if (av->kind == VideoCodec::Gif) {
        if (!av->gifColours) {
            // One index left free: the encoder marks the pixels that stay as they were with
            // a colour no pixel of the changed rectangle has.
            av->gifColours = std::make_unique<NearestColour>(medianCutPalette(
                av->palettePictures.isEmpty() ? QList<QImage> {picture} : av->palettePictures,
                255));
            av->palettePictures.clear();
        }
        PalettePicture mapped = av->gifColours->map(picture, true);
        // A picture whose colours the movie's palette misses gets a palette of its own, when
        // that serves it clearly better (its pixels then no longer stay as they were).
        if (mapped.rms > closeToPalette) {
            PalettePicture own = mapToPalette(picture, medianCutPalette({picture}, 255), true);
            // With an error of 10 from the movie's palette, the picture's own must come below 7.5
            // to be taken.
            if (own.rms < 0.75 * mapped.rms)
                mapped = std::move(own);
        }
        auto *palette = reinterpret_cast<uint32_t *>(av->frame->data[1]);
        // All 256 entries are set for each picture, because the frame is reused and an earlier
        // palette may have been longer. The top byte is opacity, 0xff for fully opaque.
        std::fill(palette, palette + 256, 0xff000000u);
        for (int i = 0; i < mapped.palette.size(); ++i)
            palette[i] = mapped.palette.at(i) | 0xff000000u;
        for (int y = 0; y < picture.height(); ++y)
            std::memcpy(av->frame->data[0] + y * av->frame->linesize[0],
                        mapped.indices.constScanLine(y), size_t(picture.width()));
    } else {
        const QImage rgb = padded(picture, av->coded);
        const uint8_t *planes[1] = {rgb.constBits()};
        const int strides[1] = {int(rgb.bytesPerLine())};
        sws_scale(av->scaler, planes, strides, 0, rgb.height(), av->frame->data,
                  av->frame->linesize);
    }
    av->frame->pts = av->next++;
    if ((error = avcodec_send_frame(av->codec, av->frame)) < 0)
        return fail(QStringLiteral("a picture cannot be encoded"), error);
    return drain(false);
}

// Moves the packets the encoder has ready into the file. While pictures are still coming, EAGAIN
// is the normal end: the encoder wants more input. After the closing null frame the normal end is
// AVERROR_EOF, and EAGAIN counts as an error.
bool MovieEncoder::drain(bool flushing)
{
    for (;;) {
        int error = avcodec_receive_packet(av->codec, av->packet);
        if (error == AVERROR(EAGAIN) && !flushing)
            return true;
        if (error == AVERROR_EOF)
            return true;
        if (error < 0)
            return fail(QStringLiteral("a picture cannot be encoded"), error);
        // Writing the header may have given the stream another time base than the encoder's:
        // picture 3 at 25 a second becomes 120 in a stream that counts milliseconds.
        av_packet_rescale_ts(av->packet, av->codec->time_base, av->stream->time_base);
        av->packet->stream_index = av->stream->index;
        // This call takes over the packet's data and leaves the packet blank, so the loop can use
        // it again without freeing.
        error = av_interleaved_write_frame(av->format, av->packet);
        if (error < 0)
            return fail(QStringLiteral("the file cannot be written"), error);
    }
}

// The order matters: the encoder gives up the pictures it held back, then the trailer is written,
// which for MP4 includes the index a player needs, and last the file is flushed, checked and
// closed. Success is reported only when each step went well.
bool MovieEncoder::finish()
{
    if (!av || !av->headerWritten)
        return fail(QStringLiteral("the movie is not open"), 0);
    int error = avcodec_send_frame(av->codec, nullptr);
    if (error < 0)
        return fail(QStringLiteral("the encoder cannot be drained"), error);
    if (!drain(true))
        return false;
    if ((error = av_write_trailer(av->format)) < 0)
        return fail(QStringLiteral("the file cannot be completed"), error);
    // A full disk may show only when the last bytes leave the buffer.
    avio_flush(av->format->pb);
    if ((error = av->format->pb->error) < 0)
        return fail(QStringLiteral("the file cannot be written"), error);
    // This also sets pb to null, so the destructor does not close the file a second time.
    if ((error = avio_closep(&av->format->pb)) < 0)
        return fail(QStringLiteral("the file cannot be closed"), error);
    return true;
}
