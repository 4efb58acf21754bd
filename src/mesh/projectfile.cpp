/*
 * Turns a morph project into indented JSON and back, and carries the rendering, timing and export
 * preferences between the settings file and a map stored inside the project. writeProject lays the
 * project's fields over the unfamiliar root keys kept in `unknown` and hands the bytes to
 * replaceFile. readProject parses and checks the file group by group, stops at the first refusal,
 * and fills the caller's project only once everything has passed. Reading a project does not apply
 * its preferences: that takes a separate call of restoreMorphPreferences, which filters by the
 * same groups morphPreferences collects.
 */
#include "projectfile.h"

#include "common/imagefiles.h"
#include "common/regularfile.h"
#include "common/workingdir.h"
#include "mesh/meshfile.h"
#include "settings/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <cmath>

namespace {

constexpr int projectVersion = 1;
// The densest mesh over the largest picture stays far below this.
constexpr qint64 projectLimit = 64 << 20;

// Root keys that readProject takes itself; one not listed goes into `unknown` and is written back
// at the next save. A root key added to writeProject belongs here too, or its value would also be
// carried in `unknown`.
const char *const knownKeys[] = {"format", "version", "source", "destination", "size",
                                 "mesh",   "pairs",   "series", "pace",        "preferences"};

// The groups of the preferences file whose keys change the pictures or movies of a morph.
const char *const morphGroups[] = {"rendering", "timing", "export"};

// Pair ends may lie between pixels, so they are written as doubles and read back without the
// whole-number test that mesh points get.
QJsonArray pointArray(const QPointF &p)
{
    return QJsonArray {p.x(), p.y()};
}

QJsonArray meshArray(const MeshPoints &points)
{
    QJsonArray out;
    for (const QPoint &p : points)
        out.append(QJsonArray {p.x(), p.y()});
    return out;
}

// Takes exactly two finite numbers. A value that is no array becomes an empty one and fails the
// count, so null, text and objects give nullopt as well.
std::optional<QPointF> pointFrom(const QJsonValue &value)
{
    const QJsonArray a = value.toArray();
    if (a.size() != 2 || !a.at(0).isDouble() || !a.at(1).isDouble())
        return std::nullopt;
    const QPointF p(a.at(0).toDouble(), a.at(1).toDouble());
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
        return std::nullopt;
    return p;
}

// One bad point refuses the whole list, yet a value that is no array gives an empty list, not
// nullopt, so a project without lines may leave its points out. [12, 7] passes and [12.5, 7] does
// not; the 1e6 bound keeps toPoint within the range of int.
std::optional<MeshPoints> meshFrom(const QJsonValue &value)
{
    MeshPoints out;
    const QJsonArray a = value.toArray();
    out.reserve(a.size());
    for (const QJsonValue &v : a) {
        const std::optional<QPointF> p = pointFrom(v);
        // Mesh points are whole pixels.
        if (!p || p->x() != std::floor(p->x()) || p->y() != std::floor(p->y())
            || std::abs(p->x()) > 1e6 || std::abs(p->y()) > 1e6)
            return std::nullopt;
        out << p->toPoint();
    }
    return out;
}

// Pictures in the project's folder or below it are stored relative to it, so that the folder can
// be moved as a whole. With the project in /w/a, /w/a/img/x.png becomes img/x.png, while
// /w/b/x.png would be ../b/x.png and is stored as an absolute path.
QString storedPath(const QString &projectPath, const QString &picture)
{
    const QDir folder = QFileInfo(projectPath).absoluteDir();
    const QString relative = folder.relativeFilePath(QFileInfo(picture).absoluteFilePath());
    // On Windows relativeFilePath gives back an absolute path for a picture on another drive,
    // hence the second test.
    if (!relative.startsWith(QLatin1String("..")) && !QDir::isAbsolutePath(relative))
        return relative;
    return QFileInfo(picture).absoluteFilePath();
}

// The result is false in every case, so a check can give its reason and return in one statement; a
// null `problem` drops the reason.
bool refuse(QString *problem, const QString &reason)
{
    if (problem)
        *problem = reason;
    return false;
}

} // namespace

