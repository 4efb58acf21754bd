/*
 * Loads pictures within the memory available and brings them to the size of a partner. Loading
 * goes from the header check through the memory rule to the decoding and the change to 32 bits;
 * fitting then scales, crops, pads or moves the decoded picture. The toolkit's allocation limit is
 * state shared by the whole process: the memory rule reads it, and loading a larger picture raises
 * it. The remaining functions turn alignments and fits into numbers and words for storage,
 * checking them on the way back.
 */
#include "imagefiles.h"

#include "common/regularfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

QImage withProperDepth(const QImage &image)
{
    // A null picture passes through as it is. Premultiplied formats are converted too, so pixel
    // access meets plain ARGB32 or RGB32 only.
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
        // The line reads like "MemAvailable:  8000000 kB": once the spaces are collapsed, value 1
        // is the number, and 1024 turns it into bytes. A missing number gives 0.
        if (line.startsWith("MemAvailable:"))
            return line.simplified().split(' ').value(1).toLongLong() * 1024;
    }
    return 0;
}

} // namespace

PictureLoad checkPictureWithin(const QString &path, QSize &size, qint64 availableBytes)
{
    size = QSize();
    // A FIFO or a device would keep the reader waiting in its open for ever.
    if (!isRegularFile(path))
        return PictureLoad::Unreadable;
    QImageReader reader(path);
    if (!reader.canRead())
        return PictureLoad::Unreadable;
    size = reader.size();
    // A header without a size passes here. The loader then leaves the allocation limit alone, and
    // only the decoding tells whether the picture can be read.
    if (size.isValid() && !fitsMemory(size, availableBytes))
        return PictureLoad::TooLarge;
    return PictureLoad::Loaded;
}

bool fitsMemory(const QSize &size, qint64 availableBytes)
{
    // The toolkit refuses any picture over 128 MB decoded; a 8000 x 6000 photo takes 192.
    const qint64 decoded = qint64(size.width()) * size.height() * 4;
    // Either test is enough. 8000 x 6000 takes 192,000,000 bytes and passes the first from
    // 768,000,000 available; 4000 x 3000 takes 48,000,000 and passes a 128 MB limit even when the
    // available memory is unknown and given as 0. The product is formed in 64 bits, as 30000 x
    // 30000 x 4 would overflow an int.
    return decoded <= availableBytes / 4
        || decoded <= qint64(QImageReader::allocationLimit()) << 20;
}

bool fitsMemory(const QSize &size)
{
    return fitsMemory(size, availableMemory());
}

bool rememberedFitUsable(const QSize &fitted, const QSize &partner, qint64 availableBytes)
{
    return !partner.isEmpty() && fitted == partner && fitsMemory(fitted, availableBytes);
}

