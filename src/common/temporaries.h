#pragma once

#include <QString>

// A file or folder is made under a temporary name beside its final one until it is complete:
// hidden, naming this program and its process, e.g. "/d/.trip.mp4.velant-4242-XXXXXX" for
// "/d/trip.mp4" (a template for QTemporaryFile and QTemporaryDir). An abort removes it; a crash
// cannot, and the next job in the same folder can then tell it is an orphan.
QString temporaryTemplate(const QString &finalPath);

// Removes from `folder` the temporaries of this program whose process is gone and that have not
// changed for `ageSeconds` (by default whatever their age: the process named in the name cannot
// come back for them); a folder only when it holds nothing but plain files. The number removed.
int removeStaleTemporaries(const QString &folder, qint64 ageSeconds = 0);

// Whether no process of that number runs any more (one of another user still counts as running).
bool processGone(qint64 pid);

// A series is staged in a hidden folder inside its series folder, named after the series and the
// process that writes it: "/d/a-b-H3-V4/.unfinished-a-b-H3-V4-4242".
QString unfinishedSeriesFolder(const QString &seriesFolder, const QString &fileName);

// Removes from `seriesFolder` the staging folders whose process is gone, whatever the series;
// the number removed.
int removeOrphanedSeriesStaging(const QString &seriesFolder);
