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
