#include "settingsfile.h"

#include "workingdir.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Reads the file the way every reader of it does: whole lines or blank-separated words, in a
// fixed order. Anything that is not a number reads as 0; past the end, 0 or an empty word.
class SettingsReader
{
public:
    SettingsReader()
    {
        QFile file(settingsFilePath());
        if (file.exists() && file.open(QIODevice::ReadOnly)) {
            text = QString::fromLocal8Bit(file.readAll());
            found = true;
        }
    }

    bool exists() const { return found; }

    QString line()
    {
        if (pos >= text.size())
            return QString();
        int end = text.indexOf(QLatin1Char('\n'), pos);
        if (end < 0)
            end = text.size();
        QString result = text.mid(pos, end - pos);
        pos = end + 1;
        if (result.endsWith(QLatin1Char('\r')))
            result.chop(1);
        return result;
    }

    void skipLine() { line(); }
    int lineAsInt() { return line().trimmed().toInt(); }
    double lineAsDouble() { return line().trimmed().toDouble(); }

    QString word()
    {
        while (pos < text.size() && text.at(pos).isSpace())
            ++pos;
        const int start = pos;
        while (pos < text.size() && !text.at(pos).isSpace())
            ++pos;
        return text.mid(start, pos - start);
    }

    int wordAsInt() { return word().toInt(); }

private:
    QString text;
    int pos = 0;
    bool found = false;
};

// Lines 1 and 2, and line 3 when the pace is the sigmoid: what lies before the steps line.
int skipToSteps(SettingsReader &reader)
{
    reader.skipLine();
    const int type = reader.lineAsInt();
    if (type == 3)
        reader.skipLine();
    return type;
}

} // namespace

QString settingsFilePath()
{
    return workingFilePath(QStringLiteral("settings.cfg"));
}

int readLoadAtStart()
{
    SettingsReader reader;
    if (!reader.exists())
        return 1;
    return reader.lineAsInt();
}

Settings readSettings()
{
    Settings settings;
    SettingsReader reader;
    if (!reader.exists())
        return settings;
    settings.loadAtStart = reader.lineAsInt();
    settings.morphingType = reader.lineAsInt();
    if (settings.morphingType == 3)
        settings.sigmoidParameter = reader.lineAsDouble();
    settings.previewSteps = reader.lineAsInt();
    settings.insertLogo = reader.wordAsInt();
    if (settings.insertLogo == 1) {
        settings.logoName = reader.word();
        settings.logoPosition = reader.wordAsInt();
    }
    return settings;
}

PaceSetting readPace()
{
    PaceSetting pace;
    SettingsReader reader;
    if (!reader.exists())
        return pace;
    reader.skipLine();
    pace.morphingType = reader.lineAsInt();
    if (pace.morphingType == 3)
        pace.sigmoidParameter = reader.lineAsDouble();
    return pace;
}

int readPreviewSteps()
{
    SettingsReader reader;
    if (!reader.exists())
        return 10;
    skipToSteps(reader);
    return reader.lineAsInt();
}

LogoSetting readPreviewLogo()
{
    LogoSetting logo;
    SettingsReader reader;
    if (!reader.exists())
        return logo;
    skipToSteps(reader);
    reader.skipLine();
    logo.insertLogo = reader.wordAsInt();
    logo.logoName = reader.word();
    logo.logoPosition = reader.wordAsInt();
    return logo;
}

LogoSetting readSnapshotLogo()
{
    LogoSetting logo;
    SettingsReader reader;
    if (!reader.exists())
        return logo;
    skipToSteps(reader);
    reader.skipLine();
    logo.insertLogo = reader.wordAsInt();
    if (logo.insertLogo == 1) {
        logo.logoName = reader.word();
        logo.logoPosition = reader.wordAsInt();
    }
    return logo;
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
    QSaveFile file(settingsFilePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = formatSettings(settings);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
