/*
 * Starts the Qt application, prepares it before the main window is built, then runs the event
 * loop.
 */
#include "application_startup.h"
#include "main_window.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    prepareCorvaneApplication(application);
    MainWindow window(nullptr);
    window.show();
    return application.exec();
}