bool writeProject(const QString &path, const Project &project, QString *reason)
{
    // The unfamiliar keys go in first, so that a known key set below wins over one of the same
    // name.
    QJsonObject root = project.unknown;
    root[QStringLiteral("format")] = QStringLiteral("velant-project");
    root[QStringLiteral("version")] = projectVersion;
    for (const auto &[key, picture, fit, alignment] :
         {std::tuple {"source", &project.srcPath, project.srcFit, &project.srcAlignment},
          std::tuple {"destination", &project.dstPath, project.dstFit, &project.dstAlignment}}) {
        QJsonObject side {{QStringLiteral("path"), storedPath(path, *picture)},
                          {QStringLiteral("fit"), pictureFitName(fit)}};
        // Only an aligned picture has the key: any other project keeps the bytes it had.
        if (fit == PictureFit::Align) {
            QJsonArray numbers;
            for (double number : alignmentNumbers(*alignment))
                numbers.append(number);
            side[QStringLiteral("alignment")] = numbers;
        }
        root[QLatin1String(key)] = side;
    }
    root[QStringLiteral("size")] = QJsonArray {project.size.width(), project.size.height()};
    const MeshPair &mesh = project.mesh;
    root[QStringLiteral("mesh")]
        = QJsonObject {{QStringLiteral("vertical"), mesh.v},
                       {QStringLiteral("horizontal"), mesh.h},
                       {QStringLiteral("gridColour"), mesh.gridColour},
                       {QStringLiteral("selectedColour"), mesh.selectedColour},
                       {QStringLiteral("source"), meshArray(mesh.src)},
                       {QStringLiteral("destination"), meshArray(mesh.dst)}};
    QJsonArray pairs;
    // A pair with only one end placed is kept: the missing end is written as null, which
    // readProject takes as an end not set.
    for (const FeaturePair &pair : mesh.pairs)
        pairs.append(QJsonObject {
            {QStringLiteral("source"), pair.src ? QJsonValue(pointArray(*pair.src)) : QJsonValue()},
            {QStringLiteral("destination"),
             pair.dst ? QJsonValue(pointArray(*pair.dst)) : QJsonValue()}});
    root[QStringLiteral("pairs")] = pairs;
    root[QStringLiteral("series")]
        = QJsonObject {{QStringLiteral("sourceToDestination"), project.numFramesSD},
                       {QStringLiteral("destinationToSource"), project.numFramesDS}};
    root[QStringLiteral("pace")]
        = QJsonObject {{QStringLiteral("type"), project.paceType},
                       {QStringLiteral("sigmoid"), project.sigmoidParameter}};
    root[QStringLiteral("preferences")] = QJsonObject::fromVariantMap(project.preferences);
    return replaceFile(path, QJsonDocument(root).toJson(QJsonDocument::Indented), reason);
}

