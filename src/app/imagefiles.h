#pragma once

#include <QImage>
#include <QString>

// Every picture the program works on has 32 bits per pixel; shallower ones (1-bit and 8-bit
// BMPs, grey PNGs) are converted on loading, and so are the 16- and 64-bit formats that the
// engine's pixel access does not expect.
QImage withProperDepth(const QImage &image);

// Loads `path` into `image` only when the file could be read; `image` is untouched otherwise.
bool loadPicture(const QString &path, QImage &image);

// A picture's name as the program's own files and folders use it: the file name up to, not
// including, its first dot ("a.b.bmp" gives "a").
QString pictureBaseName(const QString &path);
