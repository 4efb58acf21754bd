// "lastData.dat" on any bytes; whatever was read and can be written again reads back the same.
#include "fuzzfiles.h"
#include "settings/lastdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzFolder();
    writeInput(QStringLiteral("lastData.dat"), data, size);
    LastData read;
    if (!readLastData(read))
        return 0;
    if (!writeLastData(read))
        return 0;
    LastData again;
    if (!readLastData(again))
        std::abort();
    if (again.srcName != read.srcName || again.dstName != read.dstName || again.v != read.v
        || again.h != read.h || again.coloreGriglia != read.coloreGriglia
        || again.selectedGridColor != read.selectedGridColor)
        std::abort();
    return 0;
}
