#pragma once

#include <QImage>
#include <QPointF>
#include <QSize>

#include <vector>

// How each pixel of one picture moved to reach another: dense optical flow, computed on grey
// copies reduced so that their longer side is at most `workSide` pixels (flow at that scale is
// as good and many times cheaper), and read back in full-size picture pixels. Only motion that
// the flow back confirms is kept, averaged over a neighbourhood of a 64th of the picture.
class MotionField
{
public:
    // Empty when the pictures are null, differ in size, or the flow could not be computed; empty
    // and unmatched when the flow found no consistent motion for most of the picture (the way
    // back from where a pixel went does not lead home), as between unrelated pictures, or a
    // picture and its mirror image.
    static MotionField between(const QImage &from, const QImage &to, int workSide = 1024);

    bool isEmpty() const { return dx.empty(); }
    bool isUnmatched() const { return unmatched; }
    // The share of the picture whose motion passed the way back, from 0 to 1.
    double trusted() const { return trustedShare; }
    // The motion at a point of the first picture, interpolated between the field's samples;
    // none for an empty field.
    QPointF at(const QPointF &p) const;
    // The size the flow was computed at.
    QSize workSize() const { return work; }

private:
    QSize work;
    double scale = 1.0; // work pixels per picture pixel
    bool unmatched = false;
    double trustedShare = 0.0;
    std::vector<float> dx;
    std::vector<float> dy;
};