bool rememberedFitUsable(const QSize &fitted, const QSize &partner)
{
    return rememberedFitUsable(fitted, partner, availableMemory());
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
    // Handed over before the verdict is looked at, so that a caller can name the size of a picture
    // that is too large.
    if (headerSize)
        *headerSize = size;
    if (check != PictureLoad::Loaded)
        return check;
    if (size.isValid()) {
        // The shift rounds down, hence the one added: 192,000,000 bytes give 183 + 1 = 184. The
        // limit is only ever raised here, so a small picture does not take away the room a larger
        // one was given.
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
    // Only the last part counts: "/my.dir/out" gets the extension, "/my.dir/out.png" does not.
    if (QFileInfo(fileName).fileName().contains(QLatin1Char('.')))
        return fileName;
    return fileName + extension;
}

namespace {

// The part of a crop that is kept, scaled alone: a thin picture scaled to cover a square would
// otherwise be built whole first, thousands of times the size of what is kept.
QImage croppedPart(const QImage &image, const QSize &size, const QSize &cover)
{
    // `cover` is the whole scaled picture, which is never built, and the offsets are what the crop
    // cuts from its left and top. A 10 x 1000 picture for 100 x 100 has a cover of 100 x 10000,
    // both factors 10 and offY 4950. Source rows 494 to 505 are then used, margin included, and
    // drawn from -10 to 110, so the fitted picture clips the margin away.
    const double sx = double(cover.width()) / image.width();
    const double sy = double(cover.height()) / image.height();
    const int offX = (cover.width() - size.width()) / 2;
    const int offY = (cover.height() - size.height()) / 2;
    // A pixel of margin on each side, for the smoothing filter to see the kept edge's neighbours.
    const int x0 = std::max(0, int(std::floor(offX / sx)) - 1);
    const int y0 = std::max(0, int(std::floor(offY / sy)) - 1);
    const int x1 = std::min(image.width(), int(std::ceil((offX + size.width()) / sx)) + 1);
    const int y1 = std::min(image.height(), int(std::ceil((offY + size.height()) / sy)) + 1);
    QImage fitted(size, QImage::Format_RGB32);
    fitted.fill(Qt::black);
    QPainter painter(&fitted);
    if (sx >= 1 && sy >= 1) {
        // Enlarged: drawn straight into the fitted picture, filtered as it is drawn.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(x0 * sx - offX, y0 * sy - offY, (x1 - x0) * sx, (y1 - y0) * sy),
                          image, QRectF(x0, y0, x1 - x0, y1 - y0));
    } else {
        // Reduced: the painter's filter looks only at the nearest source pixels and would skip
        // others, so the part is scaled smoothly first. A thin strip may round to 0 pixels, which
        // would give a null picture; it keeps at least 1.
        const QImage scaled = image.copy(x0, y0, x1 - x0, y1 - y0)
                                  .scaled(std::max(1, int(std::lround((x1 - x0) * sx))),
                                          std::max(1, int(std::lround((y1 - y0) * sy))),
                                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(
            QPoint(int(std::lround(x0 * sx)) - offX, int(std::lround(y0 * sy)) - offY), scaled);
    }
    painter.end();
    return fitted;
}

} // namespace

QImage fitPicture(const QImage &image, const QSize &size, PictureFit fit,
                  const QTransform &alignment)
{
    // Comes before the size test below, because an alignment moves a picture that already has the
    // right size.
    if (fit == PictureFit::Align && !image.isNull() && !size.isEmpty())
        return alignPicture(image, size, alignment);
    if (fit == PictureFit::None || fit == PictureFit::Align || image.isNull()
        || image.size() == size || size.isEmpty())
        return image;
    const Qt::AspectRatioMode mode
        = fit == PictureFit::Crop ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
    // For 100 x 100, a 400 x 300 picture covers 133 x 100, under the 40,000 pixels allowed, and is
    // scaled whole; a 1000 x 100 one covers 100,000 and goes to croppedPart().
    const QSize scaledSize = image.size().scaled(size, mode);
    // Up to a few times the kept size the whole picture is scaled, as it always was.
    if (fit == PictureFit::Crop
        && qint64(scaledSize.width()) * scaledSize.height()
            > 4 * qint64(size.width()) * size.height())
        return croppedPart(image, size, scaledSize);
    const QImage scaled = image.scaled(size, mode, Qt::SmoothTransformation);
    QImage fitted(size, QImage::Format_RGB32);
    fitted.fill(Qt::black);
    QPainter painter(&fitted);
    // Centred for both modes: 400 x 300 padded to 100 x 100 is 100 x 75, drawn 12 down with 13
    // black rows below. Cropped, it is 133 wide and drawn at -16, so the painter cuts both sides.
    painter.drawImage(
        QPoint((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2), scaled);
    painter.end();
    return fitted;
}

// The half-pixel shifts keep centres on centres: at scale 2 without a shift, the centre of pixel
// 0, at 0.5 for the painter, goes to 0, stays 0 when doubled and returns to 0.5.
QImage alignPicture(const QImage &picture, const QSize &size, const QTransform &alignment)
{
    QImage moved(size, QImage::Format_RGB32);
    moved.fill(Qt::black);
    if (picture.isNull() || size.isEmpty())
        return moved;
    QPainter painter(&moved);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The map is between pixel centres; the painter's between pixel corners.
    painter.setTransform(QTransform::fromTranslate(-0.5, -0.5) * alignment
                         * QTransform::fromTranslate(0.5, 0.5));
    painter.drawImage(0, 0, picture);
    return moved;
}

bool usableAlignment(const QTransform &alignment)
{
    const double a = alignment.m11();
    const double b = alignment.m12();
    const double values[] {a, b, alignment.dx(), alignment.dy()};
    for (double value : values)
        if (!std::isfinite(value))
            return false;
    const double scale = std::hypot(a, b);
    // The comparisons are exact, so the matrix has to be built from one a and one b, as
    // alignmentFrom() does; one that differs in the last digit is refused.
    return alignment.type() <= QTransform::TxRotate && alignment.m22() == a && alignment.m21() == -b
        && scale >= 1e-3 && scale <= 1e3 && std::abs(alignment.dx()) <= 1e6
        && std::abs(alignment.dy()) <= 1e6;
}

QList<double> alignmentNumbers(const QTransform &alignment)
{
    return {alignment.m11(), alignment.m12(), alignment.dx(), alignment.dy()};
}

std::optional<QTransform> alignmentFrom(const QList<double> &numbers)
{
    if (numbers.size() != 4)
        return std::nullopt;
    const double a = numbers.at(0);
    const double b = numbers.at(1);
    // The constructor takes the matrix by rows for points multiplied from the left, hence b before
    // -b: the numbers 0 2 5 0 send the point (1, 0) to (5, 2).
    const QTransform alignment(a, b, -b, a, numbers.at(2), numbers.at(3));
    if (!usableAlignment(alignment))
        return std::nullopt;
    return alignment;
}

QString pictureFitName(PictureFit fit)
{
    switch (fit) {
    case PictureFit::Crop:
        return QStringLiteral("crop");
    case PictureFit::Pad:
        return QStringLiteral("pad");
    case PictureFit::Align:
        return QStringLiteral("align");
    case PictureFit::None:
        break;
    }
    return QStringLiteral("none");
}

std::optional<PictureFit> pictureFitNamed(const QString &name)
{
    // The words come from pictureFitName() alone, but a new fit must be added to this list as well
    // to be found. Capitals count.
    for (PictureFit fit : {PictureFit::None, PictureFit::Crop, PictureFit::Pad, PictureFit::Align})
        if (name == pictureFitName(fit))
            return fit;
    return std::nullopt;
}

QString pictureOpenFilter()
{
    QStringList formats;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        formats << QString::fromLatin1(format).toLower();
    // Lower case comes first, so that spellings differing only in capitals fall together. BMP is
    // then taken out and put in front, which lists it once.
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