bool readProject(const QString &path, Project &project, QString *problem)
{
    auto tr = [](const char *text) { return QCoreApplication::translate("Project", text); };
    // Tested before opening, since opening something like a pipe could block. A path that does not
    // exist passes here and is left to the read below.
    if (QFileInfo::exists(path) && !isRegularFile(path))
        return refuse(problem, tr("%1 is not a regular file").arg(path));
    const std::optional<QByteArray> bytes = readBoundedFile(path, projectLimit);
    if (!bytes)
        return refuse(problem, tr("%1 cannot be read or is too large").arg(path));
    QJsonParseError error;
    // On a parse error the document is null and `root` an empty object, so `root` can be taken
    // before the error is looked at.
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    const QJsonObject root = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject()
        || root.value(QStringLiteral("format")).toString() != QLatin1String("velant-project"))
        return refuse(problem, tr("%1 is not a Velant project").arg(path));
    // toInt gives the default for a missing, textual or fractional version, so 1.5 counts as 0 and
    // is refused. Any version from 1 up is accepted, also one above projectVersion.
    const int version = root.value(QStringLiteral("version")).toInt(0);
    if (version < 1)
        return refuse(problem, tr("%1 names no version of the project format").arg(path));

    Project read;
    // Undoes storedPath: a relative picture path is resolved against the folder the project lies
    // in now, not the working directory, and an absolute one stays as it is.
    const QDir folder = QFileInfo(path).absoluteDir();
    for (const auto &[key, picture, fit, alignment] :
         {std::tuple {"source", &read.srcPath, &read.srcFit, &read.srcAlignment},
          std::tuple {"destination", &read.dstPath, &read.dstFit, &read.dstAlignment}}) {
        const QJsonObject side = root.value(QLatin1String(key)).toObject();
        const QString stored = side.value(QStringLiteral("path")).toString();
        const std::optional<PictureFit> fitted
            = pictureFitNamed(side.value(QStringLiteral("fit")).toString(QStringLiteral("none")));
        // Starts as the identity, not empty, so that a picture with any other fit passes the
        // `!moved` test; only an alignment that alignmentFrom rejects leaves it empty.
        std::optional<QTransform> moved = QTransform();
        if (fitted == PictureFit::Align) {
            QList<double> numbers;
            // An entry that is no number becomes NaN instead of being skipped or read as 0, so the
            // count and the places of the numbers stay those of the file.
            for (const QJsonValue &number : side.value(QStringLiteral("alignment")).toArray())
                numbers << (number.isDouble() ? number.toDouble() : qQNaN());
            moved = alignmentFrom(numbers);
        }
        if (stored.isEmpty() || !fitted || !moved)
            return refuse(
                problem,
                tr("%1 holds no %2 picture a project can have").arg(path, QLatin1String(key)));
        *picture = QDir::cleanPath(folder.absoluteFilePath(stored));
        *fit = *fitted;
        *alignment = *moved;
    }
    const QJsonArray size = root.value(QStringLiteral("size")).toArray();
    // Reading past the end of a QJsonArray gives an undefined value, which toInt turns into 0, so
    // a short array fails the range test; the count test is there for one that is too long.
    read.size = QSize(size.at(0).toInt(0), size.at(1).toInt(0));
    if (size.size() != 2 || read.size.width() < 1 || read.size.height() < 1
        || read.size.width() > 65535 || read.size.height() > 65535)
        return refuse(problem, tr("%1 gives no size of pictures").arg(path));
    // A picture fitted to that size is made before anything else is checked.
    if (!fitsMemory(read.size))
        return refuse(problem,
                      tr("%1 is for pictures of %2 x %3, too large for the memory available")
                          .arg(path)
                          .arg(read.size.width())
                          .arg(read.size.height()));

    const QJsonObject mesh = root.value(QStringLiteral("mesh")).toObject();
    MeshPair &pair = read.mesh;
    // The default is -1, not 0, so that missing counts are not mistaken for a mesh without lines,
    // which would skip the fit test.
    pair.v = mesh.value(QStringLiteral("vertical")).toInt(-1);
    pair.h = mesh.value(QStringLiteral("horizontal")).toInt(-1);
    pair.gridColour = mesh.value(QStringLiteral("gridColour")).toString(QStringLiteral("blue"));
    pair.selectedColour
        = mesh.value(QStringLiteral("selectedColour")).toString(QStringLiteral("yellow"));
    const std::optional<MeshPoints> src = meshFrom(mesh.value(QStringLiteral("source")));
    const std::optional<MeshPoints> dst = meshFrom(mesh.value(QStringLiteral("destination")));
    // Without lines there is no mesh, whatever points are left over.
    const bool noMesh = pair.v == 0 && pair.h == 0;
    if (!src || !dst
        || (!noMesh
            && (!meshFitsPicture(*src, pair.v, pair.h, read.size)
                || !meshFitsPicture(*dst, pair.v, pair.h, read.size))))
        return refuse(problem, tr("%1 holds meshes that do not fit its pictures").arg(path));
    // Leftover points are dropped as MorphDocument::asProject drops them; kept here, they would
    // make a project just opened compare as modified.
    if (!noMesh) {
        pair.src = *src;
        pair.dst = *dst;
    }

    // The rectangle ends on the last pixel and `contains` counts its edges: for 100 x 80 pictures,
    // (99, 79) is accepted and (99.5, 79) refused.
    const QRectF picture(0, 0, read.size.width() - 1, read.size.height() - 1);
    for (const QJsonValue &value : root.value(QStringLiteral("pairs")).toArray()) {
        const QJsonObject object = value.toObject();
        FeaturePair feature;
        for (const auto &[key, end] :
             {std::pair {"source", &feature.src}, std::pair {"destination", &feature.dst}}) {
            const QJsonValue at = object.value(QLatin1String(key));
            if (at.isNull() || at.isUndefined())
                continue;
            *end = pointFrom(at);
            // An end that is present but malformed is refused here too; `!*end` has to come first,
            // because `**end` needs a value.
            if (!*end || !picture.contains(**end))
                return refuse(problem, tr("%1 holds a pair outside its pictures").arg(path));
        }
        if (!feature.src && !feature.dst)
            return refuse(problem, tr("%1 holds a pair without an end").arg(path));
        pair.pairs << feature;
    }

    const QJsonObject series = root.value(QStringLiteral("series")).toObject();
    // A negative count is raised to 0 rather than refused.
    read.numFramesSD = std::max(0, series.value(QStringLiteral("sourceToDestination")).toInt(0));
    read.numFramesDS = std::max(0, series.value(QStringLiteral("destinationToSource")).toInt(0));
    const QJsonObject pace = root.value(QStringLiteral("pace")).toObject();
    // A project without a pace gets type 1 and a sigmoid of 5; a type that is given but lies
    // outside 1 to 3 refuses the file.
    read.paceType = pace.value(QStringLiteral("type")).toInt(1);
    read.sigmoidParameter = pace.value(QStringLiteral("sigmoid")).toDouble(5);
    if (read.paceType < 1 || read.paceType > 3 || !std::isfinite(read.sigmoidParameter))
        return refuse(problem, tr("%1 holds no pace of the morph").arg(path));
    read.preferences = root.value(QStringLiteral("preferences")).toObject().toVariantMap();
    // Compares names at the root only, by their text: an unfamiliar key inside a group such as
    // "mesh" is not collected.
    for (auto it = root.begin(); it != root.end(); ++it)
        if (std::find(std::begin(knownKeys), std::end(knownKeys), it.key()) == std::end(knownKeys))
            read.unknown.insert(it.key(), it.value());
    project = read;
    return true;
}

