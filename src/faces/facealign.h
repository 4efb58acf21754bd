#pragma once

#include "common/imagefiles.h"
#include "faces/facelandmarks.h"

#include <QImage>
#include <QSize>
#include <QTransform>

// Bringing one picture's face onto another's: the similarity (a scale, a turn and a shift) that
// sends the eye centres and the mouth centre of `moving` nearest to those of `fixed`, in the
// least-squares sense.
QTransform faceAlignment(const FoundFace &moving, const FoundFace &fixed);
