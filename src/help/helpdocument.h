#pragma once

#include <QString>

// The user's document "help.htm", looked up in the working directory at the moment it is asked
// for, so that the program finds the copy of the folder it was started in.
struct HelpDocument
{
    QString text;
    bool found = false; // false: `text` is the sentence that names where it was looked for
};

HelpDocument readHelpDocument();
