/*
 * Turns the morph's timing choices into names and titles, checks them, and keeps them in the group
 * "timing" of an INI file. Saving stores values as they are given; reading trusts none of them and
 * tests each number against the same ranges as morphTimingProblem, putting the default in place of
 * what fails. The kind is stored under its name, so reading goes back through morphKindOf.
 */
#include "timingchoices.h"

#include "settings/preferences.h"

#include <QSettings>

namespace {

// Indexed by MorphKind's value, as is kindTitles: a new kind needs its entry at the same place in
// both. These names are also stored in the file, so renaming one makes an older saved choice fall
// back to the default kind.
const char *const kindNames[morphKindCount]
    = {"morph", "warp-start", "warp-end", "dissolve", "hold"};
const char *const kindTitles[morphKindCount] = {
    "Morph", "Warp the start picture", "Warp the end picture", "Dissolve only", "Morph and hold"};

double number(const QSettings &file, const char *key, double low, double high, double fallback)
{
    bool ok = false;
    const double value = file.value(QLatin1String(key)).toDouble(&ok);
    // A missing key or text that is no number leaves ok false, and a NaN fails the comparisons, so
    // each ends as the fallback.
    return ok && value >= low && value <= high ? value : fallback;
}

} // namespace

QString morphKindName(MorphKind kind)
{
    return QLatin1String(kindNames[int(kind)]);
}

QString morphKindTitle(MorphKind kind)
{
    return QLatin1String(kindTitles[int(kind)]);
}

std::optional<MorphKind> morphKindOf(const QString &name)
{
    for (int k = 0; k < morphKindCount; ++k) {
        if (name == QLatin1String(kindNames[k]))
            return MorphKind(k);
    }
    return std::nullopt;
}

QString morphTimingProblem(const MorphTiming &timing)
{
    // Written as a negated "in range" test so that a NaN, which fails every comparison, is refused
    // too.
    if (!(timing.holdShare >= 0 && timing.holdShare <= 1))
        return QStringLiteral("the share of the hold must be between 0 and 1");
    if (!(timing.colourStart >= 0 && timing.colourStart <= 1 && timing.colourEnd >= 0
          && timing.colourEnd <= 1))
        return QStringLiteral("the colours' span must lie between 0 and 1");
    if (timing.colourStart > timing.colourEnd)
        return QStringLiteral("the colours' span must not end before it starts");
    if (timing.colourPace.morphingType < 1 || timing.colourPace.morphingType > 3)
        return QStringLiteral("the colours' pace must be linear, sine or sigmoid");
    // The parameter matters to the sigmoid alone, so a linear or sine pace passes with any value
    // here.
    if (timing.colourPace.morphingType == 3
        && !(timing.colourPace.sigmoidParameter >= 1 && timing.colourPace.sigmoidParameter <= 99))
        return QStringLiteral("the sigmoid's k must be between 1 and 99");
    return QString();
}

MorphTiming readMorphTiming()
{
    const MorphTiming defaults;
    const QSettings file(Preferences::filePath(), QSettings::IniFormat);
    MorphTiming timing;
    timing.kind
        = morphKindOf(file.value(QStringLiteral("timing/kind")).toString()).value_or(defaults.kind);
    timing.holdShare = number(file, "timing/holdShare", 0, 1, defaults.holdShare);
    timing.colourOwnPace = file.value(QStringLiteral("timing/colourOwnPace"), false).toBool();
    // Read as a double and cut to a whole number after the range check: 2.7 becomes 2, while 3.5
    // is over 3 and gives the default.
    timing.colourPace.morphingType
        = int(number(file, "timing/colourPace", 1, 3, defaults.colourPace.morphingType));
    timing.colourPace.sigmoidParameter
        = number(file, "timing/colourSigmoid", 1, 99, defaults.colourPace.sigmoidParameter);
    timing.colourStart = number(file, "timing/colourStart", 0, 1, defaults.colourStart);
    timing.colourEnd = number(file, "timing/colourEnd", 0, 1, defaults.colourEnd);
    // A span edited backwards by hand: the whole morph, as when none was set.
    if (timing.colourStart > timing.colourEnd) {
        // Both ends are reset together: 0.8 and 0.3 become 0 and 1, not a mix of kept and default
        // values.
        timing.colourStart = defaults.colourStart;
        timing.colourEnd = defaults.colourEnd;
    }
    return timing;
}

bool saveMorphTiming(const MorphTiming &timing, QString *reason)
{
    QSettings file(Preferences::filePath(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("timing"));
    file.setValue(QStringLiteral("kind"), morphKindName(timing.kind));
    file.setValue(QStringLiteral("holdShare"), timing.holdShare);
    file.setValue(QStringLiteral("colourOwnPace"), timing.colourOwnPace);
    file.setValue(QStringLiteral("colourPace"), timing.colourPace.morphingType);
    file.setValue(QStringLiteral("colourSigmoid"), timing.colourPace.sigmoidParameter);
    file.setValue(QStringLiteral("colourStart"), timing.colourStart);
    file.setValue(QStringLiteral("colourEnd"), timing.colourEnd);
    file.endGroup();
    return Preferences::saved(file, reason);
}
