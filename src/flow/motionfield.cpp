#include "motionfield.h"

#include <QColorSpace>

#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// Grey levels with the same weights whatever the picture's format or colour space (the
// toolkit's own conversion follows a colour profile when the file has one), so that the same
// pixels always give the same flow.
QImage greyCopy(const QImage &picture, const QSize &size)
{
    QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    rgb.setColorSpace(QColorSpace());
    if (rgb.size() != size)
        rgb = rgb.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage grey(size, QImage::Format_Grayscale8);
    for (int y = 0; y < size.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *out = grey.scanLine(y);
        for (int x = 0; x < size.width(); ++x)
            out[x] = uchar((77 * qRed(in[x]) + 150 * qGreen(in[x]) + 29 * qBlue(in[x]) + 128) >> 8);
    }
    return grey;
}

// The flow wants its rows back to back: a picture whose rows are padded (a width that is no
// multiple of four) is copied.
cv::Mat wrap(QImage &grey)
{
    const cv::Mat rows(grey.height(), grey.width(), CV_8UC1, grey.bits(),
                       static_cast<size_t>(grey.bytesPerLine()));
    return rows.isContinuous() ? rows : rows.clone();
}

} // namespace

namespace {

// Dense flow from `a` to `b`, one (dx, dy) per pixel, row by row; empty when it fails.
std::vector<cv::Vec2f> denseFlow(QImage &a, QImage &b)
{
    try {
        cv::Mat flow;
        cv::Ptr<cv::DISOpticalFlow> dis
            = cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_MEDIUM);
        dis->calc(wrap(a), wrap(b), flow);
        if (flow.type() != CV_32FC2 || flow.rows != a.height() || flow.cols != a.width())
            return {};
        std::vector<cv::Vec2f> out(size_t(flow.rows) * size_t(flow.cols));
        for (int y = 0; y < flow.rows; ++y)
            std::copy_n(flow.ptr<cv::Vec2f>(y), flow.cols, out.begin() + size_t(y) * flow.cols);
        return out;
    } catch (const cv::Exception &) {
        return {};
    }
}

// A mean over the (2r + 1) x (2r + 1) square around each sample, the picture's edge repeated.
void boxMean(std::vector<float> &values, int w, int h, int r)
{
    std::vector<double> line;
    auto pass = [&](int count, int length, auto at) {
        line.resize(size_t(length));
        for (int k = 0; k < count; ++k) {
            for (int i = 0; i < length; ++i)
                line[size_t(i)] = at(k, i);
            double sum = 0;
            for (int i = -r; i <= r; ++i)
                sum += line[size_t(std::clamp(i, 0, length - 1))];
            for (int i = 0; i < length; ++i) {
                at(k, i) = float(sum / (2 * r + 1));
                sum += line[size_t(std::min(i + r + 1, length - 1))]
                    - line[size_t(std::max(i - r, 0))];
            }
        }
    };
    pass(h, w, [&](int y, int x) -> float & { return values[size_t(y) * w + x]; });
    pass(w, h, [&](int x, int y) -> float & { return values[size_t(y) * w + x]; });
}

} // namespace

MotionField MotionField::between(const QImage &from, const QImage &to, int workSide)
{
    MotionField field;
    if (from.isNull() || to.isNull() || from.size() != to.size() || workSide < 16)
        return field;
    const int longer = std::max(from.width(), from.height());
    field.scale = longer > workSide ? double(workSide) / longer : 1.0;
    field.work = QSize(std::max(1, int(std::lround(from.width() * field.scale))),
                       std::max(1, int(std::lround(from.height() * field.scale))));
    QImage a = greyCopy(from, field.work);
    QImage b = greyCopy(to, field.work);
    // Both ways at once: a motion is trusted where the way back returns to where it started.
    std::vector<cv::Vec2f> back;
    std::thread backward([&] { back = denseFlow(b, a); });
    const std::vector<cv::Vec2f> forth = denseFlow(a, b);
    backward.join();
    const int w = field.work.width();
    const int h = field.work.height();
    const size_t n = size_t(w) * size_t(h);
    if (forth.size() != n || back.size() != n)
        return MotionField();

    // Trusted samples are kept, then the field is their local mean: a picture changed by a grey
    // level, or saved in another format, then gives the same mesh within a pixel, where the raw
    // flow of a plain or ambiguous area may jump by tens.
    std::vector<float> x(n);
    std::vector<float> y(n);
    std::vector<float> weight(n);
    size_t trusted = 0;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const size_t i = size_t(row) * w + col;
            const cv::Vec2f f = forth[i];
            const int bx = std::clamp(int(std::lround(col + f[0])), 0, w - 1);
            const int by = std::clamp(int(std::lround(row + f[1])), 0, h - 1);
            const cv::Vec2f r = back[size_t(by) * w + bx];
            const double miss = std::hypot(f[0] + r[0], f[1] + r[1]);
            const double allowed = std::max(1.0, 0.1 * std::hypot(f[0], f[1]));
            const bool kept = miss <= allowed;
            // A weight that falls smoothly with the miss, so that a slightly different flow
            // shifts the mean slightly, where a cut would drop or take whole samples.
            const double q = miss / allowed;
            weight[i] = float(1 / (1 + q * q * q * q));
            x[i] = weight[i] * f[0];
            y[i] = weight[i] * f[1];
            trusted += kept;
        }
    }
    field.trustedShare = double(trusted) / double(n);
    if (field.trustedShare < 0.5) {
        field.unmatched = true;
        return field;
    }
    // Where few samples are trusted, the mean over a wider area steadies the few there are.
    const int radius = std::max(2, std::max(w, h) / 64);
    std::vector<float> wide[3] = {x, y, weight};
    for (int round = 0; round < 2; ++round) {
        boxMean(x, w, h, radius);
        boxMean(y, w, h, radius);
        boxMean(weight, w, h, radius);
        for (std::vector<float> &values : wide)
            boxMean(values, w, h, 4 * radius);
    }
    const float prior = 0.25f;
    field.dx.resize(n);
    field.dy.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // Far from any trusted sample the raw flow is all there is.
        const bool covered = wide[2][i] > 1e-3f;
        const float wideX = covered ? wide[0][i] / wide[2][i] : forth[i][0];
        const float wideY = covered ? wide[1][i] / wide[2][i] : forth[i][1];
        field.dx[i] = (x[i] + prior * wideX) / (weight[i] + prior);
        field.dy[i] = (y[i] + prior * wideY) / (weight[i] + prior);
    }
    return field;
}

QPointF MotionField::at(const QPointF &p) const
{
    if (isEmpty())
        return QPointF();
    // Sample centres: picture pixel x maps to work pixel (x + 0.5) * scale - 0.5.
    const double x = std::clamp((p.x() + 0.5) * scale - 0.5, 0.0, double(work.width() - 1));
    const double y = std::clamp((p.y() + 0.5) * scale - 0.5, 0.0, double(work.height() - 1));
    const int x0 = int(x);
    const int y0 = int(y);
    const int x1 = std::min(x0 + 1, work.width() - 1);
    const int y1 = std::min(y0 + 1, work.height() - 1);
    const double fx = x - x0;
    const double fy = y - y0;
    auto sample = [&](const std::vector<float> &f) {
        const int w = work.width();
        const double top = f[size_t(y0) * w + x0] * (1 - fx) + f[size_t(y0) * w + x1] * fx;
        const double bottom = f[size_t(y1) * w + x0] * (1 - fx) + f[size_t(y1) * w + x1] * fx;
        return top * (1 - fy) + bottom * fy;
    };
    return QPointF(sample(dx), sample(dy)) / scale;
}