// Gives a flat map with keys of the form group/key. Only keys present in the preferences file
// appear, so a setting left at an unwritten default is absent.
QVariantMap morphPreferences()
{
    QVariantMap out;
    QSettings file(Preferences::filePath(), QSettings::IniFormat);
    for (const char *group : morphGroups) {
        file.beginGroup(QLatin1String(group));
        for (const QString &key : file.childKeys())
            out.insert(QLatin1String(group) + QLatin1Char('/') + key, file.value(key));
        // Without this the next beginGroup would nest, looking for "timing" inside "rendering".
        file.endGroup();
    }
    return out;
}

// Writes the given keys over the preferences file and removes nothing: a setting the project does
// not mention keeps its present value.
void restoreMorphPreferences(const QVariantMap &preferences)
{
    QSettings file(Preferences::filePath(), QSettings::IniFormat);
    for (auto it = preferences.begin(); it != preferences.end(); ++it) {
        // The part before the first slash. Exactly one slash is asked for below because childKeys
        // lists direct keys only: "timing/x" is written, "timing/x/y" and a bare "timing" are
        // skipped.
        const QString group = it.key().section(QLatin1Char('/'), 0, 0);
        // Only what shapes a morph comes from a project, never anything else of the file.
        if (std::find(std::begin(morphGroups), std::end(morphGroups), group.toLatin1())
                == std::end(morphGroups)
            || it.key().count(QLatin1Char('/')) != 1)
            continue;
        file.setValue(it.key(), it.value());
    }
}
