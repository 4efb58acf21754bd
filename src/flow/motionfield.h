#pragma once

#include <QImage>
#include <QPointF>
#include <QSize>

#include <vector>

// How each pixel of one picture moved to reach another: dense optical flow, computed on grey
// copies reduced so that their longer side is at most `workSide` pixels (flow at that scale is
// as good and many times cheaper), and read back in full-size picture pixels.
class MotionField
{
public:
    // Empty when the pictures are null, differ in size, or the flow could not be computed.
    static MotionField between(const QImage &from, const QImage &to, int workSide = 1024);

    bool isEmpty() const { return dx.empty(); }
    // The motion at a point of the first picture, interpolated between the field's samples;
    // none for an empty field.
    QPointF at(const QPointF &p) const;
    // The size the flow was computed at.
    QSize workSize() const { return work; }

private:
    QSize work;
    double scale = 1.0; // work pixels per picture pixel
    std::vector<float> dx;
    std::vector<float> dy;
};
