#pragma once

#include "faces/facelandmarks.h"

#include <QImage>
#include <QSize>
#include <QTransform>

// Bringing one picture's face onto another's: the similarity (a scale, a turn and a shift) that
// sends the eye centres and the mouth centre of `moving` nearest to those of `fixed`, in the
// least-squares sense.
QTransform faceAlignment(const FoundFace &moving, const FoundFace &fixed);

// `picture` moved by `alignment` into a picture of `size`: what falls outside is cut off, what
// it does not cover is black. The file stays as it is; the moved copy lives in memory.
QImage alignPicture(const QImage &picture, const QSize &size, const QTransform &alignment);
