#pragma once

#include "mesh/meshpair.h"

#include <QString>

// "lastData.dat" in the program's folder (workingFilePath): the last pair of pictures, the mesh
// density and the colours, restored at the next start. The file keeps no points.
struct LastData
{
    QString srcName;
    QString dstName;
    MeshPair mesh;
};

QString lastDataFilePath();

// Whether `text` is kept as one line of the file and read back as it is: no line feed, no
// carriage return at its end (it would be taken for part of the line end), nothing the local
// encoding cannot give back. The reader and the writer take exactly such names and colours.
bool storableLine(const QString &text);

// Five lines; the last one without a line feed. Written through a temporary file, so that a
// failed write leaves the previous file whole. A pair with a name or colour that is not
// storable is not remembered, and neither is the one before it, which is no longer the last:
// the file is removed. False then, or when the file cannot be written; `problem`, when given,
// says which, in words that follow "not remembered: ".
bool writeLastData(const LastData &data, QString *problem = nullptr);

// False when there is no file, or one holding what the writer never writes (a line ending in a
// carriage return of its own). Missing lines read as empty, a missing or non-numeric count as 0.
bool readLastData(LastData &data);

void removeLastData();
