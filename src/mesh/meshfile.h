#pragma once

#include "mesh/meshpair.h"

#include <QByteArray>
#include <QSize>
#include <QString>

// A pair of meshes as a ".msh" file: the picture size, the line counts and the line colour, then
// the source and the destination points. The file keeps no selection colour.
struct MeshFile
{
    int width = 0;
    int height = 0;
    MeshPair pair;
};

// Three lines: "W H v h colour", then each mesh as "x y " pairs; the file ends after the last
// space of the destination line, with no line feed. The colour is written as UTF-8 exactly when
// the reader takes it back as it is (one word of at most 64 bytes); any other name is written
// as "blue".
QByteArray formatMeshFile(const MeshFile &mesh);

// Replaces `path` through a temporary file; false when it could not be written completely, with
// the system's reason in `reason` when given.
bool writeMeshFile(const QString &path, const MeshFile &mesh, QString *reason = nullptr);

// Reads a mesh file made for pictures of `imageSize`. Refuses a file for another size, and any
// file whose counts, point numbers or positions could not have come from a mesh over such a
// picture (every point inside it, the border rows and columns on its edges), and a colour name
// that is not UTF-8 text or longer than 64 bytes, which would not survive being saved again.
// `problem`, when given, receives a one-line reason.
bool readMeshFile(const QString &path, const QSize &imageSize, MeshFile &mesh,
                  QString *problem = nullptr);

// Whether `points` can be a mesh of v x h inner lines over a picture of `size`: counts the grid
// can hold, every point inside the picture, the border rows and columns on its edges.
bool meshFitsPicture(const MeshPoints &points, int v, int h, const QSize &size);

// The name "Save mesh" proposes: beside the source picture, named after both pictures and the
// line counts, e.g. /pics/face1-face2-H3-V4.msh.
QString proposedMeshFileName(const QString &srcName, const QString &dstName, int h, int v);
