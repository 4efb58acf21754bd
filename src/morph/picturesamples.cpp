#include "picturesamples.h"

#include <QRgb>

namespace {

// Each pixel names its column (or row), opaque so that no format conversion alters it.
QImage probe(QSize size, QImage::Format format, bool columns)
{
    QImage image(size, format);
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = 0xff000000u | QRgb(columns ? x : y);
    }
    return image;
}

// The index each column (or row) of the reduced probe shows, when every pixel of it agrees,
// every index lies within `count` and they run upwards.
std::optional<std::vector<int>> indices(const QImage &reduced, bool columns, int count)
{
    const QImage view = reduced.convertToFormat(QImage::Format_RGB32);
    const int n = columns ? view.width() : view.height();
    std::vector<int> found(size_t(n), 0);
    for (int y = 0; y < view.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(view.constScanLine(y));
        for (int x = 0; x < view.width(); ++x) {
            const int index = int(row[x] & 0xffffff);
            int &seen = found[size_t(columns ? x : y)];
            if ((columns ? y : x) == 0)
                seen = index;
            else if (seen != index)
                return std::nullopt;
        }
    }
    for (int k = 0; k < n; ++k)
        if (found[size_t(k)] >= count || (k > 0 && found[size_t(k)] < found[size_t(k - 1)]))
            return std::nullopt;
    return found;
}

} // namespace

std::optional<PictureSamples> probeSamples(QSize size, QImage::Format format,
                                           const std::function<QImage(const QImage &)> &reduce)
{
    // The indices are 24-bit colours.
    if (size.isEmpty() || size.width() > 0xffffff || size.height() > 0xffffff
        || QImage(1, 1, format).depth() != 32)
        return std::nullopt;
    PictureSamples samples;
    samples.pictureSize = size;
    const QImage byColumn = reduce(probe(size, format, true));
    std::optional<std::vector<int>> columns = indices(byColumn, true, size.width());
    if (!columns)
        return std::nullopt;
    const QImage byRow = reduce(probe(size, format, false));
    if (byRow.size() != byColumn.size())
        return std::nullopt;
    std::optional<std::vector<int>> rows = indices(byRow, false, size.height());
    if (!rows || rows->empty() || columns->empty())
        return std::nullopt;
    samples.columns = std::move(*columns);
    samples.rows = std::move(*rows);
    return samples;
}

void samplePicture(const QImage &picture, const PictureSamples &samples, QImage &view)
{
    if (view.size() != samples.viewSize() || view.format() != picture.format())
        view = QImage(samples.viewSize(), picture.format());
    for (int y = 0; y < view.height(); ++y) {
        const auto *from
            = reinterpret_cast<const QRgb *>(picture.constScanLine(samples.rows[size_t(y)]));
        auto *to = reinterpret_cast<QRgb *>(view.scanLine(y));
        for (int x = 0; x < view.width(); ++x)
            to[x] = from[samples.columns[size_t(x)]];
    }
}
