/*
 * Decodes a movie's video stream into RGB pictures with their times, and measures how far one
 * picture is from another. Packets are read one by one and sent to the decoder, whose finished
 * frames are collected after each; a last round empties the decoder at the end of the file. A
 * failure while opening is noted in the result's problem text, which also keeps the decoding steps
 * from running.
 */
#pragma once

#include <QFile>
#include <QImage>
#include <QList>
#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

// A movie as FFmpeg's own demuxer and decoder read it back: every frame as an RGB picture.
struct DecodedMovie
{
    QString problem; // empty when the whole file was read
    QString codec;
    QString container;
    QList<QImage> frames;
    QList<double> seconds; // presentation time of each frame
    double fps() const
    {
        // Counts the gaps between frames, not the frames: 11 frames from 0 to 1 second give 10 / 1
        // = 10. Fewer than two frames have no gap, hence 0.
        return seconds.size() < 2 ? 0 : (seconds.size() - 1) / (seconds.last() - seconds.first());
    }
};

inline DecodedMovie decodeMovie(const QString &path)
{
    DecodedMovie movie;
    AVFormatContext *format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0) {
        movie.problem = "cannot open";
        return movie;
    }
    AVCodecContext *codec = nullptr;
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    SwsContext *scaler = nullptr;
    const AVCodec *decoder = nullptr;
    int stream = -1;
    // The stream information must be gathered first, since the search for the best stream relies
    // on it; that search also sets the decoder.
    if (avformat_find_stream_info(format, nullptr) < 0
        || (stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0)) < 0) {
        movie.problem = "no video stream";
    } else {
        movie.container = QString::fromLatin1(format->iformat->name);
        movie.codec = QString::fromLatin1(decoder->name);
        codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
        if (avcodec_open2(codec, decoder, nullptr) < 0)
            movie.problem = "cannot open the decoder";
    }
    // Without a stream the placeholder only avoids indexing with a negative number; nothing is
    // decoded then.
    const AVRational base = stream >= 0 ? format->streams[stream]->time_base : AVRational {1, 1};
    auto receive = [&] {
        // One packet may yield no frame yet or several, so frames are taken until the decoder has
        // none ready.
        while (avcodec_receive_frame(codec, frame) == 0) {
            QImage picture(frame->width, frame->height, QImage::Format_RGB32);
            // The cached context is reused while size and pixel format stay the same, and replaced
            // when a frame changes them.
            scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                          AVPixelFormat(frame->format), frame->width, frame->height,
                                          AV_PIX_FMT_RGB32, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr,
                                          nullptr, nullptr);
            uint8_t *planes[1] = {picture.bits()};
            const int strides[1] = {int(picture.bytesPerLine())};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
            movie.frames << picture;
            // Timestamps count ticks of the stream's time base: 512 ticks of 1/12800 second are
            // 0.04 seconds.
            movie.seconds << double(frame->best_effort_timestamp) * base.num / base.den;
        }
    };
    while (movie.problem.isEmpty() && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0)
            receive();
        av_packet_unref(packet);
    }
    if (movie.problem.isEmpty()) {
        // A null packet tells the decoder that the input has ended, so it hands over the frames it
        // held back for reordering.
        avcodec_send_packet(codec, nullptr);
        receive();
    }
    // Reached after a failed setup too, when the scaler or codec may still be null; these calls
    // accept that.
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return movie;
}

// Peak signal-to-noise ratio of the luma of two pictures of one size. Luma only: 4:2:0 formats
// keep colour at half resolution by design, which would swamp the coding loss at sharp colour
// edges of tiny test pictures.
inline double psnr(const QImage &a, const QImage &b)
{
    auto luma = [](QRgb p) { return 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p); };
    double squares = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const double d = luma(a.pixel(x, y)) - luma(b.pixel(x, y));
            squares += d * d;
        }
    const double mse = squares / (double(a.width()) * a.height());
    // Equal pictures would divide by zero, so 99 stands for a perfect match. A mean square error
    // of 65.025 gives 10 * log10(1000) = 30 dB.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}
