#pragma once

#include "series/snapshotseries.h"

// A series is only ever seen whole. It is written into a folder of its own inside the series
// folder and, once every picture is there, put in place of every picture of an earlier series of
// that name (its return-trip copies too), so that no movie can take pictures of two series for
// one. An aborted or failed series is removed again and leaves the earlier one as it was; a
// problem names the picture by its place in the series folder.
SeriesResult writeWholeSeries(const SeriesJob &job, StepProgress &progress, FileProblem *problem);

// Whether pictures 0 ... count - 1 of the series are all in its folder.
bool seriesComplete(const SeriesNames &names, int count);

// Removes the staging folders that killed runs left in the series folders of a pair, whatever
// their mesh density, in both directions: for the window's start with a remembered pair.
int removeOrphanedPairStaging(const QString &first, const QString &second);
