// The AVI writer's BMP reading: any bytes as the pictures of a two-picture series.
#include "fuzzfiles.h"
#include "output/movies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SeriesNames names;
    names.fileName = QStringLiteral("s");
    names.folder = fuzzFolder().path();
    // The same bytes as both pictures, and their first half as the second one, so that
    // pictures of different sizes meet too.
    writeInput(QStringLiteral("s-num0000.bmp"), data, size);
    writeInput(QStringLiteral("s-num0001.bmp"), data, size / 2);
    writeSeriesMovie(names, 1, fuzzFolder().filePath(QStringLiteral("out.avi")), 10, nullptr,
                     nullptr, false);
    return 0;
}
