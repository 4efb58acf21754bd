// "lastData.dat" on any bytes; whatever was read is written again and reads back the same.
#include "fuzzfiles.h"
#include "mesh/lastdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzFolder();
    writeInput(QStringLiteral("lastData.dat"), data, size);
    LastData read;
    if (!readLastData(read))
        return 0;
    // The writer takes every name and colour the reader gives.
    if (!writeLastData(read))
        std::abort();
    LastData again;
    if (!readLastData(again))
        std::abort();
    if (again.srcName != read.srcName || again.dstName != read.dstName
        || again.mesh.v != read.mesh.v || again.mesh.h != read.mesh.h
        || again.mesh.gridColour != read.mesh.gridColour
        || again.mesh.selectedColour != read.mesh.selectedColour || again.srcFit != read.srcFit
        || again.dstFit != read.dstFit || again.fittedSize != read.fittedSize)
        std::abort();
    return 0;
}
