#include "app/commandline.h"
#include "app/velantwindow.h"
#include "common/interruption.h"
#include "common/workingdir.h"

#include <QApplication>
#include <QSocketNotifier>

#include <memory>

#include <cstdio>

namespace {

// Answers --help and --version; false for a command line that asks for neither.
bool answered(const CommandLine &line)
{
    if (line.action == CommandLine::Action::Help)
        std::fputs(qPrintable(commandLineHelp()), stdout);
    else if (line.action == CommandLine::Action::Version)
        std::puts("velant " VELANT_VERSION);
    else
        return false;
    return true;
}

// The folder under the user's data folder, made when missing; without one, the program goes on
// in the working directory rather than not starting.
void useOwnFilesFolder()
{
    const QString folder
        = userDataFolder(qEnvironmentVariable("XDG_DATA_HOME"), qEnvironmentVariable("HOME"));
    QString reason;
    if (folder.isEmpty())
        std::fputs("velant: neither XDG_DATA_HOME nor HOME is a full path: the files stay in the "
                   "working directory\n",
                   stderr);
    else if (!makeOwnFilesFolder(folder, &reason))
        std::fprintf(stderr,
                     "velant: %s cannot be made (%s): the files stay in the working "
                     "directory\n",
                     qPrintable(folder), qPrintable(reason));
    else
        setOwnFilesFolder(folder);
}

} // namespace

int main(int argc, char *argv[])
{
    // Help and the version need no display: answered before the toolkit looks for one.
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    if (answered(parseCommandLine(raw)))
        return 0;

    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(VELANT_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("velant"));
    // What the toolkit left of the arguments.
    const CommandLine line = parseCommandLine(QCoreApplication::arguments());
    if (line.action == CommandLine::Action::Mistake) {
        std::fprintf(stderr, "velant: %s (try 'velant --help')\n", qPrintable(line.mistake));
        return 2;
    }
    if (line.fromMenu)
        useOwnFilesFolder();

    // SIGINT and SIGTERM stop a job under way, which removes what it made, and then end the
    // program with 128 + the signal.
    catchInterruptions();
    std::unique_ptr<QSocketNotifier> notifier;
    if (interruptionDescriptor() >= 0) {
        notifier
            = std::make_unique<QSocketNotifier>(interruptionDescriptor(), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &app,
                         [] { QCoreApplication::exit(128 + interruption()); });
    }
    VelantWindow window;
    window.show();
    if (!line.project.isEmpty())
        window.openProjectFile(line.project);
    return app.exec();
}
