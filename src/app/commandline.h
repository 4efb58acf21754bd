#pragma once

#include <QString>
#include <QStringList>

// What the program was asked for on its command line.
struct CommandLine
{
    enum class Action {
        Run,
        Help, // print commandLineHelp() and end
        Version, // print the version and end
        Mistake, // print `mistake` and end with status 2
    };
    Action action = Action::Run;
    // Started from the application menu: the program's files go to its folder under the user's
    // data folder (see userDataFolder).
    bool fromMenu = false;
    // A project to open at start.
    QString project;
    QString mistake;
};

// `arguments` as the program got them, its own name first. --help and --version win wherever
// they stand, so that they can be answered from the raw arguments before the toolkit takes its
// own (-display and the like) and looks for a display; anything else the toolkit left is a
// mistake.
CommandLine parseCommandLine(const QStringList &arguments);

QString commandLineHelp();
