/*
 * Keeps the export choices between runs as keys of the "export" group in the preferences file.
 * Reading checks each number by itself, so one bad entry costs only its own setting, while saving
 * stores the values unchecked. The two sides share key names and ranges: a direction of 4 would be
 * stored, then read back as the default.
 */
#include "exportchoices.h"

#include "settings/preferences.h"

#include <QSettings>

namespace {

// A value out of range is replaced, not clamped: an fps of 120 gives the default 25, not 99. A
// missing key fails the conversion and ends the same way.
int whole(const QSettings &file, const char *key, int low, int high, int fallback)
{
    bool ok = false;
    const int value = file.value(QLatin1String(key)).toInt(&ok);
    return ok && value >= low && value <= high ? value : fallback;
}

// A stored "nan" fails both comparisons, so it gives the fallback too.
double seconds(const QSettings &file, const char *key, double fallback)
{
    bool ok = false;
    const double value = file.value(QLatin1String(key)).toDouble(&ok);
    return ok && value >= 0 && value <= 10 ? value : fallback;
}

} // namespace

ExportChoices readExportChoices()
{
    const ExportChoices defaults;
    const QSettings file(Preferences::filePath(), QSettings::IniFormat);
    ExportChoices choices;
    choices.direction = whole(file, "export/direction", 0, 3, defaults.direction);
    choices.pictures = whole(file, "export/pictures", 2, 1000, defaults.pictures);
    choices.fps = whole(file, "export/fps", 1, 99, defaults.fps);
    choices.size = whole(file, "export/size", 0, 3, defaults.size);
    choices.quality = whole(file, "export/quality", 0, 2, defaults.quality);
    // Flags are kept as 1 or 0; the text "true" is no integer and gives the default.
    choices.loop = whole(file, "export/loop", 0, 1, defaults.loop ? 1 : 0) == 1;
    choices.holdStart = seconds(file, "export/holdStart", defaults.holdStart);
    choices.holdEnd = seconds(file, "export/holdEnd", defaults.holdEnd);
    choices.exact = whole(file, "export/exact", 0, 1, defaults.exact ? 1 : 0) == 1;
    // Kind and hold share fall back to these timing choices, not to the defaults of ExportChoices.
    const MorphTiming timing = readMorphTiming();
    choices.kind
        = morphKindOf(file.value(QStringLiteral("export/kind")).toString()).value_or(timing.kind);
    bool ok = false;
    const double share = file.value(QStringLiteral("export/holdShare")).toDouble(&ok);
    choices.holdShare = ok && share >= 0 && share <= 1 ? share : timing.holdShare;
    return choices;
}

bool saveExportChoices(const ExportChoices &choices, QString *reason)
{
    QSettings file(Preferences::filePath(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("export"));
    file.setValue(QStringLiteral("direction"), choices.direction);
    file.setValue(QStringLiteral("pictures"), choices.pictures);
    file.setValue(QStringLiteral("fps"), choices.fps);
    file.setValue(QStringLiteral("size"), choices.size);
    file.setValue(QStringLiteral("quality"), choices.quality);
    file.setValue(QStringLiteral("loop"), choices.loop ? 1 : 0);
    file.setValue(QStringLiteral("holdStart"), choices.holdStart);
    file.setValue(QStringLiteral("holdEnd"), choices.holdEnd);
    file.setValue(QStringLiteral("exact"), choices.exact ? 1 : 0);
    file.setValue(QStringLiteral("kind"), morphKindName(choices.kind));
    file.setValue(QStringLiteral("holdShare"), choices.holdShare);
    file.endGroup();
    return Preferences::saved(file, reason);
}
