#pragma once

#include "common/imagefiles.h"
#include "mesh/meshpair.h"

#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QVariantMap>

// A project (".velant"): a morph saved whole, to be opened again days later or handed to
// velant-render. A JSON object:
//
//   "format": "velant-project", "version": 1
//   "source", "destination": {"path": picture file, relative to the project's folder when it
//                             lies in it or below, else absolute; "fit": "none", "crop", "pad"
//                             or "align", and for "align" only "alignment": [a, b, dx, dy], the
//                             similarity x' = a x - b y + dx, y' = b x + a y + dy it was moved by}
//   "size": [w, h]            the size of the pair once fitted
//   "mesh": {"vertical": v, "horizontal": h, "gridColour", "selectedColour",
//            "source": [[x, y], ...], "destination": [[x, y], ...]}   (v + 2) x (h + 2) points each
//   "pairs": [{"source": [x, y] or null, "destination": [x, y] or null}, ...]
//   "series": {"sourceToDestination": N, "destinationToSource": N}   the last series' counts
//   "pace": {"type": 1..3, "sigmoid": k}
//   "preferences": {"group/key": value, ...}   the program's own preferences that shape the morph
//
// A later version may add keys: a reader of this version ignores them, and a project it saves
// again keeps them.
struct Project
{
    QString srcPath;
    QString dstPath;
    PictureFit srcFit = PictureFit::None;
    PictureFit dstFit = PictureFit::None;
    QTransform srcAlignment = QTransform();
    QTransform dstAlignment = QTransform();
    QSize size;
    MeshPair mesh;
    int numFramesSD = 0;
    int numFramesDS = 0;
    int paceType = 1;
    double sigmoidParameter = 5;
    QVariantMap preferences;
    // The keys of a later version, kept as they were read.
    QJsonObject unknown;
};

// The picture paths are absolute in `project`; relative ones are stored where the project's
// folder holds the picture. Written through a temporary file beside `path`; false with the
// system's reason when it could not be written.
bool writeProject(const QString &path, const Project &project, QString *reason = nullptr);

// A project read and checked: its picture paths made absolute, its meshes of the counts and
// size given, every point inside the pictures. False, with a one-line reason, for a file that is
// not a project of this program, is too large, or holds what no project written here holds.
bool readProject(const QString &path, Project &project, QString *problem = nullptr);

// The preferences of the program's own preferences file that shape a morph, and their return
// into it when a project is opened.
QVariantMap morphPreferences();
void restoreMorphPreferences(const QVariantMap &preferences);
