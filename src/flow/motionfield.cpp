#include "motionfield.h"

#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>

namespace {

QImage greyCopy(const QImage &picture, const QSize &size)
{
    QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    if (grey.size() != size)
        grey = grey.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return grey;
}

cv::Mat wrap(QImage &grey)
{
    return cv::Mat(grey.height(), grey.width(), CV_8UC1, grey.bits(),
                   static_cast<size_t>(grey.bytesPerLine()));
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
    try {
        cv::Mat flow;
        cv::Ptr<cv::DISOpticalFlow> dis
            = cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_MEDIUM);
        dis->calc(wrap(a), wrap(b), flow);
        if (flow.type() != CV_32FC2 || flow.rows != field.work.height()
            || flow.cols != field.work.width())
            return MotionField();
        const size_t n = size_t(flow.rows) * size_t(flow.cols);
        field.dx.resize(n);
        field.dy.resize(n);
        for (int y = 0; y < flow.rows; ++y) {
            const cv::Vec2f *row = flow.ptr<cv::Vec2f>(y);
            for (int x = 0; x < flow.cols; ++x) {
                field.dx[size_t(y) * flow.cols + x] = row[x][0];
                field.dy[size_t(y) * flow.cols + x] = row[x][1];
            }
        }
    } catch (const cv::Exception &) {
        return MotionField();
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
