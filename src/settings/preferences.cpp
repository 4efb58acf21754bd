/*
 * Keeps the smoothing choice in an INI file that is opened anew for each read and write, so no
 * state is held between calls.
 */
#include "preferences.h"

#include "common/workingdir.h"

#include <QSettings>

namespace {

const char smoothKey[] = "rendering/smooth";

} // namespace

bool Preferences::saved(QSettings &file, QString *reason)
{
    // QSettings otherwise puts off writing to a later moment; the sync forces it now, so that the
    // status tested next tells whether this write succeeded.
    file.sync();
    if (file.status() == QSettings::NoError)
        return true;
    if (reason)
        *reason = file.status() == QSettings::AccessError
            ? QStringLiteral("%1 cannot be written").arg(file.fileName())
            : QStringLiteral("%1 is not a preferences file").arg(file.fileName());
    return false;
}

QString Preferences::filePath()
{
    return workingFilePath(QStringLiteral("velant.conf"));
}

bool Preferences::smoothPictures()
{
    const QSettings file(filePath(), QSettings::IniFormat);
    return file.value(QLatin1String(smoothKey), false).toBool();
}

bool Preferences::setSmoothPictures(bool smooth, QString *reason)
{
    QSettings file(filePath(), QSettings::IniFormat);
    file.setValue(QLatin1String(smoothKey), smooth);
    return saved(file, reason);
}
