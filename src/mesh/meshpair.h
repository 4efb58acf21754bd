#pragma once

#include "mesh/meshpoints.h"

#include <QString>

// The meshes of a picture pair with their line counts and colours: what an undo step restores,
// what the full-size editor hands back, what the last data and a mesh file keep (a mesh file
// keeps no selection colour, the last data no points).
struct MeshPair
{
    MeshPoints src;
    MeshPoints dst;
    int v = 0;
    int h = 0;
    QString gridColour;
    QString selectedColour;

    bool operator==(const MeshPair &other) const
    {
        return src == other.src && dst == other.dst && v == other.v && h == other.h
            && gridColour == other.gridColour && selectedColour == other.selectedColour;
    }
    bool operator!=(const MeshPair &other) const { return !(*this == other); }
};
