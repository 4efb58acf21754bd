#pragma once

#include "mesh/meshfit.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>

#include <array>
#include <optional>

// Faces in a picture and the points that mark their features: a face detector built into the
// library, and the 68-point landmark model Debian's libdlib-data installs. Everything here
// speaks in picture pixels; the library itself stays inside facelandmarks.cpp.

// The 68 landmarks: jaw 0-16, brows 17-26, nose 27-35, eyes 36-41 and 42-47 (on the picture's
// left and right), mouth 48-67.
constexpr int faceLandmarkCount = 68;
// Points estimated above the brows, so that forehead and hair follow the face.
constexpr int foreheadPointCount = 5;

struct FoundFace
{
    // Where the detector found the face.
    QRect box;
    // The 68 landmarks, then the forehead points.
    QList<QPointF> points;

    QPointF leftEyeCentre() const;
    QPointF rightEyeCentre() const;
    QPointF mouthCentre() const;
    double eyeDistance() const;
};

struct FaceSearch
{
    // The largest face, when one was found.
    std::optional<FoundFace> largest;
    // How many faces the picture shows.
    int count = 0;
};

// Where the landmark model is looked for: $VELANT_FACE_MODEL when set, else
// dlib/shape_predictor_68_face_landmarks.dat in each folder of $XDG_DATA_DIRS
// (/usr/local/share and /usr/share when that is not set). Empty when it is nowhere.
QString faceModelPath();

// The one-line reason the face commands cannot work, naming the package that brings the model;
// empty when the model is there.
QString faceModelMissing();

// Loads the model once per process (about a second); later calls return at once. Safe to call
// from any thread. False, with the reason, when the file is missing or cannot be read.
bool loadFaceModel(QString *problem = nullptr);

// The largest face of `picture`: detected on a copy whose longer side is at most 1024 pixels
// (and again on a copy twice that size when none was found, for faces below about 80 pixels),
// its landmarks placed at full size. Loads the model when needed; nothing is found when it
// cannot be loaded (`problem` then says why).
FaceSearch findFaces(const QImage &picture, QString *problem = nullptr);

// Both pictures searched at once, each as findFaces does.
std::array<FaceSearch, 2> findFacesInPair(const QImage &src, const QImage &dst,
                                          QString *problem = nullptr);

// One pair per point both faces have, the source face's point to the destination's; points
// outside a picture of `size` are left out.
FeaturePairs facePairs(const FoundFace &src, const FoundFace &dst, const QSize &size);
