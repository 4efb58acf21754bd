/*
 * Loads pictures, brings them to 32 bits per pixel and derives their base names.
 */
#include "imagefiles.h"

#include <QFileInfo>

QImage withProperDepth(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Invalid:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return image;
    default:
        // Formats with an alpha channel go to ARGB32, so that transparency survives.
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                             : QImage::Format_RGB32);
    }
}

bool loadPicture(const QString &path, QImage &image)
{
    QImage loaded;
    if (path.isEmpty() || !loaded.load(path))
        return false;
    image = withProperDepth(loaded);
    return true;
}

QString pictureBaseName(const QString &path)
{
    return QFileInfo(path).baseName();
}
