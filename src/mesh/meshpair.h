#pragma once

#include "mesh/meshfit.h"
#include "mesh/meshpoints.h"

#include <QString>

#include <utility>

// The meshes of a picture pair with their line counts and colours and the matching pairs: what an
// undo step restores, what the full-size editor hands back, what the last data and a mesh file
// keep (a mesh file keeps no selection colour and no pairs, the last data its points and pairs in
// files of their own).
struct MeshPair
{
    MeshPair() = default;
    // Most edits leave the pairs alone: they may be left out.
    MeshPair(MeshPoints src, MeshPoints dst, int v, int h, QString gridColour,
             QString selectedColour, FeaturePairs pairs = {})
        : src(std::move(src))
        , dst(std::move(dst))
        , v(v)
        , h(h)
        , gridColour(std::move(gridColour))
        , selectedColour(std::move(selectedColour))
        , pairs(std::move(pairs))
    { }

    MeshPoints src;
    MeshPoints dst;
    int v = 0;
    int h = 0;
    QString gridColour;
    QString selectedColour;
    FeaturePairs pairs;

    bool operator==(const MeshPair &other) const
    {
        return src == other.src && dst == other.dst && v == other.v && h == other.h
            && gridColour == other.gridColour && selectedColour == other.selectedColour
            && pairs == other.pairs;
    }
    bool operator!=(const MeshPair &other) const { return !(*this == other); }
};
