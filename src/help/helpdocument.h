#pragma once

#include <QString>

// The user's document "help.htm", looked up in the working directory at the moment it is asked
// for, so that the program finds the copy of the folder it was started in; when there is none
// there, the copy installed with the program.
struct HelpDocument
{
    QString text;
    bool found = false; // false: `text` is the sentence that names where it was looked for
};

// Where the installed program keeps its copy: share/velant beside the bin folder it runs from,
// so that an install under any prefix finds its own.
QString installedHelpPath();

HelpDocument readHelpDocument(const QString &installedCopy = installedHelpPath());
