#pragma once

#include "series/snapshotseries.h"

#include <QString>

// Writes the movie of pictures 0 ... lastNumber of a series into `aviFile` at `fps` frames per
// second. The writer's result: 0 exactly when the movie was written completely. `status`, when
// given, receives the writer's last status text on one line, after a failure followed by the
// system's reason when there is one ("Couldn't write to AVI File: No space left on device").
// `trace` keeps the writer's lines on standard output, which a command-line tool leaves to its own
// output.
int writeSeriesMovie(const SeriesNames &names, int lastNumber, const QString &aviFile, int fps,
                     StepProgress *progress, QString *status = nullptr, bool trace = true);

// The name proposed for a movie of the series: the series name, or for a movie there and back
// base(first)-base(second)-base(first); in the series folder, without extension.
QString proposedMovieName(const SeriesNames &names, const QString &first, const QString &second,
                          bool returnTrip);
