#pragma once

#include <QString>

class QSettings;

// The program's own preferences, beyond what "settings.cfg" holds: "velant.conf" beside it
// (workingFilePath), an INI file in QSettings' format. Read at the moment a preference is needed,
// as the settings are, so a saved change applies to the next preview or series. settings.cfg
// keeps its own bytes: nothing here ever writes it.
class Preferences
{
public:
    static QString filePath();

    // "Smooth pictures (preview and snapshots)": `smooth` in the group [rendering], off when
    // missing. The exact engine's pictures are the preview's and the snapshots' by default.
    static bool smoothPictures();
    // False, with the reason, when the file could not be written.
    static bool setSmoothPictures(bool smooth, QString *reason = nullptr);

    // Writes what `file` (the preferences file) was given; false, with the reason, when it
    // could not be written.
    static bool saved(QSettings &file, QString *reason);
};
