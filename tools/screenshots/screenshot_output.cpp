/*
 * Shared helpers of the screenshot code: they print each saved path or failure to one output
 * stream and return false on failure, leaving the caller to decide whether to go on.
 */
#include "screenshot_output.h"

#include "hart_device_simulator.h"

#include <QPixmap>
#include <QWidget>

QTextStream& screenshotOutput()
{
    // Created on first use and shared by all callers.
    static QTextStream stream(stdout);
    return stream;
}

bool saveScreenshot(QWidget* widget, const QString& path)
{
    const QPixmap shot = widget->grab();
    if (shot.isNull() || !shot.save(path)) {
        screenshotOutput() << "failed to write " << path << Qt::endl;
        return false;
    }
    screenshotOutput() << path << Qt::endl;
    return true;
}

bool startScreenshotDevice(HartDeviceSimulator* simulator)
{
    QString error;
    if (simulator->start(&error))
        return true;
    screenshotOutput() << "no pseudo-terminal for the simulated device: " << error << Qt::endl;
    return false;
}
