#pragma once

#include <QString>

// A file or folder is made under a temporary name beside its final one until it is complete:
// hidden, naming this program and its process, e.g. "/d/.trip.mp4.velant-4242-XXXXXX" for
// "/d/trip.mp4" (a template for QTemporaryFile and QTemporaryDir). An abort removes it; a crash
// cannot, and the next job in the same folder can then tell it is an orphan.
QString temporaryTemplate(const QString &finalPath);

// Removes from `folder` the temporaries of this program whose process is gone and that have not
// changed for `ageSeconds`; a folder only when it holds nothing but plain files. The number
// removed.
int removeStaleTemporaries(const QString &folder, qint64 ageSeconds = 24 * 60 * 60);
