#include "app/velantwindow.h"
#include "common/interruption.h"

#include <QApplication>
#include <QSocketNotifier>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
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
    return app.exec();
}
