#include "screenshot_output.h"

#include <QPixmap>
#include <QWidget>

QTextStream& screenshotOutput()
{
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
