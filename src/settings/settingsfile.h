#pragma once

#include <QString>

// "settings.cfg" in the program's folder (workingFilePath). Nothing here is cached: every user of
// a setting calls its reader at the moment it needs the value, so a saved change takes effect at
// once.

struct Settings
{
    int loadAtStart = 1;
    int morphingType = 1;
    double sigmoidParameter = 5;
    int previewSteps = 10;
    int insertLogo = 0;
    QString logoName;
    int logoPosition = 1;
};

struct PaceSetting
{
    int morphingType = 1;
    double sigmoidParameter = 0; // read only when morphingType is 3
};

struct LogoSetting
{
    int insertLogo = 0;
    QString logoName;
    int logoPosition = 0;
};

QString settingsFilePath();

// Line 1 only; a missing file restores the last data.
int readLoadAtStart();
// Every setting, as the settings dialog fills itself; defaults when the file is missing.
Settings readSettings();
// Line 2 and, for the sigmoid, line 3; a missing file is the linear pace.
PaceSetting readPace();
// The preview's number of slider steps; 10 when the file is missing.
int readPreviewSteps();
// The preview reads the logo name and position whatever the flag says.
LogoSetting readPreviewLogo();
// The snapshot series reads the name and position only when the flag is 1.
LogoSetting readSnapshotLogo();

// The exact bytes of the file. The logo line is written only when the logo is wanted and its
// file exists; otherwise the file ends with a single "0" and no line feed.
QByteArray formatSettings(const Settings &settings);
// Replaces "settings.cfg" through a temporary file; false when it could not be written.
bool writeSettings(const Settings &settings);
