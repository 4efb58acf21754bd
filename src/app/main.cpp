#include "app/velantwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    VelantWindow window;
    window.show();
    return app.exec();
}
