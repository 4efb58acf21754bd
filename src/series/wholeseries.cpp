#include "wholeseries.h"

#include "common/imagefiles.h"
#include "common/regularfile.h"
#include "common/temporaries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// The number of a picture named `fileName`-numNNNN.bmp, or -1 for any other name.
int pictureNumber(const QString &name, const QString &fileName)
{
    const QString prefix = fileName + QStringLiteral("-num");
    const QString suffix = QStringLiteral(".bmp");
    if (!name.startsWith(prefix) || !name.endsWith(suffix)
        || name.size() <= prefix.size() + suffix.size())
        return -1;
    const QString digits = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
    bool ok = false;
    const int number = digits.toInt(&ok);
    const bool onlyDigits
        = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c.isDigit(); });
    return ok && onlyDigits ? number : -1;
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

} // namespace

SeriesResult writeWholeSeries(const SeriesJob &job, StepProgress &progress, FileProblem *problem)
{
    const QString &folder = job.names.folder;
    // The pictures are renamed over the earlier ones: never over a device or a FIFO.
    for (int k = 0; k < job.count; ++k) {
        if (const std::optional<QString> node = outputNodeProblem(job.names.framePath(k))) {
            if (problem)
                *problem = {job.names.framePath(k), QStringLiteral("it ") + *node};
            return SeriesResult::WriteFailed;
        }
    }
    const QString unfinished = unfinishedSeriesFolder(folder, job.names.fileName);
    const bool folderIsNew = !QFileInfo::exists(folder);
    // What a run killed on its way left is no series, whichever series it was.
    removeOrphanedSeriesStaging(folder);
    QDir(unfinished).removeRecursively();
    SeriesJob staged = job;
    staged.names.folder = unfinished;
    const SeriesResult result = writeSeries(staged, progress, problem);
    if (result != SeriesResult::Written) {
        QDir(unfinished).removeRecursively();
        // A first series that did not come about leaves no empty folder behind.
        if (folderIsNew)
            QDir().rmdir(folder);
        if (problem && problem->file.startsWith(unfinished)) {
            // The folder of the series, or one of its pictures, as the user knows them.
            problem->file = problem->file == unfinished
                ? folder
                : folder + QLatin1Char('/') + QFileInfo(problem->file).fileName();
        }
        return result;
    }

    // The earlier series' pictures beyond this one's go first: until the new pictures are all in
    // place, the folder never holds more than one series' worth of numbers.
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (pictureNumber(name, job.names.fileName) >= job.count)
            QFile::remove(dir.filePath(name));
    }
    for (int k = 0; k < job.count; ++k) {
        std::error_code error;
        std::filesystem::rename(fsPath(staged.names.framePath(k)), fsPath(job.names.framePath(k)),
                                error);
        if (error) {
            if (problem)
                *problem
                    = {job.names.framePath(k), QString::fromLocal8Bit(error.message().c_str())};
            QDir(unfinished).removeRecursively();
            return SeriesResult::WriteFailed;
        }
    }
    QDir(unfinished).removeRecursively();
    return SeriesResult::Written;
}

bool seriesComplete(const SeriesNames &names, int count)
{
    if (count < 2)
        return false;
    for (int k = 0; k < count; ++k)
        if (!QFileInfo(names.framePath(k)).isFile())
            return false;
    return true;
}

int removeOrphanedPairStaging(const QString &first, const QString &second)
{
    int removed = 0;
    for (const auto &[start, end] : {std::pair {first, second}, std::pair {second, first}}) {
        if (start.isEmpty() || end.isEmpty())
            continue;
        const QRegularExpression name(QStringLiteral("^%1-%2-H\\d+-V\\d+$")
                                          .arg(QRegularExpression::escape(pictureBaseName(start)),
                                               QRegularExpression::escape(pictureBaseName(end))));
        const QDir beside(QFileInfo(start).path());
        for (const QString &folder : beside.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (name.match(folder).hasMatch())
                removed += removeOrphanedSeriesStaging(beside.filePath(folder));
    }
    return removed;
}
