// Every reader of "settings.cfg" on any bytes: no crash, and a pace that is always a number.
#include "fuzzfiles.h"
#include "morph/morphengine.h"
#include "settings/settingsfile.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzFolder();
    writeInput(QStringLiteral("settings.cfg"), data, size);
    readLoadAtStart();
    const Settings all = readSettings();
    readPreviewSteps();
    readPreviewLogo();
    readSnapshotLogo();
    const PaceSetting pace = readPace();
    if (!std::isfinite(pace.sigmoidParameter) || !std::isfinite(all.sigmoidParameter))
        std::abort();
    for (int step = 0; step <= 4; ++step) {
        const double alfa = paceAlfa(pace, step, 4, 0.25);
        if (!(alfa >= 0 && alfa <= 1))
            std::abort();
    }
    return 0;
}
