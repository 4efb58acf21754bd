#pragma once

#include "settings/timingchoices.h"

#include <QString>

// The export dialog's last choices, kept in the group [export] of the program's own preferences
// file "velant.conf" beside settings.cfg (QSettings' INI format), so that the next export starts
// from them. settings.cfg is never written here.
struct ExportChoices
{
    int direction = 0; // as the dialog numbers them, 0 to 3
    int pictures = 50; // 2 to 1000
    int fps = 25; // 1 to 99
    int size = 3; // "Within 854 x 480": a movie people share, not the photos' own size
    int quality = 0;
    bool loop = true;
    double holdStart = 0; // seconds, 0 to 10
    double holdEnd = 0;
    bool exact = false; // the exact engine's pictures, not the smooth rendering's
    // The kind of morph; when none was kept yet, the settings dialog's.
    MorphKind kind = MorphKind::Morph;
    double holdShare = 0.5;
};

// The choices kept last; a missing, damaged or out-of-range value is its default.
ExportChoices readExportChoices();
// False, with the reason, when the file could not be written.
bool saveExportChoices(const ExportChoices &choices, QString *reason = nullptr);
