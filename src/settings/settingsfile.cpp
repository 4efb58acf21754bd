#include "settingsfile.h"

#include "common/textscanner.h"
#include "common/workingdir.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

// A few short lines and one logo path: anything longer is not a settings file.
constexpr qint64 settingsFileLimit = 16 * 1024;

// Every reader opens the file anew; a missing file is told apart from an empty one. A file that
// exists but cannot be read (a folder, a device, too long, no permission) reads as empty: every
// value 0, as for a file whose lines are not numbers.
std::optional<TextScanner> openSettings()
{
    const QString path = settingsFilePath();
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return TextScanner(readBoundedFile(path, settingsFileLimit).value_or(QByteArray()));
}

// Lines 1 and 2, and line 3 when the pace is the sigmoid: what lies before the steps line.
void skipToSteps(TextScanner &reader)
{
    reader.line();
    if (reader.lineAsInt() == 3)
        reader.line();
}

} // namespace

QString settingsFilePath()
{
    return workingFilePath(QStringLiteral("settings.cfg"));
}

int readLoadAtStart()
{
    auto reader = openSettings();
    if (!reader)
        return 1;
    return reader->lineAsInt();
}

Settings readSettings()
{
    Settings settings;
    auto reader = openSettings();
    if (!reader)
        return settings;
    settings.loadAtStart = reader->lineAsInt();
    settings.morphingType = reader->lineAsInt();
    if (settings.morphingType == 3)
        settings.sigmoidParameter = reader->lineAsDouble();
    settings.previewSteps = reader->lineAsInt();
    settings.insertLogo = reader->wordAsInt();
    if (settings.insertLogo == 1) {
        settings.logoName = reader->word();
        settings.logoPosition = reader->wordAsInt();
    }
    return settings;
}

PaceSetting readPace()
{
    PaceSetting pace;
    auto reader = openSettings();
    if (!reader)
        return pace;
    reader->line();
    pace.morphingType = reader->lineAsInt();
    if (pace.morphingType == 3)
        pace.sigmoidParameter = reader->lineAsDouble();
    return pace;
}

int readPreviewSteps()
{
    auto reader = openSettings();
    if (!reader)
        return 10;
    skipToSteps(*reader);
    return reader->lineAsInt();
}

namespace {

LogoSetting readLogo(bool nameOnlyWhenWanted)
{
    LogoSetting logo;
    auto reader = openSettings();
    if (!reader)
        return logo;
    skipToSteps(*reader);
    reader->line();
    logo.insertLogo = reader->wordAsInt();
    if (logo.insertLogo == 1 || !nameOnlyWhenWanted) {
        logo.logoName = reader->word();
        logo.logoPosition = reader->wordAsInt();
    }
    return logo;
}

} // namespace

LogoSetting readPreviewLogo()
{
    return readLogo(false);
}

LogoSetting readSnapshotLogo()
{
    return readLogo(true);
}

QByteArray formatSettings(const Settings &settings)
{
    QString text = QString::number(settings.loadAtStart) + QLatin1Char('\n')
        + QString::number(settings.morphingType) + QLatin1Char('\n');
    if (settings.morphingType == 3)
        text += QString::number(settings.sigmoidParameter, 'g', 6) + QLatin1Char('\n');
    text += QString::number(settings.previewSteps) + QLatin1Char('\n');
    if (settings.insertLogo && !settings.logoName.isEmpty()
        && QFileInfo::exists(settings.logoName)) {
        text += QStringLiteral("1 ") + settings.logoName + QLatin1Char(' ')
            + QString::number(settings.logoPosition) + QLatin1Char('\n');
    } else {
        text += QLatin1Char('0');
    }
    return text.toLocal8Bit();
}

bool writeSettings(const Settings &settings)
{
    return replaceFile(settingsFilePath(), formatSettings(settings), nullptr,
                       WriteMode::InPlaceWhenNeeded);
}
