#include "imagefiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <climits>

QImage withProperDepth(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Invalid:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return image;
    default:
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                             : QImage::Format_RGB32);
    }
}

namespace {

// MemAvailable of /proc/meminfo; where it cannot be read, the toolkit's own limit stays.
qint64 availableMemory()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    // A /proc file has no size: it is read until it ends, not while atEnd() says otherwise.
    const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("MemAvailable:"))
            return line.simplified().split(' ').value(1).toLongLong() * 1024;
    }
    return 0;
}

} // namespace

PictureLoad checkPictureWithin(const QString &path, QSize &size, qint64 availableBytes)
{
    size = QSize();
    if (path.isEmpty())
        return PictureLoad::Unreadable;
    QImageReader reader(path);
    if (!reader.canRead())
        return PictureLoad::Unreadable;
    size = reader.size();
    if (size.isValid()) {
        // The toolkit refuses any picture over 128 MB decoded; a 8000 x 6000 photo takes 192.
        const qint64 decoded = qint64(size.width()) * size.height() * 4;
        if (decoded > availableBytes / 4 && decoded > qint64(QImageReader::allocationLimit()) << 20)
            return PictureLoad::TooLarge;
    }
    return PictureLoad::Loaded;
}

PictureLoad checkPicture(const QString &path, QSize &size)
{
    return checkPictureWithin(path, size, availableMemory());
}

PictureLoad loadPictureWithin(const QString &path, QImage &image, qint64 availableBytes,
                              QSize *headerSize)
{
    QSize size;
    const PictureLoad check = checkPictureWithin(path, size, availableBytes);
    if (headerSize)
        *headerSize = size;
    if (check != PictureLoad::Loaded)
        return check;
    if (size.isValid()) {
        const qint64 megabytes = ((qint64(size.width()) * size.height() * 4) >> 20) + 1;
        if (megabytes > QImageReader::allocationLimit())
            QImageReader::setAllocationLimit(int(qMin<qint64>(megabytes, INT_MAX)));
    }
    // A reader takes the limit when it starts on its file, so the one that reads comes after.
    QImageReader reader(path);
    QImage loaded;
    if (!reader.read(&loaded))
        return PictureLoad::Unreadable;
    image = withProperDepth(loaded);
    return PictureLoad::Loaded;
}

PictureLoad loadPictureChecked(const QString &path, QImage &image, QSize *size)
{
    return loadPictureWithin(path, image, availableMemory(), size);
}

bool loadPicture(const QString &path, QImage &image)
{
    return loadPictureChecked(path, image) == PictureLoad::Loaded;
}

QString pictureProblem(PictureLoad result, QSize size)
{
    if (result == PictureLoad::TooLarge && size.isValid())
        return QStringLiteral("is %1 x %2 pixels, too large for the memory available")
            .arg(size.width())
            .arg(size.height());
    if (result == PictureLoad::TooLarge)
        return QStringLiteral("is too large for the memory available");
    return QStringLiteral("cannot be read as a picture");
}

QString pictureBaseName(const QString &path)
{
    return QFileInfo(path).baseName();
}

QString withDefaultExtension(const QString &fileName, const QString &extension)
{
    if (QFileInfo(fileName).fileName().contains(QLatin1Char('.')))
        return fileName;
    return fileName + extension;
}

QImage fitPicture(const QImage &image, const QSize &size, PictureFit fit)
{
    if (fit == PictureFit::None || image.isNull() || image.size() == size || size.isEmpty())
        return image;
    const Qt::AspectRatioMode mode
        = fit == PictureFit::Crop ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
    const QImage scaled = image.scaled(size, mode, Qt::SmoothTransformation);
    QImage fitted(size, QImage::Format_RGB32);
    fitted.fill(Qt::black);
    QPainter painter(&fitted);
    painter.drawImage(
        QPoint((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2), scaled);
    painter.end();
    return fitted;
}

QString pictureFitName(PictureFit fit)
{
    switch (fit) {
    case PictureFit::Crop:
        return QStringLiteral("crop");
    case PictureFit::Pad:
        return QStringLiteral("pad");
    case PictureFit::None:
        break;
    }
    return QStringLiteral("none");
}

std::optional<PictureFit> pictureFitNamed(const QString &name)
{
    for (PictureFit fit : {PictureFit::None, PictureFit::Crop, PictureFit::Pad})
        if (name == pictureFitName(fit))
            return fit;
    return std::nullopt;
}

QString pictureOpenFilter()
{
    QStringList formats;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        formats << QString::fromLatin1(format).toLower();
    formats.removeDuplicates();
    formats.removeAll(QStringLiteral("bmp"));
    formats.sort();
    formats.prepend(QStringLiteral("bmp"));
    QStringList patterns;
    for (const QString &format : formats)
        patterns << QStringLiteral("*.") + format;
    for (const QString &format : formats)
        patterns << QStringLiteral("*.") + format.toUpper();
    return QCoreApplication::translate("VelantWindow", "Images (%1)")
        .arg(patterns.join(QLatin1Char(' ')));
}
