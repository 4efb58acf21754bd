#pragma once

#include <QImage>
#include <QSize>

#include <functional>
#include <optional>
#include <vector>

// A view of a picture that shows each of its pixels as one pixel of the picture, as a reduction
// without smoothing does: the view's pixel (X, Y) is the picture's (columns[X], rows[Y]). Both
// lists run upwards and lie within the picture.
struct PictureSamples
{
    QSize pictureSize;
    std::vector<int> columns;
    std::vector<int> rows;

    QSize viewSize() const { return QSize(int(columns.size()), int(rows.size())); }
};

// Which pixels `reduce` shows of a picture of `size` and `format` (32 bits a pixel): found by
// reducing two pictures whose pixels name their own column and their own row. Nothing when the
// result is not such a view: a pixel that blends several, or a sample that depends on both.
std::optional<PictureSamples> probeSamples(QSize size, QImage::Format format,
                                           const std::function<QImage(const QImage &)> &reduce);

// The view of `picture` (of the samples' picture size) written into `view`, which is given the
// view's size and the picture's format when it has another.
void samplePicture(const QImage &picture, const PictureSamples &samples, QImage &view);
