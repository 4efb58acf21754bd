#pragma once

#include "mesh/meshpoints.h"

#include <QPoint>
#include <QSize>
#include <QString>

// Inserting a grid line through a row or a column of cells, in both meshes of a pair at once.
// One implementation for the main window and the full-size editor; each words its own messages.

enum class GridLine { Horizontal, Vertical };

struct LineInsertion
{
    enum class Outcome {
        Inserted,
        NoCell, // the click lies in no cell: on a cell side or on the picture's border
        NoSpace, // two points along the cells' row (column) are less than 2 pixels apart
        RuleBroken // a candidate would break the convexity rule
    };
    Outcome outcome = Outcome::NoCell;
    // With RuleBroken: which candidate failed first (0 the first mesh, 1 the second) and the
    // index, in the current mesh, of the point with the failing point's row and column.
    int mesh = 0;
    int point = -1;
    // With Inserted: both meshes with the new line.
    MeshPoints first;
    MeshPoints second;
};

// The cell (row, column) whose quadrilateral holds `click`, searched row by row from the left;
// a click on a mesh point lands in the first cell that has it as a corner. (-1, -1) when the
// click lies in no cell.
QPoint findCell(const MeshPoints &mesh, int v, int h, const QPoint &click);

// Lays a new line halfway through the cells of the row (or column) holding `click` in `searched`
// (one of `first` and `second`), in both meshes. The candidates are tested point by point, the
// first before the second at each index, over every inner point.
LineInsertion insertLine(GridLine line, const MeshPoints &first, const MeshPoints &second,
                         const MeshPoints &searched, int v, int h, const QSize &size,
                         const QPoint &click);

// The outcome of a click that asks to take an inner line out of both meshes.
struct LineDeletion
{
    enum class Outcome {
        Deleted,
        NoLine, // no inner line of that kind passes within reach of the click
        RuleBroken // the meshes without the line would break the convexity rule
    };
    Outcome outcome = Outcome::NoLine;
    // The inner row (horizontal) or column (vertical) the click was nearest, 1-based as the
    // points' rows and columns are.
    int index = -1;
    // With RuleBroken: which mesh fails first (0 the first, 1 the second) and the point at fault,
    // numbered as in the meshes with the line.
    int mesh = 0;
    int point = -1;
    // With Deleted: both meshes without the line.
    MeshPoints first;
    MeshPoints second;
};

// The inner line of kind `line` in `searched` (one of `first` and `second`) that passes nearest
// `click`, when within `reach` pixels of it, taken out of both meshes; the points of the other
// lines stay where they are.
LineDeletion deleteLine(GridLine line, const MeshPoints &first, const MeshPoints &second,
                        const MeshPoints &searched, int v, int h, const QSize &size,
                        const QPoint &click, double reach);

// The refusals both windows word alike: no room for the line, and the illuminated point N of the
// source or the destination mesh.
QString noSpaceMessage(GridLine line);
QString illuminatedPointMessage(bool sourceMesh, int point);
