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

// Five lines; the last one without a line feed. Written through a temporary file, so that a
// failed write leaves the previous file whole.
bool writeLastData(const LastData &data);

// False when there is no file. Missing lines read as empty, a missing or non-numeric count as 0.
bool readLastData(LastData &data);

void removeLastData();
