/*
 * Turns the argument list into a CommandLine and holds the help text. The parser only records what
 * it finds; printing, exit statuses and opening the project are left to main. main calls it twice,
 * on the raw arguments for help and version, then on what QApplication has left of them.
 */
#include "commandline.h"

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine line;
    // Drops the program's own name. A bare start leaves an empty list, which falls through to Run
    // with no project.
    const QStringList own = arguments.mid(1);
    // Tested before the version, so "--version --help" prints the help.
    if (own.contains(QLatin1String("--help")) || own.contains(QLatin1String("-h"))) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (own.contains(QLatin1String("--version"))) {
        line.action = CommandLine::Action::Version;
        return line;
    }
    for (const QString &argument : own) {
        if (argument == QLatin1String("--from-menu")) {
            line.fromMenu = true;
            continue;
        }
        // One project, as a file manager hands it over.
        if (!argument.startsWith(QLatin1Char('-'))
            && argument.endsWith(QLatin1String(".velant"), Qt::CaseInsensitive)
            && line.project.isEmpty()) {
            line.project = argument;
            continue;
        }
        // The first argument that does not fit ends the parsing: "-x" is an unknown option,
        // "a.png" a picture, "b.velant" after "a.velant" a second project. In main's first pass a
        // toolkit option such as -display lands here too; answered() ignores a Mistake, and the
        // second pass decides.
        line.action = CommandLine::Action::Mistake;
        line.mistake = argument.startsWith(QLatin1Char('-'))
            ? QStringLiteral("unknown option '%1'").arg(argument)
            : line.project.isEmpty()
                || !argument.endsWith(QLatin1String(".velant"), Qt::CaseInsensitive)
            ? QStringLiteral("Velant opens its pictures from its File menu, not '%1'").arg(argument)
            : QStringLiteral("Velant opens one project at a time, not also '%1'").arg(argument);
        return line;
    }
    return line;
}

QString commandLineHelp()
{
    return QStringLiteral(
        "Usage: velant [--from-menu] [toolkit options] [PROJECT.velant]\n"
        "Morph one still picture into another: open a source and a destination picture,\n"
        "lay a mesh over both and drag its points onto matching features, then preview\n"
        "the morph, save its pictures or make a movie of it.\n"
        "\n"
        "Velant keeps settings.cfg and lastData.dat in the working directory, and reads\n"
        "help.htm from there too, or else from the copy installed with it.\n"
        "\n"
        "PROJECT.velant, when given, is opened as File > Open project... opens it.\n"
        "\n"
        "  --from-menu   keep them in $XDG_DATA_HOME/velant instead (~/.local/share/velant\n"
        "                when XDG_DATA_HOME is not set), made at the first start; the\n"
        "                application menu starts Velant so\n"
        "  --version     display the version and exit\n"
        "  --help        display this help and exit\n"
        "\n"
        "The toolkit's own options are taken too, such as -display DISPLAY. Velant needs\n"
        "an X11 display.\n"
        "\n"
        "Exit status: 0 when the program was ended normally, 2 for a mistake on the\n"
        "command line.\n");
}
