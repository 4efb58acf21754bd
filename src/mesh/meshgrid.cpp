/*
 * Lays out evenly spaced meshes, stored row by row with borders included, and bounds how many
 * inner lines a side can take.
 */
#include "meshgrid.h"

#include <algorithm>

MeshPoints regularGrid(const QSize &size, int v, int h)
{
    const int W = size.width();
    const int H = size.height();
    const int lcol = (W - 1) / (v + 1);
    const int lriga = (H - 1) / (h + 1);
    // For W = 12 and v = 2, lcol is 3 and restoCol 1, giving columns 0, 4, 7 and 11.
    const int restoCol = (W - (v + 1) * lcol - 1) / 2;
    const int restoRiga = (H - (h + 1) * lriga - 1) / 2;

    MeshPoints points((v + 2) * (h + 2));
    for (int r = 0; r <= h + 1; ++r) {
        const int y = r == 0 ? 0 : r == h + 1 ? H - 1 : r * lriga + restoRiga;
        for (int c = 0; c <= v + 1; ++c) {
            const int x = c == 0 ? 0 : c == v + 1 ? W - 1 : c * lcol + restoCol;
            points[r * (v + 2) + c] = QPoint(x, y);
        }
    }
    return points;
}

int maxInnerLines(int extent)
{
    return std::clamp((extent - 3) / 2, 0, extent > 500 ? 100 : 50);
}

bool innerLinesFit(int extent, int count)
{
    return count >= 0 && count <= extent - 2;
}
