#pragma once

#include <QPolygon>

// The mesh of one picture: (v + 2) x (h + 2) points in full-size pixel coordinates, row by row;
// the point of row r and column c has the index r * (v + 2) + c.
using MeshPoints = QPolygon;
