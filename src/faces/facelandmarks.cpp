#include "facelandmarks.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRectF>

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include <algorithm>
#include <cmath>
#include <istream>
#include <memory>
#include <mutex>
#include <streambuf>
#include <thread>

namespace {

const char *const modelName = "shape_predictor_68_face_landmarks.dat";

// The detector's own window is 80 x 80 pixels: smaller faces are found on an enlarged copy.
constexpr int detectionSide = 1024;
// The detector's own threshold is 0; up to about 0.3 it also takes hands, folds of clothing and
// patterns for faces, while a frontal face turned by up to 10 degrees still scores 0.5.
constexpr double faceConfidence = 0.3;
// Faces narrower than this are enlarged for their landmarks.
constexpr double landmarkFaceSide = 240;

QString tr(const char *text)
{
    return QCoreApplication::translate("Faces", text);
}

QPointF mean(const QList<QPointF> &points, int first, int last)
{
    QPointF sum;
    for (int i = first; i <= last; ++i)
        sum += points[i];
    return sum / (last - first + 1);
}

// Grey levels of a picture with the same weights whatever its format or colour space, so that
// the same pixels always give the same answer.
dlib::array2d<unsigned char> greyOf(const QImage &picture, const QRect &area)
{
    const QImage rgb
        = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
        ? picture
        : picture.convertToFormat(QImage::Format_RGB32);
    dlib::array2d<unsigned char> grey(area.height(), area.width());
    for (int y = 0; y < area.height(); ++y) {
        const auto *line
            = reinterpret_cast<const QRgb *>(rgb.constScanLine(area.top() + y)) + area.left();
        for (int x = 0; x < area.width(); ++x)
            grey[y][x] = static_cast<unsigned char>(
                (77 * qRed(line[x]) + 150 * qGreen(line[x]) + 29 * qBlue(line[x]) + 128) >> 8);
    }
    return grey;
}

// A stream over bytes already in memory.
class MemoryBuffer : public std::streambuf
{
public:
    MemoryBuffer(char *begin, char *end) { setg(begin, begin, end); }
};

struct Model
{
    std::mutex lock;
    std::unique_ptr<dlib::shape_predictor> predictor;
    std::unique_ptr<dlib::frontal_face_detector> detector;
};

Model &model()
{
    static Model shared;
    return shared;
}

// The faces the detector sees on a copy of `picture` whose longer side is `side`, in picture
// pixels, largest first.
std::vector<QRectF> detect(dlib::frontal_face_detector &detector, const QImage &picture, int side)
{
    const int longer = std::max(picture.width(), picture.height());
    const double scale = double(side) / longer;
    const QSize work(std::max(1, int(std::lround(picture.width() * scale))),
                     std::max(1, int(std::lround(picture.height() * scale))));
    const QImage copy = work == picture.size()
        ? picture
        : picture.convertToFormat(QImage::Format_RGB32)
              .scaled(work, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const dlib::array2d<unsigned char> grey = greyOf(copy, copy.rect());
    std::vector<dlib::rect_detection> found;
    detector(grey, found);
    std::vector<QRectF> faces;
    for (const dlib::rect_detection &d : found) {
        if (d.detection_confidence < faceConfidence)
            continue;
        const dlib::rectangle &r = d.rect;
        faces.push_back(
            QRectF(r.left() / scale, r.top() / scale, r.width() / scale, r.height() / scale));
    }
    std::stable_sort(faces.begin(), faces.end(), [](const QRectF &a, const QRectF &b) {
        return a.width() * a.height() > b.width() * b.height();
    });
    return faces;
}

// Above the brows, at a share of the distance from the chin to the top of the nose: higher in
// the middle, where the forehead is highest. Symmetric, so a mirrored face gets the mirrored
// points.
void addForehead(QList<QPointF> &points)
{
    const QPointF up = points[27] - points[8];
    const QPointF base[foreheadPointCount]
        = {points[17], points[19], (points[21] + points[22]) / 2, points[24], points[26]};
    const double share[foreheadPointCount] = {0.3, 0.45, 0.5, 0.45, 0.3};
    for (int i = 0; i < foreheadPointCount; ++i)
        points << base[i] + share[i] * up;
}

} // namespace

QPointF FoundFace::leftEyeCentre() const
{
    return mean(points, 36, 41);
}

QPointF FoundFace::rightEyeCentre() const
{
    return mean(points, 42, 47);
}

QPointF FoundFace::mouthCentre() const
{
    return mean(points, 48, 59);
}

double FoundFace::eyeDistance() const
{
    const QPointF d = rightEyeCentre() - leftEyeCentre();
    return std::hypot(d.x(), d.y());
}

QString faceModelPath()
{
    const QString chosen = qEnvironmentVariable("VELANT_FACE_MODEL");
    if (!chosen.isEmpty())
        return QFileInfo(chosen).isFile() ? chosen : QString();
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString path = dir + QStringLiteral("/dlib/") + QLatin1String(modelName);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

QString faceModelMissing()
{
    if (!faceModelPath().isEmpty())
        return QString();
    return tr("The face model %1 was not found: it comes with the package libdlib-data")
        .arg(QLatin1String(modelName));
}

bool loadFaceModel(QString *problem)
{
    Model &shared = model();
    const std::lock_guard<std::mutex> hold(shared.lock);
    if (shared.predictor)
        return true;
    const QString path = faceModelPath();
    if (path.isEmpty()) {
        if (problem)
            *problem = faceModelMissing();
        return false;
    }
    try {
        // The detector unpacks its own built-in model meanwhile: the two take about as long.
        std::unique_ptr<dlib::frontal_face_detector> detector;
        std::thread unpack([&detector] {
            try {
                detector = std::make_unique<dlib::frontal_face_detector>(
                    dlib::get_frontal_face_detector());
            } catch (const std::exception &) {
                detector.reset();
            }
        });
        auto predictor = std::make_unique<dlib::shape_predictor>();
        bool read = false;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            // Read whole, then decoded from memory: much faster than through a file stream.
            QByteArray bytes = file.readAll();
            MemoryBuffer buffer(bytes.data(), bytes.data() + bytes.size());
            std::istream in(&buffer);
            try {
                dlib::deserialize(*predictor, in);
                read = predictor->num_parts() == faceLandmarkCount;
            } catch (const std::exception &) {
                read = false;
            }
        }
        unpack.join();
        if (!read || !detector)
            throw dlib::serialization_error("not a 68-point model");
        shared.detector = std::move(detector);
        shared.predictor = std::move(predictor);
    } catch (const std::exception &) {
        if (problem)
            *problem = tr("The face model %1 cannot be read").arg(path);
        return false;
    }
    return true;
}

FaceSearch findFaces(const QImage &picture, QString *problem)
{
    FaceSearch search;
    if (picture.isNull() || !loadFaceModel(problem))
        return search;
    Model &shared = model();
    // The detector keeps working buffers: each search has a copy of its own, so that two
    // pictures can be searched at once; the landmark model is only read.
    dlib::frontal_face_detector detector;
    {
        const std::lock_guard<std::mutex> hold(shared.lock);
        detector = *shared.detector;
    }
    const int longer = std::max(picture.width(), picture.height());
    const int side = std::min(longer, detectionSide);
    std::vector<QRectF> faces = detect(detector, picture, side);
    if (faces.empty())
        faces = detect(detector, picture, 2 * side);
    search.count = int(faces.size());
    if (faces.empty())
        return search;

    // The landmarks at full size, on the face and a margin of its size around it. The model
    // answers in whole pixels: a small face is enlarged first, so that its points fall between
    // the picture's pixels as closely as on a large one.
    const QRectF face = faces.front();
    const QRect area = face.adjusted(-face.width(), -face.height(), face.width(), face.height())
                           .toAlignedRect()
                           .intersected(picture.rect());
    const int enlarge = std::clamp(int(std::ceil(landmarkFaceSide / face.width())), 1, 4);
    QImage crop = picture.copy(area).convertToFormat(QImage::Format_RGB32);
    if (enlarge > 1)
        crop = crop.scaled(crop.size() * enlarge, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const dlib::array2d<unsigned char> grey = greyOf(crop, crop.rect());
    // Pixel centres: picture x is crop (x - left + 0.5) * enlarge - 0.5.
    const auto toCrop
        = [enlarge](double x, int origin) { return (x - origin + 0.5) * enlarge - 0.5; };
    const dlib::rectangle box(std::lround(toCrop(face.left(), area.left())),
                              std::lround(toCrop(face.top(), area.top())),
                              std::lround(toCrop(face.right(), area.left())),
                              std::lround(toCrop(face.bottom(), area.top())));
    const dlib::full_object_detection shape = (*shared.predictor)(grey, box);
    FoundFace found;
    found.box = face.toRect();
    for (unsigned long i = 0; i < shape.num_parts(); ++i)
        found.points << QPointF((shape.part(i).x() + 0.5) / enlarge - 0.5 + area.left(),
                                (shape.part(i).y() + 0.5) / enlarge - 0.5 + area.top());
    addForehead(found.points);
    search.largest = found;
    return search;
}

FeaturePairs facePairs(const FoundFace &src, const FoundFace &dst, const QSize &size)
{
    FeaturePairs pairs;
    const QRectF picture(0, 0, size.width() - 1, size.height() - 1);
    const int n = int(std::min(src.points.size(), dst.points.size()));
    for (int i = 0; i < n; ++i)
        if (picture.contains(src.points[i]) && picture.contains(dst.points[i]))
            pairs << FeaturePair {src.points[i], dst.points[i]};
    return pairs;
}

std::array<FaceSearch, 2> findFacesInPair(const QImage &src, const QImage &dst, QString *problem)
{
    std::array<FaceSearch, 2> found;
    if (!loadFaceModel(problem))
        return found;
    std::thread other([&] { found[1] = findFaces(dst); });
    found[0] = findFaces(src);
    other.join();
    return found;
}
