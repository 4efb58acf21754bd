#pragma once

#include "series/stepprogress.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

// Where a morph is saved as a numbered series of BMP pictures, and where the movie commands find
// it again: a folder beside the first picture, named after both pictures and the mesh.
struct SeriesNames
{
    QString fileName; // e.g. a-b-H2-V3
    QString folder; // the first picture's folder as its path gives it, then fileName

    // folder/fileName-num0007.bmp: the number zero-filled to four digits (at least).
    QString framePath(int k) const;
    // The base name the movie writer builds the picture names from.
    QString writerBaseName() const { return fileName + QStringLiteral("-num.bmp"); }
};

SeriesNames seriesNames(const QString &first, const QString &second, int h, int v);

// The files of pictures 0 ... lastNumber of a series.
QStringList seriesFiles(const SeriesNames &names, int lastNumber);

// What a run adds to a series folder, so that a cancelled run can take it away again: the
// folder when it did not exist yet, and each picture that did not. Pictures that were there
// before the run stay, whatever it wrote into them.
class SeriesTrail
{
public:
    SeriesTrail(const SeriesNames &names, int lastNumber);
    void removeAdded() const;

private:
    QString folder;
    bool folderIsNew = false;
    QStringList newFiles;
};

// Everything one series is made of. Picture 0 is `first`, picture count - 1 is `last`, the ones
// between come from `inBetween(i)`. When `logo` is not null it is copied onto every picture at
// `logoAt`.
struct SeriesJob
{
    SeriesNames names;
    int count = 2;
    QImage first;
    QImage last;
    std::function<QImage(int)> inBetween;
    QImage logo;
    QPoint logoAt;
};

// How many pixel buffers the in-between pictures of a written series take turns in:
// `inBetween` may compute into the pixels of the picture it gave this many calls before, which
// the writer has let go of by then. More than two let the engine go on while the writer waits
// on the disk.
constexpr int seriesBuffers = 3;

// Picture k of the series as it is saved, the logo stamped in: an end picture, or else the next
// in-between one, which must therefore be asked for in order.
QImage seriesPicture(const SeriesJob &job, int k);

// A file or folder that could not be made, and the system's reason ("No space left on device").
struct FileProblem
{
    QString file;
    QString reason;
};

enum class SeriesResult { Written, Aborted, FolderFailed, WriteFailed };

// Makes the series folder, writes the two end pictures, then the in-between ones in order,
// asking `progress` before each of these whether to stop. Each picture is written through a
// temporary file and renamed when complete, so no half picture ever stands under a series name,
// while the next ones are computed; the pictures are synced to the disk once, at the end, before
// the series is reported written. Stops at the first picture that cannot be written (`problem`
// then names it); what was written stays.
SeriesResult writeSeries(const SeriesJob &job, StepProgress &progress, FileProblem *problem);

enum class MirrorResult { Written, Aborted, LoadFailed, WriteFailed };

// Extends a series of n pictures to 2n - 1 for a movie there and back: picture 2n - 2 - i is
// written as a copy of picture i, for i = 0 ... n - 2. Nothing is copied unless all n pictures
// are there. An abort stops the copying (the copies so far stay); a picture that cannot be read
// or written ends it, `problem` naming it, and the copies made are removed again.
MirrorResult mirrorSeries(const SeriesNames &names, int n, StepProgress &progress,
                          FileProblem *problem);
