// A project on any bytes; whatever was read is written again and reads back the same.
#include "fuzzfiles.h"
#include "mesh/projectfile.h"

#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = writeInput(QStringLiteral("input.velant"), data, size);
    Project read;
    // Refused input is a normal outcome and ends the run quietly; after this point any failure
    // aborts, because an accepted project must be writable and readable again.
    if (!readProject(path, read))
        return 0;
    const QString again = fuzzFolder().filePath(QStringLiteral("again.velant"));
    if (!writeProject(again, read))
        std::abort();
    Project back;
    if (!readProject(again, back))
        std::abort();
    // The preferences are compared as JSON objects, so that what counts is the JSON value and not
    // the QVariant type holding it. A new project field needs its comparison here, or its loss
    // goes unnoticed.
    if (back.srcPath != read.srcPath || back.dstPath != read.dstPath || back.srcFit != read.srcFit
        || back.dstFit != read.dstFit || back.size != read.size || back.mesh != read.mesh
        || back.numFramesSD != read.numFramesSD || back.numFramesDS != read.numFramesDS
        || back.paceType != read.paceType || back.sigmoidParameter != read.sigmoidParameter
        || QJsonObject::fromVariantMap(back.preferences)
            != QJsonObject::fromVariantMap(read.preferences)
        || back.unknown != read.unknown)
        std::abort();
    return 0;
}
