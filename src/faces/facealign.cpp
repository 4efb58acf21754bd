#include "facealign.h"

QTransform faceAlignment(const FoundFace &moving, const FoundFace &fixed)
{
    const QPointF from[3] = {moving.leftEyeCentre(), moving.rightEyeCentre(), moving.mouthCentre()};
    const QPointF to[3] = {fixed.leftEyeCentre(), fixed.rightEyeCentre(), fixed.mouthCentre()};
    QPointF fromMean;
    QPointF toMean;
    for (int i = 0; i < 3; ++i) {
        fromMean += from[i] / 3;
        toMean += to[i] / 3;
    }
    // As complex numbers: the a that minimises the sum of |a (z - z0) - (w - w0)|^2.
    double re = 0;
    double im = 0;
    double norm = 0;
    for (int i = 0; i < 3; ++i) {
        const QPointF z = from[i] - fromMean;
        const QPointF w = to[i] - toMean;
        re += z.x() * w.x() + z.y() * w.y();
        im += z.x() * w.y() - z.y() * w.x();
        norm += z.x() * z.x() + z.y() * z.y();
    }
    if (norm <= 0)
        return QTransform::fromTranslate(toMean.x() - fromMean.x(), toMean.y() - fromMean.y());
    re /= norm;
    im /= norm;
    // x' = re x - im y + dx, y' = im x + re y + dy.
    const double dx = toMean.x() - (re * fromMean.x() - im * fromMean.y());
    const double dy = toMean.y() - (im * fromMean.x() + re * fromMean.y());
    return QTransform(re, im, -im, re, dx, dy);
}
